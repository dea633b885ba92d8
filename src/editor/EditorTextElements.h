#pragma once

#include <QStringView>

/// E-mail addresses and web links found in free text by character rules. Stateless; positions are
/// UTF-16 code units of the text.
namespace EditorTextElements {

struct Range
{
    qsizetype location = 0;
    qsizetype length = 0;
    bool found() const { return length > 0; }
    qsizetype end() const { return location + length; }
};

/// One of the 85 characters of web addresses: ASCII letters and digits and "-_.!~*'();/?:@&=+$,#%[]".
bool isAddressCharacter(QChar c);

/// The first e-mail address in [location, location + length) of `text`: the run of address characters
/// around the range's first "@" (forward not past the range, backward to the text's start), one
/// trailing ".", "!", "?" or "," dropped; a run of five characters or fewer is none. Only the first
/// "@" of the range is tried. The empty range when there is none.
Range emailRangeInString(QStringView text, qsizetype location, qsizetype length);

/// The first web link in the range: from the earliest "http://", "https://" or "www." (case-sensitive)
/// on through address characters, not past the range, one trailing ".", "!", "?" or "," dropped.
Range webLinkRangeInString(QStringView text, qsizetype location, qsizetype length);

} // namespace EditorTextElements
