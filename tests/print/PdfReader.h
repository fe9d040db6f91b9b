#pragma once
// Reads printed PDF files back with poppler's command-line tools.

#include <QString>
#include <QStringList>

int PdfPageCount(const QString &pdf);              // -1 when it cannot be read
QString PdfText(const QString &pdf, int page = 0); // 0: all pages
bool HavePoppler();
