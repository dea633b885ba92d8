#include "EditorLinks.h"

#include <QUrl>

namespace EditorLinks {

namespace {
// In the order of the tie-break: on equal starts the earlier prefix keeps the address.
const std::array<QLatin1StringView, 8> Prefixes { QLatin1StringView("http://"), QLatin1StringView("https://"),
    QLatin1StringView("uuid://"), QLatin1StringView("ftp://"), QLatin1StringView("file://"),
    QLatin1StringView("mailto:"), QLatin1StringView("www."), QLatin1StringView("@") };
constexpr int UUID = 2;
constexpr int MailTo = 5;
constexpr int WWW = 6;
constexpr int At = 7;

bool isTrailingPunctuation(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?') || c == QLatin1Char(',');
}
} // namespace

namespace {
// Words of these scripts are not separated by spaces: a letter of theirs next to an address is a
// word of the sentence around it, never part of the address.
bool isOfScriptWrittenWithoutSpaces(char32_t ucs4)
{
    switch (QChar::script(ucs4)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
        return true;
    default:
        break;
    }
    // The kana's shared marks (the prolonged sound mark, the voicing marks, the iteration marks) belong
    // to no script of their own, and so do the half-width forms' ones.
    return (ucs4 >= 0x3000 && ucs4 <= 0x30FF) || (ucs4 >= 0x31F0 && ucs4 <= 0x31FF)
        || (ucs4 >= 0xFF61 && ucs4 <= 0xFF9F);
}
} // namespace

bool isMailLetter(char32_t ucs4)
{
    return ucs4 >= 128 && (QChar::isLetter(ucs4) || QChar::isMark(ucs4)) && !isOfScriptWrittenWithoutSpaces(ucs4);
}

bool isWebLetter(char32_t ucs4)
{
    return ucs4 >= 128 && (QChar::isLetter(ucs4) || QChar::isMark(ucs4) || QChar::isDigit(ucs4))
        && !isOfScriptWrittenWithoutSpaces(ucs4);
}

QStringView freeformAllowedCharacters()
{
    static const QString allowed
        = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.!~*'();/?:@&=+$,#%[]");
    return allowed;
}

QStringView fieldAllowedCharacters()
{
    return freeformAllowedCharacters().chopped(2);
}

Scanner::Scanner(const QString &string, QStringView allowed)
    : m_string(string)
{
    for (QChar c : allowed)
        if (c.unicode() < 128)
            m_allowed[c.unicode()] = true;
    m_next.fill(-1);
    // Nothing searched yet: every prefix is looked for at the first call.
    m_searchedFrom.fill(int(string.size()) + 1);
}

bool Scanner::isOutsideAsciiAllowed(char32_t ucs4, Letters letters)
{
    switch (letters) {
    case Letters::Mail:
        return isMailLetter(ucs4);
    case Letters::Web:
        return isWebLetter(ucs4);
    case Letters::AsciiOnly:
        break;
    }
    return false;
}

int Scanner::characterAt(int at, int end, Letters letters) const
{
    const QChar c = m_string.at(at);
    if (isAllowed(c))
        return 1;
    if (letters == Letters::AsciiOnly || c.unicode() < 128)
        return 0;
    if (c.isHighSurrogate() && at + 1 < end && m_string.at(at + 1).isLowSurrogate())
        return isOutsideAsciiAllowed(QChar::surrogateToUcs4(c, m_string.at(at + 1)), letters) ? 2 : 0;
    return !c.isSurrogate() && isOutsideAsciiAllowed(c.unicode(), letters) ? 1 : 0;
}

int Scanner::characterBefore(int at, Letters letters) const
{
    const QChar c = m_string.at(at - 1);
    if (isAllowed(c))
        return 1;
    if (letters == Letters::AsciiOnly || c.unicode() < 128)
        return 0;
    if (c.isLowSurrogate() && at >= 2 && m_string.at(at - 2).isHighSurrogate())
        return isOutsideAsciiAllowed(QChar::surrogateToUcs4(m_string.at(at - 2), c), letters) ? 2 : 0;
    return !c.isSurrogate() && isOutsideAsciiAllowed(c.unicode(), letters) ? 1 : 0;
}

int Scanner::forwardEnd(int from, int end, Letters letters) const
{
    int stop = from;
    while (stop < end) {
        const int length = characterAt(stop, end, letters);
        if (length == 0)
            break;
        stop += length;
    }
    return stop;
}

Range Scanner::next(int location, bool *needHttp, bool *needMailto, int end)
{
    *needHttp = false;
    *needMailto = false;
    const int size = int(m_string.size());
    const int e = end < 0 ? size : std::min(end, size);
    const int l = std::clamp(location, 0, e);
    int winner = -1;
    int winnerStart = 0;
    for (int i = 0; i < int(Prefixes.size()); ++i) {
        // The kept occurrence is still the first one from `l` when it was searched from no later than
        // `l` and lies at or after it (or there was none at all).
        const bool known = m_searchedFrom[i] <= l && (m_next[i] < 0 || m_next[i] >= l);
        if (!known) {
            m_next[i] = int(QStringView(m_string).indexOf(Prefixes[i], l));
            m_searchedFrom[i] = l;
        }
        const int found = m_next[i];
        if (found < 0 || found + int(Prefixes[i].size()) > e)
            continue;
        if (winner < 0 || found < winnerStart) {
            winner = i;
            winnerStart = found;
        }
    }
    if (winner < 0)
        return Range { e, 0 };
    *needHttp = winner == WWW;
    *needMailto = winner == At;
    // A record identifier is ASCII; every other address takes letters outside ASCII too.
    const Letters letters = winner == At || winner == MailTo ? Letters::Mail
        : winner == UUID                                     ? Letters::AsciiOnly
                                                             : Letters::Web;
    int begin = winnerStart;
    if (winner == At) {
        // The part before the "@" is not bounded by the range's start.
        while (begin > 0) {
            const int length = characterBefore(begin, Letters::Mail);
            if (length == 0)
                break;
            begin -= length;
        }
    }
    int stop = forwardEnd(winnerStart + int(Prefixes[winner].size()), e, letters);
    if (stop > begin && isTrailingPunctuation(m_string.at(stop - 1)))
        --stop;
    return Range { begin, stop - begin };
}

Range urlRangeInString(const QString &string, Range range, bool *needHttp, bool *needMailto, QStringView allowed)
{
    Scanner scanner(string, allowed);
    return scanner.next(range.location, needHttp, needMailto, std::max(range.location, 0) + std::max(range.length, 0));
}

QList<Link> findLinks(const QString &string, QStringView allowed)
{
    QList<Link> links;
    Scanner scanner(string, allowed);
    const int size = int(string.size());
    int position = 0;
    int foundEnd = 0;
    while (position < size) {
        bool needHttp = false;
        bool needMailto = false;
        Range found = scanner.next(position, &needHttp, &needMailto);
        if (found.location < foundEnd) {
            // A mail address found backwards from its "@" never takes in the end of the address before it.
            found.length -= foundEnd - found.location;
            found.location = foundEnd;
        }
        if (found.length > 0)
            foundEnd = found.location + found.length;
        if (found.length > 2) {
            const QStringView address = QStringView(string).mid(found.location, found.length);
            bool qualifies = true;
            if (needMailto) {
                // A full stop at least two places after the first "@" and before the last character.
                const int at = int(address.indexOf(QLatin1Char('@')));
                const int dot = int(address.indexOf(QLatin1Char('.'), at + 2));
                qualifies = at >= 0 && dot >= 0 && dot < int(address.size()) - 1;
            }
            if (qualifies) {
                QString url = needHttp ? QStringLiteral("http://") : needMailto ? QStringLiteral("mailto:") : QString();
                url.append(address);
                if (QUrl(url, QUrl::StrictMode).isValid())
                    links.append(Link { found.location, found.length, url });
            }
        }
        // A mail address may start before `position`, but always ends after it.
        position = std::max(found.location + found.length, position + 1);
    }
    return links;
}

} // namespace EditorLinks
