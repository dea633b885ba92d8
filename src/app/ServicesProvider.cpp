/*
 * Offers the application's services over D-Bus by passing each call on to the main controller.
 * Registration exports the object first and then asks for the name, so the object is ready to
 * answer by the time callers can reach it by name. Each exported slot only captures its arguments
 * and returns; the work runs from the event loop, and its result is sent as a separate reply or
 * error.
 */
#include "ServicesProvider.h"

#include "MainController.h"
#include "controllers/HXApplication.h"
#include "platform/HXSystemLog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

#include <memory>

ServicesProvider::ServicesProvider(MainController *controller)
    : QObject(controller)
    , m_controller(controller)
{
}

bool ServicesProvider::registerOnSessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) {
        HXSystemLog::log(QStringLiteral("Services: no session bus: %1").arg(bus.lastError().message()));
        return false;
    }
    if (!bus.registerObject(ObjectPath, this, QDBusConnection::ExportScriptableSlots)) {
        HXSystemLog::log(QStringLiteral("Services: the object %1 could not be registered").arg(ObjectPath));
        return false;
    }
    // Queued behind a program that answers them already: this one answers once that one has left.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> asked = bus.interface()->registerService(
        ServiceName, QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
    // Validity only means the bus answered. Being placed in the queue is a valid answer too, so a
    // true result doesn't prove that this process owns the name yet.
    if (!asked.isValid()) {
        HXSystemLog::log(
            QStringLiteral("Services: the bus name %1 could not be asked for: %2").arg(ServiceName, asked.error().message()));
        return false;
    }
    if (HXApplication *app = HXApplication::sharedApplication())
        connect(app, &HXApplication::willTerminate, this,
            [] { QDBusConnection::sessionBus().unregisterService(ServiceName); });
    return true;
}

namespace {
// Runs the operation once the call's dispatch is over (an open or an alert may take a while), then
// answers the caller.
void answerLater(QObject *context, const QDBusMessage &message, std::function<bool(QString *)> operation)
{
    // Without this, QtDBus would send an empty reply as soon as the slot returns, before the
    // operation has run.
    message.setDelayedReply(true);
    // With `context` as the receiver, the pending operation is dropped if the provider is
    // destroyed first.
    QTimer::singleShot(0, context, [message, operation = std::move(operation)] {
        QString error;
        const bool ok = operation(&error);
        QDBusConnection::sessionBus().send(
            ok ? message.createReply() : message.createErrorReply(ServicesProvider::ErrorName, error));
    });
}
} // namespace

void ServicesProvider::AddToPreferred(const QString &text, const QDBusMessage &message)
{
    // The operation runs after this slot has returned, so the guarded pointer lets it notice a
    // controller destroyed meanwhile.
    QPointer<MainController> controller = m_controller;
    answerLater(this, message, [controller, text](QString *error) {
        if (!controller)
            return false;
        // Plain text is wrapped as a pasteboard because that is what the controller's method
        // takes; it lives only for the duration of this call.
        QMimeData pasteboard;
        pasteboard.setText(text);
        return controller->addToPreferred(&pasteboard, error);
    });
}

void ServicesProvider::AddToPreferredWithURL(const QString &url, const QString &title, const QDBusMessage &message)
{
    QPointer<MainController> controller = m_controller;
    answerLater(this, message, [controller, url, title](QString *error) {
        if (!controller)
            return false;
        return controller->addToPreferredWithURL(url, title, error);
    });
}
