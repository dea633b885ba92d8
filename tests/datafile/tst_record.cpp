/*
 * Builds records and record collections from property-list dictionaries, reads or changes them
 * through their accessors, and compares what dictionary() gives back with what went in. Most
 * comparisons use HXPropertyList::strictEqual, because the type of a value matters as much as its
 * content: an integer 1 must not come back as true. The clock is frozen before a test and released
 * after it, so default dates and stamps can be compared exactly. Collections hand out shared
 * record pointers, and several tests change a record through such a pointer and then look for the
 * change in the collection's written form. The last two tests go through real files and have
 * Python read them, so that the result does not depend on the project's own reader.
 */
#include "datafile/DatafileRecordsData.h"
#include "datafile/RecordData.h"
#include "platform/HXAssert.h"
#include "platform/HXClock.h"
#include "platform/HXPropertyList.h"
#include "platform/HXSystemInfo.h"
#include "plist_python.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A whole second in UTC. The tests run the clock 789 ms past it, so a date that equals this
// constant has lost its milliseconds. The file tests also spell the same moment out as
// 2024-03-05T14:30:15, so the two must change together.
const QDateTime fixedNow(QDate(2024, 3, 5), QTime(14, 30, 15), Qt::UTC);
// QUARL_FIXTURES_DIR has to be a quoted string literal supplied by the build, since it is joined
// to the rest of the path by literal concatenation.
const QString recordsFixture = QStringLiteral(QUARL_FIXTURES_DIR "/datafile/records.plist");
// These five identifiers are the keys under which the fixture file stores its records, so the file
// and the constants must be kept in step.
const QString plainId = QStringLiteral("11111111-1111-1111-1111-111111111111");
const QString extrasId = QStringLiteral("22222222-2222-2222-2222-222222222222");
const QString badFieldsId = QStringLiteral("33333333-3333-3333-3333-333333333333");
const QString oddValuesId = QStringLiteral("44444444-4444-4444-4444-444444444444");
const QString noIdentifierId = QStringLiteral("55555555-5555-5555-5555-555555555555");

// One thousand million seconds after the Unix epoch. It lies far from fixedNow, so a date taken
// from the dictionary cannot be mistaken for one filled in by default.
const QDateTime readDate(QDate(2001, 9, 9), QTime(1, 46, 40), Qt::UTC);

// Gives a dictionary with all thirteen record keys, each in the type a record expects. The three
// dates lie 60 seconds apart and the three user names differ, so an accessor that reads its
// neighbour's key gives a wrong answer rather than a lucky one. Tests that need an odd record
// start from this and replace or remove single keys.
QVariantMap fullRecordDictionary(const QString &identifier)
{
    return {
        { QStringLiteral("RecordIdentifier"), identifier },
        { QStringLiteral("RecordName"), QStringLiteral("Name") },
        { QStringLiteral("NeedsSync"), true },
        { QStringLiteral("IsSum"), false },
        { QStringLiteral("RecordCreatedDate"), readDate },
        { QStringLiteral("RecordModifiedDate"), readDate.addSecs(60) },
        { QStringLiteral("RecordViewedDate"), readDate.addSecs(120) },
        { QStringLiteral("RecordCreatedBy"), QStringLiteral("Ann") },
        { QStringLiteral("RecordModifiedBy"), QStringLiteral("Bob") },
        { QStringLiteral("RecordViewedBy"), QStringLiteral("Cy") },
        { QStringLiteral("Fields"), QVariantMap { { QStringLiteral("F1"), QStringLiteral("one") } } },
        { QStringLiteral("TextString"), QStringLiteral("text") },
        { QStringLiteral("TextRTFD"), QByteArray("rtfd") },
    };
}

} // namespace

// Qt Test finds the private slots by name: a slot ending in _data fills the table for the slot
// without that ending, and init() and cleanup() run around each row, so no row inherits the clock
// of the one before.
class TestRecord : public QObject
{
    Q_OBJECT

private slots:
    // The additional 789 ms are there to be cut off: a record created now must carry 14:30:15.000
    // and not 14:30:15.789.
    void init() { HXClock::setNow(fixedNow.addMSecs(789)); }
    // The clock is shared by the whole process, so a frozen or advanced time would otherwise
    // outlive the test that set it.
    void cleanup() { HXClock::reset(); }

    void newRecordHasTheThirteenKeys_data();
    void newRecordHasTheThirteenKeys();
    void newRecordDefaults();
    void missingKeysTakeTheDefaultsOfTheMoment();
    void unexpectedValuesAreWrittenBackUntouched_data();
    void unexpectedValuesAreWrittenBackUntouched();
    void settersReplaceUnexpectedValues();
    void modifiedAndViewedStampToTheSecond();
    void fieldsAreTheRecordsOwnMap();
    void recordMadeWhileReadingWritesAsRead_data();
    void recordMadeWhileReadingWritesAsRead();
    void collectionKeysAndLookups();
    void recordWithoutIdentifierTakesItsCollectionKey_data();
    void recordWithoutIdentifierTakesItsCollectionKey();
    void collectionKeepsEntriesThatAreNotRecords();
    void collectionFromNoDictionaryIsAProgrammingError();
    void descriptions();
    void fileRoundTripKeepsEveryRecordAsRead();
    void changesAndNewRecordsReachTheFile();
};

void TestRecord::newRecordHasTheThirteenKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("type");
    // The row's type is the one found in the dictionary, not the one an accessor returns. Thirteen
    // distinct keys here, together with the size check in the test, leave no room for an
    // additional key in a new record.
    const QList<QPair<const char *, int>> keys = {
        { "RecordIdentifier", QMetaType::QString },
        { "RecordName", QMetaType::QString },
        { "NeedsSync", QMetaType::Bool },
        { "IsSum", QMetaType::Bool },
        { "RecordCreatedDate", QMetaType::QDateTime },
        { "RecordModifiedDate", QMetaType::QDateTime },
        { "RecordViewedDate", QMetaType::QDateTime },
        { "RecordCreatedBy", QMetaType::QString },
        { "RecordModifiedBy", QMetaType::QString },
        { "RecordViewedBy", QMetaType::QString },
        { "Fields", QMetaType::QVariantMap },
        { "TextString", QMetaType::QString },
        { "TextRTFD", QMetaType::QByteArray },
    };
    for (const auto &[key, type] : keys)
        QTest::newRow(key) << QString::fromLatin1(key) << type;
}

void TestRecord::newRecordHasTheThirteenKeys()
{
    QFETCH(QString, key);
    QFETCH(int, type);
    const QVariantMap dictionary = RecordData::record()->dictionary();
    QCOMPARE(dictionary.size(), 13);
    QVERIFY(dictionary.contains(key));
    QCOMPARE(dictionary.value(key).typeId(), type);
}

void TestRecord::newRecordDefaults()
{
    const RecordDataPtr record = RecordData::record();
    // Upper-case hexadecimal in groups of 8, 4, 4, 4 and 12, which makes 36 characters with the
    // four hyphens.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                .match(record->identifier())
                .hasMatch());
    QVERIFY(RecordData::record()->identifier() != record->identifier());
    QCOMPARE(record->name(), QString());
    QVERIFY(!record->needsSync());
    QVERIFY(!record->isSum());
    // Dates are UTC and to the second, all three the same instant.
    QCOMPARE(record->createdDate(), fixedNow);
    // Needed besides the comparison above, because QDateTime equality compares instants: the same
    // moment expressed in local time would pass it.
    QCOMPARE(record->createdDate().timeSpec(), Qt::UTC);
    QCOMPARE(record->modifiedDate(), fixedNow);
    QCOMPARE(record->viewedDate(), fixedNow);
    QCOMPARE(record->createdBy(), HXSystemInfo::fullUserName());
    QCOMPARE(record->modifiedBy(), record->createdBy());
    QCOMPARE(record->viewedBy(), record->createdBy());
    QVERIFY(record->fields().isEmpty());
    QCOMPARE(record->textString(), QString());
    QVERIFY(record->textRTFD().isEmpty());
    // A record created from nothing has no dictionary it was read from, so savedData() is null
    // here; callers must test it before they dereference it.
    QVERIFY(!record->savedData());
}

void TestRecord::missingKeysTakeTheDefaultsOfTheMoment()
{
    // Only the name is supplied, so the remaining accessors have to fall back to what a new record
    // would get: a generated identifier of 36 characters, the current time and the current user.
    const RecordData record(QVariantMap { { QStringLiteral("RecordName"), QStringLiteral("N") } });
    QCOMPARE(record.name(), QStringLiteral("N"));
    QCOMPARE(record.identifier().size(), 36);
    QCOMPARE(record.createdDate(), fixedNow);
    QCOMPARE(record.viewedDate(), fixedNow);
    QCOMPARE(record.modifiedBy(), HXSystemInfo::fullUserName());
    QVERIFY(record.fields().isEmpty());
    QCOMPARE(record.textString(), QString());

    const QVariantMap full = fullRecordDictionary(QStringLiteral("ID-1"));
    const RecordData read(full);
    QCOMPARE(read.modifiedDate(), readDate.addSecs(60));
    QCOMPARE(read.viewedBy(), QStringLiteral("Cy"));
    QVERIFY(read.needsSync());
    QCOMPARE(read.fieldValue(QStringLiteral("F1")), QStringLiteral("one"));
    // With all keys present and well typed, no default may slip in: the written dictionary must
    // match the one read in both values and types.
    QVERIFY(HXPropertyList::strictEqual(read.dictionary(), full));
}

// Each row puts one value into an otherwise complete dictionary. Two rows add a key that records
// do not know, which gives fourteen keys; the others replace a known key's value with one of
// another type, or with a dictionary whose members have the wrong type.
void TestRecord::unexpectedValuesAreWrittenBackUntouched_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("unknown key") << QStringLiteral("Color") << QVariant(QStringLiteral("red"));
    QTest::newRow("unknown nested") << QStringLiteral(
        "Extra") << QVariant(QVariantList { qint64(1), QVariantMap { { QStringLiteral("a"), true } } });
    QTest::newRow("fields not a dictionary") << QStringLiteral("Fields") << QVariant(QStringLiteral("oops"));
    QTest::newRow("field value not a string")
        << QStringLiteral("Fields")
        << QVariant(QVariantMap { { QStringLiteral("F1"), qint64(42) }, { QStringLiteral("F2"), QVariantList() } });
    QTest::newRow("date as string") << QStringLiteral("RecordCreatedDate") << QVariant(QStringLiteral("yesterday"));
    // The integer 1 could be used as a flag, but it has to be written as the integer 1, since
    // turning it into a boolean would change the file without any edit by the user.
    QTest::newRow("flag as integer") << QStringLiteral("NeedsSync") << QVariant(qint64(1));
    QTest::newRow("name as number") << QStringLiteral("RecordName") << QVariant(2.5);
    QTest::newRow("user as data") << QStringLiteral("RecordViewedBy") << QVariant(QByteArray("x"));
    QTest::newRow("text as array") << QStringLiteral("TextString") << QVariant(QVariantList { QStringLiteral("a") });
    QTest::newRow("rich text as string") << QStringLiteral("TextRTFD") << QVariant(QStringLiteral("{\\rtf1}"));
    QTest::newRow("identifier as number") << QStringLiteral("RecordIdentifier") << QVariant(qint64(7));
}

void TestRecord::unexpectedValuesAreWrittenBackUntouched()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QVariantMap dictionary = fullRecordDictionary(QStringLiteral("ID-1"));
    dictionary.insert(key, value);

    const RecordData record(dictionary);
    // The accessors give a safe view of what cannot be used as read.
    if (key == QLatin1String("Fields") && value.typeId() != QMetaType::QVariantMap)
        QVERIFY(record.fields().isEmpty());
    // F2 is absent in most rows and an array in one of them. Neither can be shown as text, and
    // both read as an empty string instead of failing.
    QCOMPARE(record.fieldValue(QStringLiteral("F2")), QString());
    QVERIFY(record.createdDate().isValid());
    QVERIFY(!record.identifier().isNull());

    // This comes after the accessors have run, so it also shows that asking for a usable view does
    // not convert the stored value.
    QVERIFY(HXPropertyList::strictEqual(record.dictionary(), dictionary));
}

// An unexpected value survives until its own key is changed. Four keys are spoiled here, three of
// them are then changed, directly or through modified(), and the fourth is only read.
void TestRecord::settersReplaceUnexpectedValues()
{
    QVariantMap dictionary = fullRecordDictionary(QStringLiteral("ID-1"));
    dictionary.insert(QStringLiteral("Fields"), QStringLiteral("oops"));
    dictionary.insert(QStringLiteral("RecordModifiedDate"), QStringLiteral("later"));
    dictionary.insert(QStringLiteral("NeedsSync"), QStringLiteral("YES"));
    dictionary.insert(QStringLiteral("TextString"), qint64(12));

    RecordData record(dictionary);
    QVERIFY(record.needsSync()); // "YES" reads true, as the platform's string rules say
    QCOMPARE(record.textString(), QStringLiteral("12"));
    // fields() hands out the record's own map, and because "oops" is not a dictionary that map
    // starts empty. Inserting F1 therefore makes Fields a dictionary with this single entry, and
    // the string is gone from the written form.
    record.fields().insert(QStringLiteral("F1"), QStringLiteral("new"));
    // One call covers two of the spoiled keys: it stamps the modified date over "later" and sets
    // the sync flag, which turns the string "YES" into a real boolean.
    record.modified();
    const QVariantMap written = record.dictionary();
    QVERIFY(HXPropertyList::strictEqual(
        written.value(QStringLiteral("Fields")), QVariantMap { { QStringLiteral("F1"), QStringLiteral("new") } }));
    QVERIFY(HXPropertyList::strictEqual(written.value(QStringLiteral("RecordModifiedDate")), fixedNow));
    QVERIFY(HXPropertyList::strictEqual(written.value(QStringLiteral("NeedsSync")), true));
    // The text was read as "12" above but not set, so the integer stays an integer in the written
    // form.
    QVERIFY(HXPropertyList::strictEqual(written.value(QStringLiteral("TextString")), qint64(12)));
}

void TestRecord::modifiedAndViewedStampToTheSecond()
{
    RecordData record(fullRecordDictionary(QStringLiteral("ID-1")));
    // Both values are set beforehand so that the two calls can be told apart: viewed() must leave
    // them alone, while modified() must overwrite them with true and the current user.
    record.setNeedsSync(false);
    record.setModifiedBy(QStringLiteral("Someone"));
    // Moves the frozen clock on by 100 seconds to 14:31:55.789, so the stamp expected from
    // viewed() is 14:31:55.
    HXClock::advance(100);
    record.viewed();
    QCOMPARE(record.viewedDate(), fixedNow.addSecs(100));
    QCOMPARE(record.viewedBy(), HXSystemInfo::fullUserName());
    QVERIFY(!record.needsSync());
    QCOMPARE(record.modifiedBy(), QStringLiteral("Someone"));

    HXClock::advance(5);
    record.modified();
    // The advances add up: 100 and then 5 seconds give 14:32:00.789, stamped as 14:32:00 with no
    // milliseconds. The created date further down must still be the one that was read.
    QCOMPARE(record.modifiedDate(), fixedNow.addSecs(105));
    QCOMPARE(record.modifiedDate().time().msec(), 0);
    QCOMPARE(record.modifiedBy(), HXSystemInfo::fullUserName());
    QVERIFY(record.needsSync());
    QCOMPARE(record.createdDate(), readDate);
}

void TestRecord::fieldsAreTheRecordsOwnMap()
{
    DatafileRecordsData records(
        QVariantMap { { QStringLiteral("ID-1"), fullRecordDictionary(QStringLiteral("ID-1")) } });
    // The pointer shares ownership of the record inside the collection. Edits made through it need
    // no call back into the collection: the next dictionary() and the next lookup both see them,
    // which is how several holders can work on one record.
    const RecordDataPtr held = records.recordForIdentifier(QStringLiteral("ID-1"));
    QVERIFY(held);
    held->fields()[QStringLiteral("F9")] = QStringLiteral("nine");
    held->setTextString(QStringLiteral("changed"));

    const QVariantMap written = records.dictionary().value(QStringLiteral("ID-1")).toMap();
    QCOMPARE(
        written.value(QStringLiteral("Fields")).toMap().value(QStringLiteral("F9")), QVariant(QStringLiteral("nine")));
    QCOMPARE(written.value(QStringLiteral("TextString")), QVariant(QStringLiteral("changed")));
    QCOMPARE(
        records.recordForIdentifier(QStringLiteral("ID-1"))->fieldValue(QStringLiteral("F9")), QStringLiteral("nine"));
}

// Crosses eight ways a record can look when read with six things that can happen to it afterwards,
// giving 48 rows. The odd shapes matter because a record made during reading drops keys it can
// rebuild and must know which ones it cannot.
void TestRecord::recordMadeWhileReadingWritesAsRead_data()
{
    QTest::addColumn<QVariantMap>("read");
    QTest::addColumn<QString>("change");

    const QVariantMap full = fullRecordDictionary(QStringLiteral("KEY-1"));
    // An invalid QVariant stands for "take this key out", so one helper serves both for replacing
    // a value and for making it missing.
    auto with = [&full](const QString &key, const QVariant &value) {
        QVariantMap d = full;
        if (value.isValid())
            d.insert(key, value);
        else
            d.remove(key);
        return d;
    };
    QVariantMap unexpected = with(QStringLiteral("NeedsSync"), qint64(1));
    unexpected.insert(QStringLiteral("Fields"), QStringLiteral("oops"));
    unexpected.insert(QStringLiteral("RecordViewedDate"), QStringLiteral("yesterday"));
    unexpected.insert(QStringLiteral("TextRTFD"), QStringLiteral("{\\rtf1}"));
    // QVariantMap is ordered by key, so AUnknown sorts before every known key and ZUnknown after
    // them, which tests merging at both ends. The last entry is 03:46:40 at two hours east of UTC,
    // the same instant as readDate, so only its offset can be lost.
    const QVariantMap reads[] = { full, with(QStringLiteral("AUnknown"), QStringLiteral("kept")),
        with(QStringLiteral("ZUnknown"), QVariantList { true }), unexpected,
        with(QStringLiteral("RecordIdentifier"), QVariant()), with(QStringLiteral("RecordIdentifier"), qint64(7)),
        QVariantMap { { QStringLiteral("RecordName"), QStringLiteral("only a name") } },
        with(QStringLiteral("RecordCreatedDate"),
            QDateTime(QDate(2001, 9, 9), QTime(3, 46, 40), Qt::OffsetFromUTC, 7200)) };
    // Matched with the array above by position: a new read needs its name at the same index.
    const char *names[] = { "complete", "unknown key first", "unknown key last", "unexpected types", "no identifier",
        "identifier not a string", "most keys missing", "date not in UTC" };
    for (size_t i = 0; i < std::size(reads); ++i)
        for (const char *change : { "none", "name", "field", "fields", "text", "modified" })
            QTest::addRow("%s, %s", names[i], change) << reads[i] << QString::fromLatin1(change);
}

void TestRecord::recordMadeWhileReadingWritesAsRead()
{
    // A record made by the reading lets go of the keys it holds itself; it writes what a record made
    // from the whole dictionary writes, before and after any change.
    QFETCH(QVariantMap, read);
    QFETCH(QString, change);
    const DatafileRecordsData whole(QVariantMap { { QStringLiteral("KEY-1"), read } });
    QVariant entry = QVariantMap(read);
    entry.detach();
    QString key = QStringLiteral("KEY-1");
    // Both arguments are variables because the entry that comes out of this call, not the
    // dictionary read, is what the second collection is built from. The key has to come back
    // unchanged.
    DatafileRecordsData::recordForEntry(key, entry);
    QCOMPARE(key, QStringLiteral("KEY-1"));
    const DatafileRecordsData made(QVariantMap { { QStringLiteral("KEY-1"), entry } });
    const RecordDataPtr a = whole.recordForIdentifier(QStringLiteral("KEY-1"));
    const RecordDataPtr b = made.recordForIdentifier(QStringLiteral("KEY-1"));
    QVERIFY(a && b && a != b);
    // Proves that the shorter path was really taken: the record made while reading has kept fewer
    // keys than it was given, even when it was given nothing but a name. Without this check the
    // comparison below could pass with two records built the same way.
    QVERIFY(b->savedData()->size() < read.size());
    // The two records are separate objects, so the same change is made to both. For "none" no
    // branch applies. "modified" gives equal stamps because the clock stands still.
    for (const RecordDataPtr &record : { a, b }) {
        if (change == QLatin1String("name"))
            record->setName(QStringLiteral("New"));
        else if (change == QLatin1String("field"))
            record->fields()[QStringLiteral("F2")] = QStringLiteral("two");
        else if (change == QLatin1String("fields"))
            record->setFields({ { QStringLiteral("F3"), QStringLiteral("three") } });
        else if (change == QLatin1String("text"))
            record->setTextString(QStringLiteral("new text"));
        else if (change == QLatin1String("modified"))
            record->modified();
    }
    const QVariantMap expected = whole.dictionary();
    const QVariantMap written = made.dictionary();
    QVERIFY2(HXPropertyList::strictEqual(written, expected), HXPropertyList::writeXml(written).constData());
    // Compares the serialised text as well, so a difference that appears only when the dictionary
    // is written out is caught too.
    QCOMPARE(HXPropertyList::writeXml(written), HXPropertyList::writeXml(expected));
    // The dictionary made is kept: the next write of an unchanged record shares it, as it shares the
    // dictionary read.
    const QVariantMap again = b->dictionary();
    QVERIFY(HXPropertyList::strictEqual(again, written.value(QStringLiteral("KEY-1"))));
    // Sharing means that both maps use the same storage, so no copy was made. It also shows that
    // savedData() is complete again after a write, although it was smaller than the dictionary
    // read a moment ago. A changed record is left out of this check.
    if (change == QLatin1String("none"))
        QVERIFY(again.isSharedWith(*b->savedData()));
    QVERIFY(HXPropertyList::strictEqual(made.dictionary(), expected));
}

void TestRecord::collectionKeysAndLookups()
{
    DatafileRecordsData records;
    const RecordDataPtr a = RecordData::record();
    const RecordDataPtr b = RecordData::record();
    records.setRecord(a, a->identifier());
    records.setRecord(b, QStringLiteral("other key"));
    // A null key and a null record are both ignored: b keeps its place under "other key" and the
    // count stays at two.
    records.setRecord(b, QString());
    records.setRecord(nullptr, QStringLiteral("none"));
    QCOMPARE(records.count(), 2);
    QCOMPARE(records.identifierForRecord(a), a->identifier());
    QCOMPARE(records.identifierForRecord(b), QStringLiteral("other key"));
    // A record that is not in the collection has no key, which is reported as a null string.
    QVERIFY(records.identifierForRecord(RecordData::record()).isNull());
    QVERIFY(!records.recordForIdentifier(QString()));
    QVERIFY(!records.recordForIdentifier(QStringLiteral("missing")));
    // The result follows the order of the request, not the order of the keys or of insertion.
    QCOMPARE(records.recordsForIdentifiers({ QStringLiteral("other key"), a->identifier() }),
        (QList<RecordDataPtr> { b, a }));
    // Unlike identifierForRecord(), which gave "other key" for b, this returns the identifiers the
    // records carry themselves. The two agree only when a record is stored under its own
    // identifier.
    QCOMPARE(records.identifiersForRecords({ b, a }), (QStringList { b->identifier(), a->identifier() }));

    // The written form is keyed by the collection key.
    const QVariantMap written = records.dictionary();
    // QVariantMap lists its keys in ascending order, so the expected list is sorted the same way
    // before the two are compared.
    QStringList expected { a->identifier(), QStringLiteral("other key") };
    expected.sort();
    QCOMPARE(written.keys(), expected);
    QCOMPARE(written.value(QStringLiteral("other key")).toMap().value(QStringLiteral("RecordIdentifier")),
        QVariant(b->identifier()));

    // The record is found by the object itself, since its key differs from its identifier. The two
    // calls after it pass null values and must leave a in place.
    records.removeRecord(b);
    records.removeRecord(nullptr);
    records.removeRecordForIdentifier(QString());
    QCOMPARE(records.allRecords(), QList<RecordDataPtr> { a });
    records.removeRecordForIdentifier(a->identifier());
    QCOMPARE(records.count(), 0);
}

void TestRecord::recordWithoutIdentifierTakesItsCollectionKey_data()
{
    // An invalid value in the first column means that the key is left out of the dictionary. The
    // second column is what must be written back under RecordIdentifier, which can differ from
    // what identifier() answers.
    QTest::addColumn<QVariant>("identifier");
    QTest::addColumn<QVariant>("written");
    QTest::newRow("missing") << QVariant() << QVariant(QStringLiteral("KEY-1"));
    QTest::newRow("empty") << QVariant(QStringLiteral("")) << QVariant(QStringLiteral("KEY-1"));
    QTest::newRow("not a string") << QVariant(qint64(5)) << QVariant(qint64(5));
}

void TestRecord::recordWithoutIdentifierTakesItsCollectionKey()
{
    QFETCH(QVariant, identifier);
    QFETCH(QVariant, written);
    QVariantMap dictionary = fullRecordDictionary(QString());
    dictionary.remove(QStringLiteral("RecordIdentifier"));
    if (identifier.isValid())
        dictionary.insert(QStringLiteral("RecordIdentifier"), identifier);

    const DatafileRecordsData records(QVariantMap { { QStringLiteral("KEY-1"), dictionary } });
    const RecordDataPtr record = records.recordForIdentifier(QStringLiteral("KEY-1"));
    QVERIFY(record);
    // Holds even in the row where the stored identifier is the integer 5: the accessor answers
    // KEY-1 while the written dictionary keeps the 5.
    QCOMPARE(record->identifier(), QStringLiteral("KEY-1"));
    QCOMPARE(records.identifierForRecord(record), QStringLiteral("KEY-1"));
    // A value that was read stays as read; a missing one is written as the key.
    const QVariantMap back = records.dictionary().value(QStringLiteral("KEY-1")).toMap();
    QVERIFY(HXPropertyList::strictEqual(back.value(QStringLiteral("RecordIdentifier")), written));
}

void TestRecord::collectionKeepsEntriesThatAreNotRecords()
{
    const QVariantMap dictionary {
        { QStringLiteral("ID-1"), fullRecordDictionary(QStringLiteral("ID-1")) },
        { QStringLiteral("junk"), QStringLiteral("not a record") },
    };
    const DatafileRecordsData records(dictionary);
    // Only real records are counted or can be looked up, but the other entry is carried along so
    // that writing the collection does not lose it.
    QCOMPARE(records.count(), 1);
    QVERIFY(!records.recordForIdentifier(QStringLiteral("junk")));
    QVERIFY(HXPropertyList::strictEqual(records.dictionary(), dictionary));
}

void TestRecord::collectionFromNoDictionaryIsAProgrammingError()
{
    // Lets a failed assertion be counted instead of ending the test process. The variable is not
    // cleared again, so it stays set for the tests that run afterwards in this process.
    qputenv("HX_ASSERT_NO_ABORT", "1");
    // The counter belongs to the process, so the test measures the increase and does not assume
    // that it starts at zero.
    const int before = HXAssertionHandler::failureCount();
    DatafileRecordsData records;
    records.initWithDictionary(QVariant());
    QCOMPARE(HXAssertionHandler::failureCount(), before + 1);
    QCOMPARE(records.count(), 0);
    // A failed initialisation leaves an empty collection that can still be filled, and the valid
    // dictionary adds no further failure.
    records.initWithDictionary(
        QVariantMap { { QStringLiteral("ID-1"), fullRecordDictionary(QStringLiteral("ID-1")) } });
    QCOMPARE(HXAssertionHandler::failureCount(), before + 1);
    QCOMPARE(records.count(), 1);
}

void TestRecord::descriptions()
{
    RecordData record(fullRecordDictionary(QStringLiteral("ID-1")));
    QCOMPARE(record.description(), QStringLiteral("RecordData ID-1: name = Name"));
    QCOMPARE(record.searchableString(), QStringLiteral("Name"));
    // Apart from the identifier this dictionary equals the first one, so here the order is decided
    // by ID-1 against ID-2.
    const RecordData later(fullRecordDictionary(QStringLiteral("ID-2")));
    QCOMPARE(record.compare(later), -1);
    QCOMPARE(later.compare(record), 1);
    QCOMPARE(record.compare(record), 0);
    DatafileRecordsData records;
    QCOMPARE(records.description(), QStringLiteral("DatafileRecordsData: contains 0 records"));
}

void TestRecord::fileRoundTripKeepsEveryRecordAsRead()
{
    if (PlistPython::python().isEmpty())
        QSKIP("python3 is not installed");
    HXPropertyList::ReadError error;
    const QVariant root = HXPropertyList::readFile(recordsFixture, &error);
    QVERIFY2(root.isValid(), qPrintable(error.message));
    const DatafileRecordsData records(root.toMap());
    QCOMPARE(records.count(), 5);

    // Safe views of what the file holds in unexpected types.
    const RecordDataPtr badFields = records.recordForIdentifier(badFieldsId);
    QVERIFY(badFields->fields().isEmpty());
    QVERIFY(badFields->needsSync());
    // The file stores the string 'yesterday' for this date, which cannot be read as one, so the
    // accessor answers with the frozen current time.
    QCOMPARE(badFields->viewedDate(), fixedNow);
    const RecordDataPtr oddValues = records.recordForIdentifier(oddValuesId);
    QCOMPARE(oddValues->fieldValue(QStringLiteral("F-NAME")), QStringLiteral("42"));
    QCOMPARE(oddValues->fieldValue(QStringLiteral("F-LIST")), QString());
    QCOMPARE(oddValues->fieldValue(QStringLiteral("F-TEXT")), QStringLiteral("ok"));
    const RecordDataPtr plain = records.recordForIdentifier(plainId);
    // 1,234,567,890 seconds after the Unix epoch, a value that would be off by whole hours if the
    // reader applied a local time zone.
    QCOMPARE(plain->createdDate(), QDateTime(QDate(2009, 2, 13), QTime(23, 31, 30), Qt::UTC));
    QCOMPARE(plain->textString(), QStringLiteral("Line one\nLine two\u2028after a line separator"));
    QCOMPARE(records.recordForIdentifier(noIdentifierId)->identifier(), noIdentifierId);

    QTemporaryDir dir;
    const QString written = dir.filePath(QStringLiteral("records.plist"));
    QString writeError;
    QVERIFY2(HXPropertyList::writeFile(written, records.dictionary(), &writeError), qPrintable(writeError));

    // Each record becomes one line of text that names the type of every value, for example "str
    // 'Ann'" or "bool True", so comparing the strings compares types as well.
    const QHash<QString, QString> before = PlistPython::read(recordsFixture);
    const QHash<QString, QString> after = PlistPython::read(written);
    QCOMPARE(before.size(), 5);
    QCOMPARE(after.size(), 5);
    for (const QString &id : { plainId, extrasId, badFieldsId, oddValuesId })
        QCOMPARE(after.value(id), before.value(id));
    // The record without an identifier gains the key it is stored under, and nothing else changes.
    QString expected = before.value(noIdentifierId);
    // The Python text lists keys in sorted order, and RecordIdentifier belongs directly before
    // RecordModifiedBy, so the expected text is made by inserting it at that point.
    expected.replace(QStringLiteral(", RecordModifiedBy:"),
        QStringLiteral(", RecordIdentifier: str '%1', RecordModifiedBy:").arg(noIdentifierId));
    QCOMPARE(after.value(noIdentifierId), expected);
    // With true as second argument only key names and types are listed. The repaired record must
    // therefore have the same shape as the plain one, whatever its values are.
    QCOMPARE(
        PlistPython::read(written, true).value(noIdentifierId), PlistPython::read(recordsFixture, true).value(plainId));
}

void TestRecord::changesAndNewRecordsReachTheFile()
{
    if (PlistPython::python().isEmpty())
        QSKIP("python3 is not installed");
    DatafileRecordsData records(HXPropertyList::readFile(recordsFixture).toMap());
    // A second holder of the same record changes it in place.
    const RecordDataPtr held = records.recordForIdentifier(plainId);
    held->fields()[QStringLiteral("F-NEW")] = QStringLiteral("added");
    held->modified();
    // The file has something other than a dictionary under Fields for this record. Setting the
    // fields replaces that value, while the record's other odd values must stay.
    records.recordForIdentifier(badFieldsId)->setFields({ { QStringLiteral("F-NAME"), QStringLiteral("fixed") } });
    const RecordDataPtr added = RecordData::record();
    records.setRecord(added, added->identifier());

    QTemporaryDir dir;
    const QString written = dir.filePath(QStringLiteral("records.plist"));
    QVERIFY(HXPropertyList::writeFile(written, records.dictionary()));
    const QHash<QString, QString> after = PlistPython::read(written);
    const QString plain = after.value(plainId);
    // The whole braced text is matched, so the two old fields must still be there and nothing else
    // may have been added besides F-NEW, which sorts between them.
    QVERIFY2(plain.contains(QStringLiteral("Fields: {F-NAME: str 'Ann', F-NEW: str 'added', F-PHONE: str '555 0100'}")),
        qPrintable(plain));
    // Stamped at the clock's time, to the second, in UTC; the flag stays a boolean.
    QVERIFY2(plain.contains(QStringLiteral("RecordModifiedDate: date 2024-03-05T14:30:15,")), qPrintable(plain));
    QVERIFY2(plain.contains(QStringLiteral("NeedsSync: bool True")), qPrintable(plain));
    QVERIFY2(plain.contains(QStringLiteral("RecordModifiedBy: str '%1'").arg(HXSystemInfo::fullUserName())),
        qPrintable(plain));
    QVERIFY(after.value(badFieldsId).contains(QStringLiteral("Fields: {F-NAME: str 'fixed'}")));
    // The fields of this record were changed but its viewed date was not, so the unusable string
    // is still in the file.
    QVERIFY(after.value(badFieldsId).contains(QStringLiteral("RecordViewedDate: str 'yesterday'")));

    // The shape of a brand-new record once it has reached a file: thirteen keys, with flags stored
    // as booleans and dates as dates.
    QCOMPARE(PlistPython::read(written, true).value(added->identifier()),
        QStringLiteral("Fields:dict,IsSum:bool,NeedsSync:bool,RecordCreatedBy:str,RecordCreatedDate:date,"
                       "RecordIdentifier:str,RecordModifiedBy:str,RecordModifiedDate:date,RecordName:str,"
                       "RecordViewedBy:str,RecordViewedDate:date,TextRTFD:data,TextString:str"));
    const QString fresh = after.value(added->identifier());
    QVERIFY2(fresh.contains(QStringLiteral("RecordCreatedDate: date 2024-03-05T14:30:15, RecordIdentifier")),
        qPrintable(fresh));
    // A new record's rich text is written as data with no bytes, so nothing stands between "data "
    // and the comma, and the key is still present.
    QVERIFY(fresh.contains(QStringLiteral("TextRTFD: data , TextString: str ''")));
}

// These tests need no fonts or windows, so this main creates only a core application. The moc
// include after it is required because the class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(TestRecord)
#include "tst_record.moc"
