#include "editor/CheckLinksCommand.h"

#include "editor/LinkCheck.h"
#include "engines/html/HtmlPrePass.h"
#include "platform/Files.h"
#include "search/FileSearch.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

void Write(FILE *stream, const QString &line) {
  const QByteArray bytes = line.toLocal8Bit() + '\n';
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

const char *Usage = "usage: lumarix --check-links [--all-tags] PAGE|DIR";

} // namespace

int RunCheckLinksCommand(const QStringList &args) {
  bool allTags = false;
  QStringList paths;
  for (const QString &a : args) {
    if (a == QLatin1String("--all-tags"))
      allTags = true;
    else if (a.startsWith(QLatin1String("--"))) {
      Write(stderr, QStringLiteral("lumarix: unknown option %1").arg(a));
      Write(stderr, QString::fromLatin1(Usage));
      return 2;
    } else
      paths << a;
  }
  if (paths.size() != 1) {
    Write(stderr, QString::fromLatin1(Usage));
    return 2;
  }
  QString given = paths.first();
  // A relative path not found from the current folder is looked up below the
  // disc's root (--disc DIR), where authors mean it.
  if (!QDir::isAbsolutePath(given) && !Files::PathExists(given) && Files::ProgramFolderOverridden() &&
      Files::PathExists(Files::ProgramFolder() + given))
    given = Files::ProgramFolder() + given;
  const bool folder = Files::FolderExists(given);
  if (!folder && !Files::FileExists(given)) {
    Write(stderr, QStringLiteral("lumarix: %1 is neither a page nor a folder").arg(given));
    return 2;
  }

  TLinkTargets targets;
  bool faulty = false;
  auto check = [&](const QString &page) {
    const QString full = Files::ExpandFileName(Files::Resolve(page));
    QFile file(full);
    if (!Files::OpenRegular(file)) {
      Write(stderr, QStringLiteral("lumarix: cannot read %1").arg(page));
      faulty = true;
      return;
    }
    // decoded as the page view and the editor read it
    const QString text = DecodePageBytes(file.readAll());
    const QStringList found =
        allTags ? LinkCheck::FaultyLinksAllTags(text, full, targets) : LinkCheck::FaultyLinks(text, full, targets);
    for (const QString &address : found)
      Write(stdout, page + QLatin1Char('\t') + address);
    faulty = faulty || !found.isEmpty();
  };

  if (!folder) {
    check(given);
  } else {
    TFileSearch walk;
    walk.ProcessMessages = [] {};
    QString start = given;
    if (start.size() > 1 && start.endsWith(Files::PathDelim()))
      start.chop(1);
    walk.SetSearchFile(start + Files::PathDelim() + QStringLiteral("*.*"));
    walk.OnFileFind = [&](const QString &fullpath, const TSearchRec &info) {
      if (!info.Directory && IsHtmlDocumentName(info.Name))
        check(fullpath + info.Name);
    };
    walk.Execute();
  }
  std::fflush(stdout);
  return faulty ? 1 : 0;
}
