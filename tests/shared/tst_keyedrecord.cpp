/*
 * Builds records and a collection from property-list dictionaries and checks what they write back.
 * The data function supplies rows of a dictionary to read, a change to make and the dictionary
 * expected, and the test function applies that change to a record built from the first. The
 * collection test mixes records with plain strings and compares the whole written map before and
 * after edits. The clock is frozen around each run, so a date stamped by the record can be
 * compared exactly.
 */
#include "data/HXKeyedCollectionData.h"
#include "data/HXKeyedRecordData.h"
#include "platform/HXClock.h"
#include "platform/HXPropertyList.h"

#include <QtTest>

using Collection = HXKeyedCollectionData<HXKeyedRecordData>;

namespace {

// Both instants are in UTC, the form in which dates are expected to be written.
const QDateTime stamp(QDate(2009, 3, 7), QTime(12, 30, 5), Qt::UTC);
const QDateTime fixedNow(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);

// The three dates differ (12:30:05, 12:31:05 and 12:32:05), so swapping two of them would show.
// "Unknown" stands for a key the record has no constant for and must survive the round trip. The
// viewing user is present but empty, which is not the same as missing.
QVariantMap completeRecord(const QString &identifier = QStringLiteral("ID-1"))
{
    return QVariantMap { { HXKeyedRecordData::RecordIdentifierKey, identifier },
        { HXKeyedRecordData::RecordNameKey, QStringLiteral("Name") }, { HXKeyedRecordData::NeedsSyncKey, false },
        { HXKeyedRecordData::IsSumKey, true }, { HXKeyedRecordData::RecordCreatedDateKey, stamp },
        { HXKeyedRecordData::RecordModifiedDateKey, stamp.addSecs(60) },
        { HXKeyedRecordData::RecordViewedDateKey, stamp.addSecs(120) },
        { HXKeyedRecordData::RecordCreatedByKey, QStringLiteral("Ann") },
        { HXKeyedRecordData::RecordModifiedByKey, QStringLiteral("Bob") },
        { HXKeyedRecordData::RecordViewedByKey, QString() }, { QStringLiteral("Unknown"), QVariantList { 1, 2 } } };
}

// An invalid value removes the key. A QVariant holding an empty QString is still valid, so passing
// QString() stores an empty string. The map is taken by value, which leaves the caller's copy
// unchanged.
QVariantMap with(QVariantMap map, const QString &key, const QVariant &value)
{
    if (value.isValid())
        map.insert(key, value);
    else
        map.remove(key);
    return map;
}

} // namespace

class TestKeyedRecord : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each data row, not once for the class, so a row cannot inherit another row's
    // clock.
    void init() { HXClock::setNow(fixedNow); }
    void cleanup() { HXClock::reset(); }
    void dictionaryShowsEveryChange_data();
    void dictionaryShowsEveryChange();
    void collectionWritesEveryEntry();
};

// Rows carry this as an int, which spares the enum a metatype declaration for the test table.
enum Change { NoChange, SameNameAgain, NewName, NewDate, Modified, AdoptKey };

void TestKeyedRecord::dictionaryShowsEveryChange_data()
{
    QTest::addColumn<QVariantMap>("read");
    QTest::addColumn<int>("change");
    QTest::addColumn<QVariantMap>("expected");
    QTest::addColumn<bool>("reused"); // the dictionary read is handed out as it is

    const QVariantMap complete = completeRecord();
    const QString name = HXKeyedRecordData::RecordNameKey;
    QTest::newRow("unchanged") << complete << int(NoChange) << complete << true;
    QTest::newRow("same name set again") << complete << int(SameNameAgain) << complete << true;
    QTest::newRow("new name") << complete << int(NewName) << with(complete, name, QStringLiteral("New")) << false;
    // The test sets this date as 01:04:05 at two hours behind UTC, which is 03:04:05 UTC, so the
    // expected value is fixedNow itself.
    QTest::newRow("new date") << complete << int(NewDate)
                              << with(complete, HXKeyedRecordData::RecordViewedDateKey, fixedNow) << false;
    // Three entries move together: the sync flag, the modification date and the modifying user.
    // The viewing and creation entries must stay as read.
    QTest::newRow("modified") << complete << int(Modified)
                              << with(with(with(complete, HXKeyedRecordData::NeedsSyncKey, true),
                                          HXKeyedRecordData::RecordModifiedDateKey, fixedNow),
                                     HXKeyedRecordData::RecordModifiedByKey, HXKeyedRecordData::loginUserName())
                              << false;
    QTest::newRow("empty identifier given the key")
        << with(complete, HXKeyedRecordData::RecordIdentifierKey, QString()) << int(AdoptKey)
        << with(complete, HXKeyedRecordData::RecordIdentifierKey, QStringLiteral("KEY")) << false;

    // Read values that are not written back as they were read.
    QTest::newRow("missing name") << with(complete, name, QVariant()) << int(NoChange)
                                  << with(complete, name, QStringLiteral("")) << false;
    // A missing user is filled in with the login name, while the empty one in the "unchanged" row
    // stays empty.
    QTest::newRow("missing user") << with(complete, HXKeyedRecordData::RecordViewedByKey, QVariant()) << int(NoChange)
                                  << with(complete, HXKeyedRecordData::RecordViewedByKey,
                                         HXKeyedRecordData::loginUserName())
                                  << false;
    QTest::newRow("missing flag") << with(complete, HXKeyedRecordData::IsSumKey, QVariant()) << int(NoChange)
                                  << with(complete, HXKeyedRecordData::IsSumKey, false) << false;
    // 13:30:05 at one hour ahead is the same instant as 12:30:05 UTC. It is still written anew in
    // UTC, so the dictionary read cannot be reused.
    QTest::newRow("date with an offset") << with(
        complete, HXKeyedRecordData::RecordCreatedDateKey, stamp.toOffsetFromUtc(3600))
                                         << int(NoChange) << complete << false;

    // Values of unexpected types are kept as read.
    const QVariantMap raw = with(with(complete, HXKeyedRecordData::NeedsSyncKey, qint64(1)),
        HXKeyedRecordData::RecordCreatedDateKey, QStringLiteral("yesterday"));
    QTest::newRow("unexpected types") << raw << int(NoChange) << raw << true;
    // A change to one entry must not convert the others: the integer flag and the text date are
    // still expected as read.
    QTest::newRow("unexpected types, new name")
        << raw << int(NewName) << with(raw, name, QStringLiteral("New")) << false;
}

void TestKeyedRecord::dictionaryShowsEveryChange()
{
    QFETCH(QVariantMap, read);
    QFETCH(int, change);
    QFETCH(QVariantMap, expected);

    HXKeyedRecordData record(read);
    switch (Change(change)) {
    case NoChange:
        break;
    case SameNameAgain:
        // Setting an equal name must not count as a change, or the row's expected reuse would
        // fail.
        record.setName(record.name());
        break;
    case NewName:
        record.setName(QStringLiteral("New"));
        break;
    case NewDate:
        record.setViewedDate(fixedNow.toOffsetFromUtc(-7200));
        break;
    case Modified:
        record.modified();
        break;
    case AdoptKey:
        record.adoptCollectionKey(QStringLiteral("KEY"));
        break;
    }
    const QVariantMap written = record.dictionary();
    QVERIFY2(HXPropertyList::strictEqual(written, expected), HXPropertyList::writeXml(written).constData());
    // Checked apart from the values because QDateTime equality compares instants: 13:30:05+01:00
    // equals 12:30:05 UTC.
    for (const QVariant &value : written) {
        if (value.typeId() == QMetaType::QDateTime)
            QCOMPARE(value.toDateTime().timeSpec(), Qt::UTC);
    }
    // Writing changes nothing: a second dictionary is the same.
    QVERIFY(HXPropertyList::strictEqual(record.dictionary(), written));
    QFETCH(bool, reused);
    // Tests for shared storage, not equal content. A rebuilt map with the same entries gives
    // false, so this tells reuse from an equal copy.
    QCOMPARE(written.isSharedWith(*record.savedData()), reused);
}

void TestKeyedRecord::collectionWritesEveryEntry()
{
    // Enough records that the hash's order is not the keys' order.
    QVariantMap read;
    for (int i = 0; i < 200; ++i) {
        // Evaluated left to right: i = 1 gives 919, then 9190, hence "ID-09190"; i = 2 gives
        // "ID-08380". 7919 shares no factor with 1000, so the 200 keys are distinct, and they all
        // end in 0. The keys ending in 5 below therefore cannot collide with them.
        const QString key = QStringLiteral("ID-%1").arg(i * 7919 % 1000 * 10, 5, 10, QLatin1Char('0'));
        read.insert(key, completeRecord(key));
    }
    read.insert(QStringLiteral("ID-05005"), QStringLiteral("not a record"));
    read.insert(QStringLiteral("ID-05015"), QStringLiteral("not a record either"));
    read.insert(QStringLiteral("ID-05025"), with(completeRecord(), HXKeyedRecordData::RecordIdentifierKey, QVariant()));

    Collection collection(read);
    // Of the 203 entries read, the two strings are not counted as records, yet they must still
    // appear in the written dictionary.
    QCOMPARE(collection.count(), 201);
    QVariantMap expected = read;
    // The record read without an identifier takes the key it was stored under.
    expected.insert(QStringLiteral("ID-05025"), completeRecord(QStringLiteral("ID-05025")));
    QVERIFY(HXPropertyList::strictEqual(collection.dictionary(), expected));

    // A record stored under the key of an entry that is not a record takes its place; a changed
    // record is written changed.
    auto record = std::make_shared<HXKeyedRecordData>(completeRecord(QStringLiteral("ID-05015")));
    collection.setRecord(record, QStringLiteral("ID-05015"));
    // The greatest key is one of the generated ones, since "ID-09190" already sorts after the
    // three added by hand. It therefore names a record, and the lookup below has something to
    // return.
    const QString changed = read.lastKey();
    // The record is changed in place without being stored again, so the collection has to pick up
    // the new name when it writes.
    collection.recordForIdentifier(changed)->setName(QStringLiteral("Changed"));
    expected.insert(QStringLiteral("ID-05015"), completeRecord(QStringLiteral("ID-05015")));
    expected.insert(
        changed, with(completeRecord(changed), HXKeyedRecordData::RecordNameKey, QStringLiteral("Changed")));
    QVERIFY(HXPropertyList::strictEqual(collection.dictionary(), expected));
}

// No GUI application is needed here, so a core application is enough.
QTEST_GUILESS_MAIN(TestKeyedRecord)
#include "tst_keyedrecord.moc"
