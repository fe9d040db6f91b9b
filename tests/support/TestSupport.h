#pragma once
// Helpers every test may use: scripted prompts that fail the test on an
// unexpected question, a recorder for program starts, fixture files.

#include "platform/Processes.h"
#include "platform/Prompts.h"

#include <QByteArray>
#include <QString>

// Installs scripted prompts and a recording launcher for one test's lifetime.
class TestEnvironment {
public:
  TestEnvironment();
  ~TestEnvironment();
  ScriptedPrompts prompts;
  RecordingLauncher launcher;
};

// Writes bytes to root/relativePath, creating folders; returns the full path.
QString WriteFixture(const QString &root, const QString &relativePath, const QByteArray &bytes);
QByteArray ReadAll(const QString &path);
