#pragma once
// Copying files and folder trees the way the shell's copy does: a progress
// dialog for long copies, the overwrite question, nothing half-written (each
// file is written under a temporary name and renamed when complete).

#include <QString>

enum class CopyResult { Done, Cancelled, Failed };

// Copies a file or a folder (with everything below it) into targetFolder.
// errorText receives a message when the result is Failed.
CopyResult CopyWithProgress(const QString &source, const QString &targetFolder, QString *errorText = nullptr);

// Moves a file to the desktop's trash; false when that is not possible.
bool MoveToTrash(const QString &path);
