// The progress pump, through which long work on the main thread lets events through: a stop-key pump
// notes Escape and Ctrl+period and lets no key or click reach a window, a holding pump hands the
// program's own key presses to the stop-key test, and the waits end on their signal, their callback or
// their limit while timers keep running.

#include "controllers/HXProgressPump.h"
#include "controllers/HXStopKeyMap.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <QtTest>

namespace {

/// A window that counts the input reaching it.
class InputCounter : public QWidget
{
public:
    int inputs = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++inputs; }
    void mousePressEvent(QMouseEvent *) override { ++inputs; }
};

} // namespace

class TestProgressPump : public QObject
{
    Q_OBJECT

private slots:
    void stopKeysPump_data();
    void stopKeysPump();
    void heldPumpHandsKeyPressesToStopTest();
    void waitEndsOnSignalCallbackOrLimit_data();
    void waitEndsOnSignalCallbackOrLimit();
    void waitTicksRunsTimers();
};

void TestProgressPump::stopKeysPump_data()
{
    QTest::addColumn<bool>("click");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("stop");
    QTest::newRow("Escape") << false << int(Qt::Key_Escape) << int(Qt::NoModifier) << true;
    QTest::newRow("Ctrl+period") << false << int(Qt::Key_Period) << int(Qt::ControlModifier) << true;
    QTest::newRow("period alone") << false << int(Qt::Key_Period) << int(Qt::NoModifier) << false;
    QTest::newRow("a letter") << false << int(Qt::Key_A) << int(Qt::NoModifier) << false;
    QTest::newRow("a click") << true << 0 << 0 << false;
}

void TestProgressPump::stopKeysPump()
{
    QFETCH(bool, click);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, stop);
    InputCounter window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    {
        HXProgressPump pump(HXProgressPump::Input::StopKeys);
        QVERIFY(!pump.pumpAndCheck());
        if (click) {
            const QPointF at(5, 5);
            QCoreApplication::postEvent(&window,
                new QMouseEvent(QEvent::MouseButtonPress, at, window.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier));
        } else {
            QCoreApplication::postEvent(
                &window, new QKeyEvent(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers)));
        }
        QCOMPARE(pump.pumpAndCheck(), stop);
        QCOMPARE(pump.stopRequested(), stop);
    }
    // Once the pump has gone, the window takes its input again.
    QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier));
    QCoreApplication::processEvents();
    QCOMPARE(window.inputs, 1);
}

void TestProgressPump::heldPumpHandsKeyPressesToStopTest()
{
    HXStopKeyMap &keyMap = HXStopKeyMap::shared();
    if (keyMap.readsX11KeyMap())
        QSKIP("Under X the stop-key test reads the keyboard itself");
    InputCounter window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    keyMap.reset();
    {
        HXProgressPump pump;
        QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Period, Qt::ControlModifier));
        pump.pumpNow();
        QCOMPARE(window.inputs, 0);
        QVERIFY(keyMap.stopRequested());
    }
    keyMap.reset();
}

void TestProgressPump::waitEndsOnSignalCallbackOrLimit_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("ended");
    QTest::newRow("signal") << QStringLiteral("signal") << true;
    QTest::newRow("callback") << QStringLiteral("callback") << true;
    QTest::newRow("limit") << QString() << false;
}

void TestProgressPump::waitEndsOnSignalCallbackOrLimit()
{
    QFETCH(QString, ending);
    QFETCH(bool, ended);
    const int limit = ended ? 10000 : 150;
    bool done = false;
    std::function<void()> end;
    QTimer endsIt;
    endsIt.setSingleShot(true);
    QElapsedTimer clock;
    clock.start();
    {
        HXProgressPump::Wait wait(limit);
        end = wait.ender();
        if (ending == QLatin1String("signal"))
            wait.endOn(&endsIt, &QTimer::timeout);
        if (!ending.isEmpty()) {
            connect(&endsIt, &QTimer::timeout, this, [&] {
                done = true;
                if (ending == QLatin1String("callback"))
                    end();
            });
            endsIt.start(50);
        }
        QCOMPARE(wait.runUntil([&] { return done; }), ended);
    }
    if (ended)
        QVERIFY(clock.elapsed() < limit);
    else
        QVERIFY(clock.elapsed() >= limit * 9 / 10); // a coarse timer may fire up to 5 % early
    end(); // a callback that comes after the wait does nothing
}

void TestProgressPump::waitTicksRunsTimers()
{
    int fired = 0;
    QTimer::singleShot(0, this, [&] { ++fired; });
    QElapsedTimer clock;
    clock.start();
    HXProgressPump::waitTicks(6);
    QVERIFY(clock.elapsed() >= 100);
    QCOMPARE(fired, 1);
}

QTEST_MAIN(TestProgressPump)
#include "tst_progresspump.moc"
