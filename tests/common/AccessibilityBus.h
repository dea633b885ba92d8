#pragma once

// What a screen reader sees of the program: its objects on the accessibility bus (AT-SPI), read from a
// connection of the test's own. The program answers on the test's thread, so each call waits with the
// event loop running.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QRect>
#include <QTest>

#include <functional>

#include "PrivateSessionBus.h"

namespace TestSupport {

// AT-SPI's roles (AtspiRole) and states (AtspiStateType) that the tests read.
constexpr uint RoleAlert = 2;
constexpr uint RoleCheckBox = 7;
constexpr uint RoleComboBox = 11;
constexpr uint RoleDialog = 16;
constexpr uint RoleFrame = 23;
constexpr uint RoleLabel = 29;
constexpr uint RoleMenuBar = 34;
constexpr uint RoleMenuItem = 35;
constexpr uint RolePopupMenu = 41;
constexpr uint RolePushButton = 43;
constexpr uint RoleRadioButton = 44;
constexpr uint RoleTable = 55;
constexpr uint RoleText = 61;
constexpr uint StateChecked = 4;
constexpr uint StateFocused = 12;
constexpr uint StateShowing = 25;

/// Runs this test again on a session bus of its own, once, as runOnPrivateSessionBus does: the
/// accessibility bus is started through it, and the program's bridge to it is on from the start, as a
/// screen reader's session has it. False when dbus-run-session cannot be started.
inline bool runInScreenReaderSession(int argc, char **argv)
{
    if (!runOnPrivateSessionBus(argc, argv))
        return false;
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    return true;
}

/// An object on the accessibility bus: the connection that holds it and its path there.
struct Node
{
    QString service;
    QString path;
    bool isValid() const { return !service.isEmpty(); }
    bool operator==(const Node &other) const { return service == other.service && path == other.path; }
};

class AccessibilityBus
{
public:
    bool connect()
    {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
            QDBus::Block, 10000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return false;
        m_address = reply.arguments().value(0).toString();
        m_bus = QDBusConnection::connectToBus(m_address, QStringLiteral("screen reader"));
        return m_bus.isConnected();
    }
    QString address() const { return m_address; }

    /// The application that the process `pid` registered, once the registry lists it.
    Node application(qint64 pid, int ms)
    {
        QElapsedTimer waited;
        waited.start();
        do {
            for (const Node &node : children({ QStringLiteral("org.a11y.atspi.Registry"),
                     QStringLiteral("/org/a11y/atspi/accessible/root") })) {
                const QDBusReply<uint> owner = m_bus.interface()->servicePid(node.service);
                if (owner.isValid() && owner.value() == pid)
                    return node;
            }
            QTest::qWait(50);
        } while (waited.elapsed() < ms);
        return {};
    }

    QList<Node> children(const Node &node)
    {
        const QDBusMessage reply
            = call(node, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"));
        QList<Node> children;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return children;
        const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            Node child;
            QDBusObjectPath path;
            list.beginStructure();
            list >> child.service >> path;
            list.endStructure();
            child.path = path.path();
            children.append(child);
        }
        list.endArray();
        return children;
    }

    QString name(const Node &node)
    {
        const QDBusMessage reply = call(node, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
            { QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name") });
        return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
    }

    uint role(const Node &node)
    {
        return call(node, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRole"))
            .arguments()
            .value(0)
            .toUInt();
    }

    /// Whether the object's state set holds `state`.
    bool hasState(const Node &node, uint state)
    {
        const QDBusMessage reply = call(node, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetState"));
        QList<uint> words;
        if (!reply.arguments().isEmpty())
            reply.arguments().first().value<QDBusArgument>() >> words;
        return state / 32 < uint(words.size()) && (words.at(state / 32) >> (state % 32)) & 1;
    }

    /// The text of a text or label object (its Text interface), or empty.
    QString text(const Node &node)
    {
        const QDBusMessage reply
            = call(node, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), { 0, -1 });
        // An object without text answers with an error, whose first argument is the error's message.
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString() : QString();
    }

    /// The keys of an object's first action ("<Alt>s" for a mnemonic), or empty.
    QString keyBinding(const Node &node)
    {
        return call(node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetKeyBinding"), { 0 })
            .arguments()
            .value(0)
            .toString();
    }

    /// The object's place on the screen.
    QRect extents(const Node &node)
    {
        const QDBusMessage reply = call(
            node, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"), { uint(0) }); // screen
        if (reply.arguments().isEmpty())
            return {};
        const QDBusArgument box = reply.arguments().first().value<QDBusArgument>();
        int x = 0, y = 0, width = 0, height = 0;
        box.beginStructure();
        box >> x >> y >> width >> height;
        box.endStructure();
        return QRect(x, y, width, height);
    }

    /// The first child of `node` with `role`, and with `name` unless that is empty.
    Node child(const Node &node, uint role, const QString &name = {})
    {
        for (const Node &child : children(node))
            if (this->role(child) == role && (name.isEmpty() || this->name(child) == name))
                return child;
        return {};
    }

    /// Every object under `node`, depth first in the tree's order, as a screen reader walks it; `enter`
    /// says whether to walk below an object.
    QList<Node> descendants(const Node &node, const std::function<bool(const Node &)> &enter = {})
    {
        QList<Node> all;
        for (const Node &child : children(node)) {
            all.append(child);
            if (!enter || enter(child))
                all += descendants(child, enter);
        }
        return all;
    }

    /// The first object under `node` with `role`, and with `name` unless that is empty.
    Node find(const Node &node, uint role, const QString &name = {})
    {
        for (const Node &child : children(node)) {
            if (this->role(child) == role && (name.isEmpty() || this->name(child) == name))
                return child;
            if (const Node below = find(child, role, name); below.isValid())
                return below;
        }
        return {};
    }

    /// A menu command of a window, found as a screen reader reads it: the window's frame, its menu bar,
    /// the menu's item, the menu, the command's item.
    Node menuCommand(const Node &application, const QString &window, const QString &menu, const QString &command)
    {
        Node node = child(application, RoleFrame, window);
        for (const auto &[role, name] : { std::pair { RoleMenuBar, QString() }, std::pair { RoleMenuItem, menu },
                 std::pair { RolePopupMenu, QString() }, std::pair { RoleMenuItem, command } })
            if (node.isValid())
                node = child(node, role, name);
        return node;
    }

private:
    QDBusMessage call(
        const Node &node, const QString &interface, const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
        message.setArguments(arguments);
        return m_bus.call(message, QDBus::BlockWithGui, 10000);
    }

    QString m_address;
    QDBusConnection m_bus { QString() };
};

} // namespace TestSupport
