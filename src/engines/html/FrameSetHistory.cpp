#include "engines/html/FrameSetHistory.h"

void FrameSetHistory::SetMaxCount(int count) {
  maxCount = qMax(0, count);
  Trim();
}

void FrameSetHistory::Trim() {
  while (entries.size() > maxCount)
    entries.removeLast();
  if (position >= entries.size())
    position = qMax(0, int(entries.size()) - 1);
}

void FrameSetHistory::AddPage(const QString &file, const QString &title) {
  // Leaving a set from an undone frame load drops what could have been redone,
  // as it does for the newer pages.
  if (position < entries.size())
    entries[position].steps.resize(entries[position].applied);
  entries.remove(0, qMin(position, int(entries.size())));
  FrameHistoryEntry entry;
  entry.file = file;
  entry.title = title;
  entries.prepend(entry);
  position = 0;
  Trim();
}

void FrameSetHistory::AddFrameStep(const FrameStep &step) {
  if (entries.isEmpty())
    return;
  FrameHistoryEntry &entry = entries[position];
  entry.steps.resize(entry.applied);
  entry.steps.append(step);
  entry.applied = int(entry.steps.size());
}

void FrameSetHistory::Clear() {
  entries.clear();
  position = 0;
}

QStringList FrameSetHistory::Files() const {
  QStringList files;
  for (const FrameHistoryEntry &entry : entries)
    files.append(entry.file);
  return files;
}

QStringList FrameSetHistory::Titles() const {
  QStringList titles;
  for (const FrameHistoryEntry &entry : entries)
    titles.append(entry.title);
  return titles;
}

const FrameHistoryEntry *FrameSetHistory::Current() const { return entries.isEmpty() ? nullptr : &entries[position]; }

void FrameSetHistory::SetCurrentTitle(const QString &title) {
  if (!entries.isEmpty())
    entries[position].title = title;
}

void FrameSetHistory::ReplaceCurrent(const QString &file, const QString &title) {
  if (entries.isEmpty())
    return;
  FrameHistoryEntry entry;
  entry.file = file;
  entry.title = title;
  entries[position] = entry;
}

void FrameSetHistory::SetCurrentScrollPosition(int y) {
  if (!entries.isEmpty())
    entries[position].position = y;
}

bool FrameSetHistory::CanBack() const {
  if (entries.isEmpty())
    return false;
  return entries[position].applied > 0 || position < entries.size() - 1;
}

bool FrameSetHistory::CanForward() const {
  if (entries.isEmpty())
    return false;
  return entries[position].applied < entries[position].steps.size() || position > 0;
}

FrameSetHistory::Move FrameSetHistory::Back() {
  Move move;
  if (entries.isEmpty())
    return move;
  FrameHistoryEntry &entry = entries[position];
  if (entry.applied > 0) {
    --entry.applied;
    move.kind = Move::UndoStep;
    move.step = entry.steps[entry.applied];
    move.entry = position;
  } else if (position < entries.size() - 1) {
    // Back from a page lands on the older page as it was last shown in full.
    ++position;
    entries[position].applied = int(entries[position].steps.size());
    move.kind = Move::ShowEntry;
    move.entry = position;
  }
  return move;
}

FrameSetHistory::Move FrameSetHistory::Forward() {
  Move move;
  if (entries.isEmpty())
    return move;
  FrameHistoryEntry &entry = entries[position];
  if (entry.applied < entry.steps.size()) {
    move.kind = Move::RedoStep;
    move.step = entry.steps[entry.applied];
    move.entry = position;
    ++entry.applied;
  } else if (position > 0) {
    // Forward lands on the newer page as it was first shown.
    --position;
    entries[position].applied = 0;
    move.kind = Move::ShowEntry;
    move.entry = position;
  }
  return move;
}

FrameSetHistory::Move FrameSetHistory::GoTo(int index) {
  Move move;
  if (index < 0 || index >= entries.size() || index == position)
    return move;
  position = index;
  move.kind = Move::ShowEntry;
  move.entry = index;
  return move;
}
