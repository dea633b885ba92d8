// The toolbar controller base: its item list and lookups, view items, the saved configuration, the
// customisation dialog, and items sending their commands along their own window's chain.

#include "categories/HXToolbarCategories.h"
#include "controllers/HXActionRouter.h"
#include "controllers/HXToolbarController.h"
#include "controllers/HXToolbarCustomizationDialog.h"
#include "platform/HXUserDefaults.h"

#include <QAction>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QWidgetAction>

namespace {
/// A toolbar of two image items ("One" sends "first:" with tag 7, "Two" sends "second:") and a view.
class SmallToolbar : public HXToolbarController
{
public:
    // The flag is only stored here. addToolbarItems() reads it later, and the tests call install()
    // before they look at the item list.
    explicit SmallToolbar(bool empty = false)
        : m_empty(empty)
    {
    }
    // The name ends up in the defaults key: "Small" here belongs to "Toolbar Configuration Small"
    // in Key below. If one changes without the other, cleanup() no longer clears what these
    // controllers save.
    QString identifier() const override { return QStringLiteral("Small"); }
    void addToolbarItems() override
    {
        // Neither path calls the base's addToolbarItems(), so the four items listed in
        // baseItemsAndDefaultSet() do not turn up in this controller. With m_empty set, the list
        // stays empty and just the standard identifiers remain allowed.
        if (m_empty)
            return;
        using namespace HXToolbarCategories;
        addToolbarItem(toolbarItems(), this, QStringLiteral("One"), QStringLiteral("One"), QStringLiteral("Item One"),
            QStringLiteral("The first"), QStringLiteral("first"), true, nullptr, QStringLiteral("first:"), 7);
        addToolbarItem(toolbarItems(), this, QStringLiteral("Two"), QStringLiteral("Two"), QStringLiteral("Item Two"),
            QStringLiteral("The second"), QStringLiteral("second"), false, nullptr, QStringLiteral("second:"));
        // The view is made without a parent, since a QWidgetAction takes ownership of its default
        // widget. It is resized before it is added because the four zeros passed below mean "use
        // the view's own size", here 80 x 20.
        auto *view = new QWidget;
        view->resize(80, 20);
        addToolbarItem(toolbarItems(), this, QStringLiteral("View"), QStringLiteral("View"), QStringLiteral("A View"),
            QString(), view, 0, 0, 0, 0, nullptr, nullptr, true, nullptr, QString());
    }
    QStringList toolbarDefaultItemIdentifiers() const override
    {
        // "View" is allowed but left out of the default set, which gives the configuration and
        // dialog tests an item to bring in. The flexible space counts as an entry, so three
        // toolbar actions are expected from this list.
        return { QStringLiteral("One"), FlexibleSpaceItemIdentifier, QStringLiteral("Two") };
    }

private:
    bool m_empty;
};

/// The window's responder: takes "first:" and records the tags it was sent with.
struct Recorder : HXResponder
{
    // One entry per command received, in order of arrival, so a command sent twice would show as
    // two entries.
    QList<int> tags;
    // The answer given for any item that asks. Changing it does not touch an item by itself; the
    // toolbar has to validate again first.
    bool enabled = true;
    Recorder()
    {
        // The tag travels in the action's data(). toInt() gives 0 when there is none, so a lost
        // tag would be recorded as 0 and not as the 7 the test expects.
        addActionHandler(QStringLiteral("first:"), [this](QAction *sender) { tags.append(sender->data().toInt()); });
    }
    // The item is not looked at. "Two" still ends up disabled while this returns true, because no
    // handler is registered for "second:".
    bool validateUserInterfaceItem(QAction *) override { return enabled; }
};

// Must equal the key the controller builds from identifier(), as the tests read and write the
// stored dictionary directly under it.
const QString Key = QStringLiteral("Toolbar Configuration Small");
} // namespace

// Each test builds its own window and controller. What can leak from one test to the next is the
// state shared by the process: the user defaults, and the responders set on the shared router.
class TestToolbar : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void allowedIdentifiers_data();
    void allowedIdentifiers();
    void itemLookup();
    void viewItemSizes_data();
    void viewItemSizes();
    void submenuGetsARepresentation();
    void baseItemsAndDefaultSet();
    void showHideIsSaved();
    void configurationWrittenAndReadBack();
    void customisationDialog();
    void itemsSendTheirCommandsInTheirWindow();
};

void TestToolbar::cleanup()
{
    // Qt Test calls cleanup() after each test function and each data row. Without this, a set
    // saved by one test would be read by the next controller named "Small", and checks that count
    // on the default set would fail.
    HXUserDefaults::standardUserDefaults().removeObjectForKey(Key);
}

void TestToolbar::allowedIdentifiers_data()
{
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QStringList>("allowed");
    // The order matters, as the lists are compared entry by entry. allowedIdentifiers() also
    // relies on there being four of these, so its count has to follow when one is added or
    // removed.
    const QStringList standard
        = { HXToolbarController::CustomizeToolbarItemIdentifier, HXToolbarController::FlexibleSpaceItemIdentifier,
              HXToolbarController::SpaceItemIdentifier, HXToolbarController::SeparatorItemIdentifier };
    QTest::newRow("items, then the standard ones")
        << false << QStringList { QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("View") } + standard;
    QTest::newRow("empty list") << true << standard;
}

void TestToolbar::allowedIdentifiers()
{
    QFETCH(bool, empty);
    QFETCH(QStringList, allowed);
    QMainWindow window;
    SmallToolbar controller(empty);
    controller.install(&window);
    QCOMPARE(controller.toolbarAllowedItemIdentifiers(), allowed);
    // Passing false asks for the controller's own items alone, so the four standard ones are cut
    // from the end: 7 - 4 leaves "One", "Two" and "View", and 4 - 4 leaves nothing for the empty
    // controller.
    QCOMPARE(HXToolbarCategories::toolbarItemIdentifiersIncludingStandardItems(controller.toolbarItems(), false),
        allowed.mid(0, allowed.size() - 4));
}

void TestToolbar::itemLookup()
{
    QMainWindow window;
    SmallToolbar controller;
    controller.install(&window);
    QAction *two = controller.itemForItemIdentifier(QStringLiteral("Two"));
    QVERIFY(two);
    // Pointers are compared, so a copy with the same texts would fail. Index 1 holds because the
    // list keeps the order in which addToolbarItems() added the items.
    QCOMPARE(two, controller.toolbarItems().at(1)); // the stored item itself
    QCOMPARE(two->text(), QStringLiteral("Two"));
    QCOMPARE(HXToolbarCategories::itemPaletteLabel(two), QStringLiteral("Item Two"));
    QCOMPARE(two->toolTip(), QStringLiteral("The second"));
    QCOMPARE(HXToolbarCategories::itemImageName(two), QStringLiteral("second"));
    // The command is an object whose name is the command string, so the name is what gets
    // compared.
    QCOMPARE(HXToolbarCategories::itemCommand(two)->objectName(), QStringLiteral("second:"));
    // An unknown identifier yields null from both the controller and the free function, so callers
    // have to check before they use the result.
    QVERIFY(!controller.itemForItemIdentifier(QStringLiteral("Three")));
    QVERIFY(!HXToolbarCategories::toolbarItemForIdentifier(controller.toolbarItems(), QStringLiteral("Three")));
    // The default set as laid into the window's toolbar.
    QCOMPARE(controller.itemIdentifiers(),
        (QStringList {
            QStringLiteral("One"), HXToolbarController::FlexibleSpaceItemIdentifier, QStringLiteral("Two") }));
    // The flexible space takes an action of its own, hence three actions for three identifiers.
    QCOMPARE(controller.toolbar()->actions().size(), 3);
    QCOMPARE(controller.toolbar()->parentWidget(), &window);
}

void TestToolbar::viewItemSizes_data()
{
    QTest::addColumn<int>("minWidth");
    QTest::addColumn<int>("maxWidth");
    QTest::addColumn<int>("minHeight");
    QTest::addColumn<int>("maxHeight");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("maximum");
    QTest::newRow("0 takes the view's size") << 0 << 0 << 0 << 0 << QSize(90, 30) << QSize(90, 30);
    // The arguments are paired by axis, the results by bound: 40, 200, 10, 50 gives a minimum of
    // 40 x 10 and a maximum of 200 x 50.
    QTest::newRow("given sizes stay") << 40 << 200 << 10 << 50 << QSize(40, 10) << QSize(200, 50);
    // Each bound is settled by itself. The zeros for the minimum width and the maximum height
    // become the view's 90 and 30, while the given 300 and 12 stay.
    QTest::newRow("mixed") << 0 << 300 << 12 << 0 << QSize(90, 12) << QSize(300, 30);
}

void TestToolbar::viewItemSizes()
{
    QFETCH(int, minWidth);
    QFETCH(int, maxWidth);
    QFETCH(int, minHeight);
    QFETCH(int, maxHeight);
    QFETCH(QSize, minimum);
    QFETCH(QSize, maximum);
    QList<QAction *> items;
    // Any QObject will do as the owner, so the function is tested here without a controller or a
    // window.
    QObject owner;
    auto *view = new QWidget;
    // The size has to be set before the item is added, because a bound of 0 is filled in from it
    // during the call.
    view->resize(90, 30);
    QWidgetAction *item = HXToolbarCategories::addToolbarItem(items, &owner, QStringLiteral("V"), QStringLiteral("V"),
        QStringLiteral("V"), QString(), view, minWidth, maxWidth, minHeight, maxHeight, nullptr, nullptr, true, nullptr,
        QString());
    // The returned item is also the one appended to the list, so a caller may use either.
    QCOMPARE(items, QList<QAction *> { item });
    QCOMPARE(item->defaultWidget(), view);
    QCOMPARE(view->minimumSize(), minimum);
    QCOMPARE(view->maximumSize(), maximum);
}

void TestToolbar::submenuGetsARepresentation()
{
    QList<QAction *> items;
    QObject owner;
    // QAction::setMenu() does not take ownership, so one menu on the stack can serve two
    // representations.
    QMenu submenu;
    QAction *made
        = HXToolbarCategories::addToolbarItem(items, &owner, QStringLiteral("Pop"), QStringLiteral("Pop Label"),
            QStringLiteral("Pop"), QString(), new QWidget, 0, 0, 0, 0, nullptr, &submenu, true, nullptr, QString());
    QAction *representation = HXToolbarCategories::itemMenuFormRepresentation(made);
    QVERIFY(representation);
    // The label "Pop Label" and the palette label "Pop" differ on purpose in this item, so the
    // check shows that the made representation takes its text from the label.
    QCOMPARE(representation->text(), QStringLiteral("Pop Label"));
    QCOMPARE(representation->menu(), &submenu);
    // A given representation is kept and gets the submenu.
    QAction given(QStringLiteral("Given"));
    QAction *second = HXToolbarCategories::addToolbarItem(items, &owner, QStringLiteral("Pop2"), QStringLiteral("Pop2"),
        QStringLiteral("Pop2"), QString(), new QWidget, 0, 0, 0, 0, &given, &submenu, true, nullptr, QString());
    QCOMPARE(HXToolbarCategories::itemMenuFormRepresentation(second), &given);
    QCOMPARE(given.menu(), &submenu);
    // Without a submenu or representation there is no menu form.
    QAction *plain = HXToolbarCategories::addToolbarItem(items, &owner, QStringLiteral("P"), QStringLiteral("P"),
        QStringLiteral("P"), QString(), new QWidget, 0, 0, 0, 0, nullptr, nullptr, true, nullptr, QString());
    QVERIFY(!HXToolbarCategories::itemMenuFormRepresentation(plain));
}

void TestToolbar::baseItemsAndDefaultSet()
{
    // The base's own items and default set, in a controller that names its toolbar only.
    class Named : public HXToolbarController
    {
    public:
        // Nothing else is overridden, so install() works with the base's own items and default
        // set.
        QString identifier() const override { return QStringLiteral("Named"); }
    };
    QMainWindow window;
    Named controller;
    controller.install(&window);
    QStringList rows;
    // Each item becomes one row of six fields: identifier, label, palette label, tool tip, image
    // name and action. A wrong field then shows up together with the item it belongs to.
    for (QAction *item : controller.toolbarItems())
        rows.append(QStringList { HXToolbarCategories::itemIdentifier(item), item->text(),
            HXToolbarCategories::itemPaletteLabel(item), item->toolTip(), HXToolbarCategories::itemImageName(item),
            HXToolbarCategories::itemAction(item) }
                        .join(QLatin1Char('|')));
    QCOMPARE(rows,
        (QStringList { QStringLiteral("Check for Updates...|Check for Updates|Check for Updates|Check for software "
                                      "updates|ToolbarPrefsUpdates|checkForUpdates:"),
            QStringLiteral("Preferences...|Preferences|Preferences|Show the Preferences "
                           "window|ToolbarPrefsGeneral|showPreferences:"),
            QStringLiteral("Feedback|Feedback|Provide Feedback|Send feedback on the "
                           "application|ToolbarFeedback|helpFeedback:"),
            QStringLiteral("User Guide|User Guide|View User Guide|View the User Guide in your "
                           "browser|ToolbarGuide|guideButtonHit:") }));
    // The standard print, fonts and colours items are the toolbar's own.
    QCOMPARE(controller.itemIdentifiers(),
        (QStringList { HXToolbarController::PrintItemIdentifier, HXToolbarController::SeparatorItemIdentifier,
            HXToolbarController::ShowFontsItemIdentifier, HXToolbarController::ShowColorsItemIdentifier,
            HXToolbarController::FlexibleSpaceItemIdentifier, QStringLiteral("Feedback"),
            QStringLiteral("User Guide") }));
    QCOMPARE(controller.toolbar()->actions().size(), 7);
    // The print item is not in toolbarItems(), as the rows above show, so it is fetched from the
    // toolbar with shownItem().
    QCOMPARE(HXToolbarCategories::itemAction(controller.shownItem(HXToolbarController::PrintItemIdentifier)),
        QStringLiteral("printDocument:"));
    // cleanup() removes the key for "Small" alone, so this test clears the one for "Named" itself.
    HXUserDefaults::standardUserDefaults().removeObjectForKey(
        HXToolbarController::configurationKey(QStringLiteral("Named")));
}

void TestToolbar::showHideIsSaved()
{
    QMainWindow window;
    SmallToolbar controller;
    controller.install(&window);
    // Qt counts a child widget as visible only once its window is shown, so the window comes up
    // before visibility is read.
    window.show();
    QVERIFY(controller.toolbarIsVisible());
    controller.showHideToolbar();
    QVERIFY(!controller.toolbarIsVisible());
    // Read right after the call, without waiting, so showHideToolbar() has to save before it
    // returns. A missing entry would fail too, as an invalid QVariant does not equal false.
    QCOMPARE(
        HXUserDefaults::standardUserDefaults().dictionaryForKey(Key).value(QStringLiteral("IsShown")), QVariant(false));
    controller.showHideToolbar();
    QVERIFY(controller.toolbarIsVisible());
    QCOMPARE(
        HXUserDefaults::standardUserDefaults().dictionaryForKey(Key).value(QStringLiteral("IsShown")), QVariant(true));
}

void TestToolbar::configurationWrittenAndReadBack()
{
    {
        // The block destroys the first window and controller before the second pair is made, so
        // the later toolbar can learn its set from the defaults alone.
        QMainWindow window;
        SmallToolbar controller;
        controller.install(&window);
        controller.setItemIdentifiers(
            { QStringLiteral("Two"), HXToolbarController::SeparatorItemIdentifier, QStringLiteral("View") });
        // Turns the toolbar from shown to hidden. The false stored here stays in the dictionary
        // until the last check of this test.
        controller.showHideToolbar();
        const QVariantMap stored = HXUserDefaults::standardUserDefaults().dictionaryForKey(Key);
        QCOMPARE(stored.value(QStringLiteral("ItemIdentifiers")),
            QVariant(QVariantList {
                QStringLiteral("Two"), HXToolbarController::SeparatorItemIdentifier, QStringLiteral("View") }));
        // The type is checked as well, since a number or a string could also convert to false.
        QCOMPARE(stored.value(QStringLiteral("IsShown")).typeId(), QMetaType::Bool);
    }
    // A new toolbar of that name shows the saved set; an identifier it does not know is skipped.
    QVariantMap stored = HXUserDefaults::standardUserDefaults().dictionaryForKey(Key);
    // Replaces one entry of the map and leaves "IsShown" as it was saved. Of the three identifiers
    // "Gone" has no item, so "View" and "One" remain, in the stored order.
    stored.insert(QStringLiteral("ItemIdentifiers"),
        QVariantList { QStringLiteral("Gone"), QStringLiteral("View"), QStringLiteral("One") });
    HXUserDefaults::standardUserDefaults().setObject(stored, Key);
    QMainWindow window;
    // With the window shown, a toolbar that is not visible must be hidden by its saved state and
    // not by its window.
    window.show();
    SmallToolbar controller;
    controller.install(&window);
    QCOMPARE(controller.itemIdentifiers(), (QStringList { QStringLiteral("View"), QStringLiteral("One") }));
    QCOMPARE(controller.toolbar()->actions().size(), 2);
    QVERIFY(!controller.toolbarIsVisible());
}

void TestToolbar::customisationDialog()
{
    QMainWindow window;
    window.show();
    SmallToolbar controller;
    controller.install(&window);
    // The call returns while the dialog is open, which lets the test go on and work it. It is
    // modal to its window and does not block here.
    controller.customizeToolbar();
    auto *dialog = qobject_cast<HXToolbarCustomizationDialog *>(controller.customizationDialog());
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QStringList palette;
    for (int i = 0; i < dialog->paletteList()->count(); ++i)
        palette.append(dialog->paletteList()->item(i)->text());
    // The palette shows palette labels and not the shorter item labels, in the order of the
    // allowed identifiers: the controller's own items, then the four standard ones.
    QCOMPARE(palette,
        (QStringList { QStringLiteral("Item One"), QStringLiteral("Item Two"), QStringLiteral("A View"),
            QStringLiteral("Customize"), QStringLiteral("Flexible Space"), QStringLiteral("Space"),
            QStringLiteral("Separator") }));
    QCOMPARE(dialog->setList()->count(), 3);

    // Adding an item that shows once moves it; spaces may repeat; removing and reordering.
    dialog->insertIntoSet(QStringLiteral("View"), 1);
    dialog->insertIntoSet(QStringLiteral("One"), -1);
    dialog->insertIntoSet(HXToolbarController::SpaceItemIdentifier, 0);
    dialog->insertIntoSet(HXToolbarController::SpaceItemIdentifier, 0);
    QCOMPARE(controller.itemIdentifiers(),
        (QStringList { HXToolbarController::SpaceItemIdentifier, HXToolbarController::SpaceItemIdentifier,
            QStringLiteral("View"), HXToolbarController::FlexibleSpaceItemIdentifier, QStringLiteral("Two"),
            QStringLiteral("One") }));
    // Removing row 0 drops one space and leaves Space, View, Flexible, Two, One. Moving row 4 to
    // row 1 then puts "One" right after the space.
    dialog->removeFromSet(0);
    dialog->moveInSet(4, 1);
    const QStringList expected { HXToolbarController::SpaceItemIdentifier, QStringLiteral("One"),
        QStringLiteral("View"), HXToolbarController::FlexibleSpaceItemIdentifier, QStringLiteral("Two") };
    QCOMPARE(controller.itemIdentifiers(), expected);
    // The toolbar and the saved set already follow each edit here, before the Done button is
    // clicked.
    QCOMPARE(controller.toolbar()->actions().size(), 5);
    QVariantList saved;
    // The defaults hold a list of variants, so the expected strings are put into one too; a
    // QVariant holding a QStringList is a different type and would not compare equal.
    for (const QString &identifier : expected)
        saved.append(identifier);
    QCOMPARE(HXUserDefaults::standardUserDefaults().dictionaryForKey(Key).value(QStringLiteral("ItemIdentifiers")),
        QVariant(saved));

    dialog->defaultSetButton()->click();
    QCOMPARE(controller.itemIdentifiers(), controller.toolbarDefaultItemIdentifiers());
    dialog->doneButton()->click();
    // The dialog need not be gone when click() returns. QTRY_VERIFY runs the event loop while it
    // waits for the pointer to become null.
    QTRY_VERIFY(!controller.customizationDialog());
}

void TestToolbar::itemsSendTheirCommandsInTheirWindow()
{
    QMainWindow first;
    QMainWindow second;
    SmallToolbar inFirst;
    SmallToolbar inSecond;
    inFirst.install(&first);
    inSecond.install(&second);
    first.show();
    second.show();
    Recorder recorder;
    // The second window deliberately gets no responder, so its equal "One" item shows whether a
    // command strays from one window to another.
    HXActionRouter::sharedRouter().setResponder(&first, &recorder);
    // Only the first window takes "first:"; "second:" has no taker anywhere.
    inFirst.validateToolbarItems();
    inSecond.validateToolbarItems();
    QAction *one = inFirst.itemForItemIdentifier(QStringLiteral("One"));
    // "One" in the first window has both a handler and a consenting validateUserInterfaceItem().
    // "Two" lacks the handler, and "One" in the second window lacks a responder.
    QVERIFY(one->isEnabled());
    QVERIFY(!inFirst.itemForItemIdentifier(QStringLiteral("Two"))->isEnabled());
    QVERIFY(!inSecond.itemForItemIdentifier(QStringLiteral("One"))->isEnabled());
    // trigger() does nothing on a disabled action, so the checks above must come first. The
    // expected 7 is the tag given to "One" in addToolbarItems().
    one->trigger();
    QCOMPARE(recorder.tags, QList<int> { 7 });
    // Disabled by the decision, it stays disabled and sends nothing.
    recorder.enabled = false;
    // Unlike the direct validateToolbarItems() calls above, the outcome of this request is waited
    // for with the event loop running.
    inFirst.setNeedsValidation();
    QTRY_VERIFY(!one->isEnabled());
    // The router is shared and outlives this function, while the recorder is on its stack, so the
    // registration is taken back before the recorder is destroyed.
    HXActionRouter::sharedRouter().setResponder(&first, nullptr);
}

// QTEST_MAIN creates the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestToolbar)
#include "tst_toolbar.moc"
