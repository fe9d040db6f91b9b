#pragma once
// Generated pages for the page-view benchmarks: a typical disc page, a
// listing-style page and the 2.9 MB page (5,000-row table and 2 MB of text).

#include <QString>

// Writes the three pages into folder; returns their paths in that order.
QStringList WriteBenchmarkPages(const QString &folder);
