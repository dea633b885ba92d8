#include "HXTextReading.h"

#include "HXFileManagerCategories.h"

#include <QFile>
#include <QStringDecoder>

#include <uchardet.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ucsdet.h>

#include <array>
#include <cerrno>
#include <memory>
#include <new>

namespace HXTextReading {

namespace {

std::optional<QString> decodeWith(QByteArrayView bytes, QStringDecoder decoder)
{
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> utf8Text(QByteArrayView bytes)
{
    return decodeWith(bytes, QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless));
}

/// What each byte stands for in an 8-bit encoding, from ICU's own table; 0 where it defines nothing
/// (windows-1252 maps its five holes to C1 controls, which no text holds).
using ByteTable = std::array<char16_t, 256>;

ByteTable tableOf(const char *encoding)
{
    ByteTable table {};
    for (int byte = 0; byte < 256; ++byte) {
        const std::optional<QString> one = decodeStrictly(QByteArray(1, char(byte)), encoding);
        if (one && one->size() == 1 && !(byte >= 0x80 && one->at(0).unicode() >= 0x80 && one->at(0).unicode() <= 0x9F))
            table[byte] = one->at(0).unicode();
    }
    return table;
}

const ByteTable &macRoman()
{
    static const ByteTable table = tableOf("macintosh");
    return table;
}

const ByteTable &windows1252()
{
    static const ByteTable table = tableOf("windows-1252");
    return table;
}

// ---- Mac OS Roman or windows-1252

bool isLetter(char16_t c)
{
    return c != 0 && QChar(c).isLetter();
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isVowel(char16_t c)
{
    static const QString vowels = QStringLiteral("aeiouyáéíóúàèìòùâêîôûäëïöüãõåæøœ");
    return vowels.contains(QChar(c).toLower());
}

/// How well a letter fits between `before` and `after` (0, 1 or 2): inside or at the end of a word,
/// at the start of one, or as a word of its own, weighed by how common the letter is in the languages
/// the two encodings serve.
int letterFit(char16_t c, char16_t before, char16_t after)
{
    const QChar letter(c);
    if ((c == u'œ' || c == u'Œ') && isLetter(before))
        return after == u'u' || after == u'i' || after == u'U' || after == u'I' ? 2 : 1; // cœur, œil
    static const QString common = QStringLiteral("áàâäãåçéèêëíìîïñóòôöõúùûüÄÅÇÉÑÖÜ");
    const int weight = common.contains(letter) ? 2 : 1;
    if (isLetter(before)) {
        if (letter.isLower()) // a small letter inside a word of capitals is none: "AñZ"
            return QChar(before).isUpper() && isLetter(after) && QChar(after).isUpper() ? 0 : weight;
        return QChar(before).isUpper() ? weight : 0;
    }
    if (isLetter(after)) {
        if (QStringLiteral("áéúäöåüàÉÄÖÜÅÇ").contains(letter))
            return 2; // a word's usual first letter: école, último, är, Österreich
        if (QStringLiteral("íîôêâëïó").contains(letter))
            return 1;
        if (c == u'œ' || c == u'Œ')
            return after == u'u' || after == u'i' || after == u'U' || after == u'I' ? 2 : 0; // œuvre, œil
        return letter.isUpper() && weight == 1 ? 1 : 0;
    }
    return c == u'à' || c == u'é' || c == u'ó' ? 1 : 0; // a word of its own: à, é, ó
}

/// The letters of the word that ends just before `at` (or starts just after it), read in `table`.
QString wordBefore(QByteArrayView bytes, qsizetype at, const ByteTable &table)
{
    QString word;
    for (qsizetype i = at - 1; i >= 0 && isLetter(table[uchar(bytes[i])]); --i)
        word.prepend(QChar(table[uchar(bytes[i])]));
    return word;
}

QString wordAfter(QByteArrayView bytes, qsizetype at, const ByteTable &table)
{
    QString word;
    for (qsizetype i = at + 1; i < bytes.size() && isLetter(table[uchar(bytes[i])]); ++i)
        word.append(QChar(table[uchar(bytes[i])]));
    return word;
}

bool hasVowel(const QString &word)
{
    return std::any_of(word.cbegin(), word.cend(), [](QChar c) { return isVowel(c.unicode()); });
}

/// How well windows-1252's punctuation fits in its place (0 to 3).
int punctuationFit(char16_t c, char16_t before, char16_t after, QByteArrayView bytes, qsizetype at)
{
    const bool wordBeforeIt = isLetter(before) || isDigit(before);
    const bool wordAfterIt = isLetter(after) || isDigit(after);
    switch (c) {
    case u'’': {
        // Contractions and elisions: it’s, we’ll, ’s avonds; l’homme, qu’il, dell’anno.
        static const QStringList endings { QStringLiteral("s"), QStringLiteral("t"), QStringLiteral("d"),
            QStringLiteral("m"), QStringLiteral("n"), QStringLiteral("ll"), QStringLiteral("re"), QStringLiteral("ve"),
            QStringLiteral("em"), QStringLiteral("am") };
        static const QStringList elided { QStringLiteral("l"), QStringLiteral("d"), QStringLiteral("j"),
            QStringLiteral("c"), QStringLiteral("n"), QStringLiteral("s"), QStringLiteral("m"), QStringLiteral("t"),
            QStringLiteral("o"), QStringLiteral("qu"), QStringLiteral("jusqu"), QStringLiteral("lorsqu"),
            QStringLiteral("puisqu"), QStringLiteral("quoiqu"), QStringLiteral("quelqu"), QStringLiteral("presqu"),
            QStringLiteral("aujourd"), QStringLiteral("all"), QStringLiteral("dall"), QStringLiteral("dell"),
            QStringLiteral("nell"), QStringLiteral("sull"), QStringLiteral("coll"), QStringLiteral("quell"),
            QStringLiteral("quest"), QStringLiteral("un"), QStringLiteral("sant"), QStringLiteral("bell"),
            QStringLiteral("tutt"), QStringLiteral("senz"), QStringLiteral("dov"), QStringLiteral("com"),
            QStringLiteral("nessun"), QStringLiteral("zo") };
        const ByteTable &table = windows1252();
        const QString left = wordBefore(bytes, at, table).toLower();
        const QString right = wordAfter(bytes, at, table).toLower();
        // French, Catalan and Italian elide only before a vowel or h (l’homme, n’y, l’été), English o’
        // comes before "clock" and Irish O’ before a capital (O’Brien). So "l’nea" and "o’do" are none:
        // there the byte is a letter of the other encoding, Mac OS Roman's "í" in "línea" and "oído".
        const bool elision = left == QLatin1String("o")
            ? right == QLatin1String("clock") || (before == u'O' && QChar(after).isUpper())
            : !right.isEmpty() && elided.contains(left) && (isVowel(right.at(0).unicode()) || right.at(0) == u'h');
        if (endings.contains(right) || elision)
            return 3;
        if (isLetter(before))
            return isLetter(after) ? 1 : 2;
        return isLetter(after) ? 1 : 0;
    }
    case u'‘':
    case u'“':
        if (!wordBeforeIt && wordAfterIt)
            return 2;
        return wordBeforeIt && !wordAfterIt ? 1 : 0; // German closes with “
    case u'‚':
    case u'„':
    case u'‹':
        return !wordBeforeIt && wordAfterIt ? 2 : 0;
    case u'”':
    case u'›':
        return (wordBeforeIt || before == u'.' || before == u',' || before == u'!' || before == u'?') && !wordAfterIt
            ? 2
            : 0;
    case u'—':
    case u'–': {
        if (isLetter(before) && isLetter(after)) {
            // A range (A–Z), or an em dash joining two words (see—perhaps); "versi—n" splits one.
            const ByteTable &table = windows1252();
            const QString left = wordBefore(bytes, at, table), right = wordAfter(bytes, at, table);
            if (left.size() == 1 && right.size() == 1)
                return 2;
            return c == u'—' && hasVowel(left) && hasVowel(right) ? 2 : 0;
        }
        if (isDigit(before) || isDigit(after))
            return 2;
        return isLetter(before) || isLetter(after) ? 1 : 2;
    }
    case u'…':
        return wordAfterIt ? 0 : 2;
    case u'€':
        return !isLetter(before) && !isLetter(after) ? 2 : 0;
    case u'™':
        return wordBeforeIt && !wordAfterIt ? 2 : 0;
    case u'•':
        return !wordBeforeIt && !wordAfterIt ? 2 : 0;
    default:
        return 0;
    }
}

// ---- Plausible readings

/// The scripts that share words: Han, kana and Hangul count as one.
int scriptGroup(char32_t c)
{
    const QChar::Script script = QChar::script(c);
    switch (script) {
    case QChar::Script_Common:
    case QChar::Script_Inherited:
    case QChar::Script_Unknown:
        return -1;
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo:
        return QChar::Script_Han;
    default:
        return script;
    }
}

/// The letters outside ASCII of a Latin-script language that the 8-bit encodings serve, lower case.
struct Alphabet
{
    QString letters;
    /// A language a Latin text mixing languages may hold in one of its lines: one that ISO-8859-1 writes
    /// whole, none of whose letters is what another encoding's letter becomes when read as the Latin
    /// reading. Not Icelandic (ð, þ, ý are ISO-8859-9's ğ, ş, ı), nor those with š, ž (windows-1250's,
    /// no ISO-8859-1 letters) or Central European letters.
    bool western = false;
};

const QList<Alphabet> &alphabets()
{
    static const QList<Alphabet> list {
        { QStringLiteral("àâæçéèêëîïôœùûüÿ"), true }, // French
        { QStringLiteral("áéíñóúü"), true }, // Spanish, Galician
        { QStringLiteral("àçéèíïòóúü"), true }, // Catalan
        { QStringLiteral("àèéìíîòóùú"), true }, // Italian
        { QStringLiteral("áâãàçéêíóôõúü"), true }, // Portuguese
        { QStringLiteral("äöüßéàè"), true }, // German (with French loans)
        { QStringLiteral("áàäéèêëíïóöúüç"), true }, // Dutch
        { QStringLiteral("åäöéü"), true }, // Swedish
        { QStringLiteral("æøåéü"), true }, // Danish
        { QStringLiteral("æøåéèêóòôü"), true }, // Norwegian
        { QStringLiteral("äöåšž"), false }, // Finnish
        { QStringLiteral("áðéíóúýþæö"), false }, // Icelandic
        { QStringLiteral("äöõüšž"), false }, // Estonian
        { QStringLiteral("áéíóú"), true }, // Irish
        { QStringLiteral("ñü"), true }, // Basque
        { QStringLiteral("áäéèêëíîïóôöúûü"), true }, // Afrikaans
        { QStringLiteral("âêîôûŵŷáéíóúäëïöü"), false }, // Welsh
        { QStringLiteral("çë"), true }, // Albanian
        { QStringLiteral("áčďéěíňóřšťúůýž"), false }, // Czech
        { QStringLiteral("áäčďéíĺľňóôŕšťúýž"), false }, // Slovak
        { QStringLiteral("ąćęłńóśźż"), false }, // Polish
        { QStringLiteral("áéíóöőúüű"), false }, // Hungarian
        { QStringLiteral("ăâîșțşţ"), false }, // Romanian
        { QStringLiteral("čćđšž"), false }, // Croatian, Bosnian, Serbian, Slovenian
        { QStringLiteral("çğıİöşüâîû"), false }, // Turkish (İ has no small form of its own here)
    };
    return list;
}

/// True when `text` holds no C1 control, private-use or unassigned character, no word of it mixes
/// scripts and its non-ASCII Latin letters belong to one language's alphabet. A `westernLine` is a line
/// of a Latin text that mixes languages: its letters belong to one western alphabet, and no sign that is
/// no letter stands between two letters but an apostrophe, a dash or Catalan's middle dot (windows-1250's
/// "p¯Ìkazov˝" read as windows-1252).
bool readsAs(QStringView text, bool westernLine)
{
    QString latinLetters;
    int wordScript = -1;
    char32_t previous = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x80) {
            // ASCII, the most of most texts, without asking Unicode's tables: a letter is Latin.
            const bool letter = (c | 0x20) >= u'a' && (c | 0x20) <= u'z';
            if (letter && wordScript >= 0 && wordScript != QChar::Script_Latin)
                return false;
            wordScript = letter ? int(QChar::Script_Latin) : -1;
            previous = c;
            continue;
        }
        if (c <= 0x9F)
            return false; // C1 controls: an encoding's holes, never text
        const qsizetype at = i;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_PrivateUse || category == QChar::Other_NotAssigned)
            return false; // what a multi-byte encoding's table gives its vendors' codes, never text
        if (!QChar::isLetter(c) && !QChar::isMark(c)) {
            if (westernLine && c > 0x7F && QChar::isLetter(previous) && at + 1 < text.size() && text[at + 1].isLetter()
                && c != u'’' && c != u'‘' && c != u'·' && c != u'–' && c != u'—')
                return false;
            previous = c;
            wordScript = -1;
            continue;
        }
        previous = c;
        // The ordinal indicators and the micro sign go with any word: 1º, nª, 5µm.
        if (c == 0x00AA || c == 0x00BA || c == 0x00B5)
            continue;
        const int group = scriptGroup(c);
        if (group < 0)
            continue;
        if (wordScript >= 0 && group != wordScript)
            return false;
        wordScript = group;
        if (group == QChar::Script_Latin && c > 0x7F) {
            const char32_t lower = QChar::toLower(c) > 0x7F ? QChar::toLower(c) : c; // İ lowers to i
            if (lower > 0xFFFF)
                return false; // no alphabet here lies beyond the first plane
            if (!latinLetters.contains(QChar(char16_t(lower))))
                latinLetters.append(QChar(char16_t(lower)));
        }
    }
    if (latinLetters.isEmpty())
        return true;
    return std::any_of(alphabets().cbegin(), alphabets().cend(), [&](const Alphabet &alphabet) {
        return (alphabet.western || !westernLine)
            && std::all_of(
                latinLetters.cbegin(), latinLetters.cend(), [&](QChar c) { return alphabet.letters.contains(c); });
    });
}

/// A letter of a script whose words no sign splits: Latin, Greek, Cyrillic.
bool isAlphabetLetter(QChar c)
{
    if (!c.isLetter())
        return false;
    const QChar::Script script = c.script();
    return script == QChar::Script_Latin || script == QChar::Script_Greek || script == QChar::Script_Cyrillic;
}

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x0085) || c == QChar(0x2028) || c == QChar(0x2029);
}

/// A vowel of the Latin alphabets, with or without its accent (æ, ø and œ too).
bool isVowelLetter(QChar c)
{
    static const QString vowels = QStringLiteral("aeiouyáàâäãåāăąéèêëēĕėęěíìîïĩīĭįıóòôöõøōŏőœúùûüũūŭůűųýÿæ");
    return vowels.contains(c.toLower());
}

bool isGraveVowel(QChar c)
{
    switch (c.unicode()) {
    case u'à':
    case u'è':
    case u'ì':
    case u'ò':
    case u'ù':
    case u'À':
    case u'È':
    case u'Ì':
    case u'Ò':
    case u'Ù':
        return true;
    default:
        return false;
    }
}

/// The signs outside ASCII that stand against a word in text: inverted marks, guillemets, quotes,
/// dashes, the ellipsis and the degree sign (20°C); the middle dot only in "l·l".
bool signFitsAgainstWord(char16_t c)
{
    return QStringView(u"¿¡«»“”‘’„‚‹›–—…°").contains(QChar(c));
}

/// How many signs of an 8-bit reading stand where only another encoding's letters read as them, as in
/// no western text:
/// - a run of signs outside ASCII between two letters, but an apostrophe, a dash or the middle dot of
///   "l·l" ("b³¹d", "p¯Ìkazov˝");
/// - a sign outside ASCII against a letter but those above, ® and ™ after one, and the superscript of a
///   unit ("m²"): "¾e", "®ádné", "€nderungen";
/// - an inverted mark opening a word with no closing mark after it, a guillemet against a letter
///   without a second one ("Nie znaleziono ¿adnych", "Zobrazi»");
///
/// One sign so placed may still be the text's own (Mac OS Roman's ø read as windows-1252's "M¿det").
int signsOutOfPlace(QStringView text)
{
    const qsizetype size = text.size();
    const auto at = [&](qsizetype i) { return i < 0 || i >= size ? QChar() : text[i]; };
    // What the marks that need a partner look for in their line, found once a line.
    qsizetype lineStart = 0, lineEnd = -1, lastQuestion = -1, lastExclamation = -1, guillemets = -1;
    const auto enterLine = [&](qsizetype i) {
        if (i < lineEnd)
            return;
        lineStart = i;
        while (lineStart > 0 && !isLineEnd(text[lineStart - 1]))
            --lineStart;
        lineEnd = i;
        while (lineEnd < size && !isLineEnd(text[lineEnd]))
            ++lineEnd;
        const QStringView line = text.sliced(lineStart, lineEnd - lineStart);
        lastQuestion = lineStart + line.lastIndexOf(u'?');
        lastExclamation = lineStart + line.lastIndexOf(u'!');
        guillemets = line.count(u'«') + line.count(u'»');
    };
    const auto outOfPlace = [&](qsizetype i) {
        const char16_t code = text[i].unicode();
        const QChar before = at(i - 1), after = at(i + 1);
        const bool letterBefore = isAlphabetLetter(before), letterAfter = isAlphabetLetter(after);
        if (letterBefore && letterAfter)
            return !(code == u'’' || code == u'‘' || code == u'–' || code == u'—'
                || (code == u'·' && before.toLower() == u'l' && after.toLower() == u'l'));
        if (code == u'¿' || code == u'¡') {
            enterLine(i);
            return letterBefore || (code == u'¿' ? lastQuestion : lastExclamation) < i;
        }
        if (code == u'«' || code == u'»') {
            enterLine(i);
            return guillemets < 2;
        }
        if (code == u'®' || code == u'™')
            return !letterBefore;
        if (code == 0x00B9 || code == 0x00B2 || code == 0x00B3) {
            qsizetype start = i;
            while (start > 0 && i - start <= 2 && isAlphabetLetter(at(start - 1)))
                --start;
            return !(letterBefore && i - start <= 2); // m², cm³
        }
        return !signFitsAgainstWord(code);
    };
    int count = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c.unicode() <= 0x7F || c.isMark() || c.isLetter())
            continue;
        if ((isAlphabetLetter(at(i - 1)) || isAlphabetLetter(at(i + 1))) && outOfPlace(i))
            ++count;
    }
    return count;
}

std::optional<QString> latinReading(const QByteArray &bytes)
{
    return decodeStrictly(bytes, latinEncodingName(bytes).constData());
}

/// ICU's names and uchardet's ("WINDOWS-1252") of the encodings the Latin reading stands for.
bool isLatinMatch(const QByteArray &name)
{
    return name.compare("ISO-8859-1", Qt::CaseInsensitive) == 0
        || name.compare("windows-1252", Qt::CaseInsensitive) == 0;
}

bool isUnicodeMatch(const QByteArray &name)
{
    return name.startsWith("UTF-");
}

/// EBCDIC: never the encoding of a text file here.
bool isMainframeMatch(const QByteArray &name)
{
    return name.startsWith("IBM");
}

struct Match
{
    QByteArray name;
    int confidence = 0;
};

QList<Match> detectedMatches(const QByteArray &bytes)
{
    QList<Match> result;
    UErrorCode status = U_ZERO_ERROR;
    UCharsetDetector *detector = ucsdet_open(&status);
    if (U_FAILURE(status))
        return result;
    std::unique_ptr<UCharsetDetector, void (*)(UCharsetDetector *)> owner(detector, ucsdet_close);
    ucsdet_setText(detector, bytes.constData(), int32_t(bytes.size()), &status);
    int32_t count = 0;
    const UCharsetMatch **matches = U_SUCCESS(status) ? ucsdet_detectAll(detector, &count, &status) : nullptr;
    if (!matches || U_FAILURE(status))
        return result;
    for (int32_t i = 0; i < count; ++i) {
        UErrorCode matchStatus = U_ZERO_ERROR;
        const char *name = ucsdet_getName(matches[i], &matchStatus);
        const int confidence = ucsdet_getConfidence(matches[i], &matchStatus);
        if (U_SUCCESS(matchStatus) && name)
            result.append({ QByteArray(name), confidence });
    }
    return result;
}

/// Bytes with NUL in them: text only as UTF-16 or UTF-32 that the detector names with confidence.
std::optional<QString> decodeWide(const QByteArray &bytes)
{
    for (const Match &match : detectedMatches(bytes)) {
        if (match.confidence < DetectionThreshold)
            break;
        if (!match.name.startsWith("UTF-16") && !match.name.startsWith("UTF-32"))
            continue;
        if (std::optional<QString> text = decodeStrictly(bytes, match.name.constData()))
            return text;
    }
    return std::nullopt;
}

/// True when a letter of a Latin reading stands where no western language puts it, as another
/// encoding's letters do: a capital outside ASCII after a small letter of the same word ("svÈ":
/// windows-1250's é as Mac OS Roman), a grave vowel before a vowel, after a or e or after the same vowel
/// ("raèuna", "Pisaè", "alespoò"), æ next to a vowel ("bit æe", "veæ"), ñ before no vowel ("zakoñczone"), û before a
/// vowel but e ("sadrûavati").
bool lettersOutOfPlace(QStringView line)
{
    const qsizetype size = line.size();
    const auto at = [&](qsizetype i) { return i < 0 || i >= size ? QChar() : line[i]; };
    const auto vowel = [](QChar c) { return c.isLetter() && isVowelLetter(c); };
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = line[i];
        if (c.unicode() <= 0x7F || !isAlphabetLetter(c))
            continue;
        const QChar before = at(i - 1), after = at(i + 1), lower = c.toLower();
        if (c.isUpper() && before.isLower() && isAlphabetLetter(before))
            return true;
        if (isGraveVowel(c)
            && (vowel(after) || before.toLower() == u'a' || before.toLower() == u'e'
                || (!lower.decomposition().isEmpty() && before.toLower() == lower.decomposition().at(0))))
            return true;
        if (lower == u'æ' && (vowel(before) || vowel(after)))
            return true;
        if (lower == u'ñ' && !vowel(after))
            return true;
        if (lower == u'û' && vowel(after) && after.toLower() != u'e')
            return true;
    }
    return false;
}

/// True when each line of a Latin reading reads as one western language: a short text whose lines come
/// from different languages (messages, each in its own).
bool linesReadAsWestern(const QString &text)
{
    const QList<QStringView> all = lines(text);
    return std::all_of(all.cbegin(), all.cend(),
        [](QStringView line) { return readsAs(line, true) && signsOutOfPlace(line) == 0 && !lettersOutOfPlace(line); });
}

/// The encodings other than the Latin ones that both detectors name: uchardet's answers outside them
/// (IBM852, MAC-CENTRALEUROPE, ISO-8859-13, WINDOWS-1257, WINDOWS-1258) are, for short text, mostly
/// its misreadings of western or Central European text.
bool detectedByBoth(const QByteArray &name)
{
    static const QList<QByteArray> names { "ISO-8859-2", "ISO-8859-5", "ISO-8859-6", "ISO-8859-7", "ISO-8859-8",
        "ISO-8859-9", "WINDOWS-1250", "WINDOWS-1251", "WINDOWS-1253", "WINDOWS-1254", "WINDOWS-1255", "WINDOWS-1256",
        "KOI8-R", "SHIFT_JIS", "EUC-JP", "EUC-KR", "windows-949", "GB18030", "BIG5", "ISO-2022-JP", "ISO-2022-KR",
        "ISO-2022-CN" };
    return std::any_of(names.cbegin(), names.cend(),
        [&](const QByteArray &one) { return one.compare(name, Qt::CaseInsensitive) == 0; });
}

/// True when ICU ranks `name`, or the other encoding of its script's pair (windows-1250 and
/// ISO-8859-2, which uchardet and ICU each name for the other's text), above its own Latin match.
bool rankedAboveLatin(const QList<Match> &matches, const QByteArray &name)
{
    static const QList<std::pair<QByteArray, QByteArray>> pairs { { "WINDOWS-1250", "ISO-8859-2" },
        { "WINDOWS-1253", "ISO-8859-7" }, { "WINDOWS-1254", "ISO-8859-9" }, { "WINDOWS-1255", "ISO-8859-8" } };
    const auto same = [&](const QByteArray &a, const QByteArray &b) {
        if (a.compare(b, Qt::CaseInsensitive) == 0)
            return true;
        return std::any_of(pairs.cbegin(), pairs.cend(), [&](const auto &pair) {
            return (a.compare(pair.first, Qt::CaseInsensitive) == 0 && b.compare(pair.second, Qt::CaseInsensitive) == 0)
                || (a.compare(pair.second, Qt::CaseInsensitive) == 0
                    && b.compare(pair.first, Qt::CaseInsensitive) == 0);
        });
    };
    for (const Match &match : matches) {
        if (isLatinMatch(match.name))
            return false;
        if (same(match.name, name))
            return true;
    }
    return false;
}

/// True when `text` has a sign or a letter out of place.
bool outOfPlace(QStringView text)
{
    return signsOutOfPlace(text) > 0 || lettersOutOfPlace(text);
}

/// True when at most one character in four, spaces aside, lies outside ASCII: a Latin language's text,
/// not an East Asian or other script's bytes read as Latin signs.
bool mostlyAscii(QStringView text)
{
    qsizetype all = 0, beyond = 0;
    for (QChar c : text) {
        all += !c.isSpace();
        beyond += c.unicode() > 0x7F;
    }
    return beyond * 4 <= all;
}

/// What uchardet is given of a long text: the lines that hold a byte outside ASCII, up to this many
/// bytes (twice what ICU's detector looks at), so that it sees the text's own letters however far into
/// the file they stand and reading stays linear (it takes about 0.1 µs a byte).
constexpr qsizetype SecondDetectorSample = 16 * 1024;

std::optional<QString> decodeEightBit(const QByteArray &bytes, bool secondDetector)
{
    std::optional<QString> latin = latinReading(bytes);
    // A plausible Latin reading with one sign out of place ("M¿det", Mac OS Roman's ø read as
    // windows-1252) wins only over the readings ICU ranks below its own Latin match, as one whose lines
    // each read as one western language does; one ranked above it still wins when it reads plausibly.
    const int latinSigns = latin ? signsOutOfPlace(*latin) : 0;
    const bool latinPlausible = latin && readsPlausibly(*latin) && !lettersOutOfPlace(*latin)
        && (latinSigns == 0 || (latinSigns == 1 && mostlyAscii(*latin)));
    // uchardet reads short text in most 8-bit and East Asian encodings far better than ICU's ranking,
    // which often puts a third encoding first (Polish in windows-1250 as ISO-8859-1's "b³¹d"), but for
    // western text it often names a Central European, Baltic or DOS one, and it has no Mac OS Roman. So
    // where the two disagree, its reading wins over the Latin one only when it names an encoding ICU also
    // detects, reads plausibly with nothing out of place, and the Latin reading does not read as western
    // languages line by line, unless ICU too ranks that encoding above its Latin match; a Latin encoding
    // it names is the Latin reading, whose rules choose Mac OS Roman.
    const QByteArray named = secondDetector ? secondDetectorEncoding(bytes) : QByteArray();
    const bool secondOpinion = detectedByBoth(named);
    if (!secondOpinion && latinPlausible && latinSigns == 0)
        return latin;
    const bool latinByLines = latin && linesReadAsWestern(*latin);
    std::optional<QList<Match>> matches; // ICU's, asked for once and only when needed
    const auto icuMatches = [&]() -> const QList<Match> & {
        if (!matches)
            matches = detectedMatches(bytes);
        return *matches;
    };
    if (secondOpinion && (!latinByLines || rankedAboveLatin(icuMatches(), named))) {
        std::optional<QString> text = decodeStrictly(bytes, named.constData());
        if (text && readsPlausibly(*text) && !outOfPlace(*text))
            return text;
    }
    if (latinPlausible && latinSigns == 0)
        return latin;
    for (const Match &match : icuMatches()) {
        if (isLatinMatch(match.name) && (latinByLines || latinPlausible))
            return latin;
        if (isLatinMatch(match.name) || isUnicodeMatch(match.name) || isMainframeMatch(match.name))
            continue;
        std::optional<QString> text = decodeStrictly(bytes, match.name.constData());
        if (text && readsPlausibly(*text))
            return text;
    }
    return latin;
}

std::optional<QString> decodeText(const QByteArray &bytes, bool secondDetector)
{
    if (const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(bytes)) {
        // A byte-order mark names the encoding; ICU refuses what does not follow it (a lone surrogate).
        switch (*bom) {
        case QStringConverter::Utf16LE:
            return decodeStrictly(bytes.sliced(2), "UTF-16LE");
        case QStringConverter::Utf16BE:
            return decodeStrictly(bytes.sliced(2), "UTF-16BE");
        case QStringConverter::Utf32LE:
            return decodeStrictly(bytes.sliced(4), "UTF-32LE");
        case QStringConverter::Utf32BE:
            return decodeStrictly(bytes.sliced(4), "UTF-32BE");
        case QStringConverter::Utf8:
            return utf8Text(QByteArrayView(bytes).sliced(3));
        default:
            return decodeWith(bytes, QStringDecoder(*bom, QStringDecoder::Flag::Stateless));
        }
    }
    // Text never holds NUL bytes outside UTF-16 and UTF-32: a binary file chosen by mistake.
    if (bytes.contains('\0'))
        return decodeWide(bytes);
    if (std::optional<QString> utf8 = utf8Text(bytes))
        return utf8;
    return decodeEightBit(bytes, secondDetector);
}

/// uchardet's names that ICU spells otherwise or lacks: "UHC" is its name for most EUC-KR text.
QByteArray icuNameOf(const QByteArray &name)
{
    if (name == "UHC")
        return "windows-949";
    return name;
}

bool icuConverts(const QByteArray &name)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(name.constData(), &status);
    if (U_FAILURE(status))
        return false;
    ucnv_close(converter);
    return true;
}

} // namespace

QByteArray secondDetectorEncoding(const QByteArray &bytes)
{
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(uchardet_new(), uchardet_delete);
    if (!detector)
        return {};
    if (bytes.size() <= SecondDetectorSample) {
        if (uchardet_handle_data(detector.get(), bytes.constData(), size_t(bytes.size())) != 0)
            return {};
    } else {
        qsizetype left = SecondDetectorSample;
        for (qsizetype start = 0; start < bytes.size() && left > 0;) {
            qsizetype end = bytes.indexOf('\n', start);
            end = end < 0 ? bytes.size() : end + 1;
            const QByteArrayView line = QByteArrayView(bytes).sliced(start, end - start);
            start = end;
            if (std::all_of(line.cbegin(), line.cend(), [](char c) { return uchar(c) < 0x80; }))
                continue;
            const qsizetype taken = std::min(left, line.size());
            if (uchardet_handle_data(detector.get(), line.data(), size_t(taken)) != 0)
                return {};
            left -= taken;
        }
    }
    uchardet_data_end(detector.get());
    const char *name = uchardet_get_charset(detector.get());
    if (!name || !*name)
        return {};
    const QByteArray icuName = icuNameOf(QByteArray(name));
    return icuConverts(icuName) ? icuName : QByteArray();
}

std::optional<QString> decodeStrictly(const QByteArray &bytes, const char *encoding)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(encoding, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    std::unique_ptr<UConverter, void (*)(UConverter *)> owner(converter, ucnv_close);
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    if (bytes.isEmpty())
        return QString();
    // Mostly one UTF-16 unit per byte or fewer; the rare encoding that gives more is converted again.
    QString text(bytes.size() + 16, Qt::Uninitialized);
    int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar *>(text.data()), int32_t(text.size()),
        bytes.constData(), int32_t(bytes.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        ucnv_reset(converter);
        text.resize(length + 1);
        length = ucnv_toUChars(converter, reinterpret_cast<UChar *>(text.data()), int32_t(text.size()),
            bytes.constData(), int32_t(bytes.size()), &status);
    }
    if (U_FAILURE(status))
        return std::nullopt;
    text.truncate(length);
    return text;
}

QByteArray latinEncodingName(const QByteArray &bytes)
{
    const ByteTable &mac = macRoman();
    const ByteTable &windows = windows1252();
    const auto at = [&](const ByteTable &table, qsizetype i) -> char16_t {
        return i < 0 || i >= bytes.size() ? 0 : table[uchar(bytes[i])];
    };
    int score = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar byte = uchar(bytes[i]);
        if (byte < 0x80 || byte > 0x9F)
            continue;
        const char16_t inWindows = windows[byte];
        if (inWindows == 0)
            return "macintosh"; // undefined in windows-1252
        const char16_t macBefore = at(mac, i - 1), macAfter = at(mac, i + 1);
        const char16_t windowsBefore = at(windows, i - 1), windowsAfter = at(windows, i + 1);
        if (!isLetter(macBefore) && !isLetter(macAfter) && !isLetter(windowsBefore) && !isLetter(windowsAfter))
            continue; // no letter next to it: no hint either way
        const int macFit = letterFit(mac[byte], macBefore, macAfter);
        const int windowsFit = isLetter(inWindows) ? letterFit(inWindows, windowsBefore, windowsAfter)
                                                   : punctuationFit(inWindows, windowsBefore, windowsAfter, bytes, i);
        score += macFit - windowsFit;
    }
    return score > 0 ? "macintosh" : "windows-1252";
}

bool readsPlausibly(QStringView text)
{
    return readsAs(text, false);
}

std::optional<QString> decode(const QByteArray &bytes)
{
    return decodeText(bytes, true);
}

std::optional<QString> decodeWithoutSecondDetector(const QByteArray &bytes)
{
    return decodeText(bytes, false);
}

std::optional<QString> decodeUtf8OrMacRoman(const QByteArray &bytes)
{
    if (bytes.contains('\0'))
        return std::nullopt;
    const QByteArrayView body
        = bytes.startsWith("\xEF\xBB\xBF") ? QByteArrayView(bytes).sliced(3) : QByteArrayView(bytes);
    if (std::optional<QString> utf8 = utf8Text(body))
        return utf8;
    return decodeStrictly(bytes, "macintosh");
}

std::optional<QString> readNativeFile(const QByteArray &nativePath, ReadFailure *failure, int *error)
{
    const auto fail = [failure](ReadFailure why) -> std::optional<QString> {
        if (failure)
            *failure = why;
        return std::nullopt;
    };
    // Not blocking: a FIFO or a device named like a text file must not stop the reader.
    std::optional<QByteArray> bytes = HXFileManagerCategories::readRegularNativeFile(nativePath, error);
    if (!bytes)
        return fail(ReadFailure::CannotRead);
    std::optional<QString> text;
    try {
        text = decode(*bytes);
    } catch (const std::bad_alloc &) {
        // Bytes that fit but whose text does not (two bytes a character) fail as a file that cannot be held.
        bytes.reset();
        if (error)
            *error = ENOMEM;
        return fail(ReadFailure::CannotRead);
    }
    if (!text)
        return fail(ReadFailure::NotText);
    if (failure)
        *failure = ReadFailure::None;
    return text;
}

std::optional<QString> readFile(const QString &path, ReadFailure *failure, int *error)
{
    return readNativeFile(QFile::encodeName(path), failure, error);
}

QList<QStringView> lines(const QString &text)
{
    QList<QStringView> result;
    const QChar *data = text.constData();
    const qsizetype length = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = data[i].unicode();
        if (c != u'\n' && c != u'\r' && c != 0x0085 && c != 0x2028 && c != 0x2029)
            continue;
        result.append(QStringView(data + start, i - start));
        if (c == u'\r' && i + 1 < length && data[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < length)
        result.append(QStringView(data + start, length - start));
    return result;
}

} // namespace HXTextReading
