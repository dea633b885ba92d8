// Where the phone's copy and the conflict window of an exchange go, for screens with and without room
// beside the datafile's window.

#include "sync/SyncWindowPlacement.h"

#include <QTest>

using namespace SyncWindowPlacement;

class TestSyncWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void threeWindowsAreClearWhereTheScreenHasRoom_data();
    void threeWindowsAreClearWhereTheScreenHasRoom();
};

void TestSyncWindowPlacement::threeWindowsAreClearWhereTheScreenHasRoom_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("datafile");
    QTest::addColumn<bool>("room");
    const QRect large(0, 0, 1600, 1000);
    const QRect small(0, 0, 1024, 768);
    // Right of the centre: the copy has room only at the left, and gives the conflict window some of it.
    QTest::newRow("large screen, datafile at 724,415") << large << QRect(724, 415, 722, 585) << true;
    QTest::newRow("large screen, datafile at 724,415 reaching below") << large << QRect(724, 415, 722, 621) << true;
    QTest::newRow("large screen, datafile centred") << large << QRect(439, 207, 722, 585) << true;
    QTest::newRow("large screen, datafile at the left") << large << QRect(60, 80, 480, 520) << true;
    QTest::newRow("large screen, datafile at the right") << large << QRect(1100, 80, 480, 520) << true;
    // Too little room beside it for the copy: it covers one side, the conflict window the lower part.
    QTest::newRow("small screen, datafile centred") << small << QRect(151, 91, 722, 585) << false;
    QTest::newRow("small screen, datafile at the left") << small << QRect(0, 0, 722, 585) << false;
    QTest::newRow("large screen, datafile nearly as wide") << large << QRect(20, 60, 1540, 600) << false;
}

void TestSyncWindowPlacement::threeWindowsAreClearWhereTheScreenHasRoom()
{
    QFETCH(QRect, screen);
    QFETCH(QRect, datafile);
    QFETCH(bool, room);
    const QSize size(302, 405);
    const QRect copy = copyFrame(datafile, size, screen);
    // The copy's fields: its top part, below its title bar.
    const QRect fields(copy.left(), copy.top() + 22, copy.width(), copy.height() / 2);
    const QRect conflicts = conflictFrame(datafile, copy, fields, size, screen);
    const QString frames = QStringLiteral("copy %1,%2 %3x%4, conflicts %5,%6 %7x%8")
                               .arg(copy.x())
                               .arg(copy.y())
                               .arg(copy.width())
                               .arg(copy.height())
                               .arg(conflicts.x())
                               .arg(conflicts.y())
                               .arg(conflicts.width())
                               .arg(conflicts.height());

    QVERIFY2(screen.contains(copy) && screen.contains(conflicts), qPrintable(frames));
    QCOMPARE(conflicts.size(), size);
    QVERIFY2(copy.top() == datafile.top() && copy.bottom() == std::min(datafile.bottom(), screen.bottom()),
        qPrintable(frames));
    QVERIFY2(copy.width() >= NarrowestCopyWindow && copy.width() <= datafile.width(), qPrintable(frames));
    QVERIFY2(!conflicts.intersects(copy), qPrintable(frames));
    if (room) {
        QVERIFY2(!copy.intersects(datafile), qPrintable(frames));
        QVERIFY2(!conflicts.intersects(datafile), qPrintable(frames));
    } else {
        // Over the datafile window's lower part, its bottom on the datafile window's.
        QVERIFY2(conflicts.intersects(datafile), qPrintable(frames));
        QCOMPARE(conflicts.bottom(), std::min(datafile.bottom(), screen.bottom()));
    }
}

QTEST_GUILESS_MAIN(TestSyncWindowPlacement)
#include "tst_syncwindowplacement.moc"
