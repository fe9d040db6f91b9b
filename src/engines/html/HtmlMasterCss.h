#pragma once
// Our user-agent style sheet: the usual HTML 4 defaults, with the view's
// default colours, margins and link underline filled in.

#include "engines/html/HtmlDocument.h"

#include <string>

std::string MasterStyleSheet(const PageViewDefaults &defaults);
