# Shared build helpers: one static library per source folder, one Qt Test
# executable per unit, each test isolated from the user's files.

set(LUMARIX_WARNING_FLAGS -Wall -Wextra)
if(LUMARIX_WARNINGS_AS_ERRORS)
  list(APPEND LUMARIX_WARNING_FLAGS -Werror)
endif()

# lumarix_library(<target> FOLDER <dir> [DEPS <targets...>])
# Collects the folder's sources (recursively) so new files need no CMake edit.
function(lumarix_library target)
  cmake_parse_arguments(ARG "" "FOLDER" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${ARG_FOLDER}/*.cpp" "${ARG_FOLDER}/*.h" "${ARG_FOLDER}/*.qrc")
  list(FILTER sources INCLUDE REGEX "\\.(cpp|qrc)$")
  if(sources)
    file(GLOB_RECURSE all CONFIGURE_DEPENDS
         "${ARG_FOLDER}/*.cpp" "${ARG_FOLDER}/*.h" "${ARG_FOLDER}/*.qrc")
    add_library(${target} STATIC ${all})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_compile_options(${target} PRIVATE ${LUMARIX_WARNING_FLAGS})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    # A folder without sources: the libraries above may still name it.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# lumarix_add_test(<name> SOURCES <files...> [LIBS <targets...>] [X11])
# Each test gets the offscreen platform and a private HOME, XDG folders and TMPDIR.
function(lumarix_add_test name)
  cmake_parse_arguments(ARG "X11" "" "SOURCES;LIBS" ${ARGN})
  # A registered test whose source is missing fails the configuration: a
  # skipped test would pass for a passing one.
  foreach(src ${ARG_SOURCES})
    if(NOT IS_ABSOLUTE ${src})
      set(src ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    if(NOT EXISTS ${src})
      message(FATAL_ERROR "${name}: ${src} does not exist")
    endif()
  endforeach()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${LUMARIX_WARNING_FLAGS})
  target_link_libraries(${name} PRIVATE lumarix_testsupport ${ARG_LIBS} Qt6::Test)
  target_compile_definitions(${name} PRIVATE
    LUMARIX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    LUMARIX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(home "${CMAKE_BINARY_DIR}/test-home/${name}")
  file(MAKE_DIRECTORY "${home}/tmp" "${home}/config" "${home}/data" "${home}/cache" "${home}/runtime")
  # X11: the test needs a real X server (window exposure, screen pixels); it
  # runs under xvfb-run where that is installed and skips itself elsewhere.
  set(command ${name})
  set(platform offscreen)
  if(ARG_X11)
    find_program(LUMARIX_XVFB_RUN xvfb-run)
    if(LUMARIX_XVFB_RUN)
      set(command ${LUMARIX_XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${name}>)
      set(platform xcb)
    endif()
  endif()
  add_test(NAME ${name} COMMAND ${command})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=${platform};HOME=${home};TMPDIR=${home}/tmp;XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_CACHE_HOME=${home}/cache;XDG_RUNTIME_DIR=${home}/runtime;LANG=de_DE.UTF-8;QT_LOGGING_RULES=qt.qpa.*=false")
endfunction()
