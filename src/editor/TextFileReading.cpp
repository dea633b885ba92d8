/*
 * Turns a file's bytes into text through a chain of attempts in decodeText, each tried only when
 * the one before gave nothing. The exception is a byte-order mark, which settles the matter: if
 * decoding by it fails, no other encoding is tried.
 */
#include "TextFileReading.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <unicode/ucsdet.h>

namespace TextFileReading {

namespace {
std::optional<QString> decodeStrictly(const QByteArray &bytes, QStringDecoder decoder)
{
    // Qt may not support a charset name that ICU reports; the decoder is then invalid.
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(bytes);
    // The error state is known only after decoding. A reported error discards the whole text
    // instead of passing on replacement characters.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> decodeDetected(const QByteArray &bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    UCharsetDetector *detector = ucsdet_open(&status);
    if (U_FAILURE(status))
        return std::nullopt;
    std::optional<QString> text;
    ucsdet_setText(detector, bytes.constData(), int32_t(bytes.size()), &status);
    const UCharsetMatch *match = U_SUCCESS(status) ? ucsdet_detect(detector, &status) : nullptr;
    if (match && U_SUCCESS(status)) {
        const int confidence = ucsdet_getConfidence(match, &status);
        const char *name = ucsdet_getName(match, &status);
        // A confidence of 30 is accepted and 29 refused. The match and its name belong to the
        // detector, so decoding has to happen before ucsdet_close.
        if (U_SUCCESS(status) && name && confidence >= DetectionThreshold)
            text = decodeStrictly(bytes, QStringDecoder(name, QStringDecoder::Flag::Stateless));
    }
    ucsdet_close(detector);
    return text;
}

bool isAscii(const QByteArray &bytes)
{
    // Plain char may be signed: without the cast, byte 0xE9 would be negative and pass as ASCII.
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; });
}
} // namespace

std::optional<QString> decodeText(const QByteArray &bytes)
{
    // A byte-order mark names the encoding; the decoder drops the mark itself.
    if (const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(bytes))
        return decodeStrictly(bytes, QStringDecoder(*bom, QStringDecoder::Flag::Stateless));
    // Empty input succeeds here, so an empty file gives an empty string and not nullopt.
    if (std::optional<QString> utf8 = decodeStrictly(bytes, QStringDecoder(QStringDecoder::Utf8)))
        return utf8;
    if (std::optional<QString> detected = decodeDetected(bytes))
        return detected;
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    return std::nullopt;
}

std::optional<QString> readTextFile(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll can return partial data after a failure, so the error is checked before decoding.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return decodeText(bytes);
}

} // namespace TextFileReading
