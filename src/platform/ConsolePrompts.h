#pragma once
// The prompts of the author command line: messages go to the error stream;
// questions are asked on the terminal when there is one, and without one
// (scripts, CI) they get the answer that changes nothing: Cancel, No or Abort.

#include "Prompts.h"

class QIODevice;

class ConsolePrompts : public Prompts {
public:
  // Standard input and standard error; interactive when standard input is a terminal.
  ConsolePrompts();
  // For tests: any pair of open devices.
  ConsolePrompts(QIODevice *in, QIODevice *out, bool interactive);
  ~ConsolePrompts() override;

  Answer Message(Icon icon, const QString &title, const QString &text, Buttons buttons, Answer defaultAnswer) override;
  std::optional<QString> Input(const QString &title, const QString &label, const QString &value,
                               bool password) override;
  std::optional<QString> BrowseFolder(const QString &title, const QString &startFolder) override;
  std::optional<QString> OpenFileName(const QString &title, const QString &folder, const QString &fileName,
                                      const QString &filter, const QString &defaultSuffix) override;
  std::optional<QString> SaveFileName(const QString &title, const QString &folder, const QString &fileName,
                                      const QString &filter, const QString &defaultSuffix) override;

private:
  void Say(const QString &line);
  std::optional<QString> ReadLine(bool hidden);
  std::optional<QString> AskPath(const QString &title, const QString &suggestion);

  QIODevice *in;
  QIODevice *out;
  bool interactive;
  bool ownsDevices;
};
