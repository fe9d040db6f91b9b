#include "PageScripts.h"

#include "LinkDispatch.h"

#include "platform/Codec.h"
#include "platform/Files.h"
#include "platform/Processes.h"
#include "platform/Prompts.h"
#include "platform/SystemInfo.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

QString LastScriptDocument;

void HandleScript(LinkPageView &view, const QString &language) {
  if (!view.HasFocusedViewer())
    return;
  const QString doc = view.FocusedViewerFile();
  if (doc == LastScriptDocument)
    return;
  LastScriptDocument = doc;
  const QString browser = DefaultBrowser();
  if (browser.isEmpty() || !Files::FileExists(browser))
    return;
  const QString question = QStringLiteral("Das HTML-Dokument\r\n") + doc.toLower() + QStringLiteral("\r\nbenötigt ") +
                           language +
                           QStringLiteral(". Soll dieses Dokument mit einem anderen Browser geöffnet werden?");
  if (!AppPrompts().Confirm(question))
    return;
  const QString address = Files::Resolve(view.FocusedViewerExpandPath(doc));
  // The desktop's opener takes its default browser for HTML and handles that
  // browser's failures in its own way.
  if (OpenWithSystem(address) <= 32) {
    Beep();
    AppPrompts().ShowMessage(QStringLiteral("Scriptsprache ") + language +
                             QStringLiteral(" wird benötigt, aber ein Browser der diese Sprache untersützt konnte "
                                            "nicht gestartet werden !"));
  }
}

QString IncludeText(const QString &command, const QStringList &params) {
  if (command.compare(QLatin1String("date"), Qt::CaseInsensitive) == 0)
    return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
  if (command.compare(QLatin1String("time"), Qt::CaseInsensitive) == 0) {
    // The long format with seconds, without the time zone Qt's long format adds.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b")));
    return QLocale::system().toString(QTime::currentTime(), format.trimmed());
  }
  if (command.compare(QLatin1String("include"), Qt::CaseInsensitive) != 0 || params.isEmpty())
    return {};
  const QString &p = params.first();
  if (!p.toLower().contains(QLatin1String("file=")))
    return {};
  // No more than a page may take in by includes at all.
  constexpr qint64 MaxIncludeBytes = 16 << 20;
  QFile file(Files::Resolve(Files::ExpandFileName(p.mid(5))));
  if (!Files::OpenRegular(file) || file.size() > MaxIncludeBytes)
    return {};
  return DecodeWin1252(file.read(MaxIncludeBytes));
}
