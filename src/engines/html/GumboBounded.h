#pragma once
// The HTML parser's options for every parse of the program and of litehtml.
// With its default options the parser keeps a copy of the stack of open
// elements for every parse error, so a page of unclosed elements costs memory
// quadratic in its size; no caller reads those errors.

#include <gumbo.h>

const GumboOptions &BoundedGumboOptions();
