/*
 * Cuts a text file into records at a delimiter typed in the options sheet. The text is read first
 * and waits in a member while the dialog is open; the delimiter is fetched after the confirmation,
 * so the last typed state counts. Each piece then becomes one record's text in a new datafile or
 * the front one, and the number made decides between finishing the import and reporting it empty.
 */
#include "ImportCustomDelimitedController.h"

#include "ImportWindow.h"

#include "ImportFrame.h"
#include "controllers/HXDocumentController.h"
#include "controllers/HXProgressPump.h"
#include "datafile/DatafileWriter.h"
#include "datafile/RecordData.h"
#include "formats/DelimitedText.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

namespace {
QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}
} // namespace

void ImportCustomDelimitedController::setup()
{
    ImportOptionsSheetController::setup();
    m_delimiterText = outlet<QPlainTextEdit>("delimiterText");
    // The filter gets the view's keys before the view does; without it, the text view would be
    // offered Ctrl+Return first.
    if (m_delimiterText)
        m_delimiterText->installEventFilter(this);
}

bool ImportCustomDelimitedController::eventFilter(QObject *watched, QEvent *event)
{
    // Return types a line break into the delimiter; Ctrl+Return confirms from anywhere.
    if (watched == m_delimiterText && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Tests just the Control bit, so further modifiers do not matter, and accepts the keypad's
        // Enter too. A plain Return fails the test and goes on to the view as text.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
            okay();
            // Swallows the key, so the delimiter gains no line break as the sheet is confirmed.
            return true;
        }
    }
    return ImportOptionsSheetController::eventFilter(watched, event);
}

QString ImportCustomDelimitedController::delimiterText() const
{
    return m_delimiterText ? m_delimiterText->toPlainText() : QString();
}

void ImportCustomDelimitedController::importCustomDelimitedFile(QObject *sender)
{
    HXOpenPanelRequest request;
    request.title = text("Select a Custom-delimited File to Import");
    request.extensions = QStringList { QStringLiteral("text"), QStringLiteral("txt") };
    request.allowsMultipleSelection = false;
    const QStringList chosen = HXDocumentController::runOpenPanel(request);
    if (chosen.isEmpty())
        return;
    importCustomDelimitedFileAtPath(sender, chosen.first());
}

void ImportCustomDelimitedController::importCustomDelimitedFileAtPath(QObject *sender, const QString &path)
{
    // Reading comes before the dialog: without content there is nothing to set options for, and no
    // sheet opens.
    const std::optional<QString> content = ImportFrame::readTextSource(path);
    if (!content)
        return;
    m_plainTextFileContent = *content;
    beginImportDialog(sender, nullptr, [](HXSheetController *sheet, int returnCode, const QVariant &) {
        static_cast<ImportCustomDelimitedController *>(sheet)->importCustomDelimitedFileDidEnd(returnCode);
    });
    // Done after the dialog has begun. With the former delimiter selected, typing replaces it,
    // while confirming at once uses it again.
    if (m_delimiterText) {
        m_delimiterText->setFocus();
        m_delimiterText->selectAll();
    }
}

void ImportCustomDelimitedController::importCustomDelimitedFileDidEnd(int returnCode)
{
    // Takes the text out of the member before any return, so a cancelled import releases it too.
    const QString content = std::exchange(m_plainTextFileContent, QString());
    if (returnCode != OkayReturn)
        return;
    const bool createNew = createNewIsOn();
    ImportWindow *target
        = createNew ? ImportFrame::createNewImportedDatafile(QStringList(), QString()) : frontDatafile();
    if (!target)
        return;

    // The import holds the writer: no exchange starts while it runs.

    const DatafileWriter::Hold importing(target->writer(), DatafileWriter::Writing::Import);

    target->startIndeterminateProgressPanel(text("Importing..."));
    ImportFrame::resetFreeformTextView(target);
    const QString delimiter = delimiterText();
    int made = 0;
    HXProgressPump pump; // the window and its sheet stay painted
    // The pieces are views that own no characters: content has to outlive the loop, and toString()
    // makes the copy the record gets.
    for (QStringView piece : DelimitedText::customPieces(content, delimiter)) {
        pump.poll();
        std::shared_ptr<RecordData> record = ImportFrame::addImportedRecord(target);
        record->setTextString(piece.toString());
        record->modified();
        ++made;
    }
    // Counting the records made, not the pieces expected, covers the empty file too. With none
    // made, the target exists already and gets a record through addRecord(), without being
    // finished or saved here.
    if (made > 0) {
        ImportFrame::finishImport(target, mergeIntoCurrentIsOn());
        target->endIndeterminateProgressPanel();
        if (createNew)
            ImportFrame::bringToFrontAndSave(target);
    } else {
        target->endIndeterminateProgressPanel();
        ImportFrame::showEmptyImportReport();
        target->addRecord();
    }
}
