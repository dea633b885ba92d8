#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

/// Reading text whose encoding is not known: the one reader of every text source (files taken as
/// records, fills from a file, the delimited, folder and contacts imports, bookmark files, address
/// cards, mail, older datafiles).
///
/// `decode` takes, in this order:
/// 1. the encoding a byte-order mark names (UTF-8, UTF-16, UTF-32), the mark dropped;
/// 2. bytes holding NUL: UTF-16 or UTF-32 when ICU's detector names one at `DetectionThreshold` or more
///    and the bytes convert without error; anything else with NUL bytes is no text;
/// 3. strict UTF-8 (plain ASCII included);
/// 4. an 8-bit reading:
///    - uchardet's (`secondDetectorEncoding`) when it names an encoding ICU's detector also names, other
///      than a Latin one, and its reading is plausible with nothing out of place, unless each line of the
///      Latin reading reads as one western language and ICU does not rank that encoding above its own
///      ISO-8859-1 or windows-1252 match;
///    - else the Latin reading (below) when it is plausible with nothing out of place, which it is for
///      the languages written in ISO-8859-1, windows-1252 and Mac OS Roman;
///    - else the first of ICU's other matches, best first, that converts without error and reads
///      plausibly (windows-1250 Czech, KOI8-R Russian), except that a Latin reading each of whose lines
///      reads as one western language (a short list of messages in Spanish, Danish and French), or that
///      is plausible with one sign out of place in mostly ASCII text ("M¿det"), wins over the matches
///      ranked below ICU's own Latin one;
///    - else the Latin reading all the same.
///
/// The Latin reading is Mac OS Roman or windows-1252 (of which ISO-8859-1 is a part), decided by
/// `latinEncodingName`. A reading is plausible when it holds no C1 control, no private-use or unassigned
/// character, no word mixes scripts (Han, kana and Hangul count as one) and its letters outside ASCII that
/// are Latin all belong to the alphabet of one language; a Latin reading is not, either, when a letter
/// stands where no western language puts it (a capital after a small letter of its word, a grave vowel
/// before a vowel, æ next to one). A sign is out of place where another encoding's letter reads as it: a
/// run of signs between two letters but one apostrophe, dash or the dot of "l·l", a spacing accent,
/// superscript or other sign against a letter (not an inverted mark, quote, dash or "m²"). A line reads
/// as one western language when nothing in it is out of place and its letters belong to the alphabet of
/// one language that ISO-8859-1 writes whole (not Icelandic, whose ð, þ and ý are ISO-8859-9's Turkish
/// ğ, ş and ı).
/// The text is kept exactly, line ends included.
namespace HXTextReading {

/// The lowest confidence (0 to 100) at which UTF-16 or UTF-32 without a byte-order mark is taken.
inline constexpr int DetectionThreshold = 50;

enum class ReadFailure {
    None,
    CannotRead, ///< missing, not a regular file, or a read error
    NotText, ///< NUL bytes outside UTF-16 and UTF-32, or a byte-order mark the bytes do not follow
};

/// The text of `bytes`; none when they are not text.
std::optional<QString> decode(const QByteArray &bytes);

/// As `decode`, with ICU's detector alone: the yardstick of the reading's speed.
std::optional<QString> decodeWithoutSecondDetector(const QByteArray &bytes);

/// The encoding uchardet names for `bytes`, by a name ICU converts ("UHC" read as "windows-949");
/// empty when it names none or one ICU lacks. Of a text longer than 16 KB it is given the lines holding
/// a byte outside ASCII, up to 16 KB of them.
QByteArray secondDetectorEncoding(const QByteArray &bytes);

/// The text of an older datafile's bytes: UTF-8 when they are valid UTF-8 (a UTF-8 byte-order mark
/// dropped), else Mac OS Roman. None when they hold a NUL byte.
std::optional<QString> decodeUtf8OrMacRoman(const QByteArray &bytes);

/// The whole regular file at `path`, decoded; none, with the reason in `failure`, when it cannot be
/// read or is not text. A FIFO or device is refused without waiting on it. For `CannotRead`, `error`
/// gets the file's error (HXFileManagerCategories::openRegularFile), ENOMEM when it or its text cannot be held.
std::optional<QString> readFile(const QString &path, ReadFailure *failure = nullptr, int *error = nullptr);
/// As `readFile`, for a path given as the file system's own bytes (a name that is not valid UTF-8).
std::optional<QString> readNativeFile(
    const QByteArray &nativePath, ReadFailure *failure = nullptr, int *error = nullptr);

/// The Latin reading of bytes that are neither UTF-8 nor another detected encoding: "macintosh" when a
/// byte undefined in windows-1252 occurs, or when the bytes 0x80-0x9F next to letters fit Mac OS Roman's
/// letters better than windows-1252's punctuation and letters in their places (a byte between two letters
/// is a letter in the encoding that makes it one; ’ in a contraction, an elision before a vowel or h, an
/// opening quote before a word, a closing one after it, a dash between words keep windows-1252); else
/// "windows-1252", also when no such byte stands next to a letter (the two cannot be told apart then).
QByteArray latinEncodingName(const QByteArray &bytes);

/// The bytes in the named encoding (an ICU name), stopping at the first sequence it does not define:
/// none then.
std::optional<QString> decodeStrictly(const QByteArray &bytes, const char *encoding);

/// True when `text` holds no C1 control, private-use or unassigned character, no word of it mixes
/// scripts and its non-ASCII Latin letters belong to one language's alphabet.
bool readsPlausibly(QStringView text);

/// The lines of a text: each ends at LF, CR, CRLF, U+0085, U+2028 or U+2029, which it does not
/// include; the last needs no terminator, and a terminator at the very end adds no line.
QList<QStringView> lines(const QString &text);

} // namespace HXTextReading
