/*
 * Builds images of old file formats in memory, numbers stored high byte first, and writes them to
 * disk on request. The inner helpers append or patch 16- and 32-bit values, and resourceFork()
 * uses them to lay out resource data followed by a map that points back into it. The container
 * builders wrap finished forks. writePlusFile() runs the whole chain: names become a resource,
 * that a fork, and that a double container beside the data file.
 */
#include "olddatafiles_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace OldFiles {

namespace {
// Overwrites four bytes that must exist already; append32() therefore grows the array first.
// 0x00051607 is stored as 00 05 16 07.
void put32(QByteArray &bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (24 - 8 * i));
}
void put16(QByteArray &bytes, qsizetype at, quint16 value)
{
    bytes[at] = char(value >> 8);
    bytes[at + 1] = char(value);
}
void append32(QByteArray &bytes, quint32 value)
{
    const qsizetype at = bytes.size();
    bytes.resize(at + 4);
    put32(bytes, at, value);
}
void append16(QByteArray &bytes, quint16 value)
{
    const qsizetype at = bytes.size();
    bytes.resize(at + 2);
    put16(bytes, at, value);
}
QByteArray padded(QByteArray bytes)
{
    // The outer remainder keeps full blocks as they are: 130 bytes get 126 zeros, 128 bytes get
    // none.
    bytes.append(QByteArray((128 - bytes.size() % 128) % 128, '\0'));
    return bytes;
}
// CRC-16 with polynomial 0x1021, start value 0 and the high bit first.
quint16 crc16(const QByteArray &bytes)
{
    quint16 crc = 0;
    for (char c : bytes) {
        crc ^= quint16(quint8(c)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}
QByteArray appleContainer(quint32 magic, const QList<QPair<quint32, QByteArray>> &entries)
{
    QByteArray bytes;
    append32(bytes, magic);
    append32(bytes, 0x00020000);
    bytes.append(QByteArray(16, '\0'));
    append16(bytes, quint16(entries.size()));
    // Data starts after the 26-byte header and 12 bytes for each entry, so with two entries the
    // first offset is 50.
    quint32 offset = quint32(bytes.size() + 12 * entries.size());
    for (const auto &[id, data] : entries) {
        append32(bytes, id);
        append32(bytes, offset);
        append32(bytes, quint32(data.size()));
        offset += quint32(data.size());
    }
    for (const auto &entry : entries)
        bytes.append(entry.second);
    return bytes;
}
} // namespace

QByteArray resourceFork(const QList<ResourceType> &types)
{
    QByteArray data;
    QList<QList<quint32>> offsets;
    for (const ResourceType &type : types) {
        offsets.append(QList<quint32>());
        for (const QByteArray &resource : type.resources) {
            // The offset is taken before the length word and counts from the start of the data.
            // After a first resource of 5 bytes at 0, the next one lies at 9.
            offsets.last().append(quint32(data.size()));
            append32(data, quint32(resource.size()));
            data.append(resource);
        }
    }
    QByteArray map(28, '\0');
    put16(map, 24, 28); // the type list follows the map's header
    QByteArray typeList;
    // The map stores its counts less one: a single type is written as 0.
    append16(typeList, quint16(types.size() - 1));
    QByteArray references;
    // Reference lists are located from the start of the type list, its two-byte count included.
    // With two types the first list is at 18; if it has one 12-byte reference, the second is at
    // 30.
    const qsizetype referencesStart = 2 + 8 * types.size();
    for (qsizetype t = 0; t < types.size(); ++t) {
        typeList.append(types.at(t).type.left(4));
        append16(typeList, quint16(types.at(t).resources.size() - 1));
        append16(typeList, quint16(referencesStart + references.size()));
        for (qsizetype r = 0; r < types.at(t).resources.size(); ++r) {
            append16(references, quint16(128 + r)); // id
            append16(references, 0xFFFF); // no name
            references.append('\0'); // attributes
            const quint32 offset = offsets.at(t).at(r);
            // The data offset has three bytes here, so a resource must start below 16 MiB.
            references.append(char(offset >> 16));
            references.append(char(offset >> 8));
            references.append(char(offset));
            append32(references, 0); // handle
        }
    }
    map.append(typeList);
    map.append(references);
    put16(map, 26, quint16(map.size())); // an empty name list at the end
    QByteArray fork(256, '\0');
    put32(fork, 0, 256);
    put32(fork, 4, quint32(256 + data.size()));
    put32(fork, 8, quint32(data.size()));
    put32(fork, 12, quint32(map.size()));
    fork.append(data);
    QByteArray mapWithHeader = map;
    // The map begins with a copy of the fork's 16-byte header. It fits into the 28 bytes reserved
    // above, so the offsets already stored stay right.
    for (int i = 0; i < 16; ++i)
        mapWithHeader[i] = fork.at(i);
    fork.append(mapWithHeader);
    return fork;
}

QByteArray pfld(const QList<QByteArray> &names, int count)
{
    QByteArray bytes;
    // A count from the caller is written as it is, even if it disagrees with the names.
    append16(bytes, quint16(count < 0 ? names.size() + 1 : count));
    for (const QByteArray &name : names) {
        bytes.append(char(quint8(name.size())));
        bytes.append(name);
    }
    return bytes;
}

QByteArray plusFork(const QList<QByteArray> &names)
{
    // The "STR " resource comes first, so a reader has to find "Pfld" by its type and not by its
    // place.
    return resourceFork({ { "STR ", { QByteArray("other") } }, { "Pfld", { pfld(names) } } });
}

QByteArray appleDouble(const QByteArray &resourceFork)
{
    // The 32 filler bytes of entry 9 move the fork to offset 82, which a reader must take from the
    // entry table.
    return appleContainer(0x00051607, { { 9, QByteArray(32, 'i') }, { 2, resourceFork } });
}

QByteArray appleSingle(const QByteArray &dataFork, const QByteArray &resourceFork)
{
    return appleContainer(0x00051600, { { 1, dataFork }, { 2, resourceFork } });
}

QByteArray macBinary(const QByteArray &name, const QByteArray &dataFork, const QByteArray &resourceFork)
{
    QByteArray header(128, '\0');
    header[1] = char(name.size());
    // Replacing as many bytes as are inserted keeps the header at 128. The name has room for 63
    // bytes before the type code at 65.
    header.replace(2, name.size(), name);
    header.replace(65, 8, "ZQ  QPLS");
    put32(header, 83, quint32(dataFork.size()));
    put32(header, 87, quint32(resourceFork.size()));
    header[122] = char(129);
    header[123] = char(129);
    // The CRC covers bytes 0 to 123, so it comes after the other header fields are set.
    put16(header, 124, crc16(header.left(124)));
    return header + padded(dataFork) + padded(resourceFork);
}

QByteArray plusRecords(const QList<QList<QByteArray>> &records)
{
    QByteArray bytes;
    for (const QList<QByteArray> &lines : records) {
        bytes.append(lines.join('\r'));
        bytes.append('\x06');
    }
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // flush() brings out a write error that buffering would hide until the file closes.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

bool writePlusFile(const QString &path, const QList<QByteArray> &names, const QByteArray &dataFork)
{
    const QFileInfo info(path);
    // The companion is written only after the data file succeeded.
    return writeFile(path, dataFork)
        && writeFile(info.absolutePath() + QStringLiteral("/._") + info.fileName(), appleDouble(plusFork(names)));
}

} // namespace OldFiles
