#pragma once
// The index builder without its window: walks the disc, turns each HTML
// document into text through a DocumentTextSource, cuts it into words and
// writes File.iDB, Link.iDB and Keyword.iDB. The files are written under
// temporary names and renamed into place only when all three are complete,
// so a failed build leaves the previous index as it was.
//
// Memory stays within a few times the largest page: a page is turned into
// text and words one at a time per thread, the threads together start pages
// only within a budget of estimated working memory, the lines of File.iDB and
// Link.iDB go to their files as they pile up, and a page beyond MaxPageBytes
// (or one whose text runs out of memory) is skipped with a line.

#include "search/FileSearch.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The select-all text and title of a document, as the page view gives them.
class DocumentTextSource {
public:
  virtual ~DocumentTextSource() = default;
  // Throws (ELoadError) when the document cannot be loaded.
  virtual void Load(const QString &path, QString &title, QString &text) = 0;
  // A source that gives the same texts and may run on another thread, so
  // documents can be read ahead of the walk; null when Load must stay on the
  // thread that builds.
  virtual std::unique_ptr<DocumentTextSource> NewWorkerSource() { return nullptr; }
  // What Load is taken to need at most for a page of this many bytes, while
  // it runs (the worker threads share IndexBuildSettings::ReadAheadMemory).
  virtual qint64 WorkingMemory(qint64 pageBytes) const;
};

// Distinct words of one text in order of first occurrence, each with its
// count. Word bytes are 0-9, A-Z, a-z and the seven German letters of
// Windows-1252; everything else separates. Forms that differ in letter case
// count as one, kept in the form seen first.
struct WordCount {
  QByteArray Word; // Windows-1252
  int Count;
};
QList<WordCount> ParseWords(const QByteArray &text, int minWordSize);

struct IndexBuildSettings {
  QString RootFolder;  // with trailing separator
  QString IndexFolder; // RootFolder + [Index] Folder, no trailing separator
  int MinWordSize = 4;
  // Worker threads reading documents ahead of the walk when the source offers
  // worker sources; 0: none, below 0: one less than the processor count, at
  // most as many as pages of the disc's larger quarter fit into ReadAheadMemory.
  int ReadAheadThreads = -1;
  // Pages larger than this are left out of the index (IndexBuildView::Skipped).
  qint64 MaxPageBytes = DefaultMaxPageBytes;
  // The estimated working memory (DocumentTextSource::WorkingMemory) of the
  // pages the worker threads hold at once; a page larger than that runs alone.
  qint64 ReadAheadMemory = DefaultReadAheadMemory;

  // Turning a page into text needs about 18 times its size on the plain road
  // and 100 to 160 times when it is laid out: 32 MB lets through every page
  // meant to be read (a whole standard on one page is about 13 MB) and stops
  // a generated or damaged giant before it is read.
  static constexpr qint64 DefaultMaxPageBytes = 32 << 20;
  static constexpr qint64 DefaultReadAheadMemory = 96 << 20;
};

// What the window shows while building; every member is optional.
struct IndexBuildView {
  std::function<void(const QString &)> StaticPath, StaticFile, StaticWords, StaticAction;
  std::function<void(int maximum)> ShowProgress; // position 0, shown
  std::function<void(int position)> ProgressPosition;
  std::function<void()> HideProgress;
  std::function<void()> Finish; // the walk of the analysis pass is over ("Schliessen")
  // A page left out of the index, with the reason; it has no line in File.iDB.
  std::function<void(const QString &line)> Skipped;
};

class IndexReadAhead;
class KeywordForms;
struct IndexDocument;

// Lines of an index file as they pile up, written out in pieces so that a
// large disc's lines do not stay in memory.
struct IndexLineSpool {
  QByteArray lines;
  QFile *file = nullptr;
  void SpillWhenLarge() {
    if (lines.size() >= (1 << 20))
      Spill();
  }
  void Spill(); // throws EInOutError
};

class IndexBuilder {
public:
  IndexBuilder(IndexBuildSettings settings, DocumentTextSource &source, IndexBuildView view = {});
  ~IndexBuilder();

  // Runs a complete build; throws EInOutError when a folder or file cannot be
  // created or written (the previous index then stays as it was).
  void Build();
  // The cancel button while building: ends the walk after the current entry;
  // the files are then written from the documents analysed so far.
  void Cancel();
  bool Running() const { return running; }
  TFileSearch &Walker() { return walker; }

  int DocumentTotal() const { return documentTotal; }
  int DocumentCounter() const { return documentCounter; }

private:
  void FileFind(const QString &fullpath, const TSearchRec &info);
  // The words of one page; false when the page is skipped (told to the view).
  bool ReadDocument(const QString &path, qint64 size, IndexDocument &doc);
  void Skip(const QString &path, const QString &reason);
  void AppendDocument(const QString &path, const IndexDocument &doc);
  void ChangeFolder(const QString &fullpath);
  void Finished();
  void Action(const QString &text);
  void ClearTable();
  void WriteLinkFile();
  void WriteKeywordFile(const QString &path);
  void StartReadAhead();

  IndexBuildSettings settings;
  DocumentTextSource &source;
  IndexBuildView view;
  TFileSearch walker;
  // The occurrence table as it grows: Link.iDB's lines in order of
  // appending, and each form of a keyword once, in order of first appearance.
  IndexLineSpool linkLines;
  std::unique_ptr<KeywordForms> keywordForms;
  IndexLineSpool fileLines;
  QStringList counted;        // documents of the counting pass, in walk order
  QList<qint64> countedBytes; // and their sizes
  std::unique_ptr<IndexReadAhead> readAhead;
  int walked = 0;          // documents of the analysis pass, skipped ones too
  int documentCounter = 0; // documents in the index: the current one's number
  int documentTotal = 0;
  bool countingPass = false;
  bool running = false;
};
