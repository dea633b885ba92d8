#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <array>

/// Finding web, file, mail and record addresses in text: the detector both the free-form text and
/// the table cells use (they differ only in the characters an address may hold). Qt Core only.
namespace EditorLinks {

struct Range
{
    int location = 0;
    int length = 0;
    bool operator==(const Range &) const = default;
};

/// An address that becomes a link: its range in the text and the URL text it links to.
struct Link
{
    int location = 0;
    int length = 0;
    QString url;
    bool operator==(const Link &) const = default;
};

/// Whether a character outside ASCII may stand in a mail address: a letter or combining mark, except
/// those of the scripts written without spaces between words, where it would take in the words around.
bool isMailLetter(char32_t ucs4);

/// Whether a character outside ASCII may stand in a web or file address: a letter, combining mark or
/// digit, except those of the scripts `isMailLetter` leaves out. The URL made from such an address
/// (QUrl) percent-encodes its path as UTF-8 and writes its host as IDNA, as a browser does.
bool isWebLetter(char32_t ucs4);

/// The ASCII characters an address may hold in the free-form text (a mail address also takes the
/// letters `isMailLetter` accepts, a web or file address those `isWebLetter` accepts).
QStringView freeformAllowedCharacters();
/// The same without "[" and "]", which end an address in field text.
QStringView fieldAllowedCharacters();

/// Finds addresses one after the other in one string up to a fixed end. Each prefix's next
/// occurrence is kept, and searched for again only once the scan has passed it, so a whole text is
/// scanned in linear time.
class Scanner
{
public:
    Scanner(const QString &string, QStringView allowed);

    /// The first address in the range from `location` to the end given (the string's end when
    /// negative), or a range of length 0 at the end when there is none. `needHttp` and `needMailto`
    /// say whether "http://" or "mailto:" must go in front to make a URL.
    Range next(int location, bool *needHttp, bool *needMailto, int end = -1);

private:
    /// Which characters outside ASCII an address takes besides the allowed ones.
    enum class Letters { AsciiOnly, Mail, Web };
    bool isAllowed(QChar c) const { return c.unicode() < 128 && m_allowed[c.unicode()]; }
    static bool isOutsideAsciiAllowed(char32_t ucs4, Letters letters);
    /// The length (1 or 2) of the address character starting at `at`, 0 when none starts there.
    int characterAt(int at, int end, Letters letters) const;
    /// The same for the character ending right before `at`.
    int characterBefore(int at, Letters letters) const;
    int forwardEnd(int from, int end, Letters letters) const;

    const QString &m_string;
    std::array<bool, 128> m_allowed {};
    // Per prefix: its next occurrence at or after m_searchedFrom[i], -1 when there is none.
    std::array<int, 8> m_next {};
    std::array<int, 8> m_searchedFrom {};
};

/// The first address in `range` of `string` (steps of one search; see Scanner).
Range urlRangeInString(const QString &string, Range range, bool *needHttp, bool *needMailto, QStringView allowed);

/// Every address of `string` that makes a link: longer than two characters, a mail address with a
/// full stop after its "@" that is neither right after it nor last, and a URL that parses strictly.
QList<Link> findLinks(const QString &string, QStringView allowed);

} // namespace EditorLinks
