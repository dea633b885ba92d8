/*
 * Tests reading, writing and comparing property lists in XML, binary and old text form. Helpers
 * build the inputs as bytes or variants, and data slots turn them into rows. The tests then send
 * values through writeXml and read, or through writeFile and readFile, and judge the result mainly
 * with strictEqual, which has rows of its own. Refusal tests expect an invalid QVariant together
 * with a message and, for text input, the right line number. Two memory tests measure the process
 * through /proc, and the last group lets python3 or plistutil handle our files, skipping where the
 * tool is absent.
 */
#include "platform/HXPropertyList.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <limits>

using namespace HXPropertyList;
using namespace Qt::StringLiterals;

namespace {

// Fixed to UTC so that expected dates do not depend on the time zone of the machine running the
// tests. Without the last three arguments the time is midnight.
QDateTime utc(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
    return QDateTime(QDate(y, m, d), QTime(hh, mm, ss), Qt::UTC);
}

// A bare literal such as 42 would make a QVariant of type int. Storing a qint64 gives the type id
// LongLong, which the round-trip test compares with that of the value read back.
QVariant i64(qint64 v)
{
    return QVariant::fromValue<qint64>(v);
}

QByteArray document(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n"
        + body + "\n</plist>\n";
}

QByteArray utf16(const QByteArray &utf8)
{
    // An encoder writes no byte-order mark unless asked. The mark is needed here, because a UTF-16
    // document without one is refused by its first character, as a row of the readFile test shows.
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return encoder(QString::fromUtf8(utf8));
}

QByteArray fixture(const QString &name)
{
    // QUARL_FIXTURES_DIR has to be defined as a string literal, since it is joined to the next
    // literal at compile time.
    QFile file(QStringLiteral(QUARL_FIXTURES_DIR "/shared/plist/") + name);
    // qFatal ends the whole program: a missing fixture is a broken setup, not the failure of a
    // single row.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// Byte i holds the value i, starting over at 0 after 255. So makeBytes(4) is 00 01 02 03, in
// Base64 "AAECAw==", the text used by the data rows of readsXmlForms_data.
QByteArray makeBytes(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char(i));
    return b;
}

// Every kind of value, with the strings and dates that other readers and writers tend to change.
QVariantMap sampleValue()
{
    // The carriage returns matter most here: an XML parser that follows the standard turns a raw
    // one into a line feed, so they survive only if written as a character reference. The "markup"
    // entry holds both entity characters and "]]>", which would end a CDATA section.
    QVariantMap strings {
        { QStringLiteral("crlf"), QStringLiteral("one\r\ntwo") },
        { QStringLiteral("cr"), QStringLiteral("one\rtwo") },
        { QStringLiteral("lf"), QStringLiteral("one\ntwo\n") },
        { QStringLiteral("separator"), QStringLiteral("a\u2028b\u2029c") },
        { QStringLiteral("nbsp"), QStringLiteral("a\u00A0b") },
        { QStringLiteral("spaces"), QStringLiteral("   ") },
        { QStringLiteral("tab"), QStringLiteral("\t") },
        { QStringLiteral("empty"), QString() },
        { QStringLiteral("markup"), QStringLiteral("<a href=\"x\">&amp;</a> ]]> 'q'") },
        { QStringLiteral("nonBmp"), QStringLiteral("\U0001F600 \U00020000") },
        { QStringLiteral("accents"), QStringLiteral("Ærøskøbing, Zürich, 東京") },
    };
    // The limits of qint64 and of double stand beside values that have no exact binary form, such
    // as 0.1. The entry "whole" is 2.0, which must come back as a real and not as the integer 2.
    QVariantMap numbers {
        { QStringLiteral("zero"), i64(0) },
        { QStringLiteral("negative"), i64(-42) },
        { QStringLiteral("min"), i64(std::numeric_limits<qint64>::min()) },
        { QStringLiteral("max"), i64(std::numeric_limits<qint64>::max()) },
        { QStringLiteral("tenth"), 0.1 },
        { QStringLiteral("third"), 1.0 / 3.0 },
        { QStringLiteral("whole"), 2.0 },
        { QStringLiteral("huge"), 1.7976931348623157e308 },
        { QStringLiteral("tiny"), 5e-324 },
        { QStringLiteral("negativeReal"), -123.456 },
        { QStringLiteral("infinity"), std::numeric_limits<double>::infinity() },
    };
    QVariantMap dates {
        { QStringLiteral("noDate"), utc(100, 1, 1) },
        { QStringLiteral("epoch"), utc(1970, 1, 1) },
        { QStringLiteral("beforeEpoch"), utc(1969, 7, 20, 20, 17, 40) },
        { QStringLiteral("leap"), utc(2024, 2, 29, 23, 59, 59) },
        { QStringLiteral("late"), utc(9999, 12, 31, 23, 59, 59) },
    };
    // The data sizes 0, 1, 2 and 200 leave 0, 1, 2 and 2 bytes over after whole groups of three,
    // so Base64 is written with no padding, two padding signs and one. The group names become the
    // first part of row names in roundTripKeepsTypeAndValue_data.
    return {
        { QStringLiteral("Strings"), strings },
        { QStringLiteral("Numbers"), numbers },
        { QStringLiteral("Dates"), dates },
        { QStringLiteral("Bools"), QVariantList { true, false } },
        { QStringLiteral("Data"), QVariantList { QByteArray(), makeBytes(1), makeBytes(2), makeBytes(200) } },
        { QStringLiteral("EmptyDict"), QVariantMap() },
        { QStringLiteral("EmptyArray"), QVariantList() },
        { QStringLiteral("Nested"),
            QVariantList { QVariantList { QVariantMap { { QString(), QStringLiteral("empty key") } } } } },
    };
}

// Empty when python3 is not on the search path. The tests check for that and skip before they call
// runPeer, which starts whatever path this returns.
QString python()
{
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

/// Runs the plistlib peer script; its's failure fails the test with its output.
bool runPeer(const QStringList &args)
{
    QProcess process;
    process.start(python(), QStringList { QStringLiteral(QUARL_FIXTURES_DIR "/shared/plist/peer.py") } + args);
    // False also when the process could not be started, so this branch covers more than the limit
    // of 60 seconds.
    if (!process.waitForFinished(60000)) {
        qWarning("python3 did not finish");
        return false;
    }
    // Both checks are needed: the exit code means something only after a normal exit, not after a
    // crash.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("python3 failed: %s", process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// plistlib's XML writer turns every carriage return into a line feed.
QVariant withLineFeeds(const QVariant &v)
{
    // The pair CR LF is replaced first. In the other order "one\r\ntwo" would become "one\n\ntwo",
    // with two line feeds instead of one.
    if (v.typeId() == QMetaType::QString)
        return v.toString()
            .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Dictionaries and arrays are rebuilt by recursion so that strings at any depth are changed.
    // Only values are treated; keys stay as they are, and the sample's keys hold no carriage
    // return.
    if (v.typeId() == QMetaType::QVariantMap) {
        QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            it.value() = withLineFeeds(it.value());
        return m;
    }
    if (v.typeId() == QMetaType::QVariantList) {
        QVariantList l = v.toList();
        for (QVariant &item : l)
            item = withLineFeeds(item);
        return l;
    }
    return v;
}

/// How far the resident memory of this process rose above what it was while `work` ran.
qint64 peakGrowth(const std::function<void()> &work)
{
    // Finds the line that starts with the key and turns its number of kilobytes into bytes:
    // "VmRSS:   2048 kB" gives 2048 * 1024 = 2097152. The failure value is written as qint64(-1)
    // because all returns of a lambda without a declared type must agree.
    const auto status = [](const char *key) {
        QFile file(QStringLiteral("/proc/self/status"));
        if (!file.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (const QByteArray &line : file.readAll().split('\n'))
            if (line.startsWith(key))
                return line.mid(qsizetype(strlen(key))).trimmed().split(' ').value(0).toLongLong() * 1024;
        return qint64(-1);
    };
    // Writing 5 to clear_refs makes Linux set the peak, VmHWM, back to the present resident size.
    // Without it an earlier test's larger peak would be counted as growth. When the file cannot be
    // opened the result is -1 and the work is not run, so callers check for a negative result.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) // the peak starts again from now
        return -1;
    // QFile buffers what is written, so the reset is sure to have reached the kernel only once the
    // file is closed. That has to come before the first reading and before the work.
    clear.close();
    const qint64 before = status("VmRSS:");
    work();
    return status("VmHWM:") - before;
}

/// A small binary property list, made by hand: [ "ab", 1, {"k": true} ] with one-byte offsets and refs.
QByteArray smallBinary()
{
    // The objects start at 8, 12, 15, 17, 20 and 22, the offset table fills 23 to 28 and the
    // trailer 29 to 60, which makes 61 bytes. refusesDamagedBinary_data changes bytes by these
    // positions, so a change to an object here means checking the positions there.
    QByteArray b = "bplist00";
    QList<int> offsets;
    offsets << int(b.size());
    // The high half of a marker byte gives the kind and the low half the count: A is an array, and
    // 3 says that three references follow.
    b += "\xA3\x01\x02\x03"; // 0: array of objects 1, 2, 3
    offsets << int(b.size());
    // The literal is split because a hexadecimal escape takes every hex digit after it, and "a"
    // and "b" are hex digits.
    b += "\x52"
         "ab"; // 1: "ab"
    offsets << int(b.size());
    b += QByteArray("\x10\x01", 2); // 2: integer 1
    offsets << int(b.size());
    b += "\xD1\x04\x05"; // 3: dict {4: 5}
    offsets << int(b.size());
    b += "\x51k"; // 4: "k"
    offsets << int(b.size());
    b += "\x09"; // 5: true
    const int table = int(b.size());
    for (int o : offsets)
        b += char(o);
    // The count, the top object and the table offset are eight-byte big-endian numbers ending at
    // bytes 15, 23 and 31. All three values are below 256, so setting the last byte of each is
    // enough.
    QByteArray trailer(32, '\0');
    trailer[6] = 1; // offset size
    trailer[7] = 1; // ref size
    trailer[15] = char(offsets.size());
    trailer[23] = 0; // top object
    trailer[31] = char(table);
    return b + trailer;
}

/// Forty arrays, each holding the one before it twice: 2^40 values from 130 bytes.
QByteArray explodingBinary()
{
    // The depth is only 40 and the references contain no loop, so neither a depth limit of more
    // than 40 nor a check for cycles stops this input. A reader has to limit the number of values
    // it expands.
    QByteArray b = "bplist00";
    QByteArray table;
    table += char(b.size());
    b += "\x09";
    // Object i is an array of two references to object i - 1, so object 1 holds 2 values, object 2
    // holds 4 and object 40 holds 2^40.
    for (int i = 1; i <= 40; ++i) {
        table += char(b.size());
        b += "\xA2";
        b += char(i - 1);
        b += char(i - 1);
    }
    // 8 bytes of header, 1 for the first object and 40 * 3 for the arrays give 129, which still
    // fits the one-byte offsets and the last byte of the trailer.
    const int tableOffset = int(b.size());
    QByteArray trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = 41;
    trailer[23] = 40;
    trailer[31] = char(tableOffset);
    return b + table + trailer;
}

} // namespace

// Qt Test runs the private slots as tests in the order of their declaration. A slot whose name
// ends in _data is not a test itself: it fills the table of rows for the slot of the same name,
// which then runs once per row and takes its columns with QFETCH.
class TestPropertyList : public QObject
{
    Q_OBJECT

private slots:
    void roundTripKeepsTypeAndValue_data();
    void roundTripKeepsTypeAndValue();
    void writerWritesWhatXmlAllows_data();
    void writerWritesWhatXmlAllows();
    void writesTheOriginalLayout();
    void readsXmlForms_data();
    void readsXmlForms();
    void readsUtf16();
    void refusesMalformedXml_data();
    void refusesMalformedXml();
    void readsBinary();
    void refusesDamagedBinary_data();
    void refusesDamagedBinary();
    void readsOldTextForm_data();
    void readsOldTextForm();
    void refusesMalformedText_data();
    void refusesMalformedText();
    void readFileDecidesFromTheFirstCharacter_data();
    void readFileDecidesFromTheFirstCharacter();
    void oldTextFormHoldsNoWideCopy();
    void strictEqualKeepsKindsApart_data();
    void strictEqualKeepsKindsApart();
    void refusesUnwritableValues();
    void writeFileIsAtomic();
    void pythonReadsOursAndWeReadPython_data();
    void pythonReadsOursAndWeReadPython();
    void pythonWritesTheSameBytes();
    void plistutilReadsOurs();
};

void TestPropertyList::roundTripKeepsTypeAndValue_data()
{
    QTest::addColumn<QVariant>("value");
    const QVariantMap sample = sampleValue();
    // A group that is a dictionary gives one row per entry, such as "Strings/crlf", and then one
    // row for the group as a whole. A failure in one value is thus named by its own row. The lists
    // give a single row.
    for (auto group = sample.cbegin(); group != sample.cend(); ++group) {
        if (group.value().typeId() == QMetaType::QVariantMap) {
            const QVariantMap m = group.value().toMap();
            for (auto it = m.cbegin(); it != m.cend(); ++it)
                QTest::addRow("%s/%s", qPrintable(group.key()), qPrintable(it.key())) << it.value();
        }
        QTest::addRow("%s", qPrintable(group.key())) << group.value();
    }
    QTest::newRow("nan") << QVariant(std::numeric_limits<double>::quiet_NaN());
    QTest::newRow("negativeZero") << QVariant(-0.0);
    QTest::newRow("negativeInfinity") << QVariant(-std::numeric_limits<double>::infinity());
    QTest::newRow("leading byte-order mark") << QVariant(QStringLiteral("\uFEFFtext"));
    QTest::newRow("whole sample") << QVariant(sample);
    // Base64 lines shrink with depth; past eight levels the indentation stops growing.
    QVariant deep = makeBytes(300);
    // Twelve arrays here and the one that the test adds make thirteen levels. These must be
    // accepted, while the thousand levels of the "too deep" row must not, so the reader's limit
    // has to lie between the two.
    for (int i = 0; i < 12; ++i)
        deep = QVariantList { deep };
    QTest::newRow("deep data") << deep;
}

void TestPropertyList::writerWritesWhatXmlAllows_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("written"); // the string element's bytes
    QTest::addColumn<QString>("read");
    // A character that XML 1.0 cannot hold is expected back as U+FFFD, which is EF BF BD in UTF-8.
    // The written column has the bytes and the read column the decoded text.
    const QString r(QChar::ReplacementCharacter);
    // Each in a run of plain text longer than the eight units read at once, and at the end.
    const QString plain = u"plain text "_s;
    QTest::newRow("NUL") << plain + QChar(0) + plain + QChar(0) << "plain text \xEF\xBF\xBDplain text \xEF\xBF\xBD"_ba
                         << plain + r + plain + r;
    QTest::newRow("U+0001 and U+001F") << plain + QChar(1) + plain + QChar(0x1F)
                                       << "plain text \xEF\xBF\xBDplain text \xEF\xBF\xBD"_ba << plain + r + plain + r;
    QTest::newRow("U+FFFE and U+FFFF") << plain + QChar(0xFFFE) + plain + QChar(0xFFFF)
                                       << "plain text \xEF\xBF\xBDplain text \xEF\xBF\xBD"_ba << plain + r + plain + r;
    // DC00 is a low surrogate with no high one before it, and D800 a high one with nothing after
    // it. Each half is replaced by itself, so the string keeps its length in UTF-16 units.
    QTest::newRow("lone surrogates") << plain + QChar(0xDC00) + plain + QChar(0xD800)
                                     << "plain text \xEF\xBF\xBDplain text \xEF\xBF\xBD"_ba << plain + r + plain + r;
    // Tab and line feed are written as they are, but the carriage return as &#13;, since an XML
    // parser may turn a raw one into a line feed. Nothing is lost, so the text read equals the
    // original.
    QTest::newRow("tab, line feed and carriage return") << plain + u"\t\n"_s + plain + u"\r"_s
                                                        << "plain text \t\nplain text &#13;"_ba << plain + u"\t\n"_s + plain + u"\r"_s;
}

void TestPropertyList::writerWritesWhatXmlAllows()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, written);
    QFETCH(QString, read);
    // A value built in code, never made storable: the writer is the last guard.
    const QByteArray xml = writeXml(QVariantList { value });
    QVERIFY(xml.contains("<string>" + written + "</string>"));
    ReadError error;
    // The qualified name is needed because the column variable read, fetched above, hides the
    // function of that name.
    const QVariant back = HXPropertyList::read(xml, &error);
    QVERIFY2(back.isValid(), qPrintable(error.message));
    QCOMPARE(back.toList().value(0).toString(), read);
}

void TestPropertyList::roundTripKeepsTypeAndValue()
{
    QFETCH(QVariant, value);
    // The value is wrapped in an array, so what is tested is always an element inside a container,
    // and the result is taken out again with value(0).
    const QByteArray xml = writeXml(QVariantList { value });
    QVERIFY(!xml.isEmpty());
    ReadError error;
    Format format;
    const QVariant back = read(xml, &error, &format);
    QVERIFY2(back.isValid(), qPrintable(error.message));
    QCOMPARE(format, Format::Xml);
    const QVariant item = back.toList().value(0);
    // The message on failure is the XML itself, which shows whether the writer or the reader lost
    // something.
    QVERIFY2(strictEqual(item, value), xml.constData());
    // In C++ -0.0 == 0.0 is true, so a lost minus sign could pass a comparison by value. The sign
    // bit is therefore compared separately.
    if (value.typeId() == QMetaType::Double)
        QCOMPARE(std::signbit(item.toDouble()), std::signbit(value.toDouble()));
    QCOMPARE(item.typeId(), value.typeId() == QMetaType::LongLong ? QMetaType::LongLong : value.typeId());
    // strictEqual takes the same instant in two zones as equal, so it would not notice a date that
    // came back in local time.
    if (value.typeId() == QMetaType::QDateTime)
        QCOMPARE(item.toDateTime().timeSpec(), Qt::UTC);
    // Writing what was read gives the same bytes.
    QCOMPARE(writeXml(back), xml);
}

void TestPropertyList::writesTheOriginalLayout()
{
    // The 74 bytes of data become 100 Base64 characters and stand at two depths, because the
    // length of a Base64 line depends on the indentation. The empty key, the empty string and the
    // empty containers are here for their short forms.
    const QVariantMap value {
        { QString(), QString() },
        { QStringLiteral("Array"),
            QVariantList { i64(std::numeric_limits<qint64>::min()), 0.1, true, false, QVariantList(), QVariantMap() } },
        { QStringLiteral("Data"), makeBytes(74) },
        { QStringLiteral("Date"), utc(100, 1, 1) },
        { QStringLiteral("Deep"),
            QVariantMap { { QStringLiteral("Data"), makeBytes(74) }, { QStringLiteral("Empty"), QByteArray() } } },
        { QStringLiteral("Text & <markup>"), QStringLiteral("line\r\nnext \"quoted\" 'single' \u00E9 \U0001F600") },
    };
    // Compared byte for byte, so a change in indentation, key order or number format fails here
    // even if the result would still read back equal.
    QCOMPARE(writeXml(value), fixture(QStringLiteral("layout.plist")));
}

void TestPropertyList::readsXmlForms_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QVariant>("expected");
    // &#65; is "A" in decimal and &#x1F600; a character beyond the 16-bit range, held as a
    // surrogate pair in the QString. &#13; has to stay a carriage return.
    QTest::newRow("entities") << QByteArray("<string>a&amp;b&lt;&gt;&quot;&apos;&#65;&#x1F600;&#13;</string>")
                              << QVariant(QStringLiteral("a&b<>\"'A\U0001F600\r"));
    QTest::newRow("cdata") << QByteArray("<string><![CDATA[<x>&amp;]]></string>")
                           << QVariant(QStringLiteral("<x>&amp;"));
    // Text and CDATA sections are joined with all their spaces: " a " followed by " b " and " "
    // gives two spaces between the letters and two at the end.
    QTest::newRow("cdata with spaces") << QByteArray("<string> a <![CDATA[ b ]]> </string>")
                                       << QVariant(QStringLiteral(" a  b  "));
    QTest::newRow("comment inside string")
        << QByteArray("<string> <!-- c --> </string>") << QVariant(QStringLiteral("  "));
    QTest::newRow("spaces only") << QByteArray("<string>   </string>") << QVariant(QStringLiteral("   "));
    // The reader keeps raw line ends, whereas the XML standard has a parser turn them into line
    // feeds. A general XML parser put in its place would fail this row.
    QTest::newRow("raw line ends") << QByteArray("<string>a\r\nb\rc\n</string>")
                                   << QVariant(QStringLiteral("a\r\nb\rc\n"));
    QTest::newRow("empty element") << QByteArray("<string/>") << QVariant(QString());
    // Both <key></key> and <key/> stand for the empty key, so this is one key given twice, and the
    // later value, 2, wins.
    QTest::newRow("empty keys") << QByteArray("<dict><key></key><integer>1</integer><key/><integer>2</integer></dict>")
                                << QVariant(QVariantMap { { QString(), i64(2) } });
    QTest::newRow("unsorted and repeated keys")
        << QByteArray("<dict>\n<key>b</key><true/>\n<key>a</key><false/>\n<key>b</key><string>last</string></dict>")
        << QVariant(QVariantMap { { QStringLiteral("a"), false }, { QStringLiteral("b"), QStringLiteral("last") } });
    QTest::newRow("empty dict with white space") << QByteArray("<dict>\n</dict>") << QVariant(QVariantMap());
    // White space around the number, a leading plus sign and hexadecimal are accepted: 0x1F is 31.
    // The last number is the smallest a qint64 can hold.
    QTest::newRow("integer forms") << QByteArray(
        "<array><integer> 42 </integer><integer>0x1F</integer><integer>+7</integer>"
        "<integer>-9223372036854775808</integer></array>")
                                   << QVariant(QVariantList {
                                          i64(42), i64(31), i64(7), i64(std::numeric_limits<qint64>::min()) });
    QTest::newRow("real forms") << QByteArray(
        "<array><real>1</real><real>-2.5e3</real><real>.5</real><real>-infinity</real>"
        "<real>inf</real></array>")
                                << QVariant(QVariantList { 1.0, -2500.0, 0.5, -std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::infinity() });
    // "AAEC" is 00 01 02 and "Aw==" is 03. The line breaks and tabs between them are skipped, and
    // the next row shows that the padding may be missing.
    QTest::newRow("data with line breaks") << QByteArray("<data>\n\tAAEC\n\tAw==\n</data>") << QVariant(makeBytes(4));
    QTest::newRow("data without padding") << QByteArray("<data>AAECAw</data>") << QVariant(makeBytes(4));
    QTest::newRow("no date") << QByteArray("<date>0100-01-01T00:00:00Z</date>") << QVariant(utc(100, 1, 1));
}

void TestPropertyList::readsXmlForms()
{
    QFETCH(QByteArray, body);
    QFETCH(QVariant, expected);
    ReadError error;
    const QVariant value = read(document(body), &error);
    QVERIFY2(value.isValid(), qPrintable(error.message));
    QVERIFY2(strictEqual(value, expected), qPrintable(value.toString()));
}

void TestPropertyList::readsUtf16()
{
    // The document is the same kind as in the XML rows but in two-byte units, with a letter
    // outside ASCII and a CDATA section, so that text and markup are both decoded from the wide
    // form.
    const QVariant value = read(utf16(document("<string> \u00E9 <![CDATA[<b>]]> </string>")));
    QVERIFY(strictEqual(value, QStringLiteral(" \u00E9 <b> ")));
}

void TestPropertyList::refusesMalformedXml_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("line"); // 0: no line expected
    const QByteArray head = document("").chopped(strlen("\n</plist>\n")); // three lines, ends after <plist ...>
    QTest::newRow("truncated") << head + "\n<dict>\n\t<key>a</key>\n\t<string>b</str" << 7;
    QTest::newRow("unclosed tag") << head + "\n<array>\n<string>abc</array>\n</plist>\n" << 6;
    QTest::newRow("wrong root") << QByteArray("<?xml version=\"1.0\"?>\n<html><dict/></html>\n") << 2;
    QTest::newRow("bare dict root") << QByteArray("<dict/>") << 1;
    QTest::newRow("empty plist") << document("") << 3;
    QTest::newRow("two values") << document("<true/>\n<false/>") << 5;
    QTest::newRow("integer with letters") << document("<array>\n<integer>12x</integer></array>") << 5;
    // One more than the largest qint64, and the next row is one less than the smallest. A number
    // out of range is an error; it is neither wrapped round nor turned into a real.
    QTest::newRow("integer too big") << document("<integer>9223372036854775808</integer>") << 4;
    QTest::newRow("integer too small") << document("<integer>-9223372036854775809</integer>") << 4;
    QTest::newRow("empty integer") << document("<integer></integer>") << 4;
    QTest::newRow("bad real") << document("<real>1.2.3</real>") << 4;
    // 2021 is not a leap year, so the text has the right form but names no day.
    QTest::newRow("impossible date") << document("<date>2021-02-29T00:00:00Z</date>") << 4;
    QTest::newRow("date without zone") << document("<date>2021-02-01 10:00:00</date>") << 4;
    QTest::newRow("three-digit year") << document("<date>100-01-01T00:00:00Z</date>") << 4;
    QTest::newRow("key outside dict") << document("<array>\n<key>a</key>\n</array>") << 5;
    QTest::newRow("key without value") << document("<dict>\n<key>a</key>\n</dict>") << 5;
    QTest::newRow("two keys") << document("<dict>\n<key>a</key>\n<key>b</key><true/>\n</dict>") << 6;
    QTest::newRow("value without key") << document("<dict>\n<true/>\n</dict>") << 5;
    QTest::newRow("unknown tag") << document("<array>\n\n<null/>\n</array>") << 6;
    QTest::newRow("text in dict") << document("<dict>\nstray\n</dict>") << 4;
    QTest::newRow("content in true") << document("<true>yes</true>") << 4;
    QTest::newRow("element in string") << document("<string>a<b/>c</string>") << 4;
    QTest::newRow("unknown entity") << document("<array>\n<string>a&nbsp;b</string></array>") << 5;
    QTest::newRow("surrogate char ref") << document("<string>&#xD800;</string>") << 4;
    // A zero byte in the literal would cut the text short when the QByteArray is made from it. An
    // underscore holds the place and is replaced afterwards; it occurs nowhere else in the
    // document.
    QTest::newRow("NUL byte") << document("<array>\n<string>a_b</string></array>").replace('_', '\0') << 5;
    QTest::newRow("bad base64") << document("<data>AA!A</data>") << 4;
    QTest::newRow("base64 after padding") << document("<data>AA==AA==</data>") << 4;
    QByteArray nested = "<true/>";
    for (int i = 0; i < 1000; ++i)
        nested = "<array>" + nested + "</array>";
    QTest::newRow("too deep") << document(nested) << 4;
    QTest::newRow("empty") << QByteArray() << 0;
    // Lines are counted in characters and not in bytes, so the wide form gives the same number as
    // UTF-8 would.
    QTest::newRow("UTF-16 bad integer") << utf16(document("<array>\n<integer>x</integer></array>")) << 5;
}

void TestPropertyList::refusesMalformedXml()
{
    QFETCH(QByteArray, data);
    QFETCH(int, line);
    ReadError error;
    const QVariant value = read(data, &error);
    QVERIFY(!value.isValid());
    QVERIFY(!error.message.isEmpty());
    QCOMPARE(error.line, line);
    // A line of 0 marks an error without a place, such as empty input. Otherwise the number has to
    // be in the message too, not just in the field.
    if (line)
        QVERIFY2(error.message.contains(QString::number(line)), qPrintable(error.message));
}

void TestPropertyList::readsBinary()
{
    ReadError error;
    Format format;
    const QVariant value = read(smallBinary(), &error, &format);
    QVERIFY2(value.isValid(), qPrintable(error.message));
    QCOMPARE(format, Format::Binary);
    QVERIFY(strictEqual(
        value, QVariantList { QStringLiteral("ab"), i64(1), QVariantMap { { QStringLiteral("k"), true } } }));
}

void TestPropertyList::refusesDamagedBinary_data()
{
    QTest::addColumn<QByteArray>("data");
    const QByteArray good = smallBinary();
    // With 61 bytes the trailer starts at 29 and the six one-byte offsets at 23. The rows below
    // give their positions from these two or from the start of the file.
    const int trailer = int(good.size()) - 32;
    const int table = trailer - 6;
    // Changes one byte in a copy, so that a row has a single fault and the other rows still start
    // from the good document.
    auto with = [&](int at, char byte) {
        QByteArray b = good;
        b[at] = byte;
        return b;
    };
    // Without the last byte, the final 32 bytes start one byte too early and every trailer field
    // moves: the offset size then reads 0.
    QTest::newRow("truncated") << good.left(good.size() - 1);
    QTest::newRow("header only") << QByteArray("bplist00");
    QTest::newRow("other version") << QByteArray("bplist01") + good.mid(8);
    // Object 1 would start at byte 2, inside "bplist00". The next row moves it to byte 26, inside
    // the offset table, which lies past the last object.
    QTest::newRow("offset into header") << with(table + 1, 2);
    QTest::newRow("offset past the objects") << with(table + 1, char(table + 3));
    // Byte 9 is the first reference of the top array. 0x30 is 48, while only objects 0 to 5 exist;
    // in the next row 0 makes the array its own first element, which would never end if followed.
    QTest::newRow("ref out of range") << with(9, 0x30);
    QTest::newRow("array contains itself") << with(9, 0x00);
    // 0x5E marks a string of 14 bytes. From byte 13 it would run to byte 26, past the table's
    // start at 23 but still within the file, so a check against the file size alone would miss it.
    QTest::newRow("string length past end") << with(12, 0x5E);
    // The key's reference now leads to object 2, the integer 1, and a dictionary key has to be a
    // string.
    QTest::newRow("key not a string") << with(good.indexOf("\xD1\x04\x05") + 1, 0x02);
    // The search starts at 18 and finds the 0x09 at byte 22, which is object 5, the value of the
    // dictionary.
    QTest::newRow("unknown marker") << with(good.indexOf('\x09', 18), char(0x70));
    QTest::newRow("too many objects") << with(trailer + 15, char(0x7F));
    QByteArray longDict = good;
    // DF says that the count follows as an integer, here 10 FF for 255 entries. The replacement is
    // three bytes long like the original, so the offsets behind it stay right.
    longDict.replace(good.indexOf("\xD1\x04\x05"), 3, "\xDF\x10\xFF");
    QTest::newRow("dict count past end") << longDict;
    QTest::newRow("shared objects expanding") << explodingBinary();
    // Objects are numbered from 0, so 6 is the first number that does not exist among six objects.
    QTest::newRow("top object missing") << with(trailer + 23, 6);
    QTest::newRow("ref size zero") << with(trailer + 7, 0);
    QTest::newRow("table offset past end") << with(trailer + 31, char(0xF0));
}

void TestPropertyList::refusesDamagedBinary()
{
    QFETCH(QByteArray, data);
    ReadError error;
    QVERIFY(!read(data, &error).isValid());
    QVERIFY(!error.message.isEmpty());
}

void TestPropertyList::readsOldTextForm_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QVariant>("expected");
    // The C++ literal doubles the backslashes: the reader sees \t, \n and \" and has to return a
    // tab, a line feed and a quotation mark.
    QTest::newRow("dict") << QByteArray("{ a = b; \"quoted key\" = \"x\\ty\\n\\\"z\\\"\"; }")
                          << QVariant(QVariantMap { { QStringLiteral("a"), QStringLiteral("b") },
                                 { QStringLiteral("quoted key"), QStringLiteral("x\ty\n\"z\"") } });
    // This form has no kind for numbers, so 3.5 comes back as the string "3.5". The comma before
    // the closing bracket adds no empty element.
    QTest::newRow("array with trailing comma") << QByteArray("(one, \"two\", 3.5, /* c */ four, )")
                                               << QVariant(QVariantList { QStringLiteral("one"), QStringLiteral("two"),
                                                      QStringLiteral("3.5"), QStringLiteral("four") });
    // The length is given because the expected bytes begin with a zero, at which the QByteArray
    // would otherwise end. The space between the hex groups is skipped.
    QTest::newRow("data") << QByteArray("<0001 02ff>") << QVariant(QByteArray("\x00\x01\x02\xFF", 4));
    QTest::newRow("nested with comments")
        << QByteArray("// top\n{ list = ( {}, () ); d = <>; }")
        << QVariant(QVariantMap { { QStringLiteral("list"), QVariantList { QVariantMap(), QVariantList() } },
               { QStringLiteral("d"), QByteArray() } });
    // \U00e9 is a UTF-16 unit in hex and \101 an octal code: 1 * 64 + 1 = 65, the letter A.
    QTest::newRow("escapes") << QByteArray("\"\\U00e9\\101\\\\ \\'\"") << QVariant(QStringLiteral("\u00E9A\\ '"));
    QTest::newRow("unicode text") << QByteArray("{ name = \"Z\xC3\xBCrich\"; }")
                                  << QVariant(
                                         QVariantMap { { QStringLiteral("name"), QStringLiteral("Z\u00FCrich") } });
    // Entries without braces round them, as in a strings file, are read as one dictionary.
    QTest::newRow("strings file") << QByteArray("a = b;\n\"c\" = \"d\";\n")
                                  << QVariant(QVariantMap { { QStringLiteral("a"), QStringLiteral("b") },
                                         { QStringLiteral("c"), QStringLiteral("d") } });
    QTest::newRow("fixture") << fixture(QStringLiteral("openstep.plist"))
                             << QVariant(QVariantMap { { QStringLiteral("Name"), QStringLiteral("Quarl Desk") },
                                    { QStringLiteral("Fields"),
                                        QVariantList { QStringLiteral("Name"), QStringLiteral("Phone number") } },
                                    { QStringLiteral("Icon"), QByteArray("\xCA\xFE", 2) } });
}

void TestPropertyList::readsOldTextForm()
{
    QFETCH(QByteArray, text);
    QFETCH(QVariant, expected);
    ReadError error;
    Format format;
    const QVariant value = read(text, &error, &format);
    QVERIFY2(value.isValid(), qPrintable(error.message));
    QCOMPARE(format, Format::OpenStep);
    QVERIFY(strictEqual(value, expected));
}

void TestPropertyList::refusesMalformedText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    QTest::newRow("missing semicolon") << QByteArray("{\n a = b\n}") << 3;
    QTest::newRow("missing value") << QByteArray("{\n a = ;\n}") << 2;
    QTest::newRow("unclosed dict") << QByteArray("{ a = b;\n") << 2;
    QTest::newRow("unclosed string") << QByteArray("(\n\"abc") << 2;
    QTest::newRow("unclosed comment") << QByteArray("( a /* never\n\n") << 1;
    QTest::newRow("odd hex digits") << QByteArray("<0a1>") << 1;
    QTest::newRow("bad hex") << QByteArray("<zz>") << 1;
    QTest::newRow("junk after value") << QByteArray("( a )\n)") << 2;
    QTest::newRow("missing comma") << QByteArray("( a b )") << 1;
    // Nothing but white space counts as an empty document, which has no line to name.
    QTest::newRow("only white space") << QByteArray(" \n ") << 0;
    QTest::newRow("bad escape") << QByteArray("\"\\Uzz\"") << 1;
}

void TestPropertyList::refusesMalformedText()
{
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    ReadError error;
    QVERIFY(!read(text, &error).isValid());
    QVERIFY(!error.message.isEmpty());
    QCOMPARE(error.line, line);
}

void TestPropertyList::readFileDecidesFromTheFirstCharacter_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("size"); // the file's size, zeros after the head; 0: the head alone
    QTest::addColumn<QString>("refusal"); // empty: the file reads
    // The first arg fills %1 with the character and the second fills %2 with the line.
    const QString first = QStringLiteral("It is not a property list: its first character is %1 on line %2.");
    const qint64 large = 256LL * 1024 * 1024;
    QTest::newRow("a large file of zeros") << QByteArray() << large << first.arg(QStringLiteral("U+0000")).arg(1);
    QTest::newRow("zeros after blanks") << QByteArray(" \r\n\t\n") << large << first.arg(QStringLiteral("U+0000")).arg(3);
    QTest::newRow("a control character") << QByteArray("\x04{ a = b; }") << qint64(0)
                                         << first.arg(QStringLiteral("U+0004")).arg(1);
    QTest::newRow("a letter outside ASCII") << QByteArray("\xC3\xA9 = x;") << qint64(0)
                                            << first.arg(QStringLiteral("\"\u00E9\" (U+00E9)")).arg(1);
    // These are the first characters of "<pl" in big-endian UTF-16. With no mark to say so, the
    // leading zero byte is taken as the character U+0000.
    QTest::newRow("UTF-16 without its mark") << QByteArray("\0<\0p\0l", 6) << qint64(0)
                                             << first.arg(QStringLiteral("U+0000")).arg(1);
    // FF FE 00 00 is the mark of little-endian UTF-32 as well as a UTF-16 mark followed by NUL.
    // Since zeros follow, the first character is U+0000 whichever way it is taken.
    QTest::newRow("NUL after a byte-order mark") << QByteArray("\xFF\xFE\0\0\0\0", 6) << large
                                             << first.arg(QStringLiteral("U+0000")).arg(1);
    // C0 80 is an overlong form of NUL, which UTF-8 forbids, so there is no character to name and
    // the message speaks of bytes.
    QTest::newRow("bytes that are no UTF-8") << QByteArray("\xC0\x80(a)") << qint64(0)
                                             << QStringLiteral("It is not a property list: its first bytes are not UTF-8 text on line 1.");
    QTest::newRow("only blanks") << QByteArray(" \n\t ") << qint64(0) << QStringLiteral("The property list is empty.");

    // Binary and wide documents hold NUL bytes: the character after the mark decides.
    QTest::newRow("binary") << smallBinary() << qint64(0) << QString();
    QTest::newRow("XML") << document("<true/>") << qint64(0) << QString();
    QTest::newRow("XML after a UTF-8 mark") << "\xEF\xBB\xBF" + document("<true/>") << qint64(0) << QString();
    QTest::newRow("UTF-16LE XML with its mark") << utf16(document("<true/>")) << qint64(0) << QString();
    QStringEncoder big(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
    QTest::newRow("UTF-16BE XML with its mark") << QByteArray(big(QString::fromUtf8(document("<true/>")))) << qint64(0)
                                                << QString();
    QStringEncoder wide(QStringConverter::Utf32LE, QStringConverter::Flag::WriteBom);
    QTest::newRow("UTF-32 old text with its mark") << QByteArray(wide(QStringLiteral("{ a = b; }"))) << qint64(0)
                                                   << QString();
    QTest::newRow("old text after a comment") << QByteArray("// note\n( a )") << qint64(0) << QString();
    // A run of blanks longer than the first piece read: the reading goes on to its end.
    QTest::newRow("old text after a long run of blanks") << QByteArray(100000, ' ') + "( a )" << qint64(0) << QString();
}

void TestPropertyList::readFileDecidesFromTheFirstCharacter()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, size);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.plist"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(head), head.size());
    if (size > 0)
        QVERIFY(file.resize(size)); // sparse: no disk for the zeros
    file.close();

    ReadError error;
    QVariant value;
    // Only the reading is measured; the file was written before. The lambda stores its result
    // outside so that it can be examined afterwards.
    const qint64 growth = peakGrowth([&] { value = readFile(path, &error); });
    if (refusal.isEmpty()) {
        QVERIFY2(value.isValid(), qPrintable(error.message));
        // The memory limit is for refusals only, as a file that is accepted has to be read to its
        // end.
        return;
    }
    QVERIFY(!value.isValid());
    QCOMPARE(error.message, refusal);
    // Refused from its first bytes: the rest of a large file is never held.
    QVERIFY2(growth >= 0 && growth < 16 * 1024 * 1024, qPrintable(QString::number(growth)));
}

void TestPropertyList::oldTextFormHoldsNoWideCopy()
{
    // A large document of the old text form, most of it a comment, in UTF-8: read from its bytes, it is
    // never held again as UTF-16 (twice its size) beside them.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("text.plist"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The limit below is 96 MiB. The bytes alone take 64 and fit, but a UTF-16 copy of the text
    // would add another 128 and go well beyond it.
    const qint64 size = 64LL * 1024 * 1024;
    // A letter outside ASCII stands in the comment as well as in the value, so the whole text
    // cannot be treated as ASCII, and the value shows that it was decoded rightly.
    QByteArray comment = "/* " + QByteArray(size, 'x') + " \xC3\xA9 */ { a = \"\xC3\xA9\"; }";
    QCOMPARE(file.write(comment), comment.size());
    file.close();
    comment = QByteArray();

    ReadError error;
    QVariant value;
    const qint64 growth = peakGrowth([&] { value = readFile(path, &error); });
    QVERIFY2(value.isValid(), qPrintable(error.message));
    QVERIFY(strictEqual(value, QVariantMap { { QStringLiteral("a"), QStringLiteral("\u00E9") } }));
    QVERIFY2(growth >= 0 && growth < size * 3 / 2, qPrintable(QString::number(growth)));
}

void TestPropertyList::strictEqualKeepsKindsApart_data()
{
    QTest::addColumn<QVariant>("a");
    QTest::addColumn<QVariant>("b");
    QTest::addColumn<bool>("equal");
    QTest::newRow("bool and integer") << QVariant(true) << i64(1) << false;
    QTest::newRow("string and integer") << QVariant(QStringLiteral("1")) << i64(1) << false;
    QTest::newRow("integer and real") << i64(1) << QVariant(1.0) << false;
    // The width of an integer is not a difference in kind, unlike integer against real or bool in
    // the rows above.
    QTest::newRow("int and qint64") << QVariant(int(5)) << i64(5) << true;
    // Cast to qint64, the largest quint64 has the same bits as -1, so a comparison that only casts
    // both sides would call them equal.
    QTest::newRow("unsigned above range and negative")
        << QVariant(quint64(std::numeric_limits<quint64>::max())) << i64(-1) << false;
    // 13:00 at an offset of 3600 seconds is 12:00 UTC. Dates are compared as instants and not by
    // their zone.
    QTest::newRow("same instant, other zone")
        << QVariant(utc(2020, 1, 1, 12)) << QVariant(QDateTime(QDate(2020, 1, 1), QTime(13, 0), QTimeZone(3600)))
        << true;
    // NaN is not equal to itself under ==, but here two NaNs have to match, or the "nan" row of
    // the round trip could not pass.
    QTest::newRow("nan") << QVariant(std::nan("")) << QVariant(std::nan("")) << true;
    QTest::newRow("nested bool and integer")
        << QVariant(QVariantMap { { QStringLiteral("k"), QVariantList { true } } })
        << QVariant(QVariantMap { { QStringLiteral("k"), QVariantList { 1 } } }) << false;
    QTest::newRow("nested equal") << QVariant(QVariantMap { { QStringLiteral("k"), QVariantList { int(1) } } })
                                  << QVariant(QVariantMap { { QStringLiteral("k"), QVariantList { i64(1) } } }) << true;
    QTest::newRow("string and data") << QVariant(QStringLiteral("a")) << QVariant(QByteArray("a")) << false;
    QTest::newRow("empty string and invalid") << QVariant(QString()) << QVariant() << false;
}

void TestPropertyList::strictEqualKeepsKindsApart()
{
    QFETCH(QVariant, a);
    QFETCH(QVariant, b);
    QFETCH(bool, equal);
    QCOMPARE(strictEqual(a, b), equal);
    // Compared in the other order too, so a rule that looks only at the type of its first argument
    // is caught.
    QCOMPARE(strictEqual(b, a), equal);
}

void TestPropertyList::refusesUnwritableValues()
{
    QString error;
    // XML property lists have no element for a null value. The writer returns nothing at all,
    // rather than an array with the element left out, and gives a reason.
    QVERIFY(writeXml(QVariantList { QVariant() }, &error).isEmpty());
    QVERIFY(!error.isEmpty());
    QVERIFY(writeXml(QVariantMap { { QStringLiteral("k"), QVariant(QPoint(1, 2)) } }, &error).isEmpty());
    // The message has to name the type that cannot be written, although the value lies inside a
    // dictionary.
    QVERIFY(error.contains(QStringLiteral("QPoint")));
    // A date can have the right type and still be invalid. This call also leaves out the error
    // argument.
    QVERIFY(writeXml(QDateTime()).isEmpty());
}

void TestPropertyList::writeFileIsAtomic()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.plist"));
    const QVariantMap value { { QStringLiteral("a"), QStringLiteral("b") } };
    QString error;
    QVERIFY2(writeFile(path, value, &error), qPrintable(error));
    QVERIFY(strictEqual(readFile(path), value));

    // An unwritable value leaves the old file as it was.
    QVERIFY(!writeFile(path, QVariantList { QVariant() }, &error));
    QVERIFY(!error.isEmpty());
    // The refusal must come before the file is touched: emptying it first and then failing would
    // lose the old value.
    QVERIFY(strictEqual(readFile(path), value));

    // A path under a regular file cannot be written: the write's own error comes back.
    error.clear();
    QVERIFY(!writeFile(path + QStringLiteral("/inside.plist"), value, &error));
    // The string was cleared before the call, so the message from the refusal above cannot satisfy
    // this check.
    QVERIFY(!error.isEmpty());
    QVERIFY(strictEqual(readFile(path), value));
    // Hidden files are listed as well, so a temporary file left behind by either failed write
    // would show up here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("file.plist") });

    ReadError readError;
    QVERIFY(!readFile(dir.filePath(QStringLiteral("missing.plist")), &readError).isValid());
    QVERIFY(readError.message.contains(QStringLiteral("missing.plist")));
}

void TestPropertyList::pythonReadsOursAndWeReadPython_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("xml") << QStringLiteral("xml");
    QTest::newRow("binary") << QStringLiteral("binary");
}

void TestPropertyList::pythonReadsOursAndWeReadPython()
{
    QFETCH(QString, format);
    if (python().isEmpty())
        QSKIP("python3 is not installed");
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.plist"));
    const QString theirs = dir.filePath(QStringLiteral("theirs.plist"));
    const QVariantMap sample = sampleValue();
    QVERIFY(writeFile(ours, sample));
    QVERIFY(runPeer({ QStringLiteral("roundtrip"), ours, theirs, format }));
    ReadError error;
    const QVariant back = readFile(theirs, &error);
    QVERIFY2(back.isValid(), qPrintable(error.message));
    // Only the XML form is expected with changed line ends. The binary form stores strings with
    // their length and needs no such change, so there the sample has to come back whole.
    QVERIFY(strictEqual(back, format == QLatin1String("xml") ? withLineFeeds(sample) : QVariant(sample)));
}

void TestPropertyList::pythonWritesTheSameBytes()
{
    // plistlib lays XML out as the original platform does; it differs only in reals, carriage
    // returns and data nested eight levels deep, which the peer's value leaves out.
    if (python().isEmpty())
        QSKIP("python3 is not installed");
    QTemporaryDir dir;
    const QString theirs = dir.filePath(QStringLiteral("theirs.plist"));
    QVERIFY(runPeer({ QStringLiteral("layout"), theirs }));
    QFile file(theirs);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The expected bytes come from the other program: they are read into a value, and writing that
    // value must give the same bytes again. The peer's value therefore needs no copy in this test.
    const QVariant value = read(bytes);
    QVERIFY(value.isValid());
    QCOMPARE(writeXml(value), bytes);
}

void TestPropertyList::plistutilReadsOurs()
{
    // libplist as a second reader: it turns our XML into its binary form, which we read back.
    const QString plistutil = QStandardPaths::findExecutable(QStringLiteral("plistutil"));
    if (plistutil.isEmpty())
        QSKIP("plistutil is not installed");
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.plist"));
    const QString binary = dir.filePath(QStringLiteral("converted.bplist"));
    const QVariantMap sample = sampleValue();
    QVERIFY(writeFile(ours, sample));
    // execute returns the exit code, or a negative number if the program crashed or could not be
    // started, so comparing with 0 covers all of these.
    QCOMPARE(
        QProcess::execute(plistutil,
            { QStringLiteral("-i"), ours, QStringLiteral("-o"), binary, QStringLiteral("-f"), QStringLiteral("bin") }),
        0);
    ReadError error;
    const QVariant back = readFile(binary, &error);
    QVERIFY2(back.isValid(), qPrintable(error.message));
    // Compared with the unchanged sample, carriage returns included, since these were written as
    // character references and the binary form keeps them.
    QVERIFY(strictEqual(back, sample));
}

// The guiless form makes a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestPropertyList)
#include "tst_propertylist.moc"
