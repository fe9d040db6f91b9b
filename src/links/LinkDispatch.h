#pragma once
// What a click on a link of a disc page does. The pages are the disc's user
// interface, so a link may load a page, start a program, open a document in
// its application or a plug-in, unpack an archive, list a folder or copy a
// file. The decision is a plain class; the window that owns the page view
// implements the two small interfaces below and forwards its events.

#include <QString>
#include <optional>

// ---- program-wide link state

// Full, upper-cased path of the link last covered by the mouse or clicked;
// empty once the mouse has left the link.
extern QString LinkPath;
// Ctrl is held: set by the main window's key-down handler whenever the shift
// state contains Ctrl, cleared by its key-up handler and by a link click.
extern bool CtrlHeld;

// What the dispatch asks of a page view (the main window's HTMLFrame or the
// sponsor window's SponsorFrame). Implemented over TFrameViewer.
class LinkPageView {
public:
  virtual ~LinkPageView() = default;
  virtual bool IsBusy() const = 0;
  virtual bool HasFocusedViewer() const = 0;
  // ViewerFile of the focused viewer (empty without one).
  virtual QString FocusedViewerFile() const = 0;
  // ExpandPath of the focused viewer, relative to its document.
  virtual QString FocusedViewerExpandPath(const QString &link) const = 0;
  // The frame view's own ExpandPath.
  virtual QString ExpandPath(const QString &link) const = 0;
  // LoadPage of the frame view; raises ELoadError for a missing file.
  virtual void LoadPage(const QString &file) = 0;
};

// What the dispatch asks of the window around the page view.
class LinkHost {
public:
  virtual ~LinkHost() = default;
  // The main window's ShowStatus(word, message); the sponsor window has none.
  virtual void ShowStatus(const QString &word, const QString &message) = 0;
  // Creates the extraction dialog for ArchiveFile (already set), owned by
  // this window, shows it modally and disposes of it when it closes.
  virtual void ShowExtractionDialog() = 0;
};

// Enabling of the page view's context menu entries that depend on the link.
struct LinkMenuState {
  bool exec = false;              // mnuExec "Datei &ausführen"
  bool copy = false;              // mnuCopy "Datei kopieren..."
  bool xcopy = false;             // mnuXCopy "Verzeichnis kopieren..."
  bool external = false;          // mnuExternal "Link mit externem Browser öffnen"
  bool sourceEdit = false;        // mnuSourceEdit: the page view has a focused viewer
  std::optional<bool> saveSearch; // mnuSaveSearch; unset: keep its state (no focused viewer)
};

class LinkDispatch {
public:
  // The sponsor window's decision has no copy modifier and takes the last
  // step itself instead of going through SelectedLink and the execute command.
  enum class Kind { Main, Sponsor };

  LinkDispatch(LinkPageView &view, LinkHost &host, Kind kind = Kind::Main);

  // [Layout] InternalGFX: picture links are shown by the page view.
  void SetInternalGFX(bool on) { internalGFX = on; }
  bool InternalGFX() const { return internalGFX; }

  // Sets LinkPath from a link address; Target is not used.
  void ResolveLinkPath(const QString &target, const QString &url);

  // The page view's events (HTMLFrameHotSpotTargetCovered and friends).
  void HotSpotTargetCovered(const QString &target, const QString &url);
  // Handled true: the program took the link; false: the page view follows it.
  // While the view is busy, Handled keeps the value it came with.
  void HotSpotTargetClick(const QString &target, const QString &url, bool &handled);
  // A link to a frame the frame set does not have: a second copy of the
  // program shows the page (with its anchor) when the file exists.
  void BlankWindowRequest(const QString &target, const QString &url);

  // FramePopupPopup: selects the link under the mouse (LinkPath) and tells
  // which link commands are enabled.
  LinkMenuState PopupOpened();

  // The context menu's link commands, acting on SelectedLink.
  void Exec();     // mnuExecClick
  void Copy();     // mnuCopyClick
  void XCopy();    // mnuXCopyClick
  void External(); // mnuExternalClick

  QString SelectedLink() const { return selectedLink; }
  QString SelectedExt() const { return selectedExt; }
  void Select(const QString &link); // SelectedLink := link upper-cased, SelectedExt := its extension

private:
  void CopyTo(const QString &source);
  void Execute(const QString &path, const QString &ext); // load, extract or open
  void OpenWithFolderCurrent(const QString &path);

  LinkPageView &view;
  LinkHost &host;
  Kind kind;
  bool internalGFX = false;
  QString selectedLink;
  QString selectedExt;
};
