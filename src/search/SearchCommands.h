#pragma once
// The author command line of the search:
//   --build-index    builds the disc's index as the index builder window does
//   --search QUERY   runs the scan search over the disc and prints the path
//                    of the result page it wrote into the work folder
// args are the arguments after the option (--disc already consumed). Both
// return the exit code: 0 on success, 1 on a failure (its message on stderr).

#include <QStringList>

int RunBuildIndexCommand(const QStringList &args);
int RunSearchCommand(const QStringList &args);
