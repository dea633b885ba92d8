/*
 * Drives the preferences controller and its icon views against bundle trees written to a temporary
 * directory. buildTree writes property lists, icons and links to a test plugin, points
 * QUARL_BUNDLE_DIR at the result and resets the bundle and the shared controller, so it has to run
 * before a test first asks for sharedInstance. The panes' hooks, the window notifications and the
 * load errors arrive through handlers set in init and collect in member lists. Tests act on the
 * controller, compare those lists and empty them between steps.
 */
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "controllers/HXPreferencePane.h"
#include "controllers/HXPreferencesController.h"
#include "platform/HXBundle.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXPropertyList.h"
#include "views/HXPreferencesGroupedIconView.h"
#include "views/HXPreferencesMultipleIconView.h"

#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

namespace {
// Filled as an aggregate by position, with trailing members left out, so a new member belongs at
// the end. From identifier on, an empty string leaves its key or file out of the bundle.
struct PaneSpec
{
    // In standardPanes the leading letters keep folder order and list order the same.
    QString folder;
    QString identifier; // empty: no CFBundleIdentifier
    QString principalClass; // empty: no code
    QString name; // CFBundleName
    QString iconLabel; // NSPrefPaneIconLabel
    // Written to Info.plist as TestPaneHeight; the window size checks count on it.
    int height = 200;
    QString localizedName; // InfoPlist table entry for CFBundleName
};

// The part after the last dot names the pane in recorded hooks: com.test.A gives "A.willSelect".
const QString plainId = QStringLiteral("com.test.A");
const QString deferId = QStringLiteral("com.test.B");
const QString failId = QStringLiteral("com.test.C");
const QString tallId = QStringLiteral("com.test.D");
const QString codelessId = QStringLiteral("com.test.E");
const QString namelessId = QStringLiteral("com.test.F");
} // namespace

class TestPreferences : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before and cleanup after each test function, and for data-driven ones
    // around each row.
    void init();
    void cleanup();
    void loadsBundlesAndLabels();
    void switchRunsHooksInOrder();
    void deferredSwitchAndClose();
    void failedLoadKeepsLoadingView();
    void tallPaneStaysAboveScreenBottom();
    void previousAndNextWrap();
    void defaultPaneOnOpenAndClose();
    void gridGeometryAndClicks_data();
    void gridGeometryAndClicks();
    void gridPressTracking();
    void gridKeys();
    void groupedViewLayout();
    void groupedKeyLoop();

private:
    void buildTree(const QList<PaneSpec> &panes, const QVariantList &groups = {});
    QList<PaneSpec> standardPanes() const;
    QStringList takeHooks();

    // Keeps the tree on disk while a test runs; the next buildTree replaces it, which deletes the
    // old directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Entries such as "A.willSelect", in the order they were posted.
    QStringList m_hooks;
    // The userInfo of each PreferencesWindowNotification.
    QList<QVariantMap> m_windowNotes;
    // Load errors, each as "title|message".
    QStringList m_alerts;
};

// Tests pick panes by position, so the order counts: 0, 1, 3 and 5 load, with 1 deferring its
// unselect; 2 and 4 fail to load; 6 gets no place in the controller's list and, being last, shifts
// no other index.
QList<PaneSpec> TestPreferences::standardPanes() const
{
    return {
        { QStringLiteral("A Plain"), plainId, QStringLiteral("PlainPane"), QStringLiteral("Plain"),
            QStringLiteral("Plain Icon") },
        { QStringLiteral("B Defer"), deferId, QStringLiteral("DeferringPane"), QStringLiteral("Defer"), QString() },
        { QStringLiteral("C Fail"), failId, QStringLiteral("FailingPane"), QStringLiteral("Fail"), QString() },
        { QStringLiteral("D Tall"), tallId, QStringLiteral("PlainPane"), QStringLiteral("Tall"), QString(), 3000 },
        { QStringLiteral("E Codeless"), codelessId, QString(), QStringLiteral("Codeless"), QString() },
        { QStringLiteral("F Nameless"), namelessId, QStringLiteral("PlainPane"), QString(), QString(), 200,
            QStringLiteral("CFBundleName") },
        { QStringLiteral("G NoIdentifier"), QString(), QStringLiteral("PlainPane"), QStringLiteral("X"), QString() },
    };
}

// Replaces the whole environment of a test: controller, directory, application bundle and panes.
// With groups given, the controller's main view becomes the grouped one; without them it is the
// plain icon grid.
void TestPreferences::buildTree(const QList<PaneSpec> &panes, const QVariantList &groups)
{
    // Dropped first, because the assignment below deletes the directory it was built from.
    HXPreferencesController::resetSharedInstance();
    m_dir = std::make_unique<QTemporaryDir>();
    const QString contents = m_dir->filePath(QStringLiteral("Contents"));
    QDir().mkpath(contents + QStringLiteral("/Resources"));
    QDir().mkpath(contents + QStringLiteral("/PreferencePanes"));
    HXPropertyList::writeFile(contents + QStringLiteral("/Info.plist"),
        QVariantMap { { QStringLiteral("CFBundleName"), QStringLiteral("Quarl Desk") },
            { QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.quarl.QuarlDesk") } });
    // Identifiers in pane order; a pane without one contributes an empty string.
    QStringList defaults;
    for (const PaneSpec &pane : panes)
        defaults.append(pane.identifier);
    HXPropertyList::writeFile(contents + QStringLiteral("/Resources/PreferencePaneDefaults.plist"), defaults);
    // No file at all, rather than an empty list, stands for "no groups".
    if (!groups.isEmpty())
        HXPropertyList::writeFile(contents + QStringLiteral("/Resources/HXPreferencePaneGroups.plist"), groups);

    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    for (const PaneSpec &pane : panes) {
        const QString root = contents + QStringLiteral("/PreferencePanes/") + pane.folder + QStringLiteral("/Contents");
        QDir().mkpath(root + QStringLiteral("/Resources"));
        QVariantMap info;
        // Keys are left out instead of written empty, so the fallbacks for a missing key are what
        // gets tested.
        if (!pane.identifier.isEmpty())
            info.insert(QStringLiteral("CFBundleIdentifier"), pane.identifier);
        if (!pane.name.isEmpty())
            info.insert(QStringLiteral("CFBundleName"), pane.name);
        if (!pane.iconLabel.isEmpty())
            info.insert(QStringLiteral("NSPrefPaneIconLabel"), pane.iconLabel);
        info.insert(QStringLiteral("NSPrefPaneIconFile"), QStringLiteral("icon.png"));
        info.insert(QStringLiteral("TestPaneHeight"), qint64(pane.height));
        // Without a principal class the bundle has neither an executable key nor a library, yet
        // keeps its Info.plist and icon: it is listed as a pane but fails to load.
        if (!pane.principalClass.isEmpty()) {
            info.insert(QStringLiteral("CFBundleExecutable"), QStringLiteral("libpane.so"));
            info.insert(QStringLiteral("NSPrincipalClass"), pane.principalClass);
            // All panes with code link to the same plugin; NSPrincipalClass tells which of its
            // classes a pane uses.
            QFile::link(QStringLiteral(QUARL_TEST_PANES_PLUGIN), root + QStringLiteral("/libpane.so"));
        }
        HXPropertyList::writeFile(root + QStringLiteral("/Info.plist"), info);
        icon.save(root + QStringLiteral("/Resources/icon.png"));
        if (!pane.localizedName.isEmpty())
            HXPropertyList::writeFile(root + QStringLiteral("/Resources/InfoPlist.plist"),
                QVariantMap { { QStringLiteral("CFBundleName"), pane.localizedName } });
    }
    // Not bundles: a plain file, a hidden folder, a folder without Info.plist.
    QFile file(contents + QStringLiteral("/PreferencePanes/readme.txt"));
    // Opening for writing is what creates the file; it stays empty.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QDir().mkpath(contents + QStringLiteral("/PreferencePanes/.hidden/Contents"));
    QDir().mkpath(contents + QStringLiteral("/PreferencePanes/H Empty"));

    // The variable has to be set before the reset, so that a bundle looked up afterwards can't
    // still come from the previous tree.
    qputenv("QUARL_BUNDLE_DIR", m_dir->path().toUtf8());
    HXBundle::reset();
}

// Runs before the test builds its tree, so the handlers are in place by the time the controller is
// created and nothing it reports early is lost.
void TestPreferences::init()
{
    m_hooks.clear();
    m_windowNotes.clear();
    m_alerts.clear();
    auto &center = HXNotificationCenter::defaultCenter();
    center.addObserver(this, QStringLiteral("TestPaneHook"), nullptr, [this](const HXNotification &note) {
        // section with -1 takes the text after the last dot, so pane "com.test.B" with hook
        // "didSelect" is recorded as "B.didSelect".
        m_hooks.append(note.userInfo.value(QStringLiteral("pane")).toString().section(QLatin1Char('.'), -1) + QLatin1Char('.')
            + note.userInfo.value(QStringLiteral("hook")).toString());
    });
    center.addObserver(this, HXPreferencesController::PreferencesWindowNotification, nullptr,
        [this](const HXNotification &note) { m_windowNotes.append(note.userInfo); });
    // Set anew for each test; the handler captures this and writes to the list cleared above.
    HXPreferencesController::setLoadErrorAlertHandler(
        [this](const QString &title, const QString &message) { m_alerts.append(title + QLatin1Char('|') + message); });
}

void TestPreferences::cleanup()
{
    // One call drops both observers, as they were added under the same key. It comes first, so
    // hooks posted while the controller is torn down are not recorded.
    HXNotificationCenter::defaultCenter().removeObserver(this);
    HXPreferencesController::resetSharedInstance();
}

// Returns the hooks recorded since the last call and leaves the list empty, so each comparison
// covers one step. Tests also call it just to discard the hooks of their setup.
QStringList TestPreferences::takeHooks()
{
    return std::exchange(m_hooks, {});
}

void TestPreferences::loadsBundlesAndLabels()
{
    buildTree(standardPanes());
    auto &controller = HXPreferencesController::sharedInstance();
    QStringList identifiers;
    for (const HXPreferencePaneBundle &bundle : controller.panes())
        identifiers.append(bundle.identifier);
    // By name; the folder without identifier, the file, the hidden and the empty folder are no panes;
    // the code-less folder is one.
    QCOMPARE(identifiers, (QStringList { plainId, deferId, failId, tallId, codelessId, namelessId }));
    const auto &panes = controller.panes();
    // Pane 0 has both texts and shows the difference: the palette label prefers
    // NSPrefPaneIconLabel, the plain label uses CFBundleName.
    QCOMPARE(controller._paletteLabelForPaneBundle(panes.at(0)), QStringLiteral("Plain Icon"));
    QCOMPARE(controller._labelForPaneBundle(panes.at(0)), QStringLiteral("Plain"));
    // Without an icon label: the name; without any name: the identifier (a table entry that is the key
    // itself counts as missing).
    QCOMPARE(controller._paletteLabelForPaneBundle(panes.at(1)), QStringLiteral("Defer"));
    // Pane 5 has no CFBundleName in Info.plist, and its table maps the key to itself, so both
    // labels fall through to the identifier.
    QCOMPARE(controller._paletteLabelForPaneBundle(panes.at(5)), namelessId);
    QCOMPARE(controller._labelForPaneBundle(panes.at(5)), namelessId);
    QVERIFY(!controller._imageForPaneBundle(panes.at(0)).isNull());
    // No Freshbox here: the icon view shows, titled after the application.
    QCOMPARE(controller.contentView(), controller.mainView());
    QCOMPARE(controller.mainView(), static_cast<QWidget *>(controller.multiView()));
    QCOMPARE(controller.window()->windowTitle(), QStringLiteral("Quarl Desk Preferences"));
    // One action per listed pane: seven folders were described, six have an identifier.
    QCOMPARE(controller.toolbar()->actions().size(), 6);
    QVERIFY(!controller.toolbar()->isMovable());
    QCOMPARE(controller.toolbar()->contextMenuPolicy(), Qt::PreventContextMenu);
}

// Covers the first selection, a switch between two panes, and requests that must change nothing.
void TestPreferences::switchRunsHooksInOrder()
{
    buildTree(standardPanes());
    auto &controller = HXPreferencesController::sharedInstance();
    controller.showPreferences();
    controller.selectPreferencePaneByIdentifier(plainId);
    // No pane was current, so nobody is asked to unselect.
    QCOMPARE(takeHooks(), (QStringList { QStringLiteral("A.willSelect"), QStringLiteral("A.didSelect") }));
    QCOMPARE(controller.currentPaneIdentifier(), plainId);
    QCOMPARE(controller.window()->windowTitle(), QStringLiteral("Plain"));
    QCOMPARE(controller.contentView()->objectName(), plainId);
    // One note in all after opening the window and selecting a pane.
    QCOMPARE(m_windowNotes.size(), 1);
    QCOMPARE(m_windowNotes.first().value(QStringLiteral("window")).value<QObject *>(), controller.window());

    controller.selectPreferencePaneByIdentifier(tallId);
    // The old pane is asked first. The new one hears willSelect before the old one is told to
    // leave, and its didSelect comes last, once the old pane is out.
    QCOMPARE(takeHooks(),
        (QStringList { QStringLiteral("A.shouldUnselect"), QStringLiteral("D.willSelect"),
            QStringLiteral("A.willUnselect"), QStringLiteral("A.didUnselect"), QStringLiteral("D.didSelect") }));
    // The current one again: nothing at all.
    controller.selectPreferencePaneByIdentifier(tallId);
    // An unknown identifier is ignored just as quietly: the current pane isn't even asked, and the
    // count of notes below stays at two.
    controller.selectPreferencePaneByIdentifier(QStringLiteral("com.test.none"));
    QVERIFY(takeHooks().isEmpty());
    QCOMPARE(m_windowNotes.size(), 2);
    // The toolbar shows the current pane chosen.
    for (QAction *item : controller.toolbar()->actions())
        QCOMPARE(item->isChecked(), item->objectName() == tallId);
    // The pane's initial key view has the focus once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(controller.window()));
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("replyButton"));
}

// Pane B answers shouldUnselect with "later". The switch is then parked in pendingPane while B
// stays current, until the pane's reply button gives the final answer.
void TestPreferences::deferredSwitchAndClose()
{
    buildTree(standardPanes());
    auto &controller = HXPreferencesController::sharedInstance();
    controller.showPreferences();
    controller.selectPreferencePaneByIdentifier(deferId);
    // Drops the hooks from selecting B, so the next comparison starts with the question alone.
    takeHooks();

    controller.selectPreferencePaneByIdentifier(plainId);
    QCOMPARE(takeHooks(), QStringList { QStringLiteral("B.shouldUnselect") });
    QCOMPARE(controller.pendingPane(), plainId);
    QCOMPARE(controller.currentPaneIdentifier(), deferId);

    // The pane's final yes runs the parked switch with the full hook order.
    auto *reply = controller.contentView()->findChild<QPushButton *>(QStringLiteral("replyButton"));
    QVERIFY(reply);
    reply->click();
    // B is asked a second time: the first question was already taken above, and the reply starts
    // the switch over from shouldUnselect.
    QCOMPARE(takeHooks(),
        (QStringList { QStringLiteral("B.shouldUnselect"), QStringLiteral("A.willSelect"),
            QStringLiteral("B.willUnselect"), QStringLiteral("B.didUnselect"), QStringLiteral("A.didSelect") }));
    QCOMPARE(controller.currentPaneIdentifier(), plainId);
    QVERIFY(controller.pendingPane().isEmpty());
}

// A load that fails halfway: the old pane has agreed to leave, but the new one never arrives. The
// window shows the loading view and the new title, while the current identifier remains that of
// the old pane.
void TestPreferences::failedLoadKeepsLoadingView()
{
    buildTree(standardPanes());
    auto &controller = HXPreferencesController::sharedInstance();
    controller.showPreferences();
    controller.selectPreferencePaneByIdentifier(plainId);
    // Both lists are emptied so that the checks below see the failed switch alone.
    takeHooks();
    m_windowNotes.clear();

    controller.selectPreferencePaneByIdentifier(failId);
    // "Fail" is the pane's CFBundleName, as it has no icon label.
    QCOMPARE(m_alerts, QStringList { QStringLiteral("Preferences Error|Could not load Fail") });
    QCOMPARE(controller.contentView(), controller.loadingView());
    QCOMPARE(controller.loadingTextFeld()->text(), QStringLiteral("Loading Fail..."));
    QCOMPARE(controller.window()->windowTitle(), QStringLiteral("Fail"));
    QCOMPARE(controller.currentPaneIdentifier(), plainId);
    // Only the question: none of its unselect hooks ran, nothing was posted.
    QCOMPARE(takeHooks(), QStringList { QStringLiteral("A.shouldUnselect") });
    QVERIFY(m_windowNotes.isEmpty());

    // A folder without code fails the same way.
    controller.selectPreferencePaneByIdentifier(codelessId);
    QCOMPARE(m_alerts.size(), 2);
    QCOMPARE(m_alerts.last(), QStringLiteral("Preferences Error|Could not load Codeless"));

    // Show All still works from there.
    takeHooks();
    controller.showAll();
    // A still counts as current after the two failures, so leaving for the icon view runs its full
    // unselect sequence now.
    QCOMPARE(takeHooks(),
        (QStringList { QStringLiteral("A.shouldUnselect"), QStringLiteral("A.willUnselect"),
            QStringLiteral("A.didUnselect") }));
    QCOMPARE(controller.contentView(), controller.mainView());
    QVERIFY(controller.currentPaneIdentifier().isEmpty());
}

// Checks how the window is resized for a pane that fits and for one taller than the screen.
void TestPreferences::tallPaneStaysAboveScreenBottom()
{
    buildTree(standardPanes());
    auto &controller = HXPreferencesController::sharedInstance();
    controller.showPreferences();
    QMainWindow *window = controller.window();
    window->move(40, 100);
    // Read back after the move, and as geometry without the frame, to compare like with like
    // below.
    const int top = window->geometry().top();
    controller.selectPreferencePaneByIdentifier(plainId);
    // The top edge and the width stay; the height is the pane's plus the toolbar's.
    QCOMPARE(window->geometry().top(), top);
    QCOMPARE(window->width(), 668);
    // The window's own menu takes its row.
    QCOMPARE(window->height(), 200 + controller.toolbar()->sizeHint().height() + window->menuBar()->sizeHint().height());

    controller.selectPreferencePaneByIdentifier(tallId);
    QCOMPARE(window->height(), 3000 + controller.toolbar()->sizeHint().height() + window->menuBar()->sizeHint().height());
    const int screenBottom = window->screen()->geometry().bottom();
    // The bottom edge is held and the top may leave the screen. On a screen 1080 high starting at
    // 0, bottom() is 1079, so the frame ends at 1074 and a 3000 high pane reaches far above 0.
    QCOMPARE(window->frameGeometry().bottom(), screenBottom - 5);
}

void TestPreferences::previousAndNextWrap()
{
    // Panes 0, 3 and 5 are the ones that load and let go at once; a deferring or failing pane
    // would stop the stepping. Their new positions are 0, 1 and 2.
    buildTree({ standardPanes().at(0), standardPanes().at(3), standardPanes().at(5) });
    auto &controller = HXPreferencesController::sharedInstance();
    controller.next(); // none current: the first
    QCOMPARE(controller.currentPaneIdentifier(), plainId);
    controller.previous(); // the first: the last
    QCOMPARE(controller.currentPaneIdentifier(), namelessId);
    controller.next(); // the last: the first
    QCOMPARE(controller.currentPaneIdentifier(), plainId);
    controller.next();
    QCOMPARE(controller.currentPaneIdentifier(), tallId);
    // Clears the current pane, so previous has no position to step from and starts at the end.
    controller.showAll();
    controller.previous(); // none current: the last
    QCOMPARE(controller.currentPaneIdentifier(), namelessId);
}

// Adds a pane carrying DefaultPaneIdentifier to the tree. Both opening and closing then lead to
// it, and closing goes through the same unselect question as a switch.
void TestPreferences::defaultPaneOnOpenAndClose()
{
    QList<PaneSpec> panes = { standardPanes().at(0), standardPanes().at(1) };
    panes.append({ QStringLiteral("Z Fresh"), HXPreferencesController::DefaultPaneIdentifier,
        QStringLiteral("PlainPane"), QStringLiteral("Software Update"), QString(), 150 });
    buildTree(panes);
    auto &controller = HXPreferencesController::sharedInstance();
    // Every opening ends on the default pane.
    controller.showPreferences();
    QCOMPARE(controller.currentPaneIdentifier(), HXPreferencesController::DefaultPaneIdentifier);
    controller.selectPreferencePaneByIdentifier(plainId);
    takeHooks();

    // Closing switches to the default pane on the way out, so A's unselect hooks are followed by
    // the select hooks of the default one.
    QVERIFY(controller.window()->close());
    QVERIFY(!controller.window()->isVisible());
    QCOMPARE(takeHooks(),
        (QStringList { QStringLiteral("A.shouldUnselect"), QStringLiteral("A.willUnselect"),
            QStringLiteral("A.didUnselect"), QStringLiteral("Freshbox.willSelect"),
            QStringLiteral("Freshbox.didSelect") }));
    QCOMPARE(controller.currentPaneIdentifier(), HXPreferencesController::DefaultPaneIdentifier);

    // A deferring pane keeps the window open until its reply, which then closes it.
    controller.showPreferences();
    controller.selectPreferencePaneByIdentifier(deferId);
    // close() returns false because B defers. The wish to close is kept in closeWhenPaneIsReady,
    // and the button click below carries it out and clears the flag.
    QVERIFY(!controller.window()->close());
    QVERIFY(controller.window()->isVisible());
    QVERIFY(controller.closeWhenPaneIsReady());
    controller.contentView()->findChild<QPushButton *>(QStringLiteral("replyButton"))->click();
    QVERIFY(!controller.window()->isVisible());
    QVERIFY(!controller.closeWhenPaneIsReady());
    // Closed, the window is sized for the icon view again.
    QCOMPARE(controller.window()->height(),
        controller.multiView()->fittedHeight() + controller.toolbar()->sizeHint().height()
            + controller.window()->menuBar()->sizeHint().height());
}

// The points refer to a grid 400 wide with 4 columns of 88 after a margin of 6, and five icons: 0
// to 3 in row 0, 4 in row 1.
void TestPreferences::gridGeometryAndClicks_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("chosen"); // -1 none
    QTest::newRow("3 right of the margin, first icon") << QPoint(9, 20) << 0;
    QTest::newRow("inside the margin") << QPoint(3, 20) << -1;
    // Cells are 75 high but rows are 69 apart, so y 70 lies in the 6 pixel overlap; the lower row
    // wins.
    QTest::newRow("y 70, column 0: row 1") << QPoint(10, 70) << 4;
    QTest::newRow("second column") << QPoint(6 + 88 + 1, 10) << 1;
    // x 104 is column 1 and y 80 is row 1, which makes index 5, one past the last icon.
    QTest::newRow("beyond the last icon") << QPoint(6 + 88 + 10, 80) << -1;
    // x 359 would be column 4. Computed without a check against the column count, that would be
    // index 4, a real icon in the next row.
    QTest::newRow("right of the last column") << QPoint(6 + 4 * 88 + 1, 10) << -1;
}

void TestPreferences::gridGeometryAndClicks()
{
    QFETCH(QPoint, point);
    QFETCH(int, chosen);
    buildTree(standardPanes());
    auto &controller = HXPreferencesController::sharedInstance();
    HXPreferencesMultipleIconView grid;
    // The width is set before the panes because the columns follow from it: 4 * 88 = 352 fits in
    // 400, 5 * 88 = 440 doesn't. The height of 10 is replaced when the panes are set.
    grid.resize(400, 10);
    grid.setPreferencesController(&controller);
    grid.setPreferencePanes(controller.panes().mid(0, 5));
    QCOMPARE(grid._iconsWide(), 4);
    QCOMPARE(grid._leftMargin(), 6);
    QCOMPARE(grid._boundsForIndex(4), QRect(6, 69, 88, 75));
    // An index past the last icon gives an empty rectangle.
    QCOMPARE(grid._boundsForIndex(5), QRect());
    // One row step, one full cell and 15 more: 159.
    QCOMPARE(grid.height(), 69 + 75 + 15);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    controller.showAll();
    QTest::mouseClick(&grid, Qt::LeftButton, {}, point);
    // Three outcomes: no icon hit leaves no pane current, a loadable pane becomes current, and a
    // pane that can't load raises one alert. The row choosing index 4 takes the last way, as that
    // is the code-less pane.
    if (chosen < 0)
        QVERIFY(controller.currentPaneIdentifier().isEmpty() || controller.currentPaneIdentifier() == QString());
    else if (controller.panes().at(chosen).identifier != failId && controller.panes().at(chosen).identifier != codelessId)
        QCOMPARE(controller.currentPaneIdentifier(), controller.panes().at(chosen).identifier);
    else
        QCOMPARE(m_alerts.size(), 1);

    HXPreferencesMultipleIconView empty;
    empty.resize(400, 10);
    empty.setPreferencePanes({});
    // With no rows, just the extra 15 remains.
    QCOMPARE(empty.height(), 15);
}

// A press is tracked like a button's: leaving the cell lifts it, coming back presses it again, and
// the place of the release decides.
void TestPreferences::gridPressTracking()
{
    buildTree(standardPanes());
    auto &controller = HXPreferencesController::sharedInstance();
    HXPreferencesMultipleIconView grid;
    grid.resize(400, 10);
    grid.setPreferencesController(&controller);
    grid.setPreferencePanes(controller.panes());
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    // Press near the cell's left edge, move out of the cell (still inside the 9 × 9 square), release:
    // nothing is chosen and the icon is not drawn pressed while outside.
    const QPoint press(6 + 2, 30);
    QTest::mousePress(&grid, Qt::LeftButton, {}, press);
    QCOMPARE(grid.pressedIconIndex(), 0);
    // Built by hand so that the move carries the held left button. sendEvent doesn't take
    // ownership, so the same event on the stack can be sent again further down.
    QMouseEvent out(QEvent::MouseMove, QPointF(6 - 2, 30), grid.mapToGlobal(QPointF(6 - 2, 30)), Qt::NoButton,
        Qt::LeftButton, {});
    QApplication::sendEvent(&grid, &out);
    QCOMPARE(grid.pressedIconIndex(), -1);
    QTest::mouseRelease(&grid, Qt::LeftButton, {}, QPoint(6 - 2, 30));
    QVERIFY(controller.currentPaneIdentifier().isEmpty());

    // Back in before the release: chosen.
    QTest::mousePress(&grid, Qt::LeftButton, {}, press);
    QApplication::sendEvent(&grid, &out);
    QMouseEvent in(QEvent::MouseMove, QPointF(press), grid.mapToGlobal(QPointF(press)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&grid, &in);
    QCOMPARE(grid.pressedIconIndex(), 0);
    QTest::mouseRelease(&grid, Qt::LeftButton, {}, press);
    // The release ends the pressed state as well as choosing the pane.
    QCOMPARE(grid.pressedIconIndex(), -1);
    QCOMPARE(controller.currentPaneIdentifier(), plainId);
}

// Walks the icon focus of a grid that stands alone in its window: -1, 0, 1, back to 0, then
// backward to 1.
void TestPreferences::gridKeys()
{
    buildTree(standardPanes());
    auto &controller = HXPreferencesController::sharedInstance();
    HXPreferencesMultipleIconView grid;
    grid.resize(400, 10);
    grid.setPreferencesController(&controller);
    grid.setPreferencePanes(controller.panes().mid(0, 2));
    grid.show();
    // Keyboard focus needs an active window, not merely an exposed one.
    QVERIFY(QTest::qWaitForWindowActive(&grid));
    grid.setFocus();
    QCOMPARE(grid.focusedIndex(), -1);
    QTest::keyClick(&grid, Qt::Key_Space); // no focused icon: nothing
    QVERIFY(controller.currentPaneIdentifier().isEmpty());
    QTest::keyClick(&grid, Qt::Key_Tab);
    QCOMPARE(grid.focusedIndex(), 0);
    QTest::keyClick(&grid, Qt::Key_Tab);
    QCOMPARE(grid.focusedIndex(), 1);
    QTest::keyClick(&grid, Qt::Key_Tab); // no next key view: wraps
    QCOMPARE(grid.focusedIndex(), 0);
    QTest::keyClick(&grid, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(grid.focusedIndex(), 1);
    // Space chooses the focused icon, here index 1, which is pane B, and the icon focus is given
    // up.
    QTest::keyClick(&grid, Qt::Key_Space);
    QCOMPARE(grid.focusedIndex(), -1);
    QCOMPARE(controller.currentPaneIdentifier(), deferId);
}

// Places three groups in a view 400 wide: one with two rows, one with an unknown pane, one empty.
// Their positions add up from the groups above them.
void TestPreferences::groupedViewLayout()
{
    const QVariantList groups = {
        QVariantMap { { QStringLiteral("identifier"), QStringLiteral("Personal") },
            { QStringLiteral("panes"), QVariantList { plainId, deferId, tallId, namelessId, codelessId } } },
        QVariantMap { { QStringLiteral("identifier"), QStringLiteral("Other") },
            { QStringLiteral("panes"), QVariantList { failId, QStringLiteral("com.test.missing") } } },
        QVariantMap { { QStringLiteral("identifier"), QStringLiteral("Empty") },
            { QStringLiteral("panes"), QVariantList() } },
    };
    buildTree(standardPanes(), groups);
    auto &controller = HXPreferencesController::sharedInstance();
    QCOMPARE(controller.mainView(), static_cast<QWidget *>(controller.groupView()));
    // A view of its own, since the expected numbers hold for a width of 400.
    HXPreferencesGroupedIconView view;
    view.resize(400, 10);
    view.setPreferencesController(&controller);
    view.setPreferencePanes(controller.panes());
    view.setPreferencePaneGroups(groups);
    HXPreferencesMultipleIconView *first = view.gridAtIndex(0);
    HXPreferencesMultipleIconView *second = view.gridAtIndex(1);
    // The empty group has a grid too.
    QVERIFY(first && second && view.gridAtIndex(2));
    QCOMPARE(first->_numberOfIcons(), 5); // two rows of 4
    QCOMPARE(second->_numberOfIcons(), 1); // the missing identifier skipped
    // The rectangle has the height of one row even for this two-row group; the second row shows up
    // in the offsets of the groups below.
    QCOMPARE(view._rectForGroupAtIndex(0), QRect(0, 20, 400, 95));
    QCOMPARE(view._rectForGroupSeparatorAtIndex(0), QRect());
    // Group 0 takes 96 plus 69 for its second row, 165 in all. The separator sits at 165 and group
    // 1 starts 20 below, at 185.
    QCOMPARE(view._rectForGroupAtIndex(1), QRect(0, 96 + 69 + 20, 400, 95));
    // The first group has no separator. This one is inset by 15 on both sides: 400 - 30 = 370.
    QCOMPARE(view._rectForGroupSeparatorAtIndex(1), QRect(15, 96 + 69, 370, 1));
    // Group 1 has a single row and adds a plain 96: 192 + 69 + 20 = 281. With 95 for the last
    // group the view ends at 376.
    QCOMPARE(view._rectForGroupAtIndex(2), QRect(0, 2 * 96 + 69 + 20, 400, 95));
    QCOMPARE(view.height(), 2 * 96 + 69 + 20 + 95);
    QCOMPARE(first->y(), 20);
    // 159 again, the same as the two-row grid of the geometry test.
    QCOMPARE(first->height(), 69 * 2 + 21);
}

// Tab runs through the icons of one grid and then on to the next grid, unlike the lone grid, which
// wraps within itself.
void TestPreferences::groupedKeyLoop()
{
    const QVariantList groups = {
        QVariantMap { { QStringLiteral("identifier"), QStringLiteral("Personal") },
            { QStringLiteral("panes"), QVariantList { plainId, deferId, tallId, namelessId, codelessId } } },
        QVariantMap { { QStringLiteral("identifier"), QStringLiteral("Other") },
            { QStringLiteral("panes"), QVariantList { failId } } },
    };
    buildTree(standardPanes(), groups);
    auto &controller = HXPreferencesController::sharedInstance();
    HXPreferencesGroupedIconView view;
    view.resize(400, 10);
    view.setPreferencesController(&controller);
    view.setPreferencePanes(controller.panes());
    view.setPreferencePaneGroups(groups);
    HXPreferencesMultipleIconView *first = view.gridAtIndex(0);
    HXPreferencesMultipleIconView *second = view.gridAtIndex(1);
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    view.setFocus();
    // The view hands its focus to the first grid, with no icon focused yet.
    QTRY_VERIFY(first->hasFocus());
    // Five tabs go from no icon to index 4, the last. Keys are sent to whichever widget has the
    // focus, because it changes from grid to grid.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(first->focusedIndex(), 4);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // on to group 1
    QVERIFY(second->hasFocus());
    QCOMPARE(second->focusedIndex(), 0);
    // The grid that is left gives up its focused icon, so two icons are never marked at once here.
    QCOMPARE(first->focusedIndex(), -1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // the loop closes: group 0
    QVERIFY(first->hasFocus());
    QCOMPARE(first->focusedIndex(), 0);
    // Going backward enters a grid at its last icon: index 0 in the second, which has one icon,
    // and index 4 in the first.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(second->hasFocus());
    QCOMPARE(second->focusedIndex(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(first->hasFocus());
    QCOMPARE(first->focusedIndex(), 4);
}

// The views are widgets, so this test needs the full QApplication that QTEST_MAIN creates when
// QtWidgets is in use.
QTEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
