#pragma once
// The author command line's page commands, without a window:
//   --render FILE [--width N] [--top Y] [--height N] --out FILE.png
//                                              paints the page (or N pixels of it from Y down) into a PNG
//   --text FILE                                prints its select-all text (UTF-8)
// args are the arguments after the program name (--disc already consumed);
// defaults are the main view's settings. Both return the exit code.

#include "engines/html/HtmlDocument.h"

#include <QStringList>

// The main view's design values, before the disc's settings; the main window
// starts from them too.
PageViewDefaults MainViewDefaults();

constexpr int MaxPictureWidth = 16000;
constexpr int MaxPictureHeight = 32000;
// Lays the page out at width and paints height pixels of it from top down
// (height 0: down to its end) within the bounds of a picture; cut says what
// the bounds left out, empty when nothing.
QImage RenderPagePart(HtmlDocument &doc, int width, int top, int height, QString &cut);

int RunRenderCommand(const QStringList &args, const PageViewDefaults &defaults = MainViewDefaults());
int RunTextCommand(const QStringList &args, const PageViewDefaults &defaults = MainViewDefaults());
