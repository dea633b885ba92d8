// The text reader: short real sentences in ISO-8859-1, windows-1252, Mac OS Roman and the other 8-bit and
// East Asian encodings, alone, two lines together and in texts whose lines mix languages (written by
// uconv, tests/fixtures/shared/textreading/make.sh) each read exactly, the Latin choice between Mac OS
// Roman and windows-1252, text that is no text, files read by their own bytes, and the lines of a text.

#include "categories/HXTextReading.h"

#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
const QString Fixtures = QStringLiteral(QUARL_FIXTURES_DIR "/shared/textreading/");

QByteArray fixtureBytes(const QString &name)
{
    QFile file(Fixtures + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

/// Mac OS Roman samples in which no byte of 0x80-0x9F stands next to a letter: nothing tells them from
/// windows-1252, and they are read as windows-1252 ("Straße" as "Stra§e", "Último" as "òltimo").
const QStringList &undecidable()
{
    static const QStringList sentences {
        QStringLiteral("Straße und Hausnummer fehlen."),
        QStringLiteral("Mødet er flyttet til fredag."),
        QStringLiteral("È necessario riavviare il computer."),
        QStringLiteral("Último documento\nDernier document\n"),
        QStringLiteral("Índice general\nInhaltsverzeichnis\n"),
    };
    return sentences;
}

/// The encodings of the one-language samples, each in <encoding>.txt beside its <encoding>.utf8.txt.
const QList<QByteArray> &oneLanguageEncodings()
{
    static const QList<QByteArray> list { "iso-8859-1", "windows-1252", "macintosh", "windows-1250", "iso-8859-2",
        "iso-8859-9", "windows-1254", "windows-1251", "koi8-r", "iso-8859-7", "windows-1253", "windows-1255",
        "shift_jis", "euc-jp", "gb18030", "big5", "euc-kr" };
    return list;
}

struct Sample
{
    QString line; ///< "lang<TAB>sentence" as the UTF-8 file has it
    QString sentence;
    QByteArray bytes;
    /// Tagged "lang~": a sentence too short for its own encoding to be told from another whose reading
    /// also holds one language's letters (Turkish in ISO-8859-9 read as Icelandic in ISO-8859-1).
    bool misread = false;
    /// Tagged "lang+": so is the two-line text of it and the next sentence.
    bool misreadWithNext = false;
};

/// The encodings of the sentences written for the languages the first samples left thin, each in
/// <encoding>.added.txt beside its <encoding>.added.utf8.txt.
const QList<QByteArray> &addedEncodings()
{
    static const QList<QByteArray> list { "windows-1250", "iso-8859-2", "windows-1251", "windows-1255" };
    return list;
}

bool isLatinEncoding(const QByteArray &encoding)
{
    return encoding == "iso-8859-1" || encoding == "windows-1252" || encoding == "macintosh";
}

/// The sentences of <encoding>.utf8.txt (or <encoding>.added.utf8.txt) with their bytes in
/// <encoding>.txt (<encoding>.added.txt).
QList<Sample> oneLanguageSamples(const QByteArray &encoding, bool added = false)
{
    const QString name = QString::fromLatin1(encoding) + (added ? QStringLiteral(".added") : QString());
    const QList<QByteArray> encoded = fixtureBytes(name + QStringLiteral(".txt")).split('\n');
    const QStringList lines = QString::fromUtf8(fixtureBytes(name + QStringLiteral(".utf8.txt"))).split(u'\n');
    if (encoded.size() != lines.size())
        qFatal("%s.txt and %s.utf8.txt differ in lines", qPrintable(name), qPrintable(name));
    QList<Sample> samples;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).isEmpty())
            continue;
        // "lang<TAB>sentence": the tag is ASCII, so the sentence starts after the same tab in both.
        const QByteArray &bytes = encoded.at(i);
        const QString tag = lines.at(i).section(u'\t', 0, 0);
        samples.append({ lines.at(i), lines.at(i).section(u'\t', 1), bytes.mid(bytes.indexOf('\t') + 1),
            tag.contains(u'~'), tag.contains(u'+') });
    }
    return samples;
}

/// The texts of mixed-<encoding>.utf8.txt, one a paragraph, each line ending in LF, with their bytes.
QList<std::pair<QString, QByteArray>> mixedSamples(const QByteArray &encoding)
{
    const QString name = QStringLiteral("mixed-") + QString::fromLatin1(encoding);
    const QList<QByteArray> encoded = fixtureBytes(name + QStringLiteral(".txt")).split('\n');
    const QStringList lines = QString::fromUtf8(fixtureBytes(name + QStringLiteral(".utf8.txt"))).split(u'\n');
    if (encoded.size() != lines.size())
        qFatal("%s.txt and %s.utf8.txt differ in lines", qPrintable(name), qPrintable(name));
    QList<std::pair<QString, QByteArray>> samples;
    std::pair<QString, QByteArray> current;
    for (qsizetype i = 0; i <= lines.size(); ++i) {
        if (i == lines.size() || lines.at(i).isEmpty()) {
            if (!current.first.isEmpty())
                samples.append(current);
            current = {};
            continue;
        }
        current.first += lines.at(i) + u'\n';
        current.second += encoded.at(i) + '\n';
    }
    return samples;
}

/// True when a byte of 0x80-0x9F stands next to a letter of either reading, or is none of windows-1252's.
bool hasHint(const QByteArray &bytes)
{
    const QString mac = QStringDecoder("macintosh").decode(bytes);
    const QString windows = QStringDecoder("windows-1252").decode(bytes);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (uchar(bytes[i]) < 0x80 || uchar(bytes[i]) > 0x9F)
            continue;
        if (windows.at(i).unicode() >= 0x80 && windows.at(i).unicode() <= 0x9F)
            return true; // undefined in windows-1252
        for (const QString *reading : { &mac, &windows })
            if ((i > 0 && reading->at(i - 1).isLetter()) || (i + 1 < bytes.size() && reading->at(i + 1).isLetter()))
                return true;
    }
    return false;
}

/// True when uchardet alone reads `bytes` as `expected`: its one name, strictly decoded.
bool secondDetectorReads(const QByteArray &bytes, const QString &expected)
{
    const QByteArray name = HXTextReading::secondDetectorEncoding(bytes);
    return !name.isEmpty() && HXTextReading::decodeStrictly(bytes, name.constData()) == expected;
}

/// How many of a group's texts the reader and uchardet alone misread.
struct Misreadings
{
    int texts = 0;
    int reader = 0;
    int secondDetector = 0;

    void add(const QByteArray &bytes, const QString &expected)
    {
        ++texts;
        reader += HXTextReading::decode(bytes) != expected;
        secondDetector += !secondDetectorReads(bytes, expected);
    }
    void print(const QByteArray &group) const
    {
        std::printf("  %-32s %4d texts   misread by the reader %4d   by uchardet alone %4d\n", group.constData(), texts,
            reader, secondDetector);
    }
};
} // namespace

class TestTextReading : public QObject
{
    Q_OBJECT

private slots:
    void shortSamples_data();
    void shortSamples();
    void detectorsSideBySide();
    void twoLineTexts_data();
    void twoLineTexts();
    void mixedLanguageTexts_data();
    void mixedLanguageTexts();
    void namedSamples_data();
    void namedSamples();
    void undecidableSamplesAreNamed();
    void otherEightBitEncodings_data();
    void otherEightBitEncodings();
    void latinChoice_data();
    void latinChoice();
    void plausibility_data();
    void plausibility();
    void shortLatin1Note();
    void secondDetectorWrongOrSilent_data();
    void secondDetectorWrongOrSilent();
    void notText_data();
    void notText();
    void wideWithoutMark();
    void filesByTheirBytes();
    void utf8OrMacRoman();
    void lines_data();
    void lines();

private:
    void readsAsExpected();
};

void TestTextReading::shortSamples_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("misread");
    int rows = 0;
    for (const QByteArray &encoding : oneLanguageEncodings()) {
        for (const Sample &sample : oneLanguageSamples(encoding)) {
            QString expected = sample.sentence;
            if (encoding == "macintosh" && undecidable().contains(sample.sentence))
                expected = QStringDecoder("windows-1252").decode(sample.bytes);
            QTest::addRow("%s %s", encoding.constData(), qPrintable(sample.line))
                << sample.bytes << expected << sample.misread;
            ++rows;
        }
    }
    for (const QByteArray &encoding : addedEncodings()) {
        for (const Sample &sample : oneLanguageSamples(encoding, true)) {
            QTest::addRow("added %s %s", encoding.constData(), qPrintable(sample.line))
                << sample.bytes << sample.sentence << sample.misread;
            ++rows;
        }
    }
    QVERIFY(rows > 250);
}

void TestTextReading::shortSamples()
{
    readsAsExpected();
}

void TestTextReading::detectorsSideBySide()
{
    // Each group of texts read by the reader and by uchardet alone in the same run. In the encodings
    // that are not Latin the reader misreads no more short lines than uchardet, and at most one in ten,
    // of the first samples and of those added, each counted apart.
    Misreadings first, added;
    std::printf("Short lines, one a text:\n");
    for (const QByteArray &encoding : oneLanguageEncodings()) {
        Misreadings group;
        for (const Sample &sample : oneLanguageSamples(encoding))
            group.add(sample.bytes, sample.sentence);
        group.print(encoding);
        if (!isLatinEncoding(encoding)) {
            first.texts += group.texts;
            first.reader += group.reader;
            first.secondDetector += group.secondDetector;
        }
    }
    for (const QByteArray &encoding : addedEncodings()) {
        Misreadings group;
        for (const Sample &sample : oneLanguageSamples(encoding, true))
            group.add(sample.bytes, sample.sentence);
        group.print(encoding + " (added)");
        added.texts += group.texts;
        added.reader += group.reader;
        added.secondDetector += group.secondDetector;
    }
    first.print("14 encodings not Latin");
    added.print("14 encodings not Latin (added)");
    std::printf("Two lines of one encoding, one a text:\n");
    for (const QByteArray &encoding : oneLanguageEncodings()) {
        Misreadings group;
        const QList<Sample> samples = oneLanguageSamples(encoding);
        for (qsizetype i = 0; i + 1 < samples.size(); ++i)
            group.add(samples.at(i).bytes + '\n' + samples.at(i + 1).bytes + '\n',
                samples.at(i).sentence + u'\n' + samples.at(i + 1).sentence + u'\n');
        group.print(encoding);
    }
    std::printf("Latin texts whose lines mix languages:\n");
    for (const char *encoding : { "iso-8859-1", "macintosh" }) {
        Misreadings group;
        for (const auto &[text, bytes] : mixedSamples(encoding))
            group.add(bytes, text);
        group.print(encoding);
    }
    std::fflush(stdout);
    QCOMPARE(first.texts, 560);
    QVERIFY(added.texts > 100);
    for (const Misreadings *count : { &first, &added }) {
        QVERIFY2(count->reader <= count->secondDetector, "more misread than by uchardet alone");
        QVERIFY2(count->reader * 10 <= count->texts, "more than one in ten misread");
    }
}

void TestTextReading::twoLineTexts_data()
{
    // Two sentences of one file read together as they read before texts could mix languages: a Latin
    // reading whose lines fit different languages ("Yeni klasör oluþtur" as Icelandic, "Güncelleme" as
    // German; "p¯Ìkazov˝" as Italian, "uûivatelskÈ" as French) never wins over the one-language reading.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("misread");
    for (const QByteArray &encoding : oneLanguageEncodings()) {
        const QList<Sample> samples = oneLanguageSamples(encoding);
        for (qsizetype i = 0; i + 1 < samples.size(); ++i) {
            const Sample &first = samples.at(i), &second = samples.at(i + 1);
            if (undecidable().contains(first.sentence) || undecidable().contains(second.sentence))
                continue;
            QTest::addRow("%s %s | %s", encoding.constData(), qPrintable(first.sentence), qPrintable(second.sentence))
                << first.bytes + '\n' + second.bytes + '\n'
                << first.sentence + u'\n' + second.sentence + u'\n' << first.misreadWithNext;
        }
    }
}

void TestTextReading::twoLineTexts()
{
    readsAsExpected();
}

/// The row's bytes read as its text; a row marked misread is a known misreading, expected to fail.
void TestTextReading::readsAsExpected()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QFETCH(bool, misread);
    const std::optional<QString> text = HXTextReading::decode(bytes);
    QVERIFY(text);
    if (misread)
        QEXPECT_FAIL("", "another encoding's reading of it also holds one language's letters", Continue);
    QCOMPARE(*text, expected);
}

void TestTextReading::mixedLanguageTexts_data()
{
    // Short texts whose lines come from different languages: the Latin reading, whose letters fit no one
    // language, still wins over readings ICU ranks below it that fit one (Markřr, pĺlogging).
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    for (const char *encoding : { "iso-8859-1", "macintosh" }) {
        for (const auto &[text, bytes] : mixedSamples(encoding)) {
            QString expected = text;
            if (undecidable().contains(text))
                expected = QStringDecoder("windows-1252").decode(bytes);
            QTest::addRow("%s %s", encoding, qPrintable(QString(text).replace(u'\n', u'|'))) << bytes << expected;
        }
    }
}

void TestTextReading::mixedLanguageTexts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(HXTextReading::decode(bytes).value_or(QString()), expected);
}

void TestTextReading::namedSamples_data()
{
    // Texts found misread, and two one-language lines that no reading of mixed texts may cost.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("39 bytes of Latin-1, Spanish and Danish") << QByteArray(
        "Tipo de m\xED"
        "dia\nMark\xF8r til toner mangler\n") << QStringLiteral("Tipo de mídia\nMarkør til toner mangler\n");
    QTest::newRow("Latin-1 that Shift_JIS reads as private-use characters") << QByteArray(
        "No hay conexi\xF3n activa\nK\xF8r stille\nMemoria temporal hash demasiado peque\xF1"
        "a.\n") << QStringLiteral("No hay conexión activa\nKør stille\nMemoria temporal hash demasiado pequeña.\n");
    QTest::newRow("Mac OS Roman í after l, Spanish") << QByteArray("Se esperaba un nombre en la l\x92nea 4.\n")
                                                     << QStringLiteral("Se esperaba un nombre en la línea 4.\n");
    QTest::newRow("Mac OS Roman í after l, Catalan")
        << QByteArray("S'esperava un nom a la l\x92nia 4.\n") << QStringLiteral("S'esperava un nom a la línia 4.\n");
    QTest::newRow("Turkish in windows-1254") << QByteArray("Men\xFC a\xE7\xFDl\xFDrken bir hata olu\xFEtu.\n")
                                             << QStringLiteral("Menü açılırken bir hata oluştu.\n");
    QTest::newRow("Czech in windows-1250") << QByteArray("Nov\xFD p\xF8\xEDkazov\xFD \xF8\xE1"
                                                         "dek\n")
                                           << QStringLiteral("Nový příkazový řádek\n");
}

void TestTextReading::namedSamples()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(HXTextReading::decode(bytes).value_or(QString()), expected);
}

void TestTextReading::undecidableSamplesAreNamed()
{
    // The named ones have no hint; every other Mac OS Roman sample has one.
    QList<std::pair<QString, QByteArray>> samples = mixedSamples("macintosh");
    for (const Sample &sample : oneLanguageSamples("macintosh"))
        samples.append({ sample.sentence, sample.bytes });
    int named = 0;
    for (const auto &[text, bytes] : samples) {
        QVERIFY2(hasHint(bytes) != undecidable().contains(text), qPrintable(text));
        named += undecidable().contains(text);
    }
    QCOMPARE(named, undecidable().size());
}

void TestTextReading::otherEightBitEncodings_data()
{
    // Where the Latin reading is no language's letters, another encoding ICU names is taken.
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("windows-1251") << QByteArray("windows-1251") << QStringLiteral("Не удалось открыть файл.");
    QTest::newRow("KOI8-R") << QByteArray("KOI8-R") << QStringLiteral("Привет, как дела?");
    QTest::newRow("ISO-8859-7") << QByteArray("ISO-8859-7")
                                << QStringLiteral("Δεν είναι δυνατό το άνοιγμα του αρχείου.");
    QTest::newRow("ISO-8859-2") << QByteArray("ISO-8859-2")
                                << QStringLiteral("Soubor nelze otevřít, protože je poškozený.");
    QTest::newRow("windows-1250") << QByteArray("windows-1250")
                                  << QStringLiteral("Soubor nelze otevřít, protože je poškozený.");
    QTest::newRow("ISO-8859-9") << QByteArray("ISO-8859-9") << QStringLiteral("Dosya açılamadı çünkü bozuk.");
    QTest::newRow("Russian in ISO-8859-5") << QByteArray("ISO-8859-5") << QStringLiteral("Привет, как дела?");
    // Lines whose Latin reading once won: "Wewnêtrzny b³¹d typu", "preporuèeno", "Aplik·cia pouûit·",
    // "Kenar Boþluklarý".
    QTest::newRow("Polish in windows-1250") << QByteArray("windows-1250") << QStringLiteral("Wewnętrzny błąd typu");
    QTest::newRow("Croatian in windows-1250") << QByteArray("windows-1250") << QStringLiteral("preporučeno");
    QTest::newRow("Slovak in windows-1250") << QByteArray("windows-1250") << QStringLiteral("Aplikácia použitá");
    QTest::newRow("Turkish in ISO-8859-9") << QByteArray("ISO-8859-9") << QStringLiteral("Kenar Boşlukları");
}

void TestTextReading::otherEightBitEncodings()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QString, sentence);
    QStringEncoder encoder(encoding.constData());
    QVERIFY(encoder.isValid());
    const QByteArray bytes = encoder.encode(sentence);
    QVERIFY(!encoder.hasError());
    QCOMPARE(HXTextReading::decode(bytes).value_or(QString()), sentence);
}

void TestTextReading::latinChoice_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("encoding");
    QTest::newRow("curly quotes") << QByteArray("\x93Hi\x94 it\x92s") << QByteArray("windows-1252");
    QTest::newRow("Latin-1 letters") << QByteArray("caf\xe9 na\xefve") << QByteArray("windows-1252");
    QTest::newRow("undefined in 1252") << QByteArray("a\x81 b") << QByteArray("macintosh");
    QTest::newRow("Roman letter inside a word") << QByteArray("Z\x9frich") << QByteArray("macintosh");
    QTest::newRow("dash between letters") << QByteArray("a\x97z") << QByteArray("windows-1252");
    QTest::newRow("small letter at a word's end") << QByteArray("caf\x8e ") << QByteArray("macintosh");
    QTest::newRow("range of capitals") << QByteArray("A\x96Z index") << QByteArray("windows-1252");
    QTest::newRow("Número de versión") << QByteArray("N\x9cmero de versi\x97n") << QByteArray("macintosh");
    QTest::newRow("em dash joining words") << QByteArray("see\x97perhaps") << QByteArray("windows-1252");
    QTest::newRow("English contraction") << QByteArray("it\x92s") << QByteArray("windows-1252");
    QTest::newRow("French elision") << QByteArray("l\x92homme") << QByteArray("windows-1252");
    QTest::newRow("elision before y") << QByteArray("n\x92y a") << QByteArray("windows-1252");
    QTest::newRow("j’y") << QByteArray("j\x92y vais") << QByteArray("windows-1252");
    QTest::newRow("elision before an accented vowel") << QByteArray("l\x92\xE9t\xE9") << QByteArray("windows-1252");
    QTest::newRow("aujourd’hui") << QByteArray("aujourd\x92hui") << QByteArray("windows-1252");
    QTest::newRow("o’clock") << QByteArray("o\x92"
                                           "clock")
                             << QByteArray("windows-1252");
    QTest::newRow("O’Brien") << QByteArray("O\x92"
                                           "Brien")
                             << QByteArray("windows-1252");
    QTest::newRow("I’m, we’ve, don’t") << QByteArray("I\x92m sure we\x92ve, don\x92t") << QByteArray("windows-1252");
    QTest::newRow("í after l before a consonant") << QByteArray("la l\x92nea") << QByteArray("macintosh");
    QTest::newRow("í after d before a consonant") << QByteArray("d\x92gito") << QByteArray("macintosh");
    QTest::newRow("í after o") << QByteArray("el o\x92"
                                             "do")
                               << QByteArray("macintosh");
    QTest::newRow("œ before u") << QByteArray("c\x9cur") << QByteArray("windows-1252");
    QTest::newRow("ú before a consonant") << QByteArray("\x9cltimo") << QByteArray("macintosh");
    QTest::newRow("no letter near") << QByteArray("5 \x80 ") << QByteArray("windows-1252");
}

void TestTextReading::latinChoice()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, encoding);
    QCOMPARE(HXTextReading::latinEncodingName(bytes), encoding);
}

void TestTextReading::plausibility_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("plausible");
    QTest::newRow("ASCII") << QStringLiteral("plain words") << true;
    QTest::newRow("Portuguese") << QStringLiteral("não você amanhã") << true;
    QTest::newRow("Portuguese as ISO-8859-2") << QStringLiteral("nă vocę amanhă") << false;
    QTest::newRow("Czech") << QStringLiteral("Příliš žluťoučký kůň") << true;
    QTest::newRow("Czech as Latin-1") << QStringLiteral("Pøíli¹ ¾lu»ouèký kùò") << false;
    QTest::newRow("Russian") << QStringLiteral("Не удалось открыть файл") << true;
    QTest::newRow("Latin as KOI8-R") << QStringLiteral("Grьяe aus Kцln") << false;
    QTest::newRow("Japanese") << QStringLiteral("ファイルを開けません") << true;
    QTest::newRow("ordinal and micro sign") << QStringLiteral("nº 5 en 3µm") << true;
    QTest::newRow("Turkish capital dotted I") << QStringLiteral("İstanbul'da güzel") << true;
    QTest::newRow("private use") << QStringLiteral("No hay conexi\uE1C0 activa") << false;
    QTest::newRow("private use beyond the first plane") << QStringLiteral("a \U000F0001 b") << false;
    QTest::newRow("unassigned") << QStringLiteral("Memoria \u0378 hash") << false;
}

void TestTextReading::plausibility()
{
    QFETCH(QString, text);
    QFETCH(bool, plausible);
    QCOMPARE(HXTextReading::readsPlausibly(text), plausible);
}

void TestTextReading::shortLatin1Note()
{
    // 33 bytes that ICU rates ISO-8859-1 at 18 only: the Latin reading, last of all, still reads them.
    const QByteArray bytes = fixtureBytes(QStringLiteral("latin1-note.txt"));
    QCOMPARE(bytes.size(), 33);
    QCOMPARE(HXTextReading::decode(bytes).value_or(QString()), QStringLiteral("Grüße aus Köln, café crème brûlée"));
}

void TestTextReading::secondDetectorWrongOrSilent_data()
{
    // Files uchardet names no encoding for, or a wrong one, read as they read with ICU's detector alone.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("named");
    QTest::newRow("random bytes: no answer") << fixtureBytes(QStringLiteral("random.txt")) << QByteArray();
    QTest::newRow("33-byte Latin-1 note: ISO-8859-2")
        << fixtureBytes(QStringLiteral("latin1-note.txt")) << QByteArray("ISO-8859-2");
    QTest::newRow("Mac OS Roman ß with no hint: IBM852") << QByteArray("Stra\xA7"
                                                                       "e und Hausnummer fehlen.")
                                                         << QByteArray("IBM852");
}

void TestTextReading::secondDetectorWrongOrSilent()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, named);
    QCOMPARE(HXTextReading::secondDetectorEncoding(bytes), named);
    QCOMPARE(HXTextReading::decode(bytes), HXTextReading::decodeWithoutSecondDetector(bytes));
}

void TestTextReading::notText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("random bytes") << fixtureBytes(QStringLiteral("random.txt"));
    QTest::newRow("one NUL in UTF-8") << QByteArray("caf\xc3\xa9\0 au lait", 14);
    QTest::newRow("one NUL in Latin text") << QByteArray("caf\xe9\0", 5);
    QTest::newRow("UTF-16 mark, odd bytes") << QByteArray("\xff\xfe\x00\xd8\x41\x00", 6);
}

void TestTextReading::notText()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!HXTextReading::decode(bytes));
}

void TestTextReading::wideWithoutMark()
{
    // UTF-16 without a byte-order mark holds NUL bytes and is text all the same.
    const QString text = QStringLiteral("Hello world, this is a note written in UTF-16.\nSecond line.\n");
    QByteArray bytes(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QCOMPARE(HXTextReading::decode(bytes).value_or(QString()), text);
    // Control characters other than NUL stay text: a fortune with backspaces.
    QCOMPARE(HXTextReading::decode(QByteArray("bold\b\b\b\bbold\n")).value_or(QString()),
        QStringLiteral("bold\b\b\b\bbold\n"));
}

void TestTextReading::filesByTheirBytes()
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray name = folder + "/caf\xe9.txt"; // not UTF-8
    FILE *out = std::fopen(name.constData(), "wb");
    QVERIFY(out);
    std::fputs("R\xc3\xa9sum\xc3\xa9", out);
    std::fclose(out);
    HXTextReading::ReadFailure failure = HXTextReading::ReadFailure::NotText;
    QCOMPARE(HXTextReading::readNativeFile(name, &failure).value_or(QString()), QStringLiteral("Résumé"));
    QCOMPARE(failure, HXTextReading::ReadFailure::None);
    std::remove(name.constData()); // QTemporaryDir cannot name it either

    QVERIFY(!HXTextReading::readFile(dir.filePath(QStringLiteral("missing.txt")), &failure));
    QCOMPARE(failure, HXTextReading::ReadFailure::CannotRead);
    QVERIFY(!HXTextReading::readFile(dir.path(), &failure)); // a folder
    QCOMPARE(failure, HXTextReading::ReadFailure::CannotRead);
    QVERIFY(!HXTextReading::readFile(Fixtures + QStringLiteral("random.txt"), &failure));
    QCOMPARE(failure, HXTextReading::ReadFailure::NotText);
    QCOMPARE(HXTextReading::readFile(Fixtures + QStringLiteral("latin1-note.txt"), &failure).value_or(QString()),
        QStringLiteral("Grüße aus Köln, café crème brûlée"));
}

void TestTextReading::utf8OrMacRoman()
{
    // Older datafiles are Mac OS Roman or UTF-8, nothing else: "Caf\x8e" is "Café", never windows-1250's "CafŽ".
    QCOMPARE(HXTextReading::decodeUtf8OrMacRoman("Caf\x8e\tBar\r").value_or(QString()), QStringLiteral("Café\tBar\r"));
    QCOMPARE(HXTextReading::decodeUtf8OrMacRoman("\xef\xbb\xbf"
                                                 "Caf\xc3\xa9")
                 .value_or(QString()),
        QStringLiteral("Café"));
    QCOMPARE(HXTextReading::decodeUtf8OrMacRoman("Caf\xe9").value_or(QString()), QStringLiteral("CafÈ"));
    QVERIFY(!HXTextReading::decodeUtf8OrMacRoman(QByteArray("a\0b", 3)));
}

void TestTextReading::lines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("final break adds none") << "a\nb\n" << QStringList { u"a"_s, u"b"_s };
    QTest::newRow("two final breaks") << "a\n\n" << QStringList { u"a"_s, u""_s };
    QTest::newRow("mixed ends") << QStringLiteral("a\r\nb\rc\u0085d\u2028e\u2029f")
                                << QStringList { u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s };
    QTest::newRow("CR then LF apart") << "a\r\r\nb" << QStringList { u"a"_s, u""_s, u"b"_s };
    QTest::newRow("empty") << "" << QStringList();
}

void TestTextReading::lines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QStringList got;
    for (QStringView line : HXTextReading::lines(text))
        got.append(line.toString());
    QCOMPARE(got, lines);
}

QTEST_GUILESS_MAIN(TestTextReading)
#include "tst_textreading.moc"
