/*
 * Finds e-mail addresses and web links by growing a range of address characters from an anchor:
 * outward both ways from an "@", forward only from a link marker. Both searches first clip the
 * requested range to the text, so callers may pass bounds beyond it, and neither keeps state.
 */
#include "editor/EditorTextElements.h"

namespace EditorTextElements {

namespace {

bool isTrailingPunctuation(QChar c)
{
    return c == u'.' || c == u'!' || c == u'?' || c == u',';
}

/// The range clipped to the text.
void clip(QStringView text, qsizetype &location, qsizetype &length)
{
    // The location is bounded first, which keeps the upper bound for the length from going
    // negative.
    location = qBound(qsizetype(0), location, text.size());
    length = qBound(qsizetype(0), length, text.size() - location);
}

} // namespace

bool isAddressCharacter(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
        return true;
    static constexpr char16_t punctuation[] = u"-_.!~*'();/?:@&=+$,#%[]";
    // The array includes the literal's closing zero; without the test on p, U+0000 would count as
    // an address character.
    for (char16_t p : punctuation)
        if (p && p == u)
            return true;
    return false;
}

Range emailRangeInString(QStringView text, qsizetype location, qsizetype length)
{
    clip(text, location, length);
    const qsizetype at = text.sliced(location, length).indexOf(u'@');
    if (at < 0)
        return {};
    const qsizetype atPosition = location + at;
    const qsizetype limit = location + length;
    qsizetype end = atPosition + 1;
    while (end < limit && isAddressCharacter(text[end]))
        ++end;
    qsizetype start = atPosition;
    while (start > 0 && isAddressCharacter(text[start - 1]))
        --start;
    if (end > start && isTrailingPunctuation(text[end - 1]))
        --end;
    if (end - start <= 5)
        return {};
    return { start, end - start };
}

Range webLinkRangeInString(QStringView text, qsizetype location, qsizetype length)
{
    clip(text, location, length);
    const QStringView range = text.sliced(location, length);
    qsizetype first = -1;
    qsizetype markerLength = 0;
    for (QStringView marker : { QStringView(u"http://"), QStringView(u"https://"), QStringView(u"www.") }) {
        const qsizetype found = range.indexOf(marker);
        if (found >= 0 && (first < 0 || found < first)) {
            first = found;
            markerLength = marker.size();
        }
    }
    if (first < 0)
        return {};
    const qsizetype start = location + first;
    const qsizetype limit = location + length;
    qsizetype end = start + markerLength;
    while (end < limit && isAddressCharacter(text[end]))
        ++end;
    if (isTrailingPunctuation(text[end - 1]))
        --end;
    return { start, end - start };
}

} // namespace EditorTextElements
