#include "DurableWriteBatch.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString reasonFor(int error)
{
    return qt_error_string(error);
}

QString temporaryNameFor(const QString &target)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    const QFileInfo info(target);
    // Hidden and without the datafile extension, so no listing of the folder takes it for a datafile.
    return info.path() + QStringLiteral("/.") + info.fileName().left(200) + QLatin1Char('.') + suffix;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        written += n;
    }
    return true;
}

bool syncDescriptor(int fd, bool folder)
{
    // EINVAL: a file system that cannot sync at all, where a write is as durable as it gets. Any other
    // failure (EIO, ENOSPC) means the data may not be on the disk.
    return (folder ? ::fsync(fd) : ::fdatasync(fd)) == 0 || errno == EINVAL;
}

bool syncFile(const QByteArray &path, bool folder)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    const bool synced = syncDescriptor(fd, folder);
    ::close(fd);
    return synced;
}

/// Renames without ever replacing: a file that appeared under the target meanwhile stays.
bool renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link fails on an existing name just the same.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return true;
    }
    if (errno == EEXIST)
        return false;
    struct stat info = {};
    if (::lstat(to.constData(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

} // namespace

DurableWriteBatch::~DurableWriteBatch()
{
    discardAll();
}

bool DurableWriteBatch::write(const QString &target, const QByteArray &bytes, QString *error)
{
    // An unnamed file where the file system makes them: a crash before the commit leaves nothing at
    // all behind. It needs its descriptor kept open, so a long batch commits its files in groups.
    // Naming it later goes through /proc, without which a named temporary does the work.
    static const bool procFd = QFileInfo(QStringLiteral("/proc/self/fd")).isDir();
    Pending file { target, QString(), -1 };
    if (m_unnamed && procFd) {
        if (m_openFiles >= MaxOpenFiles)
            m_placed += commitPending();
        file.fd
            = ::open(QFile::encodeName(QFileInfo(target).path()).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    }
    if (file.fd < 0) {
        for (int attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
            file.temporary = temporaryNameFor(target);
            file.fd
                = ::open(QFile::encodeName(file.temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (file.fd < 0 && errno != EEXIST)
                break;
        }
    }
    if (file.fd < 0) {
        if (error)
            *error = reasonFor(errno);
        return false;
    }
    bool written = writeAll(file.fd, bytes);
    int failure = errno;
    // The disk starts on the data now, so the one flush of the commit has little left to wait for.
    if (written)
        ::sync_file_range(file.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (!file.temporary.isEmpty()) {
        if (::close(file.fd) != 0 && written) {
            written = false;
            failure = errno;
        }
        file.fd = -1;
    }
    if (!written) {
        discard(file);
        if (error)
            *error = reasonFor(failure);
        return false;
    }
    if (file.fd >= 0)
        ++m_openFiles;
    m_pending.append(file);
    m_targets.insert(target);
    return true;
}

QStringList DurableWriteBatch::commit()
{
    QStringList placed = std::exchange(m_placed, {});
    placed += commitPending();
    return placed;
}

QStringList DurableWriteBatch::commitPending()
{
    QStringList placed;
    QList<Pending> pending = std::exchange(m_pending, {});
    m_targets.clear();
    m_openFiles = 0;

    // 1. Every file's data on the disk before any name points at it.
    QList<Pending> synced;
    for (Pending &file : pending) {
        const bool isSynced
            = file.fd >= 0 ? syncDescriptor(file.fd, false) : syncFile(QFile::encodeName(file.temporary), false);
        if (isSynced)
            synced.append(file);
        else
            discard(file);
    }
    // 2. The names, in the order written.
    QSet<QString> folders;
    for (Pending &file : synced) {
        const QByteArray target = QFile::encodeName(file.target);
        bool named = false;
        if (file.fd >= 0) {
            // A link never replaces a name that exists.
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.fd);
            named = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0;
        } else {
            named = renameNoReplace(QFile::encodeName(file.temporary), target);
            if (named)
                file.temporary.clear();
        }
        discard(file);
        if (!named)
            continue;
        placed.append(file.target);
        const QString folder = QFileInfo(file.target).path();
        folders.insert(folder);
        // A mirror folder made for this batch is itself an entry of the folder above it.
        folders.insert(QFileInfo(folder).path());
    }
    // 3. The folders that hold the new names.
    for (const QString &folder : std::as_const(folders))
        syncFile(QFile::encodeName(folder), true);
    return placed;
}

void DurableWriteBatch::discard(Pending &file)
{
    if (file.fd >= 0)
        ::close(file.fd);
    file.fd = -1;
    if (!file.temporary.isEmpty())
        ::unlink(QFile::encodeName(file.temporary).constData());
    file.temporary.clear();
}

void DurableWriteBatch::discardAll()
{
    for (Pending &file : m_pending)
        discard(file);
    m_pending.clear();
    m_targets.clear();
    m_openFiles = 0;
}
