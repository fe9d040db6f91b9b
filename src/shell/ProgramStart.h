#pragma once
#include <QStringList>

// The windows of a run: creates the forms in their fixed order, shows only
// the main window and runs the message loop until it closes. args: the
// command line after the program name, with the "--" options taken out.
// Needs the application object. Returns the loop's exit code.
int RunProgramWindows(const QStringList &args);
