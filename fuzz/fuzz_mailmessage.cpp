// One mail message turned into its record's values, and its header lines and encoded words read, on
// any bytes: the first byte chooses the mail client (and so the line break), the second how much of
// the message lies before the limit.
#include "import/formats/MailMessage.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int client = 1 + data[0] % 8;
    const QByteArray message(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    // A limit inside the message, at its end, or past it.
    const qsizetype limit = data[1] == 255 ? message.size() + 7 : message.size() * data[1] / 254;
    MailMessage::convert(message, limit, client, QStringLiteral("m.emlx"));
    const char lineBreak = MailMessage::lineBreak(client);
    MailMessage::detectCharset(message, lineBreak);
    MailMessage::declaredBoundary(message, lineBreak);
    MailMessage::headerText(message);
    MailMessage::decodeEncodedWords(QString::fromUtf8(message));
    return 0;
}
