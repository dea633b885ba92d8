// What a screen reader reads of the program's windows on the accessibility bus (AT-SPI), under a real X
// server: each control's role is its kind, what is hidden is not showing, a label is named by its
// text, the tree's order is the screen's, only the control with the keyboard is focused, and every
// button of a question has a key of its own.

#include "AccessibilityBus.h"
#include "app/MainController.h"
#include "controllers/HXApplication.h"
#include "controllers/HXDocumentController.h"
#include "controllers/HXPreferencesController.h"
#include "controllers/HXSheetController.h"
#include "editor/EditorWindowController.h"
#include "editor_helpers.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace TestSupport;

namespace {

// Each identifier ties a column in the settings to its value in every record, so both places in
// openDatafile() must use the same constants.
const QString Field1 = u"F0000000-0000-4000-8000-000000000001"_s;
const QString Field2 = u"F0000000-0000-4000-8000-000000000002"_s;

} // namespace

class TestAccessibleTreeUnderWindowManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void sortKindsAreRadioButtons();
    void preferencesShowOnlyTheShownPane_data();
    void preferencesShowOnlyTheShownPane();
    void datafileWindowReadsInScreenOrder();
    void onlyTheFindBoxIsFocusedAfterSwitchView();
    void saveQuestionButtonsInScreenOrderWithKeys();

private:
    EditorWindowController *openDatafile(const QString &name);
    /// The frame of a top-level window on the bus, once the program lists it.
    Node frame(const QString &title, uint role = RoleFrame);
    /// The objects under `node` that say they are showing while an object above them says it is not.
    QStringList showingUnderHidden(const Node &node, bool parentShowing = true);

    std::unique_ptr<MainController> m_controller;
    // The reader looks at the program from outside, over the bus. m_application is the program's
    // own node, found once in initTestCase() and used as the root of later searches.
    AccessibilityBus m_reader;
    Node m_application;
    QTemporaryDir m_dir;
    // Numbers the files, so that two datafiles opened under one name still get paths of their own.
    int m_datafiles = 0;
};

// The steps depend on each other: the bus must be reachable before the program starts, and a
// window must be open before the program can be found there by its process id.
void TestAccessibleTreeUnderWindowManager::initTestCase()
{
    // "xcb" is Qt's name for its X11 platform. Skipping here skips every test of the class.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server with a window manager (run through tests/wm/run-under-wm.sh)");
    QVERIFY2(m_reader.connect(), "no accessibility bus could be started (at-spi2-core)");
    EditorTestSupport::setUpEditorTests();
    m_controller = EditorTestSupport::launchApplication(m_dir.filePath(u"Datafiles"_s));
    // The program joins the accessibility bus with its first window.
    QVERIFY(openDatafile(u"First"_s));
    m_application = m_reader.application(getpid(), 20000);
    QVERIFY2(m_application.isValid(), "the program never registered on the accessibility bus");
}

// Sheets still open after a failed test are cancelled before the documents are closed. Asking for
// hasSharedInstance() first avoids creating the preferences only to close them.
void TestAccessibleTreeUnderWindowManager::cleanup()
{
    for (HXSheetController *sheet : HXSheetController::pool())
        if (sheet->isVisible())
            sheet->cancel();
    if (HXPreferencesController::hasSharedInstance())
        HXPreferencesController::sharedInstance().window()->close();
    EditorTestSupport::closeAllDocuments();
    QTest::qWait(50);
}

void TestAccessibleTreeUnderWindowManager::cleanupTestCase()
{
    EditorTestSupport::closeAllDocuments();
    m_controller.reset();
}

// Writes a datafile with two columns and three selected records, opens it the way the program does
// and waits until its window is active. Any step that fails gives a null pointer, so callers have
// to check the result.
EditorWindowController *TestAccessibleTreeUnderWindowManager::openDatafile(const QString &name)
{
    QVariantMap records;
    QVariantList catalog;
    for (int i = 1; i <= 3; ++i) {
        // The number is padded with zeros to 12 digits: 1 gives
        // B0000000-0000-4000-8000-000000000001.
        const QString id = u"B0000000-0000-4000-8000-%1"_s.arg(i, 12, 10, QLatin1Char('0'));
        records.insert(id,
            QVariantMap { { u"RecordIdentifier"_s, id },
                { u"Fields"_s, QVariantMap { { Field1, u"Name %1"_s.arg(i) }, { Field2, u"555-010%1"_s.arg(i) } } },
                { u"TextString"_s, u"Notes %1"_s.arg(i) } });
        catalog.append(QVariantMap {
            { u"Identifier"_s, id }, { u"CurrentlySelected"_s, true }, { u"PreviouslySelected"_s, true } });
    }
    const QVariantList fields { QVariantMap {
                                    { u"Identifier"_s, Field1 }, { u"Name"_s, u"Name"_s }, { u"Width"_s, 150.0 } },
        QVariantMap { { u"Identifier"_s, Field2 }, { u"Name"_s, u"Phone"_s }, { u"Width"_s, 150.0 } } };
    const QVariantMap root { { u"Settings"_s, QVariantMap { { u"Fields"_s, fields }, { u"Mode"_s, u"Basic"_s } } },
        { u"Records"_s, records }, { u"Catalog"_s, catalog } };
    const QString path = m_dir.filePath(u"%1 %2.qmx"_s.arg(name).arg(++m_datafiles));
    if (!HXPropertyList::writeFile(path, root))
        return nullptr;
    HXDocument *document = HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true);
    // value(0) gives a null pointer when the document has no window controller, and qobject_cast
    // passes that on.
    auto *window = document ? qobject_cast<EditorWindowController *>(document->windowControllers().value(0)) : nullptr;
    if (!window)
        return nullptr;
    window->mainWindow()->activateWindow();
    // The window manager grants activation some time later, and the focus checks mean nothing
    // before that.
    return QTest::qWaitForWindowActive(window->mainWindow()) ? window : nullptr;
}

Node TestAccessibleTreeUnderWindowManager::frame(const QString &title, uint role)
{
    // Each try stores its result in node, so after 5 seconds without success the caller gets an
    // invalid node, not an error.
    Node node;
    (void)QTest::qWaitFor([&] { return (node = m_reader.child(m_application, role, title)).isValid(); }, 5000);
    return node;
}

// A hidden object hides all below it, whatever they say themselves. With a hidden pane holding a
// group that says it is showing, and in it a label that says so too, both are reported, because
// the recursion passes on showing && parentShowing. The starting node itself is not examined.
QStringList TestAccessibleTreeUnderWindowManager::showingUnderHidden(const Node &node, bool parentShowing)
{
    QStringList found;
    for (const Node &child : m_reader.children(node)) {
        const bool showing = m_reader.hasState(child, StateShowing);
        if (showing && !parentShowing)
            found.append(u"%1 (role %2)"_s.arg(m_reader.name(child)).arg(m_reader.role(child)));
        found += showingUnderHidden(child, showing && parentShowing);
    }
    return found;
}

void TestAccessibleTreeUnderWindowManager::sortKindsAreRadioButtons()
{
    EditorWindowController *window = openDatafile(u"Sort"_s);
    QVERIFY(window);
    window->sortDatafile();
    // Qt keeps the "[*]" mark for unsaved changes in windowTitle() but does not display it, so it
    // is removed before the title is looked up on the bus.
    const Node windowNode = frame(window->mainWindow()->windowTitle().remove(u"[*]"_s));
    QVERIFY(windowNode.isValid());
    for (const QString &kind : { u"Compare as case-insensitive text"_s, u"Compare as case-sensitive text"_s,
             u"Compare as numbers"_s, u"Compare as standard dates"_s, u"Compare as e-mail dates"_s }) {
        Node button;
        (void)QTest::qWaitFor(
            [&] {
                button = m_reader.find(m_application, RoleRadioButton, kind);
                return button.isValid();
            },
            3000);
        // On failure the message prints 1 if the same name was found as a check box and 0 if not,
        // which tells a wrong role from a missing control.
        QVERIFY2(button.isValid(),
            qPrintable(kind
                + u" is no radio button (check box: %1)"_s.arg(
                    m_reader.find(m_application, RoleCheckBox, kind).isValid())));
    }
    // The two boxes stay check boxes.
    QVERIFY(m_reader.find(m_application, RoleCheckBox, u"Reverse sort"_s).isValid());
}

// The title column is the window title expected while that pane is shown; the test finds the
// preferences window on the bus by it.
void TestAccessibleTreeUnderWindowManager::preferencesShowOnlyTheShownPane_data()
{
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QString>("title");
    QTest::newRow("Dialing") << u"com.quarl.QuarlDesk.Dialbox"_s << u"Dialing"_s;
    QTest::newRow("Modem") << u"com.quarl.QuarlDesk.Linebox"_s << u"Modem"_s;
    QTest::newRow("Services") << u"com.quarl.QuarlDesk.Tapbox"_s << u"Services"_s;
    QTest::newRow("General") << u"com.quarl.QuarlDesk.General"_s << u"General"_s;
}

void TestAccessibleTreeUnderWindowManager::preferencesShowOnlyTheShownPane()
{
    QFETCH(QString, pane);
    QFETCH(QString, title);
    // A stored modem port that exists: the Modem pane's hint has nothing to say.
    const QString port = m_dir.filePath(u"ttyModem"_s);
    QFile(port).open(QIODevice::WriteOnly);
    HXUserDefaults::standardUserDefaults().setString(port, u"ModemPreferredPath"_s);
    HXPreferencesController &preferences = HXPreferencesController::sharedInstance();
    preferences.showPreferences();
    preferences.selectPreferencePaneByIdentifier(pane);
    QCOMPARE(preferences.currentPaneIdentifier(), pane);
    preferences.window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(preferences.window()));
    QTest::qWait(200);
    const Node window = frame(title);
    QVERIFY2(window.isValid(), qPrintable(title + u" is not on the accessibility bus"_s));

    const QStringList hidden = showingUnderHidden(window);
    // Names at most the first eight objects, to keep the message readable when a whole pane is
    // wrong.
    QVERIFY2(hidden.isEmpty(),
        qPrintable(u"%1 objects of hidden panes or closed pop-ups are showing: %2"_s.arg(hidden.size())
                       .arg(hidden.mid(0, 8).join(u", "_s))));
    // Each label that shows is named by its text, and none is empty: the names read are the texts of
    // the labels on the screen.
    QSet<QString> texts;
    // The ampersand marks a shortcut letter in a label's text and is not part of the name that is
    // read out, so it is removed before comparing.
    for (QLabel *label : preferences.window()->findChildren<QLabel *>())
        if (label->isVisible() && !label->text().isEmpty())
            texts.insert(QString(label->text()).remove(QLatin1Char('&')));
    for (const Node &node :
        m_reader.descendants(window, [&](const Node &n) { return m_reader.hasState(n, StateShowing); })) {
        // The filter given to descendants() decides where the walk goes down, not what it lists,
        // so hidden nodes still turn up here and have to be skipped.
        if (m_reader.role(node) != RoleLabel || !m_reader.hasState(node, StateShowing))
            continue;
        const QString name = m_reader.name(node);
        QVERIFY2(texts.contains(name), qPrintable(u"a label named \"%1\" shows no such text"_s.arg(name)));
    }
}

// Compares positions in the list of descendants with positions on the screen, because a screen
// reader follows the tree.
void TestAccessibleTreeUnderWindowManager::datafileWindowReadsInScreenOrder()
{
    EditorWindowController *window = openDatafile(u"Order"_s);
    QVERIFY(window);
    const Node windowNode = frame(window->mainWindow()->windowTitle().remove(u"[*]"_s));
    QVERIFY(windowNode.isValid());
    // The find box, the fields, then the free-form text below them: in the tree as on the screen.
    const QList<Node> all
        = m_reader.descendants(windowNode, [&](const Node &n) { return m_reader.role(n) != RoleTable; });
    // These are indexes into the list, with -1 for not found. Tables are not descended into but
    // still appear in the list, so cell texts cannot be taken for the find box.
    qsizetype fields = -1, text = -1, find = -1;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const Node &node = all.at(i);
        if (!m_reader.hasState(node, StateShowing))
            continue;
        const uint role = m_reader.role(node);
        const QString name = m_reader.name(node);
        if (role == RoleTable && fields < 0)
            fields = i;
        else if (role == RoleText && name == u"Freeform Text Area"_s)
            text = i;
        else if (role == RoleText && find < 0
            && m_reader.extents(node).top() < window->mainWindow()->geometry().center().y()
            && name != u"Freeform Text Area"_s)
            find = i;
    }
    QVERIFY2(fields >= 0 && text >= 0, "the fields or the free-form text are not on the bus");
    QVERIFY2(fields < text, "the free-form text comes before the fields above it");
    // Makes sure the fields really are above the text on the screen; without that the order in the
    // tree would prove nothing.
    QVERIFY(m_reader.extents(all.at(fields)).top() < m_reader.extents(all.at(text)).top());
    // The find box may be missing from the list; its place is checked only when it was found.
    QVERIFY2(find < 0 || find < fields, "the find box comes after the fields below it");
}

// Two views of the focus have to agree: the one node the bus calls focused, and the widget that Qt
// sends the keys to.
void TestAccessibleTreeUnderWindowManager::onlyTheFindBoxIsFocusedAfterSwitchView()
{
    EditorWindowController *window = openDatafile(u"Focus"_s);
    QVERIFY(window);
    window->switchView();
    QTest::qWait(300);
    const Node windowNode = frame(window->mainWindow()->windowTitle().remove(u"[*]"_s));
    QVERIFY(windowNode.isValid());
    QStringList focused;
    for (const Node &node : m_reader.descendants(windowNode))
        if (m_reader.hasState(node, StateFocused))
            focused.append(u"%1 (role %2)"_s.arg(m_reader.name(node)).arg(m_reader.role(node)));
    QWidget *keys = QApplication::focusWidget();
    QVERIFY(keys);
    QVERIFY2(focused.size() == 1, qPrintable(u"focused: "_s + focused.join(u", "_s)));
    // Also requires the role of a text, so a focused table or button with the same name would
    // fail.
    QCOMPARE(focused.first(), u"%1 (role %2)"_s.arg(keys->accessibleName()).arg(RoleText));
}

// The question blocks inside canCloseDocument(), so a timer reads it while it is open and the
// comparisons come after it has closed. The lists are captured by reference, which works because
// this function is still waiting when the timer fires.
void TestAccessibleTreeUnderWindowManager::saveQuestionButtonsInScreenOrderWithKeys()
{
    EditorWindowController *window = openDatafile(u"Question"_s);
    QVERIFY(window);
    HXDocument *document = window->document();
    document->updateChangeCount(HXDocument::ChangeDone);
    // With an empty hook the question appears as a real message box. setUpEditorTests() runs again
    // once it is closed, to set the tests' usual state up afresh.
    HXDocumentController::setAlertHook({});
    QStringList names;
    QStringList keys;
    QStringList onScreen;
    QTimer::singleShot(300, this, [&] {
        const auto boxes = window->mainWindow()->findChildren<QMessageBox *>();
        QMessageBox *box = boxes.isEmpty() ? nullptr : boxes.first();
        // Without a box the lists stay empty, and the comparison with the three expected buttons
        // fails.
        if (!box)
            return;
        QList<QAbstractButton *> shown = box->buttons();
        // buttons() promises no order on the screen, so the buttons are sorted by their global x
        // position.
        std::sort(shown.begin(), shown.end(), [](QAbstractButton *a, QAbstractButton *b) {
            return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
        });
        for (QAbstractButton *button : shown)
            onScreen.append(button->text().remove(QLatin1Char('&')));
        Node question;
        // Takes the first of these roles under which the box is found by its title, so the test
        // does not depend on which of them the box has on the bus.
        for (const uint role : { RoleAlert, RoleDialog, RoleFrame })
            if (!question.isValid())
                question = m_reader.child(m_application, role, box->windowTitle());
        for (const Node &node : m_reader.descendants(question))
            if (m_reader.role(node) == RolePushButton) {
                names.append(m_reader.name(node));
                keys.append(m_reader.keyBinding(node));
            }
        // Saves a picture of the question only when the variable names a directory; the checks do
        // not depend on it.
        if (const QString shots = qEnvironmentVariable("QUARL_SHOTS_DIR"); !shots.isEmpty())
            box->grab().save(shots + u"/save-question.png"_s);
        box->reject(); // Cancel
    });
    // Choosing Cancel means the document may not close, hence false.
    QVERIFY(!document->canCloseDocument());
    EditorTestSupport::setUpEditorTests();
    // Marks the document as unchanged, so that cleanup() can close it without raising the question
    // again.
    document->updateChangeCount(HXDocument::ChangeCleared);
    QCOMPARE(onScreen, (QStringList { u"Save"_s, u"Don't Save"_s, u"Cancel"_s }));
    QCOMPARE(names, onScreen);
    for (const QString &key : std::as_const(keys))
        QVERIFY2(!key.isEmpty(), qPrintable(u"a button without a key: "_s + keys.join(u", "_s)));
    // A set drops duplicates: three buttons with two sharing a key would give 2 against 3.
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
}

int main(int argc, char *argv[])
{
    // Runs before the application object is created, since the program has to find its session bus
    // when it starts.
    if (!TestSupport::runInScreenReaderSession(argc, argv)) {
        qWarning("dbus-run-session could not be started");
        return 1;
    }
    HXApplication application(argc, argv);
    TestAccessibleTreeUnderWindowManager test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessibletreeunderwm.moc"
