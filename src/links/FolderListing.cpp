#include "FolderListing.h"

#include "LinkDispatch.h"

#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// Names on a disc may hold characters that would end the attribute or start
// markup; written as references, the page stays well-formed and the link works.
QString Escaped(const QString &text) { return text.toHtmlEscaped(); }

// "%<w>d" as the framework formats it: right-aligned in w characters, and
// left-aligned in -w characters when w is negative.
QString SizeField(qint64 size, int width) {
  const QString number = QString::number(size);
  if (width >= 0)
    return number.rightJustified(width, ' ');
  return number.leftJustified(-width, ' ');
}

// Discs (ISO 9660) and the systems they were made for deliver names sorted;
// a Linux directory comes back in hash order, so sort the way the disc does.
QFileInfoList ListedFiles(const QString &folder) {
  const QString resolved = Files::Resolve(folder);
  const QDir dir(resolved);
  if (!dir.exists())
    return {};
  QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  QFileInfoList listed;
  for (const QFileInfo &file : files)
    if (!Files::IsHidden(file.fileName()))
      listed.append(file);
  return listed;
}
} // namespace

QString ListingFile() {
  static const QString name =
      Files::TempFolder() + QStringLiteral("@@VERZ%1.HTM").arg(QCoreApplication::applicationPid());
  return name;
}

QByteArray FolderListingPage(const QString &folder) {
  const QString crlf = QStringLiteral("\r\n");
  const QString shownFolder = Escaped(folder);
  QString page;
  page += QStringLiteral("<HTML>") + crlf;
  page += QStringLiteral("<TITLE>Verzeichnis</TITLE>") + crlf;
  page += QStringLiteral("<BODY>") + crlf;
  page += QStringLiteral("<H1>Verzeichnis</H1><BR>") + crlf;
  page += QStringLiteral("<H2>") + shownFolder + QStringLiteral("</H2><BR>") + crlf;
  page += QStringLiteral("<HR>") + crlf;
  page += QStringLiteral("<PRE>") + crlf;
  for (const QFileInfo &file : ListedFiles(folder)) {
    const QString name = file.fileName();
    page += QStringLiteral("<A HREF=\"") + shownFolder + Escaped(name) + QStringLiteral("\">") + Escaped(name) +
            QStringLiteral("</A>") + SizeField(file.size(), 40 - int(name.size())) + QStringLiteral(" Bytes<BR>") +
            crlf;
  }
  page += QStringLiteral("</PRE>") + crlf;
  page += QStringLiteral("</BODY>") + crlf;
  page += QStringLiteral("</HTML>") + crlf;
  return EncodeWin1252(page, Unmappable::HtmlReference);
}

void ShowFolderListing(LinkPageView &view, const QString &folder) {
  QFile out(ListingFile());
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EInOutError(int(out.error()), out.fileName());
  const QByteArray bytes = FolderListingPage(folder);
  if (out.write(bytes) != bytes.size() || !out.flush())
    throw EInOutError(int(out.error()), out.fileName());
  out.close();
  // Every copy of the program has its own listing file; it goes when the program ends.
  static const bool cleanup = [] {
    if (QCoreApplication::instance())
      qAddPostRoutine(RemoveListingFile);
    return true;
  }();
  Q_UNUSED(cleanup);
  view.LoadPage(ListingFile());
}

void RemoveListingFile() { QFile::remove(ListingFile()); }
