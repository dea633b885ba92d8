// Times the mailbox import on real windows (offscreen): a 50,000-message mbox of about 300 MB, one
// message in ten with a base64 attachment, into a new datafile, sort included; and the time per message
// at 10,000 against 50,000 messages. Exits non-zero when a goal is missed.
#include "controllers/HXActionRouter.h"
#include "controllers/HXDocumentController.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "import/ImportEmailSheetController.h"
#include "import/formats/MailMessage.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {
// Writes two mailboxes, imports each through the import sheet and judges the large one's total
// time and the growth in time per message. The messages are made from their numbers, so a mailbox
// of a given size has the same content in each run. importMailbox takes a mailbox path, times only
// the sheet's okay(), then counts the records in the newest window and closes all documents, so
// the next import starts without them. It returns -1 on a wrong count, which main treats as a
// missed goal.
QString writeMailbox(const QTemporaryDir &dir, int messages)
{
    const QString path = dir.filePath(QStringLiteral("mail-%1.mbox").arg(messages));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QByteArray paragraph;
    for (int i = 0; i < 40; ++i)
        paragraph += "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor.\n";
    // The paragraph has 40 lines of 80 bytes, 3,200 in all, and the attachment 350 lines of 73,
    // 25,550 in all. At 50,000 messages that makes about 160 MB of text and 128 MB of attachments.
    QByteArray attachment;
    for (int i = 0; i < 350; ++i)
        attachment += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAx\n";
    for (int i = 0; i < messages; ++i) {
        const QByteArray n = QByteArray::number(i);
        QByteArray m = "From sender@example.org Mon Mar  2 10:00:00 2020\n";
        // The parts of the date cycle separately, so file order is not date order: message 24
        // falls in 2024 and message 25 in 2000. Message 30 gets 3 Mar 2005, 16:40.
        m += "Date: " + QByteArray::number(1 + i % 28) + " Mar " + QByteArray::number(2000 + i % 25) + " "
            + QByteArray::number(10 + i % 12) + ":" + QByteArray::number(10 + i % 50) + ":00 +0000\n";
        m += "From: Sender " + n + " <sender@example.org>\nTo: bob@example.com\nSubject: Message " + n + "\n";
        m += "Message-ID: <" + n + "@example.org>\nMIME-Version: 1.0\n";
        if (i % 10 == 0) {
            // The boundary carries the message's number, so no two messages share one. The two
            // parts use different transfer encodings, quoted-printable and base64.
            m += "Content-Type: multipart/mixed; boundary=\"b" + n + "\"\n\n--b" + n
                + "\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n";
            m += "Gr=C3=BC=C3=9Fe " + n + "\n" + paragraph + "\n--b" + n
                + "\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\n" + attachment + "--b"
                + n + "--\n";
        } else {
            m += "Content-Type: text/plain; charset=us-ascii\n\nHello " + n + "\n" + paragraph;
        }
        // The blank line sets the message apart from the "From " line of the next one.
        m += "\n";
        file.write(m);
    }
    return path;
}

// Takes the last controller in the list as the newest; null when no editor is open.
EditorWindowController *newestEditor()
{
    const QList<EditorWindowController *> all = EditorWindowController::allControllers();
    return all.isEmpty() ? nullptr : all.last();
}

/// Milliseconds from OK to the sorted datafile shown; -1 when not all messages became records.
qint64 importMailbox(const QString &path, int messages)
{
    auto *sheet = HXSheetController::controller<ImportEmailSheetController>();
    // The sheet gets its file before the timer starts, so this setup is not measured.
    sheet->importEmailFileAtPath(MailMessage::OldAppleMail, nullptr, path);
    QElapsedTimer timer;
    timer.start();
    sheet->okay();
    const qint64 ms = timer.elapsed();
    EditorWindowController *window = newestEditor();
    // Without a window the count is -1, which matches no number of messages and so fails the
    // import.
    const int count = window ? window->catalog()->count() : -1;
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    if (count != messages) {
        std::printf("** %d records for %d messages\n", count, messages);
        return -1;
    }
    return ms;
}
} // namespace

int main(int argc, char **argv)
{
    // Set before the QApplication is made, because its constructor chooses the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; });
    HXDocumentController::setSavePanelHook([](const HXSavePanelRequest &) { return QString(); });
    QAction routed;
    HXActionRouter::sharedRouter().route(&routed);
    QTemporaryDir dir;
    bool ok = true;

    // Both mailboxes are written before the first import, outside any timing.
    const QString small = writeMailbox(dir, 10000);
    const QString large = writeMailbox(dir, 50000);
    std::printf("%-52s %6lld MB\n", "the 50,000-message mailbox", static_cast<long long>(QFile(large).size() >> 20));
    const qint64 smallMs = importMailbox(small, 10000);
    const qint64 largeMs = importMailbox(large, 50000);
    const bool met = largeMs >= 0 && largeMs < 20000;
    std::printf("%-52s %6lld ms%s\n", "50,000 messages into a new datafile, sorted", static_cast<long long>(largeMs),
        met ? "  (goal met)" : "  ** over the goal");
    // A failed small import gives -1 and with it a ratio that passes the test below, so the
    // failure has to be caught here.
    ok = ok && met && smallMs > 0;
    // With 2,000 ms for the small mailbox and 12,000 ms for the large one this is 0.24 / 0.20 =
    // 1.2, within the 1.3 allowed.
    const double ratio = (double(largeMs) / 50000.0) / (double(smallMs) / 10000.0);
    std::printf("%-52s %6.2f\n", "time per message, 50,000 against 10,000", ratio);
    if (ratio > 1.3) {
        std::printf("  ** over 1.3 times\n");
        ok = false;
    }
    return ok ? 0 : 1;
}
