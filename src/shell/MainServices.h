#pragma once
// What the main window asks of the windows and subsystems it does not own:
// the source editor, printing, bookmarks, the search windows, extraction,
// the page objects. The program start fills one object; the window disables
// every entry whose service is not offered, so no entry is enabled and dead.

#include <functional>

class QMenu;
class QString;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

class MainServices {
public:
  enum class Service {
    SourceEditor, // "Quelltext bearbeiten", "Frame bearbeiten", the double click in authoring mode
    Printing,     // "&Drucken...", "&Drucker einrichten ...", "Druck&vorschau ...", PrintBtn, PreviewBtn
    Bookmarks,    // the bookmark tree: "Zu Lesezeichen hinzufügen", saving at close
    RecentFiles,  // the files Open opened, the drop-down of OpenBtn
    QuickSearch,  // IndexBtn and "Schnellsuche"
    IndexBuilder, // "Index erstellen..."
    SearchResult, // "Suchergebnis speichern unter..."
    Extraction,   // the extraction dialog for ArchiveFile
    PageObjects,  // players and picture buttons on pages
  };

  virtual ~MainServices() = default;
  virtual bool Offers(Service service) const = 0;

  // SourceEditor
  virtual void EditSource() {}
  virtual void EditFrame() {}
  virtual bool SourceEditorShown() const { return false; }
  // Printing
  virtual void Print() {}
  virtual void PrinterSetup() {}
  virtual void Preview() {}
  // Bookmarks: the tree lives in the main window's bookmark panel.
  virtual void AttachBookmarkTree(QTreeWidget *) {}
  virtual void AddToBookmarks() {}
  virtual bool IsBookmarkNode(QTreeWidgetItem *) const { return false; }
  virtual void SaveBookmarks() {}
  // RecentFiles: Open opened this file. The list shows in the menu; choosing
  // an entry calls `chosen` with its file.
  virtual void FileOpened(const QString &) {}
  virtual void AttachRecentFiles(QMenu *, std::function<void(const QString &)> /*chosen*/) {}
  // QuickSearch: shows or hides the window; it reports back through SetIndexShown.
  virtual void ToggleQuickSearch() {}
  // IndexBuilder: true when the three index files are complete afterwards.
  virtual bool CreateIndex() { return false; }
  // SearchResult
  virtual void SaveSearchResult() {}
  // Extraction
  virtual void ShowExtractionDialog(QWidget *) {}
  // PageObjects: the players' idle handler on or off while a page loads.
  virtual void SetIdleHandler(bool) {}

  // The main window has closed: the run ends.
  virtual void WindowClosed() {}
};

// Offers nothing: every entry that needs a service stays disabled.
class NoServices final : public MainServices {
public:
  bool Offers(Service) const override { return false; }
};
