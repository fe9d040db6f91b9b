#pragma once
// The author command line's page commands, without a window:
//   --render FILE [--width N] [--height MIN] --out FILE.png
//                                              paints the page into a PNG (at least MIN tall)
//   --text FILE                                prints its select-all text (UTF-8)
// args are the arguments after the program name (--disc already consumed);
// defaults are the main view's settings. Both return the exit code.

#include "engines/html/HtmlDocument.h"

#include <QStringList>

// The main view's design values, before the disc's settings; the main window
// starts from them too.
PageViewDefaults MainViewDefaults();

int RunRenderCommand(const QStringList &args, const PageViewDefaults &defaults = MainViewDefaults());
int RunTextCommand(const QStringList &args, const PageViewDefaults &defaults = MainViewDefaults());
