#pragma once
// The program-wide paths that the main window's creation derives from the
// program file and the command line, kept apart from the window so that the
// author command line computes them the same way.

#include <QString>
#include <QStringList>

// RootFolder (program folder, or USEDRIVE=), WorkFolder and CopyFolder (the
// temporary folder), IniPath (beside the program file, never moved by USEDRIVE).
void ComputeStartupPaths(const QStringList &args);

// The page named by the first argument when it is an existing .htm/.html file
// (any letter case), optionally followed by "#anchor"; empty otherwise.
struct StartArgument {
  QString page;   // the file as given
  QString anchor; // with its "#", or empty
};
StartArgument StartPageArgument(const QStringList &args);

QString DefaultStartPage(); // RootFolder + DIZERUZA/DIZERUZA.HTM
QString DefaultHelpPage();  // RootFolder + DIZERUZA/STDHTML/HELP.HTM
QString IndexFolderFor(const QString &indexFolderKey);

// Authoring mode: the program file is not read-only (not writable by this
// user). Under --disc DIR the program file in DIR counts, or DIR itself when
// no program file lies there.
bool IsAuthoringMode();
