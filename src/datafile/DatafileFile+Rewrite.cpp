#include "DatafileFile.h"

#include "platform/HXPropertyList.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cmath>

#include <cerrno>
#include <cstring>
#include <vector>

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

// The records whose bytes must be made anew: those not written alike, when both hold the same
// identifiers. Empty with `comparable` false when the identifiers differ or too many records changed
// for encoding them one by one to pay.
QStringList changedRecords(const QVariant &now, const QVariant &before, bool *comparable)
{
    *comparable = false;
    if (now.typeId() != QMetaType::QVariantMap || before.typeId() != QMetaType::QVariantMap)
        return {};
    const auto &x = *static_cast<const QVariantMap *>(now.constData());
    const auto &y = *static_cast<const QVariantMap *>(before.constData());
    if (x.size() != y.size())
        return {};
    constexpr qsizetype mostChanged = 1000;
    QStringList changed;
    for (auto i = x.cbegin(), j = y.cbegin(); i != x.cend(); ++i, ++j) {
        if (i.key() != j.key())
            return {};
        if (!writtenAlike(i.value(), j.value())) {
            if (changed.size() == mostChanged)
                return {};
            changed.append(i.key());
        }
    }
    *comparable = true;
    return changed;
}

// The bytes of one entry of "Records" as a full write gives them: its key line through its value's
// last line. Empty when the value cannot be written.
QByteArray recordEntry(const QString &identifier, const QVariant &value)
{
    const QByteArray document
        = HXPropertyList::writeXml(QVariantMap { { RecordsKey, QVariantMap { { identifier, value } } } });
    const qsizetype start = document.indexOf("\n\t\t<key>");
    const qsizetype end = document.lastIndexOf("\t</dict>\n</dict>\n");
    return start < 0 || end <= start ? QByteArray() : document.sliced(start + 1, end - start - 1);
}

// The new file: the old one with the entries of the changed records and everything from the line of
// the "Settings" key on made anew. Not applicable, with nothing written, when the old file is not the
// one `previous` describes.
Splice splice(const QString &path, const QVariantMap &root, const WrittenContents &previous, const QStringList &changed,
    QString *error)
{
    if (previous.fileState.isEmpty() || writtenFileState(path) != previous.fileState)
        return Splice::NotApplicable;
    // The file holds these very bytes already; writing them again would only cost the disk's time.
    if (changed.isEmpty() && writtenAlike(root.value(SettingsKey), previous.root.value(SettingsKey)))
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

    // Each changed record's old entry, found in identifier order within "Records", where the only
    // key lines two tabs in are the records' own.
    struct Replacement
    {
        qsizetype at, length;
        QByteArray bytes;
    };
    std::vector<Replacement> replacements;
    qsizetype from = oldBytes.first(oldCut).indexOf("\n\t<key>Records</key>\n");
    if (from < 0)
        return Splice::NotApplicable;
    // Both roots hold "Records" as dictionaries (changedRecords looked).
    const auto &records = *static_cast<const QVariantMap *>(root.constFind(RecordsKey)->constData());
    const auto &recordsBefore = *static_cast<const QVariantMap *>(previous.root.constFind(RecordsKey)->constData());
    for (const QString &identifier : changed) {
        const QByteArray before = recordEntry(identifier, recordsBefore.value(identifier));
        QByteArray now = recordEntry(identifier, records.value(identifier));
        const qsizetype at = before.isEmpty() ? -1 : oldBytes.first(oldCut).indexOf(before, from);
        if (now.isEmpty() || at < 0 || oldBytes.at(at - 1) != '\n')
            return Splice::NotApplicable;
        replacements.push_back({ at, before.size(), std::move(now) });
        from = at + before.size();
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Splice::NotApplicable; // the full write reports why
    HXPropertyList::keepFileAttributesOf(path, file.handle());
    auto failed = [&](const QString &reason) {
        if (error)
            *error = !reason.isEmpty() ? reason
                : file.error() != QFileDevice::NoError
                ? file.errorString()
                : QCoreApplication::translate(
                    "Shared", "The file could not be written completely: the disk may be full.");
        file.cancelWriting();
        return Splice::Failed;
    };
    // The old bytes from `begin` to `end` at `out` in the new file, in pieces, each handed to the disk
    // as soon as it is copied, so that the commit's sync has little left to wait for. The kernel
    // copies between the files where it can.
    bool inKernel = true;
    qsizetype out = 0;
    QString reason;
    auto copy = [&](qsizetype begin, qsizetype end) {
        constexpr qsizetype piece = qsizetype(8) << 20;
        for (qsizetype at = begin; at < end;) {
            const qsizetype length = qMin(piece, end - at);
            if (inKernel) {
                loff_t in = at;
                loff_t to = out;
                const ssize_t copied = ::copy_file_range(old.handle(), &in, file.handle(), &to, size_t(length), 0);
                if (copied > 0) {
                    ::sync_file_range(file.handle(), out, copied, SYNC_FILE_RANGE_WRITE);
                    at += copied;
                    out += copied;
                    continue;
                }
                // Not between these files (another file system, an old kernel): copy through memory.
                const bool unsupported
                    = copied < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP);
                if (out > 0 || !unsupported) {
                    if (copied < 0)
                        reason = QString::fromLocal8Bit(std::strerror(errno));
                    return false;
                }
                inKernel = false;
            }
            if (!file.seek(out) || file.write(oldBytes.data() + at, length) != length)
                return false;
            at += length;
            out += length;
        }
        return true;
    };
    auto write = [&](QByteArrayView bytes) {
        if (!file.seek(out) || file.write(bytes.data(), bytes.size()) != bytes.size())
            return false;
        out += bytes.size();
        return true;
    };
    qsizetype kept = 0;
    for (const Replacement &replacement : replacements) {
        if (!copy(kept, replacement.at) || !write(replacement.bytes))
            return failed(reason);
        kept = replacement.at + replacement.length;
    }
    if (!copy(kept, oldCut + 1) || !write(QByteArrayView(settingsOnly).sliced(newCut + 1)))
        return failed(reason);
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
    Splice spliced = Splice::NotApplicable;
    bool comparable = false;
    if (sameKeys(root) && sameKeys(previous.root)
        && writtenAlike(root.value(CatalogKey), previous.root.value(CatalogKey))) {
        const QStringList changed
            = changedRecords(root.value(RecordsKey), previous.root.value(RecordsKey), &comparable);
        if (comparable)
            spliced = splice(path, root, previous, changed, error);
    }
    const bool ok = spliced == Splice::Written
        || (spliced == Splice::NotApplicable && writeContentsDictionary(path, root, error));
    if (written)
        *written = ok ? WrittenContents { root, writtenFileState(path) } : WrittenContents();
    return ok;
}

} // namespace DatafileFile
