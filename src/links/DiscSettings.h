#pragma once
// Every key of the disc's settings file DIZERUZA.INI, converted, in one
// program-wide object. The file is read at start-up only and never written.

#include <QColor>
#include <QList>
#include <QString>
#include <functional>

// Layout of one control of the search panel.
struct dimension {
  qint32 left = 0;
  qint32 top = 0;
  qint32 width = 0;
  qint32 height = 0;
  QString text;
};

// The readers with the file's conversion rules. Integers and colours raise
// EConvertError with the offending text.
QString ReadSettingText(const QString &iniPath, const QString &section, const QString &key,
                        const QString &defaultValue);
bool ReadSettingSwitch(const QString &iniPath, const QString &section, const QString &key,
                       const QString &defaultValue); // upper-cased == "YES"
bool ReadSettingOneSwitch(const QString &iniPath, const QString &section, const QString &key,
                          const QString &defaultValue); // == "1"
int ReadSettingInteger(const QString &iniPath, const QString &section, const QString &key, const QString &defaultValue);
QColor ReadSettingColor(const QString &iniPath, const QString &section, const QString &key,
                        const QString &defaultValue);
bool IsYes(const QString &value);

class DiscSettings {
public:
  // Each member's initialiser is its key's default; the key table takes
  // its default text from there.
  struct DizeRUZASection {
    QString Application = QStringLiteral("HTML-Browser");
    bool Toolbar = true;
    bool Graphics = true;
    bool Underline = true;
    bool ShowPerformance = true;
    int Window = 2; // 0 normal, 1 minimised, 2 maximised
    QColor Background = QColor(255, 255, 255);
    QColor Link = QColor(0, 0, 255);
    QColor Text = QColor(0, 0, 0);
    QColor HiLight = QColor(255, 0, 255);
    QColor Seen = QColor(255, 192, 255);
    int Width = -1;
    int Height = -1;
    bool ShowFullScreen = false;
    bool ShowBookmarks = false;
  } DizeRUZA;

  struct ToolbarSection {
    bool Open = true, Reload = true, Previous = true, Next = true, Find = true, Print = true, Preview = true,
         Bookmark = true, Index = true;
  } Toolbar;

  struct SponsorSection {
    QString HTML;
    QString Frame;
    int Width = 320;
    int Height = 200;
    QString Title;
    int WindowPos = 0; // 0 centred, 1 top left, 2 top right, 3 bottom left, 4 bottom right
    bool MaxWidth = true;
    QColor Background = QColor(255, 255, 255);
    QColor Link = QColor(0, 0, 255);
    QColor Text = QColor(0, 0, 0);
    QColor HiLight = QColor(255, 0, 255);
    QColor Seen = QColor(255, 192, 255);
  } Sponsor;

  struct SearchEngineSection {
    QString body = QStringLiteral("<BODY>");
    QString header, footer, begin_entry, end_entry;
    QString ExcludePath;
    dimension caption{0, 0, 120, 17, QStringLiteral("Begriff")};
    dimension text{0, 19, 120, 21, QString()};
    dimension button{122, 19, 75, 25, QStringLiteral("Suchen")};
  } SearchEngine;

  struct LayoutSection {
    bool InternalGFX = false;
  } Layout;

  struct BookmarkSection {
    QString TargetFrame;
  } Bookmark;

  struct IndexSection {
    QString Folder = QStringLiteral("Index");
    int MinWordSize = 4;
    QString Target = QStringLiteral("_parent");
    bool ImmediateUpdate = true;
  } Index;

  // One key of the file, in the order of the settings tables.
  struct Key {
    QString section;
    QString key;
    QString defaultValue; // as the file would hold it, from the member's initialiser
    std::function<void(DiscSettings &, const QString &value)> set; // converts; may raise EConvertError
    std::function<QString(const DiscSettings &)> show;             // the converted value as --settings prints it
    // The key from the file, its default when missing.
    void read(DiscSettings &settings, const QString &iniPath) const;
  };
  static const QList<Key> &Keys();

  struct Problem {
    QString section, key, message;
  };
  // Reads every key. A value that does not convert keeps its default and
  // its conversion error is collected.
  QList<Problem> Load(const QString &iniPath);
};

// The program-wide settings object.
DiscSettings &Settings();
