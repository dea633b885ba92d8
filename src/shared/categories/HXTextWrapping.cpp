/*
 * Scans a text for a stretch without a place to break and picks the wrap mode from the answer,
 * keeping nothing between calls.
 */
#include "HXTextWrapping.h"

namespace HXTextWrapping {

namespace {
bool endsRun(char16_t c)
{
    switch (c) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\r':
    case 0x200B: // zero width space
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    case 0x00A0: // no-break space
    case 0x2007: // figure space
    case 0x202F: // narrow no-break space
        return false;
    default:
        return c > 0x7F && QChar::isSpace(c);
    }
}
} // namespace

bool holdsLongRun(QStringView text)
{
    // A text of 4096 characters cannot hold a run of 4097, so short texts skip the scan.
    if (text.size() <= LongestWordWrappedRun)
        return false;
    qsizetype run = 0;
    for (const QChar c : text) {
        if (endsRun(c.unicode()))
            run = 0;
        else if (++run > LongestWordWrappedRun)
            return true;
    }
    return false;
}

QTextOption::WrapMode wrapModeFor(QStringView text)
{
    return holdsLongRun(text) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
}

} // namespace HXTextWrapping
