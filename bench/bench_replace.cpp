// Replace all over 100,000 records in a real editor window (offscreen), behind its progress sheet:
// opens a generated datafile, replaces a word found in every record's text and in one field, and
// prints the time of the replacement alone.
#include "controllers/HXDocumentController.h"
#include "datafile/RecordData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorSearchController.h"
#include "editor/EditorWindowController.h"
#include "platform/HXPropertyList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMessageBox>
#include <QTemporaryDir>

#include <cstdio>

// Builds a datafile as nested maps, writes it to a temporary directory and opens it through the
// shared document controller, so the replacement runs on the window that the document itself was
// given. The document type and the window class are registered before the opening. Building,
// writing and opening all lie outside the timer. The exit code reflects the number of changes and
// a failure to write or open; a time over the goal shows only in the printed line.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; }); // Don't Save

    const int recordCount = 100000;
    QVariantList fields;
    QStringList identifiers;
    for (int f = 0; f < 10; ++f) {
        // The number is padded with zeros to twelve digits, so f = 3 gives
        // F0000000-0000-4000-8000-000000000003.
        identifiers.append(QStringLiteral("F0000000-0000-4000-8000-%1").arg(f, 12, 10, QLatin1Char('0')));
        fields.append(QVariantMap { { QStringLiteral("Identifier"), identifiers.last() },
            { QStringLiteral("Name"), QStringLiteral("Field %1").arg(f) }, { QStringLiteral("Width"), 150.0 } });
    }
    QVariantMap records;
    for (int i = 0; i < recordCount; ++i) {
        auto record = RecordData::record();
        for (int f = 0; f < 10; ++f)
            record->fields().insert(identifiers.at(f),
                f == 3 ? QStringLiteral("dolor street %1").arg(i) : QStringLiteral("value %1 %2").arg(f).arg(i));
        record->setTextString(QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do "
                                             "eiusmod tempor incididunt ut labore et dolore magna aliqua. %1")
                                  .arg(i));
        records.insert(record->identifier(), record->dictionary());
    }
    const QVariantMap root { { QStringLiteral("Settings"), QVariantMap { { QStringLiteral("Fields"), fields } } },
        { QStringLiteral("Records"), records } };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("replace.qmx"));
    if (!HXPropertyList::writeFile(path, root)) {
        std::fprintf(stderr, "could not write the datafile\n");
        return 1;
    }
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error));
    // A null document, an empty controller list (value(0) then gives null) and a controller of
    // another class all end in the one null check below.
    auto *window = document ? dynamic_cast<EditorWindowController *>(document->windowControllers().value(0)) : nullptr;
    if (!window) {
        std::fprintf(stderr, "could not open the datafile: %s\n", qPrintable(error));
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    // Each record should yield three changes: "dolor" and the first five letters of "dolore" in
    // its text, and the "dolor" in field 3.
    const int changes = window->searchController()->replaceAll(QStringLiteral("dolor"), QStringLiteral("pain"), window,
        false, false, EditorSearchEngine::ScopeEverything, false);
    const double ms = timer.nsecsElapsed() / 1e6;
    std::printf("replace all over %d records: %d changes in %.0f ms (goal < 2000 ms)\n", recordCount, changes, ms);
    // Message boxes still under the main window are accepted before the documents are closed.
    for (QMessageBox *box : window->mainWindow()->findChildren<QMessageBox *>())
        box->accept();
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    // For 100,000 records exactly 300,000 changes count as success, so a missed or doubled
    // replacement fails the run.
    return changes == 3 * recordCount ? 0 : 1;
}
