#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

/// Reads vCard files (2.1, 3.0 and 4.0): cards of content lines, unfolded, with their groups and
/// parameters, and values decoded from quoted-printable or base64 and from their character set.
/// Escapes stay in the values, since which separators count depends on the property
/// (`components`, `unescaped`).
namespace VCardReader {

struct Property
{
    QString group; ///< "item1" of "item1.TEL"; empty for none
    QString name; ///< upper case
    QList<std::pair<QString, QStringList>> parameters; ///< names upper case, values as written
    QString value; ///< the text, escapes kept; empty for a binary value
    QByteArray data; ///< a base64 value's bytes

    /// The TYPE values in lower case, bare 2.1 parameters ("TEL;HOME;FAX:") included.
    QStringList types() const;
    /// The first value of a parameter; empty when absent.
    QString parameter(QStringView parameterName) const;
};

struct Card
{
    QList<Property> properties;
};

/// The cards of a file's bytes, in order. A card cut short at the end of the file keeps what it
/// holds; a BEGIN inside a card ends the card before it. Lines outside cards are ignored.
QList<Card> read(const QByteArray &bytes);

/// The text with its escapes undone: \n and \N a line feed, \, \; \: and \\ the character itself.
QString unescaped(QStringView text);
/// The parts of a structured value split at every `separator` not escaped, each unescaped.
QStringList components(QStringView value, QChar separator = u';');

/// Quoted-printable bytes decoded: "=XX" a byte, a soft line break ("=" at a line's end) removed;
/// a malformed escape stays as written.
QByteArray decodeQuotedPrintable(const QByteArray &bytes);

} // namespace VCardReader
