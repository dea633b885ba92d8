// The stop-key rule of the long-running importers on key maps, and the keyboard probe: under an X
// server (run with -platform xcb) keys held with xdotool are seen without any event being delivered;
// elsewhere key presses reach the filter while it polls.

#include "controllers/HXStopKeyMap.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

using Map = HXStopKeyMap::KeyMap;
// QFETCH and addColumn carry a Map inside a QVariant, which needs the type declared as a metatype.
// The macro has to stand at global scope and ahead of the first addColumn<Map>.
Q_DECLARE_METATYPE(Map)

namespace {
// Starts from a map cleared by the empty braces and sets one key after another, so a key that is
// not listed reads as up and held({}) is a keyboard at rest.
Map held(std::initializer_list<int> keys)
{
    Map map {};
    for (int key : keys)
        HXStopKeyMap::setKey(map, key);
    return map;
}
} // namespace

class TestStopKeys : public QObject
{
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void probe();
};

void TestStopKeys::rule_data()
{
    using K = HXStopKeyMap;
    QTest::addColumn<Map>("map");
    QTest::addColumn<bool>("stop");
    QTest::newRow("nothing") << held({}) << false;
    QTest::newRow("Escape") << held({ K::KeyEscape }) << true;
    QTest::newRow("Escape with a letter outside the checked keys") << [] {
        Map map = held({ K::KeyEscape });
        // This overwrites the whole first element instead of merging a bit into it, so the row
        // depends on Escape's bit lying in another element.
        map[0] = 0x01;
        return map;
    }() << true;
    QTest::newRow("Escape with Tab") << held({ K::KeyEscape, K::KeyTab }) << false;
    QTest::newRow("Escape with Space") << held({ K::KeyEscape, K::KeySpace }) << false;
    QTest::newRow("Escape with grave") << held({ K::KeyEscape, K::KeyGrave }) << false;
    QTest::newRow("Escape with Backspace") << held({ K::KeyEscape, K::KeyBackspace }) << false;
    QTest::newRow("Escape with Ctrl") << held({ K::KeyEscape, K::KeyCommand }) << false;
    QTest::newRow("Ctrl+period") << held({ K::KeyPeriod, K::KeyCommand }) << true;
    QTest::newRow("period alone") << held({ K::KeyPeriod }) << false;
    QTest::newRow("Ctrl alone") << held({ K::KeyCommand }) << false;
    // Each of these keys spoils Ctrl+period. Escape is among them, so two combinations that stop
    // on their own do not stop when held together. The key number in the row name keeps the rows
    // apart.
    for (int other : { K::KeyK, K::KeySemicolon, K::KeyBackslash, K::KeyComma, K::KeySlash, K::KeyN, K::KeyM,
             K::KeyTab, K::KeySpace, K::KeyGrave, K::KeyBackspace, K::KeyEscape })
        QTest::addRow("Ctrl+period with key %d", other) << held({ K::KeyPeriod, K::KeyCommand, other }) << false;
}

void TestStopKeys::rule()
{
    QFETCH(Map, map);
    QFETCH(bool, stop);
    QCOMPARE(HXStopKeyMap::stopRequestedForKeyMap(map), stop);
}

void TestStopKeys::probe()
{
    HXStopKeyMap &filter = HXStopKeyMap::shared();
    filter.reset();
    QVERIFY(!filter.stopRequested());
    if (!filter.readsX11KeyMap()) {
        // Offscreen: a press waiting in the queue reaches the filter while it polls, and goes no further.
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // qWait runs the event loop, so it has to come before the post: a press posted earlier
        // would be delivered here and not from within stopRequested(). The extra ten milliseconds
        // take it past PollInterval.
        QTest::qWait(HXStopKeyMap::PollInterval + 10);
        // postEvent takes ownership of the event, so it must be on the heap and is not deleted
        // here.
        QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
        QVERIFY(!filter.stopRequested());
        QTest::qWait(HXStopKeyMap::PollInterval + 10);
        QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Period, Qt::ControlModifier));
        QVERIFY(filter.stopRequested());
        // The stop lasts until it is reset; the press that caused it has already left the queue.
        filter.reset();
        QVERIFY(!filter.stopRequested());
        return;
    }
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        QSKIP("xdotool is needed to hold keys on the X server");
    // execute blocks until xdotool exits and gives a negative number if it cannot start or
    // crashes, so only a normal exit with code 0 passes.
    const auto run = [&](const QStringList &args) { return QProcess::execute(xdotool, args) == 0; };
    // The key stays down on the server after xdotool has exited, so every later step builds on the
    // keys held before it.
    QVERIFY(run({ QStringLiteral("keydown"), QStringLiteral("Escape") }));
    QTRY_VERIFY(filter.stopRequested());
    QVERIFY(run({ QStringLiteral("keydown"), QStringLiteral("Tab") })); // Escape with Tab: no stop
    QTest::qWait(HXStopKeyMap::PollInterval + 10);
    // No reset() comes between the stop and this check: with an X key map the answer has to follow
    // the keys now held.
    QVERIFY(!filter.stopRequested());
    // Escape has to be up before the next step, because holding it with Ctrl+period means no stop.
    QVERIFY(run({ QStringLiteral("keyup"), QStringLiteral("Tab"), QStringLiteral("keyup"), QStringLiteral("Escape") }));
    QVERIFY(run({ QStringLiteral("keydown"), QStringLiteral("ctrl"), QStringLiteral("keydown"), QStringLiteral("period") }));
    QTest::qWait(HXStopKeyMap::PollInterval + 10);
    QVERIFY(filter.stopRequested());
    QVERIFY(run({ QStringLiteral("keyup"), QStringLiteral("period"), QStringLiteral("keyup"), QStringLiteral("ctrl") }));
    QTest::qWait(HXStopKeyMap::PollInterval + 10);
    QVERIFY(!filter.stopRequested());
}

QTEST_MAIN(TestStopKeys)
#include "tst_stopkeys.moc"
