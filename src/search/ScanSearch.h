#pragma once
// The scan search without its windows: reads every HTML document below the
// disc root, tests it against a query and writes the hits into a result page
// "@@TRES<tick>.HTM" in the work folder. The progress window and the page
// view are reached through callbacks.

#include "platform/Files.h"
#include "search/FileSearch.h"
#include "search/TextSearch/SimpleParser.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class ScanReadAhead;

int DefaultReadAheadThreads();

struct ScanSearchSettings {
  QString RootFolder; // with trailing separator
  QString WorkFolder; // with trailing separator
  // [SearchEngine]
  QString body = QStringLiteral("<BODY>");
  QString header, begin_entry, end_entry, footer;
  QString ExcludeFolder;       // RootFolder + ExcludePath when that folder exists, else empty
  bool ShowPerformance = true; // [DizeRUZA] ShowPerformance is "1"
  // Worker threads that read and test documents ahead of the walk; 0 tests
  // every document on the walk's own thread.
  int ReadAheadThreads = DefaultReadAheadThreads();
};

// [SearchEngine] ExcludePath as the folder the search leaves out: upper-cased
// and trimmed, one leading separator dropped, below rootFolder; empty (no
// exclusion) when nothing is left or that folder does not exist. The main
// window and --search both take it from here.
QString ExcludeFolderFor(const QString &rootFolder, const QString &excludePath,
                         const std::function<bool(const QString &)> &folderExists = Files::FolderExists);

// What the main window lends the search. Every member is optional.
struct ScanSearchHost {
  std::function<void(const QString &word, const QString &message)> ShowStatus;
  std::function<void()> ShowProgress;                // TActionDlg shown, not modal
  std::function<void(const QString &path)> ShowFile; // DirLabel
  std::function<void()> HideProgress;
  std::function<void(const QString &resultPage)> ShowResult; // into the page's base target
  std::function<uint32_t()> Tick;                            // the millisecond tick count
  std::function<void(const QString &message)> ShowMessage;   // a syntax error; a message box when unset
};

class ScanSearch {
public:
  ScanSearch(ScanSearchSettings settings, ScanSearchHost host = {});
  ~ScanSearch();

  // The search button: false for an empty query, and for a query with syntax
  // errors after showing the first message. Sets the program-wide ResultPage.
  bool StartScanSearch(const QString &query);
  // The progress window closing: the walk ends after the current entry and
  // the page is completed from what was visited.
  void Stop() { walker.Stop = true; }
  bool Running() const { return running; }

  QString ResultPage() const { return resultPage; }
  QString FirstError() const { return firstError; }
  int ScannedDocuments() const { return scannedDocuments; }
  TParser &Parser() { return parser; }
  TFileSearch &Walker() { return walker; }
  ScanSearchSettings &Settings() { return settings; }
  ScanSearchHost &Host() { return host; }

  // The statistics block for an elapsed time, a number of documents and a volume.
  static QStringList StatisticsLines(uint32_t elapsed, int documents, qint64 bytes);
  // The link line of a hit.
  static QString LinkLine(const QString &path);

private:
  void RunScanSearch();
  void FileFind(const QString &fullpath, const TSearchRec &info);
  void Finish();
  void Line(const QString &text);
  void Write(const QByteArray &bytes);
  void Flush();
  uint32_t Tick() const;

  ScanSearchSettings settings;
  ScanSearchHost host;
  TParser parser;
  TFileSearch walker;
  QFile page;
  QByteArray pending; // written into the page, not yet handed to the file
  QString resultPage;
  QString firstError;
  int scannedDocuments = 0;
  qint64 scannedBytes = 0;
  uint32_t startTick = 0;
  QString excludedLower; // the excluded folder, A-Z lower-cased
  bool running = false;
  std::unique_ptr<ScanReadAhead> readAhead;
};

// The context menu's "Suchergebnis speichern unter..." is enabled exactly
// when the focused viewer shows the latest result page.
bool SaveSearchEnabled(bool hasFocusedViewer, const QString &focusedViewerFile, const QString &resultPage);
// Asks for a file name and copies the result page there; returns the chosen
// file when it exists afterwards (the caller shows it in the base target),
// empty otherwise.
QString SaveSearchResult(const QString &resultPage);
