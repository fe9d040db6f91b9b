#pragma once
// Starting programs and handing documents to the system. Programs are always
// started with an argument vector, never through a shell. Tests replace the
// launcher with a recorder.

#include <QString>
#include <QStringList>

class ProcessLauncher {
public:
  virtual ~ProcessLauncher() = default;
  // Detached start of an existing program file; false when it could not be
  // started. The system launcher starts an "MZ" executable through wine when
  // wine is on PATH and fails quietly otherwise.
  virtual bool StartDetached(const QString &program, const QStringList &args, const QString &workFolder) = 0;
  // Opens a local file or an address with the desktop's handler.
  virtual bool OpenUrl(const QString &pathOrUrl) = 0;
};

// The launcher in use (the real one unless a test installed another).
ProcessLauncher &Launcher();
void SetLauncher(ProcessLauncher *launcher); // nullptr restores the real one

// WinExec in our terms: starts program (looked up case-insensitively) with
// args, detached. Returns true when started.
bool StartProgram(const QString &program, const QStringList &args = {}, const QString &workFolder = {});

// ShellExecute "open" in our terms: local files and http, https, ftp and
// mailto addresses only. Returns a value above 32 on success and a value below
// 32 on failure, as the system call does.
int OpenWithSystem(const QString &pathOrUrl);

// A recorder for tests: remembers every start and open, answers with the set results.
class RecordingLauncher : public ProcessLauncher {
public:
  struct Start {
    QString program;
    QStringList args;
    QString workFolder;
  };
  QList<Start> starts;
  QStringList opened;
  bool startResult = true;
  bool openResult = true;
  bool StartDetached(const QString &program, const QStringList &args, const QString &workFolder) override {
    starts.append({program, args, workFolder});
    return startResult;
  }
  bool OpenUrl(const QString &pathOrUrl) override {
    opened.append(pathOrUrl);
    return openResult;
  }
};
