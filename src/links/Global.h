#pragma once
// Shared operations, program-wide variables and the command keywords.
// Folder variables end with the native separator (Files::PathDelim()).

#include <QColor>
#include <QFileIconProvider>
#include <QIcon>
#include <QString>
#include <QStringList>

// ---- program-wide variables

extern QString RootFolder;  // disc root, with trailing separator
extern QString WorkFolder;  // temporary folder, later the extraction folder, with trailing separator
extern QString CopyFolder;  // folder offered by the copy commands
extern QString IniPath;     // the settings file beside the program file
extern QString StartPage;   // page shown at first activation
extern QString StartFolder; // folder of StartPage
extern QString HelpPage;    // RootFolder + DIZERUZA/STDHTML/HELP.HTM
extern QString IndexFolder; // RootFolder + [Index] Folder
extern QString ArchiveFile; // the archive the extraction dialog shows
extern QString EditFile;    // the file in the source editor
extern QString ResultPage;  // the latest scan-search result page

extern const QStringList CommandKeywords; // OPEN ... RELOAD, numbered 0 to 10
extern QString PluginSubfolder;           // "PLUGIN32" + separator
extern QStringList PluginFolders;
extern QStringList PluginCaptions;
extern QStringList PluginExtensions;
extern int PluginCount;

// Position of an upper-cased keyword in CommandKeywords, -1 when absent.
int CommandNumber(const QString &word);

// ---- text helpers

QString TrimBlanks(const QString &text);
QString RemoveAmpersands(const QString &text);
void SplitOff(QString &text, const QString &separator, QString &head);
QString LastChar(const QString &text);
void DropTrailingBackslash(QString &path); // drops one trailing PathDelim
void BackslashesToSlashes(QString &text);
void SlashesToBackslashes(QString &text);
QString UpperCaseAZ(const QString &text); // a-z only; umlauts stay
QString LowerCaseAZ(const QString &text); // A-Z only; umlauts stay
QString EntityUpperCase(const QString &text);
// RRGGBB as in HTML; raises EConvertError with "$" + the pair.
QColor HexToColor(const QString &text);

// ---- files and programs

bool FolderExists(const QString &path);
bool IsCDROMPath(const QString &path);
bool CopyFileBlocks(const QString &target, const QString &source);
bool IsDosProgram(const QString &path);
void RunProgram(const QString &path);
void OpenWithAssociation(const QString &path);
void OpenDocument(const QString &pathOrAddress);

// The system icon for a file of that type (the file need not exist).
QIcon GetShellFileInfo(const QString &fileName);
