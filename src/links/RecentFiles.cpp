#include "RecentFiles.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QSettings>
#include <algorithm>

namespace {
const char *const Group = "MruList/MRU Items";
}

void RecentFiles::Add(const QString &file) {
  for (qsizetype i = 0; i < files.size(); ++i)
    if (files[i].compare(file, Qt::CaseInsensitive) == 0) {
      files.removeAt(i);
      break;
    }
  files.prepend(file);
  while (files.size() > MaxCount)
    files.removeLast();
}

void RecentFiles::Read(QSettings &store) {
  files.clear();
  store.beginGroup(QLatin1String(Group));
  static const QRegularExpression name(QStringLiteral("^F(\\d{1,9})$"));
  QList<std::pair<int, QString>> numbered;
  for (const QString &key : store.childKeys()) {
    const QRegularExpressionMatch m = name.match(key);
    if (m.hasMatch())
      numbered.append({m.captured(1).toInt(), key});
  }
  std::sort(numbered.begin(), numbered.end());
  for (const auto &[number, key] : numbered) {
    const QVariant value = store.value(key);
    if (value.typeId() != QMetaType::QString)
      continue;
    const QString file = value.toString();
    if (file.isEmpty() || files.size() >= MaxCount ||
        std::any_of(files.begin(), files.end(),
                    [&file](const QString &f) { return f.compare(file, Qt::CaseInsensitive) == 0; }))
      continue;
    files.append(file);
  }
  store.endGroup();
}

void RecentFiles::Write(QSettings &store) const {
  store.remove(QLatin1String(Group));
  store.beginGroup(QLatin1String(Group));
  for (qsizetype i = 0; i < files.size(); ++i)
    store.setValue(QStringLiteral("F%1").arg(i), files[i]);
  store.endGroup();
}

QString RecentFiles::ElidePath(const QString &path, const QFontMetrics &metrics, int width) {
  if (metrics.horizontalAdvance(path) <= width)
    return path;
  // The separators after the first folder ("E:\", "/home/"), and the last one.
  QList<qsizetype> cuts;
  for (qsizetype i = 0; i < path.size(); ++i)
    if (path[i] == '/' || path[i] == '\\')
      cuts.append(i);
  const QString ellipsis = QStringLiteral("...");
  if (cuts.size() >= 2) {
    const qsizetype headEnd = cuts[0] == 0 && cuts.size() >= 3 ? cuts[1] + 1 : cuts[0] + 1;
    const QString head = path.left(headEnd);
    for (qsizetype cut : cuts) {
      if (cut < headEnd)
        continue;
      const QString candidate = head + ellipsis + path.mid(cut);
      if (metrics.horizontalAdvance(candidate) <= width)
        return candidate;
    }
    const QString shortest = head + ellipsis + path.mid(cuts.last());
    return metrics.elidedText(shortest, Qt::ElideMiddle, width);
  }
  return metrics.elidedText(path, Qt::ElideMiddle, width);
}

QString RecentFiles::Caption(int index, const QString &file, const QFontMetrics &metrics, int width) {
  QString shown = ElidePath(file, metrics, width);
  shown.replace('&', QLatin1String("&&"));
  QChar accelerator;
  if (index < 9)
    accelerator = QChar('1' + index);
  else if (index == 9)
    accelerator = '0';
  else if (index < 36)
    accelerator = QChar('A' + index - 10);
  else
    return shown;
  return QString('&') + accelerator + ' ' + shown;
}
