/*
 * Converts between QString and Pascal strings, in which one length byte precedes the Mac-encoded
 * text and so limits it to 255 bytes.
 */
#include "HXPascalStringCategories.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace HXPascalStringCategories {

QString stringWithPascalString(const QByteArray &pascalString)
{
    if (pascalString.isEmpty())
        return QStringLiteral("");
    // A length byte of 10 with only 4 bytes behind it reads 4. The unsigned cast keeps lengths
    // above 127 from turning negative.
    const qsizetype length = std::min<qsizetype>(quint8(pascalString.at(0)), pascalString.size() - 1);
    QStringDecoder decoder("macintosh");
    return decoder.decode(pascalString.mid(1, length));
}

bool getPascalString(const QString &string, QByteArray *buffer, int maxLength)
{
    if (!buffer)
        return false;
    if (maxLength < 1 || maxLength > 255)
        maxLength = 255;
    QStringEncoder encoder("macintosh");
    const QByteArray bytes = encoder.encode(string.left(maxLength));
    // The buffer is written only after these checks, so a failure leaves it as it was. Text over
    // the limit is no failure: it was cut above.
    if (!encoder.isValid() || encoder.hasError() || bytes.size() > maxLength)
        return false;
    *buffer = char(quint8(bytes.size())) + bytes;
    return true;
}

} // namespace HXPascalStringCategories
