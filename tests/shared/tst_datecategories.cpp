/*
 * Checks conversion of dates to unsigned 32-bit seconds since 1904, the exchange of date and time
 * parts, and helpers that compare or reset stored defaults. The date tests work on local values
 * alone. The defaults tests go through the one shared `HXUserDefaults` object, so each first
 * points it at a store in its own temporary folder. Factory values have to be registered before a
 * comparison with them means anything.
 */
#include "categories/HXDateCategories.h"
#include "categories/HXUserDefaultsCategories.h"
#include "platform/HXUserDefaults.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace HXDateCategories;

// Dates (run under TZ=UTC, so local time is UTC) and the defaults helpers.
class TestDateCategories : public QObject
{
    Q_OBJECT

private slots:
    void carbonDates_data();
    void carbonDates();
    void components();
    void factorySettings();
    void grays();
};

void TestDateCategories::carbonDates_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<quint32>("seconds");

    const QDateTime epoch(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC);
    QTest::newRow("epoch") << epoch << quint32(0);
    QTest::newRow("one day later") << epoch.addDays(1) << quint32(86400);
    // From 1904 to 2001 there are 97 years with 25 leap days, so 35430 days of 86400 seconds.
    QTest::newRow("2001") << QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC) << quint32(3061152000u);
    QTest::newRow("before, clamped") << epoch.addSecs(-1) << quint32(0);
    // The count would need more than 32 bits, so it stops at the largest value instead of wrapping
    // round to an early date.
    QTest::newRow("after 2040, clamped") << QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC) << quint32(4294967295u);
    QTest::newRow("invalid") << QDateTime() << quint32(0);
}

void TestDateCategories::carbonDates()
{
    QFETCH(QDateTime, date);
    QFETCH(quint32, seconds);
    QCOMPARE(carbonDate(date), seconds);
    // The epoch is local midnight, whereas the rows above are built in UTC. They agree only while
    // the local zone is UTC.
    QCOMPARE(carbonEpoch(), QDateTime(QDate(1904, 1, 1), QTime(0, 0), Qt::LocalTime));
}

void TestDateCategories::components()
{
    const QDateTime date = convertToCalendarDate(QDateTime(QDate(2026, 12, 18), QTime(20, 9, 43, 250), Qt::UTC));
    QCOMPARE(date.timeSpec(), Qt::LocalTime);
    QCOMPARE(dateComponent(date), QDateTime(QDate(2026, 12, 18), QTime(0, 0), Qt::LocalTime));
    const QDateTime time = timeComponent(date);
    QCOMPARE(time.time(), date.time());
    // The time is carried on a date before year 1, so only its time part means anything.
    QVERIFY(time.date().year() < 1);

    const QDateTime other(QDate(1999, 2, 28), QTime(7, 6, 5, 999), Qt::LocalTime);
    QCOMPARE(dateBySettingDateComponent(date, other), QDateTime(QDate(1999, 2, 28), date.time(), Qt::LocalTime));
    // Hours, minutes and seconds come from `other`, but the milliseconds stay with `date`: 250,
    // not 999.
    QCOMPARE(
        dateBySettingTimeComponent(date, other), QDateTime(QDate(2026, 12, 18), QTime(7, 6, 5, 250), Qt::LocalTime));
}

void TestDateCategories::factorySettings()
{
    using namespace HXUserDefaultsCategories;
    QTemporaryDir dir;
    auto &defaults = HXUserDefaults::standardUserDefaults();
    defaults.setStorePath(dir.filePath(u"defaults.plist"_s));
    defaults.registerDefaults({ { u"Flag"_s, true }, { u"Count"_s, qint64(1) } });

    // A key that is neither registered nor stored counts as unchanged.
    QVERIFY(!changedFromFactorySettingsForKeys(defaults, { u"Flag"_s, u"Count"_s, u"Unknown"_s }));
    defaults.setInteger(1, u"Flag"_s); // the same number, but not a boolean
    QVERIFY(changedFromFactorySettingsForKey(defaults, u"Flag"_s));
    defaults.setObject(qint64(1), u"Count"_s);
    // A stored value equal to the registered one, in type too, is no change.
    QVERIFY(!changedFromFactorySettingsForKey(defaults, u"Count"_s));
    defaults.setString(u"x"_s, u"Unknown"_s);
    // One changed key is enough: "Count" still matches, but "Unknown" has a stored value and no
    // registered one.
    QVERIFY(changedFromFactorySettingsForKeys(defaults, { u"Count"_s, u"Unknown"_s }));

    restoreFactorySettingsForKeys(defaults, { u"Flag"_s, u"Unknown"_s });
    QVERIFY(!changedFromFactorySettingsForKeys(defaults, { u"Flag"_s, u"Count"_s, u"Unknown"_s }));
    QCOMPARE(defaults.objectForKey(u"Flag"_s), QVariant(true));
    restoreFactorySettingsForKey(defaults, u"Count"_s);
    // Restoring removes the stored entry rather than writing the factory value over it, so reads
    // fall back to the registered default.
    QVERIFY(!defaults.hasPersistentValue(u"Count"_s));
}

void TestDateCategories::grays()
{
    using namespace HXUserDefaultsCategories;
    QTemporaryDir dir;
    auto &defaults = HXUserDefaults::standardUserDefaults();
    defaults.setStorePath(dir.filePath(u"defaults.plist"_s));
    setGray(defaults, QColor::fromRgbF(0.5f, 0.5f, 0.5f), u"Gray"_s);
    // A gray is stored as one number, not as a dictionary of colour parts.
    QCOMPARE(defaults.objectForKey(u"Gray"_s).typeId(), QMetaType::Double);
    QCOMPARE(grayForKey(defaults, u"Gray"_s), QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f));
    setGray(defaults, Qt::white, u"Gray"_s);
    QCOMPARE(grayForKey(defaults, u"Gray"_s), QColor(Qt::white));
    // A missing gray reads as black.
    QCOMPARE(grayForKey(defaults, u"Missing"_s), QColor(Qt::black));
}

QTEST_MAIN(TestDateCategories)
#include "tst_datecategories.moc"
