#pragma once

// Builders of the older platform's files for the tests: classic resource forks, the single and double
// containers, MacBinary II files, and Plus-format files with their "Pfld" resource.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace OldFiles {

/// Resources of one type, in map order.
struct ResourceType
{
    QByteArray type; ///< four characters
    QList<QByteArray> resources;
};

/// A classic resource fork: 256-byte header area, the data, then the map.
QByteArray resourceFork(const QList<ResourceType> &types);
/// A "Pfld" resource's data for `names` (Mac OS Roman bytes each), with the count N = names + 1 unless
/// `count` is given.
QByteArray pfld(const QList<QByteArray> &names, int count = -1);
/// A fork holding one "Pfld" resource for the names.
QByteArray plusFork(const QList<QByteArray> &names);

/// The double form (0x00051607) with the resource fork as entry 2.
QByteArray appleDouble(const QByteArray &resourceFork);
/// The single form (0x00051600) with both forks.
QByteArray appleSingle(const QByteArray &dataFork, const QByteArray &resourceFork);
/// A MacBinary II file (header with its CRC, both forks padded to 128 bytes).
QByteArray macBinary(const QByteArray &name, const QByteArray &dataFork, const QByteArray &resourceFork);

/// The data fork of a Plus file: each record's lines joined with CR, each record ended by 0x06.
QByteArray plusRecords(const QList<QList<QByteArray>> &records);

bool writeFile(const QString &path, const QByteArray &bytes);
/// Writes a Plus-format file at `path`, its names in a "._name" companion beside it.
bool writePlusFile(const QString &path, const QList<QByteArray> &names, const QByteArray &dataFork);

} // namespace OldFiles
