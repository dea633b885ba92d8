// The program itself on a first launch, in a home without a datafiles folder: it asks where the folder
// goes, and a request to end it then (a session's logout, `timeout`, Ctrl+C) ends it as its Quit would,
// at once, without choosing a location. What it shows is read from the X server.

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

/// Whether a window titled `title` is on the screen (the X server's tree of windows); the title may go on
/// with the program's name.
bool windowShows(const QString &title)
{
    QProcess tree;
    tree.start(u"xwininfo"_s, { u"-root"_s, u"-tree"_s });
    if (!tree.waitForFinished(5000))
        return false;
    return QString::fromUtf8(tree.readAllStandardOutput()).contains(u'"' + title);
}

} // namespace

class TestFirstLaunchUnderWindowManager : public QObject
{
    Q_OBJECT

private slots:
    void signalWhileFolderQuestionShows_data();
    void signalWhileFolderQuestionShows();
};

void TestFirstLaunchUnderWindowManager::signalWhileFolderQuestionShows_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestFirstLaunchUnderWindowManager::signalWhileFolderQuestionShows()
{
    QFETCH(int, signalNumber);
    if (!QStandardPaths::findExecutable(u"xwininfo"_s).size())
        QSKIP("xwininfo (x11-utils) is not installed");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u".config"_s));
    environment.insert(u"XDG_DATA_HOME"_s, home.filePath(u".local/share"_s));
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    // A bus of nobody's: the program runs on its own, never handing over to another copy.
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + home.filePath(u"no-bus"_s));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(qEnvironmentVariable("QUARL_BUNDLE_DIR") + u"/Contents/bin/quarl-desk"_s, QStringList());
    QVERIFY(program.waitForStarted());
    const auto cleanup = qScopeGuard([&] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(windowShows(u"Datafiles Folder"_s), 30000);
    QVERIFY(program.state() == QProcess::Running);

    ::kill(pid_t(program.processId()), signalNumber);
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY2(program.waitForFinished(2000), "the program still runs 2 s after the signal");
    QVERIFY(elapsed.elapsed() < 2000);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // No location was chosen: nothing was made in the home.
    QVERIFY(!QFileInfo::exists(home.filePath(u"Documents/Quarl"_s)));
}

QTEST_GUILESS_MAIN(TestFirstLaunchUnderWindowManager)
#include "tst_firstlaunchunderwm.moc"
