#pragma once

// The big datafile the benchmarks of opening, saving and launching share.
#include "categories/HXStringCategories.h"
#include "datafile/DatafileFile.h"
#include "platform/HXPropertyList.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

namespace BenchFixtures {

using namespace Qt::StringLiterals;

/// `count` records of ten fields, a paragraph of free-form text and every stamp of a record, as the
/// editor writes them, under settings that define the ten fields.
inline QVariantMap tenFieldDatafileRoot(int count)
{
    QStringList fieldIdentifiers;
    QVariantList definitions;
    for (int f = 0; f < 10; ++f) {
        fieldIdentifiers.append(HXStringCategories::universallyUniqueIdentifier());
        definitions.append(QVariantMap { { u"Identifier"_s, fieldIdentifiers.last() },
            { u"Name"_s, u"Field %1"_s.arg(f + 1) }, { u"Width"_s, 150.0 } });
    }
    const QString paragraph
        = u"The quick brown fox jumps over the lazy dog while the committee discusses next year's budget; "
          "the garden needs watering before the weekend, and somebody should call the plumber soon."_s;
    const QDateTime stamp = QDateTime(QDate(2009, 3, 7), QTime(12, 30, 5), Qt::UTC);
    const QString user = u"Ann Example"_s;
    QVariantMap records;
    for (int i = 0; i < count; ++i) {
        const QString identifier = HXStringCategories::universallyUniqueIdentifier();
        QVariantMap fields;
        for (int f = 0; f < 10; ++f)
            fields.insert(fieldIdentifiers.at(f), u"Value %1 of %2"_s.arg(f + 1).arg(i + 1));
        records.insert(identifier,
            QVariantMap { { u"RecordIdentifier"_s, identifier }, { u"RecordName"_s, QString() },
                { u"NeedsSync"_s, false }, { u"IsSum"_s, false }, { u"RecordCreatedDate"_s, stamp },
                { u"RecordModifiedDate"_s, stamp }, { u"RecordViewedDate"_s, stamp }, { u"RecordCreatedBy"_s, user },
                { u"RecordModifiedBy"_s, user }, { u"RecordViewedBy"_s, user }, { u"Fields"_s, fields },
                { u"TextString"_s, u"Record %1. "_s.arg(i + 1) + paragraph }, { u"TextRTFD"_s, QByteArray() } });
    }
    return QVariantMap { { u"Settings"_s, QVariantMap { { u"Fields"_s, definitions } } }, { u"Records"_s, records } };
}

/// Writes `count` such records at `path`, read and written back by the datafile writer so that the file
/// holds what the program itself writes (a catalog, "DataFormat").
inline bool writeTenFieldDatafile(const QString &path, int count, QString *error)
{
    DatafileFile::Contents contents;
    return HXPropertyList::writeFile(path, tenFieldDatafileRoot(count), error)
        && DatafileFile::read(path, &contents, error)
        && DatafileFile::write(path, *contents.settings, *contents.records, *contents.catalog, error);
}

/// What `--generate <path> <count>` does where the datafile is written as the program writes it: the
/// exit code, 1 with the reason on standard error when it cannot.
inline int generateAsTheProgramWrites(const QString &path, int count)
{
    QString error;
    if (!writeTenFieldDatafile(path, count, &error)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }
    return 0;
}

/// Runs this program again as `--generate <path> <count>`, so that the memory the generating takes is
/// not counted in the caller's peak.
inline bool generateInChild(const QString &path, int count)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), { u"--generate"_s, path, QString::number(count) });
    return child.waitForFinished(-1) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

} // namespace BenchFixtures
