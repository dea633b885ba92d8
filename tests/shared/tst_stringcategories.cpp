/*
 * Checks the string helpers: truncation to a pixel width, substrings, replacement, cleaning of
 * filenames, paths and web addresses, wording of numbers, version parts, masking, Pascal strings
 * and rich text. Most of them take a value and return a new one, so a typical test feeds in
 * literals and compares the result, with the edge cases laid out as rows in a _data slot. The
 * exceptions are a few functions that change an argument, the path validators, which create
 * folders, and masking, which is tried under several clock times. The only state the tests share
 * is the font, set once before the first of them.
 */
#include "categories/HXAttributedStringCategories.h"
#include "categories/HXFilePathStringCategories.h"
#include "categories/HXInternetStringCategories.h"
#include "categories/HXPascalStringCategories.h"
#include "categories/HXPropertyListStringCategories.h"
#include "categories/HXStringCategories.h"
#include "platform/HXClock.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

using namespace HXStringCategories;
using namespace Qt::StringLiterals;

class TestStringCategories : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void truncationFitsAndKeepsCharacters_data();
    void truncationFitsAndKeepsCharacters();
    void truncationKeepsFittingStringAndDefaultIndicator();
    void substrings_data();
    void substrings();
    void replaceAllEnds_data();
    void replaceAllEnds();
    void emptyNeedleIsNeverFound();
    void spacesAndQuotes_data();
    void spacesAndQuotes();
    void filenameCleaning_data();
    void filenameCleaning();
    void pathComponents_data();
    void pathComponents();
    void validatedPathsCreateFolders();
    void wordCount_data();
    void wordCount();
    void numbersInWords();
    void versionComponentsRoundTrip_data();
    void versionComponentsRoundTrip();
    void maskRoundTrips();
    void cleanedAddresses_data();
    void cleanedAddresses();
    void percentEscapes();
    void pointsAndPascalStrings();
    void attributedStrings();

private:
    // Set in initTestCase and only read afterwards, so the helpers and the tests' own metrics
    // measure with the same font.
    QFont m_font;
};

// Qt Test recognises this slot by its name and calls it once, before any other test.
void TestStringCategories::initTestCase()
{
    m_font = QFont();
    // A pixel size doesn't depend on the screen's resolution, as a point size would. The lower
    // bound for heightOfStringWithFont is this same 13.
    m_font.setPixelSize(13);
}

void TestStringCategories::truncationFitsAndKeepsCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("trimLeft");

    const QString plain = QStringLiteral("Alexandra Quillfeather, 42 Long Meadow Road, Little Snoring");
    // Combining acute accents and emoji outside the BMP (surrogate pairs), some with modifiers.
    const QString marks = QString::fromUtf8("Cafe\u0301 re\u0301sume\u0301 \U0001F600\U0001F44D\U0001F3FD na\u0308ive "
                                            "\U0001F1EB\U0001F1F7 \U0001F468\u200D\U0001F469\u200D\U0001F467 end");
    QTest::newRow("plain, end") << plain << false;
    QTest::newRow("plain, start") << plain << true;
    QTest::newRow("marks and pairs, end") << marks << false;
    QTest::newRow("marks and pairs, start") << marks << true;
    // 400 copies of a 59-character text make 23,600 characters, far more than the tested widths
    // can show.
    QTest::newRow("long text, end") << plain.repeated(400) << false;
    QTest::newRow("long text with marks, start") << marks.repeated(60) << true;
}

// At every width: the result fits (unless only the indicator is left), is the longest cut that
// fits, and cuts only at character boundaries.
void TestStringCategories::truncationFitsAndKeepsCharacters()
{
    QFETCH(QString, text);
    QFETCH(bool, trimLeft);
    const QFontMetricsF metrics(m_font);
    const QString indicator = QStringLiteral("\u2026");
    // Rounded up so that the whole text fits at this width: an advance of 100.3 px gives 101.
    const int full = int(std::ceil(metrics.horizontalAdvance(text)));

    QList<qsizetype> boundaries;
    // Graphemes are what a reader sees as one character. An e with a combining accent is two code
    // units but a single step here, and so is a family emoji joined by U+200D.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // Starts with 0 and stops when toNextBoundary returns -1, so the list is ascending and holds
    // both ends of the text.
    for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary())
        boundaries.append(at);

    // Narrow texts are tried at every pixel. Wide ones are sampled every 97 px up to 3000, which
    // makes at most 31 widths and keeps the test quick.
    const int step = full > 2000 ? 97 : 1;
    for (int width = 0; width <= std::min(full + 2, 3000); width += step) {
        const QString result = truncatedStringWithIndicator(text, indicator, m_font, width, trimLeft);
        // A text that fits must come back unchanged, with no indicator, and there is no cut to
        // examine.
        if (metrics.horizontalAdvance(text) <= width) {
            QCOMPARE(result, text);
            continue;
        }
        QVERIFY2(trimLeft ? result.startsWith(indicator) : result.endsWith(indicator), qPrintable(result));
        // Without the indicator, what remains must be the end of the text when trimming at the
        // left and its beginning otherwise.
        const QString kept = trimLeft ? result.mid(indicator.size()) : result.chopped(indicator.size());
        QVERIFY(trimLeft ? text.endsWith(kept) : text.startsWith(kept));
        // The cut as a position in the full text. With 4 of 10 code units kept, it is 6 when
        // trimming at the left and 4 otherwise.
        const qsizetype cut = trimLeft ? text.size() - kept.size() : kept.size();
        QVERIFY2(boundaries.contains(cut), qPrintable(QStringLiteral("split at %1, width %2").arg(cut).arg(width)));
        // With no text kept, the indicator stands alone and may be wider than the limit, so the
        // width is checked only when something is left.
        if (!kept.isEmpty())
            QVERIFY2(metrics.horizontalAdvance(result) <= width, qPrintable(QString::number(width)));
        // One more character would not have fitted.
        const qsizetype next
            = trimLeft ? boundaries.at(boundaries.indexOf(cut) - 1) : boundaries.at(boundaries.indexOf(cut) + 1);
        const QString longer = trimLeft ? indicator + text.mid(next) : text.left(next) + indicator;
        QVERIFY2(metrics.horizontalAdvance(longer) > width, qPrintable(QString::number(width)));
    }
}

void TestStringCategories::truncationKeepsFittingStringAndDefaultIndicator()
{
    const QString text = QStringLiteral("Preferred contacts");
    const int full = int(std::ceil(widthOfStringWithFont(text, m_font)));
    // A limit equal to the rounded-up width counts as fitting, so the boundary case isn't trimmed.
    QCOMPARE(truncatedStringWithIndicator(text, QString(), m_font, full), text);
    QCOMPARE(truncatedStringWithIndicator(text, QStringLiteral("~"), m_font, full + 100, true), text);

    // A null indicator falls back to three full stops, not to the ellipsis character, hence the 3
    // in mid and chopped below.
    const QString start = truncatedStringWithIndicator(text, QString(), m_font, full / 2, true);
    QVERIFY(start.startsWith(QStringLiteral("...")));
    QVERIFY(text.endsWith(start.mid(3)));
    const QString end = truncatedStringWithIndicator(text, QString(), m_font, full / 2);
    QVERIFY(end.endsWith(QStringLiteral("...")));
    QVERIFY(text.startsWith(end.chopped(3)));
    // With no room at all the indicator still comes back whole; the result is not an empty string.
    QCOMPARE(truncatedStringWithIndicator(text, QString(), m_font, 0), QStringLiteral("..."));

    // Exact sizes depend on the installed fonts, so only relations are checked.
    QVERIFY(widthOfStringWithFont(QStringLiteral("WWW"), m_font) > widthOfStringWithFont(QStringLiteral("W"), m_font));
    QVERIFY(heightOfStringWithFont(QStringLiteral("Tg"), m_font) >= 13);
}

void TestStringCategories::substrings_data()
{
    // The meaning of a and b depends on the operation: left and right use only a as a length,
    // fromLength takes a start and a length, fromTo takes the first and last index, and reverse
    // ignores both.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<QString>("expected");

    QTest::newRow("left within") << u"left"_s << 3 << 0 << u"abc"_s;
    QTest::newRow("left at length") << u"left"_s << 6 << 0 << u"abcdef"_s;
    QTest::newRow("left beyond") << u"left"_s << 60 << 0 << u"abcdef"_s;
    // A negative count gives an empty string, while one beyond the end gives the whole string.
    QTest::newRow("left negative") << u"left"_s << -1 << 0 << u""_s;
    QTest::newRow("right within") << u"right"_s << 2 << 0 << u"ef"_s;
    QTest::newRow("right at length") << u"right"_s << 6 << 0 << u"abcdef"_s;
    QTest::newRow("right beyond") << u"right"_s << 9 << 0 << u"abcdef"_s;
    QTest::newRow("right negative") << u"right"_s << -2 << 0 << u""_s;
    QTest::newRow("fromLength") << u"fromLength"_s << 2 << 3 << u"cde"_s;
    // Only 2 characters follow index 4, so the requested length of 10 is cut down to them.
    QTest::newRow("fromLength past end") << u"fromLength"_s << 4 << 10 << u"ef"_s;
    QTest::newRow("fromLength at length") << u"fromLength"_s << 6 << 1 << u""_s;
    QTest::newRow("fromLength negative") << u"fromLength"_s << -1 << 2 << u""_s;
    // Both ends are included: 1 to 3 gives b, c and d, which is why 5 to 5 in the next row still
    // gives one character.
    QTest::newRow("fromTo") << u"fromTo"_s << 1 << 3 << u"bcd"_s;
    QTest::newRow("fromTo one") << u"fromTo"_s << 5 << 5 << u"f"_s;
    // Adding 1 to this end index would overflow an int, yet the result must be just the rest of
    // the string.
    QTest::newRow("fromTo clamped") << u"fromTo"_s << 4 << 2147483647 << u"ef"_s;
    QTest::newRow("fromTo reversed") << u"fromTo"_s << 3 << 1 << u""_s;
    QTest::newRow("reverse") << u"reverse"_s << 0 << 0 << u"fedcba"_s;
}

void TestStringCategories::substrings()
{
    QFETCH(QString, operation);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(QString, expected);
    const QString s = QStringLiteral("abcdef");
    QString result;
    // Any name without a branch of its own ends up at reverse, so a new operation in the rows
    // needs a branch here.
    if (operation == u"left")
        result = left(s, a);
    else if (operation == u"right")
        result = right(s, a);
    else if (operation == u"fromLength")
        result = fromLength(s, a, b);
    else if (operation == u"fromTo")
        result = fromTo(s, a, b);
    else
        result = reverse(s);
    QCOMPARE(result, expected);
}

void TestStringCategories::replaceAllEnds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("expected");

    // Replacing goes on until no target is left: the 4 spaces before c become 2 and then 1. A
    // single pass would stop at 2.
    QTest::newRow("runs collapse") << u"a        b    c"_s << u"  "_s << u" "_s << u"a b c"_s;
    QTest::newRow("line ends") << u"x\r\n\r\ny"_s << u"\r\n"_s << u"\n"_s << u"x\n\ny"_s;
    // Taking out the middle "ab" brings the outer a and b together as a new "ab", which has to go
    // as well.
    QTest::newRow("new occurrence across the cut") << u"aabb"_s << u"ab"_s << u""_s << u""_s;
    // Here repeating would never end, as each replacement brings the target back. Each a is
    // therefore replaced once.
    QTest::newRow("replacement holds target") << u"a-a"_s << u"a"_s << u"aa"_s << u"aa-aa"_s;
    // The replacement doesn't contain "ab", but it can form one with its neighbours. Repeating
    // would turn "aab" into "abbaa" and then "bbaabaa", which holds "aab" again, so this case must
    // also stop after one pass.
    QTest::newRow("grows without holding target") << u"aab"_s << u"ab"_s << u"bbaa"_s << u"abbaa"_s;
    QTest::newRow("same length") << u"1.2.3"_s << u"."_s << u","_s << u"1,2,3"_s;
    // An empty target matches everywhere, so it is treated as nothing to replace.
    QTest::newRow("empty target") << u"abc"_s << u""_s << u"x"_s << u"abc"_s;
    QTest::newRow("absent") << u"abc"_s << u"z"_s << u"y"_s << u"abc"_s;
}

void TestStringCategories::replaceAllEnds()
{
    QFETCH(QString, text);
    QFETCH(QString, target);
    QFETCH(QString, replacement);
    QFETCH(QString, expected);
    // The copying form runs first and must leave its argument alone, because the in-place form
    // then starts from the same text.
    QCOMPARE(stringByReplacingAllOccurrencesOf(text, target, replacement), expected);
    replaceAllOccurrencesOf(text, target, replacement);
    QCOMPARE(text, expected);
}

void TestStringCategories::emptyNeedleIsNeverFound()
{
    // QString::contains finds an empty string in every string, so the helper has to rule this case
    // out itself, for a null needle as well as an empty one.
    QVERIFY(!containsString(QStringLiteral("abc"), QString()));
    QVERIFY(!containsString(QStringLiteral("abc"), QStringLiteral("")));
    QVERIFY(!containsString(QString(), QStringLiteral("")));
    QVERIFY(containsString(QStringLiteral("abc"), QStringLiteral("bc")));
    QVERIFY(!containsString(QStringLiteral("abc"), QStringLiteral("BC")));
    QCOMPARE(caseAndSpaceInsensitiveCompare(QStringLiteral("New York"), QStringLiteral("newyork")), 0);
    // With spaces and case ignored this compares "ab" with "ac". The result must be exactly -1,
    // not merely negative.
    QCOMPARE(caseAndSpaceInsensitiveCompare(QStringLiteral("a b"), QStringLiteral("AC")), -1);
}

void TestStringCategories::spacesAndQuotes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("leading");
    QTest::addColumn<bool>("trailing");
    QTest::addColumn<QString>("trimmed");
    QTest::addColumn<QString>("unquoted");

    QTest::newRow("both") << u"  a b  "_s << true << true << u"a b"_s << u"  a b  "_s;
    QTest::newRow("leading only") << u"  a  "_s << true << false << u"a  "_s << u"  a  "_s;
    QTest::newRow("trailing only") << u"  a  "_s << false << true << u"  a"_s << u"  a  "_s;
    QTest::newRow("only spaces") << u"    "_s << true << true << u""_s << u"    "_s;
    // Only the space character is trimmed. The tab at each end also shields the spaces behind it.
    QTest::newRow("tabs stay") << u"\t a \t"_s << true << true << u"\t a \t"_s << u"\t a \t"_s;
    // Inside quotes a space becomes the marker &SP&, so it can still be told from the spaces
    // outside, which stay as they are. The quotes themselves are dropped.
    QTest::newRow("quoted spaces") << u"say \"a b\" c"_s << false << false << u"say \"a b\" c"_s << u"say a&SP&b c"_s;
    // Without a closing quote the opening one is still dropped, but the space after it isn't
    // marked.
    QTest::newRow("unclosed quote") << u"x \"a b"_s << false << false << u"x \"a b"_s << u"x a b"_s;
}

void TestStringCategories::spacesAndQuotes()
{
    QFETCH(QString, text);
    QFETCH(bool, leading);
    QFETCH(bool, trailing);
    QFETCH(QString, trimmed);
    QFETCH(QString, unquoted);
    QCOMPARE(stringByDeletingLeadingSpaces(text, leading, trailing), trimmed);
    QCOMPARE(stringByRemovingQuotesAndSpaces(text), unquoted);
}

void TestStringCategories::filenameCleaning_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // The outer spaces go, and slash and colon, which act as path separators on some systems,
    // become hyphens.
    QTest::newRow("separators") << u"  a/b:c  "_s << u"a-b-c"_s;
    QTest::newRow("only spaces") << u"   "_s << u"Untitled"_s;
    QTest::newRow("empty") << u""_s << u"Untitled"_s;
    // One dot and two dots name the current and the parent folder, so neither can serve as a
    // filename. Three dots have no such meaning and are kept.
    QTest::newRow("dot") << u" . "_s << u"Untitled"_s;
    QTest::newRow("dot dot") << u".."_s << u"Untitled"_s;
    QTest::newRow("three dots") << u"..."_s << u"..."_s;
    // With the slash replaced, the two dots are just the start of an ordinary name and no longer
    // lead to the parent folder.
    QTest::newRow("climbing") << u"../etc"_s << u"..-etc"_s;
    // A NUL would end the path early in C interfaces, so it is replaced like a separator.
    QTest::newRow("nul") << QStringLiteral("a") + QChar::Null + QStringLiteral("b") << u"a-b"_s;
}

void TestStringCategories::filenameCleaning()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const QString fallback = QStringLiteral("Untitled");
    QCOMPARE(HXFilePathStringCategories::stringByCleaningFilenameWithDefault(name, fallback), expected);
    // Appending applies the same cleaning, so a name can't add a folder level. The slash that
    // already ends the base path must not be doubled.
    QCOMPARE(HXFilePathStringCategories::stringByAppendingPathComponent(QStringLiteral("/data/"), name, fallback),
        QStringLiteral("/data/") + expected);
}

void TestStringCategories::pathComponents_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("backup");

    QTest::newRow("extension") << u"/home/u/Contacts.qdd"_s << u"Contacts"_s << u"/home/u/Contacts~.qdd"_s;
    // Only the last dot starts the extension, so ".tar" stays with the base name and the tilde
    // goes right before ".gz".
    QTest::newRow("two dots") << u"a/b.tar.gz"_s << u"b.tar"_s << u"a/b.tar~.gz"_s;
    QTest::newRow("none") << u"/x/Notes"_s << u"Notes"_s << u"/x/Notes~"_s;
    // The trailing slash is dropped first; otherwise the last component would be empty.
    QTest::newRow("trailing slash") << u"/x/Notes.d/"_s << u"Notes"_s << u"/x/Notes~.d"_s;
    // A dot at the start of the name marks a hidden file, not an extension, so the tilde goes to
    // the end.
    QTest::newRow("dot file") << u"/x/.profile"_s << u".profile"_s << u"/x/.profile~"_s;
    // The search for a dot is limited to the last component, or the backup would land in a
    // different folder.
    QTest::newRow("dot in folder") << u"/x.y/z"_s << u"z"_s << u"/x.y/z~"_s;
}

void TestStringCategories::pathComponents()
{
    QFETCH(QString, path);
    QFETCH(QString, base);
    QFETCH(QString, backup);
    QCOMPARE(HXFilePathStringCategories::lastPathComponentWithoutExtension(path), base);
    QCOMPARE(HXFilePathStringCategories::backupFilePath(path), backup);
}

void TestStringCategories::validatedPathsCreateFolders()
{
    QTemporaryDir dir;
    // The middle of this path cancels out: "/a/./b/../c" is the same as "/a/c".
    const QString file = dir.path() + QStringLiteral("/a/./b/../c/d.txt");
    const QString valid = HXFilePathStringCategories::validatedFilePath(file);
    QCOMPARE(valid, dir.path() + QStringLiteral("/a/c/d.txt"));
    // The missing folders are created, but the file itself is not, as the next check confirms.
    QVERIFY(QFileInfo(dir.path() + QStringLiteral("/a/c")).isDir());
    QVERIFY(!QFileInfo::exists(valid));
    // A leading tilde stands for the home directory and the trailing slash is dropped. The folder
    // is created there, outside the temporary directory.
    QCOMPARE(HXFilePathStringCategories::validatedDirectoryPath(QStringLiteral("~/x/")), QDir::homePath() + u"/x"_s);
    QVERIFY(QFileInfo(QDir::homePath() + u"/x"_s).isDir());
}

void TestStringCategories::wordCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("words");

    QTest::newRow("empty") << u""_s << 0;
    QTest::newRow("punctuation only") << u" -- !? "_s << 0;
    // The four words are Hello, world, it's and me: an apostrophe doesn't split a word, and a
    // hyphen standing alone isn't one.
    QTest::newRow("sentence") << u"Hello, world - it's me."_s << 4;
    // Tabs separate words like spaces do, and a run of them adds no empty word.
    QTest::newRow("tabs") << u"\ta\t\tb "_s << 2;
    QTest::newRow("lines") << u"one\ntwo\r\nthree"_s << 3;
}

void TestStringCategories::wordCount()
{
    QFETCH(QString, text);
    QFETCH(int, words);
    // The namespace is spelled out because inside this class the bare name means the test slot.
    QCOMPARE(HXStringCategories::wordCount(text), words);
}

void TestStringCategories::numbersInWords()
{
    // A null string tells the helpers that a wording wasn't supplied.
    const QString none;
    // The singular is missing, so even 1 takes the plural. A missing wording for zero falls back
    // to the plural too, as the third check shows.
    QCOMPARE(stringWithIntValue(1, QStringLiteral("none"), none, QStringLiteral("items")), QStringLiteral("items"));
    QCOMPARE(stringWithIntValue(0, QStringLiteral("none"), QStringLiteral("item"), QStringLiteral("items")),
        QStringLiteral("none"));
    QCOMPARE(stringWithIntValue(0, none, QStringLiteral("item"), QStringLiteral("items")), QStringLiteral("items"));

    const QString m1 = QStringLiteral("minute"), m2 = QStringLiteral("minutes");
    const QString s1 = QStringLiteral("second"), s2 = QStringLiteral("seconds");
    // 125 seconds are 2 * 60 + 5. Each part picks its own singular or plural, and in the checks
    // below a part that is zero is left out.
    QCOMPARE(stringWithSeconds(125, m1, m2, s1, s2), QStringLiteral("2 minutes 5 seconds"));
    QCOMPARE(stringWithSeconds(61, m1, m2, s1, s2), QStringLiteral("1 minute 1 second"));
    QCOMPARE(stringWithSeconds(120, m1, m2, s1, s2), QStringLiteral("2 minutes"));
    QCOMPARE(stringWithSeconds(59, m1, m2, s1, s2), QStringLiteral("59 seconds"));
    // Without words for seconds the remaining 5 are dropped, not rounded into the minutes.
    QCOMPARE(stringWithSeconds(125, m1, m2, none, none), QStringLiteral("2 minutes"));

    QCOMPARE(stringWithLeadingZeroesForIntValue(42, 5), QStringLiteral("00042"));
    // The result is limited to 10 digits even though 12 were asked for.
    QCOMPARE(stringWithLeadingZeroesForIntValue(42, 12), QStringLiteral("0000000042"));
    // The fifth argument picks the side of the filling: true puts it before the number, false
    // after it. The total width is 3 in both cases.
    QCOMPARE(stringWithIntValue(7, 3, 0, u'*', true, false), QStringLiteral("**7"));
    QCOMPARE(stringWithIntValue(7, 3, 0, u' ', false, false), QStringLiteral("7  "));

    QCOMPARE(stringAsBytesWithInt(0), QStringLiteral("Zero KB"));
    // The last value before the units change at 1024. Negative values stay in bytes.
    QCOMPARE(stringAsBytesWithInt(1023), QStringLiteral("1023 bytes"));
    QCOMPARE(stringAsBytesWithInt(-5), QStringLiteral("-5 bytes"));
    // 1536 / 1024 = 1.5, and from KB upwards one decimal is shown even when it is zero.
    QCOMPARE(stringAsBytesWithInt(1536), QStringLiteral("1.5 KB"));
    QCOMPARE(stringAsBytesWithInt(1048576), QStringLiteral("1.0 MB"));
    // The LL suffix makes this a 64-bit product: the result, 3221225472, is too large for a 32-bit
    // int.
    QCOMPARE(stringAsBytesWithInt(1073741824LL * 3), QStringLiteral("3.0 GB"));

    QString built;
    // A given text is added between prefix and suffix. A null one adds only the fallback, so the
    // string grows from "(home)" to "(home) none" and then gets the exclamation mark from
    // appendString.
    appendPrefix(built, QStringLiteral("("), QStringLiteral("home"), QStringLiteral(")"), QStringLiteral("none"));
    appendPrefix(built, QStringLiteral("("), QString(), QStringLiteral(")"), QStringLiteral(" none"));
    appendString(built, QString(), QStringLiteral("!"));
    QCOMPARE(built, QStringLiteral("(home) none!"));
    // isNull is asked directly because QCOMPARE treats a null and an empty string as equal.
    QVERIFY(stringWithPrefix(QStringLiteral("a"), none, QStringLiteral("b"), none).isNull());
    // An empty text isn't wrapped: the result is empty and not "ab".
    QCOMPARE(stringWithPrefix(QStringLiteral("a"), QStringLiteral(""), QStringLiteral("b"), QStringLiteral("")),
        QStringLiteral(""));
    QCOMPARE(orString(QStringLiteral("a"), none), QStringLiteral("a"));
    // The second string wins unless it is null, and an empty one counts as given.
    QCOMPARE(orString(QStringLiteral("a"), QStringLiteral("")), QStringLiteral(""));
}

void TestStringCategories::versionComponentsRoundTrip_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("general");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("bug");
    QTest::addColumn<QString>("rebuilt");

    // Bug is the third number of the general part, 3 here, and not the 4 that follows the letter.
    QTest::newRow("beta") << u"2.1.3b4"_s << u"2.1.3"_s << u"b"_s << u"3"_s << u"2.1.3b4"_s;
    // Null strings mark keys that must be absent from the dictionary; an empty value would not do.
    QTest::newRow("release") << u"3.0"_s << u"3.0"_s << QString() << QString() << u"3.0"_s;
    QTest::newRow("alpha of two parts") << u"1.2a12"_s << u"1.2"_s << u"a"_s << QString() << u"1.2a12"_s;
}

void TestStringCategories::versionComponentsRoundTrip()
{
    QFETCH(QString, version);
    QFETCH(QString, general);
    QFETCH(QString, kind);
    QFETCH(QString, bug);
    QFETCH(QString, rebuilt);
    QVariantMap components = dictionaryWithVersionComponents(version);
    QCOMPARE(components.value(QStringLiteral("General")).toString(), general);
    QCOMPARE(components.value(QStringLiteral("IsGeneral")), QVariant(kind.isNull()));
    // A missing key also reads as an empty string, so its presence is checked apart from its
    // value.
    QCOMPARE(components.contains(QStringLiteral("Kind")), !kind.isNull());
    QCOMPARE(components.value(QStringLiteral("Kind")).toString(), kind);
    QCOMPARE(components.contains(QStringLiteral("Bug")), !bug.isNull());
    QCOMPARE(components.value(QStringLiteral("Bug")).toString(), bug);
    QCOMPARE(versionWithDictionary(components), version);
    // With the Version entry present, the function could simply return it. Removing it forces the
    // string to be put together from its parts.
    components.remove(QStringLiteral("Version"));
    QCOMPARE(versionWithDictionary(components), rebuilt);
}

void TestStringCategories::maskRoundTrips()
{
    // Accented letters and an emoji outside the BMP make sure that more than ASCII survives the
    // round trip.
    const QString text = QString::fromUtf8("p\u00e4ssw\u00f6rd \U0001F511 0123");
    // The round trip has to work whatever the time is, so it is repeated at the epoch, shortly
    // after it and much later.
    for (qint64 seconds : { 0LL, 1LL, 249LL, 1'800'000'123LL }) {
        HXClock::setNow(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
        const QString masked = mask(text);
        // A stretch of plain letters from the text that must not show through.
        QVERIFY(!masked.contains(QStringLiteral("ssw")));
        QCOMPARE(unmask(masked), text);
    }
    HXClock::reset();
    QCOMPARE(mask(QString()), QString());
    // Text that was never masked comes back untouched. So do the next two, which begin like masked
    // text but can't be undone.
    QCOMPARE(unmask(QStringLiteral("plain text")), QStringLiteral("plain text"));
    QCOMPARE(unmask(QStringLiteral("%HX0zq")), QStringLiteral("%HX0zq"));
    QCOMPARE(unmask(QStringLiteral("%HX05zzz")), QStringLiteral("%HX05zzz"));
}

void TestStringCategories::cleanedAddresses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("defaultScheme");
    QTest::addColumn<QString>("cleaned");

    QTest::newRow("empty") << u""_s << QString() << u""_s;
    // A bare word is completed on both sides and gets a scheme and a closing slash. A host that
    // already contains a dot is left as typed.
    QTest::newRow("bare word") << u"quarl"_s << QString() << u"http://www.quarl.com/"_s;
    QTest::newRow("host and path") << u"example.org/a/b"_s << QString() << u"http://example.org/a/b"_s;
    // The typed scheme is kept, but a host without a dot is still completed.
    QTest::newRow("own scheme") << u"ftp://files/pub"_s << QString() << u"ftp://www.files.com/pub"_s;
    QTest::newRow("default scheme") << u"example.org"_s << u"https://"_s << u"https://example.org/"_s;
    QTest::newRow("file") << u"file:///home/u/a.html"_s << QString() << u"file:///home/u/a.html"_s;
    // For the file scheme the host is left alone, even though it has no dot.
    QTest::newRow("file host") << u"file://server/x"_s << QString() << u"file://server/x"_s;
}

void TestStringCategories::cleanedAddresses()
{
    QFETCH(QString, typed);
    QFETCH(QString, defaultScheme);
    QFETCH(QString, cleaned);
    QCOMPARE(HXInternetStringCategories::stringByCleaningURLWithDefaultScheme(typed, defaultScheme), cleaned);
    // The short form takes no default scheme, so it can be compared only in rows that don't set
    // one.
    if (defaultScheme.isNull())
        QCOMPARE(HXInternetStringCategories::stringByCleaningURL(typed), cleaned);
}

void TestStringCategories::percentEscapes()
{
    using namespace HXInternetStringCategories;
    const QString typed = QString::fromUtf8("http://example.org/a b/\u00e9t\u00e9?q=\"x\"&r=<1>#top");
    const QString escaped = stringByAddingPercentEscapes(typed);
    // Characters that give the address its structure stay, while spaces, quotes, angle brackets
    // and accented letters are escaped. An é becomes two escapes because it takes two bytes in
    // UTF-8, C3 and A9.
    QCOMPARE(escaped, u"http://example.org/a%20b/%C3%A9t%C3%A9?q=%22x%22&r=%3C1%3E#top"_s);
    QCOMPARE(stringByReplacingPercentEscapes(escaped), typed);
    // An existing escape must not be escaped again, which would turn %25 into %2525.
    QCOMPARE(stringByAddingPercentEscapes(u"100%25"_s), u"100%25"_s);
    // The byte FF never occurs in UTF-8, so the text can't be decoded and comes back as it was.
    QCOMPARE(stringByReplacingPercentEscapes(u"bad%FFbyte"_s), u"bad%FFbyte"_s);
}

void TestStringCategories::pointsAndPascalStrings()
{
    using namespace HXPropertyListStringCategories;
    QCOMPARE(stringWithPoint(QPointF(12, -3.5)), u"12.000000, -3.500000"_s);
    // Both numbers are exact in binary and within six decimals, so the round trip loses nothing.
    QCOMPARE(pointValue(stringWithPoint(QPointF(0.25, 640))), QPointF(0.25, 640));
    // A missing second number reads as 0.
    QCOMPARE(pointValue(u"7"_s), QPointF(7, 0));
    // A part that doesn't start with a number counts as 0, and from "2px" the leading 2 is taken.
    QCOMPARE(pointValue(u"junk, 2px"_s), QPointF(0, 2));

    using namespace HXPascalStringCategories;
    QByteArray buffer;
    // A size of 0 doesn't cut the text: all 6 characters arrive in the buffer.
    QVERIFY(getPascalString(QString::fromUtf8("Caf\u00e9 \u2122"), &buffer, 0));
    // A length byte of 6, then one byte per character in Mac OS Roman, where é is 8E and the
    // trademark sign AA. The letters are written in hex too, because a C directly after \x06 would
    // be read as part of that escape.
    QCOMPARE(buffer, QByteArray("\x06\x43\x61\x66\x8e\x20\xaa"));
    QCOMPARE(stringWithPascalString(buffer), QString::fromUtf8("Caf\u00e9 \u2122"));
    QVERIFY(getPascalString(u"abcdef"_s, &buffer, 3));
    // The size of 3 counts characters without the length byte. The literal is split because a, b
    // and c are hex digits and would otherwise extend the escape.
    QCOMPARE(buffer,
        QByteArray("\x03"
                   "abc"));
    // This character has no place in the encoding, so the call fails, and the buffer must still
    // hold the previous result.
    QVERIFY(!getPascalString(QString::fromUtf8("\u4e00"), &buffer, 10));
    QCOMPARE(buffer,
        QByteArray("\x03"
                   "abc"));
    // One length byte can count to 255 at most, so of 300 characters 255 are kept and the buffer
    // has 1 + 255 = 256 bytes.
    QVERIFY(getPascalString(QString(300, u'x'), &buffer, 256));
    QCOMPARE(buffer.size(), 256);
    // A length byte promising more than is there reads only what is there.
    QCOMPARE(stringWithPascalString(QByteArray("\x09"
                                               "abc")),
        u"abc"_s);
    // An empty array has no length byte to read, and the result is an empty string.
    QCOMPARE(stringWithPascalString(QByteArray()), u""_s);
}

void TestStringCategories::attributedStrings()
{
    using namespace HXAttributedStringCategories;
    QVERIFY(attributedString().isEmpty());
    QCOMPARE(attributedStringWithString(u"plain\ttext"_s).toPlainText(), u"plain\ttext"_s);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    const QTextDocumentFragment fragment = attributedStringWithString(u"strong"_s, bold);
    QCOMPARE(fragment.toPlainText(), u"strong"_s);
    QTextDocument document;
    // The fragment doesn't expose its character formats, so it is placed in a document where a
    // cursor can read them.
    QTextCursor(&document).insertFragment(fragment);
    QTextCursor at(&document);
    // charFormat describes the character before the cursor, so position 3 reads the r inside the
    // inserted word.
    at.setPosition(3);
    QCOMPARE(at.charFormat().fontWeight(), int(QFont::Bold));
}

QTEST_MAIN(TestStringCategories)
#include "tst_stringcategories.moc"
