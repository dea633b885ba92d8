/*
 * Tests the platform helpers through their static entry points, with no GUI and no fixtures. The
 * clock and the default notification center are shared by the whole process, so the tests that
 * change them put them back: the clock is reset and the observers are removed. The typed reads are
 * table-driven, with one run per row of the data function.
 */
#include "platform/HXClock.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXSystemInfo.h"
#include "platform/HXValue.h"

#include <QtTest>

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void clockIsSettable();
    void notificationsFilterAndSurviveRemoval();
    void typedReads_data();
    void typedReads();
    void fullUserNameIsNeverEmpty();
};

void TestPlatform::clockIsSettable()
{
    const QDateTime fixed(QDate(2020, 2, 29), QTime(23, 59, 59), Qt::UTC);
    HXClock::setNow(fixed);
    QCOMPARE(HXClock::now(), fixed);
    // One second past 23:59:59 on a leap day must carry through minute, hour, day and month to 1
    // March.
    HXClock::advance(1);
    QCOMPARE(HXClock::now(), QDateTime(QDate(2020, 3, 1), QTime(0, 0, 0), Qt::UTC));
    HXClock::reset();
    QVERIFY(qAbs(HXClock::now().secsTo(QDateTime::currentDateTimeUtc())) < 5);
}

void TestPlatform::notificationsFilterAndSurviveRemoval()
{
    auto &center = HXNotificationCenter::defaultCenter();
    int a = 0, b = 0, any = 0;
    // The two ints serve as senders by address; their values don't matter.
    int objectA = 0, objectB = 0;
    center.addObserver(&a, QStringLiteral("N"), &objectA, [&](const HXNotification &) { ++a; });
    // The second observer removes the third during delivery: the third must not run.
    center.addObserver(&b, QStringLiteral("N"), nullptr, [&](const HXNotification &) {
        ++b;
        center.removeObserver(&any);
    });
    center.addObserver(&any, QString(), nullptr, [&](const HXNotification &) { ++any; });

    // Sent by objectB: a is bound to objectA and stays 0, while b has no sender filter and counts.
    center.post(QStringLiteral("N"), &objectB, {{QStringLiteral("k"), 1}});
    QCOMPARE(a, 0);
    QCOMPARE(b, 1);
    QCOMPARE(any, 0);
    center.post(QStringLiteral("N"), &objectA);
    QCOMPARE(a, 1);
    QCOMPARE(b, 2);
    center.removeObserver(&a);
    center.removeObserver(&b);
    center.post(QStringLiteral("N"), &objectA);
    QCOMPARE(a, 1);
    QCOMPARE(b, 2);
}

void TestPlatform::typedReads_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("asBool");
    QTest::addColumn<qint64>("asInteger");

    QTest::newRow("yes") << QVariant(QStringLiteral("YES")) << true << qint64(0);
    QTest::newRow("no") << QVariant(QStringLiteral("no")) << false << qint64(0);
    QTest::newRow("true word") << QVariant(QStringLiteral(" true")) << true << qint64(0);
    QTest::newRow("leading digits") << QVariant(QStringLiteral("42abc")) << true << qint64(42);
    QTest::newRow("zero padded") << QVariant(QStringLiteral("007")) << true << qint64(7);
    QTest::newRow("negative") << QVariant(QStringLiteral(" -12")) << true << qint64(-12);
    QTest::newRow("zero") << QVariant(QStringLiteral("0")) << false << qint64(0);
    QTest::newRow("bool") << QVariant(true) << true << qint64(1);
    // Truncated toward zero, not rounded to 3.
    QTest::newRow("real") << QVariant(2.9) << true << qint64(2);
    // Twenty digits exceed qint64, whose maximum is 9223372036854775807; the read clamps there
    // instead of wrapping.
    QTest::newRow("huge") << QVariant(QStringLiteral("99999999999999999999")) << true
                          << std::numeric_limits<qint64>::max();
}

void TestPlatform::typedReads()
{
    QFETCH(QVariant, value);
    QFETCH(bool, asBool);
    QFETCH(qint64, asInteger);
    QCOMPARE(HXValue::toBool(value), asBool);
    QCOMPARE(HXValue::toInteger(value), asInteger);
}

void TestPlatform::fullUserNameIsNeverEmpty()
{
    QVERIFY(!HXSystemInfo::fullUserName().isEmpty());
    QVERIFY(!HXSystemInfo::fullUserName().contains(QLatin1Char(',')));
}

// A QCoreApplication is enough here. The moc output is included below because the Q_OBJECT class
// is declared in a .cpp.
QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
