#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

TestEnvironment::TestEnvironment() {
  prompts.OnUnexpected = [](const QString &what) { QTest::qFail(qPrintable(what), __FILE__, __LINE__); };
  SetAppPrompts(&prompts);
  SetLauncher(&launcher);
}

TestEnvironment::~TestEnvironment() {
  if (!prompts.queue.isEmpty())
    qWarning("%lld scripted answers were not asked for", static_cast<long long>(prompts.queue.size()));
  SetAppPrompts(nullptr);
  SetLauncher(nullptr);
}

QString WriteFixture(const QString &root, const QString &relativePath, const QByteArray &bytes) {
  const QString path = QDir(root).filePath(relativePath);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    qFatal("cannot write fixture %s", qPrintable(path));
  f.write(bytes);
  return path;
}

QByteArray ReadAll(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  return f.readAll();
}
