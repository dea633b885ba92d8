// The mail import's transfer decodings: the three quoted-printable tables applied pair after pair, the
// soft line breaks, and base64 into ASCII text.

#include "import/formats/MailTransferDecoding.h"

#include <QTest>

using namespace MailTransferDecoding;

// Runs each decoding function over tables of input and expected text and compares the results
// exactly. The quoted-printable functions and removeSoftReturns() change the string they are
// given, so every call gets its own copy of the input. convertBase64() returns an optional
// instead, and Base64decode() fills a caller's buffer and returns a byte count. Each _data method
// fills the rows that the method of the same name then fetches one at a time.
class TestMailTransfer : public QObject
{
    Q_OBJECT

private slots:
    void quotedPrintable_data();
    void quotedPrintable();
    void macTableFollowsTheRomanEncoding();
    void softReturns();
    void base64_data();
    void base64();
    void base64Counts();
};

void TestMailTransfer::quotedPrintable_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("simple");
    QTest::addColumn<QString>("latin");
    QTest::addColumn<QString>("mac");
    // The same escape gives é in the first two functions but È (U+00C8) in the third, because byte
    // E9 is a different letter in Mac OS Roman. The three result columns are needed for such rows.
    QTest::newRow("=E9") << "caf=E9" << QStringLiteral("caf\u00e9") << QStringLiteral("caf\u00e9") << QStringLiteral("caf\u00c8");
    QTest::newRow("escaped equals is not decoded again") << "=3D41" << "=41" << "=41" << "=41";
    QTest::newRow("lower-case digits stay") << "=e9=0d" << "=e9=0d" << "=e9=0d" << "=e9=0d";
    QTest::newRow("F0 stays") << "=F0" << "=F0" << "=F0" << "=F0";
    QTest::newRow("C3 with the Mac table") << "=C3" << QStringLiteral("\u00c3") << QStringLiteral("\u00c3") << "=C3";
    // The pair =0D=0A must become one line break, not two, while a lone =0D or =0A becomes one
    // each: four letters, three breaks.
    QTest::newRow("line ends") << "a=0D=0Ab=0Dc=0Ad" << "a\nb\nc\nd" << "a\nb\nc\nd" << "a\nb\nc\nd";
    QTest::newRow("head") << "=20=09=21=22=23=24=2E=46=66" << " \t!\"#$.Ff" << " \t!\"#$.Ff" << " \t!\"#$.Ff";
    QTest::newRow("Latin quotes") << "=84x=93" << QStringLiteral("\u0084x\u0093") << QStringLiteral("\u201ex\u201c")
                                  << QStringLiteral("\u00d1x\u00ec");
    QTest::newRow("Latin table skips 85") << "=85" << QStringLiteral("\u0085") << "=85" << QStringLiteral("\u00d6");
    QTest::newRow("Mac examples") << "=80=8E=A5=D5=E3" << QStringLiteral("\u0080\u008e\u00a5\u00d5\u00e3")
                                  << QStringLiteral("=80=8E\u00a5\u00d5\u00e3") << QStringLiteral("\u00c4\u00e9\u2022\u2019\u201e");
    // Pairs are applied one after another: "=3D" comes last, so "=3D=46" makes "=F" after "=46" ran.
    QTest::newRow("order of the pairs") << "=3D=46" << "=F" << "=F" << "=F";
    QTest::newRow("a lone equals sign") << "a = b =" << "a = b =" << "a = b =" << "a = b =";
}

void TestMailTransfer::quotedPrintable()
{
    QFETCH(QString, input);
    QFETCH(QString, simple);
    QFETCH(QString, latin);
    QFETCH(QString, mac);
    // The conversion works in place, so the text is set back to the input before each of the three
    // calls; otherwise the second would see escapes already decoded.
    QString text = input;
    convertQuotedPrintableSimple(text);
    QCOMPARE(text, simple);
    text = input;
    convertQuotedPrintable(text, true);
    QCOMPARE(text, latin);
    text = input;
    convertQuotedPrintable(text, false);
    QCOMPARE(text, mac);
}

void TestMailTransfer::macTableFollowsTheRomanEncoding()
{
    // The 98 escapes decode; the rest of 80-FF stay.
    int decoded = 0;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        // The number is formatted with lower-case digits, such as "=8a", which the decoder leaves
        // alone; toUpper() makes it "=8A".
        QString text = QStringLiteral("=%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
        convertQuotedPrintable(text, false);
        // A code outside the table comes back unchanged and still starts with "=". Of the 128
        // codes tried, 98 must change, so 30 stay.
        if (!text.startsWith(QLatin1Char('=')))
            ++decoded;
    }
    QCOMPARE(decoded, 98);
}

void TestMailTransfer::softReturns()
{
    QString text = QStringLiteral("long=\r\nline=\nand=\rmore=");
    // CR LF, LF and CR after "=" each count as one removed break, hence 3. The last "=" has no
    // break behind it and stays.
    QCOMPARE(removeSoftReturns(text, 6), 3);
    QCOMPARE(text, QStringLiteral("longlineandmore="));
}

void TestMailTransfer::base64_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "SGVsbG8sIHdvcmxkIQ==" << true << "Hello, world!";
    QTest::newRow("two characters and padding") << "QQ==" << true << "A";
    QTest::newRow("three characters and padding") << "QUI=" << true << "AB";
    QTest::newRow("stops at a dash") << "QUJD-RUZH" << true << "ABC";
    QTest::newRow("empty") << "" << true << "";
    QTest::newRow("a byte above 127") << "6Q==" << false << "";
    // The text ends at the decoded zero byte, so "A" is all that remains, and this still counts as
    // success.
    QTest::newRow("a zero byte inside") << "QQBC" << true << "A";
}

void TestMailTransfer::base64()
{
    QFETCH(QString, input);
    QFETCH(bool, decodes);
    QFETCH(QString, text);
    const std::optional<QString> result = convertBase64(input);
    QCOMPARE(bool(result), decodes);
    if (result)
        QCOMPARE(*result, text);
}

void TestMailTransfer::base64Counts()
{
    char out[16];
    QCOMPARE(Base64decode(out, "QUJDRA==", 8), 4);
    QCOMPARE(QByteArray(out), QByteArray("ABCD"));
    // Three characters carry 18 bits, which is two whole bytes; the other six-bit groups are not
    // read.
    QCOMPARE(Base64decode(out, "QUJDRA", 3), 2); // at most the given number
    // One character holds only six bits, less than a byte, so nothing is decoded, yet the
    // terminating zero is still written at out[0].
    QCOMPARE(Base64decode(out, "Q", 1), 0);
    QCOMPARE(out[0], '\0');
}

QTEST_GUILESS_MAIN(TestMailTransfer)
#include "tst_mailtransfer.moc"
