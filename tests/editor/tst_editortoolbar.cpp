// The toolbar of a datafile window: its items and default set, the set the user saves (shared by every
// datafile window), the dial pop-up's menu of dialing sets, and items following the window's state.

#include "categories/HXToolbarCategories.h"
#include "controllers/HXActionRouter.h"
#include "controllers/HXDocumentController.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorToolbarController.h"
#include "editor/EditorWindowController.h"
#include "editor_helpers.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <memory>

namespace {
// User defaults key of the saved toolbar set. init() removes it so that a test starts from the
// default set, and the saved-set test reads the stored dictionary back through it.
const QString Key = QStringLiteral("Toolbar Configuration DatafileEditor");

// Builds one entry of DialingSetList. Prefix and suffix stay empty because the menu tests depend
// on the name and the default flag alone.
QVariantMap dialingSet(const char *name, bool isDefault)
{
    return { { QStringLiteral("SetName"), QString::fromLatin1(name) }, { QStringLiteral("Prefix"), QString() },
        { QStringLiteral("Suffix"), QString() }, { QStringLiteral("IsDefault"), isDefault } };
}
} // namespace

// The tests work on a copy of the fixture that open() places in a fresh folder and opens through
// the shared document controller, so they see a real window with its toolbar controller. What
// could leak from one test to the next is the user defaults and the open documents: init() clears
// the two defaults keys used here, and cleanup() closes the documents while their folder still
// exists.
class TestEditorToolbar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void itemsInPaletteOrder();
    void newWindowShowsTheDefaultSet();
    void savedSetIsWhatAnotherWindowShows();
    void dialMenu_data();
    void dialMenu();
    void itemsFollowTheWindowsState();
    void switchViewImageFollowsTheMode();

private:
    EditorWindowController *open(const QString &name);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestEditorToolbar::initTestCase()
{
    EditorTestSupport::setUpEditorTests();
}

// Assigning the new folder deletes the one of the previous test. That is fine at this point
// because cleanup() has already closed the documents whose files lay in it. The defaults must be
// cleared before a window opens, since a saved toolbar set would replace the default one.
void TestEditorToolbar::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    HXUserDefaults::standardUserDefaults().removeObjectForKey(Key);
    HXUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("DialingSetList"));
}

void TestEditorToolbar::cleanup()
{
    EditorTestSupport::closeAllDocuments();
}

// Returns null when the datafile cannot be opened, which callers turn into a failure with QVERIFY.
// A window that does not become active gives just a warning, so the test still runs.
EditorWindowController *TestEditorToolbar::open(const QString &name)
{
    const QString path = m_dir->filePath(name);
    QFile::copy(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx"), path);
    // QFile::copy() carries the permissions of the source over. Without owner write permission
    // here, a fixture from a read-only source tree would give a read-only datafile.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error));
    if (!document)
        return nullptr;
    auto *window = dynamic_cast<EditorWindowController *>(document->windowControllers().value(0));
    window->mainWindow()->activateWindow();
    if (!QTest::qWaitForWindowActive(window->mainWindow()))
        qWarning() << "window not active";
    return window;
}

void TestEditorToolbar::itemsInPaletteOrder()
{
    EditorWindowController *window = open(QStringLiteral("a.qmx"));
    QVERIFY(window);
    // Six properties of an item are joined into one row, so a single comparison covers order and
    // content: identifier, label, palette label, tool tip, image name and action. The row of
    // DialPhone ends in two bars because its image name and action are both empty.
    QStringList rows;
    for (QAction *item : window->toolbarController()->toolbarItems())
        rows.append(QStringList { HXToolbarCategories::itemIdentifier(item), item->text(),
            HXToolbarCategories::itemPaletteLabel(item), item->toolTip(), HXToolbarCategories::itemImageName(item),
            HXToolbarCategories::itemAction(item) }
                        .join(QLatin1Char('|')));
    const QStringList expected {
        QStringLiteral(
            "BackOneRecord|Back|Go Back One Record|Go back one viewed record.|ToolbarArrowPrevious|goBackOneRecord:"),
        QStringLiteral("ForwardOneRecord|Forward|Go Forward One Record|Go forward one viewed "
                       "record.|ToolbarArrowNext|goForwardOneRecord:"),
        QStringLiteral("FirstRecord|First|Go To First Record|Go to first record.|first|goToFirstRecord:"),
        QStringLiteral(
            "PreviousRecord|Previous|Go To Previous Record|Go to previous record.|previous|goToPreviousRecord:"),
        QStringLiteral("NextRecord|Next|Go To Next Record|Go to next record.|next|goToNextRecord:"),
        QStringLiteral("LastRecord|Last|Go To Last Record|Go to last record.|last|goToLastRecord:"),
        QStringLiteral("AddRecord|Add|Add Record|Add new record.|plus|addRecordWithToggle:"),
        QStringLiteral("DeleteRecord|Delete|Delete Record|Delete current record.|minus|deleteRecordWithToggle:"),
        QStringLiteral("DateTime|Date/Time|Date/Time|Insert date/time.|date|insertDateTime:"),
        QStringLiteral("Ampersand|Ampersand|Ampersand|Insert '&' for multi-key search.|ampersand|insertAmpersand:"),
        QStringLiteral(
            "GrabURL|Grab Web Address|Grab Web Address|Grab link from Web browser.|grabURL|grabURLWithToggle:"),
        QStringLiteral("ActivateLinks|Activate Links|Activate Links|Activate URL links in freeform "
                       "text.|activateLinks|activateLinks:"),
        QStringLiteral("RemoveLinks|Remove Links|Remove Links in Selected Text|Remove URL links in selected freeform "
                       "text.|removeLinks|removeLink:"),
        QStringLiteral(
            "SwitchView|Switch View|Switch View|Switch between Basic View and List View.|listView|switchView:"),
        QStringLiteral("DialDefault|Dial Phone|Dial Phone|Dial phone using default set.|phone|dialPhoneWithBasicSet:"),
        QStringLiteral("DialPhone|Dial Phone Popup|Dial Phone Popup|Select a dialing option.||"),
        QStringLiteral("HXToolbarPrintItem|Print Record|Print Current Record|Print the current "
                       "record|NSToolbarPrintItemIdentifier|printDocument:"),
        QStringLiteral("SharedCheckSpelling|Spelling|Check Spelling|Display the spelling "
                       "panel|ToolbarCheckSpelling|showGuessPanel:"),
        QStringLiteral("Preferences...|Preferences|Preferences|Show the Preferences "
                       "window|ToolbarPrefsGeneral|showPreferences:"),
        QStringLiteral(
            "User Guide|User Guide|View User Guide|View the User Guide in your browser|ToolbarGuide|helpGuide:"),
    };
    QCOMPARE(rows, expected);
    // DialPhone is left out because it names no image of its own; the icon it displays belongs to
    // its button and is checked through dialPopup() below.
    for (QAction *item : window->toolbarController()->toolbarItems())
        if (HXToolbarCategories::itemIdentifier(item) != QLatin1String("DialPhone"))
            QVERIFY2(!item->icon().isNull(), qPrintable(item->objectName()));
    // The pop-up shows its view: the dial button with the image as its face.
    auto *dial = qobject_cast<QWidgetAction *>(
        window->toolbarController()->itemForItemIdentifier(QStringLiteral("DialPhone")));
    QVERIFY(dial);
    QCOMPARE(dial->defaultWidget(), window->toolbarController()->phoneView());
    QCOMPARE(window->toolbarController()->dialPopup()->menu(), window->toolbarController()->phoneMenu());
    QVERIFY(!window->toolbarController()->dialPopup()->icon().isNull());
    // Three places have to share one QMenu object: the button, the menu form of the item and
    // phoneMenu(). These are pointer comparisons, so an equal copy of the menu would fail.
    QCOMPARE(HXToolbarCategories::itemMenuFormRepresentation(dial)->menu(), window->toolbarController()->phoneMenu());
}

void TestEditorToolbar::newWindowShowsTheDefaultSet()
{
    EditorWindowController *window = open(QStringLiteral("a.qmx"));
    QVERIFY(window);
    QToolBar *toolbar = window->toolbar();
    QCOMPARE(toolbar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QStringList identifiers;
    QStringList tips;
    // The actions come in the order shown, and their object names are the item identifiers. Label
    // and style are compared where the action's widget is a QToolButton; for other widgets the
    // cast gives null and just the identifier and tip are collected.
    for (QAction *item : toolbar->actions()) {
        identifiers.append(item->objectName());
        tips.append(item->toolTip());
        // Screen readers read the label and the tool tip.
        if (auto *button = qobject_cast<QToolButton *>(toolbar->widgetForAction(item))) {
            QCOMPARE(button->accessibleName(), item->text());
            QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        }
    }
    QCOMPARE(identifiers,
        (QStringList { QStringLiteral("BackOneRecord"), QStringLiteral("ForwardOneRecord"),
            QStringLiteral("FirstRecord"), QStringLiteral("PreviousRecord"), QStringLiteral("NextRecord"),
            QStringLiteral("LastRecord"), QStringLiteral("AddRecord"), QStringLiteral("DeleteRecord"),
            QStringLiteral("GrabURL"), QStringLiteral("ActivateLinks"), QStringLiteral("SwitchView"),
            QStringLiteral("DialPhone"), QStringLiteral("Ampersand"), QStringLiteral("DateTime"),
            QStringLiteral("HXToolbarFlexibleSpaceItem"), QStringLiteral("User Guide") }));
    QCOMPARE(tips.mid(0, 3),
        (QStringList { QStringLiteral("Go back one viewed record."), QStringLiteral("Go forward one viewed record."),
            QStringLiteral("Go to first record.") }));
    QCOMPARE(tips.last(), QStringLiteral("View the User Guide in your browser"));
}

void TestEditorToolbar::savedSetIsWhatAnotherWindowShows()
{
    EditorWindowController *first = open(QStringLiteral("a.qmx"));
    QVERIFY(first);
    // This must come before the second window opens: the new window is expected to build its
    // toolbar from the set saved here, although it shows a different datafile.
    first->toolbarController()->setItemIdentifiers({ QStringLiteral("NextRecord"), QStringLiteral("RemoveLinks") });
    EditorWindowController *second = open(QStringLiteral("b.qmx"));
    QVERIFY(second);
    QStringList shown;
    for (QAction *item : second->toolbar()->actions())
        shown.append(item->objectName());
    QCOMPARE(shown, (QStringList { QStringLiteral("NextRecord"), QStringLiteral("RemoveLinks") }));
    // The stored form is checked too: the dictionary under Key keeps the identifiers as a list in
    // toolbar order.
    QCOMPARE(HXUserDefaults::standardUserDefaults().dictionaryForKey(Key).value(QStringLiteral("ItemIdentifiers")),
        QVariant(QVariantList { QStringLiteral("NextRecord"), QStringLiteral("RemoveLinks") }));
}

void TestEditorToolbar::dialMenu_data()
{
    QTest::addColumn<QVariantList>("sets");
    QTest::addColumn<QStringList>("entries");
    // Qt draws the text after a tab in the shortcut column of a menu. A set marked as default is
    // expected to carry it wherever it stands in the list, so the row with two defaults expects it
    // twice.
    QTest::newRow("three, the second default")
        << QVariantList { dialingSet("Home", false), dialingSet("Office", true), dialingSet("Abroad", false) }
        << QStringList { QStringLiteral("Home"), QStringLiteral("Office\tCtrl+D"), QStringLiteral("Abroad") };
    QTest::newRow("two defaults") << QVariantList { dialingSet("Home", true), dialingSet("Office", true) }
                                  << QStringList { QStringLiteral("Home\tCtrl+D"), QStringLiteral("Office\tCtrl+D") };
    QTest::newRow("none") << QVariantList {} << QStringList {};
}

void TestEditorToolbar::dialMenu()
{
    QFETCH(QVariantList, sets);
    QFETCH(QStringList, entries);
    // The window opens with one set, giving a menu of one entry. After the change that entry must
    // be gone, so a menu that merely appended the new sets would fail, as would one that kept the
    // old entry for an empty list.
    HXUserDefaults::standardUserDefaults().setObject(
        QVariantList { dialingSet("Before", false) }, QStringLiteral("DialingSetList"));
    EditorWindowController *window = open(QStringLiteral("a.qmx"));
    QVERIFY(window);
    // The pointer is taken before the sets change and used again afterwards, so the same QMenu has
    // to be refilled rather than replaced.
    QMenu *menu = window->toolbarController()->phoneMenu();
    QCOMPARE(menu->actions().size(), 1);
    // The pane stores the sets and announces them: the open window's menu follows.
    HXUserDefaults::standardUserDefaults().setObject(sets, QStringLiteral("DialingSetList"));
    // The defaults must already hold the new list when this is posted, because the menu is brought
    // up to date in answer to it.
    HXNotificationCenter::defaultCenter().post(QStringLiteral("DialingSetChanged"));
    QStringList titles;
    for (int i = 0; i < menu->actions().size(); ++i) {
        QAction *entry = menu->actions().at(i);
        titles.append(entry->text());
        QCOMPARE(entry->objectName(), QStringLiteral("dialPhone:"));
        // The data of an entry is its index in the list of sets: with Home, Office and Abroad, the
        // entry Abroad carries 2.
        QCOMPARE(entry->data().toInt(), i);
        // The key only shows: the application's Dial menu binds it.
        QVERIFY(entry->shortcut().isEmpty());
    }
    QCOMPARE(titles, entries);
}

void TestEditorToolbar::itemsFollowTheWindowsState()
{
    EditorWindowController *window = open(QStringLiteral("a.qmx"));
    QVERIFY(window);
    EditorToolbarController *toolbar = window->toolbarController();
    QAction *back = toolbar->itemForItemIdentifier(QStringLiteral("BackOneRecord"));
    QAction *next = toolbar->itemForItemIdentifier(QStringLiteral("NextRecord"));
    QAction *spelling = toolbar->itemForItemIdentifier(QStringLiteral("SharedCheckSpelling"));
    QVERIFY(back && next && spelling);
    // Items are brought up to date with a delay, hence the polling. Once Next is enabled a
    // validation has taken place, so the disabled Back that follows is its result. Triggering a
    // disabled action would do nothing, which is another reason to wait first.
    QTRY_VERIFY(next->isEnabled());
    QVERIFY(!back->isEnabled());
    HXActionRouter::sharedRouter().validateAll();
    QVERIFY(!back->isEnabled());
    next->trigger();
    QCOMPARE(window->indexOfCurrentRecord(), 1);
    // Moving from index 0 to 1 puts a second record into the history, so there is now something to
    // go back to. Returning to the first one turns Back off again.
    QTRY_VERIFY(back->isEnabled());
    back->trigger();
    QCOMPARE(window->indexOfCurrentRecord(), 0);
    QTRY_VERIFY(!back->isEnabled());
    // Nothing takes the spelling panel's command: shown, it stays disabled.
    toolbar->setItemIdentifiers({ QStringLiteral("SharedCheckSpelling"), QStringLiteral("NextRecord") });
    // Next shares the toolbar as a marker: when it is enabled, the validation has reached the
    // shown items, and a disabled spelling item means something.
    QTRY_VERIFY(next->isEnabled());
    QVERIFY(!spelling->isEnabled());
    // A syncing window offers nothing.
    window->setNowSyncing(true);
    QTRY_VERIFY(!next->isEnabled());
}

void TestEditorToolbar::switchViewImageFollowsTheMode()
{
    EditorWindowController *window = open(QStringLiteral("a.qmx"));
    QVERIFY(window);
    QAction *item = window->toolbarController()->itemForItemIdentifier(QStringLiteral("SwitchView"));
    // The image names the view the button leads to, not the one on show: listView while the Basic
    // view is up and basicView after the switch. The label stays the same in both modes.
    QCOMPARE(HXToolbarCategories::itemImageName(item), QStringLiteral("listView"));
    window->switchView();
    QCOMPARE(HXToolbarCategories::itemImageName(item), QStringLiteral("basicView"));
    QCOMPARE(item->text(), QStringLiteral("Switch View"));
    // The flag changes what the Ampersand item shows: with false its image is phone in place of
    // ampersand, while its identifier stays Ampersand.
    window->setToolbarEditableTextButton(false);
    QCOMPARE(HXToolbarCategories::itemImageName(
                 window->toolbarController()->itemForItemIdentifier(QStringLiteral("Ampersand"))),
        QStringLiteral("phone"));
}

QTEST_MAIN(TestEditorToolbar)
#include "tst_editortoolbar.moc"
