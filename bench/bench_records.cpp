// Builds the records of a 100,000-record datafile from its "Records" dictionary and writes them back,
// as opening and saving a large datafile does, and prints the times.
#include "categories/HXStringCategories.h"
#include "datafile/DatafileRecordsData.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

// Builds the dictionary untimed, then times three steps on it: constructing the collection,
// writing it back, and finding each record by identifier. The times are only printed; the exit
// code depends on the counts.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = 100000;

    // Records of about the size of those in a 185 MB datafile: ten fields and a few lines of text.
    QStringList fieldIds;
    // The same ten identifiers are used in every record, as the fields of one datafile would be.
    for (int f = 0; f < 10; ++f)
        fieldIds.append(HXStringCategories::universallyUniqueIdentifier());
    const QDateTime date(QDate(2010, 5, 6), QTime(7, 8, 9), Qt::UTC);
    QVariantMap records;
    for (int i = 0; i < count; ++i) {
        // Serves both as the key in the dictionary and as the record's own identifier, and the
        // lookups below search by that key.
        const QString id = HXStringCategories::universallyUniqueIdentifier();
        QVariantMap fields;
        for (const QString &fieldId : fieldIds)
            fields.insert(fieldId, QStringLiteral("value %1 of field %2").arg(i).arg(fieldId.left(8)));
        records.insert(id,
            QVariantMap {
                { QStringLiteral("RecordIdentifier"), id },
                { QStringLiteral("RecordName"), QString() },
                { QStringLiteral("NeedsSync"), false },
                { QStringLiteral("IsSum"), false },
                { QStringLiteral("RecordCreatedDate"), date },
                { QStringLiteral("RecordModifiedDate"), date },
                { QStringLiteral("RecordViewedDate"), date },
                { QStringLiteral("RecordCreatedBy"), QStringLiteral("Ann Example") },
                { QStringLiteral("RecordModifiedBy"), QStringLiteral("Ann Example") },
                { QStringLiteral("RecordViewedBy"), QStringLiteral("Ann Example") },
                { QStringLiteral("Fields"), fields },
                { QStringLiteral("TextString"),
                    QStringLiteral("Some free-form text of record %1.\nA second line.").arg(i) },
                { QStringLiteral("TextRTFD"), QByteArray("") },
            });
    }

    QElapsedTimer timer;
    timer.start();
    // The constructor does all the work measured here; the source dictionary was finished before
    // the timer started.
    const DatafileRecordsData collection(records);
    const qint64 readMs = timer.elapsed();

    timer.restart();
    // Kept until the end, so its size can be checked and freeing it does not count in the time.
    const QVariantMap written = collection.dictionary();
    const qint64 writeMs = timer.elapsed();

    timer.restart();
    int found = 0;
    // Walks the source dictionary rather than the collection, so a record lost while building
    // shows up as a lower count.
    for (auto it = records.constBegin(); it != records.constEnd(); ++it)
        found += collection.recordForIdentifier(it.key()) ? 1 : 0;
    const qint64 lookupMs = timer.elapsed();

    std::printf("records: %d\n", collection.count());
    std::printf("build from the Records dictionary: %lld ms\n", static_cast<long long>(readMs));
    std::printf("write back to a dictionary:        %lld ms\n", static_cast<long long>(writeMs));
    std::printf("look up every record:              %lld ms (%d found)\n", static_cast<long long>(lookupMs), found);
    // Succeeds only when all 100,000 records were both written back and found.
    return written.size() == count && found == count ? 0 : 1;
}
