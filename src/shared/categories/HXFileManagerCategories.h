#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QFile;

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

/// The error the readers below give a path that names neither a regular file nor a folder (a FIFO, a
/// socket, a device); the system's own error numbers are positive, and a folder gives EISDIR.
inline constexpr int NotRegularFileError = -1;

/// Opens the file at @p nativePath (the file system's own bytes) for reading when it is a regular file,
/// as a blocking descriptor the caller closes. The open itself never waits: a FIFO named like a file
/// would wait for a writer and a device might never answer, so the path is opened without blocking and
/// what was opened (not what the path named a moment before) must be a regular file. -1 otherwise, with
/// the system's error number or NotRegularFileError in @p error.
int openRegularFile(const QByteArray &nativePath, int *error = nullptr);

/// As above, into @p file, which then owns the descriptor. False, with @p file closed, otherwise.
bool openRegularFile(QFile &file, const QString &path, int *error = nullptr);

/// 0 when the file at @p path opens for reading as a regular file (it is closed again), else the error
/// as above: a reader that takes a path can so say why a file is refused before it reads it.
int regularFileReadError(const QString &path);

/// The whole regular file at @p nativePath; none, with the error as above, when it cannot be opened
/// or a read fails, and with ENOMEM when it cannot be held (an allocation fails): a file larger than the
/// memory left never ends the program.
std::optional<QByteArray> readRegularNativeFile(const QByteArray &nativePath, int *error = nullptr);
/// As above, for a path in Qt's form.
std::optional<QByteArray> readRegularFile(const QString &path, int *error = nullptr);

/// The reason for an error of the readers above, as the system words it ("Permission denied", "Is a
/// directory"), or "Not a regular file".
QString readErrorText(int error);

/// Whether @p error is the system refusing to let this user read the file (its permissions).
bool isPermissionError(int error);

/// Whether @p error is a file that could not be held in the memory left (ENOMEM).
bool isOutOfMemoryError(int error);

/// Whether a reader that otherwise reports an unreadable source as an empty import says why instead:
/// the system refused the read (permissions), or the file could not be held.
bool isReportedReadError(int error);

} // namespace HXFileManagerCategories
