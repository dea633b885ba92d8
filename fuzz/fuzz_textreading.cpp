// The text reader: any bytes through the decoding of unknown text, the older datafiles' decoding, the
// Latin choice, the plausibility test (also of the input taken as UTF-16 units) and the lines.
#include "FuzzAbort.h"

#include "categories/HXTextReading.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cstdint>

namespace {
bool hasByteOrderMark(const QByteArray &bytes)
{
    return QStringConverter::encodingForData(bytes).has_value();
}

void checkLines(const QString &text)
{
    qsizetype covered = 0;
    for (QStringView line : HXTextReading::lines(text)) {
        for (QChar c : line)
            FUZZ_REQUIRE(c != u'\n' && c != u'\r' && c != QChar(0x85) && c != QChar(0x2028) && c != QChar(0x2029),
                "a line holds a line break");
        covered += line.size();
    }
    FUZZ_REQUIRE(covered <= text.size(), "the lines are longer than the text");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An exact-size copy: a read past it leaves the allocation.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    const std::optional<QString> text = HXTextReading::decode(bytes);
    if (text) {
        FUZZ_REQUIRE(text->isValidUtf16(), "the text holds a lone surrogate");
        checkLines(*text);
        HXTextReading::readsPlausibly(*text);
    } else {
        FUZZ_REQUIRE(bytes.contains('\0') || hasByteOrderMark(bytes), "bytes without NUL or mark refused");
    }
    if (!bytes.contains('\0') && !hasByteOrderMark(bytes)) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString asUtf8 = utf8.decode(bytes);
        if (!utf8.hasError())
            FUZZ_REQUIRE(text && *text == asUtf8, "valid UTF-8 not read as UTF-8");
    }

    const QByteArray latin = HXTextReading::latinEncodingName(bytes);
    FUZZ_REQUIRE(latin == "macintosh" || latin == "windows-1252", "an unknown Latin reading");

    const std::optional<QString> older = HXTextReading::decodeUtf8OrMacRoman(bytes);
    FUZZ_REQUIRE(older.has_value() != bytes.contains('\0'), "older datafile bytes refused or NUL taken");
    if (older) {
        const QByteArrayView body = bytes.startsWith("\xef\xbb\xbf") ? QByteArrayView(bytes).sliced(3) : bytes;
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString asUtf8 = utf8.decode(body);
        if (!utf8.hasError()) {
            FUZZ_REQUIRE(*older == asUtf8, "an older datafile's UTF-8 not read as UTF-8");
        } else {
            // Mac OS Roman defines every byte and gives the same bytes back.
            QStringEncoder roman("macintosh");
            const QByteArray back = roman.encode(*older);
            FUZZ_REQUIRE(!roman.hasError() && back == bytes, "Mac OS Roman does not give its bytes back");
        }
    }

    // The input as UTF-16 units, lone surrogates and all.
    const QStringView units(reinterpret_cast<const char16_t *>(data), qsizetype(size / 2));
    HXTextReading::readsPlausibly(units);
    checkLines(units.toString());
    return 0;
}
