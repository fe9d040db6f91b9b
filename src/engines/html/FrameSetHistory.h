#pragma once
// The history of a frame view. Each entry is a document opened into the whole
// view; the loads into single frames of that entry's frame set are its frame
// steps. Back first undoes the entry's frame steps, then moves to the older
// entry; forward redoes them, then moves to the newer entry. A plain value
// type, so the view can keep a copy and put it back when a load fails.

#include <QList>
#include <QString>
#include <QStringList>

// What one frame shows: its path of child indices from the top document.
struct FrameState {
  QList<int> path;
  QString file;
  bool operator==(const FrameState &other) const = default;
};

// A load into one frame: the frame's path (stable, because steps are replayed
// in order) and the files. `beforeFrames` is what the frame and the frames
// inside it showed before, parents first, so undoing the step brings back a
// nested set as it was and not as its page first shows it.
struct FrameStep {
  QList<int> path;
  QString before;
  QString after;
  QList<FrameState> beforeFrames;
  bool operator==(const FrameStep &other) const = default;
};

struct FrameHistoryEntry {
  QString file;
  QString title;
  QList<FrameStep> steps;
  int applied = 0;  // steps in effect while this entry is (or was last) shown
  int position = 0; // scroll position of the top document when it was left
};

class FrameSetHistory {
public:
  struct Move {
    enum Kind {
      None,
      UndoStep, // load step.before into step.path
      RedoStep, // load step.after into step.path
      ShowEntry // show entry `entry`: its file, then its first `applied` steps
    };
    Kind kind = None;
    FrameStep step;
    int entry = -1;
  };

  int MaxCount() const { return maxCount; }
  void SetMaxCount(int count);

  // A document opened into the whole view: drops the entries newer than the
  // current one, becomes entry 0 and trims the oldest beyond MaxCount.
  void AddPage(const QString &file, const QString &title);
  // A load into one frame of the current entry: drops its undone steps.
  void AddFrameStep(const FrameStep &step);
  void Clear();

  int Count() const { return int(entries.size()); }
  int Position() const { return position; }
  QStringList Files() const;
  QStringList Titles() const;
  const FrameHistoryEntry *Current() const;
  const FrameHistoryEntry &Entry(int index) const { return entries[index]; }
  void SetCurrentTitle(const QString &title);
  // A page that forwards itself (META refresh) stands in for the entry that
  // brought it, so back does not land on the forwarding page again.
  void ReplaceCurrent(const QString &file, const QString &title);
  void SetCurrentScrollPosition(int y);

  bool CanBack() const;
  bool CanForward() const;
  // Each applies the move to the history and tells the view what to show.
  Move Back();
  Move Forward();
  Move GoTo(int index); // None when out of range or already shown

private:
  void Trim();

  QList<FrameHistoryEntry> entries; // newest first
  int position = 0;
  int maxCount = 30;
};
