#pragma once

#include "HXActionRouter.h"
#include "HXApplication.h"

#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class QAction;

/// The application controller's base: the fully-started flag, the shared defaults and the
/// preference-version hook, the minimum-system check, the launch and quit sequences with their
/// hooks, the quit confirmation, the first software-update timer, Check for Updates, Preferences and
/// the Help commands. The application object's delegate; reach it through `mainController()`.
class HXSharedController : public QObject, public HXResponder
{
    Q_OBJECT

public:
    explicit HXSharedController(QObject *parent = nullptr);
    ~HXSharedController() override;

    /// The application's delegate (the application controller); without an HXApplication delegate,
    /// the controller initialised last.
    static HXSharedController *mainController();

    /// The creation steps: defaults, preference upgrade, update defaults, the minimum-system check,
    /// the "CheckForUpdates" observer. Call once, right after construction.
    virtual void init();

    /// The dictionary registered at creation: SharedConfirmQuit = NO.
    virtual QVariantMap defaultPreferences();
    void upgradePreferences();
    /// Migrates stored preferences from `version` and answers the new version; here: 0, no change.
    virtual qint64 upgradePreferencesFromVersion(qint64 version);

    /// Before the files named at launch are opened.
    virtual void applicationWillFinishLaunching() { }
    /// Opens the files named at launch as documents; answers how many opened. A file that cannot be
    /// opened is reported in an alert.
    virtual int applicationOpenFiles(const QStringList &files);
    /// The launch sequence: the first update timer, `finishLaunchingStuff()`, then fully started.
    virtual void applicationDidFinishLaunching();
    virtual void finishLaunchingStuff() { }

    /// The quit decision: at once before the launch has finished or when the quit question is
    /// empty; otherwise the quit confirmation (skipped while SharedConfirmQuit is off).
    virtual HXApplication::TerminateReply applicationShouldTerminate();
    void quitConfirmationDidEnd(int returnCode);
    virtual void finishQuittingStuff() { }
    /// The last step before the loop ends.
    virtual void applicationWillTerminate() { }

    virtual bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    virtual bool applicationShouldOpenUntitledFile() { return true; }
    virtual bool applicationShouldHandleReopen(bool hasVisibleWindows) { return !hasVisibleWindows; }
    virtual void applicationDidBecomeActive() { }

    /// The product number of the fallback update addresses.
    virtual QString productNumberString() const { return QStringLiteral("0"); }
    /// Refuses to run on a system older than the minimum; here the system version cannot be read,
    /// which counts as the newest system.
    void terminatePolitelyIfNotAbleToRun();

    /// Check for Updates: a menu item asks with kind 9, a toolbar item 8, anything else 7.
    void checkForUpdates(QObject *sender);
    /// Opens the preferences window (through the handler the preferences window installs; the
    /// command is disabled until then).
    void showPreferences();
    static void setShowPreferencesHandler(std::function<void()> handler);

    /// The Help commands.
    void helpGuide();
    /// Opens a page of the help book (the front page for none); where no program can show it, an
    /// alert on `window` (the active window for none) names the page's file. Answers whether it opened.
    static bool showHelpPage(const QString &page = QString(), QWidget *window = nullptr);
    void helpAppSite();
    void helpEmail();
    void helpStartPage();
    void helpFeedback();
    static QString productWebAddress();
    static QString supportMailAddress();

    /// Menu validation: every item is enabled here, but Preferences and Check for Updates while
    /// there is nothing behind them.
    virtual bool validateMenuItem(QAction *item);
    bool validateUserInterfaceItem(QAction *item) override { return validateMenuItem(item); }

    bool fullyStarted() const { return m_fullyStarted; }
    void setFullyStarted(bool started) { m_fullyStarted = started; }

    /// The application-icon animation; without frames (none are supplied) it leaves the icon alone.
    void startDockIconAnimation();
    void animateDockIcon();
    void finishDockIconAnimation();
    void changeSplashProgress(double progress);
    void setDockIconAnimationFrames(const QList<QIcon> &frames) { m_dockIconAnimationArray = frames; }

private:
    bool m_fullyStarted = false;
    int m_dockIconAnimation = 0;
    QDateTime m_dockIconDate;
    QList<QIcon> m_dockIconAnimationArray;
};
