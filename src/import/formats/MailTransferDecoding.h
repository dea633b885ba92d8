#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/// Undoing the two transfer encodings of mail messages the way the mail import does: quoted-printable
/// through fixed replacement tables (an escape a table does not list stays as it is), base64 with the
/// standard alphabet into bytes that must be ASCII text.
namespace MailTransferDecoding {

/// Removes the soft line breaks: every "=\r\n", then every "=\n", then every "=\r". The client code
/// is not used. Returns how many were removed.
int removeSoftReturns(QString &text, int client = 0);
/// The simple table: the common head, "=80" to "=FF" (but "=F0") to U+0080 to U+00FF, then "=3D".
void convertQuotedPrintableSimple(QString &text);
/// The Latin table (`isLatin1`) or the Mac table (the original platform's 8-bit Roman characters of
/// 98 escapes), each after the common head and before "=3D".
void convertQuotedPrintable(QString &text, bool isLatin1);

/// Decodes the leading run of base64 alphabet characters of `input` (at most `length`) into `output`,
/// which must hold at least `length` + 1 bytes, and writes a zero byte after them. Returns the number
/// of bytes decoded.
int Base64decode(char *output, const char *input, int length);
/// The decoded text up to its first zero byte; none when a decoded byte is above 127.
std::optional<QString> convertBase64(const QString &text);

} // namespace MailTransferDecoding
