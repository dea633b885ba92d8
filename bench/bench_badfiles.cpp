// The memory a bad file costs before it is refused, on real windows (offscreen): a 2 GB file of zeros
// (sparse: no disk) opened as a datafile, its peak beside the program's peak before the Open (goal: at
// most 16 MB above it), and the Plus import of the same file, whose reader holds the file, beside the
// file's size. Exits non-zero when a goal is missed.
#include "app/MainController.h"
#include "controllers/HXApplication.h"
#include "controllers/HXDocumentController.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "import/ImportDataFileController.h"
#include "platform/HXUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr qint64 MB = 1024 * 1024;

/// A line of /proc/self/status, in bytes ("VmHWM:" the peak resident memory, "VmRSS:" the present).
qint64 status(const char *key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

/// Lets the peak start again from the present resident memory.
bool resetPeak()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    HXApplication app(argc, argv);
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    QString alert;
    HXDocumentController::setAlertHook([&alert](const HXAlertRequest &request) {
        alert = request.messageText + QStringLiteral(" ") + request.informativeText;
        return 1;
    });
    HXDocumentController::setSavePanelHook([](const HXSavePanelRequest &) { return QString(); });
    QTemporaryDir dir;
    const QString datafiles = dir.filePath(QStringLiteral("Quarl 3 Datafiles"));
    QDir().mkpath(datafiles);
    HXUserDefaults::standardUserDefaults().setObject(datafiles, QStringLiteral("DatafilesFolderPath"));
    MainController controller;
    controller.init();
    app.setDelegate(&controller);
    app.finishLaunching({});

    const QString zeros = dir.filePath(QStringLiteral("Zeros.qmx"));
    const qint64 size = 2048 * MB;
    QFile file(zeros);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size)) {
        std::printf("** the sparse file could not be made\n");
        return 1;
    }
    file.close();

    bool ok = true;
    // The Open: the program's peak so far, then the peak after the refusal.
    HXDocumentController &documents = HXDocumentController::sharedDocumentController();
    const qint64 before = status("VmHWM:");
    QString error;
    if (documents.openDocumentWithContentsOfFile(zeros, true, &error)) {
        std::printf("** the file of zeros opened\n");
        return 1;
    }
    documents.presentOpenError(zeros, error);
    const qint64 after = status("VmHWM:");
    const qint64 rise = after - before;
    std::printf("%-60s %6lld MB\n", "the program's peak before the Open", static_cast<long long>(before / MB));
    std::printf("%-60s %6lld MB above it%s\n", "the peak after refusing a 2 GB file of zeros",
        static_cast<long long>(rise / MB), rise <= 16 * MB ? "  (goal met: at most 16 MB)" : "  ** over the goal");
    std::printf("  the alert: %s\n", qPrintable(alert));
    ok = ok && rise <= 16 * MB && !alert.isEmpty();

    // The Plus import of the same file: its reader holds the file once, and reports it before decoding.
    if (!resetPeak()) {
        std::printf("** the peak cannot be measured here\n");
        return 1;
    }
    const qint64 resident = status("VmRSS:");
    ImportDataFileController::convertQuarlPlusFile(zeros);
    const qint64 plusPeak = status("VmHWM:") - resident;
    std::printf("%-60s %6lld MB for a file of %lld MB\n", "the peak of the Plus import of the same file",
        static_cast<long long>(plusPeak / MB), static_cast<long long>(size / MB));
    documents.closeAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ok ? 0 : 1;
}
