#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

/// The text of an import source whose encoding is not known, and its lines.
///
/// A byte-order mark (UTF-8, UTF-16, UTF-32) names the encoding; else the bytes are taken as strict
/// UTF-8 (which covers plain ASCII); else as the best match of ICU's detector that is not a Latin
/// encoding, when it is at least 50 confident and converts without error; else as a Latin text:
/// the original platform's 8-bit Roman encoding when its bytes look like it, windows-1252 otherwise.
/// A NUL byte outside UTF-16 and UTF-32 means the file is not text.
namespace ImportTextReader {

inline constexpr int DetectionThreshold = 50;

std::optional<QString> decode(const QByteArray &bytes);
/// As `decode`, with `latinEncoding` (an ICU name such as "macintosh") as the Latin reading.
std::optional<QString> decode(const QByteArray &bytes, const char *latinEncoding);
/// The whole file decoded; none when it cannot be read or is not text.
std::optional<QString> read(const QString &path);

/// The Latin reading of bytes that are neither UTF-8 nor another detected encoding: "macintosh"
/// when a byte undefined in windows-1252 occurs, or a byte of 0x80-0x9F that is no common
/// windows-1252 punctuation stands between two ASCII letters; else "windows-1252".
QByteArray latinEncodingName(const QByteArray &bytes);

/// The lines of a text: each ends at LF, CR, CRLF, U+0085, U+2028 or U+2029, which it does not
/// include; the last needs no terminator, and a terminator at the very end adds no line.
QList<QStringView> lines(const QString &text);

/// The bytes in the named encoding (an ICU name), stopping at the first sequence it does not define:
/// none then.
std::optional<QString> decodeStrictly(const QByteArray &bytes, const char *encoding);

} // namespace ImportTextReader
