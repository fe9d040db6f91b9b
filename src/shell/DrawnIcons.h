#pragma once
// Icons that the toolkit's own set lacks (printer, copy, magnifier, quick
// search, font options), drawn in its muted colours so that tool bar and
// menus keep one look when the desktop offers no icon theme.

#include <QIcon>

enum class DrawnIcon { Print, Copy, Find, QuickSearch, Font };

QIcon MakeDrawnIcon(DrawnIcon kind);
