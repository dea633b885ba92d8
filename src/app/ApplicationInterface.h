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
///
/// A hand-over is settled by the bus alone, never by two clocks: the new program puts a one-time token
/// into the call's platform-data, and whichever side first owns the bus name made from it
/// (`handOverName`) acts. The running program takes that name just before it opens the files (and
/// keeps it while the caller stays on the bus); a caller whose wait ran out, or whose call was refused
/// or lost, asks for the name itself: when it gets it, it runs alone and keeps it for its life, so
/// the running program, reaching the call later, drops it; when it does not, the running program has
/// taken the files and the caller ends. A program that runs alone queues for the session's name and
/// owns it as soon as the running one leaves, so that the next launch hands over to it.
class ApplicationInterface : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    static inline const QString InterfaceName = QStringLiteral("org.freedesktop.Application");
    static inline const QString ObjectPath = QStringLiteral("/com/quarl/QuarlDesk");
    static inline const QString QuittingError = QStringLiteral("com.quarl.QuarlDesk.Error.Quitting");
    /// The answer to a hand-over whose caller no longer waits for it (it runs alone).
    static inline const QString GivenUpError = QStringLiteral("com.quarl.QuarlDesk.Error.HandOverGivenUp");
    /// The platform-data key of a hand-over's one-time token (a string of letters and digits).
    static inline const QString HandOverTokenKey = QStringLiteral("com.quarl.QuarlDesk.HandOverToken");
    /// How long a new program waits for the running one's answer before it runs alone.
    static constexpr int AnswerTimeoutMs = 5000;

    /// The bus name of the program that keeps its defaults in `defaultsFile` and shows its windows on
    /// `display` (the windowing platform and its display, see `displayIdentity`).
    static QString busName(const QString &defaultsFile, const QString &display);
    /// The one-time bus name that settles the hand-over carrying `token`; empty when `token` cannot make one.
    static QString handOverName(const QString &token);
    /// This process's display: the platform's name and, for X11 and Wayland, the display it connected to.
    static QString displayIdentity();

    enum class Start { RunAlone, HandedOver };
    /// At start-up, before the launch: takes this session's name, or, when a running program holds it,
    /// hands that program `files` (none: a request to come to the front). HandedOver when the running
    /// program took them, in time or late; RunAlone without a session bus, when this process owns the
    /// name, and when the running program is quitting or does not answer within AnswerTimeoutMs and the
    /// hand-over's name is this process's: it then waits in the queue for the session's name.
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
    /// Runs `step` for the call `message` from the event loop once the launch has finished, when the
    /// hand-over is settled for this program (the call is then answered); a call that comes or waits
    /// while the program quits is answered QuittingError, one whose caller took the hand-over's name
    /// GivenUpError.
    void takeRequest(const QDBusMessage &message, const QString &token, std::function<void()> step, int delayMs = 0);
    /// Takes the one-time name of `token` for the call `message`; false (with the error answered) when
    /// the caller has it or has left the bus. Held until the caller leaves.
    bool settle(const QDBusMessage &message, const QString &token);
    /// Queues for the session's name (owner at once when it is free).
    void queueForName(const QString &name);
    /// Lets go of the session's name `name` (owned or asked for) when the program quits.
    void keepName(const QString &name);

    QString m_busName;
};
