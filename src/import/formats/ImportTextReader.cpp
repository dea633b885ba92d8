/*
 * Turns bytes of unknown encoding into text by trying one reading after another, and cuts text
 * into lines. `read` loads a file and passes its bytes to `decode`, where a reading that does not
 * fit answers none and lets the next one try, except that a byte-order mark or a NUL byte settles
 * the matter at once. The order matters: single-byte encodings accept nearly any input, so the
 * Latin reading comes last.
 */
#include "ImportTextReader.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ucsdet.h>

#include <algorithm>
#include <memory>

namespace ImportTextReader {

namespace {

// Qt's decoder does not stop at invalid input: it puts in U+FFFD and records an error. The
// conversion runs when the result is assigned to a QString, so `hasError` tells something only
// after that line.
std::optional<QString> decodeWith(const QByteArray &bytes, QStringDecoder decoder)
{
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

/// Converts with ICU, stopping at the first byte sequence the encoding does not define.
std::optional<QString> convertStrictly(const QByteArray &bytes, const char *encoding)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(encoding, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    std::unique_ptr<UConverter, void (*)(UConverter *)> owner(converter, ucnv_close);
    // ICU's default callback would substitute a replacement character and report success; with
    // this one the conversion fails.
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // At most one UTF-16 unit per byte, plus room for surrogate pairs of 4-byte sequences.
    QString text(bytes.size() + 2, Qt::Uninitialized);
    // ICU writes straight into the string's buffer, whose units have the same 16-bit size. Too
    // small a buffer would count as a failure too.
    const int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar *>(text.data()), int32_t(text.size()),
        bytes.constData(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // Cuts off the uninitialized rest of the buffer; empty input gives an empty text, not none.
    text.truncate(length);
    return text;
}

// Other single-byte names, such as ISO-8859-2, are not held back and can win in `decodeDetected`.
bool isLatinName(const char *name)
{
    const QByteArray n = QByteArray(name).toLower();
    return n == "iso-8859-1" || n == "windows-1252";
}

std::optional<QString> decodeDetected(const QByteArray &bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    UCharsetDetector *detector = ucsdet_open(&status);
    if (U_FAILURE(status))
        return std::nullopt;
    // The matches and their names belong to the detector, so it has to stay open until the loop is
    // done.
    std::unique_ptr<UCharsetDetector, void (*)(UCharsetDetector *)> owner(detector, ucsdet_close);
    ucsdet_setText(detector, bytes.constData(), int32_t(bytes.size()), &status);
    int32_t count = 0;
    const UCharsetMatch **matches = U_SUCCESS(status) ? ucsdet_detectAll(detector, &count, &status) : nullptr;
    if (!matches || U_FAILURE(status))
        return std::nullopt;
    // The matches come best first: the best that is not Latin, when confident enough.
    for (int32_t i = 0; i < count; ++i) {
        // Ending the loop is enough, as no later match is more confident. With windows-1252 at 80,
        // Shift_JIS at 60 and another at 40, the first is passed over, the second tried, and the
        // third ends the search.
        UErrorCode matchStatus = U_ZERO_ERROR;
        const char *name = ucsdet_getName(matches[i], &matchStatus);
        const int confidence = ucsdet_getConfidence(matches[i], &matchStatus);
        if (U_FAILURE(matchStatus) || !name || confidence < DetectionThreshold)
            break;
        if (isLatinName(name))
            continue;
        if (std::optional<QString> text = convertStrictly(bytes, name))
            return text;
    }
    return std::nullopt;
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

QByteArray latinEncodingName(const QByteArray &bytes)
{
    static const QByteArray common("\x91\x92\x93\x94\x96\x97\x9c");
    // One telling byte decides. Bytes that prove nothing, or no bytes at all, lead to
    // windows-1252.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes.at(i));
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)
            return "macintosh";
        // 0x8E in "d\x8Ej" gives "macintosh"; 0x92 in "n\x92t" is in `common` and does not. The
        // first and last byte lack a neighbour and are not judged by this rule.
        if (b >= 0x80 && b <= 0x9F && !common.contains(char(b)) && i > 0 && i + 1 < bytes.size()
            && isAsciiLetter(bytes.at(i - 1)) && isAsciiLetter(bytes.at(i + 1)))
            return "macintosh";
    }
    return "windows-1252";
}

std::optional<QString> decode(const QByteArray &bytes)
{
    return decode(bytes, nullptr);
}

std::optional<QString> decode(const QByteArray &bytes, const char *latinEncoding)
{
    // The mark is binding: bytes invalid in the encoding it names give none, without trying the
    // later readings.
    if (const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(bytes)) {
        // A byte-order mark names the encoding; the decoder drops the mark itself.
        return decodeWith(bytes, QStringDecoder(*bom, QStringDecoder::Flag::Stateless));
    }
    // Text never holds NUL bytes outside UTF-16 and UTF-32: a binary file chosen by mistake.
    if (bytes.contains('\0'))
        return std::nullopt;
    // Plain ASCII and empty input end here, so the detector does not get to guess at them.
    if (std::optional<QString> utf8 = decodeWith(bytes, QStringDecoder(QStringDecoder::Utf8)))
        return utf8;
    if (std::optional<QString> detected = decodeDetected(bytes))
        return detected;
    // The temporary name lives until the end of the full expression, so its pointer holds
    // throughout the call.
    return convertStrictly(bytes, latinEncoding ? latinEncoding : latinEncodingName(bytes).constData());
}

std::optional<QString> read(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // `readAll` returns what it got before a failure; without this test a partly read file would
    // pass as whole.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return decode(bytes);
}

// The views point into `text`, which has to outlive them unchanged.
QList<QStringView> lines(const QString &text)
{
    QList<QStringView> result;
    const QChar *data = text.constData();
    const qsizetype length = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = data[i].unicode();
        if (c != u'\n' && c != u'\r' && c != 0x0085 && c != 0x2028 && c != 0x2029)
            continue;
        result.append(QStringView(data + start, i - start));
        // CR LF is one terminator: without this step "a\r\nb" would give an empty line between "a"
        // and "b".
        if (c == u'\r' && i + 1 < length && data[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // "a\n" leaves `start` at the length and gives one line; an empty text gives none.
    if (start < length)
        result.append(QStringView(data + start, length - start));
    return result;
}

// Takes the caller's word for the encoding: nothing is detected and no other reading is tried.
std::optional<QString> decodeStrictly(const QByteArray &bytes, const char *encoding)
{
    return convertStrictly(bytes, encoding);
}

} // namespace ImportTextReader
