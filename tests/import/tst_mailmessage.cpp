// Mail messages as the mail import reads them, without windows: splitting mailboxes of each client,
// the message-file limit, the named character sets, encoded words, and one message's field values and text, on
// hand-made messages (each showing one rule) and on mail written by mutt and Python.

#include "app/MainController.h"
#include "datafile/RecordData.h"
#include "import/formats/MailMessage.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace MailMessage;

namespace {

// The literals are UTF-8 in the source, so they must be read as such for "Grüße" to have five
// characters.
QStringList strings(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list.append(QString::fromUtf8(item));
    return list;
}
const QString MailFixtures = QStringLiteral(QUARL_FIXTURES_DIR "/import/mail");

/// Marks a field the message leaves as it was.
const QString Unset = QStringLiteral("<unset>");

// A missing fixture ends the whole run. The function returns a value, so it can't use QVERIFY, and
// an empty result could pass for an empty mailbox.
QByteArray fixture(const QString &name)
{
    QFile file(MailFixtures + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// Keeps a value that was not set apart from one set to an empty string. Most rows of convert show
// both: headers the message lacks are "<unset>", while the file name is set to "".
QStringList fieldRow(const Values &values)
{
    QStringList row;
    for (const std::optional<QString> &value : values.fields)
        row.append(value.value_or(Unset));
    return row;
}

// Latin-1 turns each byte into exactly one character, so the text compared shows the bytes of the
// span and nothing of their character set. A span must lie within the text, as sliced requires.
QStringList spanTexts(QByteArrayView text, const QList<Span> &spans)
{
    QStringList texts;
    for (const Span &span : spans)
        texts.append(QString::fromLatin1(text.sliced(span.start, span.length)));
    return texts;
}

/// A message of all eight headers but References, in the client's line break.
QByteArray converted(QByteArray text, char lineBreak)
{
    if (lineBreak != '\n')
        text.replace('\n', lineBreak);
    return text;
}
} // namespace

// The functions tested here take bytes and return values, so the tests need no setup and don't
// depend on each other. Most slots bear the name of the function they test.
class TestMailMessage : public QObject
{
    Q_OBJECT

private slots:
    void splitMailbox_data();
    void splitMailbox();
    void messageFileLimit_data();
    void messageFileLimit();
    void detectCharset_data();
    void detectCharset();
    void declaredBoundary_data();
    void declaredBoundary();
    void headerText_data();
    void headerText();
    void convert_data();
    void convert();
    void recordFilledByPosition();
    void muttMailbox();
    void pythonMailbox();
    void pythonCharsets_data();
    void pythonCharsets();
    void thunderbirdFolder();
    void carriageReturnMailbox();
    void pythonFoldedHeaders_data();
    void pythonFoldedHeaders();
};

void TestMailMessage::splitMailbox_data()
{
    QTest::addColumn<int>("client");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("messages");

    // A message begins right after "From ", so its first line is the rest of the separator line.
    // The empty line before the next "From " belongs to neither message; the last message has no
    // separator after it and keeps its line feed.
    QTest::newRow("three, text before the first ignored")
        << int(OldAppleMail) << QByteArray("junk\nFrom a 1\nA\n\nFrom b 2\nB\n\nFrom c 3\nC\n")
        << strings({ "a 1\nA", "b 2\nB", "c 3\nC\n" });
    QTest::newRow("no From: nothing") << int(OldAppleMail) << QByteArray("Subject: x\n\nbody\n") << QStringList();
    // The separator is two line feeds followed by "From ". With a single one the line is part of
    // the body, and the whole text stays one message.
    QTest::newRow("From without a blank line before stays in the body")
        << int(OldAppleMail) << QByteArray("From a\nline\nFrom b\n") << strings({ "a\nline\nFrom b\n" });
    // Nothing stands between the second and the third separator. The result still has an entry for
    // it, of length zero, so the positions of the others don't shift.
    QTest::newRow("empty message between separators")
        << int(OldAppleMail) << QByteArray("From a\n\nFrom \n\nFrom b") << strings({ "a", "", "b" });
    QTest::newRow("the first From is case-sensitive")
        << int(OldAppleMail) << QByteArray("from x\nFROM y\nFrom z") << strings({ "z" });
    // This separator is "\nFrom - " and takes a single line feed, so the empty line's own break
    // stays at the end of the first message. The first message loses just "From " and keeps its "-
    // ", the second loses "- " as well. In ">From - quoted" the ">" stands between the line feed
    // and "From", so nothing is split there.
    QTest::newRow("Mozilla: From - lines, escaped body lines kept")
        << int(Mozilla) << QByteArray("From - Mon\nA\n>From - quoted\n\nFrom - Tue\nB\n")
        << strings({ "- Mon\nA\n>From - quoted\n", "Tue\nB\n" });
    QTest::newRow("Eudora") << int(Eudora) << QByteArray("From ???@??? Mon\rA\rFrom ???@??? Tue\rB\r")
                            << strings({ "???@??? Mon\rA", "Tue\rB\r" });
    // Same separator line as above, but two carriage returns are taken with it, so "A" ends
    // without one.
    QTest::newRow("Entourage") << int(Entourage) << QByteArray("From ???@??? 1\rA\r\rFrom ???@??? 2\rB")
                               << strings({ "???@??? 1\rA", "2\rB" });
    QTest::newRow("Mailsmith") << int(Mailsmith) << QByteArray("From ???@??? 1\nA\n\nFrom ???@??? 2\nB")
                               << strings({ "???@??? 1\nA", "2\nB" });
    // The separator here ends at the dash, so the space after it stays: the second message starts
    // with " 2", where Mozilla's would start with "2".
    QTest::newRow("Netscape") << int(Netscape) << QByteArray("From - 1\rA\rFrom - 2\rB")
                              << strings({ "- 1\rA", " 2\rB" });
    QTest::newRow("PowerMail") << int(PowerMail) << QByteArray("From ???@??? 1\rA\rFrom ???@??? 2\rB")
                               << strings({ "???@??? 1\rA", "2\rB" });
    // The expected strings are the bytes read one by one: E9 and FF become é and ÿ, and 80 becomes
    // U+0080. Splitting must not decode or drop them.
    QTest::newRow("bytes above 127 are characters like any other")
        << int(OldAppleMail) << QByteArray("From a\n\xe9\xff\n\nFrom b\n\x80")
        << strings({ "a\n\xc3\xa9\xc3\xbf", "b\n\xc2\x80" });
}

void TestMailMessage::splitMailbox()
{
    QFETCH(int, client);
    QFETCH(QByteArray, text);
    QFETCH(QStringList, messages);
    // The namespace has to be named, because inside the class the slot of the same name hides the
    // function. The same holds for the other slots named after what they test.
    QCOMPARE(spanTexts(text, MailMessage::splitMailbox(text, client)), messages);
}

void TestMailMessage::messageFileLimit_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qsizetype>("limit"); // -1: skipped

    // The limit counts from the start of the file, the length line included: "5" and its line feed
    // take 2 bytes, and 5 more make 7, which leaves out the property list.
    QTest::newRow("length line") << QByteArray("5\nHello<plist/>") << qsizetype(7);
    // The length line takes 3 bytes and "Subject: x" with its two line feeds 12, so the limit is
    // 15 and "trailer" is cut off.
    QTest::newRow("two-digit length") << QByteArray("12\nSubject: x\n\ntrailer") << qsizetype(15);
    // 4 + 999 is far beyond the 9 bytes of the file, so the limit is the file's size.
    QTest::newRow("length past the end clamped") << QByteArray("999\nshort") << qsizetype(9);
    // The digits count even if more text follows them, and the message starts after the whole
    // line: 8 bytes for "3 bytes" and its line feed, plus 3, is 11.
    QTest::newRow("digits then other text") << QByteArray("3 bytes\nabcdef") << qsizetype(11);
    QTest::newRow("no line feed") << QByteArray("5") << qsizetype(-1);
    QTest::newRow("first line no number") << QByteArray("Subject: x\n\nbody") << qsizetype(-1);
    QTest::newRow("empty first line") << QByteArray("\nbody") << qsizetype(-1);
}

void TestMailMessage::messageFileLimit()
{
    QFETCH(QByteArray, text);
    QFETCH(qsizetype, limit);
    // No limit is a result of its own, mapped to -1 here. A limit of zero could therefore not be
    // mistaken for a skipped file.
    QCOMPARE(MailMessage::messageFileLimit(text).value_or(-1), limit);
}

void TestMailMessage::detectCharset_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("encoding");

    // Mail named ISO-8859-1 or US-ASCII is read as windows-1252, which has the same printable
    // characters and adds quotes, dashes and the euro sign in the range 80 to 9F, where ISO-8859-1
    // has control characters.
    const QByteArray latin("windows-1252");
    QTest::newRow("ISO-8859-1 quoted: windows-1252")
        << QByteArray("Content-Type: text/plain; charset=\"ISO-8859-1\"\n") << latin;
    QTest::newRow("iso-8859-1 bare") << QByteArray("Content-Type: text/plain; charset=iso-8859-1\n") << latin;
    QTest::newRow("an alias of ISO-8859-1") << QByteArray("Content-Type: text/plain; charset=latin1\n") << latin;
    QTest::newRow("US-ASCII: windows-1252") << QByteArray("Content-Type: text/plain; charset=us-ascii\n") << latin;
    QTest::newRow("windows-1252 quoted") << QByteArray("Content-Type: text/plain; charset=\"windows-1252\"\n")
                                         << QByteArray("windows-1252");
    // The name must be matched whole: ISO-8859-15 begins like ISO-8859-1 but has its own table,
    // with the euro sign at A4.
    QTest::newRow("ISO-8859-15 is its own")
        << QByteArray("Content-Type: text/plain; charset=ISO-8859-15\n") << QByteArray("ISO-8859-15");
    QTest::newRow("KOI8-R") << QByteArray("Content-Type: text/plain; charset=\"koi8-r\"\n") << QByteArray("koi8-r");
    // A name without quotes ends at the first space, so the comment is not part of it. The name
    // comes back in the spelling of the mail.
    QTest::newRow("Shift_JIS, then a comment")
        << QByteArray("Content-Type: text/plain; charset=Shift_JIS (Japanese)\n") << QByteArray("Shift_JIS");
    // The parameter stands on the second continuation line, so a search that stops at the end of
    // the first line, or after one fold, would miss it.
    QTest::newRow("on a continuation line")
        << QByteArray("Content-Type: text/plain;\n\tformat=flowed;\n charset=\"utf-8\"\nSubject: s\n")
        << QByteArray("utf-8");
    QTest::newRow("names in any case, spaces around the equals sign")
        << QByteArray("CONTENT-TYPE: text/plain; CHARSET = big5\n") << QByteArray("big5");
    QTest::newRow("a carriage return ends it")
        << QByteArray("Content-Type: text/plain; charset=utf-8\r\n") << QByteArray("utf-8");
    // A name that no converter exists for gives the same empty result as no name at all, so
    // callers need to test for one case only.
    QTest::newRow("a name ICU does not know: none")
        << QByteArray("Content-Type: text/plain; charset=x-no-such-set\n") << QByteArray();
    QTest::newRow("empty name: none") << QByteArray("Content-Type: text/plain; charset=\"\"\n") << QByteArray();
    // The parameter's name has to match from its beginning; "charset" inside a longer name does
    // not count.
    QTest::newRow("another parameter ending in charset: none")
        << QByteArray("Content-Type: text/plain; xcharset=utf-8\n") << QByteArray();
    // There is a charset in the line before and in the line after, so the search has to both start
    // and stop at the right header.
    QTest::newRow("only the Content-Type line counts")
        << QByteArray("Subject: charset=utf-8\nContent-Type: text/plain\nX-Note: charset=koi8-r\n") << QByteArray();
    QTest::newRow("no Content-Type line") << QByteArray("Subject: s\n") << QByteArray();
}

void TestMailMessage::detectCharset()
{
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, encoding);
    QCOMPARE(MailMessage::detectCharset(header, '\n'), encoding);
}

void TestMailMessage::declaredBoundary_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("boundary");

    QTest::newRow("quoted") << QByteArray("Content-Type: multipart/mixed; boundary=\"abc\"\n") << QByteArray("abc");
    // The boundary is found without a Content-Type in front of it, and a bare value ends at the
    // semicolon.
    QTest::newRow("bare, cut at a semicolon") << QByteArray("boundary=xyz; charset=x\n") << QByteArray("xyz");
    // The quotes are taken off, but the equals signs inside them belong to the boundary.
    QTest::newRow("continuation line") << QByteArray("Content-Type: multipart/alternative;\n boundary=\"==1==\"\n")
                                       << QByteArray("==1==");
    QTest::newRow("upper case name") << QByteArray("BOUNDARY=q\n") << QByteArray("q");
    // A boundary has to be followed by a line break. At the very end of the header it gives an
    // empty result, the same as none.
    QTest::newRow("no line break after it") << QByteArray("boundary=q") << QByteArray();
    QTest::newRow("empty") << QByteArray("boundary=\"\"\n") << QByteArray();
    QTest::newRow("none") << QByteArray("Subject: boundaries\n") << QByteArray();
}

void TestMailMessage::declaredBoundary()
{
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, boundary);
    QCOMPARE(MailMessage::declaredBoundary(header, '\n'), boundary);
}

void TestMailMessage::headerText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("ASCII") << QByteArray(" Hello") << QStringLiteral(" Hello");
    QTest::newRow("UTF-8") << QByteArray(" Z\xc3\xbcrich") << QStringLiteral(" Zürich");
    // FC and 93 don't form valid UTF-8, so the bytes are read as windows-1252, where 93 and 94 are
    // the curly quotes.
    QTest::newRow("windows-1252") << QByteArray(" Z\xfcrich \x93quoted\x94") << QStringLiteral(" Zürich “quoted”");
    QTest::newRow("undefined windows-1252 byte kept") << QByteArray("a\x81z") << QStringLiteral("a\u0081z");
    QTest::newRow("encoded word, its leading space kept")
        << QByteArray(" =?utf-8?B?R3LDvMOfZQ==?=") << QStringLiteral(" Grüße");
    // In the Q encoding an underscore is a space and hex digits may be lower case. A body in
    // quoted-printable is stricter: there "=e9" stays as it is, as a row of convert shows.
    QTest::newRow("Q: underscores, lower-case escapes; ISO-8859-1 as windows-1252")
        << QByteArray(" =?iso-8859-1?q?=84Gut=93_so=e9?=") << QStringLiteral(" „Gut“ soé");
    // The first word ends in C3 and the second begins with BC, the two bytes of ü. The bytes of
    // both words must be joined before they are decoded, or each half would be invalid. The spaces
    // between the words are dropped.
    QTest::newRow("the space between two words goes; a character split between them")
        << QByteArray(" =?utf-8?B?R3LD?=  =?UTF-8?b?vMOfZQ==?=") << QStringLiteral(" Grüße");
    // Words in different sets can't be joined as bytes; each is decoded with its own table. A4 is
    // the euro sign in ISO-8859-15.
    QTest::newRow("two sets in a row") << QByteArray("=?koi8-r?B?8NLJ18XU?= =?iso-8859-15?Q?=A4?=")
                                       << QStringLiteral("Привет€");
    QTest::newRow("text around the words stays")
        << QByteArray(" Re: =?utf-8?q?Caf=C3=A9?= today, =?utf-8?q?na=C3=AFve?=.")
        << QStringLiteral(" Re: Café today, naïve.");
    // The "*de" after the set's name gives the language and is ignored. The base64 lacks its "==",
    // and is still decoded to the end.
    QTest::newRow("padding missing; a language after the set")
        << QByteArray(" =?utf-8*de?b?R3LDvMOfZQ?=") << QStringLiteral(" Grüße");
    QTest::newRow("raw UTF-8 beside a word")
        << QByteArray(" K\xc3\xb6ln =?utf-8?q?K=C3=B6ln?=") << QStringLiteral(" Köln Köln");
    // What can't be decoded is left exactly as written instead of being dropped: a set without a
    // converter, an encoding other than B and Q, a space inside a word, and markers without a
    // word.
    QTest::newRow("unknown set, malformed words and lone markers stay")
        << QByteArray(" =?x-no-such?q?abc?= =?utf-8?X?abc?= =?utf-8?q?a b?= =?= ?=")
        << QStringLiteral(" =?x-no-such?q?abc?= =?utf-8?X?abc?= =?utf-8?q?a b?= =?= ?=");
    // The asterisk is no base64 character, so the word is left whole instead of being decoded up
    // to that point.
    QTest::newRow("bad base64 stays") << QByteArray(" =?utf-8?b?R3L*?=") << QStringLiteral(" =?utf-8?b?R3L*?=");
    // RFC 2047 limits a word to 75 characters; mail programs read longer ones, and so does the import.
    const QByteArray longText = QByteArray("Eine Zeile mit Umlauten: äöü ÄÖÜ ß, ").repeated(4);
    // The repeated text is 36 characters or 43 bytes; four of them make 172 bytes and so 232
    // base64 characters, well over the limit.
    QTest::newRow("a word longer than 75 characters")
        << " =?utf-8?B?" + longText.toBase64() + "?=" << QLatin1Char(' ') + QString::fromUtf8(longText);
    // Neither of the first two words is closed before its space. The search must go on behind them
    // and still find the third.
    QTest::newRow("words cut short by spaces stay; a word after them decodes")
        << QByteArray(" =?a?B?x =?a?B?x =?utf-8?q?ok?=") << QStringLiteral(" =?a?B?x =?a?B?x ok");
}

void TestMailMessage::headerText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(MailMessage::headerText(bytes), text);
}

void TestMailMessage::convert_data()
{
    QTest::addColumn<int>("client");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<qsizetype>("size"); // -1: the whole message
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("text"); // Unset: not set

    const int mbox = OldAppleMail;
    // Same value as Unset, in a form the string lists below can take.
    const char *const u = "<unset>";
    // What is left of a separator line once "From " is cut off, since this is how splitMailbox
    // hands over a message. It is 29 bytes long, line feed included.
    const QByteArray envelope("a@b Mon Mar  2 10:00:00 2020\n");

    // Shows the order of the eight fields: subject, date, from, reply to, to, cc, file name,
    // references. The seventh is no header but the name passed in, here empty.
    QTest::newRow("all the headers, values as written")
        << mbox
        << envelope
            + "Subject: Hello there\nDate: Mon, 02 Mar 2020 10:00:00 +0100\nFrom: Anna <a@b>\n"
              "Reply to: help@b\nTo: bob@c\ncc: carl@d\nReferences: <r@b>\n\nBody.\n"
        << qsizetype(-1) << QString()
        << strings({ " Hello there", " Mon, 02 Mar 2020 10:00:00 +0100", " Anna <a@b>", " help@b", " bob@c", " carl@d",
               "", " <r@b>" })
        << QStringLiteral("Body.\n");
    // Unfolding takes out the line break alone, so the tab that began the second line stays as the
    // gap. The file name passed in goes to the seventh field.
    QTest::newRow("folded subject unfolded, its tab kept; names in any case; Reply-To")
        << mbox << envelope + "SUBJECT: first\n\tsecond\nCc: x\nreply-to: r@b\n\nB" << qsizetype(-1)
        << QStringLiteral("7.emlx") << strings({ " first\tsecond", u, u, " r@b", u, " x", "7.emlx", u })
        << QStringLiteral("B");
    QTest::newRow("every folded value unfolded; a line that starts otherwise is the next header")
        << mbox
        << envelope
            + "Subject: one\n  two\n\tthree\nDate: Mon,\n 02 Mar 2020\nFrom: Anna\n <a@b>\nReply to: r\n @b\n"
              "To: t1,\n t2\ncc: c1,\n\tc2\nReferences: <r1@b>\n <r2@b>\nX-After: x\n\nB"
        << qsizetype(-1) << QString()
        << strings({ " one  two\tthree", " Mon, 02 Mar 2020", " Anna <a@b>", " r @b", " t1, t2", " c1,\tc2", "",
               " <r1@b> <r2@b>" })
        << QStringLiteral("B");
    // "=C3=BC" ends the first word and "w59l" is "ße", so the three words give "Grüße aus Köln".
    // The space and the tab left by the folds stand between encoded words and are dropped, unlike
    // in plain text.
    QTest::newRow("encoded words on folded lines joined with nothing between")
        << mbox << envelope + "Subject: =?utf-8?q?Gr=C3=BC?=\n =?utf-8?b?w59l?=\n\t=?utf-8?q?_aus_K=C3=B6ln?=\n\nB"
        << qsizetype(-1) << QString() << strings({ " Grüße aus Köln", u, u, u, u, u, "", u }) << QStringLiteral("B");
    // At a fold the carriage return goes along with the line feed. At the end of a value there is
    // no fold, so it stays: " a b" is followed by one. No two line feeds are adjacent, so the
    // message has no body and the text stays unset.
    QTest::newRow("CR LF folds in a mailbox of line feeds; the last line keeps its CR")
        << mbox << envelope + "Subject: a\r\n b\r\nTo: t\r\n\r\nBody\r\n"
        << qsizetype(-1) << QString() << strings({ " a b\r", u, u, u, " t\r", u, "", u }) << u;
    // This message has no envelope line, so the first header is not preceded by a line break. Its
    // empty value counts as absent, and the "To:" line is not taken for a continuation.
    QTest::newRow("empty values stay unset; a header at the very start is found")
        << mbox << QByteArray("Subject:\nTo: t\n\nB") << qsizetype(-1) << QString()
        << strings({ u, u, u, u, " t", u, "", u }) << QStringLiteral("B");
    QTest::newRow("CRLF lines in a mailbox: values end in CR, no blank line, no text")
        << mbox << envelope + "Subject: s\r\nTo: t\r\n\r\nBody\r\n"
        << qsizetype(-1) << QString() << strings({ " s\r", u, u, u, " t\r", u, "", u }) << u;
    QTest::newRow("no blank line: no text")
        << mbox << envelope + "Subject: s\nBody without a blank line\n"
        << qsizetype(-1) << QString() << strings({ " s", u, u, u, u, u, "", u }) << u;
    // The blank line is there but nothing follows it. The text is left unset rather than set to
    // "", so a record keeps the text it had.
    QTest::newRow("empty body: no text") << mbox << envelope + "Subject: s\n\n"
                                         << qsizetype(-1) << QString() << strings({ " s", u, u, u, u, u, "", u }) << u;
    // The limit is 12 bytes for the subject line and the blank line plus 9 for "Body here", 21
    // behind the envelope, so the line feed after it is cut off too.
    QTest::newRow("only the characters before the limit")
        << mbox << envelope + "Subject: s\n\nBody here\nCut" << qsizetype(envelope.size() + 21) << QString()
        << strings({ " s", u, u, u, u, u, "", u }) << QStringLiteral("Body here");
    QTest::newRow("a limit past the end is the end")
        << mbox << envelope + "Subject: s\n\nAll" << qsizetype(100000) << QString()
        << strings({ " s", u, u, u, u, u, "", u }) << QStringLiteral("All");

    const QByteArray multipart = envelope
        + "Subject: m\nContent-Type: multipart/alternative; boundary=\"XY\"\n\n"
          "--XY\nContent-Type: text/plain; charset=us-ascii\n\nPlain line.\n\n--XY\n"
          "Content-Type: text/html\n\n<p>HTML</p>\n\n--XY--\n";
    // The part runs up to the next "--XY" line and includes the empty line before it, so the text
    // ends in two line feeds.
    QTest::newRow("multipart: the plain part, up to the next delimiter line")
        << mbox << multipart << qsizetype(-1) << QString() << strings({ " m", u, u, u, u, u, "", u })
        << QStringLiteral("Plain line.\n\n");
    // The header declares another boundary than the one the parts use. The "--other" line right
    // before the text part decides, so the text ends at the next "--other" and not at
    // "--declared".
    QTest::newRow("delimiter line names the boundary")
        << mbox
        << envelope
            + "Content-Type: multipart/mixed; boundary=declared\n\n--other\nContent-Type: text/plain\n\nP\n--other\n"
              "Content-Type: text/html\n\nH\n--declared\n"
        << qsizetype(-1) << QString() << strings({ u, u, u, u, u, u, "", u }) << QStringLiteral("P\n");
    // No boundary is declared, so the part can't be followed to its end; it stops at the blank
    // line and "Rest" is left out.
    QTest::newRow("no boundary: the part ends at its first blank line")
        << mbox << envelope + "Subject: n\n\n--x\nContent-Type: text/plain\n\nOne\nTwo\n\nRest\n"
        << qsizetype(-1) << QString() << strings({ " n", u, u, u, u, u, "", u }) << QStringLiteral("One\nTwo\n");
    // There is no text to show, and the encoded data is not offered in its place.
    QTest::newRow("base64 attachment and no plain part: no text")
        << mbox
        << envelope
            + "Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\nContent-Type: application/pdf\n"
              "Content-Transfer-Encoding: base64\n\nJVBERi0=\n--B--\n"
        << qsizetype(-1) << QString() << strings({ u, u, u, u, u, u, "", u }) << u;
    QTest::newRow("HTML only: the whole body, markup included")
        << mbox << envelope + "Content-Type: text/html\n\n<html><b>Hi</b></html>\n"
        << qsizetype(-1) << QString() << strings({ u, u, u, u, u, u, "", u })
        << QStringLiteral("<html><b>Hi</b></html>\n");
    // Once the header says text/plain, a Content-Type line in the body is ordinary text and starts
    // no part.
    QTest::newRow("text/plain in the header: the whole body")
        << mbox << envelope + "Content-Type: text/plain\n\nIntro\nContent-Type: text/html\n\nmore\n"
        << qsizetype(-1) << QString() << strings({ u, u, u, u, u, u, "", u })
        << QStringLiteral("Intro\nContent-Type: text/html\n\nmore\n");
    // The soft line break falls inside 日, which is E6 97 A5. It has to be taken out before the
    // bytes are read as UTF-8, or the character would be torn apart. "=3D" stands for the equals
    // sign.
    QTest::newRow("quoted-printable UTF-8")
        << mbox
        << envelope
            + "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n"
              "Gr=C3=BC=C3=9Fe =E2=80=94 =E6=97=\n=A5 1+1=3D2\n"
        << qsizetype(-1) << QString() << strings({ u, u, u, u, u, u, "", u }) << QStringLiteral("Grüße — 日 1+1=2\n");
    // Only upper-case hex digits are an escape in a body: "=E9" becomes é while "=e9" stays, and
    // so does an equals sign that no digits follow.
    QTest::newRow("quoted-printable ISO-8859-1 read in its own set")
        << mbox
        << envelope
            + "Content-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: quoted-printable\n\n"
              "Caf=E9 cr=E8me =3D =e9\n"
        << qsizetype(-1) << QString() << strings({ u, u, u, u, u, u, "", u }) << QStringLiteral("Café crème = =e9\n");
    // 84, 93, 96 and 80 are control characters in ISO-8859-1; as windows-1252 they give the low
    // and high quotes, the dash and the euro sign.
    QTest::newRow("ISO-8859-1 and US-ASCII read as windows-1252") << mbox
                                                                  << envelope
            + "Content-Type: text/plain; charset=\"ISO-8859-1\"\nContent-Transfer-Encoding: quoted-printable\n\n"
              "Er sagte =84Gr=FC=DF Gott=93 =96 5 =80.\n" << qsizetype(-1)
                                                                  << QString() << strings({ u, u, u, u, u, u, "", u })
                                                                  << QStringLiteral("Er sagte „Grüß Gott“ – 5 €.\n");
    QTest::newRow("US-ASCII with 8-bit bytes")
        << mbox << envelope + "Content-Type: text/plain; charset=us-ascii\n\n\x93ok\x94\n"
        << qsizetype(-1) << QString() << strings({ u, u, u, u, u, u, "", u }) << QStringLiteral("“ok”\n");
    // Read with the attachment's set, the umlaut would become two characters. The "e" is written
    // as \x65 because a plain "e" after \x9f would be taken as another hex digit.
    QTest::newRow("the text part's own set, not an attachment's")
        << mbox
        << envelope
            + "Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\nContent-Type: text/plain; charset=utf-8\n\n"
              "Gr\xc3\xbc\xc3\x9f\x65\n--B\nContent-Type: text/csv; charset=iso-8859-1\n\nK\xf6ln\n--B--\n"
        << qsizetype(-1) << QString() << strings({ u, u, u, u, u, u, "", u }) << QStringLiteral("Grüße\n");
    // Both the message header and the HTML part name UTF-8, yet neither applies to the text part.
    // Its F6 is taken as it stands and becomes U+00F6.
    QTest::newRow("a text part without a set takes none from elsewhere")
        << mbox
        << envelope
            + "Content-Type: multipart/mixed; boundary=\"B\"; charset=utf-8\n\n--B\nContent-Type: text/plain\n\n"
              "K\xf6ln\n--B\nContent-Type: text/html; charset=utf-8\n\nx\n--B--\n"
        << qsizetype(-1) << QString() << strings({ u, u, u, u, u, u, "", u }) << QStringLiteral("K\u00f6ln\n");
    // With no set in the Content-Type line, the names in the subject and the body are just words.
    // C3 B6 therefore stays two characters instead of becoming ö.
    QTest::newRow("a set named in the body of a single part is not sought")
        << mbox << envelope + "Subject: charset=utf-8\n\nSee charset=koi8-r: K\xc3\xb6ln\n"
        << qsizetype(-1) << QString() << strings({ " charset=utf-8", u, u, u, u, u, "", u })
        << QStringLiteral("See charset=koi8-r: K\u00c3\u00b6ln\n");
    // Without a set, the escapes are looked up in the Mac table: 8E is é, 88 is à and A9 is ©. The
    // equals sign at the end of the line joins the two lines.
    QTest::newRow("quoted-printable without a charset: the Mac table, nothing more")
        << mbox << envelope + "Content-Transfer-Encoding: quoted-printable\n\nd=8Ej=88 =A9 caf=8E=\n!\n"
        << qsizetype(-1) << QString() << strings({ u, u, u, u, u, u, "", u }) << QStringLiteral("déjà © café!\n");
    QTest::newRow("8-bit UTF-8 body named UTF-8")
        << mbox << envelope + "Content-Type: text/plain; charset=\"UTF-8\"\n\nK\xc3\xb6ln\n"
        << qsizetype(-1) << QString() << strings({ u, u, u, u, u, u, "", u }) << QStringLiteral("Köln\n");
    // One bad byte is enough: F6 is not valid before "l", so the whole text is read as
    // windows-1252, in which 80 is the euro sign.
    QTest::newRow("invalid UTF-8 falls back to windows-1252")
        << mbox << envelope + "Content-Type: text/plain; charset=utf-8\n\nK\xf6ln \x80\n"
        << qsizetype(-1) << QString() << strings({ u, u, u, u, u, u, "", u }) << QStringLiteral("Köln €\n");
    // The subject is still read as UTF-8, because headers have their own way of choosing a set.
    // The body takes each byte as one character.
    QTest::newRow("no charset: the bytes as they stand")
        << mbox << envelope + "Subject: \xc3\xa9t\xc3\xa9\n\nK\xf6ln\n"
        << qsizetype(-1) << QString() << strings({ " été", u, u, u, u, u, "", u }) << QStringLiteral("K\u00f6ln\n");
    // The line break inside the base64 is skipped. The two lines have to be decoded as one run of
    // bytes before the set is applied.
    QTest::newRow("single-part base64 UTF-8")
        << mbox
        << envelope
            + "Content-Type: text/plain; charset=\"utf-8\"\nContent-Transfer-Encoding: base64\n\n"
              "U23DuHJyZWJy\nw7hkCg==\n"
        << qsizetype(-1) << QString() << strings({ u, u, u, u, u, u, "", u }) << QStringLiteral("Smørrebrød\n");
    QTest::newRow("single-part base64 ASCII, no charset")
        << mbox << envelope + "Content-Type: text/plain\nContent-Transfer-Encoding: base64\n\nSGVsbG8K\n"
        << qsizetype(-1) << QString() << strings({ u, u, u, u, u, u, "", u }) << QStringLiteral("Hello\n");
    // The data decodes to 4B C3 B6 6C 6E 0A. These bytes are valid UTF-8, so that is used although
    // no set was named.
    QTest::newRow("base64 UTF-8 without a charset read as UTF-8")
        << mbox << envelope + "Content-Type: text/plain\nContent-Transfer-Encoding: base64\n\nS8O2bG4K\n"
        << qsizetype(-1) << QString() << strings({ u, u, u, u, u, u, "", u }) << QStringLiteral("Köln\n");
    // Here the data decodes to 4B F6 6C 6E 0A 0A, which is not valid UTF-8. With no set to go by,
    // the base64 itself is kept, without the line feed that ended it.
    QTest::newRow("base64 of other bytes without a charset stays as written")
        << mbox << envelope + "Content-Type: text/plain\nContent-Transfer-Encoding: base64\n\nS/ZsbgoK\n"
        << qsizetype(-1) << QString() << strings({ u, u, u, u, u, u, "", u }) << QStringLiteral("S/ZsbgoK");
    // The transfer encoding is read from the text part's own headers, and the part ends before the
    // image, whose base64 must not be mixed in.
    QTest::newRow("base64 text part of a multipart")
        << mbox
        << envelope
            + "Content-Type: multipart/mixed; boundary=\"BND\"\n\n--BND\nContent-Type: text/plain; charset=utf-8\n"
              "Content-Transfer-Encoding: base64\n\nS8O2bG4K\n\n--BND\nContent-Type: image/png\n"
              "Content-Transfer-Encoding: base64\n\niVBORw0K\n--BND--\n"
        << qsizetype(-1) << QString() << strings({ u, u, u, u, u, u, "", u }) << QStringLiteral("Köln\n");
    // AA 40 lies outside GB 2312 but is a character in the larger GBK set, so decoding strictly by
    // the declared name would lose it.
    QTest::newRow("GB 2312 named, GBK bytes: the GB fallback")
        << mbox
        << envelope
            + "Content-Type: multipart/mixed; boundary=\"BND\"\n\n--BND\nContent-Type: text/plain; charset=gb2312\n\n"
              "\xc4\xe3\xba\xc3 \xaa\x40\n--BND--\n"
        << qsizetype(-1) << QString() << strings({ u, u, u, u, u, u, "", u }) << QStringLiteral("你好 狜\n");
    QTest::newRow("Big5") << mbox << envelope + "Content-Type: text/plain; charset=big5\n\n\xa4\xa4\xa4\xe5\n"
                          << qsizetype(-1) << QString() << strings({ u, u, u, u, u, u, "", u })
                          << QStringLiteral("中文\n");
    // The escape sequences switch to two-byte characters and back to ASCII, so the bytes can't be
    // read one at a time.
    QTest::newRow("ISO-2022-JP") << mbox
                                 << envelope + "Content-Type: text/plain; charset=\"iso-2022-jp\"\n\n\x1b$B$3$s\x1b(B\n"
                                 << qsizetype(-1) << QString() << strings({ u, u, u, u, u, u, "", u })
                                 << QStringLiteral("こん\n");
    // The zero byte is added as an array of length one, because a zero within a string literal
    // would end the message right there. The text after it is dropped.
    QTest::newRow("a zero byte ends a named text")
        << mbox << envelope + "Content-Type: text/plain; charset=utf-8\n\nbefore" + QByteArray(1, '\0') + "after"
        << qsizetype(-1) << QString() << strings({ u, u, u, u, u, u, "", u }) << QStringLiteral("before");
    // Headers, blank line and body are all found by carriage returns for this client, and the text
    // keeps them.
    QTest::newRow("carriage-return client")
        << int(Eudora) << converted(envelope + "Subject: cr\nCc: c\n\nLine one\nLine two", '\r') << qsizetype(-1)
        << QString() << strings({ " cr", u, u, u, u, " c", "", u }) << QStringLiteral("Line one\rLine two");
    // Both forms of line break are taken out at a fold, even within one message; the space or tab
    // that follows stays.
    QTest::newRow("carriage-return client: CR and CR LF folds")
        << int(PowerMail) << QByteArray("a\rSubject: one\r two\rTo: t1,\r\n\tt2\rCc: c\r\rB")
        << qsizetype(-1) << QString() << strings({ " one two", u, u, u, " t1,\tt2", " c", "", u })
        << QStringLiteral("B");
}

void TestMailMessage::convert()
{
    QFETCH(int, client);
    QFETCH(QByteArray, message);
    QFETCH(qsizetype, size);
    QFETCH(QString, fileName);
    QFETCH(QStringList, fields);
    QFETCH(QString, text);

    // A negative size stands for the whole message. The limit is passed apart from the bytes, as a
    // message file may hold more than its message.
    const Values values = MailMessage::convert(message, size < 0 ? message.size() : size, client, fileName);
    QCOMPARE(fieldRow(values), fields);
    QCOMPARE(values.text.value_or(Unset), text);
}

void TestMailMessage::recordFilledByPosition()
{
    // Eight fields of other names: the values go by position; a header the message lacks leaves the
    // field as it was, and a message without text leaves the text.
    const QVariantList fields = MainController::arrayForFieldNames(
        strings({ "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight" }));
    // Fields are keyed by a generated identifier, not by name, so the tests go from a position in
    // the list to the key.
    const auto id = [&](int i) { return fields.at(i).toMap().value(QStringLiteral("Identifier")).toString(); };
    const std::shared_ptr<RecordData> record = RecordData::record();
    record->fields().insert(id(1), QStringLiteral("kept"));
    record->setTextString(QStringLiteral("old text"));

    // The message lacks Date, From, Reply to and Cc, and has no blank line, so it has no text
    // either. Each of these must leave the record alone.
    const QByteArray message("x\nSubject: s\nTo: t\nReferences: r\n");
    createRecordFromMessage(message, message.size(), *record, OldAppleMail, fields, QStringLiteral("m.emlx"), 1);
    QCOMPARE(record->fieldValue(id(0)), QStringLiteral(" s"));
    QCOMPARE(record->fieldValue(id(1)), QStringLiteral("kept"));
    QCOMPARE(record->fieldValue(id(4)), QStringLiteral(" t"));
    QCOMPARE(record->fieldValue(id(6)), QStringLiteral("m.emlx"));
    QCOMPARE(record->fieldValue(id(7)), QStringLiteral(" r"));
    // A header that is missing creates no entry at all, not even an empty one.
    QVERIFY(!record->fields().contains(id(2)));
    QCOMPARE(record->textString(), QStringLiteral("old text"));
}

void TestMailMessage::muttMailbox()
{
    const QByteArray text = fixture(QStringLiteral("mutt.mbox"));
    const QList<Span> spans = MailMessage::splitMailbox(text, OldAppleMail);
    QCOMPARE(spans.size(), 4);
    QList<Values> values;
    // Each message is cut out first, so the length passed as the limit counts from the message's
    // own start and covers all of it.
    for (const Span &span : spans)
        values.append(MailMessage::convert(text.sliced(span.start, span.length), span.length, OldAppleMail, QString()));

    QCOMPARE(values[0].fields[0].value_or(Unset), QStringLiteral(" Latin letter"));
    // The text ends without a line feed, because the separator that follows took both of them.
    QCOMPARE(values[0].text.value_or(Unset), QStringLiteral("Café crème, naïve.\nSecond line."));
    // Header lines the draft gave, and the encoded subject decoded.
    QCOMPARE(fieldRow(values[1]).mid(2),
        strings({ " Anna Lind <anna@example.org>", " help@example.org", " bob@example.com", " carl@example.net", "",
            " <first@example.org>" }));
    QCOMPARE(values[1].fields[0].value_or(Unset), QStringLiteral(" Grüße"));
    QCOMPARE(values[1].text.value_or(Unset), QStringLiteral("Grüße aus Köln — “quoted” 日本."));
    // The text part, not the base64 attachment.
    QCOMPARE(values[2].text.value_or(Unset), QStringLiteral("See the attached data.\nThanks.\n\n"));
    // mutt's escaped "From " line is decoded and split nothing.
    QCOMPARE(values[3].text.value_or(Unset), QStringLiteral("First paragraph.\n\nFrom here on, the second.\n\n"));
    for (const Values &v : values)
        QVERIFY(v.fields[1].value_or(Unset).startsWith(QLatin1String(" Sat, 19 Dec 2026")));
}

void TestMailMessage::pythonMailbox()
{
    const QByteArray text = fixture(QStringLiteral("python.mbox"));
    const QList<Span> spans = MailMessage::splitMailbox(text, OldAppleMail);
    QCOMPARE(spans.size(), 4);
    QList<Values> values;
    for (const Span &span : spans)
        values.append(MailMessage::convert(text.sliced(span.start, span.length), span.length, OldAppleMail, QString()));
    // The line ends inside the base64 are CR LF and are kept, though the mailbox itself uses line
    // feeds.
    QCOMPARE(values[0].text.value_or(Unset), QStringLiteral("Smørrebrød på bordet.\r\nZweite Zeile: ß.\r\n"));
    QCOMPARE(values[1].text.value_or(Unset), QStringLiteral("Plain part, line one.\nPlain part, line two.\n\n"));
    QCOMPARE(values[2].fields[0].value_or(Unset), QStringLiteral(" Zürich Straße"));
    QCOMPARE(values[2].fields[2].value_or(Unset), QStringLiteral(" Émile Roux <emile@example.net>"));
    // Python escapes body lines beginning "From ".
    QCOMPARE(values[3].text.value_or(Unset),
        QStringLiteral("Forwarded below.\n\n>From - the desk of Anna\n>From her, the rest.\n\n"));
}

void TestMailMessage::pythonCharsets_data()
{
    QTest::addColumn<QString>("name");
    // The name serves three purposes: it labels the row, names the .eml file and is the key in
    // expected.json.
    for (const char *name : { "windows-1252", "koi8-r", "shift_jis", "iso-8859-15", "multipart" })
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestMailMessage::pythonCharsets()
{
    // Messages written by Python's email package, each read as Python's own email package reads it.
    QFETCH(QString, name);
    const QJsonObject expected
        = QJsonDocument::fromJson(fixture(QStringLiteral("charsets/expected.json"))).object().value(name).toObject();
    // An unknown key yields an empty object and so empty expectations; this makes a misspelt name
    // fail here with a clear cause.
    QVERIFY(!expected.isEmpty());
    const QByteArray message = fixture(QStringLiteral("charsets/%1.eml").arg(name));
    const Values values = MailMessage::convert(message, message.size(), NewAppleMail, name);
    // Python's parser drops the space after the colon and the import keeps it, so it is added to
    // the expected value.
    QCOMPARE(values.fields[0].value_or(Unset), QLatin1Char(' ') + expected.value(QLatin1String("subject")).toString());
    QString text = expected.value(QLatin1String("text")).toString();
    // The line break before a delimiter line stays with the part.
    if (name == QLatin1String("multipart"))
        text += QLatin1Char('\n');
    QCOMPARE(values.text.value_or(Unset), text);
}

void TestMailMessage::thunderbirdFolder()
{
    const QByteArray text = fixture(QStringLiteral("thunderbird/Inbox"));
    const QList<Span> spans = MailMessage::splitMailbox(text, Mozilla);
    QCOMPARE(spans.size(), 8);
    QStringList subjects;
    for (const Span &span : spans)
        subjects.append(MailMessage::convert(text.sliced(span.start, span.length), span.length, Mozilla, QString())
                            .fields[0]
                            .value_or(Unset));
    // The order is that of the folder, mutt's four messages and then Python's; sorting by date is
    // not done at this level.
    QCOMPARE(subjects,
        strings({ " Latin letter", " Grüße", " With attachment", " Escaped From", " Base64 text", " Alternative",
            " Zürich Straße", " Forwarded note" }));
    // The line checked here would be a separator for this client if it had no ">". Finding it in
    // the last message's text shows that it split nothing and was left escaped.
    const Span last = spans.last();
    QVERIFY(MailMessage::convert(text.sliced(last.start, last.length), last.length, Mozilla, QString())
                .text.value_or(Unset)
                .contains(QLatin1String(">From - the desk of Anna\n")));
}

void TestMailMessage::carriageReturnMailbox()
{
    // Nothing on Linux writes the carriage-return mailboxes; this one is mutt's with its line feeds
    // turned into carriage returns and its "From " lines into those programs' separator lines.
    QByteArray mutt = fixture(QStringLiteral("mutt.mbox"));
    QByteArray cr = mutt;
    // The separator lines go first, since the pattern holds a line feed that the next step
    // removes.
    cr.replace("\nFrom anna@example.org ", "\nFrom ???@??? ");
    cr.replace('\n', '\r');
    for (const int client : { int(Eudora), int(PowerMail) }) {
        const QList<Span> muttSpans = MailMessage::splitMailbox(mutt, OldAppleMail);
        const QList<Span> crSpans = MailMessage::splitMailbox(cr, client);
        // Compared before the loop, which uses the same index for both lists.
        QCOMPARE(crSpans.size(), muttSpans.size());
        for (qsizetype i = 0; i < crSpans.size(); ++i) {
            const Values expected = MailMessage::convert(
                mutt.sliced(muttSpans[i].start, muttSpans[i].length), muttSpans[i].length, OldAppleMail, QString());
            const Values got = MailMessage::convert(
                cr.sliced(crSpans[i].start, crSpans[i].length), crSpans[i].length, client, QString());
            QCOMPARE(fieldRow(got), fieldRow(expected));
            // A separator here takes one line break fewer than "\n\nFrom " does.
            const auto text = [](const Values &v) {
                // Evens out what may differ: line breaks are made the same and those at the end
                // are removed. The first message, for example, ends in "Second line." in mutt's
                // mailbox and has one carriage return more in the other.
                QString t = v.text.value_or(Unset).replace(QLatin1Char('\r'), QLatin1Char('\n'));
                while (t.endsWith(QLatin1Char('\n')))
                    t.chop(1);
                return t;
            };
            QCOMPARE(text(got), text(expected));
        }
    }
}

void TestMailMessage::pythonFoldedHeaders_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("client");
    QTest::newRow("four encoded words on four lines") << QStringLiteral("subject.eml") << int(NewAppleMail);
    QTest::newRow("a To of three addresses on two lines") << QStringLiteral("to.eml") << int(NewAppleMail);
    // One file is read for two clients, as their separators are the same; a change to either one's
    // separator shows up here.
    QTest::newRow("carriage returns, a mailbox of the programs that write them")
        << QStringLiteral("eudora.mbox") << int(Eudora);
    QTest::newRow("the same mailbox read as PowerMail's") << QStringLiteral("eudora.mbox") << int(PowerMail);
}

void TestMailMessage::pythonFoldedHeaders()
{
    // Long header lines folded by Python's email package, read as its own parser reads them.
    QFETCH(QString, file);
    QFETCH(int, client);
    const QJsonArray expected
        = QJsonDocument::fromJson(fixture(QStringLiteral("folded/expected.json"))).object().value(file).toArray();
    QVERIFY(!expected.isEmpty());
    const QByteArray text = fixture(QStringLiteral("folded/") + file);
    // An .eml file is a single message without an envelope line, so it is one span over the whole
    // file. A mailbox is split instead.
    QList<Span> spans { Span { 0, text.size() } };
    if (file.endsWith(QLatin1String(".mbox")))
        spans = MailMessage::splitMailbox(text, client);
    // The loop reads the expected messages by the same index, so the counts have to agree first.
    QCOMPARE(spans.size(), expected.size());
    for (qsizetype i = 0; i < spans.size(); ++i) {
        const QJsonObject python = expected.at(i).toObject();
        const Values values
            = MailMessage::convert(text.sliced(spans[i].start, spans[i].length), spans[i].length, client, file);
        // Looks up Python's value and puts back the space after the colon, which the import keeps.
        const auto field
            = [&](const char *name) { return QLatin1Char(' ') + python.value(QLatin1String(name)).toString(); };
        // Positions 0, 2 and 4 are subject, from and to, the headers the expected file is asked
        // for.
        QCOMPARE(values.fields[0].value_or(Unset), field("subject"));
        QCOMPARE(values.fields[2].value_or(Unset), field("from"));
        QCOMPARE(values.fields[4].value_or(Unset), field("to"));
        QCOMPARE(values.text.value_or(Unset), python.value(QLatin1String("text")).toString());
    }
}

QTEST_MAIN(TestMailMessage)
#include "tst_mailmessage.moc"
