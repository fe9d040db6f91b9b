#include "DiscSettings.h"

#include "Global.h"
#include "platform/Errors.h"
#include "platform/ProfileString.h"

QString ReadSettingText(const QString &iniPath, const QString &section, const QString &key,
                        const QString &defaultValue) {
  return ReadProfileString(section, key, defaultValue, iniPath);
}

bool IsYes(const QString &value) { return UpperCaseAZ(value) == QLatin1String("YES"); }

namespace {
bool IsOne(const QString &value) { return value == QLatin1String("1"); }
QString AsText(const QString &value) { return value; }
} // namespace

bool ReadSettingSwitch(const QString &iniPath, const QString &section, const QString &key,
                       const QString &defaultValue) {
  return IsYes(ReadSettingText(iniPath, section, key, defaultValue));
}

bool ReadSettingOneSwitch(const QString &iniPath, const QString &section, const QString &key,
                          const QString &defaultValue) {
  return IsOne(ReadSettingText(iniPath, section, key, defaultValue));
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

#define LX_KEY(SECTION, KEY, MEMBER, CONVERT, SHOW, TEXT)                                                              \
  K {                                                                                                                  \
    QStringLiteral(SECTION), QStringLiteral(KEY), TEXT(defaults.MEMBER),                                               \
        [](S &s, const QString &value) { s.MEMBER = CONVERT(value); }, [](const S &s) { return SHOW(s.MEMBER); }       \
  }

QString ShowText(const QString &t) { return t; }
// A default colour as the file would hold it.
QString ColorText(const QColor &c) { return c.name(QColor::HexRgb).mid(1).toUpper(); }
QString ShowInt(int v) { return QString::number(v); }
QString ShowOne(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

#define LX_TEXT(SEC, KEY, MEMBER) LX_KEY(SEC, KEY, MEMBER, AsText, ShowText, ShowText)
#define LX_SWITCH(SEC, KEY, MEMBER) LX_KEY(SEC, KEY, MEMBER, IsYes, ShowSwitch, ShowSwitch)
#define LX_ONE(SEC, KEY, MEMBER) LX_KEY(SEC, KEY, MEMBER, IsOne, ShowOne, ShowOne)
#define LX_INT(SEC, KEY, MEMBER) LX_KEY(SEC, KEY, MEMBER, StrToInt, ShowInt, ShowInt)
#define LX_COLOR(SEC, KEY, MEMBER) LX_KEY(SEC, KEY, MEMBER, HexToColor, ShowColor, ColorText)

QList<K> MakeKeys() {
  const DiscSettings defaults;
  return {
      LX_TEXT("DizeRUZA", "Application", DizeRUZA.Application),
      LX_SWITCH("DizeRUZA", "Toolbar", DizeRUZA.Toolbar),
      LX_SWITCH("DizeRUZA", "Graphics", DizeRUZA.Graphics),
      LX_SWITCH("DizeRUZA", "Underline", DizeRUZA.Underline),
      LX_ONE("DizeRUZA", "ShowPerformance", DizeRUZA.ShowPerformance),
      LX_INT("DizeRUZA", "Window", DizeRUZA.Window),
      LX_COLOR("DizeRUZA", "Background", DizeRUZA.Background),
      LX_COLOR("DizeRUZA", "Link", DizeRUZA.Link),
      LX_COLOR("DizeRUZA", "Text", DizeRUZA.Text),
      LX_COLOR("DizeRUZA", "HiLight", DizeRUZA.HiLight),
      LX_COLOR("DizeRUZA", "Seen", DizeRUZA.Seen),
      LX_INT("DizeRUZA", "Width", DizeRUZA.Width),
      LX_INT("DizeRUZA", "Height", DizeRUZA.Height),
      LX_SWITCH("DizeRUZA", "ShowFullScreen", DizeRUZA.ShowFullScreen),
      LX_SWITCH("DizeRUZA", "ShowBookmarks", DizeRUZA.ShowBookmarks),

      LX_SWITCH("Toolbar", "Open", Toolbar.Open),
      LX_SWITCH("Toolbar", "Reload", Toolbar.Reload),
      LX_SWITCH("Toolbar", "Previous", Toolbar.Previous),
      LX_SWITCH("Toolbar", "Next", Toolbar.Next),
      LX_SWITCH("Toolbar", "Find", Toolbar.Find),
      LX_SWITCH("Toolbar", "Print", Toolbar.Print),
      LX_SWITCH("Toolbar", "Preview", Toolbar.Preview),
      LX_SWITCH("Toolbar", "Bookmark", Toolbar.Bookmark),
      LX_SWITCH("Toolbar", "Index", Toolbar.Index),

      LX_TEXT("Sponsor", "HTML", Sponsor.HTML),
      LX_TEXT("Sponsor", "Frame", Sponsor.Frame),
      LX_INT("Sponsor", "Width", Sponsor.Width),
      LX_INT("Sponsor", "Height", Sponsor.Height),
      LX_TEXT("Sponsor", "Title", Sponsor.Title),
      LX_INT("Sponsor", "WindowPos", Sponsor.WindowPos),
      LX_SWITCH("Sponsor", "MaxWidth", Sponsor.MaxWidth),
      LX_COLOR("Sponsor", "Background", Sponsor.Background),
      LX_COLOR("Sponsor", "Link", Sponsor.Link),
      LX_COLOR("Sponsor", "Text", Sponsor.Text),
      LX_COLOR("Sponsor", "HiLight", Sponsor.HiLight),
      LX_COLOR("Sponsor", "Seen", Sponsor.Seen),

      LX_TEXT("SearchEngine", "body", SearchEngine.body),
      LX_TEXT("SearchEngine", "header", SearchEngine.header),
      LX_TEXT("SearchEngine", "footer", SearchEngine.footer),
      LX_TEXT("SearchEngine", "begin_entry", SearchEngine.begin_entry),
      LX_TEXT("SearchEngine", "end_entry", SearchEngine.end_entry),
      LX_TEXT("SearchEngine", "ExcludePath", SearchEngine.ExcludePath),
      LX_INT("SearchEngine", "caption_left", SearchEngine.caption.left),
      LX_INT("SearchEngine", "caption_top", SearchEngine.caption.top),
      LX_INT("SearchEngine", "caption_width", SearchEngine.caption.width),
      LX_INT("SearchEngine", "caption_Height", SearchEngine.caption.height),
      LX_TEXT("SearchEngine", "caption_text", SearchEngine.caption.text),
      LX_INT("SearchEngine", "text_left", SearchEngine.text.left),
      LX_INT("SearchEngine", "text_top", SearchEngine.text.top),
      LX_INT("SearchEngine", "text_width", SearchEngine.text.width),
      LX_INT("SearchEngine", "text_Height", SearchEngine.text.height),
      LX_TEXT("SearchEngine", "text_text", SearchEngine.text.text),
      LX_INT("SearchEngine", "button_left", SearchEngine.button.left),
      LX_INT("SearchEngine", "button_top", SearchEngine.button.top),
      LX_INT("SearchEngine", "button_width", SearchEngine.button.width),
      LX_INT("SearchEngine", "button_Height", SearchEngine.button.height),
      LX_TEXT("SearchEngine", "button_text", SearchEngine.button.text),

      LX_SWITCH("Layout", "InternalGFX", Layout.InternalGFX),
      LX_TEXT("Bookmark", "TargetFrame", Bookmark.TargetFrame),

      LX_TEXT("Index", "Folder", Index.Folder),
      LX_INT("Index", "MinWordSize", Index.MinWordSize),
      LX_TEXT("Index", "Target", Index.Target),
      LX_SWITCH("Index", "ImmediateUpdate", Index.ImmediateUpdate),
  };
}
} // namespace

void DiscSettings::Key::read(DiscSettings &settings, const QString &iniPath) const {
  set(settings, ReadSettingText(iniPath, section, key, defaultValue));
}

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
