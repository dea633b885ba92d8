// The program itself, showing a datafile of ten records on a display with a window manager: what the
// first window never uses is not mapped when the window shows, nor five seconds later while no command
// runs, and the window's images open no image plug-in. The libraries are read from /proc/<pid>/maps;
// the window from the X server.

#include "LargeDatafile.h"
#include "MappedLibraries.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include "ProgramWindows.h"

using namespace Qt::StringLiterals;
using namespace ProgramWindows;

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
    QString error;
    QVERIFY2(BenchFixtures::writeTenFieldDatafile(path, 10, &error), qPrintable(error));
    Program program(homeEnvironment(dir.filePath(u"home"_s)), { path });
    QVERIFY(program.started());
    const qint64 pid = program.pid();

    QVERIFY2(QTest::qWaitFor([&] { return !windowsNamed(u"Ten"_s, pid).isEmpty() || !program.running(); }, 30000),
        "the datafile window did not show");
    QVERIFY(program.running());
    const QStringList atWindow = MappedLibraries::of(pid);
    QVERIFY2(std::any_of(atWindow.begin(), atWindow.end(),
                 [](const QString &library) { return library.startsWith(u"libQt6Widgets.so"_s); }),
        qPrintable(atWindow.join(u' ')));
    QVERIFY2(MappedLibraries::loadedTooEarly(atWindow).isEmpty(),
        qPrintable(u"mapped at the first window: "_s + MappedLibraries::loadedTooEarly(atWindow).join(u' ')));
    // The toolbar's images show from raw pixels and the overflow buttons' wait for their first showing.
    QVERIFY2(MappedLibraries::imagePluginsAmong(atWindow).isEmpty(),
        qPrintable(
            u"image plug-ins at the first window: "_s + MappedLibraries::imagePluginsAmong(atWindow).join(u' ')));

    QTest::qWait(5000);
    QVERIFY(program.running());
    const QStringList later = MappedLibraries::of(pid);
    QVERIFY2(MappedLibraries::loadedTooEarly(later).isEmpty(),
        qPrintable(u"mapped 5 s after the first window: "_s + MappedLibraries::loadedTooEarly(later).join(u' ')));
}

QTEST_MAIN(TestLibrariesUnderWindowManager)
#include "tst_librariesunderwm.moc"
