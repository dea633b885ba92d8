// The application's own commands: the find panels, New Datafile, the Services and the progress sheet.

#include "MainController.h"

#include "controllers/HXProgressPump.h"

#include "editor/FindAndReplaceController.h"
#include "editor/MultiFileFindController.h"

#include <QWhatsThis>

#include <chrono>
#include <future>

void MainController::addCommandHandlers()
{
    addActionHandler(QStringLiteral("startFindAndReplace:"), [this](QAction *) { startFindAndReplace(); });
    addActionHandler(QStringLiteral("startMultiFileFind:"), [this](QAction *) { startMultiFileFind(); });
    addActionHandler(QStringLiteral("newDatafile:"), [this](QAction *) { newDatafile(); });
    // Context help: the help book opens as the mode begins (HXApplication reports it). No control here
    // has a text of its own to show, so the mode ends at once and the next click is not swallowed.
    addActionHandler(QStringLiteral("enterWhatsThisMode:"), [](QAction *) {
        QWhatsThis::enterWhatsThisMode();
        QWhatsThis::leaveWhatsThisMode();
    });
}

void MainController::startFindAndReplace()
{
    // Made once and kept: closing the panel only hides it.
    if (auto *panel = qobject_cast<FindAndReplaceController *>(m_frWindow.data())) {
        panel->show();
        panel->raise();
        panel->activateWindow();
        return;
    }
    auto *panel = new FindAndReplaceController;
    m_frWindow = panel;
    panel->openFindAndReplaceDialog();
}

void MainController::startMultiFileFind()
{
    if (m_mffWindow) {
        m_mffWindow->show();
        m_mffWindow->raise();
        m_mffWindow->activateWindow();
        return;
    }
    auto *window = new MultiFileFindController;
    m_mffWindow = window;
    window->openMultiFileFindDialog();
}

// New Datafile, the Services and the application's progress sheet.

#include "ServicesProvider.h"

#include "controllers/HXAlert.h"
#include "controllers/HXDocumentController.h"
#include "controllers/HXPreferencesController.h"
#include "controllers/HXSound.h"
#include "datafile/DatafileFile.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/ModifyFieldsSheetController.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXUserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

namespace {
QString expandedPath(const QString &path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}
} // namespace

void MainController::registerServices()
{
    static bool registered = false;
    if (registered)
        return;
    auto *provider = new ServicesProvider(this);
    registered = provider->registerOnSessionBus();
}

void MainController::newDatafile()
{
    auto *sheet = HXSheetController::controller<NewDatafileSheetController>();
    sheet->beginNewDatafileForWindow(nullptr, {}, this,
        [this](HXSheetController *ended, int returnCode, const QVariant &) { newDatafileDidEnd(ended, returnCode); });
}

void MainController::newDatafileDidEnd(HXSheetController *sheet, int returnCode)
{
    if (returnCode != 1)
        return;
    auto *fieldsSheet = qobject_cast<ModifyFieldsSheetController *>(sheet);
    auto &documents = HXDocumentController::sharedDocumentController();
    auto *document
        = qobject_cast<DatafileDocument *>(documents.openUntitledDocumentOfType(DatafileFile::TypeName, false));
    if (!document)
        return;
    auto *window = document->windowControllers().isEmpty()
        ? nullptr
        : qobject_cast<EditorWindowController *>(document->windowControllers().first());
    if (!fieldsSheet || !document->settings() || !window) {
        // An untitled datafile nobody can see would only come back as a question at quit.
        document->close();
        HXAlert::runModal(HXAlert::Warning, text("The new datafile could not be made."),
            text("Its field list or settings were missing. Please try New Datafile again."), text("OK"));
        return;
    }
    document->settings()->setFields(fieldsSheet->fields());
    window->setTextFontToDefault();
    HXNotificationCenter::defaultCenter().post(QStringLiteral("DatafileFieldFormatChangedNotification"), document);
    window->addRecord();
    document->showWindows();
    document->setOpenedReadOnly(false);
    document->saveDocument();
}

bool MainController::openPreferredServicesDatafile(const QString &path, QString *error)
{
    if (path.isEmpty()) {
        HXSound::beep();
        if (QWidget *front = QApplication::activeWindow())
            front->raise();
        showPreferences();
        if (HXPreferencesController::hasSharedInstance())
            HXPreferencesController::sharedInstance().selectPreferencePaneByIdentifier(
                QStringLiteral("com.quarl.QuarlDesk.Tapbox"));
        if (error)
            *error = text("No preferred datafile is set for this Service. Choose one in the Services preferences.");
        return false;
    }
    QString reason;
    const QString expanded = expandedPath(path);
    HXDocument *document
        = HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(expanded, true, &reason);
    if (!document) {
        // No alert: the caller is answered at once, with the reason (a modal alert would hold its reply).
        if (error)
            *error = text("The datafile “%1” could not be opened: %2").arg(expanded, reason);
        return false;
    }
    return true;
}

bool MainController::runService(const QString &preferenceKey, const QMimeData *pasteboard,
    const std::function<bool(EditorWindowController *, const QMimeData *)> &operation, QString *error)
{
    const QString path = HXUserDefaults::standardUserDefaults().stringForKey(preferenceKey);
    if (!openPreferredServicesDatafile(path, error)) {
        playFailureSound();
        return false;
    }
    // By the file itself, not the spelling of its path: a link or a doubled slash names it too.
    HXDocument *document = HXDocumentController::sharedDocumentController().documentForFileName(expandedPath(path));
    EditorWindowController *window = document && !document->windowControllers().isEmpty()
        ? qobject_cast<EditorWindowController *>(document->windowControllers().first())
        : nullptr;
    if (!window || !window->window()) {
        if (error)
            *error = text("The datafile “%1” is not open.").arg(expandedPath(path));
        playFailureSound();
        return false;
    }
    window->window()->show();
    window->window()->raise();
    window->window()->activateWindow();
    if (!operation(window, pasteboard)) {
        if (error)
            *error = text("The datafile “%1” took no new record (it may be a clone, synchronising, or the "
                          "Service had nothing to add).")
                         .arg(expandedPath(path));
        playFailureSound();
        return false;
    }
    playSuccessSound();
    return true;
}

bool MainController::addToPreferred(const QMimeData *pasteboard, QString *error)
{
    return runService(
        QStringLiteral("PreferredServicesDatafilePath"), pasteboard,
        [](EditorWindowController *window, const QMimeData *data) { return window->addRecordWithPasteboard(data); },
        error);
}

bool MainController::addToPreferredWithURL(const QString &address, const QString &title, QString *error)
{
    // The caller hands its page itself: an address that strict parsing refuses, or one without a
    // scheme, is no page, and the datafile is not even opened.
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid() || url.scheme().isEmpty()) {
        if (error)
            *error = text("“%1” is not a web address.").arg(address);
        playFailureSound();
        return false;
    }
    return runService(
        QStringLiteral("PreferredServicesDatafilePathForURLs"), nullptr,
        [address, title](
            EditorWindowController *window, const QMimeData *) { return window->addRecordWithWebPage(address, title); },
        error);
}

void MainController::playSuccessSound()
{
    HXSound::playAndWait(HXUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("SevicesSuccessSound")));
}

void MainController::playFailureSound()
{
    const quint32 id
        = HXSound::start(HXUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("SevicesFaliureSound")));
    if (!id)
        return;
    QThread::msleep(12 * 1000 / 60); // 12 ticks
    HXSound::stop(id);
}

void MainController::startIndeterminateProgressPanel(const QString &message)
{
    if (!m_progressPanel) {
        auto *panel = new QDialog(nullptr);
        panel->setObjectName(QStringLiteral("progressPanel"));
        panel->setWindowTitle(QCoreApplication::applicationName());
        panel->setAccessibleName(panel->windowTitle());
        auto *layout = new QVBoxLayout(panel);
        m_progressMessage = new QLabel(panel);
        m_progressMessage->setTextFormat(Qt::PlainText);
        m_progressMessage->setMinimumWidth(320);
        m_progressBar = new QProgressBar(panel);
        m_progressBar->setTextVisible(false);
        layout->addWidget(m_progressMessage);
        layout->addWidget(m_progressBar);
        m_progressPanel = panel;
    }
    m_progressMessage->setText(message);
    m_progressBar->setRange(0, 0); // indeterminate
    m_progressPanel->setWindowModality(Qt::ApplicationModal);
    m_progressPanel->show();
    m_progressPump = std::make_unique<HXProgressPump>();
    m_progressPump->pumpNow(); // on the screen before the work begins
}

void MainController::incrementProgressPanel(const QString &message)
{
    if (!m_progressPanel)
        return;
    m_progressMessage->setText(message);
    // The new message is painted at once; the rest waits for the next delivery of events.
    m_progressMessage->repaint();
    keepProgressPanelPainted();
}

void MainController::keepProgressPanelPainted()
{
    // Painted at once as well: under a window manager its queued updates did not always reach the
    // screen between two increments.
    if (m_progressPump && m_progressPump->poll() && m_progressPanel)
        m_progressPanel->repaint();
}

void MainController::runKeepingProgressPanelPainted(const std::function<void()> &work)
{
    if (!m_progressPump) {
        work();
        return;
    }
    std::future<void> done = std::async(std::launch::async, work);
    while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        keepProgressPanelPainted();
    done.get();
}

void MainController::endIndeterminateProgressPanel()
{
    m_progressPump.reset();
    if (!m_progressPanel)
        return;
    m_progressBar->setRange(0, 1);
    m_progressPanel->hide();
}
