/*
 * Prepares and clears the surroundings of import tests that run on real editor windows. The
 * document type, window class, alert answer and action router are installed once; init() then
 * gives a test its own temporary folder and a save hook that records each path it hands out.
 * openDatafile() and writeFile() put their files into that folder, so init() has to run before
 * them. cleanup() dismisses alerts and sheets before it closes the documents, and clears the hook
 * last.
 */
#include "importwindow_helpers.h"

#include "controllers/HXActionRouter.h"
#include "controllers/HXDocumentController.h"
#include "controllers/HXSheetController.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "platform/HXPropertyList.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTest>

namespace ImportWindowTest {

QMessageBox *shownAlert()
{
    // allWidgets() also lists hidden widgets, so a dismissed box that still exists is passed over
    // by the visibility test.
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

Rows recordRows(EditorWindowController *window)
{
    Rows rows;
    const QVariantList fields = window->settings()->fields();
    for (int i = 0; i < window->catalog()->countSelected(); ++i) {
        const std::shared_ptr<RecordData> record = window->recordAtIndex(i);
        QStringList row;
        for (const QVariant &field : fields)
            row.append(record->fieldValue(field.toMap().value(QStringLiteral("Identifier")).toString()));
        // The text is appended even when empty, so with three fields a row has four cells.
        row.append(record->textString());
        rows.append(row);
    }
    return rows;
}

EditorWindowController *editor(HXDocument *document)
{
    // value(0) gives null for a document without windows, and the cast passes null on.
    return document ? dynamic_cast<EditorWindowController *>(document->windowControllers().value(0)) : nullptr;
}

EditorWindowController *newestEditor()
{
    const QList<EditorWindowController *> all = EditorWindowController::allControllers();
    return all.isEmpty() ? nullptr : all.last();
}

void Windows::initTestCase(QObject *owner)
{
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; });
    HXActionRouter::sharedRouter().route(new QAction(owner));
}

void Windows::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_savedTo.clear();
    HXDocumentController::setSavePanelHook([this](const HXSavePanelRequest &) {
        // The number is the count before the append: imported-0.qmx, then imported-1.qmx, so two
        // saves in one test get different files.
        const QString path = m_dir->filePath(QStringLiteral("imported-%1.qmx").arg(m_savedTo.size()));
        m_savedTo.append(path);
        return path;
    });
}

void Windows::cleanup()
{
    // done() hides the box, so the next search no longer finds it and the loop ends.
    while (QMessageBox *box = shownAlert())
        box->done(0);
    for (HXSheetController *sheet : HXSheetController::pool())
        if (sheet->isVisible())
            sheet->cancel();
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    // Objects released with deleteLater() go now; otherwise they would live on into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The hook captures this object, so it must not stay installed beyond it.
    HXDocumentController::setSavePanelHook({});
}

DatafileDocument *Windows::openDatafile(const QVariantMap &settings)
{
    QVariantMap root = HXPropertyList::readFile(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx")).toMap();
    QVariantMap merged = root.value(QStringLiteral("Settings")).toMap();
    // The merge is one level deep: a given key replaces the fixture's whole value for that key.
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
        merged.insert(it.key(), it.value());
    root.insert(QStringLiteral("Settings"), merged);
    const QString path = m_dir->filePath(QStringLiteral("front.qmx"));
    if (!HXPropertyList::writeFile(path, root))
        return nullptr;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true));
    if (document && document->windowForSheet()) {
        document->windowForSheet()->activateWindow();
        if (!QTest::qWaitForWindowActive(document->windowForSheet()))
            qWarning("window not active");
    }
    return document;
}

DatafileDocument *Windows::openDatafileWithFields(const QStringList &names)
{
    return openDatafile({ { QStringLiteral("Fields"), DatafileDocument::arrayForFieldNames(names) } });
}

QString Windows::writeFile(const QString &name, const QByteArray &content) const
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    // A short write counts as a failure too. QFile creates no folders, so one named in `name` must
    // exist already.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return path;
}

} // namespace ImportWindowTest
