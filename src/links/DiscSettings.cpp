#include "DiscSettings.h"

#include "Global.h"
#include "platform/Errors.h"
#include "platform/ProfileString.h"

QString ReadSettingText(const QString &iniPath, const QString &section, const QString &key,
                        const QString &defaultValue) {
  return ReadProfileString(section, key, defaultValue, iniPath);
}

bool IsYes(const QString &value) { return UpperCaseAZ(value) == QLatin1String("YES"); }

bool ReadSettingSwitch(const QString &iniPath, const QString &section, const QString &key,
                       const QString &defaultValue) {
  return IsYes(ReadSettingText(iniPath, section, key, defaultValue));
}

bool ReadSettingOneSwitch(const QString &iniPath, const QString &section, const QString &key,
                          const QString &defaultValue) {
  return ReadSettingText(iniPath, section, key, defaultValue) == QLatin1String("1");
}

int ReadSettingInteger(const QString &iniPath, const QString &section, const QString &key,
                       const QString &defaultValue) {
  return StrToInt(ReadSettingText(iniPath, section, key, defaultValue));
}

QColor ReadSettingColor(const QString &iniPath, const QString &section, const QString &key,
                        const QString &defaultValue) {
  return HexToColor(ReadSettingText(iniPath, section, key, defaultValue));
}

namespace {
QString ShowSwitch(bool on) { return on ? QStringLiteral("YES") : QStringLiteral("NO"); }
QString ShowColor(const QColor &c) { return c.name(QColor::HexRgb).toUpper(); }

using S = DiscSettings;
using K = DiscSettings::Key;

#define LX_KEY(SECTION, KEY, DEF, MEMBER, READER, SHOW)                                                                \
  K {                                                                                                                  \
    QStringLiteral(SECTION), QStringLiteral(KEY), QStringLiteral(DEF),                                                 \
        [](S &s, const QString &ini) {                                                                                 \
          s.MEMBER = READER(ini, QStringLiteral(SECTION), QStringLiteral(KEY), QStringLiteral(DEF));                   \
        },                                                                                                             \
        [](const S &s) { return SHOW(s.MEMBER); }                                                                      \
  }

QString ShowText(const QString &t) { return t; }
QString ShowInt(int v) { return QString::number(v); }
QString ShowOne(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

#define LX_TEXT(SEC, KEY, DEF, MEMBER) LX_KEY(SEC, KEY, DEF, MEMBER, ReadSettingText, ShowText)
#define LX_SWITCH(SEC, KEY, DEF, MEMBER) LX_KEY(SEC, KEY, DEF, MEMBER, ReadSettingSwitch, ShowSwitch)
#define LX_ONE(SEC, KEY, DEF, MEMBER) LX_KEY(SEC, KEY, DEF, MEMBER, ReadSettingOneSwitch, ShowOne)
#define LX_INT(SEC, KEY, DEF, MEMBER) LX_KEY(SEC, KEY, DEF, MEMBER, ReadSettingInteger, ShowInt)
#define LX_COLOR(SEC, KEY, DEF, MEMBER) LX_KEY(SEC, KEY, DEF, MEMBER, ReadSettingColor, ShowColor)

QList<K> MakeKeys() {
  return {
      LX_TEXT("DizeRUZA", "Application", "HTML-Browser", DizeRUZA.Application),
      LX_SWITCH("DizeRUZA", "Toolbar", "YES", DizeRUZA.Toolbar),
      LX_SWITCH("DizeRUZA", "Graphics", "YES", DizeRUZA.Graphics),
      LX_SWITCH("DizeRUZA", "Underline", "YES", DizeRUZA.Underline),
      LX_ONE("DizeRUZA", "ShowPerformance", "1", DizeRUZA.ShowPerformance),
      LX_INT("DizeRUZA", "Window", "2", DizeRUZA.Window),
      LX_COLOR("DizeRUZA", "Background", "FFFFFF", DizeRUZA.Background),
      LX_COLOR("DizeRUZA", "Link", "0000FF", DizeRUZA.Link),
      LX_COLOR("DizeRUZA", "Text", "000000", DizeRUZA.Text),
      LX_COLOR("DizeRUZA", "HiLight", "00FF00FF", DizeRUZA.HiLight),
      LX_COLOR("DizeRUZA", "Seen", "00FFC0FF", DizeRUZA.Seen),
      LX_INT("DizeRUZA", "Width", "-1", DizeRUZA.Width),
      LX_INT("DizeRUZA", "Height", "-1", DizeRUZA.Height),
      LX_SWITCH("DizeRUZA", "ShowFullScreen", "NO", DizeRUZA.ShowFullScreen),
      LX_SWITCH("DizeRUZA", "ShowBookmarks", "NO", DizeRUZA.ShowBookmarks),

      LX_SWITCH("Toolbar", "Open", "YES", Toolbar.Open),
      LX_SWITCH("Toolbar", "Reload", "YES", Toolbar.Reload),
      LX_SWITCH("Toolbar", "Previous", "YES", Toolbar.Previous),
      LX_SWITCH("Toolbar", "Next", "YES", Toolbar.Next),
      LX_SWITCH("Toolbar", "Find", "YES", Toolbar.Find),
      LX_SWITCH("Toolbar", "Print", "YES", Toolbar.Print),
      LX_SWITCH("Toolbar", "Preview", "YES", Toolbar.Preview),
      LX_SWITCH("Toolbar", "Bookmark", "YES", Toolbar.Bookmark),
      LX_SWITCH("Toolbar", "Index", "YES", Toolbar.Index),

      LX_TEXT("Sponsor", "HTML", "", Sponsor.HTML),
      LX_TEXT("Sponsor", "Frame", "", Sponsor.Frame),
      LX_INT("Sponsor", "Width", "320", Sponsor.Width),
      LX_INT("Sponsor", "Height", "200", Sponsor.Height),
      LX_TEXT("Sponsor", "Title", "", Sponsor.Title),
      LX_INT("Sponsor", "WindowPos", "0", Sponsor.WindowPos),
      LX_SWITCH("Sponsor", "MaxWidth", "YES", Sponsor.MaxWidth),
      LX_COLOR("Sponsor", "Background", "FFFFFF", Sponsor.Background),
      LX_COLOR("Sponsor", "Link", "0000FF", Sponsor.Link),
      LX_COLOR("Sponsor", "Text", "000000", Sponsor.Text),
      LX_COLOR("Sponsor", "HiLight", "00FF00FF", Sponsor.HiLight),
      LX_COLOR("Sponsor", "Seen", "00FFC0FF", Sponsor.Seen),

      LX_TEXT("SearchEngine", "body", "<BODY>", SearchEngine.body),
      LX_TEXT("SearchEngine", "header", "", SearchEngine.header),
      LX_TEXT("SearchEngine", "footer", "", SearchEngine.footer),
      LX_TEXT("SearchEngine", "begin_entry", "", SearchEngine.begin_entry),
      LX_TEXT("SearchEngine", "end_entry", "", SearchEngine.end_entry),
      LX_TEXT("SearchEngine", "ExcludePath", "", SearchEngine.ExcludePath),
      LX_INT("SearchEngine", "caption_left", "0", SearchEngine.caption.left),
      LX_INT("SearchEngine", "caption_top", "0", SearchEngine.caption.top),
      LX_INT("SearchEngine", "caption_width", "120", SearchEngine.caption.width),
      LX_INT("SearchEngine", "caption_Height", "17", SearchEngine.caption.height),
      LX_TEXT("SearchEngine", "caption_text", "Begriff", SearchEngine.caption.text),
      LX_INT("SearchEngine", "text_left", "0", SearchEngine.text.left),
      LX_INT("SearchEngine", "text_top", "19", SearchEngine.text.top),
      LX_INT("SearchEngine", "text_width", "120", SearchEngine.text.width),
      LX_INT("SearchEngine", "text_Height", "21", SearchEngine.text.height),
      LX_TEXT("SearchEngine", "text_text", "", SearchEngine.text.text),
      LX_INT("SearchEngine", "button_left", "122", SearchEngine.button.left),
      LX_INT("SearchEngine", "button_top", "19", SearchEngine.button.top),
      LX_INT("SearchEngine", "button_width", "75", SearchEngine.button.width),
      LX_INT("SearchEngine", "button_Height", "25", SearchEngine.button.height),
      LX_TEXT("SearchEngine", "button_text", "Suchen", SearchEngine.button.text),

      LX_SWITCH("Layout", "InternalGFX", "NO", Layout.InternalGFX),
      LX_TEXT("Bookmark", "TargetFrame", "", Bookmark.TargetFrame),

      LX_TEXT("Index", "Folder", "Index", Index.Folder),
      LX_INT("Index", "MinWordSize", "4", Index.MinWordSize),
      LX_TEXT("Index", "Target", "_parent", Index.Target),
      LX_SWITCH("Index", "ImmediateUpdate", "YES", Index.ImmediateUpdate),
  };
}
} // namespace

const QList<DiscSettings::Key> &DiscSettings::Keys() {
  static const QList<Key> keys = MakeKeys();
  return keys;
}

QList<DiscSettings::Problem> DiscSettings::Load(const QString &iniPath) {
  QList<Problem> problems;
  const ProfileReadScope once;
  for (const Key &key : Keys()) {
    try {
      key.read(*this, iniPath);
    } catch (const LumarixError &e) {
      problems.append({key.section, key.key, e.Message()});
    }
  }
  return problems;
}

DiscSettings &Settings() {
  static DiscSettings settings;
  return settings;
}
