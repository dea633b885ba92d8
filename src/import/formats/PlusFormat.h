#pragma once

#include "ResourceFork.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

/// The datafile format of the older Plus edition and of the card-file program that shares it: field
/// names in the first "Pfld" resource of the resource fork, records in the data fork.
namespace PlusFormat {

inline constexpr char16_t RecordSeparator = 0x06;

/// The names of a "Pfld" resource: a big-endian 16-bit count N, then N - 1 names of one length byte
/// and that many Mac OS Roman bytes, each ending at its first zero byte. A name that runs past the
/// end of the data is dropped, and so is everything after it.
QStringList fieldNames(const QByteArray &pfld);
/// The field names of the file at `path` (none without a fork or a "Pfld" resource).
QStringList fieldNamesOfFile(const QString &path);
/// The same from forks already read.
QStringList fieldNamesOfForks(const ResourceFork::Forks &forks);

/// Mac OS Roman bytes as text (every byte is defined there).
QString fromMacRoman(const QByteArray &bytes);

/// One record of the data fork: the values of the first lines by field position ("" leaves the field
/// without a value) and the free-form text.
struct Record
{
    QStringList values;
    QString text;
};

/// The records of a data fork's text, one after another. Line breaks are taken as LF, each CR becoming
/// one (so CR LF gives two); each record ends at a 0x06; text after the last one is ignored.
class RecordReader
{
public:
    RecordReader(QString text, int fieldCount);

    /// Whether the text holds any record at all (a 0x06 somewhere).
    bool hasRecords() const { return m_hasSeparator; }
    /// The next record; false when no separator follows (the end of the records).
    bool next(Record *record);
    /// Whether the last record read ended the text.
    bool atEnd() const { return m_position >= m_text.size(); }

private:
    QString m_text;
    int m_fieldCount;
    qsizetype m_position = 0;
    bool m_hasSeparator;
};

} // namespace PlusFormat

/// A card deck of the older card program: a six-character header, then cards separated by "*\rN"
/// ("*\rP" in either case separates too).
namespace CardDeck {
/// The cards in order (an empty card is kept); none when the deck has no separator after its header.
/// The last card runs to the end of the text.
std::optional<QStringList> split(QString text);
} // namespace CardDeck
