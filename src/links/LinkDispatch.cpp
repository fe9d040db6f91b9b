#include "LinkDispatch.h"

#include "FolderListing.h"
#include "Global.h"

#include "platform/Errors.h"
#include "platform/FileCopy.h"
#include "platform/Files.h"
#include "platform/Processes.h"
#include "platform/Prompts.h"
#include "platform/SystemInfo.h"

#include <QCoreApplication>
#include <QDir>

QString LinkPath;
bool CtrlHeld = false;

namespace {
const QString FolderDialogTitle = QStringLiteral("Verzeichnis auswählen");

QString Delim() { return QString(Files::PathDelim()); }

// The framework's extension of an address: from the last "." that follows
// the last "/", "\" or ":".
QString AddressExt(const QString &address) {
  const int dot = address.lastIndexOf('.');
  const int delim = std::max({address.lastIndexOf('/'), address.lastIndexOf('\\'), address.lastIndexOf(':')});
  return dot > delim ? UpperCaseAZ(address.mid(dot)) : QString();
}

bool IsPageExt(const QString &ext) { return ext == QLatin1String(".HTM") || ext == QLatin1String(".HTML"); }

// A root keeps its separator ("/" here, "C:\" on a drive).
bool IsRootFolder(const QString &folder) {
  return folder == Delim() || (folder.size() == 3 && folder[1] == ':' && folder.endsWith(Files::PathDelim()));
}

void DropTrailingDelimUnlessRoot(QString &folder) {
  if (folder.endsWith(Files::PathDelim()) && !IsRootFolder(folder))
    folder.chop(1);
}
} // namespace

LinkDispatch::LinkDispatch(LinkPageView &view, LinkHost &host, Kind kind) : view(view), host(host), kind(kind) {}

void LinkDispatch::ResolveLinkPath(const QString & /*target*/, const QString &url) {
  if (url.isEmpty()) {
    LinkPath.clear();
    return;
  }
  QString s = url;
  // A leading "/" means the page's own folder on the discs; here an absolute
  // path begins with it as well (listing and result pages write them), so
  // one that exists stays absolute.
  if (s.startsWith('/') && !Files::PathExists(s))
    s.remove(0, 1);
  const bool folder = s.endsWith('/') || s.endsWith('\\');
  s = view.HasFocusedViewer() ? view.FocusedViewerExpandPath(s) : view.ExpandPath(s);
  s = UpperCaseAZ(s);
  s.replace('\\', '/');
  // A folder link keeps its separator even when the expansion normalises it away.
  if (folder && !s.endsWith('/'))
    s += '/';
  LinkPath = UpperCaseAZ(Files::ExpandFileName(s));
}

void LinkDispatch::HotSpotTargetCovered(const QString &target, const QString &url) {
  ResolveLinkPath(target, url);
  const QString upperUrl = UpperCaseAZ(url);
  if (Files::FileExists(LinkPath)) {
    if (IsPageExt(UpperCaseAZ(Files::ExtractFileExt(LinkPath))))
      host.ShowStatus(QStringLiteral("HTML"), QStringLiteral("Mausklick zeigt ") + upperUrl + QStringLiteral(" an."));
    else
      host.ShowStatus(QStringLiteral("Datei"),
                      QStringLiteral("Mausklick öffnet ") + upperUrl +
                          QStringLiteral(" . Umschalt-Klick kopiert die Datei (Rechtsklick für Optionen)."));
    return;
  }
  for (const char *prefix : {"HTTP:", "WWW.", "FTP:", "MAILTO:"}) {
    if (upperUrl.startsWith(QLatin1String(prefix))) {
      host.ShowStatus(QStringLiteral("Online-URL"), QStringLiteral("Netscape oder MS Internet-Explorer erforderlich!"));
      return;
    }
  }
  host.ShowStatus(QStringLiteral("Anzeige"), QString());
}

void LinkDispatch::HotSpotTargetClick(const QString &target, const QString &url, bool &handled) {
  if (view.IsBusy())
    return;
  ResolveLinkPath(target, url);

  if (kind == Kind::Main && CtrlHeld) {
    // Cleared before the folder dialog: its key release never reaches us.
    CtrlHeld = false;
    handled = true;
    Select(LinkPath);
    Copy();
    return;
  }

  const QString upperUrl = UpperCaseAZ(url);
  if (upperUrl.startsWith(QLatin1String("FILE:"))) {
    QString s = view.ExpandPath(url.mid(5));
    s.replace('\\', '/');
    handled = true;
    OpenDocument(s);
    return;
  }

  const QString head = upperUrl.left(4);
  if (head == QLatin1String("HTTP") || head == QLatin1String("FTP:") || head == QLatin1String("WWW.") ||
      upperUrl.contains(QLatin1String("MAILTO:"))) {
    handled = true;
    // The system here opens only addresses with a scheme; "www." means the web.
    OpenDocument(head == QLatin1String("WWW.") ? QStringLiteral("http://") + url : url);
    return;
  }

  const QString ext = AddressExt(url);
  if (internalGFX && (ext == QLatin1String(".GIF") || ext == QLatin1String(".JPG") || ext == QLatin1String(".JPEG"))) {
    handled = false;
    return;
  }
  if (IsPageExt(ext)) {
    handled = false;
    return;
  }
  if (url.contains('#')) {
    handled = false;
    return;
  }
  if (LinkPath.endsWith('/') || LinkPath.endsWith('\\')) {
    ShowFolderListing(view, LinkPath);
    handled = true;
    return;
  }

  handled = true;
  if (kind == Kind::Main) {
    Select(LinkPath);
    Exec();
  } else {
    const QString path = UpperCaseAZ(LinkPath);
    Execute(path, UpperCaseAZ(Files::ExtractFileExt(path)));
  }
}

void LinkDispatch::Select(const QString &link) {
  selectedLink = UpperCaseAZ(link);
  selectedExt = selectedLink.isEmpty() ? QString() : UpperCaseAZ(Files::ExtractFileExt(selectedLink));
}

void LinkDispatch::Exec() { Execute(selectedLink, selectedExt); }

void LinkDispatch::Execute(const QString &path, const QString &ext) {
  if (ext == QLatin1String(".HTM")) {
    view.LoadPage(path);
    return;
  }
  if (ext == QLatin1String(".ZIP")) {
    ArchiveFile = path;
    host.ShowExtractionDialog();
    return;
  }
  OpenWithFolderCurrent(path);
}

void LinkDispatch::OpenWithFolderCurrent(const QString &path) {
  const QString remembered = Files::CurrentFolder();
  QString folder = Files::ExtractFilePath(path);
  DropTrailingDelimUnlessRoot(folder);
  if (const int error = Files::SetCurrentFolder(folder))
    throw EInOutError(error, folder);
  // Programs start with their own folder current; ours comes back afterwards
  // even when opening fails with an error.
  struct Restore {
    QString folder;
    ~Restore() { Files::SetCurrentFolder(folder); }
  } restore{remembered};
  OpenDocument(path);
}

void LinkDispatch::Copy() { CopyTo(selectedLink); }

void LinkDispatch::XCopy() { CopyTo(Files::ExtractFilePath(selectedLink) + QStringLiteral("*.*")); }

void LinkDispatch::CopyTo(const QString &source) {
  DropTrailingDelimUnlessRoot(CopyFolder);
  const std::optional<QString> chosen = AppPrompts().ChooseFolder(FolderDialogTitle, CopyFolder);
  if (!chosen)
    return;
  CopyFolder = *chosen;
  QDir().mkpath(Files::Resolve(CopyFolder));
  if (!FolderExists(CopyFolder)) {
    AppPrompts().ShowMessage(QStringLiteral("Verzeichnis ") + CopyFolder +
                             QStringLiteral(" konnte nicht angelegt werden!"));
    return;
  }
  if (!CopyFolder.endsWith(Files::PathDelim()))
    CopyFolder += Files::PathDelim();
  QString error;
  if (CopyWithProgress(source, CopyFolder, &error) == CopyResult::Failed && !error.isEmpty())
    AppPrompts().Error(error);
}

void LinkDispatch::External() {
  if (IsPageExt(selectedExt))
    OpenDocument(selectedLink);
  else
    Beep();
}

LinkMenuState LinkDispatch::PopupOpened() {
  Select(LinkPath);
  LinkMenuState state;
  const bool link = !selectedLink.isEmpty();
  state.exec = state.copy = state.xcopy = link;
  state.external = link && IsPageExt(selectedExt);
  state.sourceEdit = view.HasFocusedViewer();
  if (view.HasFocusedViewer()) {
    const QString file = view.FocusedViewerFile();
    state.saveSearch = !ResultPage.isEmpty() && !file.isEmpty() &&
                       Files::ExpandFileName(file).compare(Files::ExpandFileName(ResultPage), Qt::CaseInsensitive) == 0;
  }
  return state;
}

void LinkDispatch::BlankWindowRequest(const QString & /*target*/, const QString &url) {
  const QString address = url.left(255);
  const int hash = address.indexOf('#');
  const QString anchor = hash >= 0 ? address.mid(hash) : QString();
  const QString path = view.ExpandPath(hash >= 0 ? address.left(hash) : address).left(255);
  if (!Files::FileExists(path))
    return;
  // The page goes in as one argument, so blanks in it need no quoting. A
  // copy started on another disc folder (--disc) must see the same disc.
  const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
  QStringList args;
  if (Files::ProgramFile() != program)
    args << QStringLiteral("--disc") << Files::ProgramFolder();
  args << path + anchor;
  StartProgram(program, args);
}
