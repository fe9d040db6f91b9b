#include "Plugins.h"

#include "Global.h"

#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Processes.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

QString PluginListFile() { return RootFolder + PluginSubfolder + QStringLiteral("PLUGIN32.TXT"); }

void ReadPluginList(const QString &listFile) {
  QFile file(Files::Resolve(listFile));
  if (!Files::OpenRegular(file))
    throw EInOutError(int(file.error()), listFile);
  const QString text = DecodeWin1252(file.readAll());
  PluginFolders.clear();
  PluginCaptions.clear();
  PluginExtensions.clear();
  PluginCount = 0;
  QStringList lines = text.split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast(); // the line end of the last line
  for (QString line : lines) {
    if (line.endsWith('\r'))
      line.chop(1);
    if (line.isEmpty() || line.startsWith(' '))
      continue;
    const int p = line.indexOf('|');
    PluginFolders.append(p < 0 ? QString() : line.left(p));
    const QString rest = p < 0 ? line : line.mid(p + 1);
    const int q = rest.indexOf('|');
    if (q >= 0) {
      PluginCaptions.append(rest.left(q));
      PluginExtensions.append(UpperCaseAZ(rest.mid(q + 1)));
    } else {
      PluginCaptions.append(rest);
      PluginExtensions.append(QString());
    }
    ++PluginCount;
  }
}

void BuildPluginMenu(QMenu *tool1) {
  ReadPluginList(PluginListFile());
  AddPluginMenuItems(tool1);
}

void AddPluginMenuItems(QMenu *tool1) {
  if (!tool1)
    return;
  if (!tool1->findChild<QAction *>(QStringLiteral("Tool0Item"))) {
    QAction *templateItem = new QAction(QStringLiteral("leer"), tool1);
    templateItem->setObjectName(QStringLiteral("Tool0Item"));
    templateItem->setVisible(false);
    const QList<QAction *> actions = tool1->actions();
    tool1->insertAction(actions.isEmpty() ? nullptr : actions.first(), templateItem);
  }
  for (int k = 0; k < PluginCount; ++k) {
    QAction *item = tool1->addAction(PluginCaptions[k]);
    item->setData(k);
    item->setVisible(true);
    QObject::connect(item, &QAction::triggered, item, [k] { Tool0ItemClick(k); });
  }
}

void SetUpPluginMenu(QMenu *tool1) {
  if (Files::FileExists(PluginListFile())) {
    BuildPluginMenu(tool1);
    return;
  }
  if (tool1)
    tool1->menuAction()->setVisible(false);
}

QString PluginProgram(const QString &name) {
  const QString folder = Files::Resolve(RootFolder + PluginSubfolder + name);
  const QString exact = Files::Resolve(folder + Files::PathDelim() + name);
  if (QFileInfo(exact).isFile())
    return exact;
  QString first;
  const QDir dir(folder);
  for (const QFileInfo &entry : dir.entryInfoList(QDir::Files, QDir::Name)) {
    if (entry.completeBaseName().compare(name, Qt::CaseInsensitive) != 0)
      continue;
    if (entry.isExecutable())
      return entry.filePath(); // a read-me beside the program is not the plug-in
    if (first.isEmpty())
      first = entry.filePath();
  }
  return first.isEmpty() ? folder + Files::PathDelim() + name : first;
}

void Tool0ItemClick(int tag) {
  if (tag < 0 || tag >= PluginFolders.size())
    return;
  // Reported nothing when the plug-in cannot be started.
  StartProgram(PluginProgram(PluginFolders[tag]));
}
