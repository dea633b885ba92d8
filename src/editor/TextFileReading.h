#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/// Reading a text file whose encoding is not known: a byte-order mark, else strict UTF-8, else the
/// encoding ICU's detector names with enough confidence, else strict ASCII. The text is kept exactly
/// (line endings included); none when the file cannot be read or decoded.
namespace TextFileReading {

/// The lowest confidence (0 to 100) at which the detector's guess is taken.
inline constexpr int DetectionThreshold = 30;

std::optional<QString> decodeText(const QByteArray &bytes);
std::optional<QString> readTextFile(const QString &path);

} // namespace TextFileReading
