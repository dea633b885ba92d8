#include "EditorLinks.h"

#include <QUrl>

namespace EditorLinks {

namespace {
// In the order of the tie-break: on equal starts the earlier prefix keeps the address.
const std::array<QLatin1StringView, 8> Prefixes { QLatin1StringView("http://"), QLatin1StringView("https://"),
    QLatin1StringView("uuid://"), QLatin1StringView("ftp://"), QLatin1StringView("file://"),
    QLatin1StringView("mailto:"), QLatin1StringView("www."), QLatin1StringView("@") };
constexpr int WWW = 6;
constexpr int At = 7;

bool isTrailingPunctuation(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?') || c == QLatin1Char(',');
}
} // namespace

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

int Scanner::forwardEnd(int from, int end) const
{
    int stop = from;
    while (stop < end && isAllowed(m_string.at(stop)))
        ++stop;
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
    int begin = winnerStart;
    if (winner == At) {
        // The part before the "@" is not bounded by the range's start.
        while (begin > 0 && isAllowed(m_string.at(begin - 1)))
            --begin;
    }
    int stop = forwardEnd(winnerStart + int(Prefixes[winner].size()), e);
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
    while (position < size) {
        bool needHttp = false;
        bool needMailto = false;
        const Range found = scanner.next(position, &needHttp, &needMailto);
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
