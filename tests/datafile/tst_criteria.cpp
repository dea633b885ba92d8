/*
 * Tests how a datafile catalog decides which records meet subset criteria, and how those criteria
 * are stored. The table-driven tests build small in-memory catalogs from rows, then ask either for
 * the verdict on one criterion or for the selection left after a whole criteria object has been
 * applied. The relation table goes through both routes, so the direct check and the selection step
 * must agree. The remaining tests pin down the keys a criteria object writes, the format numbers
 * it accepts, and how settings hand criteria out and take them back. Date tests change the process
 * time zone for the length of one data row.
 */
#include "catalog_fixtures.h"

#include <QtTest>

#include <cstdlib>
#include <ctime>

using namespace CatalogFixtures;
using S = SubsetSortCriteriaData;

namespace {

// Scope guard around the TZ environment variable. The change is process-wide, so everything in the
// test that depends on local time must run while the object is alive.
class LocalZone
{
public:
    explicit LocalZone(const QByteArray &zone)
        : m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // The C library keeps its own copy of the zone data; without tzset it could go on
        // converting with the earlier zone after TZ has changed.
        tzset();
    }
    ~LocalZone()
    {
        qputenv("TZ", m_old);
        tzset();
    }

private:
    // Read in the initialiser list, before the constructor body overwrites TZ.
    QByteArray m_old;
};

} // namespace

// Qt Test runs the private slots as tests and calls a slot named with the suffix _data first, to
// fill the table for its partner. Because the Q_OBJECT class is declared in a .cpp file, the moc
// output has to be included at the end.
class TestCriteria : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests, so whatever uses the default locale to read dates, numbers or
    // currency gives the same result on every machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void relations_data();
    void relations();
    void dateRelationsCutDaysInTheValuesZone_data();
    void dateRelationsCutDaysInTheValuesZone();
    void joining_data();
    void joining();
    void wholeRecordUsesTheCatalogsOwnFields();
    void storedKeys();
    void settingsCriteria();
};

void TestCriteria::relations_data()
{
    // The column order is the order in which every row streams its values, and the names and types
    // must match the QFETCH calls in relations().
    QTest::addColumn<int>("relation");
    QTest::addColumn<int>("basedOn");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("treatAs");
    QTest::addColumn<QString>("field"); // field F of the record; "<none>" for no value
    QTest::addColumn<QString>("text"); // the record's free-form text
    QTest::addColumn<bool>("passes");

    const int onField = 0;
    // Held as int so that the streamed value matches the int column; Qt Test checks the type of
    // each value.
    const int ci = S::TreatAsCaseInsensitiveText;
    const int cs = S::TreatAsCaseSensitiveText;
    // Marks a record without field F. An empty string in that column means that F exists and is
    // empty.
    const QString none = QStringLiteral("<none>");
    QTest::newRow("contains, any case") << 1000 << onField << "OB" << ci << "Bob"
                                        << "" << true;
    QTest::newRow("contains, case-sensitive") << 1000 << onField << "OB" << cs << "Bob"
                                              << "" << false;
    // An empty value is contained in nothing here, although a plain QString::contains with an
    // empty string returns true. The next row is the exact opposite, so the two relations stay
    // complementary.
    QTest::newRow("contains empty value fails") << 1000 << onField << "" << ci << "Bob"
                                                << "" << false;
    QTest::newRow("does not contain empty value passes") << 1001 << onField << "" << ci << "Bob"
                                                         << "" << true;
    QTest::newRow("contains in the text") << 1000 << 1003 << "ob" << ci << ""
                                          << "Bob" << true;
    // The text holds the value, so this shows that a missing field does not fall back to the text.
    QTest::newRow("contains on a missing field") << 1000 << onField << "x" << ci << none << "x" << false;
    QTest::newRow("equals ignoring case") << 1002 << onField << "abc" << ci << "ABC"
                                          << "" << true;
    QTest::newRow("equals is whole") << 1002 << onField << "abc" << ci << "abcd"
                                     << "" << false;
    QTest::newRow("equals with case") << 1002 << onField << "abc" << cs << "ABC"
                                      << "" << false;
    // Both sides are empty and the relation still fails: an empty value never counts as a match
    // for equality.
    QTest::newRow("empty equals nothing") << 1002 << onField << "" << ci << ""
                                          << "" << false;
    QTest::newRow("does not equal") << 1003 << onField << "abc" << ci << "abd"
                                    << "" << true;
    // The text is "zzz", so only field F can supply the match: equality on the whole record looks
    // into the fields too.
    QTest::newRow("whole record equals a field") << 1002 << 1000 << "abc" << ci << "ABC"
                                                 << "zzz" << true;
    QTest::newRow("begins with") << 1004 << onField << "bo" << ci << "Bob"
                                 << "" << true;
    QTest::newRow("does not begin with") << 1005 << onField << "ob" << ci << "Bob"
                                         << "" << true;
    // Unlike equality above, the fields are left out: F starts with "Bo" but the text "Alice" does
    // not, so the result is false.
    QTest::newRow("begins with on the whole record is the text only") << 1004 << 1000 << "Bo" << ci << "Bob"
                                                                      << "Alice" << false;
    QTest::newRow("is empty, missing field") << 1006 << onField << "" << ci << none << "t" << true;
    QTest::newRow("is empty on the text") << 1006 << 1003 << "" << ci << ""
                                          << "t" << false;
    // Both the field and the text are filled, yet the relation passes, so neither of them is
    // consulted for this source.
    QTest::newRow("is empty on the created date looks at no field") << 1006 << 1001 << "" << ci << "v"
                                                                    << "t" << true;
    QTest::newRow("is not empty") << 1007 << onField << "" << ci << "v"
                                  << "" << true;
    // Compared as numbers: 9.5 is below 10, whereas as text "9.5" would sort after "10".
    QTest::newRow("less than") << 1012 << onField << "10" << ci << "9.5"
                               << "" << true;
    // Text without digits is read as 0, and 0 is less than 10. Empty content is treated
    // differently, as the next rows show.
    QTest::newRow("letters count as 0") << 1012 << onField << "10" << ci << "abc"
                                        << "" << true;
    QTest::newRow("empty fails less than") << 1012 << onField << "10" << ci << ""
                                           << "" << false;
    QTest::newRow("empty fails greater than") << 1013 << onField << "10" << ci << ""
                                              << "" << false;
    // With no number in the record even the negated relation fails, so relations 1014 and 1015 are
    // not complements for empty or missing fields.
    QTest::newRow("empty fails does not equal") << 1015 << onField << "10" << ci << none << "" << false;
    QTest::newRow("greater is strict") << 1013 << onField << "10" << ci << "10.0"
                                       << "" << false;
    QTest::newRow("number equals, currency") << 1014 << onField << "3.5" << ci << "$3.50"
                                             << "" << true;
    QTest::newRow("number does not equal") << 1015 << onField << "3" << ci << "4"
                                           << "" << true;
    // The value is read month first, as 5 March; read day first it would be 3 May and the row
    // would fail.
    QTest::newRow("date equals") << 1008 << onField << "3/5/2023" << ci << "March 5, 2023"
                                 << "" << true;
    QTest::newRow("date does not equal") << 1009 << onField << "3/5/2023" << ci << "3/6/2023"
                                         << "" << true;
    // The two-digit year has to be read as 2023; 6 March 1923 would be earlier than the value and
    // fail.
    QTest::newRow("later than") << 1010 << onField << "3/5/2023" << ci << "3/6/23"
                                << "" << true;
    QTest::newRow("earlier than") << 1011 << onField << "3/5/2023" << ci << "3/4/2023"
                                  << "" << true;
    // An unreadable date ranks below every readable one. The following rows check the other
    // direction with a date as early as the year 100, and that two unreadable dates count as
    // equal.
    QTest::newRow("unreadable is earlier than a date") << 1011 << onField << "3/5/2023" << ci << "soon"
                                                       << "" << true;
    QTest::newRow("every date is later than an unreadable value") << 1010 << onField << "soon" << ci << "1/1/0100"
                                                                  << "" << true;
    QTest::newRow("two unreadable are the same day") << 1008 << onField << "x" << ci << "y"
                                                     << "" << true;
    QTest::newRow("date in the text") << 1008 << 1003 << "3/5/2023" << ci << ""
                                      << "2023-03-05" << true;
    // Field, text and value are all equal, so only the unknown relation number can cause the
    // failure. 999 lies just below the first relation in the table and 1016 just above the last.
    QTest::newRow("unknown relation never passes") << 999 << onField << "a" << ci << "a"
                                                   << "a" << false;
    QTest::newRow("relation beyond the table") << 1016 << onField << "a" << ci << "a"
                                               << "a" << false;
}

void TestCriteria::relations()
{
    QFETCH(int, relation);
    QFETCH(int, basedOn);
    QFETCH(QString, value);
    QFETCH(int, treatAs);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, passes);

    Row row { QStringLiteral("r"), text };
    // Leaves F out of the record altogether for the marker, which is what the missing-field rows
    // depend on.
    if (field != QLatin1String("<none>"))
        row.fields.insert(QStringLiteral("F"), field);
    // The settings must list F as a field of the datafile; otherwise the whole-record rows would
    // not search it.
    auto catalog = SubsetSortedData::catalogWithSortedArray({}, records({ row }), {}, settings({ u"F"_qs }));
    // Sources numbered from 1000 up are parts of the record itself and take no field identifier;
    // the tables use 0 for a named field.
    const QString fieldIdentifier = basedOn >= 1000 ? QString() : QStringLiteral("F");
    QCOMPARE(catalog->handleCriterion(u"r"_qs, relation, basedOn, fieldIdentifier, value, treatAs, u"MDYH"_qs), passes);

    // The same through a selection step over the record and a second one that always passes.
    Row other { QStringLiteral("keep"), QStringLiteral("") };
    // No row gives record r the field value "keep", so the second criterion matches this record
    // and not r. Joined by "or", the verdict on r then rests on the first criterion alone.
    other.fields.insert(QStringLiteral("F"), QStringLiteral("keep"));
    catalog = SubsetSortedData::catalogWithSortedArray({}, records({ row, other }), {}, settings({ u"F"_qs }));
    auto criteria = S::criteria();
    // New criteria start with select-all on, and that setting overrides both criteria, so it has
    // to be turned off first.
    criteria->setSelectAllRecords(false);
    criteria->setWherePopup1(relation);
    criteria->setBasedOnPopup1(basedOn);
    criteria->setBasedOnIdentifier1(fieldIdentifier);
    criteria->setWhereField1(value);
    criteria->setTreatAsPopup1(treatAs);
    criteria->setOrSelect(true);
    criteria->setWherePopup2(S::TextEquals);
    criteria->setWhereField2(QStringLiteral("keep"));
    criteria->setBasedOnIdentifier2(QStringLiteral("F"));
    catalog->selectWithCriteria(criteria, false);
    QCOMPARE(catalog->isSelectedIdentifier(u"r"_qs), passes);
}

void TestCriteria::dateRelationsCutDaysInTheValuesZone_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("modified");
    QTest::addColumn<int>("relation");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("passes");

    // Builds the instants in UTC, so the table does not depend on the zone of the machine or on
    // the zone a row sets later.
    const auto utc
        = [](int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC); };
    // 23:30 UTC on 25 March 2023 is already 26 March in Berlin (UTC+1) and still 25 March in New York.
    QTest::newRow("Berlin, next day locally")
        << QByteArray("Europe/Berlin") << utc(2023, 3, 25, 23, 30) << 1008 << "3/26/2023" << true;
    // 23:30 UTC is 19:30 in New York, which is four hours behind on that date.
    QTest::newRow("New York, same day locally")
        << QByteArray("America/New_York") << utc(2023, 3, 25, 23, 30) << 1008 << "3/25/2023" << true;
    QTest::newRow("UTC") << QByteArray("UTC") << utc(2023, 3, 25, 23, 30) << 1008 << "3/25/2023" << true;
    // The clocks went forward on 26 March 2023 at 02:00 in Berlin: the day still starts at midnight.
    QTest::newRow("Berlin, change day, later the same day fails")
        << QByteArray("Europe/Berlin") << utc(2023, 3, 26, 20, 0) << 1010 << "3/26/2023" << false;
    // 23:05 UTC is 00:05 in Berlin, five minutes into 26 March. That day begins at 23:00 UTC,
    // because the clocks change only two hours later.
    QTest::newRow("Berlin, change day, after midnight is that day")
        << QByteArray("Europe/Berlin") << utc(2023, 3, 25, 23, 5) << 1008 << "3/26/2023" << true;
    // The clocks go back at 02:00, so midnight on 5 November still uses the summer offset and
    // falls at 04:00 UTC. 03:59 UTC is one minute before it.
    QTest::newRow("New York, fall back day, earlier")
        << QByteArray("America/New_York") << utc(2023, 11, 5, 3, 59) << 1011 << "11/5/2023" << true; // 23:59 EDT 4 Nov
    // A value with an offset sets the zone for cutting days. At +0000 the instant 23:30 is still
    // 25 March and matches; in Berlin time it would be 26 March and fail.
    QTest::newRow("value with its own zone")
        << QByteArray("Europe/Berlin") << utc(2023, 3, 25, 23, 30) << 1008 << "25 Mar 2023 12:00 +0000" << true;
}

void TestCriteria::dateRelationsCutDaysInTheValuesZone()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, modified);
    QFETCH(int, relation);
    QFETCH(QString, value);
    QFETCH(bool, passes);
    // Must come before the criterion is handled, since a value without an offset is read in local
    // time. It needs a name: an unnamed temporary would be destroyed at the end of this statement.
    LocalZone local(zone);

    Row row { QStringLiteral("r") };
    row.modified = modified;
    auto catalog = SubsetSortedData::catalogWithSortedArray({}, records({ row }));
    QCOMPARE(
        catalog->handleCriterion(u"r"_qs, relation, S::BasedOnModifiedDate, QString(), value, 0, u"MDYH"_qs), passes);
}

void TestCriteria::joining_data()
{
    QTest::addColumn<bool>("andSelect");
    QTest::addColumn<bool>("orSelect");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<QString>("expected");
    // Criterion 1: F contains "a"; criterion 2: F contains "b". Records: a, b, ab, c.
    QTest::newRow("first alone") << false << false << false << "a ab";
    QTest::newRow("and") << true << false << false << "ab";
    QTest::newRow("or") << false << true << false << "a b ab";
    // With both flags set, "or" would also let in a and b; only ab satisfies both criteria.
    QTest::newRow("and wins over or") << true << true << false << "ab";
    // Record c matches neither criterion and "and" is set, yet it is selected.
    QTest::newRow("select all ignores the criteria") << true << false << true << "a b ab c";
}

void TestCriteria::joining()
{
    QFETCH(bool, andSelect);
    QFETCH(bool, orSelect);
    QFETCH(bool, selectAll);
    QFETCH(QString, expected);
    QList<Row> rows;
    QVariantList stored;
    // Each identifier doubles as the content of F, so the names in the expected column show
    // directly which letters a record contains.
    for (const QString &id : split(QStringLiteral("a b ab c"))) {
        Row row { id };
        row.fields.insert(QStringLiteral("F"), id);
        rows.append(row);
        stored.append(entry(id, true, true));
    }
    auto catalog = SubsetSortedData::catalogWithSortedArray(stored, records(rows));
    auto criteria = S::criteria();
    criteria->setSelectAllRecords(selectAll);
    criteria->setAndSelect(andSelect);
    criteria->setOrSelect(orSelect);
    criteria->setWherePopup1(S::Contains);
    criteria->setBasedOnIdentifier1(QStringLiteral("F"));
    criteria->setWhereField1(QStringLiteral("a"));
    criteria->setWherePopup2(S::Contains);
    criteria->setBasedOnIdentifier2(QStringLiteral("F"));
    criteria->setWhereField2(QStringLiteral("b"));
    catalog->selectWithCriteria(criteria, false);
    // This compares lists, so the order counts as well: the selection must come back in the order
    // of the stored array.
    QCOMPARE(catalog->selectedIdentifiers(), split(expected));
}

void TestCriteria::wholeRecordUsesTheCatalogsOwnFields()
{
    // "G" holds the value but is not a field of this datafile.
    Row row { QStringLiteral("r"), QStringLiteral("text") };
    row.fields.insert(QStringLiteral("G"), QStringLiteral("needle"));
    row.fields.insert(QStringLiteral("F"), QStringLiteral("hay"));
    auto catalog = SubsetSortedData::catalogWithSortedArray({}, records({ row }), {}, settings({ u"F"_qs }));
    // The needle sits only in G, which the settings do not list, so the search must miss it even
    // though the record carries it.
    QVERIFY(!catalog->handleContainsCriterion(u"r"_qs, S::BasedOnWholeRecord, QString(), u"needle"_qs, false, false));
    QVERIFY(catalog->handleContainsCriterion(u"r"_qs, S::BasedOnWholeRecord, QString(), u"HAY"_qs, false, false));
    // Only the settings change, not the record. The same search now succeeds, so the field list in
    // force at the time of the call decides.
    catalog->setSettings(settings({ u"F"_qs, u"G"_qs }));
    QVERIFY(catalog->handleContainsCriterion(u"r"_qs, S::BasedOnWholeRecord, QString(), u"needle"_qs, false, false));
}

void TestCriteria::storedKeys()
{
    // The checks before the first setter pin the defaults of new criteria: everything selected,
    // sorted by "Text", and no secondary field.
    auto criteria = S::criteria();
    QVERIFY(criteria->selectAllRecords());
    QCOMPARE(criteria->primaryFieldIdentifier(), QStringLiteral("Text"));
    QCOMPARE(criteria->compareSelector(), 1);
    QVERIFY(criteria->secondaryFieldIdentifier().isNull());
    criteria->setBasedOnPopup1(1);
    criteria->setBasedOnPopup2(2);
    criteria->setBasedOnIdentifier1(u"i1"_qs);
    criteria->setBasedOnIdentifier2(u"i2"_qs);
    criteria->setTreatAsPopup1(3);
    criteria->setTreatAsPopup2(4);
    criteria->setWherePopup1(5);
    criteria->setWherePopup2(6);
    criteria->setWhereField1(u"w1"_qs);
    criteria->setWhereField2(u"w2"_qs);
    criteria->setAndSelect(true);
    criteria->setOrSelect(true);
    criteria->setSelectAllRecords(false);
    criteria->setPrimaryFieldIdentifier(u"p"_qs);
    criteria->setSecondaryFieldIdentifier(u"s"_qs);
    criteria->setCompareSelector(2);
    criteria->setCaseSensitive(true);
    criteria->setDescending(true);
    // Every setter has been called by now, so every optional key is present. The expected list is
    // in ascending order, as a QMap returns its keys. DataFormat appears without a setter call
    // here, and the strings, including the doubled i in "Identifiier", are the exact stored names.
    const QStringList keys = criteria->dictionary().keys();
    QCOMPARE(keys,
        (QStringList { u"DataFormat"_qs, u"HXSortDescending"_qs, u"SortCaseSensitive"_qs, u"SortCompareSelector"_qs,
            u"SortPrimaryFieldIdentifier"_qs, u"SortSecondaryFieldIdentifier"_qs, u"SubsetAndSelect"_qs,
            u"SubsetBasedOnIdentifiier1"_qs, u"SubsetBasedOnIdentifiier2"_qs, u"SubsetBasedOnPopup1"_qs,
            u"SubsetBasedOnPopup2"_qs, u"SubsetOrSelect"_qs, u"SubsetSelectAll"_qs, u"SubsetTreatAsPopup1"_qs,
            u"SubsetTreatAsPopup2"_qs, u"SubsetWhereField1"_qs, u"SubsetWhereField2"_qs, u"SubsetWherePopup1"_qs,
            u"SubsetWherePopup2"_qs }));
    // Setting a null string removes the key instead of storing an empty entry.
    criteria->setSecondaryFieldIdentifier(QString());
    criteria->setBasedOnIdentifier1(QString());
    QVERIFY(!criteria->settingExistsForKey(u"SortSecondaryFieldIdentifier"_qs));
    QVERIFY(!criteria->settingExistsForKey(u"SubsetBasedOnIdentifiier1"_qs));

    // Select-all was turned off above, so the reset is what turns it on again.
    criteria->resetSubsetCriteria();
    QVERIFY(criteria->selectAllRecords());
    QVERIFY(criteria->andSelect()); // only select-all changes

    // Format 2 yields no criteria object, while format 1 is accepted even with no other key
    // present.
    QVERIFY(!S::criteriaWithDictionary({ { u"DataFormat"_qs, 2 } }));
    QVERIFY(S::criteriaWithDictionary({ { u"DataFormat"_qs, 1 } }));
}

void TestCriteria::settingsCriteria()
{
    auto settings = std::make_shared<DatafileSettingsData>();
    auto criteria = settings->criteria();
    QVERIFY(criteria);
    QVERIFY(criteria->selectAllRecords());
    criteria->setWhereField1(u"x"_qs);
    QVERIFY(settings->criteria()->whereField1().isEmpty()); // a separate object until stored
    // Passes a plain pointer; the local smart pointer keeps ownership. Only after this call do
    // newly fetched criteria show the changed value.
    settings->setCriteria(criteria.get());
    QCOMPARE(settings->criteria()->whereField1(), u"x"_qs);
    // With a format that cannot be read, the getter falls back to defaults, so "x" is gone, but it
    // does not overwrite the stored dictionary. Unknown data thus survives being read.
    settings->setCriteriaDictionary({ { u"DataFormat"_qs, 3 } });
    QVERIFY(settings->criteria()); // new default criteria; the stored dictionary stays
    QVERIFY(settings->criteria()->whereField1().isEmpty());
    QCOMPARE(settings->criteriaDictionary(), (QVariantMap { { u"DataFormat"_qs, 3 } }));
}

// Generates a main function with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestCriteria)
#include "tst_criteria.moc"
