#include "ImportFrame.h"

#include "categories/HXFileManagerCategories.h"
#include "categories/HXTextReading.h"
#include "controllers/HXActionRouter.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTextCharFormat>
#include <QTextEdit>

namespace ImportFrame {

EditorWindowController *frontDatafile()
{
    return EditorWindowController::controllerForWindow(HXActionRouter::sharedRouter().mainWindow());
}

bool mayTakeRecords(const EditorWindowController *window)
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
    static QPointer<QMessageBox> report;
    return report;
}
} // namespace

void showEmptyImportReport()
{
    shownReport() = EditorWindowController::showEmptyImportReport();
}

void showCannotReadAlert(const QString &path, const QString &reason)
{
    EditorWindowController::showCannotReadAlert(path, reason);
}

std::optional<QString> readTextSource(const QString &path)
{
    HXTextReading::ReadFailure failure = HXTextReading::ReadFailure::None;
    int error = 0;
    std::optional<QString> content = HXTextReading::readFile(path, &failure, &error);
    if (content && !content->isEmpty())
        return content;
    if (failure == HXTextReading::ReadFailure::CannotRead && HXFileManagerCategories::isReportedReadError(error))
        showCannotReadAlert(path, HXFileManagerCategories::readErrorText(error));
    else
        showEmptyImportReport();
    return std::nullopt;
}

bool refusedPermission(const QString &path)
{
    const int error = HXFileManagerCategories::regularFileReadError(path);
    if (!HXFileManagerCategories::isPermissionError(error))
        return false;
    showCannotReadAlert(path, HXFileManagerCategories::readErrorText(error));
    return true;
}

std::shared_ptr<RecordData> addImportedRecord(EditorWindowController *target)
{
    return target->writer()->addImportedRecord();
}

void storeValues(RecordData &record, const QVariantList &fields, const QList<QStringView> &values)
{
    DatafileWriter::storeValues(record, fields, values);
}

void resetFreeformTextView(EditorWindowController *target)
{
    QTextEdit *view = target->freeformTextView();
    if (!view)
        return;
    QTextCharFormat plain;
    if (DatafileSettingsData *settings = target->settings())
        plain.setFont(settings->textFont());
    view->setCurrentCharFormat(plain);
    view->setAlignment(Qt::AlignLeading | Qt::AlignAbsolute);
}

void finishImport(EditorWindowController *target, bool merge, bool markFirst)
{
    if (markFirst) {
        target->setDatafileChanged();
        target->setLastHitField(-1);
    }
    target->writer()->finishImport(merge, target);
    target->goToFirstRecord();
    target->goToNextRecord();
    target->goToFirstRecord();
    if (!markFirst) {
        target->setDatafileChanged();
        target->setLastHitField(-1);
    }
}

void bringToFrontAndSave(EditorWindowController *target)
{
    // After an import that made nothing, the report is read first and the save panel follows it.
    if (QMessageBox *report = shownReport(); report && report->isVisible()) {
        QObject::connect(
            report, &QDialog::finished, report,
            [window = QPointer<EditorWindowController>(target)] {
                if (window)
                    bringToFrontAndSave(window);
            },
            Qt::SingleShotConnection);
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
