#include "ServicesProvider.h"

#include "MainController.h"
#include "platform/HXSystemLog.h"

#include <QDBusConnection>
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
    if (!bus.isConnected()) {
        HXSystemLog::log(QStringLiteral("Services: no session bus: %1").arg(bus.lastError().message()));
        return false;
    }
    if (!bus.registerObject(ObjectPath, this, QDBusConnection::ExportScriptableSlots)) {
        HXSystemLog::log(QStringLiteral("Services: the object %1 could not be registered").arg(ObjectPath));
        return false;
    }
    if (!bus.registerService(ServiceName)) {
        HXSystemLog::log(
            QStringLiteral("Services: the bus name %1 is taken: %2").arg(ServiceName, bus.lastError().message()));
        return false;
    }
    return true;
}

namespace {
// Runs the operation once the call's dispatch is over (an open or an alert may take a while), then
// answers the caller.
void answerLater(QObject *context, const QDBusMessage &message, std::function<bool(QString *)> operation)
{
    message.setDelayedReply(true);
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
    QPointer<MainController> controller = m_controller;
    answerLater(this, message, [controller, text](QString *error) {
        if (!controller)
            return false;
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
