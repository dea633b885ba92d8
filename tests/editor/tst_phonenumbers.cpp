/*
 * Checks how phone numbers are recognised in editor text from user-supplied sample numbers.
 * Templates become formats in which n stands for an ASCII digit, a candidate is cut from the text,
 * and it counts as a number when its own digit pattern equals one of the formats. The first tests
 * take these steps one at a time from data tables; the later ones run the whole search, first with
 * formats passed in, then with templates read from the shared user defaults.
 */
#include "editor/EditorPhoneNumbers.h"
#include "platform/HXUserDefaults.h"

#include <QtTest>

using namespace EditorPhoneNumbers;
using namespace Qt::StringLiterals;

// Qt Test runs the private slots as tests and calls a slot named with the suffix _data first to
// fill the table for its partner. searchingStoredTemplates has no such partner, so it runs once.
class TestPhoneNumbers : public QObject
{
    Q_OBJECT

private slots:
    void formats_data();
    void formats();
    void candidates_data();
    void candidates();
    void matching_data();
    void matching();
    void searching_data();
    void searching();
    void searchingStoredTemplates();
};

void TestPhoneNumbers::formats_data()
{
    // Column names and types are matched with QFETCH at run time, so a change here must be
    // repeated in formats().
    QTest::addColumn<QString>("templates");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one") << u"(555) 555-1212"_s << QStringList { u"(nnn) nnn-nnnn"_s };
    QTest::newRow("two, letters and n stay")
        << u"+1 555.1212\nExt n9"_s << QStringList { u"+n nnn.nnnn"_s, u"Ext nn"_s };
    QTest::newRow("empty line kept") << u"555\n\n12"_s << QStringList { u"nnn"_s, u""_s, u"nn"_s };
    // Only ASCII digits turn into n; U+0665 is a digit too but is kept as a literal character.
    QTest::newRow("arabic-indic digit stays")
        << QString::fromUtf8("\u0665 5") << QStringList { QString::fromUtf8("\u0665 n") };
}

void TestPhoneNumbers::formats()
{
    QFETCH(QString, templates);
    QFETCH(QStringList, expected);
    QCOMPARE(phoneNumberFormatsFromTemplates(templates), expected);
}

void TestPhoneNumbers::candidates_data()
{
    QTest::addColumn<QString>("string");
    QTest::addColumn<QString>("expected");
    // Three characters in a row that don't belong to a number end the candidate before the first
    // of them, here the space, n and o.
    QTest::newRow("sentence: ends before ' no'") << "(212) 555-0100 now"
                                                 << "(212) 555-0100";
    QTest::newRow("hyphenated") << "212-555-0100 and"
                                << "212-555-0100";
    QTest::newRow("cut at line feed after digit") << "(212) 555-0100\nnext"
                                                  << "(212) 555-0100";
    QTest::newRow("hyphen then line feed continues") << "(212) 555-\n0100 now"
                                                     << "(212) 555-\n0100";
    QTest::newRow("x") << "x"
                       << "";
    QTest::newRow("open parenthesis") << "("
                                      << "(";
    // Text that runs out before a third such character loses only its last one: the a goes and the
    // space stays, which leaves 8 characters.
    QTest::newRow("two trailing: space kept") << "5551212 a"
                                              << "5551212 ";
    QTest::newRow("one trailing dropped") << "5551212."
                                          << "5551212";
    QTest::newRow("leading line feed") << "\n555"
                                       << "";
    QTest::newRow("three others at start") << "abc555"
                                           << "";
    QTest::newRow("two others inside") << "12ab34cde"
                                       << "12ab34";
    QTest::newRow("empty") << ""
                           << "";
    // Candidate cutting accepts non-ASCII digits, although the formats never turn them into n.
    QTest::newRow("unicode digits") << QString::fromUtf8("\u0661\u0662\u0663 x y")
                                    << QString::fromUtf8("\u0661\u0662\u0663");
}

void TestPhoneNumbers::candidates()
{
    QFETCH(QString, string);
    QFETCH(QString, expected);
    // The view points into string's own buffer, so string must stay alive and unmodified until the
    // pointer comparison below.
    const QStringView candidate = possibleNumberInString(string);
    QCOMPARE(candidate.toString(), expected);
    // A candidate is always a prefix of what it was cut from: callers rely on its place.
    QVERIFY(candidate.isEmpty() || candidate.data() == string.constData());
}

void TestPhoneNumbers::matching_data()
{
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<QStringList>("formats");
    QTest::addColumn<bool>("expected");
    const QStringList one { u"(nnn) nnn-nnnn"_s };
    QTest::newRow("match") << "(212) 555-0100" << one << true;
    QTest::newRow("hyphenated against parenthesis") << "212-555-0100" << one << false;
    // The candidate's digits become n before the comparison, so a literal n gives the same pattern
    // as a digit: (2n2) turns into (nnn).
    QTest::newRow("n in a digit's place") << "(2n2) 555-0100" << one << true;
    QTest::newRow("N is not n") << "(2N2) 555-0100" << one << false;
    QTest::newRow("longer") << "(212) 555-01000" << one << false;
    QTest::newRow("second format") << u"555-0100"_s << QStringList { u"(nnn) nnn-nnnn"_s, u"nnn-nnnn"_s } << true;
    QTest::newRow("no formats") << "(212) 555-0100" << QStringList() << false;
    // An empty candidate is refused even when an equal empty format exists, so blank template
    // lines can't match nothing.
    QTest::newRow("empty against empty format") << u""_s << QStringList { u""_s } << false;
    QTest::newRow("unicode digit is not n") << QString::fromUtf8("\u0661") << QStringList { u"n"_s } << false;
}

void TestPhoneNumbers::matching()
{
    QFETCH(QString, candidate);
    QFETCH(QStringList, formats);
    QFETCH(bool, expected);
    QCOMPARE(goodMatchForString(candidate, formats), expected);
}

void TestPhoneNumbers::searching_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("location");
    QTest::addColumn<int>("length");
    QTest::newRow("in a sentence") << "Call (212) 555-0100 now" << 0 << 5 << 14;
    QTest::newRow("hyphenated skipped, next found") << "212-555-0100 or (212) 555-0101" << 0 << 16 << 14;
    // The candidate keeps the space after the number, making it 15 characters against a format of
    // 14, so the search finds nothing.
    QTest::newRow("two trailing characters") << "Call (212) 555-0100 a" << 0 << -1 << 0;
    QTest::newRow("line feed after number") << "(212) 555-0100\nx" << 0 << 0 << 14;
    QTest::newRow("hyphen then line feed") << "(212) 555-\n0100 x" << 0 << -1 << 0;
    // The location counts from the start of the text, not from the starting offset: 14 characters
    // plus 5 for " and " give 19.
    QTest::newRow("from after the first") << "(212) 555-0100 and (646) 555-0199" << 1 << 19 << 14;
    QTest::newRow("from past the end") << "(212) 555-0100" << 99 << -1 << 0;
    QTest::newRow("no number characters") << "nothing here" << 0 << -1 << 0;
    // The textual first occurrence of the matched digits lies inside a longer number: the range is
    // the one of the candidate that matched.
    QTest::newRow("inside a longer number") << "(212) 555-01009 and (212) 555-0100" << 0 << 20 << 14;
}

void TestPhoneNumbers::searching()
{
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, location);
    QFETCH(int, length);
    const PhoneNumberRange range
        = phoneNumberRangeInString(text, from, phoneNumberFormatsFromTemplates(u"(555) 555-1212"_s));
    // The table holds int, while QCOMPARE wants both sides of one type, hence the conversion. A
    // location of -1 means not found, and the length is then left unchecked.
    QCOMPARE(range.location, qsizetype(location));
    if (range.found())
        QCOMPARE(range.length, qsizetype(length));
}

void TestPhoneNumbers::searchingStoredTemplates()
{
    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    const QString text = QStringLiteral("Call (212) 555-0100 now, or 555-0199.");
    // The defaults outlive a single test, so a value left there earlier would spoil the check for
    // empty formats.
    defaults.removeObjectForKey(templatesKey);
    QVERIFY(phoneNumberFormats().isEmpty());
    QCOMPARE(phoneNumberInString(text), QString());

    defaults.setString(QStringLiteral("(555) 555-1212\n555-1212"), templatesKey);
    QCOMPARE(phoneNumberInString(text), QStringLiteral("(212) 555-0100"));
    // Offset 6 falls just after the opening parenthesis, so the candidate is "212) 555-0100",
    // which fits neither format. It is skipped whole: its tail 555-0100 would fit the second
    // format but isn't tried, and the search goes on to 555-0199.
    QCOMPARE(phoneNumberInString(text, 6), QStringLiteral("555-0199"));
    defaults.removeObjectForKey(templatesKey);
}

// The generated main sets up a QCoreApplication, so no display is needed. The moc include after it
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPhoneNumbers)
#include "tst_phonenumbers.moc"
