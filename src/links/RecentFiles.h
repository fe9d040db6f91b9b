#pragma once
// The list of recently opened files (mruList): at most 20, newest first, kept
// in the user store under "MruList/MRU Items" as F0 (newest) to F19.

#include <QString>
#include <QStringList>

class QFontMetrics;
class QSettings;

class RecentFiles {
public:
  static constexpr int MaxCount = 20;

  // Puts the file at the top; one already listed (letter case ignored) moves
  // there. Beyond MaxCount the oldest is dropped.
  void Add(const QString &file);
  const QStringList &Files() const { return files; }

  // Reads F0, F1, ... in the order of their numbers; values that are no text
  // or empty, repeated files and those beyond MaxCount are left out.
  void Read(QSettings &store);
  // Replaces the stored list as a whole.
  void Write(QSettings &store) const;

  // The menu caption of the entry at `index` (from 0): "&", the accelerator
  // ("1".."9", "0", "A".."Z"), a blank and the path shortened to `width`
  // pixels; after the 36th entry the path alone. Ampersands in the path are
  // doubled so the menu shows them.
  static QString Caption(int index, const QString &file, const QFontMetrics &metrics, int width = 200);
  // The path shortened with an ellipsis in place of leading folders, keeping
  // its start and file name as long as they fit.
  static QString ElidePath(const QString &path, const QFontMetrics &metrics, int width);

private:
  QStringList files;
};
