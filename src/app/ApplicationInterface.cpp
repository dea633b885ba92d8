#include "ApplicationInterface.h"

#include "MainController.h"
#include "controllers/HXActionRouter.h"
#include "controllers/HXApplication.h"
#include "controllers/HXDocument.h"
#include "controllers/HXDocumentController.h"
#include "platform/HXSystemLog.h"
#include "platform/HXUserDefaults.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QWidget>

namespace {

// How often a call that came during the launch looks again whether the launch has finished.
constexpr int launchPollMs = 50;

void bringToFront(QWidget *window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

bool onScreen(const QWidget *window)
{
    return window && window->isVisible() && !window->isMinimized();
}

// The window the program comes to the front with: the main window, else the first datafile window on
// screen, else the window that carries the menus. A minimised window stays so (becoming active has
// already restored one where none was on screen).
QWidget *frontWindow()
{
    if (QWidget *main = HXActionRouter::sharedRouter().mainWindow(); onScreen(main))
        return main;
    for (HXDocument *document : HXDocumentController::sharedDocumentController().documents())
        for (HXWindowController *controller : document->windowControllers())
            if (QWidget *window = controller->window(); onScreen(window))
                return window;
    if (HXApplication *app = HXApplication::sharedApplication())
        if (QWidget *menus = app->menuWindow(); onScreen(menus))
            return menus;
    return nullptr;
}

bool quitting()
{
    HXApplication *app = HXApplication::sharedApplication();
    return app && (app->isTerminating() || app->isEnding());
}

} // namespace

QString ApplicationInterface::busName(const QString &defaultsFile, const QString &display)
{
    // The same file reached through a symbolic link to its folder is the same file.
    const QFileInfo file(defaultsFile);
    QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(file.absolutePath());
    const QByteArray identity = (folder + QLatin1Char('/') + file.fileName() + QLatin1Char('\n') + display).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(32);
    // An element of a bus name may not begin with a digit.
    return QStringLiteral("com.quarl.QuarlDesk.Session.S") + QString::fromLatin1(digest);
}

QString ApplicationInterface::displayIdentity()
{
    QString platform = QGuiApplication::platformName();
    QString display;
    if (platform == QLatin1String("xcb")) {
        // ":0" and ":0.0" are the same display; only the screen differs.
        display = qEnvironmentVariable("DISPLAY");
        display.remove(QRegularExpression(QStringLiteral("\\.\\d+$")));
    } else if (platform.startsWith(QLatin1String("wayland"))) {
        platform = QStringLiteral("wayland");
        display = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    }
    return platform + QLatin1Char(':') + display;
}

ApplicationInterface::ApplicationInterface(QObject *parent)
    : QObject(parent)
{
}

ApplicationInterface::Start ApplicationInterface::claimOrHandOver(const QStringList &files)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) {
        HXSystemLog::log(QStringLiteral("No session bus: this program runs alone (%1)").arg(bus.lastError().message()));
        return Start::RunAlone;
    }
    const QString name = busName(HXUserDefaults::standardUserDefaults().storePath(), displayIdentity());
    // Exported before the name is taken, so that no call finds the name without the object.
    if (!bus.registerObject(ObjectPath, this, QDBusConnection::ExportScriptableSlots)) {
        HXSystemLog::log(QStringLiteral("The object %1 could not be registered: this program runs alone").arg(ObjectPath));
        return Start::RunAlone;
    }
    // The bus decides who runs: the first to take the name.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> taken = bus.interface()->registerService(
        name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (taken.isValid() && taken.value() == QDBusConnectionInterface::ServiceRegistered) {
        keepName(name);
        return Start::RunAlone;
    }

    QStringList uris;
    for (const QString &file : files)
        uris.append(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded));
    const QString token = QUuid::createUuid().toString(QUuid::Id128);
    const QVariantMap platformData { { HandOverTokenKey, token } };
    QDBusMessage call = QDBusMessage::createMethodCall(
        name, ObjectPath, InterfaceName, uris.isEmpty() ? QStringLiteral("Activate") : QStringLiteral("Open"));
    if (uris.isEmpty())
        call << platformData;
    else
        call << uris << platformData;
    // The bus library times the call on a coarse timer, which may fire up to 5% early: asked for a
    // little more, it never gives up before AnswerTimeoutMs.
    const QDBusMessage answer = bus.call(call, QDBus::Block, AnswerTimeoutMs + AnswerTimeoutMs / 16);
    if (answer.type() == QDBusMessage::ReplyMessage)
        return Start::HandedOver;

    // No answer in time, a refusal or a lost call: the call may still wait on the running program's
    // connection. The hand-over's name says who acts.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> settled = bus.interface()->registerService(
        handOverName(token), QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (settled.isValid() && settled.value() == QDBusConnectionInterface::ServiceNotRegistered) {
        HXSystemLog::log(QStringLiteral("The running program took the files after %1").arg(answer.errorName()));
        return Start::HandedOver;
    }
    if (!settled.isValid())
        HXSystemLog::log(QStringLiteral("The hand-over could not be settled (%1): this program runs alone")
                             .arg(settled.error().message()));
    HXSystemLog::log(QStringLiteral("The running program did not take the files (%1: %2): this program runs alone")
                         .arg(answer.errorName(), answer.errorMessage()));
    queueForName(name);
    return Start::RunAlone;
}

void ApplicationInterface::queueForName(const QString &name)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> queued = bus.interface()->registerService(
        name, QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!queued.isValid()) {
        HXSystemLog::log(QStringLiteral("The bus name %1 could not be asked for: %2").arg(name, queued.error().message()));
        return;
    }
    keepName(name);
}

void ApplicationInterface::keepName(const QString &name)
{
    m_busName = name;
    if (HXApplication *app = HXApplication::sharedApplication())
        connect(app, &HXApplication::willTerminate, this, [this] {
            // A program started from now on runs on its own (or hands over to the next in the queue)
            // instead of waiting for this one.
            QDBusConnection::sessionBus().unregisterService(m_busName);
        });
}

QString ApplicationInterface::handOverName(const QString &token)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9]{1,64}$"));
    if (!valid.match(token).hasMatch())
        return QString();
    return QStringLiteral("com.quarl.QuarlDesk.HandOver.T") + token;
}

bool ApplicationInterface::settle(const QDBusMessage &message, const QString &token)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // A caller that does not settle (a desktop's launcher, gdbus) waits as long as it likes.
    if (token.isEmpty()) {
        bus.send(message.createReply());
        return true;
    }
    const QString name = handOverName(token);
    if (name.isEmpty()) {
        bus.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("The hand-over token is not valid.")));
        return false;
    }
    const QString caller = message.service();
    // Watched before it is asked after, so that its leaving is seen whenever it comes.
    auto *watcher = new QDBusServiceWatcher(caller, bus, QDBusServiceWatcher::WatchForUnregistration, this);
    auto giveUp = [bus, message, watcher](const QString &why) mutable {
        watcher->deleteLater();
        HXSystemLog::log(QStringLiteral("A hand-over was dropped: %1").arg(why));
        bus.send(message.createErrorReply(GivenUpError, why));
        return false;
    };
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> taken = bus.interface()->registerService(
        name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!taken.isValid() || taken.value() != QDBusConnectionInterface::ServiceRegistered)
        return giveUp(QStringLiteral("its caller runs alone."));
    // The caller never lets go of the name while it is on the bus: owning the name while the caller is
    // still there means that it will find the name taken.
    const QDBusReply<bool> waiting = bus.interface()->isServiceRegistered(caller);
    if (!waiting.isValid() || !waiting.value() || caller == bus.baseService()) {
        bus.unregisterService(name);
        return giveUp(QStringLiteral("its caller has left."));
    }
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [name, watcher] {
        QDBusConnection::sessionBus().unregisterService(name);
        watcher->deleteLater();
    });
    bus.send(message.createReply());
    return true;
}

void ApplicationInterface::takeRequest(
    const QDBusMessage &message, const QString &token, std::function<void()> step, int delayMs)
{
    QTimer::singleShot(delayMs, this, [this, message, token, step = std::move(step)]() mutable {
        if (quitting()) {
            QDBusConnection::sessionBus().send(
                message.createErrorReply(QuittingError, QStringLiteral("The program is quitting.")));
            return;
        }
        HXSharedController *controller = HXSharedController::mainController();
        if (!controller || !controller->fullyStarted()) {
            takeRequest(message, token, std::move(step), launchPollMs);
            return;
        }
        // Settled only here, where the program acts at once: a program that stops or begins to quit
        // before this point has not taken the files.
        if (settle(message, token))
            step();
    });
}

void ApplicationInterface::Activate(const QVariantMap &platformData, const QDBusMessage &message)
{
    message.setDelayedReply(true);
    takeRequest(message, platformData.value(HandOverTokenKey).toString(), [] {
        if (HXSharedController *controller = HXSharedController::mainController())
            controller->applicationDidBecomeActive();
        bringToFront(frontWindow());
    });
}

void ApplicationInterface::Open(const QStringList &uris, const QVariantMap &platformData, const QDBusMessage &message)
{
    QStringList paths;
    for (const QString &uri : uris) {
        const QUrl url(uri);
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
        else
            HXSystemLog::log(QStringLiteral("Open: %1 is no local file").arg(uri));
    }
    message.setDelayedReply(true);
    takeRequest(message, platformData.value(HandOverTokenKey).toString(), [paths] {
        HXSharedController *controller = HXSharedController::mainController();
        if (!controller)
            return;
        // As the desktop opens a datafile: an open one comes to the front, no second window is made.
        controller->applicationOpenFiles(paths);
        HXDocument *last = nullptr;
        for (const QString &path : paths)
            if (HXDocument *document = HXDocumentController::sharedDocumentController().documentForFileName(path))
                last = document;
        if (last && !last->windowControllers().isEmpty())
            bringToFront(last->windowControllers().first()->window());
    });
}

void ApplicationInterface::ActivateAction(
    const QString &actionName, const QVariantList &, const QVariantMap &, const QDBusMessage &message)
{
    message.setDelayedReply(true);
    QDBusConnection::sessionBus().send(message.createErrorReply(
        QStringLiteral("org.freedesktop.DBus.Error.NotSupported"), QStringLiteral("No action %1.").arg(actionName)));
}
