/*
 * Measures, cuts, searches, rewrites and formats strings through free functions that share no
 * state apart from a per-thread cache of truncation results. Truncation goes from that cache to a
 * search over character boundaries, which a helper class finds step by step while font metrics
 * supply the widths. Other functions build on each other: copying variants call the in-place ones,
 * a version read from a dictionary is put together by the function that takes separate numbers,
 * and scrambling and its inverse both pass through the character reversal. Where an argument is
 * optional, null and empty differ, so turning one into the other changes results.
 */
#include "HXStringCategories.h"

#include "platform/HXClock.h"
#include "platform/HXValue.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QList>
#include <QTextBoundaryFinder>
#include <QUuid>

namespace HXStringCategories {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("Shared", text);
}

// Code-unit offsets of grapheme boundaries, found only as far as a caller needs them: offsets from
// the start (cutting at the end) or counted back from the end (cutting at the start). offset(k) is
// the length of the text made of the first (or last) k characters. Boundaries are looked for in a
// window at that end of the text, widened as needed, so that a long text costs only what shows; a
// margin at the window's inner edge, where the context is cut, is not trusted.
class GraphemeOffsets
{
public:
    GraphemeOffsets(const QString &string, bool fromEnd)
        : m_string(string)
        , m_fromEnd(fromEnd)
    {
        load(256);
    }

    /// Makes offsets up to k characters known; false when the text has fewer.
    bool reach(qsizetype k)
    {
        // The list starts with offset 0 for zero characters, so knowing k characters takes k + 1
        // entries.
        while (m_offsets.size() <= k) {
            if (!m_exhausted) {
                step();
            } else if (m_window < m_string.size()) {
                // Widening starts over and drops the offsets found so far, because the inner edge
                // moves and, when counting from the end, so does each position in the window.
                // Windows grow as 256, 1024, 4096 units, which keeps the repeated work in
                // proportion to the last one.
                load(m_window * 4);
            } else {
                return false;
            }
        }
        return true;
    }
    // The characters walked so far; it is the total for the whole text only after reach has
    // returned false.
    qsizetype count() const { return m_offsets.size() - 1; }
    qsizetype offset(qsizetype k) const { return m_offsets.at(k); }

private:
    static constexpr qsizetype margin = 64;

    void load(qsizetype window)
    {
        m_window = std::min(window, m_string.size());
        const qsizetype start = m_fromEnd ? m_string.size() - m_window : 0;
        m_finder = QTextBoundaryFinder(QTextBoundaryFinder::Grapheme, m_string.constData() + start, m_window);
        // A window over the whole text has no cut edge, so its full length is usable. Otherwise a
        // first window of 256 units accepts offsets up to 192.
        m_limit = m_window == m_string.size() ? m_window : m_window - margin;
        m_offsets = { 0 };
        m_exhausted = false;
        if (m_fromEnd)
            m_finder.toEnd();
        else
            m_finder.toStart();
    }

    void step()
    {
        const qsizetype at = m_fromEnd ? m_finder.toPreviousBoundary() : m_finder.toNextBoundary();
        // Finder positions count from the window's start. From the end they are turned round: in a
        // window of 256, a boundary at 250 is offset 6.
        const qsizetype offset = m_fromEnd ? m_window - at : at;
        // The finder gives -1 when no boundary is left. An offset beyond the limit is dropped and
        // not stored; reach then loads a wider window and finds that boundary again with more
        // context.
        if (at < 0 || offset > m_limit) {
            m_exhausted = true;
            return;
        }
        // Offsets must rise strictly, since an entry's index in the list is its number of
        // characters.
        if (offset > m_offsets.last())
            m_offsets.append(offset);
        // Only a window over the whole text can get here with such an offset, as the limit
        // otherwise lies 64 below the window's end.
        if (offset >= m_window)
            m_exhausted = true;
    }

    // Held by reference, and the finder reads the same characters without copying them, so the
    // string must outlive this object and stay unchanged.
    const QString &m_string;
    bool m_fromEnd;
    QTextBoundaryFinder m_finder;
    QList<qsizetype> m_offsets;
    qsizetype m_window = 0;
    qsizetype m_limit = 0;
    bool m_exhausted = false;
};

// Holds what a truncated text depends on. A further setting that influences the result must be
// added here and to operator==, or the cache would return a text computed for another setting.
struct TruncationKey
{
    QString string;
    QString indicator;
    QString font; // QFont::key(): no QFont outlives the application in a thread-local cache
    int width;
    bool trimLeft;
    bool operator==(const TruncationKey &other) const
    {
        return width == other.width && trimLeft == other.trimLeft && string == other.string
            && indicator == other.indicator && font == other.font;
    }
};

// Equal keys must hash alike, so a field hashed here must also take part in operator==.
size_t qHash(const TruncationKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.string, key.indicator, key.font, key.width, key.trimLeft);
}

// Works in two phases: growing probes find a number of characters that is too wide by itself, then
// a binary search below it finds the longest part that fits together with the indicator. Counts
// are in characters and become code units only in kept, so a cut cannot fall inside a character.
QString computeTruncation(const QString &string, const QString &indicator, const QFont &font, int width, bool trimLeft)
{
    const QFontMetricsF metrics(font);
    GraphemeOffsets offsets(string, trimLeft);
    auto kept = [&](qsizetype k) {
        const qsizetype units = offsets.offset(k);
        return trimLeft ? string.right(units) : string.left(units);
    };

    // Find a character count at which the text alone is already too wide, probing growing prefixes
    // so that a long text is measured only as far as it can show.
    qsizetype tooWide = 0;
    for (qsizetype probe = 64;; probe *= 4) {
        if (!offsets.reach(probe)) {
            if (metrics.horizontalAdvance(string) <= width)
                return string;
            // The text has no more than this many characters and is too wide as a whole, so its
            // full count is the bound. The caller has already returned empty texts, which keeps
            // the bound at 1 or more and high below at 0 or more.
            tooWide = offsets.count();
            break;
        }
        if (metrics.horizontalAdvance(kept(probe)) > width) {
            tooWide = probe;
            break;
        }
    }

    // The largest count below it whose text with the indicator fits, measured as drawn.
    auto fits = [&](qsizetype k) {
        // The two are measured joined, since kerning or shaping where they meet can make the width
        // differ from the sum of both.
        const QString text = trimLeft ? indicator + kept(k) : kept(k) + indicator;
        return metrics.horizontalAdvance(text) <= width;
    };
    // A count of 0 is taken as the result without being tested, so the search ends there when not
    // even one character fits beside the indicator.
    qsizetype low = 0;
    qsizetype high = tooWide - 1;
    while (low < high) {
        // Rounds up so that middle stays above low. With low 3 and high 4 it is 4; rounding down
        // would give 3 again and, if that fits, the loop would not end.
        const qsizetype middle = low + (high - low + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    return trimLeft ? indicator + kept(low) : kept(low) + indicator;
}

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// Shared by mask and unmask, which also finds the factor's digits by this length. With a different
// marker, unmask would return texts scrambled earlier unchanged.
const QString maskMarker = QStringLiteral("%HX");

} // namespace

QString universallyUniqueIdentifier()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

float widthOfStringWithFont(const QString &string, const QFont &font)
{
    return float(QFontMetricsF(font).horizontalAdvance(string));
}

// The text plays no part: one with line breaks still gives the spacing of a single line.
float heightOfStringWithFont(const QString &, const QFont &font)
{
    return float(QFontMetricsF(font).lineSpacing());
}

QString truncatedStringWithIndicator(
    const QString &string, const QString &indicator, const QFont &font, int width, bool trimLeft)
{
    if (string.isEmpty())
        return string;
    // Only null asks for the dots; an indicator that is empty but not null cuts without leaving a
    // mark.
    const QString mark = indicator.isNull() ? QStringLiteral("...") : indicator;

    // Table cells truncate the same few strings on every paint; a small cache keeps that cheap. A
    // long text is not kept: hashing it would cost about what measuring the part that shows does.
    if (string.size() > 4096)
        return computeTruncation(string, mark, font, width, trimLeft);
    thread_local QHash<TruncationKey, QString> cache;
    // The key takes the indicator after the default is filled in, so null and "..." share one
    // entry.
    TruncationKey key { string, mark, font.key(), width, trimLeft };
    if (auto found = cache.constFind(key); found != cache.constEnd())
        return found.value();
    QString result = computeTruncation(string, mark, font, width, trimLeft);
    // Checked before inserting, so the cache holds at most 512 entries. It is emptied as a whole,
    // with no record of which entries are in use.
    if (cache.size() >= 512)
        cache.clear();
    cache.insert(std::move(key), result);
    return result;
}

QString left(const QString &string, qsizetype count)
{
    // QString::left returns the whole string for a negative count, so this case has to be caught
    // first.
    if (count < 0)
        return QString();
    return count >= string.size() ? string : string.left(count);
}

QString right(const QString &string, qsizetype count)
{
    // As in left, QString::right would return the whole string here.
    if (count < 0)
        return QString();
    return string.size() - count < 1 ? string : string.right(count);
}

QString fromLength(const QString &string, qsizetype index, qsizetype length)
{
    if (index < 0 || index >= string.size())
        return QString();
    // A negative length ends as empty because left refuses it, whereas mid would read -1 as
    // everything up to the end.
    return left(string.mid(index), length);
}

QString fromTo(const QString &string, qsizetype from, qsizetype to)
{
    if (from < 0 || from > to || from >= string.size())
        return QString();
    // Both ends count, hence the + 1: in "abcdef", from 2 to 9 is clamped to 5 and takes 5 - 2 + 1
    // = 4 units, "cdef".
    return string.mid(from, std::min(to, string.size() - 1) - from + 1);
}

QString reverse(const QString &string)
{
    QString reversed;
    reversed.reserve(string.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    finder.toEnd();
    qsizetype end = string.size();
    // Each round copies the piece between the boundary just found and the previous one, its units
    // in their own order; the finder gives -1 once the start has been passed. A carriage return
    // followed by a line feed counts as one character and is not turned round.
    for (qsizetype at = finder.toPreviousBoundary(); at >= 0 && end > 0; at = finder.toPreviousBoundary()) {
        reversed.append(QStringView(string).sliced(at, end - at));
        end = at;
    }
    return reversed;
}

bool containsString(const QString &string, const QString &needle)
{
    // QString::contains finds an empty needle in any text, so that case is ruled out separately.
    return !needle.isEmpty() && string.contains(needle);
}

int caseAndSpaceInsensitiveCompare(const QString &string, const QString &other)
{
    const QString space(u' ');
    // remove changes the string it is called on, hence the copies. "New York" and "newyork" give
    // 0.
    const int order = QString(string).remove(space).compare(QString(other).remove(space), Qt::CaseInsensitive);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

void replaceAllOccurrencesOf(QString &string, const QString &target, const QString &replacement)
{
    if (target.isEmpty())
        return;
    // A replacement as long as the target also takes the single pass: the text would not shrink,
    // so nothing would guarantee an end to repeated searching.
    if (replacement.size() >= target.size()) {
        string.replace(target, replacement);
        return;
    }
    // Each step shortens the text, so this ends. Text before a hit holds no occurrence and stays as
    // it was, so a new one can start at most target-length - 1 units before the hit: searching again
    // from there finds what a search from the start would.
    qsizetype from = 0;
    for (qsizetype at = string.indexOf(target, from); at >= 0; at = string.indexOf(target, from)) {
        string.replace(at, target.size(), replacement);
        // Stepping back catches a target that forms across the join. Removing "ab" from "aabb"
        // hits at 1 and leaves "ab"; from becomes 1 - 2 + 1 = 0, so the new hit at 0 is found and
        // the text ends empty.
        from = std::max<qsizetype>(0, at - target.size() + 1);
    }
}

QString stringByReplacingAllOccurrencesOf(const QString &string, const QString &target, const QString &replacement)
{
    QString copy = string;
    replaceAllOccurrencesOf(copy, target, replacement);
    return copy;
}

void deleteLeadingSpaces(QString &string, bool leadingSpaces, bool trailingSpaces)
{
    qsizetype end = string.size();
    if (trailingSpaces)
        while (end > 0 && string.at(end - 1) == u' ')
            --end;
    // The end is settled first and bounds this loop, so a text of nothing but spaces finishes with
    // start equal to end and becomes empty, without reading past its last character.
    qsizetype start = 0;
    if (leadingSpaces)
        while (start < end && string.at(start) == u' ')
            ++start;
    if (start > 0 || end < string.size())
        string = string.mid(start, end - start);
}

QString stringByDeletingLeadingSpaces(const QString &string, bool leadingSpaces, bool trailingSpaces)
{
    QString copy = string;
    deleteLeadingSpaces(copy, leadingSpaces, trailingSpaces);
    return copy;
}

void appendString(QString &string, const QString &first, const QString &second)
{
    if (!first.isEmpty())
        string.append(first);
    else if (!second.isEmpty())
        string.append(second);
}

void appendPrefix(
    QString &string, const QString &prefix, const QString &keyword, const QString &suffix, const QString &alternative)
{
    if (keyword.isEmpty()) {
        string.append(alternative);
        return;
    }
    string.append(prefix);
    string.append(keyword);
    string.append(suffix);
}

QString stringWithPrefix(
    const QString &prefix, const QString &keyword, const QString &suffix, const QString &alternative)
{
    // A keyword that is empty but not null passes this test; appendPrefix then treats it as
    // missing and uses the alternative.
    if (keyword.isNull() && alternative.isNull())
        return QString();
    QString result = QStringLiteral("");
    appendPrefix(result, prefix, keyword, suffix, alternative);
    return result;
}

QString orString(const QString &string, const QString &argument)
{
    // An argument that is empty but not null still replaces the string.
    return argument.isNull() ? string : argument;
}

// Works through the text one pair of quotes at a time: a "b c" d becomes a b&SP&c d, where the
// spaces outside the quotes stay.
QString stringByRemovingQuotesAndSpaces(const QString &string)
{
    QString result;
    result.reserve(string.size());
    qsizetype at = 0;
    while (at < string.size()) {
        const qsizetype open = string.indexOf(u'"', at);
        if (open < 0) {
            result.append(QStringView(string).sliced(at));
            break;
        }
        result.append(QStringView(string).sliced(at, open - at));
        const qsizetype close = string.indexOf(u'"', open + 1);
        if (close < 0) {
            // No closing quote: what follows is not between quotes.
            result.append(QStringView(string).sliced(open + 1));
            break;
        }
        for (QChar c : QStringView(string).sliced(open + 1, close - open - 1)) {
            if (c == u' ')
                result.append(u"&SP&");
            else
                result.append(c);
        }
        // Continuing after the closing quote makes the next quote an opening one again.
        at = close + 1;
    }
    return result;
}

int wordCount(const QString &string)
{
    // Narrower than the isSpace test used before a word: a no-break space is skipped ahead of a
    // word but does not end one. Punctuation does not end one either, so "well-known fact." counts
    // 2.
    auto endsWord = [](QChar c) { return c == u' ' || c == u'\t' || isLineBreak(c); };
    int words = 0;
    qsizetype at = 0;
    const qsizetype length = string.size();
    while (at < length) {
        while (at < length && (string.at(at).isSpace() || string.at(at).isPunct()))
            ++at;
        if (at == length)
            break;
        ++words;
        // The word's first character is neither space nor punctuation, and the characters endsWord
        // accepts all count as space, so this moves on by at least one and the outer loop ends.
        while (at < length && !endsWord(string.at(at)))
            ++at;
    }
    return words;
}

QString stringWithIntValue(int value, const QString &zero, const QString &singular, const QString &plural)
{
    if (value == 0 && !zero.isNull())
        return zero;
    if (value == 1 && !singular.isNull())
        return singular;
    return plural;
}

QString stringWithSeconds(int seconds, const QString &minuteSingular, const QString &minutesPlural,
    const QString &secondSingular, const QString &secondsPlural)
{
    auto part = [](int count, QString word) {
        // The picked word is null when just one of the two forms was given and the count needs the
        // other; the bare number is then shown.
        if (word.isNull())
            return QString::number(count);
        return QStringLiteral("%1 %2").arg(count).arg(word);
    };
    const int minutes = seconds / 60;
    const int remainder = seconds % 60;
    QString minutePart;
    if (!minuteSingular.isNull() || !minutesPlural.isNull())
        minutePart = part(minutes, stringWithIntValue(minutes, QString(), minuteSingular, minutesPlural));
    QString secondPart;
    if (!secondSingular.isNull() || !secondsPlural.isNull()) {
        const QString word = stringWithIntValue(remainder, QString(), secondSingular, secondsPlural);
        secondPart = tr("%1 %2").arg(remainder).arg(word);
    }
    if (seconds < 60)
        return secondPart;
    // With words for both, 125 seconds gives 2 minutes and 5 seconds, while 120 gives the minutes
    // alone. The arg call with two arguments fills both places in one pass, so a "%2" inside a
    // word is not taken for a place to fill.
    if (!minutePart.isNull() && !secondPart.isNull() && remainder != 0)
        return QStringLiteral("%1 %2").arg(minutePart, secondPart);
    return minutePart;
}

QString stringWithIntValue(int value, int minLength, int, QChar paddedWith, bool padLeft, bool)
{
    const QString digits = QString::number(value);
    // Neither call cuts by default, so a number longer than minLength stays whole.
    if (padLeft)
        return digits.rightJustified(minLength, paddedWith);
    return digits.leftJustified(minLength, paddedWith);
}

QString stringWithLeadingZeroesForIntValue(int value, int digits)
{
    // Ten digits hold any 32-bit int. 42 becomes "0000000042", and with digits 4 the result is
    // "0042"; a number with more digits than asked for loses the leading ones, so 12345 with 3
    // gives "345".
    return right(QString::asprintf("%.10d", value), digits);
}

QString stringAsBytesWithInt(qint64 bytes)
{
    constexpr qint64 kilo = 1024;
    constexpr qint64 mega = kilo * kilo;
    constexpr qint64 giga = mega * kilo;
    if (bytes == 0)
        return tr("Zero KB");
    // Units are tried from the largest down, so the first match is the largest that reaches 1.
    // 1536 gives "1.5 KB", and 1048575, one byte short of the next unit, rounds to "1024.0 KB".
    // QString::number writes a decimal point whatever the locale.
    if (bytes >= giga)
        return tr("%1 GB").arg(QString::number(double(bytes) / giga, 'f', 1));
    if (bytes >= mega)
        return tr("%1 MB").arg(QString::number(double(bytes) / mega, 'f', 1));
    if (bytes >= kilo)
        return tr("%1 KB").arg(QString::number(double(bytes) / kilo, 'f', 1));
    return tr("%1 bytes").arg(bytes);
}

QVariantMap dictionaryWithVersionComponents(const QString &version)
{
    QVariantMap components;
    components.insert(QStringLiteral("Version"), version);
    qsizetype letter = 0;
    // The first letter divides the text: in "2.1.3b4" it stands at 5, which gives General "2.1.3",
    // Kind "b" and Stage "4".
    while (letter < version.size() && !version.at(letter).isLetter())
        ++letter;
    const bool isGeneral = letter == version.size();
    const QString general = version.left(letter);
    components.insert(QStringLiteral("General"), general);
    components.insert(QStringLiteral("IsGeneral"), isGeneral);
    const QStringList parts = general.split(u'.');
    const QStringList keys { QStringLiteral("Major"), QStringLiteral("Minor"), QStringLiteral("Bug") };
    // Stops at the shorter list: "2.1" leaves Bug out, and a fourth number appears only in General
    // and Version.
    for (qsizetype i = 0; i < keys.size() && i < parts.size(); ++i)
        components.insert(keys.at(i), parts.at(i));
    if (!isGeneral) {
        components.insert(QStringLiteral("Kind"), version.mid(letter, 1));
        components.insert(QStringLiteral("Stage"), version.mid(letter + 1));
    }
    return components;
}

QString versionWithDictionary(const QVariantMap &dictionary)
{
    // A whole version text wins over its parts. A map made by dictionaryWithVersionComponents
    // carries one, so changing Major there has no effect until Version is emptied or removed.
    const QString version = HXValue::toString(dictionary.value(QStringLiteral("Version")));
    if (!version.isEmpty())
        return version;
    auto number = [&](const char *key) { return int(HXValue::toInteger(dictionary.value(QLatin1String(key)))); };
    return versionWithMajor(number("Major"), number("Minor"), number("Bug"),
        HXValue::toString(dictionary.value(QStringLiteral("Kind"))), number("Stage"));
}

QString versionWithMajor(int major, int minor, int bug, const QString &kind, int stage)
{
    // A bug number of 0 is left out while a stage of 0 is written: 2, 1, 0 with kind "b" and stage
    // 0 gives "2.1b0".
    QString version = bug != 0 ? QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(bug)
                               : QStringLiteral("%1.%2").arg(major).arg(minor);
    if (!kind.isEmpty())
        version += kind + QString::number(stage);
    return version;
}

QString mask(const QString &string)
{
    if (string.isEmpty())
        return string;
    // Lies between 1 and 250 and so fits the two hexadecimal digits that unmask reads. As it
    // follows the clock, the same string can scramble differently from one second to the next.
    const int factor = 1 + int(HXClock::now().toSecsSinceEpoch() % 250);
    QStringList codes;
    codes.reserve(string.size());
    for (qsizetype i = 0; i < string.size(); ++i) {
        // With factor 3, "AB" becomes 65 + 3 = 0x44 and 66 + 6 = 0x48, joined as "44x48" and
        // reversed to "84x44". Sums above 0xFFFF wrap round in the cast.
        const auto shifted = quint16(string.at(i).unicode() + factor * (i + 1));
        codes.append(QString::number(shifted, 16));
    }
    return maskMarker + QStringLiteral("%1").arg(factor, 2, 16, QLatin1Char('0')) + reverse(codes.join(u'x'));
}

QString unmask(const QString &string)
{
    const qsizetype header = maskMarker.size() + 2;
    if (string.isEmpty() || !string.startsWith(maskMarker) || string.size() <= header)
        return string;
    bool ok = false;
    const int factor = QStringView(string).sliced(maskMarker.size(), 2).toInt(&ok, 16);
    if (!ok)
        return string;
    // Reversing the whole text restores both the order of the codes and the digits within each.
    // The "x" can divide them because it is not a hexadecimal digit.
    const QStringList codes = reverse(string.mid(header)).split(u'x');
    QString plain;
    plain.reserve(codes.size());
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const uint code = codes.at(i).toUInt(&ok, 16);
        // mask writes 16-bit codes, so a larger or unreadable one means the text is not its
        // output; the input is returned and what was decoded so far is dropped.
        if (!ok || code > 0xFFFF)
            return string;
        // The cast wraps as in mask and so undoes an overflow: 0xFFFE shifted by 3 was stored as
        // 1, and 1 - 3 wraps back to 0xFFFE.
        plain.append(QChar(char16_t(quint16(code - factor * (i + 1)))));
    }
    return plain;
}

} // namespace HXStringCategories
