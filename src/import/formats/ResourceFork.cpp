/*
 * Finds the data and resource forks of a file and looks up resources inside a resource fork.
 * ResourceFork::read calls readForks, which loads the whole file, tries the places outside it for
 * a resource fork, and then unwraps the file itself if it is a container. appleEntry and macBinary
 * parse the containers, and firstResourceOfType walks the resource map of a fork already in
 * memory. The parsers read big-endian numbers through be16 and be32 and test ranges with fits
 * before following an offset.
 */
#include "ResourceFork.h"

#include "categories/HXFileManagerCategories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/xattr.h>

#include <cerrno>
#include <new>

namespace {

constexpr quint32 SingleMagic = 0x00051600;
constexpr quint32 DoubleMagic = 0x00051607;
constexpr qsizetype AppleHeaderSize = 26; // magic, version, 16 filler bytes, entry count
constexpr qsizetype AppleEntrySize = 12;
constexpr qsizetype MacBinaryHeaderSize = 128;

quint32 be32(const char *p)
{
    // Each byte goes through quint8 first: where char is signed, a byte such as 0x80 would
    // otherwise widen to a negative number and spoil the higher bits. The bytes 00 05 16 07 give
    // 0x00051607.
    return quint32(quint8(p[0])) << 24 | quint32(quint8(p[1])) << 16 | quint32(quint8(p[2])) << 8
        | quint32(quint8(p[3]));
}

quint16 be16(const char *p)
{
    return quint16(quint16(quint8(p[0])) << 8 | quint8(p[1]));
}

/// Whether [offset, offset + length) lies inside a buffer of `size` bytes (no overflow: 64-bit sums of
/// 32-bit values).
bool fits(quint64 offset, quint64 length, qsizetype size)
{
    // The first test has to come first, since it keeps the subtraction from wrapping below zero.
    // With a size of 100 and an offset of 90, a length of 10 fits and 11 does not.
    return offset <= quint64(size) && length <= quint64(size) - offset;
}

quint64 roundUp128(quint64 value)
{
    // 0 stays 0, 1 and 128 give 128, and 129 gives 256.
    return (value + 127) / 128 * 128;
}

std::optional<QByteArray> readWhole(const QString &path)
{
    return HXFileManagerCategories::readRegularFile(path);
}

std::optional<QByteArray> resourceEntryOfFile(const QString &path)
{
    const std::optional<QByteArray> bytes = readWhole(path);
    if (!bytes)
        return std::nullopt;
    return ResourceFork::appleEntry(*bytes, 2);
}

/// "._name" in a "__MACOSX" folder of the file's folder or of any folder above it, at the same place
/// relative to that folder: nearest first.
std::optional<QByteArray> resourceEntryUnderMacosx(const QFileInfo &file)
{
    const QString companion = QStringLiteral("._") + file.fileName();
    QDir folder(file.absolutePath());
    QString relative;
    // For /a/b/c.txt this tries /a/b/__MACOSX/._c.txt, then /a/__MACOSX/b/._c.txt, then
    // /__MACOSX/a/b/._c.txt, and gives up after the root.
    for (;;) {
        QString candidate = folder.absolutePath();
        if (!candidate.endsWith(QLatin1Char('/')))
            candidate += QLatin1Char('/');
        candidate += QStringLiteral("__MACOSX/");
        if (!relative.isEmpty())
            candidate += relative + QLatin1Char('/');
        if (std::optional<QByteArray> entry = resourceEntryOfFile(candidate + companion))
            return entry;
        if (folder.isRoot())
            return std::nullopt;
        const QString name = folder.dirName();
        // The folder's name has to be put in front of `relative` before cdUp, which changes what
        // dirName returns.
        relative = relative.isEmpty() ? name : name + QLatin1Char('/') + relative;
        if (!folder.cdUp())
            return std::nullopt;
    }
}

std::optional<QByteArray> resourceForkAttribute(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // A null buffer of size 0 only asks how much room the names need. If the list grows before the
    // second call, that call fails and no fork is reported.
    const ssize_t listSize = ::listxattr(native.constData(), nullptr, 0);
    if (listSize <= 0)
        return std::nullopt;
    QByteArray names(listSize, '\0');
    const ssize_t got = ::listxattr(native.constData(), names.data(), size_t(names.size()));
    if (got <= 0)
        return std::nullopt;
    names.truncate(got);
    for (const QByteArray &name : names.split('\0')) {
        if (!name.startsWith("user.") || !name.endsWith(".ResourceFork"))
            continue;
        const ssize_t size = ::getxattr(native.constData(), name.constData(), nullptr, 0);
        if (size < 0)
            continue;
        QByteArray value(size, '\0');
        // An empty attribute is not read, because getxattr with size 0 would again only report a
        // size. It returns an empty value, which still counts as a fork found.
        const ssize_t read = size ? ::getxattr(native.constData(), name.constData(), value.data(), size_t(size)) : 0;
        if (read < 0)
            continue;
        value.truncate(read);
        return value;
    }
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> ResourceFork::appleEntry(const QByteArray &bytes, quint32 entryId)
{
    if (bytes.size() < AppleHeaderSize)
        return std::nullopt;
    const char *data = bytes.constData();
    const quint32 magic = be32(data);
    if (magic != SingleMagic && magic != DoubleMagic)
        return std::nullopt;
    // The count follows the 4-byte magic, the 4-byte version and 16 filler bytes, hence offset 24.
    // The entries start at 26, 38, 50 and so on, each holding an id, an offset and a length of 4
    // bytes.
    const quint16 count = be16(data + 24);
    for (quint16 i = 0; i < count; ++i) {
        const quint64 at = quint64(AppleHeaderSize) + quint64(i) * AppleEntrySize;
        if (!fits(at, AppleEntrySize, bytes.size()))
            return std::nullopt; // the entry table runs past the end
        const char *entry = data + at;
        if (be32(entry) != entryId)
            continue;
        const quint32 offset = be32(entry + 4);
        const quint32 length = be32(entry + 8);
        // The first entry with the wanted id decides: if its range does not fit, later entries are
        // not tried.
        if (!fits(offset, length, bytes.size()))
            return std::nullopt;
        return bytes.mid(qsizetype(offset), qsizetype(length));
    }
    return std::nullopt;
}

quint16 ResourceFork::macBinaryCrc(const char *data, qsizetype length)
{
    quint16 crc = 0;
    for (qsizetype i = 0; i < length; ++i) {
        // Each byte enters at the top and is shifted out highest bit first. The single byte 0x01
        // starts as 0x0100, reaches 0x8000 after seven shifts, and the eighth gives 0x1021.
        crc ^= quint16(quint8(data[i])) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

std::optional<ResourceFork::MacBinaryForks> ResourceFork::macBinary(const QByteArray &bytes)
{
    if (bytes.size() < MacBinaryHeaderSize)
        return std::nullopt;
    const char *header = bytes.constData();
    const quint8 nameLength = quint8(header[1]);
    // The name length rule matters beside the CRC: a block of 128 zero bytes has a CRC of 0, which
    // matches its stored 0, and is turned away only here.
    if (header[0] != 0 || header[74] != 0 || header[82] != 0 || nameLength < 1 || nameLength > 63)
        return std::nullopt;
    // MacBinary I has no CRC; only II and III, whose CRC proves the header, are taken.
    if (macBinaryCrc(header, 124) != be16(header + 124))
        return std::nullopt;
    const quint32 dataLength = be32(header + 83);
    const quint32 resourceLength = be32(header + 87);
    const quint16 secondaryHeader = be16(header + 120);
    // Each part is padded to a multiple of 128. With no secondary header and 200 data bytes, the
    // data starts at 128 and the resource fork at 128 + 256 = 384.
    const quint64 dataStart = MacBinaryHeaderSize + roundUp128(secondaryHeader);
    if (!fits(dataStart, dataLength, bytes.size()))
        return std::nullopt;
    const quint64 resourceStart = dataStart + roundUp128(dataLength);
    // Checked only when there is a resource fork, so a file that ends right after its data,
    // without the padding, is still accepted.
    if (resourceLength && !fits(resourceStart, resourceLength, bytes.size()))
        return std::nullopt;
    MacBinaryForks forks;
    forks.dataFork = bytes.mid(qsizetype(dataStart), qsizetype(dataLength));
    if (resourceLength)
        forks.resourceFork = bytes.mid(qsizetype(resourceStart), qsizetype(resourceLength));
    return forks;
}

std::optional<QByteArray> ResourceFork::firstResourceOfType(const QByteArray &fork, quint32 type)
{
    const qsizetype size = fork.size();
    if (size < 16)
        return std::nullopt;
    const char *data = fork.constData();
    const quint32 dataOffset = be32(data);
    const quint32 mapOffset = be32(data + 4);
    const quint32 dataLength = be32(data + 8);
    const quint32 mapLength = be32(data + 12);
    // The map's header (a copy of the fork's, the next-map handle, file number and attributes) ends with
    // the offsets of the type list and the name list.
    if (!fits(dataOffset, dataLength, size) || !fits(mapOffset, mapLength, size) || mapLength < 28)
        return std::nullopt;
    const char *map = data + mapOffset;
    const quint16 typeListOffset = be16(map + 24);
    if (!fits(typeListOffset, 2, mapLength))
        return std::nullopt;
    const char *typeList = map + typeListOffset;
    // The count is stored less one: 0xFFFF for an empty list.
    const int typeCount = (be16(typeList) + 1) & 0xFFFF;
    for (int i = 0; i < typeCount; ++i) {
        // The 2-byte count is followed by 8-byte entries: the type code, the number of resources
        // less one, and the offset of the reference list.
        const quint64 at = quint64(typeListOffset) + 2 + quint64(i) * 8;
        if (!fits(at, 8, mapLength))
            return std::nullopt;
        const char *entry = map + at;
        if (be32(entry) != type)
            continue;
        const quint16 referenceListOffset = be16(entry + 6);
        // The reference list offset counts from the start of the type list, not from the start of
        // the map.
        const quint64 referenceAt = quint64(typeListOffset) + referenceListOffset;
        if (!fits(referenceAt, 12, mapLength))
            return std::nullopt;
        const char *reference = map + referenceAt;
        // The data offset takes only three bytes; byte 4, just before it, holds the resource's
        // attributes and must stay out of the number.
        const quint32 resourceOffset
            = quint32(quint8(reference[5])) << 16 | quint32(quint8(reference[6])) << 8 | quint8(reference[7]);
        if (!fits(resourceOffset, 4, dataLength))
            return std::nullopt;
        // The offset counts from the start of the data area, where each resource begins with its
        // own 4-byte length.
        const char *resource = data + dataOffset + resourceOffset;
        const quint32 length = be32(resource);
        if (!fits(quint64(resourceOffset) + 4, length, dataLength))
            return std::nullopt;
        return fork.mid(qsizetype(dataOffset + resourceOffset + 4), qsizetype(length));
    }
    return std::nullopt;
}

namespace {

ResourceFork::Forks readForks(const QString &path)
{
    using Source = ResourceFork::Source;
    ResourceFork::Forks forks;
    std::optional<QByteArray> bytes = readWhole(path);
    if (!bytes)
        return forks;
    forks.readable = true;
    forks.dataFork = std::move(*bytes);

    const QFileInfo file(path);
    const QString companion = file.absolutePath() + QStringLiteral("/._") + file.fileName();
    // These conditions test whether a fork was found, not whether it has bytes, so an empty one
    // also ends the search. When all three fail, the fork stays unset and the source stays None.
    if ((forks.resourceFork = resourceEntryOfFile(companion))) {
        forks.source = Source::DoubleBeside;
    } else if ((forks.resourceFork = resourceEntryUnderMacosx(file))) {
        forks.source = Source::DoubleUnderMacosx;
    } else if ((forks.resourceFork = resourceForkAttribute(path))) {
        forks.source = Source::ExtendedAttribute;
    }

    // A container holds the data fork as well.
    if (std::optional<ResourceFork::MacBinaryForks> macBinaryForks = ResourceFork::macBinary(forks.dataFork)) {
        forks.dataFork = std::move(macBinaryForks->dataFork);
        // A fork found outside the file wins over the one in the container, but the data fork is
        // unwrapped either way. A container with no resource bytes gives an empty fork here, not
        // an unset one.
        if (!forks.resourceFork) {
            forks.resourceFork = std::move(macBinaryForks->resourceFork);
            forks.source = Source::MacBinary;
        }
    } else if (forks.dataFork.size() >= 4 && be32(forks.dataFork.constData()) == SingleMagic) {
        // The resource entry has to be taken before the next statement replaces the container
        // bytes with the data entry. Without a data entry the data fork becomes empty.
        if (!forks.resourceFork && (forks.resourceFork = ResourceFork::appleEntry(forks.dataFork, 2)))
            forks.source = Source::SingleFile;
        forks.dataFork = ResourceFork::appleEntry(forks.dataFork, 1).value_or(QByteArray());
    }
    return forks;
}

} // namespace

ResourceFork::Forks ResourceFork::read(const QString &path)
{
    // A file larger than the memory left is one that cannot be read: the allocation that fails ends the
    // read, never the program, and what it had taken is freed.
    try {
        return readForks(path);
    } catch (const std::bad_alloc &) {
        // The caller sees the same result as for a file that could not be opened: `readable` is
        // false and there are no forks.
        return Forks();
    }
}
