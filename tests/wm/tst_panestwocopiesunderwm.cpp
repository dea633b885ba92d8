// Two copies of the program on one HOME, each on a display of its own (so each runs alone), driven from
// outside as two users at two screens would. Copy B goes through every preference pane and closes its
// preferences window; copy A then changes a setting in each pane; B goes through its panes again, closes
// the window and quits. The defaults file they share must then hold every value A wrote: a pane writes
// back only what its user changed, never what it merely showed.

#include "AccessibilityBus.h"
#include "PrivateSessionBus.h"
#include "platform/HXPropertyList.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

// Xlib's macros (None, Bool, Status…) clash with Qt's names: its headers come last.
#include "ProgramDriving.h"

using namespace Qt::StringLiterals;
using namespace ProgramDriving;
using namespace TestSupport;

namespace {

bool waitForNoWindow(Display *x, qint64 pid, const std::string &title, int seconds = 10)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (!findWindow(x, pid, title))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

/// Alt with a letter: the mnemonic of a control of the shown pane.
void pressMnemonic(Display *x, char letter)
{
    const std::string key(1, letter);
    pressKey(x, { XK_Alt_L }, XStringToKeysym(key.c_str()));
}

/// Replaces the text of the field that has the keyboard with `text` (letters, digits and '#'), and
/// leaves it with Tab, which ends the edit.
void retype(Display *x, const QString &text)
{
    pressKey(x, { XK_Control_L }, XK_a);
    for (const QChar c : text) {
        if (c == u'#') {
            pressKey(x, { XK_Shift_L }, XK_numbersign);
            continue;
        }
        const std::string key(1, char(c.toLower().toLatin1()));
        pressKey(
            x, c.isUpper() ? std::vector<KeySym> { XK_Shift_L } : std::vector<KeySym> {}, XStringToKeysym(key.c_str()));
    }
    pressKey(x, {}, XK_Tab);
}

/// What the controls under `node` show, as a screen reader reads them: "name=text" for each text
/// field and spin box, "name=on" or "name=off" for each check box, "popup=text" for each pop-up
/// list, and every other name as it is.
QStringList paneShows(AccessibilityBus &reader, const Node &node, int depth = 0)
{
    QStringList found;
    if (depth > 40)
        return found;
    for (const Node &child : reader.children(node)) {
        const QString name = reader.name(child);
        const uint role = reader.role(child);
        if (role == RoleCheckBox)
            found.append(name + (reader.hasState(child, StateChecked) ? u"=on"_s : u"=off"_s));
        else if (role == RoleComboBox)
            found.append(u"popup="_s + name);
        else if (const QString text = reader.text(child); !text.isEmpty() && text != name)
            found.append(name + u'=' + text);
        else if (!name.isEmpty())
            found.append(name);
        if (role != RoleComboBox) // a list's items are the list's, not what it shows
            found += paneShows(reader, child, depth + 1);
    }
    return found;
}

/// A value as a failure message shows it.
QString shown(const QVariant &value)
{
    QString text;
    QDebug(&text) << value;
    return text;
}

/// An X server of the test's own with a window manager, beside the one the test runs under.
class SecondDisplay
{
public:
    explicit SecondDisplay(const QString &scratch)
    {
        int descriptors[2];
        if (::pipe(descriptors) != 0)
            return;
        m_xvfb.setProgram(u"Xvfb"_s);
        m_xvfb.setArguments({ u"-displayfd"_s, QString::number(descriptors[1]), u"-screen"_s, u"0"_s, u"1280x900x24"_s,
            u"-nolisten"_s, u"tcp"_s });
        m_xvfb.setChildProcessModifier([read = descriptors[0]] { ::close(read); });
        m_xvfb.start();
        ::close(descriptors[1]);
        QByteArray number;
        char c = 0;
        while (::read(descriptors[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(descriptors[0]);
        if (number.isEmpty())
            return;
        m_name = u":"_s + QString::fromLatin1(number);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DISPLAY"_s, m_name);
        environment.insert(u"HOME"_s, scratch);
        const QString ready = scratch + u"/wm-ready"_s;
        m_wm.setProcessEnvironment(environment);
        m_wm.start(u"openbox"_s, { u"--startup"_s, u"touch "_s + ready });
        if (!QTest::qWaitFor([&] { return QFile::exists(ready); }, 10000))
            m_name.clear();
    }
    ~SecondDisplay()
    {
        for (QProcess *process : { &m_wm, &m_xvfb }) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished(2000);
        }
    }
    QString name() const { return m_name; }

private:
    QProcess m_xvfb;
    QProcess m_wm;
    QString m_name;
};

/// One copy of the program on a display, and the test's own connection to that display.
class Copy
{
public:
    Copy(const QProcessEnvironment &base, const QString &display, const QString &datafile)
    {
        QProcessEnvironment environment = base;
        environment.insert(u"DISPLAY"_s, display);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(qEnvironmentVariable("QUARL_BUNDLE_DIR") + u"/Contents/bin/quarl-desk"_s, { datafile });
        m_x = XOpenDisplay(display.toLocal8Bit().constData());
    }
    ~Copy()
    {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_process.processId()), SIGTERM);
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
        if (m_x)
            XCloseDisplay(m_x);
    }
    Display *x() const { return m_x; }
    qint64 pid() const { return m_process.processId(); }
    /// Its window titled with `title`; 0 when none comes or the copy ends.
    Window waitForWindow(const std::string &title, int seconds = 20)
    {
        int status = 0;
        return ProgramDriving::waitForWindow(m_x, pid_t(pid()), title, seconds, &status);
    }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    bool ended(int ms)
    {
        return QTest::qWaitFor([this] { return !running(); }, ms) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
    Display *m_x = nullptr;
};

} // namespace

class TestPanesTwoCopies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aPaneWritesOnlyWhatItsUserChanged();

private:
    /// Opens the preferences window of `copy` from its datafile window `datafile` and shows each pane in
    /// turn, photographed as `shots`-<pane>; `change` runs with each pane's title while it shows. The
    /// window is closed at the end, which ends the last pane's edits.
    void walkPanes(
        Copy &copy, Window datafile, const QString &shots, const std::function<void(const std::string &)> &change = {});
};

void TestPanesTwoCopies::initTestCase()
{
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb"))
        QSKIP("runs under an X server with a window manager (tests/wm/run-under-wm.sh)");
}

void TestPanesTwoCopies::walkPanes(
    Copy &copy, Window datafile, const QString &shots, const std::function<void(const std::string &)> &change)
{
    Display *x = copy.x();
    QVERIFY(activate(x, datafile));
    pressKey(x, { XK_Control_L }, XK_comma);
    // The window opens on the software-update pane; Next walks the folder's order from there.
    for (const std::string title : { "Software Update", "General", "Modem", "Services", "Dialing" }) {
        if (title != "Software Update")
            pressKey(x, { XK_Alt_L }, XK_Right);
        const Window window = copy.waitForWindow(title);
        QVERIFY2(window, title.c_str());
        QVERIFY(activate(x, window));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (change) {
            change(title);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        keepShot(x, window, shots + u"-"_s + QString::fromStdString(title).replace(u' ', u'-'));
    }
    pressKey(x, { XK_Control_L }, XK_w);
    QVERIFY2(waitForNoWindow(x, copy.pid(), "Dialing"), "the preferences window did not close");
}

void TestPanesTwoCopies::aPaneWritesOnlyWhatItsUserChanged()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    // Xvfb and openbox run already, for the test's own display: the second one must start too.
    QVERIFY(QDir().mkpath(scratch.filePath(u"wm"_s)));
    SecondDisplay second(scratch.filePath(u"wm"_s));
    QVERIFY2(!second.name().isEmpty(), "a second X server with a window manager could not be started");

    // One HOME, its datafiles folder holding one datafile for the Services to offer.
    const QString home = scratch.filePath(u"home"_s);
    const QString folder = home + u"/Documents/Quarl/Quarl 3 Datafiles"_s;
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(home + u"/.config"_s));
    const QString fixture = QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx");
    QVERIFY(QFile::copy(fixture, folder + u"/Inbox.qmx"_s));
    for (const QString &name : { u"A.qmx"_s, u"B.qmx"_s }) {
        QVERIFY(QFile::copy(fixture, scratch.filePath(name)));
        QFile::setPermissions(scratch.filePath(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QFile::setPermissions(folder + u"/Inbox.qmx"_s, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home);
    environment.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    // What each pane shows is read as a screen reader reads it.
    environment.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
    AccessibilityBus reader;
    QVERIFY2(reader.connect(), "no accessibility bus could be started (at-spi2-core)");
    const QString defaultsFile = home + u"/.config/com.quarl.QuarlDesk.plist"_s;
    const auto readDefaults = [&] { return HXPropertyList::readFile(defaultsFile).toMap(); };

    // B, on the test's display, shows every pane and closes its preferences window.
    Copy b(environment, qEnvironmentVariable("DISPLAY"), scratch.filePath(u"B.qmx"_s));
    QVERIFY(b.x());
    const Window bWindow = b.waitForWindow("B.qmx", 30);
    QVERIFY2(bWindow, "copy B shows no datafile window");
    const Node bApplication = reader.application(b.pid(), 20000);
    QVERIFY2(bApplication.isValid(), "copy B is not on the accessibility bus");
    QHash<QString, QStringList> bShows;
    const auto readB = [&](const std::string &title) {
        const QString pane = QString::fromStdString(title);
        bShows.insert(pane, paneShows(reader, reader.child(bApplication, RoleFrame, pane)));
    };
    walkPanes(b, bWindow, u"before-B"_s, readB);
    if (QTest::currentTestFailed())
        return;
    // What the dialers use when nothing is stored.
    QVERIFY2(
        bShows.value(u"Modem"_s).contains(u"Start of call=atdt"_s), qPrintable(bShows.value(u"Modem"_s).join(u", "_s)));
    QTest::qWait(500);
    const QVariantMap before = readDefaults();

    // A, on the other display, changes a setting in each pane; closing its window writes them.
    Copy a(environment, second.name(), scratch.filePath(u"A.qmx"_s));
    QVERIFY(a.x());
    const Window aWindow = a.waitForWindow("A.qmx", 30);
    QVERIFY2(aWindow, "copy A shows no datafile window (did it hand over to B?)");
    QVERIFY(b.running());
    Display *ax = a.x();
    walkPanes(a, aWindow, u"A"_s, [ax](const std::string &title) {
        if (title == "Software Update") {
            pressMnemonic(ax, 'c'); // Check: every four weeks
            pressKey(ax, {}, XK_Down);
            pressMnemonic(ax, 'a'); // Check for updates automatically: off
        } else if (title == "General") {
            pressMnemonic(ax, 'm'); // Match case when finding records
        } else if (title == "Modem") {
            pressMnemonic(ax, 's'); // Start of call
            retype(ax, u"ATDA"_s);
            pressMnemonic(ax, 'y'); // Dialing delay
            retype(ax, u"30"_s);
        } else if (title == "Services") {
            pressKey(ax, {}, XK_Down); // Add text to: the datafile after None
            pressMnemonic(ax, 'a'); // When a Service fails: the next sound
            pressKey(ax, {}, XK_Down);
        } else if (title == "Dialing") {
            pressMnemonic(ax, 'b'); // Use bracket
            pressMnemonic(ax, 'k'); // Bracket
            retype(ax, u"#"_s);
            pressMnemonic(ax, 'o'); // Show number being dialed
            pressMnemonic(ax, 'n'); // a new set: Name, Prefix, Add
            retype(ax, u"Office"_s);
            pressMnemonic(ax, 'p');
            retype(ax, u"9"_s);
            pressMnemonic(ax, 'a');
        }
    });
    if (QTest::currentTestFailed())
        return;

    // What A wrote: each of those settings, with the value A chose.
    const QStringList changedKeys { u"SoftwareUpdateMode"_s, u"SoftwareUpdateFrequency"_s,
        u"GeneralCaseSensitiveSearch"_s, u"ModemStartCallsString"_s, u"ModemDialingDelayTicks"_s,
        u"PreferredServicesDatafilePath"_s, u"SevicesFaliureSound"_s, u"UsePhoneNumberBracket"_s,
        u"PhoneNumberBracket"_s, u"ShowNowDialing"_s, u"DialingSetList"_s };
    QVariantMap written;
    const auto aWrote = [&] {
        written.clear();
        const QVariantMap now = readDefaults();
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            if (!before.contains(it.key()) || before.value(it.key()) != it.value())
                written.insert(it.key(), it.value());
        for (const QString &key : changedKeys)
            if (!written.contains(key))
                return false;
        return true;
    };
    QVERIFY2(
        QTest::qWaitFor(aWrote, 10000), qPrintable(u"A wrote only "_s + QStringList(written.keys()).join(u", "_s)));
    QCOMPARE(written.value(u"ModemStartCallsString"_s).toString(), u"ATDA"_s);
    QCOMPARE(written.value(u"PhoneNumberBracket"_s).toString(), u"#"_s);
    QCOMPARE(written.value(u"SoftwareUpdateFrequency"_s), QVariant(qint64(2)));
    QCOMPARE(written.value(u"SoftwareUpdateMode"_s), QVariant(qint64(0)));
    QCOMPARE(written.value(u"DialingSetList"_s).toList().size(), 3);
    QCOMPARE(written.value(u"PreferredServicesDatafilePath"_s).toString(), folder + u"/Inbox.qmx"_s);

    // B goes through its panes again, and each shows what A chose; B closes the window and quits.
    bShows.clear();
    walkPanes(b, bWindow, u"after-B"_s, readB);
    if (QTest::currentTestFailed())
        return;
    const QList<std::pair<QString, QString>> aValues { { u"Software Update"_s, u"popup=Every four weeks"_s },
        { u"Software Update"_s, u"Check for updates automatically=off"_s },
        { u"General"_s, u"Match case when finding records=on"_s }, { u"Modem"_s, u"Start of call=ATDA"_s },
        { u"Modem"_s, u"Dialing delay=30 ticks"_s }, { u"Services"_s, u"popup=Inbox"_s },
        { u"Services"_s, u"popup="_s + written.value(u"SevicesFaliureSound"_s).toString() },
        { u"Dialing"_s, u"Use bracket=on"_s }, { u"Dialing"_s, u"Bracket=#"_s },
        { u"Dialing"_s, u"Show number being dialed=on"_s }, { u"Dialing"_s, u"Office"_s } };
    for (const auto &[pane, value] : aValues)
        QVERIFY2(bShows.value(pane).contains(value),
            qPrintable(pane + u" does not show "_s + value + u": "_s + bShows.value(pane).join(u", "_s)));
    QVERIFY(activate(b.x(), bWindow));
    pressKey(b.x(), { XK_Control_L }, XK_q);
    QVERIFY2(b.ended(20000), "copy B did not quit");

    // Every setting A wrote through a pane holds A's value. (The preferences window's frame is each
    // copy's own, saved as its window closes: B's is the last.)
    const QVariantMap after = readDefaults();
    written.remove(u"NSWindow Frame HXPreferences"_s);
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        QVERIFY2(after.value(it.key()) == it.value() && after.value(it.key()).typeId() == it.value().typeId(),
            qPrintable(it.key() + u": A wrote "_s + shown(it.value()) + u", the file holds "_s
                + shown(after.value(it.key()))));
}

int main(int argc, char **argv)
{
    if (!TestSupport::runOnPrivateSessionBus(argc, argv))
        qWarning("dbus-run-session could not be started: the copies start session buses of their own");
    QCoreApplication app(argc, argv);
    XSetErrorHandler(XlibDriving::ignoreErrors);
    TestPanesTwoCopies test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_panestwocopiesunderwm.moc"
