#pragma once

#include <QStringView>
#include <QTextOption>

/// How a text is broken into lines. Qt's usual mode, `WrapAtWordBoundaryOrAnywhere`, looks through the
/// rest of a paragraph for a word boundary at every line before it breaks anywhere, so a run without
/// one costs about the square of its length to lay out (a million characters: minutes). A text holding
/// such a run is broken anywhere instead, in time linear in its length; any other text keeps breaking
/// between words.
namespace HXTextWrapping {

/// The longest run without a space or line break that is still laid out at word boundaries: far more
/// than any line holds, and short enough that searching it for a boundary costs a few milliseconds.
inline constexpr qsizetype LongestWordWrappedRun = 4096;

/// Whether `text` holds a run of more than `LongestWordWrappedRun` characters with no space, tab or line
/// break between them. The no-break spaces join what they stand between, so they do not end a run.
bool holdsLongRun(QStringView text);

/// `QTextOption::WrapAnywhere` for a text that holds a long run, `WrapAtWordBoundaryOrAnywhere` otherwise.
QTextOption::WrapMode wrapModeFor(QStringView text);

} // namespace HXTextWrapping
