/*
 * Merges a phone's copy into a datafile in memory and checks the outcome, without windows or a
 * network. Each test builds its two sides from short strings such as "a*=9 b=2" and, after a
 * merge, turns the datafile back into such a string for comparison. The merge tests also check
 * what must not change: the order of untouched records, their dates, and the state that a revert
 * brings back. The last test first stores the mark of a cut-off exchange in the user defaults,
 * reads it back and applies it to both sides; that has to happen before the merge, which then
 * works on matched identifiers.
 */
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "platform/HXUserDefaults.h"
#include "sync/RecordMerger.h"
#include "sync/UnconfirmedExchange.h"

#include <QtTest>

namespace {

// One fixed time for the created and modified dates, so that a merge which stamps a record with
// the current time is noticed.
const QDateTime stamp(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC);

// One side of a merge from a short description: records in catalog order as "id", "id=value" or
// "id*=value" ("*": changed since the last exchange). The value goes into the side's first field and
// into the free-form text; "id" alone has neither.
struct Side {
    // The three parts are shared pointers because the catalog is built on the other two. side()
    // hands out bare pointers, so a Side must outlive any merger made from it.
    std::shared_ptr<DatafileSettingsData> settings;
    std::shared_ptr<DatafileRecordsData> records;
    std::shared_ptr<SubsetSortedData> catalog;

    Side(const QString &description, const QStringList &fieldIdentifiers)
        : settings(std::make_shared<DatafileSettingsData>())
        , records(std::make_shared<DatafileRecordsData>())
    {
        QVariantList fields;
        for (const QString &id : fieldIdentifiers) {
            // The default definition gets a fixed identifier in place of its own, so tests can
            // name fields as "F1" or "G1".
            QVariantMap definition = DatafileSettingsData::newFieldDefinition(id);
            definition.insert(QStringLiteral("Identifier"), id);
            fields.append(definition);
        }
        settings->setFields(fields);
        QVariantList catalogArray;
        // For "b*=8" the part before "=" is "b*": the star sets the changed flag and is removed,
        // leaving the identifier "b" and the value "8". A bare "a*" has no "=", so it is a changed
        // record with neither field nor text.
        for (const QString &token : description.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            QString id = token.section(QLatin1Char('='), 0, 0);
            const bool changed = id.endsWith(QLatin1Char('*'));
            id.remove(QLatin1Char('*'));
            auto record = std::make_shared<RecordData>();
            record->setIdentifier(id);
            record->setCreatedDate(stamp);
            record->setModifiedDate(stamp);
            if (token.contains(QLatin1Char('='))) {
                const QString value = token.section(QLatin1Char('='), 1);
                record->fields().insert(fieldIdentifiers.first(), value);
                record->setTextString(QStringLiteral("text ") + value);
            }
            record->setNeedsSync(changed);
            records->setRecord(record, id);
            // Every entry starts out selected, which is why the tests can expect the selected
            // count to equal the full count.
            catalogArray.append(QVariantMap{ { QStringLiteral("Identifier"), id },
                { QStringLiteral("CurrentlySelected"), true }, { QStringLiteral("PreviouslySelected"), true } });
        }
        // The catalog comes last because it is built from the finished records and settings.
        catalog = SubsetSortedData::catalogWithSortedArray(catalogArray, records, {}, settings);
    }
    RecordMerger::Side side() const { return { settings.get(), records.get(), catalog.get() }; }

    // The datafile in catalog order as "id:value", new records (unknown identifiers) as "new:value".
    QString describe(const QSet<QString> &known) const
    {
        QStringList out;
        for (int i = 0; i < catalog->count(); ++i) {
            const QString id = catalog->identifierAtIndex(i);
            const auto record = records->recordForIdentifier(id);
            // Reads the field "F1", so this describes a datafile side; the phone's sides use "G1".
            // A catalog entry without a record shows as "?" and makes the comparison fail.
            const QString value = record ? record->fieldValue(QStringLiteral("F1")) : QStringLiteral("?");
            out.append((known.contains(id) ? id : QStringLiteral("new")) + QLatin1Char(':') + value);
        }
        return out.join(QLatin1Char(' '));
    }
};

// Has to be taken before the merge: afterwards, an identifier that is not in this set marks a
// record that the merge brought in.
QSet<QString> identifiersOf(const Side &side)
{
    QSet<QString> ids;
    for (int i = 0; i < side.catalog->count(); ++i)
        ids.insert(side.catalog->identifierAtIndex(i));
    return ids;
}

} // namespace

class TestRecordMerger : public QObject
{
    Q_OBJECT

private slots:
    void merge_data();
    void merge();
    void overwriteTouchesOnlyTextAndValues();
    void resetSyncFlagsClearsEveryRecord();
    void unconfirmedExchange_data();
    void unconfirmedExchange();
};

// The last column counts deletions that were refused. newRecordLocation 0 places a new record
// after its neighbour on the phone, and 1 places it at the beginning.
void TestRecordMerger::merge_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("phoneDeleted");
    QTest::addColumn<int>("newRecordLocation");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("conflicts");
    QTest::addColumn<int>("refused");

    QTest::newRow("changed on the phone overwrites") << "a=1 b=2" << "a*=9 b=2" << "" << 0 << "a:9 b:2" << "" << 0;
    // Without the star the phone's record is ignored altogether: a keeps 1 although the phone has
    // 9, and z is not added although the datafile lacks it.
    QTest::newRow("unchanged on the phone does nothing") << "a=1" << "a=9 z=7" << "" << 0 << "a:1" << "" << 0;
    // "a*" counts as changed but carries no value, and a missing value must not erase the one
    // here.
    QTest::newRow("a value the phone lacks is kept") << "a=1" << "a*" << "" << 0 << "a:1" << "" << 0;
    // a and b are flagged on both sides, so they keep their values here and are reported as "b a",
    // the order of the phone's catalog. c is flagged on the phone alone and becomes 7.
    QTest::newRow("changed on both sides is a conflict, in the phone's order")
        << "a*=1 b*=2 c=3" << "b*=8 a*=9 c*=7" << "" << 0 << "a:1 b:2 c:7" << "b a" << 0;
    // n follows a on the phone and is placed after a. m follows n, whose identifier the datafile
    // does not know, so m has no place to attach to and goes to the end.
    QTest::newRow("two new records in a row") << "a=1 b=2" << "a=1 n*=5 m*=6 b=2" << "" << 0
                                               << "a:1 new:5 b:2 new:6" << "" << 0;
    // The first entry on the phone has no record before it, so there is nothing to place it after.
    QTest::newRow("a new first entry goes to the end") << "a=1" << "n*=5 a=1" << "" << 0 << "a:1 new:5" << "" << 0;
    // Each new record goes to the very front in turn: first 5, then 6 before it, which reverses
    // the phone's order.
    QTest::newRow("new records at the beginning") << "a=1 b=2" << "a=1 n*=5 m*=6" << "" << 1
                                                  << "new:6 new:5 a:1 b:2" << "" << 0;
    QTest::newRow("new after a record the desktop deleted goes to the end")
        << "a=1 b=2" << "x=1 n*=5" << "" << 0 << "a:1 b:2 new:5" << "" << 0;
    QTest::newRow("a record deleted on the desktop and changed on the phone comes back new")
        << "a=1" << "a=1 gone*=4" << "" << 0 << "a:1 new:4" << "" << 0;
    // The phone deleted b and c. b was changed here, so the change outweighs the deletion; c was
    // not and is removed.
    QTest::newRow("deletions only where the desktop did not change")
        << "a=1 b*=2 c=3" << "a=1" << "b c" << 0 << "a:1 b:2" << "" << 0;
    QTest::newRow("the only record stays") << "a=1" << "" << "a" << 0 << "a:1" << "" << 1;
    // Deletions are taken in order: a goes, which leaves b as the only record, and its deletion is
    // refused and counted. A merge never empties the datafile in these cases.
    QTest::newRow("the last of several stays") << "a=1 b=2" << "" << "a b" << 0 << "b:2" << "" << 1;
    QTest::newRow("conflicts and deletions together") << "a*=1 b=2 c=3" << "a*=9 c=3" << "b" << 0 << "a:1 c:3" << "a" << 0;
}

void TestRecordMerger::merge()
{
    QFETCH(QString, desktop);
    QFETCH(QString, phone);
    QFETCH(QString, phoneDeleted);
    QFETCH(int, newRecordLocation);
    QFETCH(QString, expected);
    QFETCH(QString, conflicts);
    QFETCH(int, refused);

    Side datafile(desktop, { QStringLiteral("F1"), QStringLiteral("F2") });
    // The sides use different field identifiers, as a datafile and a phone's copy may. Values are
    // therefore carried by position, G1 to F1 and G2 to F2.
    Side copy(phone, { QStringLiteral("G1"), QStringLiteral("G2") });
    datafile.settings->setNewRecordLocation(newRecordLocation);
    // Two earlier deletions wait on this side. The merge has to empty the list, and a revert has
    // to bring both back.
    datafile.settings->setDeletedIdentifiers({ QStringLiteral("old1"), QStringLiteral("old2") });
    copy.settings->setDeletedIdentifiers(phoneDeleted.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    const QSet<QString> known = identifiersOf(datafile);
    // Taken as plain data before the merge, so the comparison after the revert does not look at
    // the same live objects twice.
    const QVariantMap recordsBefore = datafile.records->dictionary();
    const QVariantList catalogBefore = datafile.catalog->sortedArrayPropertyList();

    RecordMerger merger(datafile.side(), copy.side());
    const RecordMerger::Result result = merger.merge();

    QCOMPARE(datafile.describe(known), expected);
    QCOMPARE(result.conflicts.join(QLatin1Char(' ')), conflicts);
    QCOMPARE(result.refusedDeletions, refused);
    QVERIFY(datafile.settings->deletedIdentifiers().isEmpty());
    // Records and catalog agree, every entry is selected, and no merged record is left flagged.
    QCOMPARE(datafile.records->count(), datafile.catalog->count());
    QCOMPARE(datafile.catalog->countSelected(), datafile.catalog->count());
    for (int i = 0; i < datafile.catalog->count(); ++i) {
        const QString id = datafile.catalog->identifierAtIndex(i);
        const auto record = datafile.records->recordForIdentifier(id);
        QVERIFY(record);
        if (result.changed.contains(id))
            QVERIFY(!record->needsSync());
        // Records that were here before keep the fixed date even when their values were
        // overwritten. New records are left out of this check.
        if (known.contains(id))
            QCOMPARE(record->modifiedDate(), stamp);
    }
    // The copy is only read.
    QCOMPARE(copy.catalog->count(), phone.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());

    // An exchange that cannot be completed puts everything back, the cleared flags too.
    RecordMerger::resetSyncFlags(*datafile.catalog, *datafile.records);
    merger.revert();
    QCOMPARE(datafile.records->dictionary(), recordsBefore);
    QCOMPARE(datafile.catalog->sortedArrayPropertyList(), catalogBefore);
    QCOMPARE(datafile.catalog->countSelected(), datafile.catalog->count());
    QCOMPARE(datafile.settings->deletedIdentifiers(), QStringList({ QStringLiteral("old1"), QStringLiteral("old2") }));
}

void TestRecordMerger::overwriteTouchesOnlyTextAndValues()
{
    // Three fields here meet two on the phone. F1 receives a value, F2 has a partner without a
    // value, and F3 has no partner at all; the last two must keep what they hold.
    Side datafile(QStringLiteral("a=1"), { QStringLiteral("F1"), QStringLiteral("F2"), QStringLiteral("F3") });
    Side copy(QStringLiteral("a*=9"), { QStringLiteral("G1"), QStringLiteral("G2") });
    auto local = datafile.records->recordForIdentifier(QStringLiteral("a"));
    const auto remote = copy.records->recordForIdentifier(QStringLiteral("a"));
    local->fields().insert(QStringLiteral("F2"), QStringLiteral("kept"));
    local->fields().insert(QStringLiteral("F3"), QStringLiteral("beyond the phone's fields"));
    local->setNeedsSync(true);
    // Gives the phone's record a different creation date, so that copying it over would show in
    // the checks below.
    remote->setCreatedDate(stamp.addDays(3));
    const QVariantMap before = local->dictionary();

    RecordMerger::overwriteRecord(*local, datafile.settings->fields(), *remote, copy.settings->fields());

    QCOMPARE(local->textString(), QStringLiteral("text 9"));
    QCOMPARE(local->fieldValue(QStringLiteral("F1")), QStringLiteral("9"));
    QCOMPARE(local->fieldValue(QStringLiteral("F2")), QStringLiteral("kept"));
    QCOMPARE(local->fieldValue(QStringLiteral("F3")), QStringLiteral("beyond the phone's fields"));
    QVERIFY(!local->needsSync());
    QCOMPARE(local->createdDate(), stamp);
    QCOMPARE(local->modifiedDate(), stamp);
    QCOMPARE(local->identifier(), QStringLiteral("a"));
    QVariantMap after = local->dictionary();
    // After the three keys that may change are taken out, the rest of the record must equal its
    // earlier state. This also catches a change to a key that has no check of its own here.
    for (const QString &key : { QStringLiteral("Fields"), QStringLiteral("TextString"), QStringLiteral("NeedsSync") }) {
        after.remove(key);
    }
    QVariantMap expected = before;
    for (const QString &key : { QStringLiteral("Fields"), QStringLiteral("TextString"), QStringLiteral("NeedsSync") })
        expected.remove(key);
    QCOMPARE(after, expected);
}

void TestRecordMerger::resetSyncFlagsClearsEveryRecord()
{
    Side datafile(QStringLiteral("a*=1 b*=2 c=3"), { QStringLiteral("F1") });
    // b leaves the selection but stays in the catalog. Clearing just the selected records would
    // leave its flag set, and it would count as changed in the next exchange.
    datafile.catalog->omitIdentifier(QStringLiteral("b"), true);
    RecordMerger::resetSyncFlags(*datafile.catalog, *datafile.records);
    for (const QString &id : { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") })
        QVERIFY(!datafile.records->recordForIdentifier(id)->needsSync());
}

void TestRecordMerger::unconfirmedExchange_data()
{
    // "added": what the cut-off exchange brought in, as "phone>here" pairs; "changedHere": the records
    // whose change here it never delivered.
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("phoneDeleted");
    QTest::addColumn<QString>("added");
    QTest::addColumn<QString>("changedHere");
    QTest::addColumn<int>("matched");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("conflicts");

    // n is matched to h and m to k, which gives 2 matches. Without the pairs, both would be added
    // a second time under new identifiers. c is unflagged and stays out.
    QTest::newRow("the phone's records already here are matched, not added again")
        << "a=1 h=5 k=6" << "a=1 n*=5 c=3 m*=6" << "" << "n>h m>k" << "" << 2 << "a:1 h:5 k:6" << "";
    // The match lets the phone's later value 7 land in h instead of creating another record.
    QTest::newRow("changed on the phone since, matched and overwritten")
        << "a=1 h=5" << "a=1 n*=7" << "" << "n>h" << "" << 1 << "a:1 h:7" << "";
    // b carries no flag in the datafile, but the mark says its change was never delivered. Flagged
    // again, it becomes a conflict; otherwise 8 would overwrite it without notice.
    QTest::newRow("an undelivered change here meets the phone's change as a conflict")
        << "a=1 b=2" << "a=1 b*=8" << "" << "" << "b" << 0 << "a:1 b:2" << "b";
    QTest::newRow("an undelivered change here stays when the phone deletes it")
        << "a=1 b=2" << "a=1" << "b" << "" << "b" << 0 << "a:1 b:2" << "";
    // The phone deleted n, a name unknown here. Through the pair the deletion reaches h. The match
    // count stays 0, as n is no longer among the phone's records.
    QTest::newRow("added, then deleted on the phone") << "a=1 h=5" << "a=1" << "n" << "n>h" << "" << 0 << "a:1" << "";
    // The copy already uses h, so the pair has nothing to match and the change arrives in the
    // ordinary way.
    QTest::newRow("a copy that received the datafile keeps its identifiers")
        << "a=1 h=5" << "a=1 h*=6" << "" << "n>h" << "" << 0 << "a:1 h:6" << "";
    // h is gone from this side, so the pair leads nowhere and n is treated like any other new
    // record.
    QTest::newRow("a record no longer here comes in new") << "a=1" << "a=1 n*=5" << "" << "n>h" << "" << 0
                                                          << "a:1 new:5" << "";
}

void TestRecordMerger::unconfirmedExchange()
{
    QFETCH(QString, desktop);
    QFETCH(QString, phone);
    QFETCH(QString, phoneDeleted);
    QFETCH(QString, added);
    QFETCH(QString, changedHere);
    QFETCH(int, matched);
    QFETCH(QString, expected);
    QFETCH(QString, conflicts);

    Side datafile(desktop, { QStringLiteral("F1") });
    Side copy(phone, { QStringLiteral("G1") });
    copy.settings->setDeletedIdentifiers(phoneDeleted.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    RecordMerger::Result cutOff;
    // "n>h" is split into the phone's identifier n and the one it received here, h.
    for (const QString &pair : added.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        cutOff.added.append({ pair.section(QLatin1Char('>'), 0, 0), pair.section(QLatin1Char('>'), 1) });
    cutOff.flaggedHere = changedHere.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The row's name is part of the key, so marks stored for different rows do not meet in the
    // shared defaults.
    const QString syncID = QStringLiteral("PAIR-") + QString::fromLatin1(QTest::currentDataTag());
    UnconfirmedExchange written;
    written.add(cutOff);
    QVERIFY(written.store(syncID));
    // What the next exchange reads is what was written to disk.
    HXUserDefaults::standardUserDefaults().reload();
    const UnconfirmedExchange mark = UnconfirmedExchange::load(syncID);
    QCOMPARE(mark.added(), written.added());
    QCOMPARE(mark.changedHere(), cutOff.flaggedHere);

    const QSet<QString> known = identifiersOf(datafile);
    // Works on both sides directly, which is why it must run before the merge and why the copy's
    // records and catalog are compared for agreement afterwards.
    QCOMPARE(mark.applyTo(datafile.side(), copy.side()), matched);
    RecordMerger merger(datafile.side(), copy.side());
    const RecordMerger::Result result = merger.merge();
    QCOMPARE(datafile.describe(known), expected);
    QCOMPARE(result.conflicts.join(QLatin1Char(' ')), conflicts);
    QCOMPARE(copy.records->count(), copy.catalog->count());
    QCOMPARE(copy.catalog->countSelected(), copy.catalog->count());

    QVERIFY(UnconfirmedExchange::clear(syncID));
    // The reload makes sure that the removal reached the disk, not just the defaults in memory.
    HXUserDefaults::standardUserDefaults().reload();
    QVERIFY(UnconfirmedExchange::load(syncID).isEmpty());
}

QTEST_MAIN(TestRecordMerger)
#include "tst_recordmerger.moc"
