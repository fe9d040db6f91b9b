#pragma once
// Documents and printers the printing tests share.

#include <QPageSize>
#include <QPrinter>
#include <QString>
#include <memory>

// n paragraphs "Zeile 0001 Ende" ... (about 29 to an A4 page).
inline QString NumberedLines(int n) {
  QString html = QStringLiteral("<html><body>");
  for (int i = 1; i <= n; ++i)
    html += QStringLiteral("<p>Zeile %1 Ende</p>").arg(i, 4, 10, QLatin1Char('0'));
  return html + QStringLiteral("</body></html>");
}

inline std::unique_ptr<QPrinter> PdfPrinter(const QString &file = {}) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setPageSize(QPageSize(QPageSize::A4));
  printer->setOutputFileName(file);
  return printer;
}
