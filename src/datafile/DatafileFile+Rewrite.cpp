#include "DatafileFile.h"

#include "platform/HXPropertyList.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cmath>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DatafileFile {

namespace {

// The line of the root's "Settings" key. The writer sorts the root's keys, so it comes after
// "Catalog" and "Records", and only the root's own keys sit one tab in; markup inside strings is
// escaped, so the line cannot come from a value.
constexpr QByteArrayView settingsKeyLine = "\n\t<key>Settings</key>\n";

// True when the writer gives the same bytes for both: the same types all the way down and equal
// values. A container shared with the other (a record unchanged since the last write) is equal at once.
bool writtenAlike(const QVariant &a, const QVariant &b)
{
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::QVariantMap: {
        const auto &x = *static_cast<const QVariantMap *>(a.constData());
        const auto &y = *static_cast<const QVariantMap *>(b.constData());
        if (x.isSharedWith(y))
            return true;
        if (x.size() != y.size())
            return false;
        for (auto i = x.cbegin(), j = y.cbegin(); i != x.cend(); ++i, ++j)
            if (i.key() != j.key() || !writtenAlike(i.value(), j.value()))
                return false;
        return true;
    }
    case QMetaType::QVariantList: {
        const auto &x = *static_cast<const QVariantList *>(a.constData());
        const auto &y = *static_cast<const QVariantList *>(b.constData());
        if (x.isSharedWith(y))
            return true;
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!writtenAlike(x.at(i), y.at(i)))
                return false;
        return true;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // -0.0 == 0.0, yet the two are written differently.
        const double x = a.toDouble(), y = b.toDouble();
        return x == y && std::signbit(x) == std::signbit(y);
    }
    case QMetaType::QDateTime:
        // Written in UTC to the second; equal instants are written alike whatever their time zone.
        return a.toDateTime() == b.toDateTime();
    default:
        return a == b;
    }
}

bool sameKeys(const QVariantMap &root)
{
    return root.size() == 3 && root.contains(SettingsKey) && root.contains(RecordsKey) && root.contains(CatalogKey);
}

enum class Splice { NotApplicable, Written, Failed };

// The new file: the old one up to the line of the "Settings" key, then the settings encoded anew.
// Not applicable, with nothing written, when the old file is not the one `previous` describes.
Splice spliceSettings(const QString &path, const QVariantMap &root, const WrittenContents &previous, QString *error)
{
    if (previous.fileState.isEmpty() || writtenFileState(path) != previous.fileState)
        return Splice::NotApplicable;
    // The file holds these very bytes already; writing them again would only cost the disk's time.
    if (writtenAlike(root.value(SettingsKey), previous.root.value(SettingsKey)))
        return Splice::Written;
    QFile old(path);
    if (!old.open(QIODevice::ReadOnly))
        return Splice::NotApplicable;
    const qint64 size = old.size();
    const uchar *mapped = size > 0 ? old.map(0, size) : nullptr;
    if (!mapped)
        return Splice::NotApplicable;
    const QByteArrayView oldBytes(reinterpret_cast<const char *>(mapped), size);
    const qsizetype oldCut = oldBytes.lastIndexOf(settingsKeyLine);
    const QByteArray settingsOnly = HXPropertyList::writeXml(QVariantMap { { SettingsKey, root.value(SettingsKey) } });
    const qsizetype newCut = QByteArrayView(settingsOnly).indexOf(settingsKeyLine);
    // Both must open alike: the declaration and the root dictionary's first line.
    if (oldCut < 0 || newCut < 0 || oldBytes.first(newCut) != QByteArrayView(settingsOnly).first(newCut))
        return Splice::NotApplicable;

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Splice::NotApplicable; // the full write reports why
    HXPropertyList::keepFileAttributesOf(path, file.handle());
    // In pieces, each handed to the disk as soon as it is copied, so that the commit's sync has
    // little left to wait for. The kernel copies between the files where it can; a failed copy or
    // write (a full disk) fails here, before the commit.
    constexpr qsizetype piece = qsizetype(8) << 20;
    const qsizetype kept = oldCut + 1;
    bool whole = true;
    bool inKernel = true;
    for (qsizetype at = 0; whole && at < kept;) {
        if (inKernel) {
            loff_t from = at;
            const ssize_t copied
                = ::copy_file_range(old.handle(), &from, file.handle(), nullptr, size_t(qMin(piece, kept - at)), 0);
            if (copied > 0) {
                ::sync_file_range(file.handle(), at, copied, SYNC_FILE_RANGE_WRITE);
                at += copied;
                continue;
            }
            // Not between these files (another file system, an old kernel): copy through memory.
            const bool unsupported
                = copied < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP);
            if (at > 0 || !unsupported) {
                if (error)
                    *error = copied < 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                        : QCoreApplication::translate("Shared",
                                            "The file could not be written completely: the disk may be full.");
                file.cancelWriting();
                return Splice::Failed;
            }
            inKernel = false;
        }
        const qsizetype length = qMin(piece, kept - at);
        whole = file.write(oldBytes.data() + at, length) == length;
        at += length;
    }
    // The kernel's copy moved the descriptor, not the device's own position.
    whole = whole && file.seek(kept);
    const QByteArrayView tail = QByteArrayView(settingsOnly).sliced(newCut + 1);
    whole = whole && file.write(tail.data(), tail.size()) == tail.size();
    if (!whole) {
        if (error)
            *error = file.error() != QFileDevice::NoError
                ? file.errorString()
                : QCoreApplication::translate(
                    "Shared", "The file could not be written completely: the disk may be full.");
        file.cancelWriting();
        return Splice::Failed;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return Splice::Failed;
    }
    return Splice::Written;
}

} // namespace

QByteArray writtenFileState(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QByteArray();
    return QByteArray::number(quint64(info.st_dev)) + ':' + QByteArray::number(quint64(info.st_ino)) + ':'
        + QByteArray::number(qint64(info.st_size)) + ':' + QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.'
        + QByteArray::number(qint64(info.st_mtim.tv_nsec));
}

bool rewriteContentsDictionary(const QString &path, const QVariantMap &root, const WrittenContents &previous,
    QString *error, WrittenContents *written)
{
    Splice splice = Splice::NotApplicable;
    if (sameKeys(root) && sameKeys(previous.root)
        && writtenAlike(root.value(RecordsKey), previous.root.value(RecordsKey))
        && writtenAlike(root.value(CatalogKey), previous.root.value(CatalogKey)))
        splice = spliceSettings(path, root, previous, error);
    const bool ok
        = splice == Splice::Written || (splice == Splice::NotApplicable && writeContentsDictionary(path, root, error));
    if (written)
        *written = ok ? WrittenContents { root, writtenFileState(path) } : WrittenContents();
    return ok;
}

} // namespace DatafileFile
