#pragma once

// Shared pieces of the property-list readers and writer.

#include "HXPropertyList.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QDateTime>

#include <functional>

namespace HXPropertyList::detail {

/// Deepest nesting of containers any reader accepts; deeper input is an error, not a stack overflow.
constexpr int MaxDepth = 512;

/// Seconds between 1970-01-01 and 2001-01-01, the epoch of binary dates.
constexpr qint64 ReferenceDateOffset = 978307200;

inline QString tr(const char *text)
{
    return QCoreApplication::translate("Shared", text);
}

/// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
inline qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

inline void civilFromDays(qint64 z, qint64 &y, unsigned &m, unsigned &d)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = qint64(yoe) + era * 400 + (m <= 2);
}

inline QDateTime utcFromMSecs(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

/// Copies `size` bytes of the document, from `offset`, into `to` as they were when it was read; false
/// when its source can no longer give them unchanged.
using XmlRefill = std::function<bool(qsizetype offset, char *to, qsizetype size)>;
/// With a refill, a large buffer held by nobody else may be parsed in place and given back to the
/// system piece by piece as it is read; the refill restores it for a second reading in one go.
QVariant readXml(
    QByteArray &buffer, ReadError *error, const XmlRefill &refill = {}, const ValueTransform *transform = nullptr);
QVariant readBinary(const QByteArray &data, ReadError *error);
QVariant readText(const QByteArray &data, ReadError *error);

/// Takes the next piece of a written document; false when it could not be taken whole.
using XmlSink = std::function<bool(const char *data, qsizetype size)>;
enum class XmlSinkResult { Written, EncodingFailed, SinkFailed };
/// The XML form of `root`, given to `sink` piece by piece as it is made. After EncodingFailed `error`
/// says why; after SinkFailed the sink knows.
XmlSinkResult writeXml(const QVariant &root, const XmlSink &sink, QString *error);

/// The encodings of a text document: the one its byte-order mark names, else UTF-8.
enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };
/// The encoding the byte-order mark at the start of `data` names (the marks QStringConverter knows,
/// the four-byte ones first: FF FE 00 00 is UTF-32), and the mark's length in `markLength`; UTF-8 and
/// 0 without a mark.
TextEncoding markedEncoding(QByteArrayView data, qsizetype &markLength);
/// The bytes of the encoding's code unit.
inline int codeUnitBytes(TextEncoding encoding)
{
    return encoding == TextEncoding::Utf8 ? 1 : encoding <= TextEncoding::Utf16BE ? 2 : 4;
}
/// The character at `p` (with `size` bytes left) and its length; 0 when it is cut by the end, -1 when
/// the bytes are no character of the encoding. UTF-16 gives its code units one by one, as a QString
/// holds them.
inline int decodeCharacter(TextEncoding encoding, const uchar *p, qsizetype size, char32_t &c)
{
    switch (encoding) {
    case TextEncoding::Utf8: {
        const uchar b = p[0];
        int length = b < 0x80        ? 1
            : b >= 0xC2 && b <= 0xDF ? 2
            : b >= 0xE0 && b <= 0xEF ? 3
            : b >= 0xF0 && b <= 0xF4 ? 4
                                     : -1;
        if (length < 0)
            return -1;
        c = length == 1 ? b : char32_t(b & (0x3F >> (length - 1)));
        for (int i = 1; i < length; ++i) {
            if (i >= size)
                return 0;
            if ((p[i] & 0xC0) != 0x80)
                return -1;
            c = c << 6 | (p[i] & 0x3F);
        }
        const char32_t least[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return -1;
        return length;
    }
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        if (size < 2)
            return 0;
        c = encoding == TextEncoding::Utf16LE ? char32_t(p[0] | p[1] << 8) : char32_t(p[0] << 8 | p[1]);
        return 2;
    case TextEncoding::Utf32LE:
    case TextEncoding::Utf32BE:
        if (size < 4)
            return 0;
        c = encoding == TextEncoding::Utf32LE
            ? char32_t(p[0]) | char32_t(p[1]) << 8 | char32_t(p[2]) << 16 | char32_t(p[3]) << 24
            : char32_t(p[3]) | char32_t(p[2]) << 8 | char32_t(p[1]) << 16 | char32_t(p[0]) << 24;
        return c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? -1 : 4;
    }
    return -1;
}

/// Fills `error` (when given) and returns an invalid value.
QVariant fail(ReadError *error, const QString &message, int line = 0);

} // namespace HXPropertyList::detail
