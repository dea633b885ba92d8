#pragma once

#include <QString>

/// Utilities on files (the file-manager utility category of the shared library).
namespace HXFileManagerCategories {

/// The size of the file at @p path (a symbolic link itself, not its target) as a 32-bit integer,
/// clamped to the largest one; 0 when there is no such file.
qint32 fileSizeAtPath(const QString &path);

/// Moves the file at @p path to @p filename in the same folder, first removing a file of that name
/// when @p deleteExisting. @p filename must be one plain name (no "/", not "." or ".."). Renaming a
/// file to its own name succeeds and changes nothing. True on success.
bool renameFileAtPath(const QString &path, const QString &filename, bool deleteExisting);

/// Finishes a safe save from @p workingFile, whose name is the target's name with one extra last
/// character before the extension ("Contacts1.qdd" for "Contacts.qdd"). Without @p success the
/// working file is removed and the answer is false. With it: the working file moves to its own name
/// with "~" before the extension; an existing target moves to the working file's name; then the "~"
/// file moves to the target name. True when every step succeeds.
bool renameWorkingFile(const QString &workingFile, bool success);

/// Removes the file (or folder, with its contents; a symbolic link itself, never its target) at
/// @p path when it exists. True when it did not exist or was removed.
bool removeFileIfExistsAtPath(const QString &path);

} // namespace HXFileManagerCategories
