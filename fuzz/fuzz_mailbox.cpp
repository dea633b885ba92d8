// The mail import's readers on mail from outside: the first byte chooses the mail client, the rest is a
// mailbox file split into messages, each message turned into its record's values; the same bytes as a
// message file framed by its length line.
#include "import/formats/MailMessage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
void check(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int client = 1 + data[0] % 8;
    // An exact-size copy: a read past it leaves the allocation.
    const QByteArray text(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const QList<MailMessage::Span> spans = MailMessage::splitMailbox(text, client);
    qsizetype end = 0;
    for (const MailMessage::Span &span : spans) {
        check(span.start >= end && span.length >= 0 && span.start + span.length <= text.size(),
            "a message lies outside the mailbox or overlaps the one before");
        end = span.start + span.length;
        // Each message alone in an allocation of its size.
        const QByteArray message = text.mid(span.start, span.length);
        const MailMessage::Values values = MailMessage::convert(message, message.size(), client, QString());
        check(values.fields[6] == QString(), "the file name of a mailbox message is not empty");
    }

    if (const std::optional<qsizetype> limit = MailMessage::messageFileLimit(text)) {
        check(*limit > 0 && *limit <= text.size(), "a message file's limit lies past its end");
        MailMessage::convert(text, *limit, MailMessage::NewAppleMail, QStringLiteral("1.emlx"));
    }
    return 0;
}
