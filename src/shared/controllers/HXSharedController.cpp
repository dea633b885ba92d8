/*
 * Carries the application from creation through launch to quit, and gives the shared menu commands
 * their code. The constructor only ties action names to methods; init() must follow, because it
 * registers the default settings, migrates old ones and starts listening for update requests.
 * Launch ends by setting the fully-started flag, and the quit decision reads that flag: before it
 * is set the application quits without a question, afterwards the answer arrives later through
 * quitConfirmationDidEnd(). The icon animation has no timer of its own and advances only when one
 * of these steps calls it.
 */
#include "HXSharedController.h"

#include "HXAlert.h"
#include "HXConfirmationController.h"
#include "HXDocument.h"
#include "HXDocumentController.h"
#include "HXPreferencesController.h"
#include "HXUpdateController.h"
#include "platform/HXBundle.h"
#include "platform/HXClock.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXSystemInfo.h"
#include "platform/HXSystemLog.h"
#include "platform/HXUserDefaults.h"
#include "platform/HXWorkspace.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QToolBar>
#include <QUrlQuery>

namespace {
const QString confirmQuitKey = QStringLiteral("SharedConfirmQuit");
const QString preferencesVersionKey = QStringLiteral("HXSpecificPreferencesVersion");
// The first automatic update check, after launch.
constexpr double firstUpdateCheckSeconds = 60;

// The controller made last, for a process whose application object is not an HXApplication (tests).
QPointer<HXSharedController> &lastInitialised()
{
    // The QPointer turns null when the controller is destroyed, so a stale address is never handed
    // out.
    static QPointer<HXSharedController> controller;
    return controller;
}

// One handler for the whole process, not one per controller. It is empty until
// setShowPreferencesHandler() fills it, so callers test it first: calling an empty std::function
// throws.
std::function<void()> &preferencesHandler()
{
    static std::function<void()> handler;
    return handler;
}
} // namespace

HXSharedController::HXSharedController(QObject *parent)
    : QObject(parent)
{
    // The one command that passes its sender on, because checkForUpdates() derives the kind of
    // request from where the action sits.
    addActionHandler(QStringLiteral("checkForUpdates:"), [this](QAction *sender) { checkForUpdates(sender); });
    addActionHandler(QStringLiteral("helpGuide:"), [this](QAction *) { helpGuide(); });
    // Several action names share one method here and in the next loop, so changing helpAppSite()
    // or helpStartPage() changes each command listed for it.
    for (const char *name : { "helpHalvexSite:", "helpAppSite:", "helpProducts:" })
        addActionHandler(QString::fromLatin1(name), [this](QAction *) { helpAppSite(); });
    addActionHandler(QStringLiteral("helpEmail:"), [this](QAction *) { helpEmail(); });
    for (const char *name : { "helpNewsletter:", "helpReleaseNotes:", "helpSupport:", "helpCommunity:" })
        addActionHandler(QString::fromLatin1(name), [this](QAction *) { helpStartPage(); });
    addActionHandler(QStringLiteral("helpFeedback:"), [this](QAction *) { helpFeedback(); });
    addActionHandler(QStringLiteral("showPreferences:"), [this](QAction *) { showPreferences(); });
}

HXSharedController::~HXSharedController()
{
    // The observer added in init() captures this, so it has to go before the object does.
    HXNotificationCenter::defaultCenter().removeObserver(this);
}

// The application's delegate wins over the controller initialised last. The answer can be null,
// when there is no delegate and no initialised controller is left alive.
HXSharedController *HXSharedController::mainController()
{
    HXApplication *app = HXApplication::sharedApplication();
    if (app && app->delegate())
        return app->delegate();
    return lastInitialised().data();
}

// Kept apart from the constructor because it calls virtual methods: during base construction, a
// subclass's defaultPreferences() and upgradePreferencesFromVersion() would not be reached.
void HXSharedController::init()
{
    // Set first, so that mainController() can already find this controller while the remaining
    // steps run.
    lastInitialised() = this;
    m_fullyStarted = false;
    // Defaults are registered before the upgrade, so a migration step that reads a setting can see
    // its default.
    HXUserDefaults::standardUserDefaults().registerDefaults(defaultPreferences());
    upgradePreferences();
    m_dockIconAnimation = 0;
    m_dockIconDate = QDateTime();
    m_dockIconAnimationArray.clear();
    HXUpdateController::sharedUpdateController().setupDefaultPrefs();
    HXPreferencesController::install();
    terminatePolitelyIfNotAbleToRun();
    HXNotificationCenter::defaultCenter().addObserver(
        this, QStringLiteral("CheckForUpdates"), nullptr, [this](const HXNotification &) { checkForUpdates(nullptr); });
}

QVariantMap HXSharedController::defaultPreferences()
{
    return { { confirmQuitKey, false } };
}

// Stores the version only when it rises. With a stored 2, a migration that answers 3 writes 3,
// while an answer of 2 or less writes nothing. The base answer of 0 therefore never lowers a
// stored version, and an override must return a higher number to keep its step from running again
// at the next start.
void HXSharedController::upgradePreferences()
{
    auto &defaults = HXUserDefaults::standardUserDefaults();
    const qint64 version = defaults.integerForKey(preferencesVersionKey);
    const qint64 upgraded = upgradePreferencesFromVersion(version);
    if (upgraded > version)
        defaults.setInteger(upgraded, preferencesVersionKey);
}

qint64 HXSharedController::upgradePreferencesFromVersion(qint64)
{
    return 0;
}

void HXSharedController::terminatePolitelyIfNotAbleToRun()
{
    int major = 0, minor = 0, bugfix = 0;
    if (!HXSystemVersion::read(&major, &minor, &bugfix))
        return; // cannot be read: the newest system
    // The minor number counts only under major 10: 10.3 goes on to the alert, 10.4 passes, and
    // 11.0 passes on its major number alone.
    if (major > 10 || (major == 10 && minor >= 4))
        return;
    const QString minimum = QStringLiteral("10.4");
    const QString name = HXBundle::objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString();
    HXAlert::runModal(HXAlert::Critical,
        QCoreApplication::translate("Localizable", "Mac OS X %1 or newer required").arg(minimum),
        QCoreApplication::translate("Localizable", "Sorry, %1 requires a minimum of Mac OS X version %2.")
            .arg(name, minimum),
        QCoreApplication::translate("Localizable", "Quit"));
    if (HXApplication *app = HXApplication::sharedApplication())
        app->terminate(this);
}

// One failure does not stop the rest: of three files with a bad second one, the first and third
// still open and the answer is 2.
int HXSharedController::applicationOpenFiles(const QStringList &files)
{
    int opened = 0;
    auto &documents = HXDocumentController::sharedDocumentController();
    for (const QString &file : files) {
        QString error;
        // Made absolute here, so a relative name is resolved against the current working
        // directory. The log and the alert below keep the name as it was given.
        if (documents.openDocumentWithContentsOfFile(QFileInfo(file).absoluteFilePath(), true, &error)) {
            ++opened;
            continue;
        }
        HXSystemLog::log(QStringLiteral("Could not open %1: %2").arg(file, error));
        // The same report as the Open command's, one file after the other.
        documents.presentOpenError(file, error);
    }
    return opened;
}

void HXSharedController::applicationDidFinishLaunching()
{
    startDockIconAnimation();
    HXUpdateController::sharedUpdateController().scheduleAutomaticCheck(firstUpdateCheckSeconds);
    animateDockIcon();
    finishLaunchingStuff();
    animateDockIcon();
    // Set last: a quit request that comes in while finishLaunchingStuff() is still running is
    // granted without a question.
    m_fullyStarted = true;
}

HXApplication::TerminateReply HXSharedController::applicationShouldTerminate()
{
    const QString question = QCoreApplication::translate("Specific", "Are you sure you want to quit Quarl?");
    // An empty translation of the question switches the confirmation off for that language.
    if (!m_fullyStarted || question.isEmpty())
        return HXApplication::TerminateReply::Now;
    HXConfirmationController::beginConfirmForWindow(nullptr, question,
        QCoreApplication::translate("Specific", "The preference to confirm quitting was enabled."), confirmQuitKey,
        this,
        [this](HXConfirmationController *, int returnCode, const QVariant &) { quitConfirmationDidEnd(returnCode); });
    // Later leaves the quit pending until quitConfirmationDidEnd() replies.
    return HXApplication::TerminateReply::Later;
}

// Gives the pending quit its answer. Both outcomes have to reply, since the application has been
// told to wait. Any code but 1 refuses the quit and leaves settings and icon untouched.
void HXSharedController::quitConfirmationDidEnd(int returnCode)
{
    HXApplication *app = HXApplication::sharedApplication();
    if (returnCode != 1) {
        if (app)
            app->replyToApplicationShouldTerminate(false);
        return;
    }
    startDockIconAnimation();
    // Runs before synchronize(), so settings that a subclass changes in this hook are written out
    // as well.
    finishQuittingStuff();
    animateDockIcon();
    auto &defaults = HXUserDefaults::standardUserDefaults();
    defaults.setObject(HXClock::now(), QStringLiteral("SharedQuitDate"));
    defaults.synchronize();
    animateDockIcon();
    finishDockIconAnimation();
    const QString appIcon = QStringLiteral(":/icons/IconApp.png");
    // The animation may have stopped on any frame, so the plain icon is put back when the resource
    // exists.
    if (QFileInfo::exists(appIcon))
        QApplication::setWindowIcon(QIcon(appIcon));
    // The reply comes last, because the application may end once it is given.
    if (app)
        app->replyToApplicationShouldTerminate(true);
}

// Works out the kind from the widgets the action was added to. A null sender, as the notification
// observer passes, or a sender that is no QAction keeps NotificationKind.
void HXSharedController::checkForUpdates(QObject *sender)
{
    int kind = HXUpdateController::NotificationKind;
    if (auto *action = qobject_cast<QAction *>(sender)) {
        bool inMenu = false, inToolbar = false;
        for (QObject *owner : action->associatedObjects()) {
            inMenu = inMenu || qobject_cast<QMenu *>(owner) || qobject_cast<QMenuBar *>(owner);
            inToolbar = inToolbar || qobject_cast<QToolBar *>(owner);
        }
        // The toolbar kind needs an action that is in a toolbar and in no menu. An action in both,
        // or in neither, counts as a menu request.
        kind = inToolbar && !inMenu ? HXUpdateController::ToolbarKind : HXUpdateController::MenuKind;
    }
    HXUpdateController::sharedUpdateController().checkForUpdates(kind, true);
    HXNotificationCenter::defaultCenter().post(QStringLiteral("UpdateResetStatus"));
}

// Replaces any earlier handler; passing an empty function disables the command again.
void HXSharedController::setShowPreferencesHandler(std::function<void()> handler)
{
    preferencesHandler() = std::move(handler);
}

void HXSharedController::showPreferences()
{
    if (preferencesHandler())
        preferencesHandler()();
}

QString HXSharedController::productWebAddress()
{
    // The information dictionary's address first, so that an installation (or a test) can name its own.
    const QString address = HXBundle::objectForInfoDictionaryKey(QStringLiteral("HXProductWebAddress")).toString();
    if (!address.isEmpty())
        return address;
    return QCoreApplication::translate("Specific", "https://www.quarl.com/quarldesk/");
}

QString HXSharedController::supportMailAddress()
{
    return QCoreApplication::translate("Specific", "support@quarl.com");
}

void HXSharedController::helpGuide()
{
    showHelpPage();
}

bool HXSharedController::showHelpPage(const QString &page, QWidget *window)
{
    // True ends it here; what follows only prepares the alert.
    if (HXWorkspace::openHelpPage(page))
        return true;
    const QUrl url = HXWorkspace::helpPageURL(page);
    // The name shown to the user is the full path for a local address, otherwise the requested
    // page, or index.html when none was requested.
    const QString file = url.isLocalFile() ? url.toLocalFile()
                                           : (page.isEmpty() ? QStringLiteral("index.html") : page);
    // Tells two failures apart: if the file exists, a program to show it is lacking; if not, the
    // page itself is.
    const QString message = QFileInfo::exists(file)
        ? QCoreApplication::translate("Shared", "No program was found to show the help page “%1”.").arg(file)
        : QCoreApplication::translate("Shared", "The help page “%1” is missing.").arg(file);
    HXAlert::beginSheet(window ? window : QApplication::activeWindow(), HXAlert::Warning,
        QCoreApplication::translate("Shared", "The help cannot be shown"), message, QString(), QString(), QString(),
        {});
    return false;
}

void HXSharedController::helpAppSite()
{
    HXWorkspace::openURL(QUrl(productWebAddress()));
}

void HXSharedController::helpEmail()
{
    QUrl mail(QStringLiteral("mailto:") + supportMailAddress());
    QUrlQuery query;
    const QString name = HXBundle::objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString();
    // The subject goes through QUrlQuery rather than being joined to the address, so spaces and
    // other special characters are handled by the URL classes. A bundle without a name gets the
    // built-in one.
    query.addQueryItem(QStringLiteral("subject"),
        QCoreApplication::translate("Shared", "%1 support").arg(name.isEmpty() ? QStringLiteral("Quarl Desk") : name));
    mail.setQuery(query);
    HXWorkspace::openURL(mail);
}

void HXSharedController::helpStartPage()
{
    HXWorkspace::openURL(QUrl(QStringLiteral("https://www.quarl.com/")));
}

void HXSharedController::helpFeedback()
{
    HXWorkspace::openURL(QUrl(QStringLiteral("https://www.quarl.com/features/")));
}

// Goes by action name, so a subclass that adds commands can test its own names first and pass the
// rest on to this method.
bool HXSharedController::validateMenuItem(QAction *item)
{
    const QString name = HXActionRouter::actionName(item);
    if (name == QLatin1String("showPreferences:"))
        return bool(preferencesHandler());
    if (name == QLatin1String("checkForUpdates:"))
        return HXUpdateController::checksTheServer();
    return true;
}

void HXSharedController::startDockIconAnimation()
{
    // Does nothing without frames or while an animation is running, so repeated starts do not jump
    // back to the first frame.
    if (m_dockIconAnimationArray.isEmpty() || m_dockIconAnimation != 0)
        return;
    m_dockIconAnimation = 1;
    // The clock starts now, so the first frame appears at the first call that comes more than 100
    // milliseconds later.
    m_dockIconDate = QDateTime::currentDateTimeUtc();
    animateDockIcon();
}

// Shows the next frame if more than 100 milliseconds have passed since the last one. Calls in
// between are dropped, so callers may call as often as they like.
void HXSharedController::animateDockIcon()
{
    if (m_dockIconAnimationArray.isEmpty() || m_dockIconAnimation == 0)
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (m_dockIconDate.msecsTo(now) <= 100)
        return;
    m_dockIconDate = now;
    // The counter is one-based because 0 means stopped, hence the minus one. With three frames it
    // runs 1, 2, 3 and back to 1, showing indexes 0, 1, 2 and 0.
    QApplication::setWindowIcon(m_dockIconAnimationArray.at(m_dockIconAnimation - 1));
    m_dockIconAnimation = m_dockIconAnimation >= m_dockIconAnimationArray.size() ? 1 : m_dockIconAnimation + 1;
}

void HXSharedController::finishDockIconAnimation()
{
    m_dockIconAnimation = 0;
}

void HXSharedController::changeSplashProgress(double)
{
    animateDockIcon();
}
