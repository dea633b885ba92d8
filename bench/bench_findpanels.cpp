// The find panels on large data: a multi-file find cycle without a hit over 200 datafiles of 1,000
// records, and Replace All from the find-and-replace panel over one datafile of 100,000 records.
#include "app/MainController.h"
#include "controllers/HXActionRouter.h"
#include "controllers/HXApplication.h"
#include "controllers/HXDocumentController.h"
#include "datafile/RecordData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "editor/FindAndReplaceController.h"
#include "editor/MultiFileFindController.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Builds a datafile's property list in memory; the caller writes it to disk. All datafiles share
// the field identifiers F0 to F2, while the seed sets their records apart: seed 3 and record 12
// give the identifier "3-12". Each note contains "apple" once and never "pear", which the replace
// check in main relies on.
QVariantMap datafile(int records, int seed)
{
    QVariantList fields;
    for (int f = 0; f < 3; ++f)
        fields.append(QVariantMap {
            { u"Identifier"_s, u"F%1"_s.arg(f) }, { u"Name"_s, u"Field %1"_s.arg(f) }, { u"Width"_s, 150.0 } });
    QVariantMap recordMap;
    QVariantList catalog;
    for (int r = 0; r < records; ++r) {
        const QString id = u"%1-%2"_s.arg(seed).arg(r);
        recordMap.insert(id,
            QVariantMap { { u"RecordIdentifier"_s, id },
                { u"Fields"_s,
                    QVariantMap { { u"F0"_s, u"Person %1"_s.arg(r) }, { u"F1"_s, u"555-%1"_s.arg(r) },
                        { u"F2"_s, u"person%1@example.com"_s.arg(r) } } },
                { u"TextString"_s, u"Notes about person %1, met in the garden, the word apple here."_s.arg(r) } });
        // The list gives the records their order. The map above sorts its keys as text, so there
        // "9-10" comes before "9-2".
        catalog.append(QVariantMap {
            { u"Identifier"_s, id }, { u"CurrentlySelected"_s, true }, { u"PreviouslySelected"_s, true } });
    }
    return { { u"Settings"_s, QVariantMap { { u"Fields"_s, fields } } }, { u"Records"_s, recordMap },
        { u"Catalog"_s, catalog } };
}

// Handles events until the condition holds or five seconds have passed. The condition is tested
// first, so one that already holds returns at once. A timeout is not reported to the caller.
void waitUntil(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char **argv)
{
    HXApplication app(argc, argv);
    QTemporaryDir dir;
    // Settings go to a file in the temporary directory, so what the run stores, such as the folder
    // path below, disappears with it.
    HXUserDefaults::standardUserDefaults().setStorePath(dir.filePath(u"defaults.plist"_s));
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    MainController controller;
    controller.init();
    app.setDelegate(&controller);
    const QString folder = dir.filePath(u"Quarl 3 Datafiles"_s);
    QDir().mkpath(folder);
    // The folder exists and is entered in the defaults before finishLaunching, so that launch code
    // already finds it there.
    HXUserDefaults::standardUserDefaults().setString(folder, u"DatafilesFolderPath"_s);
    app.finishLaunching({});

    bool ok = true;
    const int datafiles = 200;
    // Numbers are padded to three digits (Datafile 007.qmx), so name order equals number order.
    // The number is also the seed, which keeps record identifiers distinct between files.
    for (int i = 0; i < datafiles; ++i)
        HXPropertyList::writeFile(
            u"%1/Datafile %2.qmx"_s.arg(folder).arg(i, 3, 10, QLatin1Char('0')), datafile(1000, i));
    {
        // The block ends the find panel's life before the replace panel is made.
        MultiFileFindController mff;
        // No generated record contains this text, so no hit can end the cycle before the last
        // datafile.
        mff.findWhatField()->setText(u"no such text anywhere"_s);
        QElapsedTimer timer;
        timer.start();
        mff.findNext();
        const double seconds = timer.nsecsElapsed() / 1e9;
        // Read after the time is taken. A document still open fails the run however fast the
        // search was.
        const bool opened = !HXDocumentController::sharedDocumentController().documents().isEmpty();
        std::printf("multi-file find, full cycle without a hit over %d datafiles of 1,000 records: %.2f s "
                    "(goal < 6 s)%s\n",
            datafiles, seconds, opened ? ", but a datafile was left open" : "");
        ok = ok && seconds < 6 && !opened;
    }

    // Written after the find and outside the datafiles folder, so it plays no part in the
    // multi-file cycle.
    const QString big = dir.filePath(u"Big.qmx"_s);
    HXPropertyList::writeFile(big, datafile(100000, 9));
    HXDocument *document = HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(big, true);
    auto *window = qobject_cast<EditorWindowController *>(document->windowControllers().first());
    window->window()->activateWindow();
    // Activation reaches the router through the event loop, so events must be handled until it
    // names this window as the main one; only then is the panel used.
    waitUntil([&] { return HXActionRouter::sharedRouter().mainWindow() == window->window(); });
    FindAndReplaceController panel;
    panel.findWhatView()->setPlainText(u"apple"_s);
    panel.replaceWithView()->setPlainText(u"pear"_s);
    QElapsedTimer timer;
    timer.start();
    panel.replaceAll();
    const double seconds = timer.nsecsElapsed() / 1e9;
    // Index 99999 is the last of the 100,000 records, so finding the new word there shows that the
    // replacing did not stop early.
    const bool replaced = window->recordAtIndex(99999)->textString().contains(u"pear"_s);
    std::printf("replace all from the panel over 100,000 records: %.2f s (goal < 2 s)%s\n", seconds,
        replaced ? "" : ", but nothing was replaced");
    ok = ok && seconds < 2 && replaced;
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; });
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    return ok ? 0 : 1;
}
