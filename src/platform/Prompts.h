#pragma once
// Every message box, question, input box and file or folder dialog of the
// program goes through this interface, so tests can answer it.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

class Prompts {
public:
  enum class Icon { None, Information, Warning, Error, Question };
  enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
  enum class Answer { Ok, Cancel, Yes, No, Abort, Retry, Ignore };

  virtual ~Prompts() = default;

  // A message box. Title empty means the application title.
  virtual Answer Message(Icon icon, const QString &title, const QString &text, Buttons buttons,
                         Answer defaultAnswer) = 0;
  // An input box; nullopt on Cancel.
  virtual std::optional<QString> Input(const QString &title, const QString &label, const QString &value,
                                       bool password = false) = 0;
  // A folder chooser that also takes the name of a folder that does not exist
  // yet. Returns the folder as typed or chosen (nullopt on Cancel); creating it
  // is ChooseFolder's business below.
  virtual std::optional<QString> BrowseFolder(const QString &title, const QString &startFolder) = 0;
  // File dialogs; filter in Qt's form ("HTML-Dokumente (*.htm *.html)").
  virtual std::optional<QString> OpenFileName(const QString &title, const QString &folder, const QString &fileName,
                                              const QString &filter, const QString &defaultSuffix) = 0;
  virtual std::optional<QString> SaveFileName(const QString &title, const QString &folder, const QString &fileName,
                                              const QString &filter, const QString &defaultSuffix) = 0;

  // Conveniences on top of Message.
  void ShowMessage(const QString &text); // plain box with Ok
  void Information(const QString &text);
  void Warning(const QString &text);
  void Error(const QString &text);
  bool Confirm(const QString &text); // Yes/No question; true on Yes

  // The folder dialog with create-on-confirm: when the chosen folder does not
  // exist, asks "Das angegebene Verzeichnis existiert nicht. Soll es angelegt
  // werden?" and creates it (with its parents) on Yes; No returns to nothing.
  std::optional<QString> ChooseFolder(const QString &title, const QString &startFolder);
};

// The program-wide prompts (the Qt dialogs unless a test installed others).
Prompts &AppPrompts();
void SetAppPrompts(Prompts *prompts); // nullptr restores the Qt dialogs
void SetPromptsParent(QWidget *parent);
QString ApplicationTitle(); // what message boxes show as their caption

// The Qt implementation.
class QtPrompts : public Prompts {
public:
  Answer Message(Icon icon, const QString &title, const QString &text, Buttons buttons, Answer defaultAnswer) override;
  std::optional<QString> Input(const QString &title, const QString &label, const QString &value,
                               bool password) override;
  std::optional<QString> BrowseFolder(const QString &title, const QString &startFolder) override;
  std::optional<QString> OpenFileName(const QString &title, const QString &folder, const QString &fileName,
                                      const QString &filter, const QString &defaultSuffix) override;
  std::optional<QString> SaveFileName(const QString &title, const QString &folder, const QString &fileName,
                                      const QString &filter, const QString &defaultSuffix) override;
};

// The scripted implementation for tests: answers from a queue in order and
// records every prompt. A prompt with nothing queued, or of another kind than
// queued, is reported through OnUnexpected (the test support fails the test)
// and answered with Cancel / No / nullopt.
class ScriptedPrompts : public Prompts {
public:
  enum class Kind { Message, Input, Folder, OpenFile, SaveFile };
  struct Shown {
    Kind kind;
    Icon icon;
    QString title;
    QString text; // message text, input label, or start folder
    Buttons buttons;
    QString filter = {}; // file dialogs only
  };
  struct Reply {
    Kind kind;
    Answer answer = Answer::Ok;        // for messages
    std::optional<QString> value = {}; // for inputs and dialogs; nullopt is Cancel
  };

  QList<Shown> shown;
  QList<Reply> queue;
  std::function<void(const QString &)> OnUnexpected;

  void ExpectMessage(Answer a = Answer::Ok) { queue.append({Kind::Message, a, {}}); }
  void ExpectInput(std::optional<QString> v) { queue.append({Kind::Input, Answer::Ok, v}); }
  void ExpectFolder(std::optional<QString> v) { queue.append({Kind::Folder, Answer::Ok, v}); }
  void ExpectOpenFile(std::optional<QString> v) { queue.append({Kind::OpenFile, Answer::Ok, v}); }
  void ExpectSaveFile(std::optional<QString> v) { queue.append({Kind::SaveFile, Answer::Ok, v}); }
  QStringList Texts() const; // the texts of everything shown, in order

  Answer Message(Icon icon, const QString &title, const QString &text, Buttons buttons, Answer defaultAnswer) override;
  std::optional<QString> Input(const QString &title, const QString &label, const QString &value,
                               bool password) override;
  std::optional<QString> BrowseFolder(const QString &title, const QString &startFolder) override;
  std::optional<QString> OpenFileName(const QString &title, const QString &folder, const QString &fileName,
                                      const QString &filter, const QString &defaultSuffix) override;
  std::optional<QString> SaveFileName(const QString &title, const QString &folder, const QString &fileName,
                                      const QString &filter, const QString &defaultSuffix) override;

private:
  std::optional<Reply> Take(Kind kind, const Shown &what);
};
