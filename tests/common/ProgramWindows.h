#pragma once

// The real program started as separate processes on an X display with a window manager, and the client
// windows that the window manager lists for them, read from the X server. Include after the Qt headers:
// Xlib's macros (None, Bool…) clash with Qt's names.
#include <QDir>
#include <QGuiApplication>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>

namespace ProgramWindows {

inline Display *xDisplay()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

inline QList<unsigned long> windowListProperty(Window window, const char *name, Atom type)
{
    QList<unsigned long> values;
    Display *display = xDisplay();
    if (!display)
        return values;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type, &actual, &format,
            &count, &after, &data)
            == Success
        && data && format == 32) {
        const auto *items = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < count; ++i)
            values.append(items[i]);
    }
    if (data)
        XFree(data);
    return values;
}

inline QString windowName(Window window)
{
    Display *display = xDisplay();
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    QString name;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
            XInternAtom(display, "UTF8_STRING", False), &actual, &format, &count, &after, &data)
            == Success
        && data)
        name = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(count));
    if (data)
        XFree(data);
    return name;
}

/// A client window as the window manager lists it.
struct Client
{
    Window id = 0;
    qint64 pid = 0;
    QString name;
    Window transientFor = 0;
    bool hidden = false;
};

/// The client windows in the window manager's stacking order, bottom first.
inline QList<Client> clients()
{
    QList<Client> result;
    Display *display = xDisplay();
    if (!display)
        return result;
    XSync(display, False);
    const Atom hidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
    for (unsigned long id : windowListProperty(DefaultRootWindow(display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW)) {
        Client client;
        client.id = Window(id);
        client.pid = qint64(windowListProperty(client.id, "_NET_WM_PID", XA_CARDINAL).value(0));
        client.name = windowName(client.id);
        Window owner = 0;
        if (XGetTransientForHint(display, client.id, &owner))
            client.transientFor = owner;
        client.hidden = windowListProperty(client.id, "_NET_WM_STATE", XA_ATOM).contains(hidden);
        result.append(client);
    }
    return result;
}

/// True when `client` is the window of the datafile `name` (Name for Name.qmx; the title may go on
/// with the program's name).
inline bool titled(const Client &client, const QString &name)
{
    const QString file = name + QStringLiteral(".qmx");
    return client.name == file || client.name.startsWith(file + QLatin1Char(' '));
}

/// The datafile windows of `pid` on the datafile `name`; of every process when `pid` is 0.
inline QList<Client> windowsNamed(const QString &name, qint64 pid = 0)
{
    QList<Client> found;
    for (const Client &client : clients())
        if ((pid == 0 || client.pid == pid) && titled(client, name))
            found.append(client);
    return found;
}

/// True when the top client window (the sheets of a window aside) is the datafile window `name`.
inline bool onTop(const QString &name, qint64 pid)
{
    const QList<Client> all = clients();
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        if (all[i].transientFor)
            continue;
        return all[i].pid == pid && titled(all[i], name);
    }
    return false;
}

/// Saves a screenshot of the whole screen as `<QUARL_TEST_SHOTS><name>.png` when that variable is set.
inline void shoot(const QString &name)
{
    const QString prefix = qEnvironmentVariable("QUARL_TEST_SHOTS");
    if (!prefix.isEmpty())
        QGuiApplication::primaryScreen()->grabWindow(0).save(prefix + name + QStringLiteral(".png"));
}

inline QString programPath()
{
    return qEnvironmentVariable("QUARL_BUNDLE_DIR") + QStringLiteral("/Contents/bin/quarl-desk");
}

/// The environment of a copy of the program whose HOME is `home`, on the X display, with the home made
/// as after the first launch (its datafiles folder and its config folder), so that no first-launch
/// question shows.
inline QProcessEnvironment homeEnvironment(const QString &home)
{
    QDir().mkpath(home + QStringLiteral("/Documents/Quarl/Quarl 3 Datafiles"));
    QDir().mkpath(home + QStringLiteral("/.config"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

/// A copy of the program with its own environment; ended (continued, SIGTERM, then SIGKILL) when it goes.
class Program
{
public:
    Program(const QProcessEnvironment &environment, const QStringList &arguments, const QString &folder = QString())
    {
        m_process.setProcessEnvironment(environment);
        if (!folder.isEmpty())
            m_process.setWorkingDirectory(folder);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(programPath(), arguments);
    }
    ~Program()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        signal(SIGCONT);
        signal(SIGTERM);
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    qint64 pid() const { return m_pid; }
    bool started()
    {
        if (!m_process.waitForStarted(10000))
            return false;
        m_pid = m_process.processId();
        return true;
    }
    void signal(int number) const
    {
        if (m_pid > 0)
            ::kill(pid_t(m_pid), number);
    }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    /// Waits for the end; false when it is still running after `ms`.
    bool ended(int ms)
    {
        return QTest::qWaitFor([this] { return !running(); }, ms);
    }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }

private:
    QProcess m_process;
    qint64 m_pid = 0;
};

} // namespace ProgramWindows
