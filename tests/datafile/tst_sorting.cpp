/*
 * Tests how a catalog puts its records in order and how the text in their fields is read as dates
 * and numbers. The catalog tests build rows, hand them with a stored order to SubsetSortedData,
 * attach a SortCriteriaData, call sort() and compare the identifiers that come out. Other tests
 * call SortValueReader and HXSortTermsData directly, so a wrong order can be told apart from a
 * wrong reading. Results depend on two process-wide settings, the default QLocale and the TZ
 * variable: cleanup() resets the first, and LocalZone ties the second to a scope.
 */
#include "catalog_fixtures.h"

#include "data/HXSortTermsData.h"
#include "datafile/SortValueReader.h"
#include "platform/HXAssert.h"

#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <ctime>

using namespace CatalogFixtures;

namespace {

/// Sets the process's local time zone for the lifetime of the object.
class LocalZone
{
public:
    // The old value is read in the initializer, before the body overwrites the variable. Objects
    // have to be nested by scope, because each one puts back what it found.
    explicit LocalZone(const QByteArray &zone)
        : m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // The C library keeps its own parsed copy of the zone, so a changed TZ may not reach local
        // time conversions until this call.
        tzset();
    }
    // QVERIFY and QCOMPARE leave the test function with a plain return when they fail. Work done
    // here still runs on that path, which a call at the end of a test would not.
    ~LocalZone()
    {
        qputenv("TZ", m_old);
        tzset();
    }

private:
    QByteArray m_old;
};

} // namespace

// Qt Test finds the private slots through the meta-object. A slot ending in _data fills a table
// first, and the slot it is named after then runs once per row, with cleanup() after each run.
class TestSorting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void sortOrders_data();
    void sortOrders();
    void longCatalog_data();
    void longCatalog();
    void stampTextStaysChronologicalAcrossClockChange();
    void wholeRecordUsesTheCatalogsOwnFields();
    void wholeRecordOrderIsTheOrderOfItsText_data();
    void wholeRecordOrderIsTheOrderOfItsText();
    void dateOrdering_data();
    void dateOrdering();
    void readDate_data();
    void readDate();
    void dateKeysAreInstants_data();
    void dateKeysAreInstants();
    void readNumber_data();
    void readNumber();
    void termListOrdersAndReportsMisuse();
};

void TestSorting::initTestCase()
{
    // termListOrdersAndReportsMisuse() provokes assertion failures on purpose and must live on to
    // count them, so this is set before the first test.
    qputenv("HX_ASSERT_NO_ABORT", "1");
    // Tests that name no locale, such as longCatalog() with its month-first dates, rely on this
    // default.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// sortOrders() changes the default locale and may return early on a failed check, so the reset is
// done here and not at the end of that test.
void TestSorting::cleanup()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// The expected column lists record identifiers in sorted order, where rN is the record made from
// the value at index N. Equal terms keep their stored order, so a row with ties has just one right
// answer.
void TestSorting::sortOrders_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("secondary");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QStringList>("values"); // field F1 of records r0, r1...; "<none>" for no value
    QTest::addColumn<QString>("expected");

    const QString none = QStringLiteral("<none>");
    const QString noSecondary;
    QTest::newRow("text ignores case, stable")
        << "en_US" << 1 << noSecondary << false << false
        << QStringList { u"pear"_qs, u"Apple"_qs, u"apple"_qs, u"fig"_qs } << "r1 r2 r3 r0";
    // The order is that of the folded code points, not of a dictionary: "eve" and "zoe" come
    // before "äa", "äb" and the two "émile", which tie and stay as r1, r3.
    QTest::newRow("text folds letters beyond ASCII")
        << "en_US" << 1 << noSecondary << false << false
        << QStringList { u"Zoe"_qs, u"\u00e9mile"_qs, u"Eve"_qs, u"\u00c9mile"_qs, u"\u00c4B"_qs, u"\u00e4a"_qs }
        << "r2 r0 r5 r4 r1 r3";
    // With case, "A" (0x41) comes before "a" (0x61), so "Apple" precedes "apple".
    QTest::newRow("text with case") << "en_US" << 1 << noSecondary << true << false
                                    << QStringList { u"pear"_qs, u"apple"_qs, u"Apple"_qs } << "r2 r1 r0";
    // As numbers 9 would come first; as text "10" precedes "9" because "1" is less than "9".
    QTest::newRow("unknown kind sorts as text")
        << "en_US" << 9 << noSecondary << false << false << QStringList { u"10"_qs, u"9"_qs } << "r0 r1";
    // An empty value and a missing one tie and come first, ahead of "abc", which does not read as
    // a number. After that come 3.5 and 12.
    QTest::newRow("numbers") << "en_US" << 2 << noSecondary << false << false
                             << QStringList { u"12"_qs, u"$3.5"_qs, u"abc"_qs, u""_qs, none } << "r3 r4 r2 r1 r0";
    // Text that does not read is not put ahead of negative numbers: "12 units" lands between -3
    // and 999.5. That fits the 0 which readNumber() returns for such text.
    QTest::newRow("numbers with grouping")
        << "en_US" << 2 << noSecondary << false << false
        << QStringList { u"1,200"_qs, u"-3"_qs, u"999.5"_qs, u"12 units"_qs } << "r1 r3 r2 r0";
    // In German the point groups digits, so "1.000" is 1000 and comes last. Read as a decimal
    // point it would be 1 and come first.
    QTest::newRow("numbers in a comma locale") << "de_DE" << 2 << noSecondary << false << false
                                               << QStringList { u"3,5"_qs, u"€2,75"_qs, u"1.000"_qs } << "r1 r0 r2";
    // A secondary field turns the numeric comparison off, so "10" precedes "9". F2 is "x" in all
    // the records and adds nothing to the order.
    QTest::newRow("numbers with a secondary sort as text")
        << "en_US" << 2 << u"F2"_qs << false << false << QStringList { u"10"_qs, u"9"_qs } << "r0 r1";
    // Unlike with numbers, empty, missing and unreadable values are all equal here: r1, r2 and r3
    // keep their stored order ahead of the dates.
    QTest::newRow("dates: unreadable first, equal")
        << "en_US" << 3 << noSecondary << false << false
        << QStringList { u"3/1/2021"_qs, u""_qs, u"soon"_qs, none, u"12/31/20"_qs } << "r1 r2 r3 r4 r0";
    QTest::newRow("dates: mail kind reads alike")
        << "en_US" << 4 << noSecondary << false << false
        << QStringList { u"Tue, 2 Mar 2021 10:00:00 +0000"_qs, u"3/1/2021"_qs } << "r1 r0";
    // Day first, these are 2 March and 3 February, so r1 leads. Read month first they would be 3
    // February and 2 March, and r0 would lead.
    QTest::newRow("dates by the day-first order")
        << "de_DE" << 3 << noSecondary << false << false << QStringList { u"2.3.2021"_qs, u"3.2.2021"_qs } << "r1 r0";
    // Ascending gives a, b, B (r1 r0 r2). Descending is that list read backwards, so the tied b
    // and B swap too; a stable sort with a reversed comparison would give r0 r2 r1.
    QTest::newRow("descending reverses equal terms too")
        << "en_US" << 1 << noSecondary << false << true << QStringList { u"b"_qs, u"a"_qs, u"B"_qs } << "r2 r0 r1";
}

void TestSorting::sortOrders()
{
    QFETCH(QString, locale);
    QFETCH(int, kind);
    QFETCH(QString, secondary);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, descending);
    QFETCH(QStringList, values);
    QFETCH(QString, expected);
    // The criteria carry no locale in this test; the default is the one way the row's locale
    // reaches the sort.
    QLocale::setDefault(QLocale(locale));

    QList<Row> rows;
    QVariantList stored;
    for (qsizetype i = 0; i < values.size(); ++i) {
        Row row { QStringLiteral("r%1").arg(i) };
        // The marker leaves F1 out of the record altogether, while an empty string is stored as a
        // value. The two are separate cases in the table.
        if (values.at(i) != QLatin1String("<none>"))
            row.fields.insert(QStringLiteral("F1"), values.at(i));
        row.fields.insert(QStringLiteral("F2"), QStringLiteral("x"));
        rows.append(row);
        stored.append(entry(row.id, true, true));
    }
    auto catalog = SubsetSortedData::catalogWithSortedArray(stored, records(rows));
    auto criteria = SortCriteriaData::criteria();
    criteria->setPrimaryFieldIdentifier(QStringLiteral("F1"));
    criteria->setSecondaryFieldIdentifier(secondary);
    criteria->setCompareSelector(kind);
    criteria->setCaseSensitive(caseSensitive);
    criteria->setDescending(descending);
    catalog->setCriteria(criteria);
    QVERIFY(catalog->sort());
    QCOMPARE(order(*catalog), split(expected));
    // Nothing was omitted, so the selection must match the full order and must have been renewed
    // by the sort.
    QCOMPARE(catalog->selectedIdentifiers(), split(expected));
}

void TestSorting::longCatalog_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("text") << 1 << QByteArray("UTC");
    QTest::newRow("numbers") << 2 << QByteArray("UTC");
    QTest::newRow("dates") << 3 << QByteArray("Europe/Berlin");
}

void TestSorting::longCatalog()
{
    // Long enough to be read in several ranges: the order must be the ascending, stable order of the
    // values, across the ranges' seams, and the selection list must follow it.
    QFETCH(int, kind);
    QFETCH(QByteArray, zone);
    LocalZone local(zone);
    constexpr int count = 40000;
    // 7919 shares no factor with 1000, so ranks are scattered and recur every 1000 records: i = 1
    // gives 919, i = 2 gives 838. About 40 records tie on each rank, which puts stability to the
    // test. The largest product, 39999 * 7919, is about 317 million and fits an int.
    const auto rank = [](int i) { return i % 997 == 0 ? -1 : (i * 7919) % 1000; }; // -1: no value
    // Each form must rise with the rank, or the expected order built from ranks would not apply.
    // For text, four padded digits keep 9 ("W0009") before 10 ("w0010"), and the changing case of
    // the letter would split odd from even ranks if case counted.
    const auto written = [kind](int value) {
        if (kind == 1)
            return QStringLiteral("%1%2").arg(value % 2 ? u"W"_qs : u"w"_qs).arg(value, 4, 10, QLatin1Char('0'));
        if (kind == 2)
            return QStringLiteral("$%1.50").arg(value);
        // Steps of 13 days spread the ranks from 1 January 1990 to 23 July 2025, so with the
        // Berlin zone the dates fall on both sides of many clock changes.
        const QDate day = QDate(1990, 1, 1).addDays(value * 13);
        return QStringLiteral("%1/%2/%3").arg(day.month()).arg(day.day()).arg(day.year());
    };
    QList<Row> rows;
    QVariantList stored;
    std::vector<int> expectedOrder(count);
    for (int i = 0; i < count; ++i) {
        Row row { QStringLiteral("r%1").arg(i) };
        if (rank(i) >= 0)
            row.fields.insert(QStringLiteral("F1"), written(rank(i)));
        rows.append(row);
        stored.append(entry(row.id, true, true));
        expectedOrder[size_t(i)] = i;
    }
    // Indexes start in stored order, so ties stay in that order. The 41 records of rank -1 (0,
    // 997, 1994...) come first, as missing values do in the sort.
    std::stable_sort(expectedOrder.begin(), expectedOrder.end(), [&](int a, int b) { return rank(a) < rank(b); });
    QStringList expected;
    for (int i : expectedOrder)
        expected.append(QStringLiteral("r%1").arg(i));

    auto catalog = SubsetSortedData::catalogWithSortedArray(stored, records(rows));
    // Position 1 is r997, the second record without a value. It is omitted before sorting to show
    // that the sort keeps the omission: the record stays in the full order but drops out of the
    // selection.
    catalog->omitIdentifier(expected.at(1), true);
    auto criteria = SortCriteriaData::criteria();
    criteria->setPrimaryFieldIdentifier(QStringLiteral("F1"));
    criteria->setCompareSelector(kind);
    catalog->setCriteria(criteria);
    QVERIFY(catalog->sort());
    QCOMPARE(order(*catalog), expected);
    expected.removeAt(1);
    QCOMPARE(catalog->selectedIdentifiers(), expected);
    // With one of 40000 records omitted, the selection has 39999 entries and its last index is
    // 39998.
    QCOMPARE(catalog->indexOfSelectedIdentifier(expected.last()), count - 2);
    // An omitted identifier is answered with the largest 32-bit int, not with -1, so callers must
    // not test for a negative index.
    QCOMPARE(catalog->indexOfSelectedIdentifier(QStringLiteral("r%1").arg(expectedOrder[1])), 2147483647);
}

void TestSorting::stampTextStaysChronologicalAcrossClockChange()
{
    // Berlin's clocks went back at 03:00 on 27 October 2024: 02:30 local came twice. Written in
    // local time the later record's text would sort first.
    LocalZone zone("Europe/Berlin");
    const QDateTime first(QDate(2024, 10, 27), QTime(0, 45), Qt::UTC); // 02:45 summer time
    const QDateTime second(QDate(2024, 10, 27), QTime(1, 15), Qt::UTC); // 02:15 winter time
    Row a { QStringLiteral("late") };
    a.created = second;
    Row b { QStringLiteral("early") };
    b.created = first;
    // The later record is stored first, so a sort that left the order alone would fail.
    auto catalog = SubsetSortedData::catalogWithSortedArray(
        { entry(a.id, true, true), entry(b.id, true, true) }, records({ a, b }));
    auto criteria = SortCriteriaData::criteria();
    criteria->setPrimaryFieldIdentifier(QStringLiteral("CreatedDate"));
    catalog->setCriteria(criteria);
    catalog->sort();
    QCOMPARE(order(*catalog), split(QStringLiteral("early late")));
    // The term is written in UTC with a fixed width, which makes text order and time order the
    // same.
    QCOMPARE(catalog->termForField(QStringLiteral("CreatedDate"), catalog->recordForIdentifier(QStringLiteral("late"))),
        QStringLiteral("2024-10-27 01:15:00 +0000"));
}

void TestSorting::wholeRecordUsesTheCatalogsOwnFields()
{
    // F1 is not a field of this datafile: only F2 and the text make the whole-record text.
    QList<Row> rows { { QStringLiteral("a"), QStringLiteral("t"), { { u"F1"_qs, u"1"_qs }, { u"F2"_qs, u"same"_qs } } },
        { QStringLiteral("b"), QStringLiteral("t"), { { u"F2"_qs, u"other"_qs } } },
        { QStringLiteral("c"), QStringLiteral("t"), { { u"F1"_qs, u"2"_qs }, { u"F2"_qs, u"same"_qs } } } };
    QVariantList stored { entry(u"a"_qs, true, true), entry(u"b"_qs, true, true), entry(u"c"_qs, true, true) };
    // The settings name the fields that belong to the datafile, and so decide what goes into the
    // whole-record text.
    auto catalog = SubsetSortedData::catalogWithSortedArray(stored, records(rows), {}, settings({ u"F2"_qs }));
    QCOMPARE(catalog->wholeRecordText(catalog->recordForIdentifier(u"a"_qs)), QStringLiteral("same\tt"));
    // A null record is accepted and reads like one with an empty field and empty text: just the
    // separating tab remains.
    QCOMPARE(catalog->wholeRecordText(nullptr), QStringLiteral("\t"));
    auto criteria = SortCriteriaData::criteria();
    criteria->setCompareSelector(SortCriteriaData::CompareWholeRecord);
    catalog->setCriteria(criteria);
    catalog->sort();
    // "other" precedes "same"; a and c have equal texts and keep their stored order.
    QCOMPARE(order(*catalog), split(QStringLiteral("b a c")));
}

void TestSorting::wholeRecordOrderIsTheOrderOfItsText_data()
{
    // Records of two fields F1 and F2 and a text: "F1|F2|text", "<none>" for a missing value; an
    // integer value is written "#n".
    QTest::addColumn<QStringList>("recordValues");
    QTest::addColumn<bool>("caseSensitive");

    // The values cover spots where comparing field by field could part from comparing the joined
    // text: missing against empty fields, integers whose text order differs from their numeric
    // order (12 and 3), letters beyond ASCII, sharp s against SS, surrogate pairs, and a field
    // that begins with the whole of another ("e" and "eÄ"), where the separating tab decides.
    const QStringList mixed { u"b|x|one"_qs, u"B|x|One"_qs, u"a|<none>|z"_qs, u"a||z"_qs, u"A|#12|text"_qs,
        u"a|#3|text"_qs, u"<none>|<none>|"_qs, u"\u00c9mile|x|"_qs, u"\u00e9mile|X|"_qs, u"Emile|x|\u00c9"_qs,
        u"e|Stra\u00dfe|t"_qs, u"e|STRASSE|t"_qs, u"e|\u03a3\u03b1|t"_qs, u"e|\u03c3\u0391|T"_qs,
        u"e|x|\U0001F600 A"_qs, u"e|x|\U0001F600 a"_qs, u"e\u00c4|x|t"_qs };
    QTest::newRow("ignoring case") << mixed << false;
    QTest::newRow("with case") << mixed << true;
}

// Checks a property instead of a fixed list: whatever way the sort compares records, the result
// must equal a stable sort of the strings from wholeRecordText().
void TestSorting::wholeRecordOrderIsTheOrderOfItsText()
{
    QFETCH(QStringList, recordValues);
    QFETCH(bool, caseSensitive);

    QList<Row> rows;
    QVariantList stored;
    for (qsizetype i = 0; i < recordValues.size(); ++i) {
        const QStringList parts = recordValues.at(i).split(QLatin1Char('|'));
        Row row { QStringLiteral("r%1").arg(i), parts.at(2) };
        for (int f = 0; f < 2; ++f) {
            const QString &value = parts.at(f);
            // The number is stored as an integer, not as text, so the sort has to turn it into
            // text the same way wholeRecordText() does.
            if (value.startsWith(QLatin1Char('#')))
                row.fields.insert(QStringLiteral("F%1").arg(f + 1), value.mid(1).toLongLong());
            else if (value != QLatin1String("<none>"))
                row.fields.insert(QStringLiteral("F%1").arg(f + 1), value);
        }
        rows.append(row);
        stored.append(entry(row.id, true, true));
    }
    auto catalog
        = SubsetSortedData::catalogWithSortedArray(stored, records(rows), {}, settings({ u"F1"_qs, u"F2"_qs }));

    // The order the whole-record texts themselves give, folded as a whole where case is ignored.
    QStringList expected = order(*catalog);
    const auto key = [&](const QString &id) {
        const QString text = catalog->wholeRecordText(catalog->recordForIdentifier(id));
        return caseSensitive ? text : text.toCaseFolded();
    };
    std::stable_sort(
        expected.begin(), expected.end(), [&](const QString &a, const QString &b) { return key(a) < key(b); });

    auto criteria = SortCriteriaData::criteria();
    criteria->setCompareSelector(SortCriteriaData::CompareWholeRecord);
    criteria->setCaseSensitive(caseSensitive);
    catalog->setCriteria(criteria);
    QVERIFY(catalog->sort());
    QCOMPARE(order(*catalog), expected);
}

// The result names the order of day, month and year in the pattern, with H at the end even though
// these patterns have no hour. An empty pattern falls back to month first.
void TestSorting::dateOrdering_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("ordering");
    QTest::newRow("M/d/yy") << "M/d/yy"
                            << "MDYH";
    QTest::newRow("dd.MM.yy") << "dd.MM.yy"
                              << "DMYH";
    QTest::newRow("y/MM/dd") << "y/MM/dd"
                             << "YMDH";
    QTest::newRow("d y M") << "d y M"
                           << "DYMH";
    QTest::newRow("y d M") << "y d M"
                           << "YDMH";
    QTest::newRow("M y d") << "M y d"
                           << "MYDH";
    QTest::newRow("weekday first counts as day") << "EEE d.M.y"
                                                 << "DMYH";
    QTest::newRow("empty") << ""
                           << "MDYH";
}

void TestSorting::dateOrdering()
{
    QFETCH(QString, pattern);
    QFETCH(QString, ordering);
    QCOMPARE(SortValueReader::dateOrdering(pattern), ordering);
}

// Numeric dates follow the locale's order: "5/3/23" is 3 May in the US, while "5.3.23" is 5 March
// in Germany. Two-digit years get a century (23 is 2023, 70 is 1970), but a year written with four
// digits is taken as it stands, so "0100" is the year 100.
void TestSorting::readDate_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected"); // invalid: does not read

    const auto local
        = [](int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); };
    QTest::newRow("US two-digit year is recent") << "en_US"
                                                 << "5/3/23" << local(2023, 5, 3);
    QTest::newRow("US year 100") << "en_US"
                                 << "01/01/0100" << local(100, 1, 1);
    QTest::newRow("US two-digit year 70 is 1970") << "en_US"
                                                  << "1/2/70" << local(1970, 1, 2);
    QTest::newRow("German short") << "de_DE"
                                  << "5.3.23" << local(2023, 3, 5);
    QTest::newRow("German year 100") << "de_DE"
                                     << "01.01.0100" << local(100, 1, 1);
    QTest::newRow("British") << "en_GB"
                             << "05/03/2023" << local(2023, 3, 5);
    QTest::newRow("Japanese") << "ja_JP"
                              << "2023/03/05" << local(2023, 3, 5);
    // German order is day first, yet a leading four-digit number is taken as the year.
    QTest::newRow("four-digit year first") << "de_DE"
                                           << "2023-03-05" << local(2023, 3, 5);
    QTest::newRow("with time and meridiem") << "en_US"
                                            << "3/5/2023 2:05 PM" << local(2023, 3, 5, 14, 5);
    QTest::newRow("month name") << "en_US"
                                << "March 5, 2023" << local(2023, 3, 5);
    QTest::newRow("day before month name") << "en_GB"
                                           << "5 Mar 2023" << local(2023, 3, 5);
    QTest::newRow("German month name") << "de_DE"
                                       << "5. März 2023" << local(2023, 3, 5);
    // A written offset is kept in the result and not converted to local time.
    QTest::newRow("mail header") << "en_US"
                                 << "Sun, 5 Mar 2023 10:00:00 +0100"
                                 << QDateTime(QDate(2023, 3, 5), QTime(10, 0), Qt::OffsetFromUTC, 3600);
    QTest::newRow("ISO with zone") << "en_US"
                                   << "2023-03-05T10:00:00Z" << QDateTime(QDate(2023, 3, 5), QTime(10, 0), Qt::UTC);
    // An impossible day is refused, not carried over to 2 March.
    QTest::newRow("no such day") << "en_US"
                                 << "2/30/2023" << QDateTime();
    // The locale's order is binding: the text is not read as 13 January just because 13 cannot be
    // a month.
    QTest::newRow("month 13") << "en_US"
                              << "13/1/2023" << QDateTime();
    QTest::newRow("words") << "en_US"
                           << "soon" << QDateTime();
    QTest::newRow("empty") << "en_US"
                           << "" << QDateTime();
    QTest::newRow("one number") << "en_US"
                                << "2023" << QDateTime();
}

void TestSorting::readDate()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const QLocale l(locale);
    const QDateTime read = SortValueReader::readDate(text, SortValueReader::dateOrdering(l), l);
    // Validity is compared first, because an invalid expected date means only that the text must
    // not read; there is no value to compare then.
    QCOMPARE(read.isValid(), expected.isValid());
    if (expected.isValid()) {
        QCOMPARE(read, expected);
        // QDateTime equality compares instants, so 10:00 +0100 would equal 09:00 UTC. The spec is
        // checked separately to show that the written zone was kept.
        QCOMPARE(read.timeSpec(), expected.timeSpec());
    }
}

// Where a month holds a clock change, one offset does not serve all of it. In Berlin on 26 March
// 2023, 1:30 is at +0100 (00:30 UTC) and 3:30 at +0200 (01:30 UTC); in New York on 5 November,
// 0:30 is at -0400 and 3:00 at -0500. The rows stay clear of hours that are skipped or come twice.
void TestSorting::dateKeysAreInstants_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("text");
    QTest::newRow("Berlin, month of the spring change") << QByteArray("Europe/Berlin") << "3/26/2023 3:30";
    QTest::newRow("Berlin, before the change") << QByteArray("Europe/Berlin") << "3/26/2023 1:30";
    QTest::newRow("Berlin, summer") << QByteArray("Europe/Berlin") << "7/1/2023 12:00";
    QTest::newRow("New York, autumn change") << QByteArray("America/New_York") << "11/5/2023 0:30";
    QTest::newRow("New York, after it") << QByteArray("America/New_York") << "11/5/2023 3:00";
    QTest::newRow("New York, winter") << QByteArray("America/New_York") << "1/15/2024";
    // The offset comes from the text, so the key is 09:00 UTC whatever the local zone is.
    QTest::newRow("written zone") << QByteArray("America/New_York") << "Sun, 5 Mar 2023 10:00:00 +0100";
    QTest::newRow("year 100") << QByteArray("Europe/Berlin") << "01/01/0100";
}

// DateKeys must give the same milliseconds since the epoch as the conversion through QDateTime, on
// a first call and on a repeated one.
void TestSorting::dateKeysAreInstants()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, text);
    // Set before keys and dates are worked out, so that both sides of the comparison use the same
    // zone.
    LocalZone local(zone);
    SortValueReader::DateParts parts;
    QVERIFY(SortValueReader::readDateParts(text, u"MDYH"_qs, QLocale(), &parts));
    SortValueReader::DateKeys keys;
    QCOMPARE(keys.key(parts), parts.toDateTime().toMSecsSinceEpoch());
    QCOMPARE(keys.key(parts), parts.toDateTime().toMSecsSinceEpoch()); // from the month cache
}

// Text in front of the number is dropped, but text behind it makes the reading fail, and a failed
// reading returns 0 with the flag false. The flag is therefore the one way to tell "abc" from a
// real 0.
void TestSorting::readNumber_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::addColumn<bool>("reads");
    QTest::newRow("integer") << "en_US"
                             << "12" << 12.0 << true;
    QTest::newRow("currency dropped") << "en_US"
                                      << "$3.5" << 3.5 << true;
    QTest::newRow("leading label dropped") << "en_US"
                                           << "Total: -4.25" << -4.25 << true;
    QTest::newRow("grouping") << "en_US"
                              << "1,234,567.5" << 1234567.5 << true;
    QTest::newRow("fraction only") << "en_US"
                                   << ".5" << 0.5 << true;
    QTest::newRow("exponent") << "en_US"
                              << "1.5E3" << 1500.0 << true;
    QTest::newRow("trailing text") << "en_US"
                                   << "12abc" << 0.0 << false;
    QTest::newRow("letters") << "en_US"
                             << "abc" << 0.0 << false;
    QTest::newRow("minus alone") << "en_US"
                                 << "-" << 0.0 << false;
    QTest::newRow("two points") << "en_US"
                                << "1.2.3" << 0.0 << false;
    QTest::newRow("German decimal") << "de_DE"
                                    << "3,5" << 3.5 << true;
    QTest::newRow("German grouping") << "de_DE"
                                     << "1.234,5" << 1234.5 << true;
    // French groups digits with a narrow no-break space (U+202F); the next row shows that a typed
    // plain space is accepted as well.
    QTest::newRow("French narrow space grouping") << "fr_FR" << u"1\u202F234,5"_qs << 1234.5 << true;
    QTest::newRow("French plain space grouping") << "fr_FR"
                                                 << "1 234,5" << 1234.5 << true;
}

void TestSorting::readNumber()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(double, expected);
    QFETCH(bool, reads);
    // Starts as the opposite of the expected result, so the check below fails if readNumber()
    // leaves the flag untouched.
    bool ok = !reads;
    QCOMPARE(SortValueReader::readNumber(text, QLocale(locale), &ok), expected);
    QCOMPARE(ok, reads);
}

void TestSorting::termListOrdersAndReportsMisuse()
{
    HXSortTermsData terms;
    terms.addTermsFromArray({ u"b"_qs, u"A"_qs, u"a"_qs, u"C"_qs }, { 1, 2, 3, 4 });
    terms.sort();
    // Ignoring case, A and a tie and keep the order in which they were added, giving objects 2, 3,
    // then b (1) and C (4).
    QCOMPARE(terms.objects(), (QVariantList { 2, 3, 1, 4 }));
    terms.sortCaseSensitive(true);
    // With case, capitals come first: A, C, a, b, which are objects 2, 4, 3, 1. The same list can
    // be sorted again under another rule.
    QCOMPARE(terms.objects(), (QVariantList { 2, 4, 3, 1 }));
    // The function passed in supplies the sort term of an object; here each object is its own
    // term.
    QCOMPARE(HXSortTermsData::makeSortObjectsFromArray({ 3.5, -1, 2 }, [](const QVariant &v) { return v; }),
        (QVariantList { -1, 2, 3.5 }));

    // The counter is shared by the whole process, so only its growth is checked.
    const int before = HXAssertionHandler::failureCount();
    terms.addTerm(QVariant(), 5);
    terms.addTerm(u"x"_qs, QVariant());
    // One term and no objects: lists of unequal length are reported as a single failure.
    terms.addTermsFromArray({ u"x"_qs }, {});
    QCOMPARE(HXAssertionHandler::failureCount(), before + 3);
    // The refused calls added nothing, so the four original terms remain.
    QCOMPARE(terms.count(), 4);
}

// Runs the tests with a QCoreApplication and no GUI. TestSorting is declared in a .cpp file, so
// its meta-object code has to be included at the end, after the class.
QTEST_GUILESS_MAIN(TestSorting)
#include "tst_sorting.moc"
