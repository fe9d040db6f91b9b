#include "engines/html/GumboBounded.h"

#include <cstring>
#include <dlfcn.h>

// litehtml calls gumbo_parse, and the parser's own gumbo_parse calls
// gumbo_parse_with_options through its procedure linkage table. Defining
// both here makes the linker export them from the program (a linked shared
// library references them), so every parse in the process, ours and
// litehtml's, lands here and runs without recording errors.

const GumboOptions &BoundedGumboOptions() {
  static const GumboOptions options = [] {
    GumboOptions o = kGumboDefaultOptions;
    o.max_errors = 0;
    return o;
  }();
  return options;
}

namespace {

using ParseWithOptions = GumboOutput *(*)(const GumboOptions *, const char *, size_t);

ParseWithOptions LibraryParse() {
  static const auto parse = reinterpret_cast<ParseWithOptions>(dlsym(RTLD_NEXT, "gumbo_parse_with_options"));
  return parse;
}

} // namespace

extern "C" GumboOutput *gumbo_parse_with_options(const GumboOptions *options, const char *buffer,
                                                 size_t buffer_length) {
  GumboOptions bounded = options ? *options : kGumboDefaultOptions;
  bounded.max_errors = 0;
  return LibraryParse()(&bounded, buffer, buffer_length);
}

extern "C" GumboOutput *gumbo_parse(const char *buffer) {
  return gumbo_parse_with_options(&BoundedGumboOptions(), buffer, std::strlen(buffer));
}
