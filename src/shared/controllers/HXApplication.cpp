#include "HXApplication.h"

#include "HXAlert.h"
#include "HXDocumentController.h"
#include "HXSharedController.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXSystemLog.h"
#include "views/HXAccessibleItemView.h"
#include "views/HXApplicationStyle.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The self-pipe: the signal handler only writes a byte; the event loop does the rest.
int signalFds[2] = { -1, -1 };
// A request to end (kill), Ctrl+C in the terminal that started the program, and that terminal
// closing: each quits as the Quit command does, so held lock files do not outlive the process.
constexpr int quitSignals[] = { SIGTERM, SIGINT, SIGHUP };

void handleSignal(int signalNumber)
{
    const char byte = char(signalNumber);
    if (signalFds[0] >= 0) {
        const ssize_t written = ::write(signalFds[0], &byte, 1);
        (void)written;
    }
}
// Qt 6.4's text views crash when they paste a clipboard that holds nothing (X11 answers an empty
// one when no program owns it, as after the program that copied has quit): such a paste is dropped.
bool pastesNothing(QObject *receiver, const QKeyEvent *key)
{
    if ((!qobject_cast<QTextEdit *>(receiver) && !qobject_cast<QPlainTextEdit *>(receiver))
        || !key->matches(QKeySequence::Paste))
        return false;
    QClipboard *clipboard = QGuiApplication::clipboard();
    const bool selection = clipboard->supportsSelection() && key->key() == Qt::Key_Insert
        && key->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
    const QMimeData *data = clipboard->mimeData(selection ? QClipboard::Selection : QClipboard::Clipboard);
    return !data || data->formats().isEmpty();
}
} // namespace

HXApplication::HXApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setQuitOnLastWindowClosed(false);
    HXApplicationStyle::install();
    // Tables and lists tell a screen reader only what is on the screen.
    HXAccessibleItemView::install();
    installEventFilter(this);
    installSignalHandlers();
    connect(this, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        if (manager.allowsInteraction())
            terminate(this);
    });
    connect(this, &QCoreApplication::aboutToQuit, this, [this] { removeHeldLockFiles(); });
    connect(this, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && m_delegate)
            m_delegate->applicationDidBecomeActive();
    });
}

HXApplication::~HXApplication()
{
    removeHeldLockFiles();
    if (signalFds[0] >= 0) {
        for (int signalNumber : quitSignals)
            std::signal(signalNumber, SIG_DFL);
        ::close(signalFds[0]);
        ::close(signalFds[1]);
        signalFds[0] = signalFds[1] = -1;
    }
}

HXApplication *HXApplication::sharedApplication()
{
    return qobject_cast<HXApplication *>(QCoreApplication::instance());
}

void HXApplication::setDelegate(HXSharedController *delegate)
{
    m_delegate = delegate;
}

HXSharedController *HXApplication::delegate() const
{
    return m_delegate.data();
}

QStringList HXApplication::filesFromArguments(const QStringList &arguments)
{
    QStringList files;
    bool options = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (options && argument == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (options && argument.startsWith(QLatin1Char('-')))
            continue;
        files.append(argument);
    }
    return files;
}

void HXApplication::finishLaunching(const QStringList &files)
{
    const int quitsBefore = m_terminationCount;
    if (m_delegate)
        m_delegate->applicationWillFinishLaunching();
    bool opened = false;
    if (m_delegate && !files.isEmpty())
        opened = m_delegate->applicationOpenFiles(files) > 0;
    if (!opened && files.isEmpty() && m_delegate && m_delegate->applicationShouldOpenUntitledFile())
        HXDocumentController::sharedDocumentController().newDocument();
    if (m_delegate)
        m_delegate->applicationDidFinishLaunching();
    // A quit that went through during the launch (a signal while its first question showed) ended only
    // that question's loop: the main loop, not yet running then, ends as soon as it starts.
    if (m_terminationCount != quitsBefore)
        QMetaObject::invokeMethod(this, [this] { exit(0); }, Qt::QueuedConnection);
}

void HXApplication::terminate(QObject *)
{
    if (m_terminating)
        return;
    m_terminating = true;
    if (!HXDocumentController::sharedDocumentController().reviewUnsavedDocumentsForQuit()) {
        m_terminating = false;
        return;
    }
    askDelegate();
}

void HXApplication::askDelegate()
{
    if (!m_delegate) {
        finishTerminating();
        return;
    }
    m_earlyReply = -1;
    m_inShouldTerminate = true;
    const TerminateReply reply = m_delegate->applicationShouldTerminate();
    m_inShouldTerminate = false;
    if (reply == TerminateReply::Now) {
        finishTerminating();
    } else if (reply == TerminateReply::Cancel) {
        m_terminating = false;
    } else if (m_earlyReply >= 0) {
        // The delegate answered before it returned (the confirmation was skipped).
        const bool yes = m_earlyReply == 1;
        m_earlyReply = -1;
        replyToApplicationShouldTerminate(yes);
    }
}

void HXApplication::replyToApplicationShouldTerminate(bool shouldTerminate)
{
    if (!m_terminating)
        return;
    if (m_inShouldTerminate) {
        m_earlyReply = shouldTerminate ? 1 : 0;
        return;
    }
    if (shouldTerminate)
        finishTerminating();
    else
        m_terminating = false;
}

void HXApplication::finishTerminating()
{
    m_ending = true;
    // Each editing window runs its own closing steps (write-back, lock file) as its document closes.
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    const auto closingSteps = m_closingSteps;
    for (const ClosingSteps &entry : closingSteps)
        if (entry.owner && entry.steps)
            entry.steps();
    removeHeldLockFiles();
    if (m_delegate)
        m_delegate->applicationWillTerminate();
    emit willTerminate();
    ++m_terminationCount;
    m_terminating = false;
    exit(0);
}

void HXApplication::addClosingSteps(QObject *owner, std::function<void()> steps)
{
    m_closingSteps.append({ owner, std::move(steps) });
    if (owner)
        connect(owner, &QObject::destroyed, this,
            [this] { m_closingSteps.removeIf([](const ClosingSteps &entry) { return entry.owner.isNull(); }); });
}

void HXApplication::holdLockFile(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!m_lockFiles.contains(absolute))
        m_lockFiles.append(absolute);
}

void HXApplication::releaseLockFile(const QString &path)
{
    m_lockFiles.removeAll(QFileInfo(path).absoluteFilePath());
}

void HXApplication::removeHeldLockFiles()
{
    const QStringList held = m_lockFiles;
    m_lockFiles.clear();
    for (const QString &path : held)
        if (QFileInfo::exists(path) && !QFile::remove(path))
            HXSystemLog::log(QStringLiteral("Could not remove the lock file %1").arg(path));
}

QList<QWidget *> HXApplication::countedWindows() const
{
    QList<QWidget *> windows;
    const auto topLevels = topLevelWidgets();
    for (QWidget *w : topLevels) {
        if (!w->isVisible() || w == m_menuWindow)
            continue;
        const Qt::WindowType type = w->windowType();
        if (type != Qt::Window && type != Qt::Dialog && type != Qt::Sheet && type != Qt::Tool)
            continue;
        windows.append(w);
    }
    return windows;
}

bool HXApplication::event(QEvent *event)
{
    if (event->type() == QEvent::Quit && !m_terminating && m_terminationCount == 0) {
        // A quit request from the platform goes through the same steps as the Quit command.
        terminate(this);
        return true;
    }
    return QApplication::event(event);
}

bool HXApplication::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && pastesNothing(watched, static_cast<QKeyEvent *>(event)))
        return true;
    // Qt tells each top-level window, never the application, that context help begins and ends.
    if (event->type() == QEvent::EnterWhatsThisMode && !m_inContextHelpMode) {
        m_inContextHelpMode = true;
        HXNotificationCenter::defaultCenter().post(ContextHelpModeDidActivateNotification);
    } else if (event->type() == QEvent::LeaveWhatsThisMode) {
        m_inContextHelpMode = false;
    }
    if ((event->type() == QEvent::Hide || event->type() == QEvent::Close) && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->isWindow() && !m_lastWindowCheckQueued) {
        m_lastWindowCheckQueued = true;
        QTimer::singleShot(0, this, [this] { checkLastWindow(); });
    }
    return QApplication::eventFilter(watched, event);
}

void HXApplication::checkLastWindow()
{
    m_lastWindowCheckQueued = false;
    if (m_terminating || !m_delegate || !countedWindows().isEmpty())
        return;
    if (m_delegate->applicationShouldTerminateAfterLastWindowClosed())
        terminate(this);
}

void HXApplication::installSignalHandlers()
{
    if (signalFds[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalFds) != 0)
            return;
        for (int fd : signalFds)
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    if (!m_signalNotifier) {
        m_signalNotifier = new QSocketNotifier(signalFds[1], QSocketNotifier::Read, this);
        connect(m_signalNotifier, &QSocketNotifier::activated, this, [this] { signalReceived(); });
    }
    struct sigaction action = {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : quitSignals)
        sigaction(signalNumber, &action, nullptr);
}

void HXApplication::signalReceived()
{
    char byte = 0;
    while (::read(signalFds[1], &byte, 1) == 1) { }
    if (m_terminating) {
        // Asked again while a question is up: give up the questions, but leave no lock file behind.
        HXSystemLog::log(QStringLiteral("Terminated while quitting; unsaved changes are lost"));
        removeHeldLockFiles();
        ::_exit(0);
    }
    terminate(this);
}
