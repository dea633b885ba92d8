/*
 * Checks menu, combo box, text field and window helpers by calling them on real widgets and
 * reading back shortcuts, texts, signals, focus, opacity and geometry. Most cases build their
 * widgets locally; the one shared member is a list in which a menu handler notes what it was
 * called with. Cases that depend on focus or layout wait for the window first, and results that
 * arrive through the event loop are polled.
 */
#include "categories/HXMenuCategories.h"
#include "categories/HXPopUpButtonCategories.h"
#include "categories/HXTextFieldCategories.h"
#include "categories/HXWindowCategories.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

// Tests that come with a _data slot run once for each of its rows, so their widgets are built anew
// for every row.
class TestKitWindows : public QObject
{
    Q_OBJECT

public:
    // Being outside the private slots keeps QtTest from running this as a test. It reads the data
    // of the triggered action, so one handler can serve several items; an item without data adds
    // an empty string.
    void openFromDatafileMenu(QAction *sender) { m_opened.append(sender->data().toString()); }

private slots:
    void menuItems();
    void popupTagsAndObjects();
    void promptLabel_data();
    void promptLabel();
    void clearButtonShowsWithTextAndClearsAsAnEdit();
    void forceEndEditing_data();
    void forceEndEditing();
    void fadeTo_data();
    void fadeTo();
    void fadeInEndsOpaque();
    void frameSoViewKeepsTheTopEdge_data();
    void frameSoViewKeepsTheTopEdge();

private:
    QStringList m_opened;
};

void TestKitWindows::menuItems()
{
    QMenu menu;
    QAction *first = HXMenuCategories::addItemWithTitle(&menu, QStringLiteral("Contacts"), this,
        &TestKitWindows::openFromDatafileMenu, QStringLiteral("1"), QIcon(), QStringLiteral("/data/Contacts.qdf"));
    QAction *plain = HXMenuCategories::addItemWithTitle(
        &menu, QStringLiteral("Notes"), this, &TestKitWindows::openFromDatafileMenu, QString());
    // Modifiers given explicitly replace the default Ctrl: "m" with Alt becomes Alt+M, without
    // Ctrl.
    QAction *masked = HXMenuCategories::addItemWithTitle(
        &menu, QStringLiteral("Mail"), nullptr, nullptr, QStringLiteral("m"), Qt::AltModifier, QIcon(), QVariant());
    QAction *shifted
        = HXMenuCategories::addItemWithTitle(&menu, QStringLiteral("Lists"), nullptr, nullptr, QStringLiteral("L"));
    QCOMPARE(menu.actions(), (QList<QAction *> { first, plain, masked, shifted }));
    QCOMPARE(first->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_1));
    QVERIFY(plain->shortcut().isEmpty());
    QCOMPARE(masked->shortcut(), QKeySequence(Qt::ALT | Qt::Key_M));
    // A capital letter as the key stands for Shift as well, so "L" gives Ctrl+Shift+L, while "1"
    // above gives just Ctrl+1.
    QCOMPARE(shifted->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));

    first->trigger();
    plain->trigger();
    masked->trigger(); // no action: nothing happens
    QCOMPARE(m_opened, (QStringList { QStringLiteral("/data/Contacts.qdf"), QString() }));

    // QPointer turns null when its object is destroyed, which tells a deleted action from one
    // merely taken out of the menu.
    QPointer<QAction> owned = first;
    // This action lives on the stack and doesn't belong to the menu. removeAllItems may take it
    // out but must not delete it.
    QAction foreign(QStringLiteral("foreign"));
    menu.addAction(&foreign);
    HXMenuCategories::removeAllItems(&menu);
    QVERIFY(menu.actions().isEmpty());
    QVERIFY(owned.isNull());
}

void TestKitWindows::popupTagsAndObjects()
{
    QComboBox popup;
    using namespace HXPopUpButtonCategories;
    // Adding returns the index of the new item. The tag and the represented object are stored side
    // by side, and both are read back below.
    QCOMPARE(addItemWithTitle(&popup, QStringLiteral("Name"), 7, QStringLiteral("id-name")), 0);
    QCOMPARE(addItemWithTitle(&popup, QStringLiteral("Name"), 9), 1); // equal titles repeat
    QCOMPARE(popup.count(), 2);
    QCOMPARE(popup.currentText(), QStringLiteral("Name"));
    QCOMPARE(itemWithTag(&popup, 9), 1);
    // An unknown tag gives -1, the same value QComboBox uses for no item.
    QCOMPARE(itemWithTag(&popup, 3), -1);
    QCOMPARE(representedObjectOfItem(&popup, 0).toString(), QStringLiteral("id-name"));
    QCOMPARE(tagOfItem(&popup, 0), 7);
}

void TestKitWindows::promptLabel_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shown");
    QTest::newRow("adds the colon") << QStringLiteral("Name") << QStringLiteral("Name:");
    QTest::newRow("keeps the colon") << QStringLiteral("Name:") << QStringLiteral("Name:");
    QTest::newRow("empty changes nothing") << QString() << QStringLiteral("old");
}

void TestKitWindows::promptLabel()
{
    QFETCH(QString, label);
    QFETCH(QString, shown);
    QLabel prompt(QStringLiteral("old"));
    // The same rule has to hold for a label and for a line edit, so both start from the same old
    // text.
    QLineEdit field(QStringLiteral("old"));
    HXTextFieldCategories::setPromptLabel(&prompt, label);
    HXTextFieldCategories::setPromptLabel(&field, label);
    QCOMPARE(prompt.text(), shown);
    QCOMPARE(field.text(), shown);
    // An empty value does clear the field here, unlike an empty prompt label, which leaves the old
    // text.
    HXTextFieldCategories::setFieldValue(&field, QString());
    QCOMPARE(field.text(), QString());
}

void TestKitWindows::clearButtonShowsWithTextAndClearsAsAnEdit()
{
    QLineEdit field;
    HXTextFieldCategories::addClearButton(&field, QStringLiteral("Clear"));
    // The action is found by its object name, so that name is part of what callers can rely on.
    QAction *clear = field.findChild<QAction *>(QStringLiteral("clearButton"));
    QVERIFY(clear);
    QCOMPARE(clear->text(), QStringLiteral("Clear"));
    QVERIFY(!clear->icon().isNull());
    QVERIFY(!clear->isVisible());
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    // The button the field draws for the action: off screen while the field is empty, so a screen
    // reader never meets a dead "Clear".
    const auto buttons = field.findChildren<QToolButton *>();
    // QLineEdit makes a tool button child for an action placed in it, so a single one is expected.
    QCOMPARE(buttons.size(), 1);
    QToolButton *button = buttons.first();
    QVERIFY(!button->isVisible());
    QTest::keyClicks(&field, QStringLiteral("abc"));
    QVERIFY(clear->isVisible());
    QVERIFY(button->isVisible());
    QVERIFY(button->isEnabled());
    // Created after the typing, so it counts the edits made by clearing alone.
    QSignalSpy edits(&field, &QLineEdit::textEdited);
    clear->trigger();
    QCOMPARE(field.text(), QString());
    // Clearing must look like a user edit. A plain setText sends textChanged but not textEdited,
    // and code that listens for edits would miss it.
    QCOMPARE(edits.count(), 1);
    QCOMPARE(edits.first().first().toString(), QString());
    QVERIFY(!clear->isVisible());
    QVERIFY(!button->isVisible());
    clear->trigger(); // nothing left to clear: no edit
    QCOMPARE(edits.count(), 1);
    field.setText(QStringLiteral("set by the program"));
    // setText sends no textEdited, so the button's visibility has to follow every text change and
    // not just typing.
    QVERIFY(clear->isVisible());
}

void TestKitWindows::forceEndEditing_data()
{
    QTest::addColumn<bool>("active");
    QTest::newRow("active window") << true;
    QTest::newRow("window without focus events") << false;
}

void TestKitWindows::forceEndEditing()
{
    QFETCH(bool, active);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit;
    auto *table = new QTableView;
    // The layout gives both widgets the window as parent, which then deletes them.
    layout->addWidget(field);
    layout->addWidget(table);
    QStandardItemModel model(2, 2);
    table->setModel(&model);
    window.show();
    if (active) {
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    } else {
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A second window takes the activation and is then hidden, leaving the first one exposed
        // but inactive. There, setFocus only records the focus widget and no focus events arrive,
        // so a helper that relies on them would not end the edit.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        other.hide();
        QVERIFY(!window.isActiveWindow());
    }

    // A cell editor with typed text is committed and closed.
    const QModelIndex cell = model.index(1, 1);
    table->setCurrentIndex(cell);
    table->edit(cell);
    auto *editor = table->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->setFocus();
    // Set from code and not yet in the model; it gets there only if the helper commits the editor.
    editor->setText(QStringLiteral("typed in the cell"));
    HXWindowCategories::forceEndEditingForView(&window, nullptr);
    QCOMPARE(model.data(cell).toString(), QStringLiteral("typed in the cell"));
    // The view may delete its editor later, through the event loop, so this polls. The search
    // comes first: once no editor is found, the possibly dangling pointer is not touched.
    QTRY_VERIFY(!table->viewport()->findChild<QLineEdit *>() || !editor->isVisible());

    // A field reports the end of its editing.
    field->setFocus();
    QSignalSpy finished(field, &QLineEdit::editingFinished);
    QTest::keyClicks(field, QStringLiteral("typed"));
    HXWindowCategories::forceEndEditingForView(&window, table);
    // Exactly one signal in both rows. In an active window the focus change alone already sends
    // editingFinished, so the helper must not add a second.
    QCOMPARE(finished.count(), 1);
    // The window's own focus widget is asked because the application's would be null while the
    // window is inactive.
    QCOMPARE(window.focusWidget(), table);
}

void TestKitWindows::fadeTo_data()
{
    QTest::addColumn<float>("percent");
    QTest::addColumn<qreal>("opacity");
    // Percentages are limited to 0 to 100 and then divided by 100: 150 gives 1.0, -5 gives 0.0 and
    // 40 gives 0.4.
    QTest::newRow("above 100") << 150.0f << 1.0;
    QTest::newRow("below 0") << -5.0f << 0.0;
    QTest::newRow("40") << 40.0f << 0.4;
}

void TestKitWindows::fadeTo()
{
    QFETCH(float, percent);
    QFETCH(qreal, opacity);
    QWidget window; // not shown: the offscreen platform has no window opacity
    HXWindowCategories::fadeTo(&window, percent);
    // The margin of one percentage point absorbs rounding from the float.
    QVERIFY(qAbs(window.windowOpacity() - opacity) < 0.01);
}

void TestKitWindows::fadeInEndsOpaque()
{
    QWidget window;
    QList<qreal> seen;
    // Passing false fades out. The call returns only when the fade is over, since the next line
    // expects zero at once; this also keeps the captured references valid.
    HXWindowCategories::fadeIn(&window, false, 0.05, [&] { seen.append(window.windowOpacity()); });
    QCOMPARE(window.windowOpacity(), 0.0);
    QVERIFY(!seen.isEmpty());
    // The number of steps depends on timing, so only the direction is checked.
    QVERIFY(seen.first() >= seen.last());
    // With a duration of zero the window must still end fully opaque.
    HXWindowCategories::fadeIn(&window, true, 0.0);
    QCOMPARE(window.windowOpacity(), 1.0);
}

void TestKitWindows::frameSoViewKeepsTheTopEdge_data()
{
    QTest::addColumn<bool>("centre");
    QTest::addColumn<QSize>("grow");
    QTest::addColumn<int>("dx");
    // Centring moves the left edge by half the growth, against its direction: 100 wider gives -50,
    // and 60 narrower gives 30. Without centring it stays put.
    QTest::newRow("centred, 100 wider") << true << QSize(100, 0) << -50;
    QTest::newRow("not centred, taller") << false << QSize(100, 40) << 0;
    QTest::newRow("centred, narrower") << true << QSize(-60, -20) << 30;
}

void TestKitWindows::frameSoViewKeepsTheTopEdge()
{
    QFETCH(bool, centre);
    QFETCH(QSize, grow);
    QFETCH(int, dx);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(10, 10, 10, 10);
    auto *view = new QWidget;
    // A small minimum leaves room for the row that shrinks the view.
    view->setMinimumSize(10, 10);
    layout->addWidget(view);
    window.setGeometry(200, 150, 300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Taken once the window is exposed, because the window system may have changed the geometry
    // asked for.
    const QRect before = window.geometry();
    // With margins of 10, a window of 300 by 200 leaves the view 280 by 180. The first row then
    // asks for 380 by 180, which needs a window of 400 by 200.
    const QSize wanted = view->size() + grow;

    HXWindowCategories::setFrameSoView(view, QSizeF(wanted), centre);
    // The layout may resize the view only after events are processed, hence the polling.
    QTRY_COMPARE(view->size(), wanted);
    QCOMPARE(window.geometry().top(), before.top());
    QCOMPARE(window.geometry().left(), before.left() + dx);
    // The margins are constant, so the window grows by exactly as much as the view. With the top
    // edge fixed, a change in height shows at the bottom.
    QCOMPARE(window.geometry().size(), before.size() + grow);

    // A null view has to be accepted; returning from the call is the whole check.
    HXWindowCategories::setFrameSoView(nullptr, QSizeF(10, 10), centre);
}

QTEST_MAIN(TestKitWindows)
#include "tst_kit_windows.moc"
