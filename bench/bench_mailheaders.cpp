// Times one mail message turned into its record's values when its one long header is 1 MB and 2 MB of
// unfinished encoded words ("=?a?B?x "), each beside a plain header of the same size: the 1 MB header
// converts in under 0.1 s, and the 2 MB one takes at most 2.5 times as long. Exits non-zero when a
// goal is missed.
#include "import/formats/MailMessage.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

QByteArray messageWithSubject(const QByteArray &unit, qsizetype bytes)
{
    return "a@b Mon Mar  2 10:00:00 2020\nFrom: Anna <a@b>\nSubject: " + unit.repeated(bytes / unit.size())
        + "\nTo: bob@c\n\nBody.\n";
}

/// The best of five conversions, in milliseconds; -1 when the subject does not come out as written.
double convertMs(const QByteArray &message, qsizetype subjectSize)
{
    double best = std::numeric_limits<double>::max();
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        const MailMessage::Values values
            = MailMessage::convert(message, message.size(), MailMessage::OldAppleMail, QString());
        best = std::min(best, timer.nsecsElapsed() / 1e6);
        if (!values.fields[0] || values.fields[0]->size() != subjectSize + 1)
            return -1;
    }
    return best;
}

} // namespace

int main()
{
    bool ok = true;
    double encodedMs[2] = {};
    for (int i = 0; i < 2; ++i) {
        const qsizetype size = qsizetype(i + 1) << 20;
        const double encoded = convertMs(messageWithSubject("=?a?B?x ", size), size);
        const double plain = convertMs(messageWithSubject("abcdefg ", size), size);
        encodedMs[i] = encoded;
        std::printf("%d MB Subject of \"=?a?B?x \": %8.2f ms   plain header of the same size: %8.2f ms\n", i + 1,
            encoded, plain);
        if (encoded < 0 || plain < 0) {
            std::printf("  ** the subject did not come out as written\n");
            ok = false;
        }
    }
    const bool fast = encodedMs[0] >= 0 && encodedMs[0] < 100;
    std::printf("%-52s %8.2f ms%s\n", "1 MB header, goal under 100 ms", encodedMs[0],
        fast ? "  (goal met)" : "  ** over the goal");
    const double ratio = encodedMs[1] / encodedMs[0];
    const bool linear = ratio <= 2.5;
    std::printf("%-52s %8.2f%s\n", "2 MB against 1 MB, goal at most 2.5", ratio,
        linear ? "  (goal met)" : "  ** over the goal");
    return ok && fast && linear ? 0 : 1;
}
