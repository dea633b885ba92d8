#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>

/// One running program per desktop session. The program that runs owns a bus name of its own on the
/// session bus, made from its defaults file and its display ("com.quarl.QuarlDesk.Session.S<digest>"),
/// and answers there the standard interface "org.freedesktop.Application" on "/com/quarl/QuarlDesk".
/// A program started later with the same defaults file on the same display hands its command-line files
/// to that one (Open; with none, Activate) and ends; a copy with another defaults file or display has
/// another name and runs beside it. The Services keep their own name (ServicesProvider).
class ApplicationInterface : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    static inline const QString InterfaceName = QStringLiteral("org.freedesktop.Application");
    static inline const QString ObjectPath = QStringLiteral("/com/quarl/QuarlDesk");
    static inline const QString QuittingError = QStringLiteral("com.quarl.QuarlDesk.Error.Quitting");
    /// How long a new program waits for the running one's answer before it runs alone.
    static constexpr int AnswerTimeoutMs = 5000;

    /// The bus name of the program that keeps its defaults in `defaultsFile` and shows its windows on
    /// `display` (the windowing platform and its display, see `displayIdentity`).
    static QString busName(const QString &defaultsFile, const QString &display);
    /// This process's display: the platform's name and, for X11 and Wayland, the display it connected to.
    static QString displayIdentity();

    enum class Start { RunAlone, HandedOver };
    /// At start-up, before the launch: takes this session's name, or, when a running program holds it,
    /// hands that program `files` (none: a request to come to the front). HandedOver when the running
    /// program took them; RunAlone without a session bus, when the running program is quitting or does
    /// not answer within AnswerTimeoutMs, and when this process now owns the name.
    Start claimOrHandOver(const QStringList &files);

    explicit ApplicationInterface(QObject *parent = nullptr);

public slots:
    /// Comes to the front, as the program does when it becomes active.
    Q_SCRIPTABLE void Activate(const QVariantMap &platformData, const QDBusMessage &message);
    /// Opens the files (file: URIs) as datafiles opened from the file manager, and raises their window.
    Q_SCRIPTABLE void Open(const QStringList &uris, const QVariantMap &platformData, const QDBusMessage &message);
    /// The program offers no actions: always an error.
    Q_SCRIPTABLE void ActivateAction(
        const QString &actionName, const QVariantList &parameter, const QVariantMap &platformData, const QDBusMessage &message);

private:
    /// False (with the error answered) while the program quits; else answers the call.
    bool accept(const QDBusMessage &message);
    /// Runs `step` from the event loop once the launch has finished (never while the program quits).
    void afterLaunch(std::function<void()> step, int delayMs = 0);

    QString m_busName;
};
