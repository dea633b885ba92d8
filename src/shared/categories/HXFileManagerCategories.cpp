/*
 * Renames, removes and reads files through a mix of Qt and POSIX calls. Renaming and removal look
 * at the item itself, not at what a link points to. All reading goes through one opener that
 * accepts only regular files and reports errors as numbers, which the last functions turn into
 * text or sort into kinds. A descriptor belongs to whoever received it until it is closed or
 * handed to a QFile.
 */
#include "HXFileManagerCategories.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace HXFileManagerCategories {

namespace {

bool existsItself(const QString &path, struct stat *info = nullptr)
{
    struct stat own
    {
    };
    // lstat does not follow links, so a dangling link still counts as existing and can be renamed,
    // replaced or removed.
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), info ? info : &own) == 0;
}

bool isPlainName(const QString &name)
{
    // A separator or a dot name would let a rename move the item to another folder.
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar::Null);
}

// The name of a component without, and its extension with, the leading ".".
std::pair<QString, QString> splitExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot in first place starts a hidden name, not an extension: ".profile" stays whole, while
    // "archive.tar.gz" splits into "archive.tar" and ".gz".
    if (dot <= 0)
        return { name, QString() };
    return { name.left(dot), name.mid(dot) };
}

} // namespace

qint32 fileSizeAtPath(const QString &path)
{
    struct stat info
    {
    };
    if (!existsItself(path, &info))
        return 0;
    // Larger sizes are capped: a 3 GiB file reports 2147483647. For a link this is the size of the
    // link itself.
    return qint32(std::min<qint64>(info.st_size, std::numeric_limits<qint32>::max()));
}

bool renameFileAtPath(const QString &path, const QString &filename, bool deleteExisting)
{
    if (!isPlainName(filename) || !existsItself(path))
        return false;
    const QFileInfo source(path);
    const QString target = source.dir().filePath(filename);
    // Renaming to the current name must end here; otherwise deleteExisting would remove the very
    // file being renamed.
    if (QDir::cleanPath(source.absoluteFilePath()) == QDir::cleanPath(QFileInfo(target).absoluteFilePath()))
        return true;
    if (existsItself(target)) {
        if (!deleteExisting || !removeFileIfExistsAtPath(target))
            return false;
    }
    return QDir().rename(path, target);
}

bool renameWorkingFile(const QString &workingFile, bool success)
{
    if (!success) {
        removeFileIfExistsAtPath(workingFile);
        return false;
    }
    const QFileInfo working(workingFile);
    const auto [base, extension] = splitExtension(working.fileName());
    // The target name drops the last character of the base, so the base needs two or more: "a.txt"
    // would leave only ".txt".
    if (base.size() < 2)
        return false;
    const QString workingName = working.fileName();
    const QString targetName = base.chopped(1) + extension;
    const QString tildeName = base + u'~' + extension;
    const QDir folder = working.dir();

    // The two files trade names through a third. For "reportX.txt", the new file first becomes
    // "reportX~.txt", an existing "report.txt" then becomes "reportX.txt", and the new file
    // finally takes "report.txt". The previous content thus survives under the working name.
    if (!renameFileAtPath(workingFile, tildeName, true))
        return false;
    const QString target = folder.filePath(targetName);
    if (existsItself(target) && !renameFileAtPath(target, workingName, true))
        return false;
    return renameFileAtPath(folder.filePath(tildeName), targetName, true);
}

bool removeFileIfExistsAtPath(const QString &path)
{
    struct stat info
    {
    };
    if (!existsItself(path, &info))
        return true;
    // The mode comes from lstat, so a link to a folder is not a directory here: only the link is
    // removed and the folder's content stays.
    if (S_ISDIR(info.st_mode))
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

int openRegularFile(const QByteArray &nativePath, int *error)
{
    const auto fail = [error](int why) {
        if (error)
            *error = why;
        return -1;
    };
    if (nativePath.isEmpty())
        return fail(ENOENT);
    int fd;
    do
        fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fail(errno);
    struct stat info
    {
    };
    // The type is read from the open descriptor, not the path, so the file checked is the file
    // that will be read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int why = S_ISDIR(info.st_mode) ? EISDIR : NotRegularFileError;
        ::close(fd);
        return fail(why);
    }
    // A regular file never blocks; reads then behave as on any file.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (error)
        *error = 0;
    return fd;
}

bool openRegularFile(QFile &file, const QString &path, int *error)
{
    const int fd = openRegularFile(QFile::encodeName(path), error);
    if (fd < 0)
        return false;
    // On success the QFile owns the descriptor and closes it; on failure it is still ours to
    // close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = EIO;
        return false;
    }
    return true;
}

int regularFileReadError(const QString &path)
{
    int error = 0;
    const int fd = openRegularFile(QFile::encodeName(path), &error);
    if (fd >= 0)
        ::close(fd);
    return error;
}

namespace {

/// The rest of the file open at `fd`, grown to its size at once; none, with the error, when a read fails.
/// An allocation that fails throws.
std::optional<QByteArray> readOpenFile(int fd, int *error)
{
    struct stat info
    {
    };
    QByteArray bytes;
    // The size is only a head start for the allocation. The loop reads to the end of the file, so
    // one that grows meanwhile or reports size 0 is still read in full.
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        bytes.reserve(qsizetype(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            if (error)
                *error = errno;
            return std::nullopt;
        }
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    return bytes;
}

} // namespace

std::optional<QByteArray> readRegularNativeFile(const QByteArray &nativePath, int *error)
{
    const int fd = openRegularFile(nativePath, error);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> bytes;
    try {
        // The exception is caught here so that the descriptor is closed on this path too.
        bytes = readOpenFile(fd, error);
    } catch (const std::bad_alloc &) {
        // A file larger than the memory left fails as an unreadable one does, never ends the program.
        bytes.reset();
        if (error)
            *error = ENOMEM;
    }
    ::close(fd);
    return bytes;
}

std::optional<QByteArray> readRegularFile(const QString &path, int *error)
{
    return readRegularNativeFile(QFile::encodeName(path), error);
}

QString readErrorText(int error)
{
    // This code is the module's own and not a system error number, so strerror must not be asked
    // about it.
    if (error == NotRegularFileError)
        return QCoreApplication::translate("Shared", "Not a regular file");
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isPermissionError(int error)
{
    return error == EACCES || error == EPERM;
}

bool isOutOfMemoryError(int error)
{
    return error == ENOMEM;
}

bool isReportedReadError(int error)
{
    return isPermissionError(error) || isOutOfMemoryError(error);
}

} // namespace HXFileManagerCategories
