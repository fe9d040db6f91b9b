#include "engines/html/GumboBounded.h"

#include "platform/Memory.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <vector>

// litehtml calls gumbo_parse and gumbo_destroy_output, and the parser's own
// gumbo_parse calls gumbo_parse_with_options through its procedure linkage
// table. Defining them here makes the linker export them from the program
// (a linked shared library references them), so every parse in the process,
// ours and litehtml's, lands here and runs without recording errors.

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

using DestroyOutput = void (*)(const GumboOptions *, GumboOutput *);

ParseWithOptions LibraryParse() {
  static const auto parse = reinterpret_cast<ParseWithOptions>(dlsym(RTLD_NEXT, "gumbo_parse_with_options"));
  return parse;
}

DestroyOutput LibraryDestroy() {
  static const auto destroy = reinterpret_cast<DestroyOutput>(dlsym(RTLD_NEXT, "gumbo_destroy_output"));
  return destroy;
}

// The trees of big parses on this thread with the parser's own allocator
// (freed to the C library), not yet destroyed.
thread_local std::vector<GumboOutput *> bigTrees;
constexpr size_t BigSource = 128 * 1024, MostBigTrees = 16;

} // namespace

extern "C" GumboOutput *gumbo_parse_with_options(const GumboOptions *options, const char *buffer,
                                                 size_t buffer_length) {
  GumboOptions bounded = options ? *options : kGumboDefaultOptions;
  bounded.max_errors = 0;
  GumboOutput *out = LibraryParse()(&bounded, buffer, buffer_length);
  if (out && buffer_length >= BigSource && bounded.allocator == kGumboDefaultOptions.allocator) {
    if (bigTrees.size() >= MostBigTrees) // one its caller never destroys
      bigTrees.erase(bigTrees.begin());
    bigTrees.push_back(out);
  }
  return out;
}

// litehtml frees a big page's parse tree once it has made its own elements,
// which then grow on (styles, layout) for seconds: the tree's memory is given
// back at once, else it stays resident beneath them until the layout ends
// (a long table: 10 MB of a 160 MB window).
extern "C" void gumbo_destroy_output(const GumboOptions *options, GumboOutput *output) {
  const auto big = std::find(bigTrees.begin(), bigTrees.end(), output);
  const bool wasBig = output && big != bigTrees.end();
  if (wasBig)
    bigTrees.erase(big);
  LibraryDestroy()(options, output);
  if (wasBig)
    ReturnFreedMemory();
}

extern "C" GumboOutput *gumbo_parse(const char *buffer) {
  return gumbo_parse_with_options(&BoundedGumboOptions(), buffer, std::strlen(buffer));
}
