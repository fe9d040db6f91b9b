#pragma once
// The HTML parser's options for every parse of the program and of litehtml.
// With its default options the parser keeps a copy of the stack of open
// elements for every parse error, so a page of unclosed elements costs memory
// quadratic in its size; no caller reads those errors.

#include <gumbo.h>
#include <strings.h>

const GumboOptions &BoundedGumboOptions();

// gumbo_get_attribute's answer (the first attribute of the name, in any
// letter case), comparing whole names only where the first letters agree.
inline const GumboAttribute *FindAttribute(const GumboVector &attributes, const char *name) {
  for (unsigned i = 0; i < attributes.length; ++i) {
    const GumboAttribute *a = static_cast<const GumboAttribute *>(attributes.data[i]);
    if ((a->name[0] | 0x20) == (name[0] | 0x20) && strcasecmp(a->name, name) == 0)
      return a;
  }
  return nullptr;
}
