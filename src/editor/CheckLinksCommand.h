#pragma once
// The author command `lumarix --check-links [--all-tags] PAGE|DIR`: the
// editor's link test over one page or over every page (.htm, .html) below a
// folder, in the folder walker's order. Prints one line per faulty link,
// PAGE<TAB>ADDRESS. --all-tags tests pictures, frames, areas, style sheets,
// backgrounds and anchors as well (LinkCheck::FaultyLinksAllTags).
// Returns 0 when every link is correct, 1 when any is faulty (or a page
// cannot be read), 2 on bad usage.

#include <QStringList>

int RunCheckLinksCommand(const QStringList &args);
