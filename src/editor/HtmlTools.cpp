#include "editor/HtmlTools.h"

#include "editor/uPromptDlg.h"
#include "links/Global.h"
#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Prompts.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

namespace HtmlTools {

namespace {
QString Drive(const QString &path) {
  return path.size() >= 2 && path[1] == QLatin1Char(':') ? path.left(2).toUpper() : QString();
}
} // namespace

QString RelativeLinkPath(const QString &editFile, const QString &chosenFile) {
  const QChar delim = Files::PathDelim();
  QString out;
  if (Drive(editFile) != Drive(chosenFile)) {
    out = chosenFile;
  } else {
    const QStringList base = Files::ExtractFilePath(editFile).split(delim, Qt::SkipEmptyParts);
    const QStringList dest = Files::ExtractFilePath(chosenFile).split(delim, Qt::SkipEmptyParts);
    qsizetype common = 0;
    while (common < base.size() && common < dest.size() && base[common].compare(dest[common], Qt::CaseInsensitive) == 0)
      ++common;
    for (qsizetype i = common; i < base.size(); ++i)
      out += QLatin1String("..") + delim;
    for (qsizetype i = common; i < dest.size(); ++i)
      out += dest[i] + delim;
    out += Files::ExtractFileName(chosenFile);
  }
  out.replace(delim, QLatin1Char('\\'));
  BackslashesToSlashes(out);
  return out;
}

QString EscapeName(const QString &name) { return name.toHtmlEscaped(); }

QStringList SplitLines(const QString &text) {
  QStringList out;
  qsizetype start = 0;
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const QChar c = text[i];
    if (c == '\r' || c == '\n') {
      out << text.mid(start, i - start);
      if (c == '\r' && i + 1 < size && text[i + 1] == '\n')
        ++i;
      start = i + 1;
    }
  }
  if (start < size)
    out << text.mid(start);
  return out;
}

int CsvFieldCount(const QString &line) {
  if (line.isEmpty())
    return 0;
  const int separators = int(line.count(QLatin1Char(';')));
  return line.endsWith(QLatin1Char(';')) ? separators : separators + 1;
}

namespace {
int MostFields(const QStringList &lines) {
  int n = 0;
  for (const QString &line : lines)
    n = std::max(n, CsvFieldCount(line));
  return n;
}
} // namespace

qint64 CsvTableLengthBound(const QStringList &lines) {
  const qint64 n = MostFields(lines);
  if (n == 0)
    return 0;
  qint64 length = 9 + 10; // <TABLE> and </TABLE>
  for (const QString &line : lines)
    length += 6 + 7 + 11 * n + line.size(); // <TR>, </TR>, the cells and their text
  return length;
}

QString CsvTable(const QStringList &lines) {
  const int n = MostFields(lines);
  if (n == 0)
    return {};
  QString out;
  out.reserve(qsizetype(std::min(CsvTableLengthBound(lines), MaxTableLength)));
  out += QLatin1String("<TABLE>\r\n");
  for (const QString &line : lines) {
    out += QLatin1String("<TR>\r\n");
    // The rest of the line starts at pos; each cut takes one field off it.
    qsizetype pos = 0;
    auto cut = [&]() -> QStringView {
      if (pos >= line.size())
        return {};
      const qsizetype semicolon = line.indexOf(QLatin1Char(';'), pos);
      QStringView field;
      if (semicolon < 0) {
        field = QStringView(line).mid(pos);
        pos = line.size();
      } else {
        field = QStringView(line).mid(pos, semicolon - pos);
        pos = semicolon + 1;
      }
      return field;
    };
    for (int i = 0; i < n - 1; ++i) {
      out += QLatin1String("<TD>");
      out += cut();
      out += QLatin1String("</TD>\r\n");
    }
    QStringView last = cut();
    if (last.isEmpty())
      last = pos < line.size() ? QStringView(line).mid(pos) : QStringView();
    out += QLatin1String("<TD>");
    out += last;
    out += QLatin1String("</TD>\r\n");
    out += QLatin1String("</TR>\r\n");
  }
  out += QLatin1String("</TABLE>\r\n");
  return out;
}

} // namespace HtmlTools

using namespace HtmlTools;

THtmlTools *THtmlTools::Attach(QsciScintilla *memo, QWidget *owner) { return new THtmlTools(memo, owner); }

THtmlTools::THtmlTools(QsciScintilla *memo, QWidget *owner, TPromptDlg *prompt)
    : QObject(owner ? static_cast<QObject *>(owner) : memo), memo(memo), owner(owner), prompt(prompt) {
  PopupMenu = new QMenu(owner ? owner : memo);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  QWidget *shortcuts = owner ? owner : memo;
  auto item = [&](const char *name, const char *caption, void (THtmlTools::*handler)(), QKeySequence key = {}) {
    QAction *a = PopupMenu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromUtf8(name));
    connect(a, &QAction::triggered, this, handler);
    if (!key.isEmpty()) {
      a->setShortcut(key);
      a->setShortcutContext(Qt::WindowShortcut);
      shortcuts->addAction(a);
    }
    return a;
  };
  Copyright1 = item("Copyright1", "Copyright", &THtmlTools::Copyright1Click);
  Trademark1 = item("Trademark1", "Trademark", &THtmlTools::Trademark1Click);
  RegisteredTrademark1 = item("RegisteredTrademark1", "Registered Trademark", &THtmlTools::RegisteredTrademark1Click);
  Bullet1 = item("Bullet1", "Bullet", &THtmlTools::Bullet1Click);
  BR1 = item("BR1", "<BR>", &THtmlTools::BR1Click);
  P1 = item("P1", "<P>", &THtmlTools::P1Click);
  Bold1 = item("Bold1", "Bold", &THtmlTools::Bold1Click);
  Italic1 = item("Italic1", "Italic", &THtmlTools::Italic1Click);
  mnuComment = item("mnuComment", "Comment", &THtmlTools::mnuCommentClick);
  PopupMenu->addSeparator();
  Grafikeinfgen1 = item("Grafikeinfgen1", "Grafik einfügen...", &THtmlTools::Grafikeinfgen1Click,
                        QKeySequence(Qt::CTRL | Qt::Key_I));
  DateiLink1 = item("DateiLink1", "URL einfügen...", &THtmlTools::DateiLink1Click, QKeySequence(Qt::CTRL | Qt::Key_L));
  mnuAllURLs = item("mnuAllURLs", "Alle URLs eines Verzeichnis...", &THtmlTools::mnuAllURLsClick);
  PopupMenu->addSeparator();
  mnuRefresh = item("mnuRefresh", "&Aktualisieren", &THtmlTools::mnuRefreshClick, QKeySequence(Qt::Key_F5));
  PopupMenu->addSeparator();
  CSValsTabelleeinfgen1 =
      item("CSValsTabelleeinfgen1", "CSV als Tabelle einfügen", &THtmlTools::CSValsTabelleeinfgen1Click);
  AHREFerzeugen1 = item("AHREFerzeugen1", "A HREF erzeugen", &THtmlTools::AHREFerzeugen1Click);

  // The control would take these keys for its own commands before the window sees them.
  const int taken[] = {(Qt::CTRL | Qt::Key_I).toCombined(), (Qt::CTRL | Qt::Key_L).toCombined(), Qt::Key_F5};
  for (QsciCommand *command : memo->standardCommands()->commands())
    for (int key : taken) {
      if (command->key() == key)
        command->setKey(0);
      if (command->alternateKey() == key)
        command->setAlternateKey(0);
    }

  memo->installEventFilter(this);
  memo->viewport()->installEventFilter(this);

  Refresh = [memo] {
    memo->recolor();
    memo->viewport()->update();
  };
  SearchURls.OnFileFind = [this](const QString &fullpath, const TSearchRec &info) {
    SearchURlsFileFind(fullpath, info);
  };
  SearchURls.OnFinish = [this](TFileSearch &) { SearchURlsFinish(); };
}

bool THtmlTools::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::ContextMenu && (watched == memo || watched == memo->viewport())) {
    PopupMenu->popup(static_cast<QContextMenuEvent *>(event)->globalPos());
    return true;
  }
  return QObject::eventFilter(watched, event);
}

TPromptDlg &THtmlTools::Prompt() { return prompt ? *prompt : PromptDlg(); }

QString THtmlTools::DialogFolder() const {
  return Files::Resolve(InitialDir.isEmpty() ? Files::ExtractFilePath(EditFile) : InitialDir);
}

void THtmlTools::Insert(const QString &text) {
  QApplication::clipboard()->setText(text);
  memo->paste();
}

void THtmlTools::WrapWith(const std::function<QString(const QString &)> &make) {
  if (!memo->hasSelectedText())
    return;
  memo->replaceSelectedText(make(memo->selectedText()));
}

void THtmlTools::Wrap(const QString &opening, const QString &closing) {
  WrapWith([&](const QString &selection) { return opening + selection + closing; });
}

void THtmlTools::Copyright1Click() { Insert(QStringLiteral("&copy;")); }
void THtmlTools::Trademark1Click() { Insert(QStringLiteral("&#153;")); }
void THtmlTools::RegisteredTrademark1Click() { Insert(QStringLiteral("&reg;")); }
void THtmlTools::Bullet1Click() { Insert(QStringLiteral("&#149;")); }
void THtmlTools::BR1Click() { Insert(QStringLiteral("<BR>")); }
void THtmlTools::P1Click() { Insert(QStringLiteral("<P>")); }
void THtmlTools::Bold1Click() { Wrap(QStringLiteral("<B>"), QStringLiteral("</B>")); }
void THtmlTools::Italic1Click() { Wrap(QStringLiteral("<I>"), QStringLiteral("</I>")); }
void THtmlTools::mnuCommentClick() { Wrap(QStringLiteral("<!-- "), QStringLiteral(" -->")); }

void THtmlTools::AHREFerzeugen1Click() {
  WrapWith([](const QString &s) { return QStringLiteral("<A HREF=\"") + s + QStringLiteral("\">") + s + "</A>"; });
}

void THtmlTools::DateiLink1Click() {
  const std::optional<QString> file = AppPrompts().OpenFileName(
      QStringLiteral("Datei wählen"), DialogFolder(), QString(),
      QStringLiteral("Alle Dateien (*.*)|*.*|Programme (*.EXE;*.COM)|*.exe;*.com|ZIP-Archive (*.ZIP)|*.zip"),
      QString());
  if (!file)
    return;
  const QString name = Files::ExtractFileName(*file);
  QString description;
  Prompt().AskLinkText(QStringLiteral("Beschreibung"),
                       QStringLiteral("Beschreibung für ") + name + QStringLiteral(" eingeben:"), description,
                       EscapeName(name));
  Insert(QStringLiteral("<A HREF =\"") + EscapeName(RelativeLinkPath(EditFile, *file)) + QStringLiteral("\">") +
         description + QStringLiteral("</A>") + Prompt().LineEnd);
}

void THtmlTools::Grafikeinfgen1Click() {
  const std::optional<QString> file = AppPrompts().OpenFileName(
      QStringLiteral("Grafik wählen"), DialogFolder(), QString(),
      QStringLiteral("Alle Grafiken (*.gif;*jpg;*.jpeg;*bmp)|*.GIF;*JPG;*BMP;*.JPEG|GIF-Bilder "
                     "(*.gif)|*.gif|JPG Image File (*.jpg;*.jpeg)|*.jpg;*.jpeg|Bitmaps (*.bmp)|*.bmp"),
      QString());
  if (!file)
    return;
  const QString name = Files::ExtractFileName(*file);
  QString description;
  Prompt().AskImageText(QStringLiteral("Beschreibung"),
                        QStringLiteral("Beschreibung (ALT=\"\") für ") + name + QStringLiteral(" eingeben:"),
                        description, EscapeName(name));
  Insert(QStringLiteral("<IMG SRC=\"") + EscapeName(RelativeLinkPath(EditFile, *file)) + QStringLiteral("\" ALT=\"") +
         description + QStringLiteral("\" ALIGN=") + Prompt().Alignment + QStringLiteral(">") + Prompt().LineEnd);
}

void THtmlTools::mnuAllURLsClick() {
  const std::optional<QString> chosen =
      AppPrompts().BrowseFolder(QStringLiteral("Verzeichnis wählen"), Files::Resolve(Files::ExtractFilePath(EditFile)));
  if (!chosen)
    return;
  QString folder = *chosen;
  DropTrailingBackslash(folder);
  SearchURls.SetSearchFile(folder + Files::PathDelim() + QStringLiteral("*.*"));
  SearchURls.Execute();
}

void THtmlTools::SearchURlsFileFind(const QString &fullpath, const TSearchRec &info) {
  // Every regular file carries the archive attribute here; folders do not.
  if (info.Directory || (info.SymLink && !QFileInfo(info.Path).isFile()))
    return;
  Insert(QStringLiteral("<A HREF =\"") + EscapeName(RelativeLinkPath(EditFile, fullpath + info.Name)) +
         QStringLiteral("\">") + EscapeName(info.Name) + QStringLiteral("</A>") + Prompt().LineEnd +
         QStringLiteral("\r\n"));
}

void THtmlTools::SearchURlsFinish() {
  // The folder browser keeps no folder of its own to clear.
}

void THtmlTools::mnuRefreshClick() {
  if (Refresh)
    Refresh();
}

void THtmlTools::CSValsTabelleeinfgen1Click() {
  const std::optional<QString> file = AppPrompts().OpenFileName(QStringLiteral("Öffnen"), Files::CurrentFolder(),
                                                                QString(), QStringLiteral("*.CSV|*CSV"), QString());
  if (!file)
    return;
  QFile f(Files::Resolve(*file));
  if (!Files::OpenRegular(f))
    throw EInOutError(f.exists() ? 5 : 2);
  const QStringList lines = SplitLines(DecodeWin1252(f.readAll()));
  const qint64 length = CsvTableLengthBound(lines);
  if (length == 0)
    return;
  if (length > MaxTableLength) {
    int fields = 0;
    for (const QString &line : lines)
      fields = std::max(fields, CsvFieldCount(line));
    AppPrompts().ShowMessage(QStringLiteral("Die Tabelle aus %1 wäre zu groß (%2 Zeilen zu je %3 Zellen); es wurde "
                                            "nichts eingefügt.")
                                 .arg(*file)
                                 .arg(lines.size())
                                 .arg(fields));
    return;
  }
  Insert(CsvTable(lines));
}
