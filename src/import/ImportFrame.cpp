/*
 * Gives the importers their common steps around the actual reading of records. Before an import it
 * finds or creates the destination, checks that it may take records and reads the source text,
 * showing a report when there is none. Afterwards it tidies the destination, shows its first
 * record and saves a new datafile. The one piece of state kept here is a pointer to the last
 * empty-import report, which the saving step uses to wait until the user has read it.
 */
#include "ImportFrame.h"

#include "ImportWindow.h"

#include "categories/HXFileManagerCategories.h"
#include "categories/HXTextReading.h"
#include "controllers/HXActionRouter.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/DatafileWriter.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "platform/HXNotificationCenter.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTextCharFormat>
#include <QTextEdit>

namespace ImportFrame {

ImportWindow *frontDatafile()
{
    return ImportWindow::forWindow(HXActionRouter::sharedRouter().mainWindow());
}

ImportWindow *createNewImportedDatafile(const QStringList &names, const QString &textName)
{
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openUntitledDocumentOfType(DatafileFile::TypeName, false));
    if (!document)
        return nullptr;
    DatafileSettingsData *settings = document->settings();
    if (!names.isEmpty())
        settings->setFields(DatafileDocument::arrayForFieldNames(names));
    HXNotificationCenter &center = HXNotificationCenter::defaultCenter();
    const QString formatChanged = QStringLiteral("DatafileFieldFormatChangedNotification");
    // Posted here for the new fields and again below, once the text's name and the first record
    // are in place.
    center.post(formatChanged, document);
    ImportWindow *window = ImportWindow::of(document->windowControllers().value(0));
    if (window)
        window->setTextFontToDefault();
    if (!textName.isEmpty())
        settings->setTextName(textName);
    // The record is added after the fields are set, so it starts out with the datafile's final
    // fields.
    if (window)
        window->addRecord();
    center.post(formatChanged, document);
    document->showWindows();
    document->setOpenedReadOnly(false);
    if (window && window->mainWindow())
        window->mainWindow()->activateWindow();
    return window;
}

bool mayTakeRecords(const ImportWindow *window)
{
    // A datafile whose exchange is under way (from Synchronize until the phone's answer, or until its
    // conflict window ends) takes no records: they would go into the copy being sent, or be merged over.
    if (!window || window->isClone() || window->nowSyncing())
        return false;
    DatafileDocument *document = window->datafileDocument();
    return document && document->writer()->mayBegin(DatafileWriter::Writing::Import) && !document->openedReadOnly()
        && !document->lockedByAnotherCopy();
}

namespace {
/// The empty-import report while it is shown.
QPointer<QMessageBox> &shownReport()
{
    // The pointer turns null by itself when the message box is deleted, so a later caller can test
    // it without knowing whether the report still exists.
    static QPointer<QMessageBox> report;
    return report;
}
} // namespace

void showEmptyImportReport()
{
    // With no report function installed nothing is shown, and the remembered pointer keeps its
    // earlier value.
    if (const auto show = ImportWindow::reports().emptyImport)
        shownReport() = show();
}

void showCannotReadAlert(const QString &path, const QString &reason)
{
    if (const auto show = ImportWindow::reports().cannotRead)
        show(path, reason);
}

std::optional<QString> readTextSource(const QString &path)
{
    HXTextReading::ReadFailure failure = HXTextReading::ReadFailure::None;
    int error = 0;
    std::optional<QString> content = HXTextReading::readFile(path, &failure, &error);
    if (content && !content->isEmpty())
        return content;
    // A file that was read but is empty has no read failure, so it gets the empty-import report. A
    // caller that receives nullopt need not report anything itself.
    if (failure == HXTextReading::ReadFailure::CannotRead && HXFileManagerCategories::isReportedReadError(error))
        showCannotReadAlert(path, HXFileManagerCategories::readErrorText(error));
    else
        showEmptyImportReport();
    return std::nullopt;
}

bool refusedPermission(const QString &path)
{
    const int error = HXFileManagerCategories::regularFileReadError(path);
    // Other errors, such as a missing file, answer false without an alert and are left to the
    // caller.
    if (!HXFileManagerCategories::isPermissionError(error))
        return false;
    showCannotReadAlert(path, HXFileManagerCategories::readErrorText(error));
    return true;
}

std::shared_ptr<RecordData> addImportedRecord(ImportWindow *target)
{
    return target->writer()->addImportedRecord();
}

void storeValues(RecordData &record, const QVariantList &fields, const QList<QStringView> &values)
{
    DatafileWriter::storeValues(record, fields, values);
}

void resetFreeformTextView(ImportWindow *target)
{
    QTextEdit *view = target->freeformTextView();
    if (!view)
        return;
    // A default format carries no bold, colour or other styling, so only the font set below
    // remains for what is typed next.
    QTextCharFormat plain;
    if (DatafileSettingsData *settings = target->settings())
        plain.setFont(settings->textFont());
    view->setCurrentCharFormat(plain);
    // AlignAbsolute keeps the text at the left even in a right-to-left layout, where AlignLeading
    // alone would put it at the right.
    view->setAlignment(Qt::AlignLeading | Qt::AlignAbsolute);
}

void finishImport(ImportWindow *target, bool merge, bool markFirst)
{
    // The change mark and the find position are set once in either case; `markFirst` only decides
    // whether that comes before or after the navigation.
    if (markFirst) {
        target->setDatafileChanged();
        target->setLastHitField(-1);
    }
    target->writer()->finishImport(merge, target->writerObserver());
    target->goToFirstRecord();
    target->goToNextRecord();
    target->goToFirstRecord();
    if (!markFirst) {
        target->setDatafileChanged();
        target->setLastHitField(-1);
    }
}

void bringToFrontAndSave(ImportWindow *target)
{
    // After an import that made nothing, the report is read first and the save panel follows it.
    if (QMessageBox *report = shownReport(); report && report->isVisible()) {
        // The box is already hidden when it emits finished, so the second call passes the test
        // above and saves. The window is held weakly because it may close while the report is
        // open, and the single-shot connection keeps one report from saving twice.
        QObject::connect(
            report, &QDialog::finished, report,
            [window = QPointer<ImportWindow>(target)] {
                if (window)
                    bringToFrontAndSave(window);
            },
            Qt::SingleShotConnection);
        // Control returns at once, so a caller cannot take the datafile as saved when this
        // function comes back.
        return;
    }
    if (QMainWindow *window = target->mainWindow()) {
        window->raise();
        window->activateWindow();
    }
    if (DatafileDocument *document = target->datafileDocument())
        document->saveDocument();
}

} // namespace ImportFrame
