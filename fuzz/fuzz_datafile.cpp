// A user's datafile through DatafileFile::read: the records and the catalog's entries made on the reading
// threads, then the settings, records and catalog built from them. The input is the whole file, or, after
// a first byte 0x01, goes among the records of a datafile large enough to be read in pieces (the next two
// bytes choose where). Whatever is read must write and read back to the same contents.
#include "FuzzAbort.h"

#include "datafile/DatafileFile.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/SubsetSortedData.h"
#include "platform/HXPropertyList.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QThreadPool>

#include <cstdint>
#include <cstdio>
#include <unistd.h>

namespace {

using namespace Qt::StringLiterals;

struct Template
{
    QByteArray bytes;
    qsizetype recordsFrom = 0; // the first record's key line
    qsizetype recordsTo = 0; // the end of the records' dictionary
};

// Records of three fields and a paragraph, under settings that define the fields and sort by the first,
// with a stored catalog: just over the size that is read in pieces.
const Template &documentTemplate()
{
    static const Template made = [] {
        const QStringList fieldIds { u"F-NAME"_s, u"F-CITY"_s, u"F-PHONE"_s };
        QVariantList definitions;
        for (const QString &id : fieldIds)
            definitions.append(QVariantMap { { u"Identifier"_s, id }, { u"Name"_s, id.mid(2) }, { u"Width"_s, 120.0 } });
        const QString paragraph = u"Met at the fair; call back after the holidays about the order & the invoice. "_s.repeated(8);
        const QDateTime stamp(QDate(2009, 3, 7), QTime(12, 30, 5), Qt::UTC);
        QVariantMap records;
        QVariantList catalog;
        for (int i = 0; i < 1500; ++i) {
            const QString id = u"R%1"_s.arg(i, 5, 10, QLatin1Char('0'));
            records.insert(id,
                QVariantMap { { u"RecordIdentifier"_s, id }, { u"RecordCreatedDate"_s, stamp },
                    { u"RecordModifiedDate"_s, stamp }, { u"RecordCreatedBy"_s, u"Ann"_s },
                    { u"Fields"_s,
                        QVariantMap { { fieldIds[0], u"Name %1"_s.arg(1500 - i) }, { fieldIds[1], u"City"_s },
                            { fieldIds[2], u"555-%1"_s.arg(i) } } },
                    { u"TextString"_s, u"Record %1. "_s.arg(i) + paragraph } });
            catalog.append(QVariantMap { { u"Identifier"_s, id }, { u"Selected"_s, i % 3 != 0 } });
        }
        const QVariantMap settings { { u"Fields"_s, definitions }, { u"TextName"_s, u"Notes"_s },
            { u"DeletedRecords"_s, QVariantList { u"R99999"_s } } };
        Template t;
        t.bytes = HXPropertyList::writeXml(QVariantMap {
            { u"Settings"_s, settings }, { u"Records"_s, records }, { u"Catalog"_s, catalog } });
        const qsizetype recordsKey = t.bytes.indexOf("<key>Records</key>");
        t.recordsFrom = t.bytes.indexOf("\n\t\t<key>", recordsKey) + 1;
        t.recordsTo = t.bytes.indexOf("\n\t</dict>", t.recordsFrom) + 1;
        if (recordsKey < 0 || t.bytes.size() < 1024 * 1024 + 4096)
            std::abort(); // not a template that is read in pieces
        return t;
    }();
    return made;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// What the editor asks of the contents as it opens them.
void use(const DatafileFile::Contents &contents)
{
    DatafileSettingsData &settings = *contents.settings;
    settings.fields();
    settings.deletedIdentifiers();
    settings.criteria();
    settings.basicViewPrintInfo();
    settings.listViewPrintInfo();
    settings.textName();
    settings.titleField();
    settings.mostRecentRecord();
    SubsetSortedData &catalog = *contents.catalog;
    for (const QString &identifier : catalog.selectedIdentifiers()) {
        FUZZ_REQUIRE(catalog.isSelectedIdentifier(identifier), "a selected identifier is not selected");
        catalog.catalogDictionaryWithIdentifier(identifier);
    }
}

// Writes the contents to a file of their own and reads them back into `back`; answers the bytes written.
QByteArray roundTrip(const DatafileFile::Contents &contents, DatafileFile::Contents *back)
{
    static const QString again = QStringLiteral("/tmp/fuzz-datafile-%1-again.qmx").arg(::getpid());
    const QVariantMap root = DatafileFile::contentsDictionary(*contents.settings, *contents.records, *contents.catalog);
    QString error;
    if (!DatafileFile::writeContentsDictionary(again, root, &error))
        std::abort();
    if (!DatafileFile::read(again, back, &error)) {
        std::fprintf(stderr, "what was read does not read back: %s\n", qPrintable(error));
        std::abort();
    }
    return HXPropertyList::writeXml(root);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    QThreadPool::globalInstance()->setMaxThreadCount(4);
    documentTemplate();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray document;
    if (size >= 3 && data[0] == 0x01) {
        const Template &t = documentTemplate();
        const qsizetype span = t.recordsTo - t.recordsFrom;
        const qsizetype at = t.recordsFrom + (qsizetype(data[1]) << 8 | data[2]) * span / 65536;
        document = t.bytes;
        document.insert(at, reinterpret_cast<const char *>(data + 3), qsizetype(size - 3));
    } else {
        document = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    }

    static const QString path = u"/tmp/fuzz-datafile-%1.qmx"_s.arg(::getpid());
    if (!writeFile(path, document))
        std::abort();
    DatafileFile::Contents contents;
    QString error;
    if (!DatafileFile::read(path, &contents, &error)) {
        FUZZ_REQUIRE(!error.isEmpty(), "a datafile refused without a reason");
        return 0;
    }
    use(contents);

    // The contents write and read back to the same records and catalog. An open selects every record, the
    // stored selection becoming the previous one, so the second round gives what the first read back.
    DatafileFile::Contents back;
    const QByteArray once = roundTrip(contents, &back);
    FUZZ_REQUIRE(back.records->count() == contents.records->count(), "records lost or gained on a round");
    FUZZ_REQUIRE(back.catalog->count() == contents.catalog->count(), "catalog entries lost or gained on a round");
    DatafileFile::Contents third;
    const QByteArray twice = roundTrip(back, &third);
    const QByteArray thrice = HXPropertyList::writeXml(
        DatafileFile::contentsDictionary(*third.settings, *third.records, *third.catalog));
    if (twice != thrice) {
        writeFile(path + QStringLiteral(".twice"), twice);
        writeFile(path + QStringLiteral(".thrice"), thrice);
        std::fprintf(stderr, "the contents changed on a round: see %s.twice and .thrice\n", qPrintable(path));
        std::abort();
    }
    contents.catalog->sort();
    return 0;
}
