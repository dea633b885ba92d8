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

bool syncFile(const QByteArray &path, bool folder)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    // EINVAL: a file system that cannot sync at all, where a write is as durable as it gets. Any other
    // failure (EIO, ENOSPC) means the data may not be on the disk.
    const bool synced = (folder ? ::fsync(fd) : ::fdatasync(fd)) == 0 || errno == EINVAL;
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
    QString temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporaryNameFor(target);
        fd = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        if (error)
            *error = reasonFor(errno);
        return false;
    }
    const QByteArray name = QFile::encodeName(temporary);
    bool written = writeAll(fd, bytes);
    int failure = errno;
    // The disk starts on the data now, so the one flush of the commit has little left to wait for.
    if (written)
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (::close(fd) != 0 && written) {
        written = false;
        failure = errno;
    }
    if (!written) {
        ::unlink(name.constData());
        if (error)
            *error = reasonFor(failure);
        return false;
    }
    m_pending.append({ target, temporary });
    m_targets.insert(target);
    return true;
}

QStringList DurableWriteBatch::commit()
{
    QStringList placed;
    QList<Pending> pending = std::exchange(m_pending, {});
    m_targets.clear();
    if (pending.isEmpty())
        return placed;

    // 1. Every file's data on the disk before any name points at it.
    QList<Pending> synced;
    for (const Pending &file : std::as_const(pending)) {
        const QByteArray temporary = QFile::encodeName(file.temporary);
        if (syncFile(temporary, false))
            synced.append(file);
        else
            ::unlink(temporary.constData());
    }
    // 2. The names, in the order written.
    QSet<QString> folders;
    for (const Pending &file : std::as_const(synced)) {
        const QByteArray temporary = QFile::encodeName(file.temporary);
        if (!renameNoReplace(temporary, QFile::encodeName(file.target))) {
            ::unlink(temporary.constData());
            continue;
        }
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

void DurableWriteBatch::discardAll()
{
    for (const Pending &file : std::as_const(m_pending))
        ::unlink(QFile::encodeName(file.temporary).constData());
    m_pending.clear();
    m_targets.clear();
}
