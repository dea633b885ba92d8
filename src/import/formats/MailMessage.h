#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariantList>

#include <array>
#include <optional>

class RecordData;

/// The mail import's reading of mail: mailbox files split into messages, and one message turned into
/// the eight field values and the free-form text of a record.
///
/// Everything works on the file's bytes, each byte read as the Latin-1 character of the same value,
/// so that positions are byte offsets and no byte above 127 can make a mailbox unreadable. Searches
/// for header names and markers ignore ASCII case; line breaks, blank lines and boundaries compare
/// exactly.
namespace MailMessage {

/// The mail-client codes of the Import menu's mail commands.
enum Client {
    OldAppleMail = 1,
    NewAppleMail = 2,
    Entourage = 3,
    Eudora = 4,
    Mailsmith = 5,
    Mozilla = 6,
    Netscape = 7,
    PowerMail = 8,
};

inline constexpr int FieldCount = 8;

/// The client's line break: a carriage return for Entourage, Eudora, Netscape and PowerMail, else a
/// line feed.
char lineBreak(int client);
/// The sequence that starts every message after the first in the client's mailbox files. Mozilla's
/// is "\nFrom - ": its mailboxes hold "From - " lines between messages and escape such body lines.
QByteArray separator(int client);

/// Where one message lies in a mailbox: from just after its starting sequence, `length` bytes.
struct Span
{
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const Span &other) const = default;
};

/// The messages of a mailbox in file order: the first starts after the first "From " (case-sensitive),
/// each later one after the next separator; each runs up to the next separator or to the end. None
/// when "From " does not occur.
QList<Span> splitMailbox(QByteArrayView text, int client);

/// The limit of a message file: its first line (up to the first line feed) gives the message's length
/// in bytes, the limit is that plus the first line's length plus one, at most the file's size. None
/// when the file has no line feed or its first line is no number.
std::optional<qsizetype> messageFileLimit(QByteArrayView text);

/// The character set that the Content-Type header line of `header` (a message's header block, or the
/// header lines of one part) names after "charset=", quoted or not: the ICU name of the encoding to
/// read the text in. The ISO-8859-1 and US-ASCII labels give windows-1252, as mail readers take them
/// (its bytes 0x80-0x9F are the quotes and dashes mail programs write, not control characters). Empty
/// when the line names no character set, or one ICU does not know.
QByteArray detectCharset(QByteArrayView header, char lineBreak);

/// The boundary the header block declares after "boundary=" (one leading quote dropped, cut at a quote
/// or semicolon); empty when none.
QByteArray declaredBoundary(QByteArrayView header, char lineBreak);

/// Header bytes as text: UTF-8 when they are valid UTF-8, else windows-1252; then its encoded words
/// decoded.
QString headerText(QByteArrayView bytes);

/// The encoded words (RFC 2047: "=?charset?B?...?=" and "=?charset?Q?...?=") of a header value decoded
/// in their character sets, read as `detectCharset` reads a name; the white space between two encoded
/// words goes, all other text stays as it is. A word of a character set ICU does not know, or that
/// does not decode, stays as written. Takes time linear in the value's length, and reads words of any
/// length.
QString decodeEncodedWords(const QString &value);

/// What one message gives its record: a value for a position only when found and not empty (the file
/// name always), and the free-form text only when the message has a text to import.
struct Values
{
    std::array<std::optional<QString>, FieldCount> fields;
    std::optional<QString> text;
};

/// The values of the message held in the first `size` bytes of `message` (at most its length). Each
/// header value is unfolded before it is decoded: a line break (CR LF, LF or CR) before a space or a
/// tab goes, the space or tab stays, and so does the space after the header's colon.
Values convert(QByteArrayView message, qsizetype size, int client, const QString &fileName);

/// Fills `record` from the message: each value under the "Identifier" of the field definition at its
/// position, the text with `setTextString`. `msgIndex` counts the message in its import.
void createRecordFromMessage(QByteArrayView message, qsizetype size, RecordData &record, int client,
    const QVariantList &fieldInfoArray, const QString &fileName, int msgIndex);

} // namespace MailMessage
