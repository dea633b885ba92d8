#pragma once

#include <QFont>
#include <QString>
#include <QVariantMap>

/// Utilities on strings (the string utility category of the shared library).
///
/// Pure functions: the string is the first argument and is never changed, except by the functions
/// taking a `QString &` (the mutable-string half of the category). Indexes and lengths count UTF-16
/// code units, as QString does. A null QString stands for "none" where an argument is optional.
namespace HXStringCategories {

/// A new UUID in the standard textual form: 36 characters, upper-case hexadecimal digits in groups
/// of 8-4-4-4-12 joined by "-"; different on every call.
QString universallyUniqueIdentifier();

// ---- Measuring and truncating

/// Width in points (logical pixels) of @p string laid out on one line in @p font.
float widthOfStringWithFont(const QString &string, const QFont &font);
/// Height of the same one-line layout: the font's line height.
float heightOfStringWithFont(const QString &string, const QFont &font);

/// @p string shortened to fit @p width points in @p font, with @p indicator ("..." when null) where
/// text was cut: at the end, or at the start with @p trimLeft. A string that fits is returned as is,
/// without indicator. The result (kept text and indicator together) is never wider than @p width and
/// never splits a character (a surrogate pair or a base letter with its combining marks); when not
/// even the indicator fits, the indicator alone is returned. Results are cached per thread, since
/// table cells ask again on every paint.
QString truncatedStringWithIndicator(
    const QString &string, const QString &indicator, const QFont &font, int width, bool trimLeft = false);

// ---- Substrings

/// The first @p count code units; the whole string when @p count is not below the length; empty for
/// a negative count.
QString left(const QString &string, qsizetype count);
/// The last @p count code units; the whole string when the length minus @p count is below 1; empty
/// for a negative count.
QString right(const QString &string, qsizetype count);
/// At most @p length code units from @p index (through `left`); empty when @p index is at or beyond
/// the length, or negative.
QString fromLength(const QString &string, qsizetype index, qsizetype length);
/// The code units from index @p from to index @p to, both included (@p to is clamped to the end);
/// empty when @p from is above @p to, negative or beyond the end.
QString fromTo(const QString &string, qsizetype from, qsizetype to);
/// The characters in reverse order; a character (a surrogate pair, a letter with its combining
/// marks) keeps its own code units in order.
QString reverse(const QString &string);

// ---- Searching and replacing

/// True when @p needle occurs in @p string (plain, case-sensitive search); an empty needle never does.
bool containsString(const QString &string, const QString &needle);
/// Compares the two strings ignoring case, after removing every space from both: -1, 0 or 1.
int caseAndSpaceInsensitiveCompare(const QString &string, const QString &other);

/// Replaces occurrences of @p target until none is left: after each replacement the text is searched
/// again, so runs collapse completely (four spaces replaced pairwise by one give one). Repeating only
/// terminates for certain when the replacement is shorter than the target; otherwise (a replacement
/// containing the target would loop for ever) every occurrence in the text as it stands is replaced
/// once, left to right, and inserted text is not searched again. An empty target changes nothing.
void replaceAllOccurrencesOf(QString &string, const QString &target, const QString &replacement);
/// A copy of @p string with `replaceAllOccurrencesOf` applied.
QString stringByReplacingAllOccurrencesOf(const QString &string, const QString &target, const QString &replacement);

// ---- Trimming and building

/// Removes space characters (U+0020 only) at the start, at the end, or both.
void deleteLeadingSpaces(QString &string, bool leadingSpaces, bool trailingSpaces);
/// A copy of @p string with `deleteLeadingSpaces` applied.
QString stringByDeletingLeadingSpaces(const QString &string, bool leadingSpaces, bool trailingSpaces);

/// Appends @p first when it is not empty, else @p second when it is not empty, else nothing.
void appendString(QString &string, const QString &first, const QString &second);
/// With a non-empty @p keyword appends @p prefix (when not empty), the keyword and @p suffix (when not
/// empty); otherwise appends @p alternative (when not empty).
void appendPrefix(
    QString &string, const QString &prefix, const QString &keyword, const QString &suffix, const QString &alternative);
/// Null when both @p keyword and @p alternative are null; else a new string filled by `appendPrefix`.
QString stringWithPrefix(
    const QString &prefix, const QString &keyword, const QString &suffix, const QString &alternative);
/// @p argument when it is given (not null), else @p string. (`or` itself is a C++ keyword.)
QString orString(const QString &string, const QString &argument);

/// Every double quote removed; a space standing between an opening and a closing quote becomes
/// "&SP&". Other characters, spaces outside quotes included, stay.
QString stringByRemovingQuotesAndSpaces(const QString &string);

/// The number of words: before each word, spaces, tabs, line breaks and punctuation are skipped; a
/// word runs to the next space, tab or line break.
int wordCount(const QString &string);

// ---- Numbers and durations in words

/// Picks a word by count: 0 gives @p zero when given, 1 gives @p singular when given, anything else
/// (and a missing zero or singular word) @p plural.
QString stringWithIntValue(int value, const QString &zero, const QString &singular, const QString &plural);
/// A duration in words. The minutes part ("2 minutes") needs a minute word, the seconds part ("5
/// seconds", of the seconds left over after the minutes; localised) a second word; words are picked
/// by `stringWithIntValue`. Under a minute: the seconds part; with both parts and seconds left over:
/// both, joined by a space; otherwise the minutes part. Null when the part to show has no words.
QString stringWithSeconds(int seconds, const QString &minuteSingular, const QString &minutesPlural,
    const QString &secondSingular, const QString &secondsPlural);
/// The decimal text of @p value, padded with @p paddedWith to @p minLength characters, on the left
/// with @p padLeft, else on the right. @p maxLength and @p useEllipsis are accepted and ignored.
QString stringWithIntValue(int value, int minLength, int maxLength, QChar paddedWith, bool padLeft, bool useEllipsis);
/// @p value written zero-filled with at least ten digits, of which the last @p digits characters.
QString stringWithLeadingZeroesForIntValue(int value, int digits);
/// A byte count in words ("Zero KB", "1.5 MB", "512 bytes"), localised in the "Shared" table.
QString stringAsBytesWithInt(qint64 bytes);

// ---- Version texts

/// Splits a version text such as "2.1.3b4" into "Version", "General", "IsGeneral" (bool), "Major",
/// "Minor", "Bug", "Kind" and "Stage" (strings); parts that are missing leave their keys out.
QVariantMap dictionaryWithVersionComponents(const QString &version);
/// "Version" when not empty, else `versionWithMajor` of the integer values of "Major", "Minor",
/// "Bug", "Stage" and the text of "Kind".
QString versionWithDictionary(const QVariantMap &dictionary);
/// "major.minor.bug" ("major.minor" when @p bug is 0), followed by @p kind and @p stage when @p kind
/// is not empty.
QString versionWithMajor(int major, int minor, int bug, const QString &kind, int stage);

// ---- Scrambling

/// A reversible scrambling of @p string (not encryption): each code unit shifted by an amount that
/// grows along the string from a factor taken from the current time, written in hexadecimal, reversed
/// and led by a marker holding the factor. The empty string stays empty.
QString mask(const QString &string);
/// Undoes `mask`; a string without the marker, or not readable as a masked text, is returned as is.
QString unmask(const QString &string);

} // namespace HXStringCategories
