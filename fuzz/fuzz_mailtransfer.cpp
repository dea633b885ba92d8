// The mail import's transfer decodings on any text: the quoted-printable tables after the soft line
// breaks are gone, and base64 into a buffer of exactly the size the decoder is promised.
#include "import/formats/MailTransferDecoding.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));

    QString soft = text;
    MailTransferDecoding::removeSoftReturns(soft);
    for (int table = 0; table < 3; ++table) {
        QString decoded = soft;
        if (table == 0)
            MailTransferDecoding::convertQuotedPrintableSimple(decoded);
        else
            MailTransferDecoding::convertQuotedPrintable(decoded, table == 1);
        // Every replacement is shorter than its escape.
        if (decoded.size() > soft.size()) {
            std::fprintf(stderr, "quoted-printable decoding made the text longer\n");
            std::abort();
        }
    }

    // The input exactly as long as it is said to be, the output `length` + 1 bytes as the decoder asks;
    // no more, so that a read or write past them leaves the allocation.
    const int length = int(size);
    auto input = std::make_unique<char[]>(size_t(length));
    if (size)
        std::memcpy(input.get(), data, size);
    auto output = std::make_unique<char[]>(size_t(length) + 1);
    const int decoded = MailTransferDecoding::Base64decode(output.get(), input.get(), length);
    if (decoded < 0 || decoded > length || output[size_t(decoded)] != '\0' || decoded > (length / 4 + 1) * 3) {
        std::fprintf(stderr, "base64 decoded %d bytes from %d characters\n", decoded, length);
        std::abort();
    }
    MailTransferDecoding::convertBase64(text);
    return 0;
}
