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
  // Every member starts with its key's default text, converted (Keys()).
  DiscSettings();

  struct DizeRUZASection {
    QString Application;
    bool Toolbar, Graphics, Underline, ShowPerformance;
    int Window; // 0 normal, 1 minimised, 2 maximised
    QColor Background, Link, Text, HiLight, Seen;
    int Width, Height;
    bool ShowFullScreen, ShowBookmarks;
  } DizeRUZA;

  struct ToolbarSection {
    bool Open, Reload, Previous, Next, Find, Print, Preview, Bookmark, Index;
  } Toolbar;

  struct SponsorSection {
    QString HTML, Frame;
    int Width, Height;
    QString Title;
    int WindowPos; // 0 centred, 1 top left, 2 top right, 3 bottom left, 4 bottom right
    bool MaxWidth;
    QColor Background, Link, Text, HiLight, Seen;
  } Sponsor;

  struct SearchEngineSection {
    QString body, header, footer, begin_entry, end_entry;
    QString ExcludePath;
    dimension caption, text, button;
  } SearchEngine;

  struct LayoutSection {
    bool InternalGFX;
  } Layout;

  struct BookmarkSection {
    QString TargetFrame;
  } Bookmark;

  struct IndexSection {
    QString Folder;
    int MinWordSize;
    QString Target;
    bool ImmediateUpdate;
  } Index;

  // One key of the file, in the order of the settings tables.
  struct Key {
    QString section;
    QString key;
    QString defaultValue;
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
