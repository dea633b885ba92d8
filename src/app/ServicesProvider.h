#pragma once

#include <QDBusMessage>
#include <QObject>

class MainController;

/// The application's Services on the session bus: bus name "com.quarl.QuarlDesk", object "/Services",
/// interface "com.quarl.QuarlDesk.Services". Each call's arguments stand for the requester's pasteboard.
/// A call is answered once its operation has ended, with the D-Bus error
/// "com.quarl.QuarlDesk.Error.Failed" naming the datafile and the reason when it failed.
class ServicesProvider : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quarl.QuarlDesk.Services")

public:
    static inline const QString ServiceName = QStringLiteral("com.quarl.QuarlDesk");
    static inline const QString ObjectPath = QStringLiteral("/Services");
    static inline const QString ErrorName = QStringLiteral("com.quarl.QuarlDesk.Error.Failed");

    explicit ServicesProvider(MainController *controller);
    /// Registers the object and asks for the bus name, queueing behind a program that holds it; false
    /// (and a log line) without a bus or when the bus refuses. The name is let go when the program quits.
    bool registerOnSessionBus();

public slots:
    /// Adds `text` as a new record of the preferred datafile.
    Q_SCRIPTABLE void AddToPreferred(const QString &text, const QDBusMessage &message);
    /// Adds the page handed over (its address and title) as a new record of the preferred datafile for
    /// web pages; an address without a scheme, or that strict URL parsing refuses, gets the error.
    Q_SCRIPTABLE void AddToPreferredWithURL(const QString &url, const QString &title, const QDBusMessage &message);

private:
    MainController *m_controller;
};
