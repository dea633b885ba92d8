/*
 * Converts web addresses between typed, escaped and readable text, without checking that the
 * result is a valid address. Escaping and unescaping both work on UTF-8 bytes. Cleaning only fills
 * in missing parts and escapes nothing.
 */
#include "HXInternetStringCategories.h"

#include <QByteArray>
#include <QStringDecoder>

namespace HXInternetStringCategories {

QString stringByReplacingPercentEscapes(const QString &string)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(string.toUtf8());
    // Stateless makes a sequence cut short at the end, such as a lone "%C3", count as an error
    // instead of being held back for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    return decoder.hasError() ? string : decoded;
}

QString stringByAddingPercentEscapes(const QString &string)
{
    // Reserved characters keep their meaning in an address; "%" is taken to start an escape already.
    static const QByteArray kept("-._~!#$&'()*+,/:;=?@[]%");
    static const char hex[] = "0123456789ABCDEF";
    QByteArray escaped;
    for (const char c : string.toUtf8()) {
        // Unsigned, because a byte above 127 could be negative as a char and its shifted value
        // would then index before the hex table.
        const auto byte = uchar(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || kept.contains(c)) {
            escaped.append(c);
        } else {
            // High half first: "é" is the bytes C3 A9 and becomes "%C3%A9".
            escaped.append('%').append(hex[byte >> 4]).append(hex[byte & 0xF]);
        }
    }
    return QString::fromLatin1(escaped);
}

QString stringByCleaningURL(const QString &string)
{
    return stringByCleaningURLWithDefaultScheme(string, QString());
}

QString stringByCleaningURLWithDefaultScheme(const QString &string, const QString &defaultScheme)
{
    if (string.isEmpty())
        return string;
    const QString separator = QStringLiteral("://");
    QString scheme = defaultScheme;
    QString rest = string;
    if (const qsizetype at = string.indexOf(separator); at >= 0) {
        scheme = string.left(at + separator.size());
        rest = string.mid(at + separator.size());
    }
    const qsizetype slash = rest.indexOf(u'/');
    QString host = slash < 0 ? rest : rest.left(slash);
    const QString path = slash < 0 ? QStringLiteral("/") : rest.mid(slash);
    if (!host.isEmpty() && !host.contains(u'.') && scheme != u"file://")
        host = QStringLiteral("www.%1.com").arg(host);
    return (scheme.isEmpty() ? QStringLiteral("http://") : scheme) + host + path;
}

} // namespace HXInternetStringCategories
