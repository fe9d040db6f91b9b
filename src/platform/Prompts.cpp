#include "Prompts.h"

#include "Files.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {
Prompts *&CurrentPrompts() {
  static Prompts *current = nullptr;
  return current;
}
QPointer<QWidget> &PromptsParent() {
  static QPointer<QWidget> parent;
  return parent;
}
QtPrompts &RealPrompts() {
  static QtPrompts prompts;
  return prompts;
}
QString TitleOr(const QString &title) { return title.isEmpty() ? ApplicationTitle() : title; }
QWidget *Parent() {
  if (PromptsParent())
    return PromptsParent();
  return QApplication::activeWindow();
}
} // namespace

Prompts &AppPrompts() { return CurrentPrompts() ? *CurrentPrompts() : RealPrompts(); }
void SetAppPrompts(Prompts *prompts) { CurrentPrompts() = prompts; }
void SetPromptsParent(QWidget *parent) { PromptsParent() = parent; }
QString ApplicationTitle() {
  const QString name = QCoreApplication::applicationName();
  return name.isEmpty() ? QStringLiteral("Lumarix") : name;
}

void Prompts::ShowMessage(const QString &text) { Message(Icon::None, {}, text, Buttons::Ok, Answer::Ok); }
void Prompts::Information(const QString &text) { Message(Icon::Information, {}, text, Buttons::Ok, Answer::Ok); }
void Prompts::Warning(const QString &text) { Message(Icon::Warning, {}, text, Buttons::Ok, Answer::Ok); }
void Prompts::Error(const QString &text) { Message(Icon::Error, {}, text, Buttons::Ok, Answer::Ok); }
bool Prompts::Confirm(const QString &text) {
  return Message(Icon::Question, {}, text, Buttons::YesNo, Answer::Yes) == Answer::Yes;
}

std::optional<QString> Prompts::ChooseFolder(const QString &title, const QString &startFolder) {
  const std::optional<QString> chosen = BrowseFolder(title, startFolder);
  if (!chosen || chosen->isEmpty())
    return std::nullopt;
  if (Files::FolderExists(*chosen))
    return Files::Resolve(*chosen);
  if (!Confirm(QStringLiteral("Das angegebene Verzeichnis existiert nicht. Soll es angelegt werden?")))
    return std::nullopt;
  QDir().mkpath(*chosen);
  return *chosen;
}

// ---- Qt dialogs

namespace {
QMessageBox::StandardButtons ToQt(Prompts::Buttons b) {
  switch (b) {
  case Prompts::Buttons::Ok: return QMessageBox::Ok;
  case Prompts::Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
  case Prompts::Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
  case Prompts::Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  case Prompts::Buttons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
  case Prompts::Buttons::AbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
  }
  return QMessageBox::Ok;
}
QMessageBox::StandardButton ToQt(Prompts::Answer a) {
  switch (a) {
  case Prompts::Answer::Ok: return QMessageBox::Ok;
  case Prompts::Answer::Cancel: return QMessageBox::Cancel;
  case Prompts::Answer::Yes: return QMessageBox::Yes;
  case Prompts::Answer::No: return QMessageBox::No;
  case Prompts::Answer::Abort: return QMessageBox::Abort;
  case Prompts::Answer::Retry: return QMessageBox::Retry;
  case Prompts::Answer::Ignore: return QMessageBox::Ignore;
  }
  return QMessageBox::Ok;
}
Prompts::Answer FromQt(int b) {
  switch (b) {
  case QMessageBox::Ok: return Prompts::Answer::Ok;
  case QMessageBox::Yes: return Prompts::Answer::Yes;
  case QMessageBox::No: return Prompts::Answer::No;
  case QMessageBox::Abort: return Prompts::Answer::Abort;
  case QMessageBox::Retry: return Prompts::Answer::Retry;
  case QMessageBox::Ignore: return Prompts::Answer::Ignore;
  default: return Prompts::Answer::Cancel;
  }
}
QString ToQtFilter(const QString &filter) {
  // Accept the "Text|*.A;*.B" form too.
  if (!filter.contains('|'))
    return filter;
  const QStringList parts = filter.split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    QString text = parts[i];
    out << (text.contains('(') ? text.left(text.indexOf('(')).trimmed() : text) + QStringLiteral(" (") + patterns + ')';
  }
  return out.join(QStringLiteral(";;"));
}
} // namespace

Prompts::Answer QtPrompts::Message(Icon icon, const QString &title, const QString &text, Buttons buttons,
                                   Answer defaultAnswer) {
  QMessageBox box(Parent());
  box.setWindowTitle(TitleOr(title));
  box.setText(text);
  switch (icon) {
  case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
  case Icon::Information: box.setIcon(QMessageBox::Information); break;
  case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
  case Icon::Error: box.setIcon(QMessageBox::Critical); break;
  case Icon::Question: box.setIcon(QMessageBox::Question); break;
  }
  box.setStandardButtons(ToQt(buttons));
  box.setDefaultButton(ToQt(defaultAnswer));
  return FromQt(box.exec());
}

std::optional<QString> QtPrompts::Input(const QString &title, const QString &label, const QString &value,
                                        bool password) {
  bool ok = false;
  const QString result = QInputDialog::getText(Parent(), TitleOr(title), label,
                                               password ? QLineEdit::Password : QLineEdit::Normal, value, &ok);
  if (!ok)
    return std::nullopt;
  return result;
}

namespace {
// Qt's folder mode takes the shown folder (empty name) or an existing one;
// the typed name of a folder that does not exist yet is taken as well, and
// ChooseFolder asks before creating it.
class FolderDialog : public QFileDialog {
public:
  FolderDialog(QWidget *parent, const QString &title, const QString &folder) : QFileDialog(parent, title, folder) {
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly, true);
    setAcceptMode(QFileDialog::AcceptOpen);
    setLabelText(QFileDialog::FileName, QStringLiteral("Verzeichnis&name:"));
    nameEdit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    auto *buttons = findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    okButton = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
    // Taken when chosen: afterwards the name field may hold only the last part.
    connect(this, &QFileDialog::fileSelected, this, [this](const QString &file) { chosen = file; });
    // Runs after Qt's own check, which disables the button for a new name.
    if (nameEdit && okButton)
      connect(nameEdit, &QLineEdit::textChanged, this, [this] {
        if (!NewFolder().isEmpty())
          okButton->setEnabled(true);
      });
  }
  QString chosen;
  void accept() override {
    chosen = NewFolder();
    if (!chosen.isEmpty()) {
      QDialog::accept();
      return;
    }
    QFileDialog::accept();
  }

private:
  // The typed folder when it does not exist yet, else empty.
  QString NewFolder() const {
    // Qt may shorten the typed text to its last part; the selection keeps the whole path.
    const QStringList files = selectedFiles();
    if (!nameEdit || nameEdit->text().trimmed().isEmpty() || files.isEmpty())
      return {};
    const QString path = QDir::cleanPath(files.first());
    return QFileInfo::exists(path) ? QString() : path;
  }
  QLineEdit *nameEdit = nullptr;
  QPushButton *okButton = nullptr;
};
} // namespace

std::optional<QString> QtPrompts::BrowseFolder(const QString &title, const QString &startFolder) {
  FolderDialog dialog(Parent(), title, startFolder);
  if (dialog.exec() != QDialog::Accepted || dialog.chosen.isEmpty())
    return std::nullopt;
  return QDir::toNativeSeparators(dialog.chosen);
}

namespace {
std::optional<QString> RunFileDialog(QFileDialog::AcceptMode mode, const QString &title, const QString &folder,
                                     const QString &fileName, const QString &filter, const QString &defaultSuffix) {
  QFileDialog dialog(Parent(), title, folder, ToQtFilter(filter));
  dialog.setAcceptMode(mode);
  if (mode == QFileDialog::AcceptOpen)
    dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(defaultSuffix);
  if (!fileName.isEmpty())
    dialog.selectFile(fileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return std::nullopt;
  return QDir::toNativeSeparators(dialog.selectedFiles().first());
}
} // namespace

std::optional<QString> QtPrompts::OpenFileName(const QString &title, const QString &folder, const QString &fileName,
                                               const QString &filter, const QString &defaultSuffix) {
  return RunFileDialog(QFileDialog::AcceptOpen, title, folder, fileName, filter, defaultSuffix);
}

std::optional<QString> QtPrompts::SaveFileName(const QString &title, const QString &folder, const QString &fileName,
                                               const QString &filter, const QString &defaultSuffix) {
  return RunFileDialog(QFileDialog::AcceptSave, title, folder, fileName, filter, defaultSuffix);
}

// ---- scripted answers for tests

QStringList ScriptedPrompts::Texts() const {
  QStringList out;
  for (const Shown &s : shown)
    out << s.text;
  return out;
}

std::optional<ScriptedPrompts::Reply> ScriptedPrompts::Take(Kind kind, const Shown &what) {
  shown.append(what);
  if (queue.isEmpty() || queue.first().kind != kind) {
    const QString msg = QStringLiteral("unexpected prompt: ") + what.title + QStringLiteral(" / ") + what.text;
    if (OnUnexpected)
      OnUnexpected(msg);
    else
      qWarning("%s", qPrintable(msg));
    return std::nullopt;
  }
  return queue.takeFirst();
}

Prompts::Answer ScriptedPrompts::Message(Icon icon, const QString &title, const QString &text, Buttons buttons,
                                         Answer) {
  const auto reply = Take(Kind::Message, {Kind::Message, icon, title, text, buttons});
  if (!reply)
    return buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel ? Answer::No : Answer::Cancel;
  return reply->answer;
}

std::optional<QString> ScriptedPrompts::Input(const QString &title, const QString &label, const QString &, bool) {
  const auto reply = Take(Kind::Input, {Kind::Input, Icon::None, title, label, Buttons::OkCancel});
  return reply ? reply->value : std::nullopt;
}

std::optional<QString> ScriptedPrompts::BrowseFolder(const QString &title, const QString &startFolder) {
  const auto reply = Take(Kind::Folder, {Kind::Folder, Icon::None, title, startFolder, Buttons::OkCancel});
  return reply ? reply->value : std::nullopt;
}

std::optional<QString> ScriptedPrompts::OpenFileName(const QString &title, const QString &folder, const QString &,
                                                     const QString &filter, const QString &) {
  const auto reply = Take(Kind::OpenFile, {Kind::OpenFile, Icon::None, title, folder, Buttons::OkCancel, filter});
  return reply ? reply->value : std::nullopt;
}

std::optional<QString> ScriptedPrompts::SaveFileName(const QString &title, const QString &folder, const QString &,
                                                     const QString &filter, const QString &) {
  const auto reply = Take(Kind::SaveFile, {Kind::SaveFile, Icon::None, title, folder, Buttons::OkCancel, filter});
  return reply ? reply->value : std::nullopt;
}
