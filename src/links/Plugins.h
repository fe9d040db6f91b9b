#pragma once
// The plug-ins a disc brings in PLUGIN32: the list file PLUGIN32.TXT, the
// "&PlugIns" menu built from it, and starting a plug-in from that menu.
// Plug-ins that claim extensions open links through OpenDocument.

#include <QString>

class QMenu;

// RootFolder + PluginSubfolder + "PLUGIN32.TXT".
QString PluginListFile();

// Fills PluginFolders, PluginCaptions, PluginExtensions and PluginCount from
// the list file: one plug-in per line that is not empty and does not begin
// with a blank, "folder|caption|extensions". Raises EInOutError when the file
// cannot be read.
void ReadPluginList(const QString &listFile);

// Creation of the main window: with the list file, reads it and appends one
// entry per plug-in to the "&PlugIns" menu (Tool1), tag k for plug-in k,
// below the hidden template entry "leer"; without it the menu is hidden.
void SetUpPluginMenu(QMenu *tool1);
void BuildPluginMenu(QMenu *tool1);
// The menu's entries for the list already read.
void AddPluginMenuItems(QMenu *tool1);

// Starts plug-in k without parameters.
void Tool0ItemClick(int tag);

// The program PLUGIN32/NAME/NAME, looked up without regard to case, with or
// without an extension.
QString PluginProgram(const QString &name);
