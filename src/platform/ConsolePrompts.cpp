#include "ConsolePrompts.h"

#include <QFile>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

struct Choice {
  const char *label;
  Prompts::Answer answer;
};

QList<Choice> ChoicesOf(Prompts::Buttons buttons) {
  using A = Prompts::Answer;
  switch (buttons) {
  case Prompts::Buttons::Ok: return {{"OK", A::Ok}};
  case Prompts::Buttons::OkCancel: return {{"OK", A::Ok}, {"Abbrechen", A::Cancel}};
  case Prompts::Buttons::YesNo: return {{"Ja", A::Yes}, {"Nein", A::No}};
  case Prompts::Buttons::YesNoCancel: return {{"Ja", A::Yes}, {"Nein", A::No}, {"Abbrechen", A::Cancel}};
  case Prompts::Buttons::RetryCancel: return {{"Wiederholen", A::Retry}, {"Abbrechen", A::Cancel}};
  case Prompts::Buttons::AbortRetryIgnore:
    return {{"Beenden", A::Abort}, {"Wiederholen", A::Retry}, {"Ignorieren", A::Ignore}};
  }
  return {{"OK", A::Ok}};
}

// What a question gets when nobody can answer it: the choice that leaves things as they are.
Prompts::Answer Unattended(Prompts::Buttons buttons) {
  const QList<Choice> choices = ChoicesOf(buttons);
  for (Prompts::Answer careful : {Prompts::Answer::Cancel, Prompts::Answer::No, Prompts::Answer::Abort})
    for (const Choice &c : choices)
      if (c.answer == careful)
        return careful;
  return choices.first().answer;
}

// Echo off while a password is typed on the terminal.
class HiddenInput {
public:
  explicit HiddenInput(bool hide) {
    if (hide && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0) {
      termios quiet = saved;
      quiet.c_lflag &= ~tcflag_t(ECHO);
      active = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
    }
  }
  ~HiddenInput() {
    if (active)
      tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  }

private:
  termios saved{};
  bool active = false;
};

} // namespace

ConsolePrompts::ConsolePrompts()
    : in(new QFile), out(new QFile), interactive(isatty(STDIN_FILENO) != 0), ownsDevices(true) {
  static_cast<QFile *>(in)->open(stdin, QIODevice::ReadOnly);
  static_cast<QFile *>(out)->open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
}

ConsolePrompts::ConsolePrompts(QIODevice *in, QIODevice *out, bool interactive)
    : in(in), out(out), interactive(interactive), ownsDevices(false) {}

ConsolePrompts::~ConsolePrompts() {
  if (ownsDevices) {
    delete in;
    delete out;
  }
}

void ConsolePrompts::Say(const QString &line) { out->write(line.toUtf8() + '\n'); }

std::optional<QString> ConsolePrompts::ReadLine(bool hidden) {
  if (!interactive)
    return std::nullopt;
  HiddenInput guard(hidden);
  QByteArray line = in->readLine();
  if (hidden)
    out->write("\n");
  if (line.isEmpty())
    return std::nullopt; // end of input is Cancel
  return QString::fromLocal8Bit(line).trimmed();
}

Prompts::Answer ConsolePrompts::Message(Icon, const QString &title, const QString &text, Buttons buttons,
                                        Answer defaultAnswer) {
  const QString caption = title.isEmpty() ? ApplicationTitle() : title;
  Say(caption + QStringLiteral(": ") + text);
  const QList<Choice> choices = ChoicesOf(buttons);
  if (choices.size() == 1)
    return choices.first().answer;
  if (!interactive) {
    const Answer a = Unattended(buttons);
    for (const Choice &c : choices)
      if (c.answer == a)
        Say(QStringLiteral("(ohne Eingabe: %1)").arg(QLatin1String(c.label)));
    return a;
  }
  QStringList offered;
  for (const Choice &c : choices)
    offered << QLatin1String(c.label);
  for (;;) {
    out->write((QLatin1Char('[') + offered.join(QLatin1Char('/')) + QStringLiteral("] ")).toUtf8());
    const std::optional<QString> reply = ReadLine(false);
    if (!reply)
      return Unattended(buttons);
    if (reply->isEmpty())
      return defaultAnswer;
    for (const Choice &c : choices)
      if (QString::fromLatin1(c.label).startsWith(*reply, Qt::CaseInsensitive))
        return c.answer;
  }
}

std::optional<QString> ConsolePrompts::Input(const QString &title, const QString &label, const QString &value,
                                             bool password) {
  Say((title.isEmpty() ? ApplicationTitle() : title) + QStringLiteral(": ") + label);
  if (!interactive)
    return std::nullopt;
  if (!password && !value.isEmpty())
    out->write((QStringLiteral("[") + value + QStringLiteral("] ")).toUtf8());
  std::optional<QString> reply = ReadLine(password);
  if (reply && reply->isEmpty() && !password)
    return value;
  return reply;
}

std::optional<QString> ConsolePrompts::AskPath(const QString &title, const QString &suggestion) {
  Say((title.isEmpty() ? ApplicationTitle() : title) +
      (suggestion.isEmpty() ? QString() : QStringLiteral(" (") + suggestion + QLatin1Char(')')));
  if (!interactive)
    return std::nullopt;
  out->write("> ");
  std::optional<QString> reply = ReadLine(false);
  if (reply && reply->isEmpty())
    return std::nullopt;
  return reply;
}

std::optional<QString> ConsolePrompts::BrowseFolder(const QString &title, const QString &startFolder) {
  return AskPath(title, startFolder);
}

std::optional<QString> ConsolePrompts::OpenFileName(const QString &title, const QString &folder,
                                                    const QString &fileName, const QString &, const QString &) {
  return AskPath(title, fileName.isEmpty() ? folder : fileName);
}

std::optional<QString> ConsolePrompts::SaveFileName(const QString &title, const QString &folder,
                                                    const QString &fileName, const QString &, const QString &) {
  return AskPath(title, fileName.isEmpty() ? folder : fileName);
}
