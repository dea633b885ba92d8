#pragma once

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>

class HXSharedController;
class QSocketNotifier;

/// The application object. Every way of quitting (the Quit command, the last-window rule, SIGTERM,
/// SIGINT or SIGHUP, the end of the session, closing the window that carries the menus) goes through
/// `terminate()`:
///
///  1. unsaved documents are reviewed (Save / Don't Save / Cancel; Cancel stops the quit);
///  2. the delegate's `applicationShouldTerminate()` decides, at once or later through
///     `replyToApplicationShouldTerminate()` (the quit confirmation);
///  3. every document closes without further questions, so each editing window runs its own closing
///     steps, then the other registered closing steps run and the lock files still held are removed;
///  4. the event loop ends.
///
/// The application does not quit when its last window closes; it asks its delegate instead, and
/// the window that carries the menus never counts as a window there.
class HXApplication : public QApplication
{
    Q_OBJECT

public:
    enum class TerminateReply { Now, Cancel, Later };

    HXApplication(int &argc, char **argv);
    ~HXApplication() override;

    /// The running application; none when the application object is not an HXApplication.
    static HXApplication *sharedApplication();

    void setDelegate(HXSharedController *delegate);
    HXSharedController *delegate() const;

    /// The start: the delegate's will-finish step, the files named on the command line opened as
    /// documents (an untitled document only when the delegate wants one), the did-finish step.
    void finishLaunching(const QStringList &files);
    /// The files named in `arguments` (the program name and options left out; "--" ends the options).
    static QStringList filesFromArguments(const QStringList &arguments);

    /// A request to quit (see the class note). A request while another is under way is ignored.
    void terminate(QObject *sender = nullptr);
    /// The deferred answer to `applicationShouldTerminate()`; it may come before that call returns.
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    bool isTerminating() const { return m_terminating; }
    /// How many times the quit went through to its end (the loop is then asked to exit).
    int terminationCount() const { return m_terminationCount; }
    /// True from the moment the quit has gone through its questions: the documents close and the
    /// program ends.
    bool isEnding() const { return m_ending; }

    /// Steps to run when the application quits (after the documents have closed), in the order
    /// registered; dropped when `owner` is destroyed.
    void addClosingSteps(QObject *owner, std::function<void()> steps);

    /// The lock files this process holds (network-shared datafiles). The ones still held when the
    /// process quits, or is asked to by a signal, are removed.
    void holdLockFile(const QString &path);
    void releaseLockFile(const QString &path);
    QStringList heldLockFiles() const { return m_lockFiles; }

    /// The window that carries the menus while no datafile window is open.
    void setMenuWindow(QWidget *window) { m_menuWindow = window; }
    QWidget *menuWindow() const { return m_menuWindow; }
    /// The shown top-level windows that count for the last-window rule (the menu window, popups and
    /// tool tips never do).
    QList<QWidget *> countedWindows() const;

    /// Routes SIGTERM, SIGINT and SIGHUP into `terminate()` (through a self-pipe read by the event
    /// loop). Done at construction; call again after something else has taken the signals over.
    void installSignalHandlers();

    /// The notification posted when the user enters the context-help ("What's This?") mode.
    static inline const QString ContextHelpModeDidActivateNotification
        = QStringLiteral("HXContextHelpModeDidActivateNotification");

signals:
    void willTerminate();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void askDelegate();
    void finishTerminating();
    void removeHeldLockFiles();
    void checkLastWindow();
    void signalReceived();

    QPointer<HXSharedController> m_delegate;
    QPointer<QWidget> m_menuWindow;
    bool m_terminating = false;
    bool m_inShouldTerminate = false;
    int m_earlyReply = -1;
    int m_terminationCount = 0;
    bool m_ending = false;
    bool m_lastWindowCheckQueued = false;
    bool m_inContextHelpMode = false;
    struct ClosingSteps
    {
        QPointer<QObject> owner;
        std::function<void()> steps;
    };
    QList<ClosingSteps> m_closingSteps;
    QStringList m_lockFiles;
    QSocketNotifier *m_signalNotifier = nullptr;
};
