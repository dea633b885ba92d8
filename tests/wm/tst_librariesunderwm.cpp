// The program itself, showing a datafile of ten records on a display with a window manager: what the
// first window never uses is not mapped when the window shows, nor five seconds later while no command
// runs. The libraries are read from /proc/<pid>/maps; the window from the X server.

#include "datafile/DatafileFile.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/SubsetSortedData.h"
#include "platform/HXPropertyList.h"

#include "LargeDatafile.h"
#include "MappedLibraries.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>

#include "XlibDriving.h"

using namespace Qt::StringLiterals;

namespace {

Display *xDisplay()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

/// Whether a client window of `pid` titled `title` is listed by the window manager.
bool showsWindow(qint64 pid, const std::string &title)
{
    Display *x = xDisplay();
    XSync(x, False);
    const auto property = [x](Window window, const char *name, Atom type) {
        std::vector<unsigned long> values;
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(
                x, window, XInternAtom(x, name, False), 0, 4096, False, type, &actual, &format, &count, &after, &data)
                == Success
            && data && format == 32)
            values.assign(reinterpret_cast<unsigned long *>(data), reinterpret_cast<unsigned long *>(data) + count);
        if (data)
            XFree(data);
        return values;
    };
    for (unsigned long window : property(DefaultRootWindow(x), "_NET_CLIENT_LIST", XA_WINDOW)) {
        const std::vector<unsigned long> owner = property(Window(window), "_NET_WM_PID", XA_CARDINAL);
        if (!owner.empty() && qint64(owner.front()) == pid
            && XlibDriving::windowName(x, Window(window)).find(title) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

class TestLibrariesUnderWindowManager : public QObject
{
    Q_OBJECT

private slots:
    void firstWindowLeavesCommandLibrariesUnmapped();
};

void TestLibrariesUnderWindowManager::firstWindowLeavesCommandLibrariesUnmapped()
{
    if (!xDisplay())
        QSKIP("no X display");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"Ten.qmx"_s);
    // Written back by the datafile writer, so that the file holds what the program itself writes.
    QString error;
    DatafileFile::Contents contents;
    QVERIFY(HXPropertyList::writeFile(path, BenchFixtures::tenFieldDatafileRoot(10), &error));
    QVERIFY2(DatafileFile::read(path, &contents, &error), qPrintable(error));
    QVERIFY2(
        DatafileFile::write(path, *contents.settings, *contents.records, *contents.catalog, &error), qPrintable(error));
    // A home as after the first launch, so that no first-launch question shows instead of the datafile.
    QVERIFY(QDir().mkpath(dir.filePath(u"home/Documents/Quarl/Quarl 3 Datafiles"_s)));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, dir.filePath(u"home"_s));
    environment.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(qEnvironmentVariable("QUARL_BUNDLE_DIR") + u"/Contents/bin/quarl-desk"_s, { path });
    QVERIFY(program.waitForStarted(10000));
    const qint64 pid = program.processId();
    const auto end = qScopeGuard([&] {
        ::kill(pid_t(pid), SIGTERM);
        if (!program.waitForFinished(10000))
            program.kill();
    });

    QVERIFY2(
        QTest::qWaitFor([&] { return showsWindow(pid, "Ten.qmx") || program.state() == QProcess::NotRunning; }, 30000),
        "the datafile window did not show");
    QCOMPARE(program.state(), QProcess::Running);
    const QStringList atWindow = MappedLibraries::of(pid);
    QVERIFY2(std::any_of(atWindow.begin(), atWindow.end(),
                 [](const QString &library) { return library.startsWith(u"libQt6Widgets.so"_s); }),
        qPrintable(atWindow.join(u' ')));
    QVERIFY2(MappedLibraries::loadedTooEarly(atWindow).isEmpty(),
        qPrintable(u"mapped at the first window: "_s + MappedLibraries::loadedTooEarly(atWindow).join(u' ')));

    QTest::qWait(5000);
    QCOMPARE(program.state(), QProcess::Running);
    const QStringList later = MappedLibraries::of(pid);
    QVERIFY2(MappedLibraries::loadedTooEarly(later).isEmpty(),
        qPrintable(u"mapped 5 s after the first window: "_s + MappedLibraries::loadedTooEarly(later).join(u' ')));
}

QTEST_MAIN(TestLibrariesUnderWindowManager)
#include "tst_librariesunderwm.moc"
