/*
 * Exercises the desktop services behind the application's windows: alert boxes, delayed calls,
 * opening of files and help pages, the bundle tree and the update schedule. A slot ending in _data
 * supplies the rows for the slot of the same name, which then runs once for each row. The clock,
 * the user defaults, the URL handlers and the bundle location are shared by the whole process, so
 * a test that redirects the clock, the handlers or the bundle puts them back at its end. Alerts
 * and timers answer through callbacks, so the tests count calls and spin the event loop where an
 * answer comes later.
 */
#include "controllers/HXAlert.h"
#include "controllers/HXUpdateController.h"
#include "platform/HXBundle.h"
#include "platform/HXClock.h"
#include "platform/HXPropertyList.h"
#include "platform/HXRunLoop.h"
#include "platform/HXUserDefaults.h"
#include "platform/HXWorkspace.h"

#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// Receives what the workspace hands to the desktop (the offscreen platform opens nothing itself).
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Kept in order of arrival, so a test can match each URL by index to the call that sent it.
    QList<QUrl> opened;
public slots:
    // QDesktopServices finds this slot by its name, given as a string, and invokes it through the
    // meta-object system. Renaming it without changing the setUrlHandler calls would still
    // compile.
    void open(const QUrl &url) { opened.append(url); }
};

class TestShellServices : public QObject
{
    Q_OBJECT

private slots:
    void alertReturnCodes_data();
    void alertReturnCodes();
    void alertWithoutWindowIsApplicationModal();
    void shortAlertMessageStaysOnOneLine_data();
    void shortAlertMessageStaysOnOneLine();
    void afterDelayWaitsForApplicationModalWindow();
    void workspaceOpensOnlyExistingFiles();
    void bundleTree();
    void updateDefaults_data();
    void updateDefaults();
    void automaticUpdateCheck_data();
    void automaticUpdateCheck();
};

void TestShellServices::alertReturnCodes_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("returnCode");
    // The button numbers follow the order in which the titles are passed to beginSheet. The return
    // codes don't: they run 1, 0, -1.
    QTest::newRow("default") << 0 << 1;
    QTest::newRow("alternate") << 1 << 0;
    QTest::newRow("other") << 2 << -1;
    // Negative numbers stand for keys instead of buttons: -1 sends Escape and -2 sends Return.
    // They must give the same codes as clicking the alternate and the default button.
    QTest::newRow("escape: the alternate") << -1 << 0;
    QTest::newRow("return: the default") << -2 << 1;
}

void TestShellServices::alertReturnCodes()
{
    QFETCH(int, button);
    QFETCH(int, returnCode);
    QWidget window;
    window.show();
    // -99 is none of the expected codes, so a callback that never ran can't be mistaken for a
    // result.
    int code = -99, calls = 0;
    // The QPointer becomes null if the box is deleted, so a later access can't reach a dangling
    // object.
    QPointer<QMessageBox> box = HXAlert::beginSheet(&window, HXAlert::Critical, QStringLiteral("Delete \"<b>x</b>\"?"),
        QStringLiteral("<i>Gone</i> for good."), QStringLiteral("Delete"), QStringLiteral("Cancel"),
        QStringLiteral("Options"), [&](int c) {
            code = c;
            ++calls;
        });
    QVERIFY(box->isVisible());
    // With a parent window the alert blocks only that window, unlike the case in
    // alertWithoutWindowIsApplicationModal.
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    // The title is readable from outside, and both texts show as typed, markup and all.
    QCOMPARE(box->windowTitle(), QStringLiteral("Delete \"<b>x</b>\"?"));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    // QMessageBox has no accessor for this label, so it is looked up by the object name Qt gives
    // it internally. The check for null catches a Qt that names it differently.
    auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    QVERIFY(informative);
    QCOMPARE(informative->textFormat(), Qt::PlainText);
    QCOMPARE(informative->text(), QStringLiteral("<i>Gone</i> for good."));

    if (button < 0) {
        QTest::keyClick(box, button == -1 ? Qt::Key_Escape : Qt::Key_Return);
    } else {
        // By title: the box lays its buttons out in the platform's order.
        const QString titles[] = { QStringLiteral("Delete"), QStringLiteral("Cancel"), QStringLiteral("Options") };
        QAbstractButton *pressed = nullptr;
        for (QAbstractButton *b : box->buttons())
            if (b->text() == titles[button])
                pressed = b;
        QVERIFY(pressed);
        QTest::mouseClick(pressed, Qt::LeftButton);
    }
    // There is no wait before this check, so the callback must have run by the time the simulated
    // click or key press returns. The count also catches a box that reports one dismissal twice.
    QCOMPARE(calls, 1);
    QCOMPARE(code, returnCode);
}

void TestShellServices::shortAlertMessageStaysOnOneLine_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::newRow("download") << QStringLiteral("Download Failed") << QStringLiteral("Host disk.example.org not found");
    // The report of every import that made no record.
    QTest::newRow("empty import") << QStringLiteral("No records were imported.")
                                  << QStringLiteral("Either the file was empty, or it had the wrong format.");
}

void TestShellServices::shortAlertMessageStaysOnOneLine()
{
    QFETCH(QString, title);
    QFETCH(QString, message);
    QWidget window;
    window.resize(600, 400);
    window.show();
    // Null button titles and an idle callback are enough here, as only the layout of the text is
    // measured.
    QPointer<QMessageBox> box = HXAlert::beginSheet(&window, HXAlert::Warning, title,
        message, QString(), QString(), QString(), [](int) {});
    QVERIFY(box->isVisible());
    auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    QVERIFY(informative);
    // The label must be at least as wide as the message set on one line. Both widths come from the
    // label's own font, so the check holds whatever font the platform picks.
    QVERIFY2(informative->width() >= informative->fontMetrics().horizontalAdvance(message),
        qPrintable(QStringLiteral("message %1 px wide in a %2 px label")
                       .arg(informative->fontMetrics().horizontalAdvance(message))
                       .arg(informative->width())));
    const QMargins margins = informative->contentsMargins();
    // heightForWidth includes the margins, so they are taken off to leave the text alone. One line
    // must stay below two line spacings: at a spacing of 16 px, 16 px of text passes and 32 px
    // fails.
    const int textHeight = informative->heightForWidth(informative->width()) - margins.top() - margins.bottom();
    QVERIFY2(textHeight < 2 * informative->fontMetrics().lineSpacing(),
        qPrintable(QStringLiteral("%1 px of text, lines of %2 px").arg(textHeight).arg(informative->fontMetrics().lineSpacing())));
    box->close();
}

void TestShellServices::alertWithoutWindowIsApplicationModal()
{
    // The last argument is an empty callback, so dismissing the box has to work with nobody to
    // report to.
    QPointer<QMessageBox> box = HXAlert::beginSheet(
        nullptr, HXAlert::Informational, QStringLiteral("Note"), QString(), QString(), QString(), QString(), {});
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowModality(), Qt::ApplicationModal);
    // With all three titles null the box still needs a way out, so it gets a single OK button.
    QCOMPARE(box->buttons().size(), 1);
    QCOMPARE(box->buttons().first()->text(), QStringLiteral("OK"));
    box->buttons().first()->click();
    // The box has to delete itself, as the test never does. Deletion may wait for the event loop,
    // hence the retrying check.
    QTRY_VERIFY(box.isNull());
}

void TestShellServices::afterDelayWaitsForApplicationModalWindow()
{
    QDialog modal;
    modal.setWindowModality(Qt::ApplicationModal);
    // show() returns at once, where exec() would block the test in a loop of its own.
    modal.show();
    QVERIFY(HXRunLoop::applicationModalWindowIsUp());
    int fired = 0;
    HXRunLoop::afterDelay(0.01, [&] { ++fired; });
    // 250 ms is 25 times the requested 10 ms, so by now only the modal dialog can be holding the
    // call back.
    QTest::qWait(250);
    QCOMPARE(fired, 0); // the original's default-mode timers never fired inside a modal run
    // The call was postponed, not dropped: once the dialog is hidden it runs, and runs once.
    modal.hide();
    QTRY_COMPARE(fired, 1);

    // A destroyed context cancels the call.
    auto *context = new QObject;
    HXRunLoop::afterDelay(
        0.01, [&] { ++fired; }, context);
    // No events are processed between the request and this delete, so the timer can't have fired
    // yet. The counter must then stay at the 1 left by the first half.
    delete context;
    QTest::qWait(50);
    QCOMPARE(fired, 1);
}

void TestShellServices::workspaceOpensOnlyExistingFiles()
{
    UrlRecorder recorder;
    // Handlers are set per scheme. Both schemes used below need one, or the call would go to the
    // real desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    QTemporaryDir dir;
    const QString present = dir.filePath(QStringLiteral("present.txt"));
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(present).open(QIODevice::WriteOnly);

    QVERIFY(!HXWorkspace::openFile(dir.filePath(QStringLiteral("missing.txt"))));
    QVERIFY(HXWorkspace::openFile(present));
    QVERIFY(HXWorkspace::openURL(QUrl(QStringLiteral("https://www.quarl.com/"))));
    QVERIFY(HXWorkspace::openHelpPage(QStringLiteral("FileSettings.html")));
    QVERIFY(!HXWorkspace::openHelpPage(QStringLiteral("NoSuchPage.html")));
    // Five calls were made, but only the three that returned true may reach the desktop. The
    // missing file and the missing page must be turned down before that.
    QCOMPARE(recorder.opened.size(), 3);
    QCOMPARE(recorder.opened.at(0), QUrl::fromLocalFile(present));
    QCOMPARE(
        recorder.opened.at(2), QUrl::fromLocalFile(HXBundle::helpBookPath() + QStringLiteral("/FileSettings.html")));
    // The handlers belong to the process, not to the test, so they would otherwise stay registered
    // for the tests that follow.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void TestShellServices::bundleTree()
{
    // QUARL_BUNDLE_DIR is a compile-time macro here. automaticUpdateCheck uses an environment
    // variable of the same name to point to another tree.
    QCOMPARE(HXBundle::contentsPath(), QDir(QStringLiteral(QUARL_BUNDLE_DIR)).filePath(QStringLiteral("Contents")));
    QVERIFY(QFileInfo::exists(HXBundle::helpBookPath() + QStringLiteral("/index.html")));
    QCOMPARE(HXBundle::objectForInfoDictionaryKey(QStringLiteral("CFBundleHelpBookName")),
        QVariant(QStringLiteral("Quarl Desk Help")));
    QVERIFY(HXBundle::preferencePanesPath().endsWith(QLatin1String("/Contents/PreferencePanes")));
}

void TestShellServices::updateDefaults_data()
{
    // A QVariant instead of a number, so that a row can also say that nothing is stored.
    QTest::addColumn<QVariant>("storedLevel");
    QTest::addColumn<qint64>("level");
    // This build's version "3.0.0" is not 4 characters long: a pre-release build.
    QTest::newRow("none stored") << QVariant() << qint64(1);
    // A stored 0 does not survive on a pre-release build: it is raised to 1, the same level a new
    // user gets.
    QTest::newRow("0 stored on a pre-release build") << QVariant(qint64(0)) << qint64(1);
    QTest::newRow("1 stored stays") << QVariant(qint64(1)) << qint64(1);
}

void TestShellServices::updateDefaults()
{
    QFETCH(QVariant, storedLevel);
    QFETCH(qint64, level);
    // The expected levels hold only for a pre-release build, so this fails first if the
    // application's version stops counting as one.
    QVERIFY(HXUpdateController::isPreReleaseVersion(HXUpdateController::applicationVersion()));
    // "3.01" has 4 characters and counts as a release, while "3.0.1b" has 6 and doesn't.
    QVERIFY(!HXUpdateController::isPreReleaseVersion(QStringLiteral("3.01")));
    QVERIFY(HXUpdateController::isPreReleaseVersion(QStringLiteral("3.0.1b")));
    auto &defaults = HXUserDefaults::standardUserDefaults();
    defaults.setObject(storedLevel, QStringLiteral("SoftwareUpdateDefaultLevel"));
    HXUpdateController::sharedUpdateController().setupDefaultPrefs();
    QCOMPARE(defaults.objectForKey(QStringLiteral("SoftwareUpdateDefaultLevel")), QVariant(level));
    QVERIFY(defaults.hasPersistentValue(QStringLiteral("SoftwareUpdateDefaultLevel"))); // stored, not registered
    // The registered SoftwareUpdateLevel has to follow the stored default level, while the other
    // three keys have fixed fallbacks.
    const QVariantMap registered = defaults.registeredDefaults();
    QCOMPARE(registered.value(QStringLiteral("SoftwareUpdateLevel")), QVariant(level));
    QCOMPARE(registered.value(QStringLiteral("SoftwareUpdateMode")), QVariant(qint64(1)));
    QCOMPARE(registered.value(QStringLiteral("SoftwareUpdateFrequency")), QVariant(qint64(1)));
    QCOMPARE(registered.value(QStringLiteral("SoftwareUpdateStatus")), QVariant(qint64(0)));
}

void TestShellServices::automaticUpdateCheck_data()
{
    QTest::addColumn<qint64>("mode");
    QTest::addColumn<qint64>("frequency");
    QTest::addColumn<int>("daysSinceLastCheck"); // -1: never checked
    QTest::addColumn<int>("kind"); // 0: no check
    // Kind 3 is expected when no earlier check is recorded, and kind 2 when the recorded one is
    // old enough.
    QTest::newRow("first check ever") << qint64(1) << qint64(1) << -1 << 3;
    // The rows stay a day to either side of the interval: 6 and 8 days around 7, then 27 and 29
    // around 28. The exact day isn't covered.
    QTest::newRow("weekly, 6 days") << qint64(1) << qint64(1) << 6 << 0;
    QTest::newRow("weekly, 8 days") << qint64(1) << qint64(1) << 8 << 2;
    QTest::newRow("every 28 days, 27 days") << qint64(1) << qint64(2) << 27 << 0;
    QTest::newRow("every 28 days, 29 days") << qint64(1) << qint64(2) << 29 << 2;
    QTest::newRow("daily, 2 days") << qint64(1) << qint64(0) << 2 << 2;
    // Mode 0 overrides the frequency: 30 days would be overdue even for the daily setting.
    QTest::newRow("never automatically") << qint64(0) << qint64(0) << 30 << 0;
}

void TestShellServices::automaticUpdateCheck()
{
    QFETCH(qint64, mode);
    QFETCH(qint64, frequency);
    QFETCH(int, daysSinceLastCheck);
    QFETCH(int, kind);
    const QDateTime now(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    // A fixed time makes the row's day count exact: 6 days back is noon UTC on 23 February.
    HXClock::setNow(now);
    auto &defaults = HXUserDefaults::standardUserDefaults();
    defaults.setInteger(mode, QStringLiteral("SoftwareUpdateMode"));
    defaults.setInteger(frequency, QStringLiteral("SoftwareUpdateFrequency"));
    defaults.setObject(daysSinceLastCheck < 0 ? QVariant() : QVariant(now.addDays(-daysSinceLastCheck)),
        QStringLiteral("SoftwareUpdateLastCheck"));
    auto &updates = HXUpdateController::sharedUpdateController();
    // The controller is shared by all rows and its count carries over, so only the difference from
    // here matters.
    const int started = updates.startedChecks();
    // A started check asks a loopback port nobody listens on, and fails at once.
    QTemporaryDir tree;
    QDir().mkpath(tree.filePath(QStringLiteral("Contents")));
    // Starts from the current dictionary so that the temporary bundle keeps every other key. It
    // has to be read before the switch to the new tree.
    QVariantMap info = HXBundle::infoDictionary();
    info.insert(QStringLiteral("HXProductWebAddress"), QStringLiteral("http://127.0.0.1:9/"));
    QVERIFY(HXPropertyList::writeFile(tree.filePath(QStringLiteral("Contents/Info.plist")), info));
    const QByteArray oldTree = qgetenv("QUARL_BUNDLE_DIR");
    qputenv("QUARL_BUNDLE_DIR", tree.path().toUtf8());
    // Follows each change of the variable, so that nothing read from the previous tree stays in
    // use.
    HXBundle::reset();
    // Cleared first, so that the 3 expected below comes from this check and not from an earlier
    // row.
    defaults.setInteger(0, QStringLiteral("SoftwareUpdateStatus"));
    updates.automaticUpdateCheck();
    QCOMPARE(updates.startedChecks(), started + (kind ? 1 : 0));
    if (kind) {
        QCOMPARE(updates.lastCheckKind(), kind);
        // The check goes on after automaticUpdateCheck returns. Waiting for it lets it store its
        // status before the status is read and before the bundle is switched back under it.
        QTRY_COMPARE_WITH_TIMEOUT(HXUpdateController::runningChecks(), 0, 20000);
        QCOMPARE(defaults.integerForKey(QStringLiteral("SoftwareUpdateStatus")), qint64(3));
    }
    qputenv("QUARL_BUNDLE_DIR", oldTree);
    HXBundle::reset();
    // Whatever happened, the next run is a day later.
    QVERIFY(updates.pendingTimer() && updates.pendingTimer()->isActive());
    // One day in milliseconds, which still fits an int. The 5000 ms of slack allow for the time
    // spent since the timer was started.
    QVERIFY(qAbs(updates.pendingTimer()->remainingTime() - 86400 * 1000) < 5000);
    HXClock::reset();
}

// QTEST_MAIN creates a QApplication, which the widgets need. The .moc file is included below
// because the Q_OBJECT classes are declared in a source file and not in a header.
QTEST_MAIN(TestShellServices)
#include "tst_shell_services.moc"
