/*
 * Drives an assistant sheet through its chooser steps, using the widgets and calls a user's
 * actions would reach. Tests open the sheet with begin(), pick lines with select() and move on by
 * button, okay() or double-click. When the sheet ends, its callback copies the outcome into
 * m_ending, where the tests read it. The controller comes from a pool and outlives a single test,
 * so each test starts with a new parent window and a blank outcome, and sheets still showing are
 * cancelled afterwards.
 */
#include "controllers/HXAssistantController.h"
#include "controllers/HXChooserIntern.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {

// "Fruit" (a group) holding "Plum" (no next step, an extra "Colour") and "Pear" (a chooser of sizes).
QVariantMap fruitSettings(const QString &name)
{
    QVariantMap settings = HXChooserIntern::settingsWithName(name);
    // Starts without a name; "Fruit" is given when the group is added to the outer settings below.
    QVariantMap fruit = HXChooserIntern::settingsWithName(QString());
    QVariantMap plum;
    plum.insert(QStringLiteral("Colour"), QStringLiteral("purple"));
    HXChooserIntern::addLineToSettings(fruit, plum, QStringLiteral("Plum"), QStringLiteral("plum"), QString(),
        QStringLiteral("A purple fruit"));
    // This map plays two parts. Its lines are the choices of the next step, and as the base of the
    // "Pear" line it also receives that line's name, which the next step then shows as its prompt.
    QVariantMap sizes;
    HXChooserIntern::addLineToSettings(sizes, {}, QStringLiteral("Small"), QStringLiteral("small"), QString(), QString());
    HXChooserIntern::addLineToSettings(sizes, {}, QStringLiteral("Large"), QStringLiteral("large"), QString(), QString());
    HXChooserIntern::addLineToSettings(fruit, sizes, QStringLiteral("Pear"), QStringLiteral("pear"),
        QStringLiteral("HXChooserIntern"), QString());
    // Added last because maps are values: lines put into fruit after this call would not reach
    // settings.
    HXChooserIntern::addLineToSettings(settings, fruit, QStringLiteral("Fruit"), QVariant(), QString(), QString());
    return settings;
}

// The code starts at -1, which differs from both 1 for a finished sheet and 0 for a cancelled one,
// so an outcome that was not filled in can be told apart.
struct Ending {
    int calls = 0;
    int code = -1;
    QString operation;
    QVariantMap settings;
};

// Looks up the step showing now. Moving to another step changes the answer, so callers fetch it
// again and do not keep the pointer.
HXChooserIntern *chooserOf(HXAssistantController *assistant)
{
    return dynamic_cast<HXChooserIntern *>(assistant->intern());
}

// Selects the line shown as `text` in the current chooser (empty: nothing).
void select(HXAssistantController *assistant, const QString &text)
{
    QTreeView *list = chooserOf(assistant)->listOutlineView();
    list->clearSelection();
    if (text.isEmpty())
        return;
    // The search is recursive because "Plum" and "Pear" lie below the "Fruit" group, and it stops
    // at the first exact match.
    const QModelIndexList found =
        list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly | Qt::MatchRecursive);
    // A failure here marks the test as failed but returns from this helper alone; the calling test
    // carries on.
    QVERIFY2(!found.isEmpty(), qPrintable(text));
    list->selectionModel()->select(found.first(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

} // namespace

class TestKitAssistant : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void buttonsFollowTheSelection_data();
    void buttonsFollowTheSelection();
    void nextAndPrevious();
    void promptFallsBackToTheTitle();
    void finishHandsOverTheWholeLine();
    void restartDropsEarlierSteps();
    void doubleClickGoesOnOnlyWhenAllowed();
    void settingsBuilders();

private:
    HXAssistantController *begin(const QString &name = QStringLiteral("Pick a fruit"),
        const QString &title = QStringLiteral("Fruit Assistant"));
    std::unique_ptr<QWidget> m_window;
    Ending m_ending;
};

void TestKitAssistant::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(500, 400);
    m_window->show();
    // Also wipes what the previous cleanup wrote, as cancelling a sheet runs the callback too.
    m_ending = Ending();
}

void TestKitAssistant::cleanup()
{
    // Sheets are cancelled while their parent window still exists. The window goes last.
    for (HXSheetController *sheet : HXSheetController::pool())
        if (sheet->isVisible())
            sheet->cancel();
    m_window.reset();
}

HXAssistantController *TestKitAssistant::begin(const QString &name, const QString &title)
{
    auto *assistant = HXSheetController::controller<HXAssistantController>();
    // Steps are described by a class name and its settings; the first step is a chooser over the
    // fruit settings.
    assistant->beginSheetWithTitle(title, QStringLiteral("HXChooserIntern"), fruitSettings(name), m_window.get(),
        nullptr, [this](HXSheetController *sheet, int code, const QVariant &) {
            auto *ended = static_cast<HXAssistantController *>(sheet);
            // Counted and not just flagged, so a sheet that ended twice would be noticed.
            ++m_ending.calls;
            m_ending.code = code;
            // Copied now because the pooled controller drops its steps when it begins again.
            m_ending.operation = ended->internOperation();
            m_ending.settings = ended->internSettings().toMap();
        });
    return assistant;
}

void TestKitAssistant::buttonsFollowTheSelection_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("description");
    QTest::newRow("nothing") << QString() << "Next" << false << "";
    // A group has no next step, hence "Finish", but it cannot be chosen, so the button stays
    // disabled.
    QTest::newRow("group") << "Fruit" << "Finish" << false << "";
    QTest::newRow("line without a next step") << "Plum" << "Finish" << true << "A purple fruit";
    QTest::newRow("line with a next step") << "Pear" << "Next" << true << "";
}

void TestKitAssistant::buttonsFollowTheSelection()
{
    QFETCH(QString, line);
    QFETCH(QString, title);
    QFETCH(bool, enabled);
    QFETCH(QString, description);
    HXAssistantController *assistant = begin();
    // Starts from an enabled "Finish" and a filled description, so the "nothing" row proves that
    // title, state and text are put back rather than merely never set.
    select(assistant, QStringLiteral("Plum"));
    select(assistant, line);
    QCOMPARE(assistant->nextButton()->text(), title);
    QCOMPARE(assistant->nextButton()->isEnabled(), enabled);
    QVERIFY(!assistant->previousButton()->isEnabled());
    QCOMPARE(chooserOf(assistant)->descriptionTextView()->toPlainText(), description);
    // A disabled Next does nothing, whatever presses it.
    if (!enabled) {
        // Calls the action directly, because a click on a disabled button would not arrive and
        // would prove nothing about okay() itself.
        assistant->okay();
        QVERIFY(assistant->isVisible());
        QCOMPARE(assistant->internCount(), 1);
    }
}

void TestKitAssistant::nextAndPrevious()
{
    HXAssistantController *assistant = begin();
    QCOMPARE(assistant->prompt(), QStringLiteral("Pick a fruit"));
    QCOMPARE(assistant->windowTitle(), QStringLiteral("Fruit Assistant"));
    // Every line shows at once: the groups are expanded and drawn bold.
    QTreeView *list = chooserOf(assistant)->listOutlineView();
    const QModelIndex fruit = list->model()->index(0, 0);
    QVERIFY(list->isExpanded(fruit));
    QVERIFY(fruit.data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!list->model()->index(0, 0, fruit).data(Qt::FontRole).value<QFont>().bold());

    select(assistant, QStringLiteral("Pear"));
    QTest::mouseClick(assistant->nextButton(), Qt::LeftButton);
    QCOMPARE(assistant->internCount(), 2);
    QVERIFY(assistant->isVisible());
    // The second step takes its prompt from the name of the line that led to it.
    QCOMPARE(assistant->prompt(), QStringLiteral("Pear"));
    QVERIFY(assistant->previousButton()->isEnabled());
    QVERIFY(!assistant->nextButton()->isEnabled()); // nothing chosen in the new step yet

    QTest::mouseClick(assistant->previousButton(), Qt::LeftButton);
    QCOMPARE(assistant->internCount(), 1);
    QCOMPARE(assistant->prompt(), QStringLiteral("Pick a fruit"));
    QVERIFY(!assistant->previousButton()->isEnabled());
    // Moving between steps must not report an ending.
    QCOMPARE(m_ending.calls, 0);
}

void TestKitAssistant::promptFallsBackToTheTitle()
{
    HXAssistantController *assistant = begin(QString(), QStringLiteral("Unnamed Assistant"));
    QCOMPARE(assistant->prompt(), QStringLiteral("Unnamed Assistant"));
    // Returns the controller to the pool, so the next begin() gets the same window, still carrying
    // the earlier title.
    assistant->cancel();
    // An empty title keeps the one the window has.
    assistant = begin(QString(), QString());
    QCOMPARE(assistant->windowTitle(), QStringLiteral("Unnamed Assistant"));
}

void TestKitAssistant::finishHandsOverTheWholeLine()
{
    HXAssistantController *assistant = begin();
    select(assistant, QStringLiteral("Pear"));
    // "Pear" names a next step, so this moves on and does not end the sheet.
    assistant->okay();
    select(assistant, QStringLiteral("Large"));
    QCOMPARE(assistant->nextButton()->text(), QStringLiteral("Finish"));
    QTest::mouseClick(assistant->nextButton(), Qt::LeftButton);
    QCOMPARE(m_ending.calls, 1);
    QCOMPARE(m_ending.code, 1);
    QCOMPARE(m_ending.operation, QStringLiteral("HXChooser"));
    // The settings handed over are those of the line chosen in the last step, "Large", not of
    // "Pear".
    QCOMPARE(m_ending.settings.value(QStringLiteral("Identifier")).toString(), QStringLiteral("large"));
    QVERIFY(!assistant->isVisible());

    assistant = begin();
    select(assistant, QStringLiteral("Plum"));
    assistant->okay();
    // Two, because the count runs on across both sheets of this test.
    QCOMPARE(m_ending.calls, 2);
    QVariantMap plum;
    plum.insert(QStringLiteral("Name"), QStringLiteral("Plum"));
    plum.insert(QStringLiteral("Identifier"), QStringLiteral("plum"));
    plum.insert(QStringLiteral("Description"), QStringLiteral("A purple fruit"));
    plum.insert(QStringLiteral("Colour"), QStringLiteral("purple"));
    // Compares the whole map, so a stray entry would fail as well. "Plum" was added with an empty
    // class, and no "Class" entry is expected; the extra "Colour" from its base must come through.
    QCOMPARE(m_ending.settings, plum);
}

void TestKitAssistant::restartDropsEarlierSteps()
{
    HXAssistantController *assistant = begin();
    select(assistant, QStringLiteral("Pear"));
    assistant->okay();
    QCOMPARE(assistant->internCount(), 2);
    // Cancels from the second step, leaving an earlier step behind that the next begin() must not
    // show.
    assistant->cancel();
    QCOMPARE(m_ending.code, 0);

    HXAssistantController *again = begin();
    QCOMPARE(again, assistant); // the pooled controller
    QCOMPARE(again->internCount(), 1);
    QCOMPARE(again->prompt(), QStringLiteral("Pick a fruit"));
    QVERIFY(!again->previousButton()->isEnabled());
    // The pooled controller must not bring back the earlier choice of "Pear".
    QVERIFY(!chooserOf(again)->listOutlineView()->selectionModel()->hasSelection());
}

void TestKitAssistant::doubleClickGoesOnOnlyWhenAllowed()
{
    HXAssistantController *assistant = begin();
    // The clicks below aim at row positions, which need a window that is really on screen and laid
    // out.
    QVERIFY(QTest::qWaitForWindowExposed(assistant));
    QTreeView *list = chooserOf(assistant)->listOutlineView();
    auto doubleClick = [&](const QString &text) {
        // Fetched for each double-click, since the one on "Pear" replaces the chooser and its
        // list.
        list = chooserOf(assistant)->listOutlineView();
        select(assistant, text);
        const QModelIndex index = list->selectionModel()->selectedRows().value(0);
        const QPoint at = list->visualRect(index).center();
        // A double-click is a press and release followed by a second press that comes as a double-click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    // The group cannot be chosen, so a double-click must neither move on nor finish.
    doubleClick(QStringLiteral("Fruit"));
    QVERIFY(assistant->isVisible());
    QCOMPARE(assistant->internCount(), 1);
    QCOMPARE(m_ending.calls, 0);

    doubleClick(QStringLiteral("Pear"));
    QCOMPARE(assistant->internCount(), 2);
    // "Small" has no next step, so the same gesture now ends the sheet with code 1.
    doubleClick(QStringLiteral("Small"));
    QCOMPARE(m_ending.calls, 1);
    QCOMPARE(m_ending.code, 1);
    QCOMPARE(m_ending.settings.value(QStringLiteral("Identifier")).toString(), QStringLiteral("small"));
}

void TestKitAssistant::settingsBuilders()
{
    QVariantMap settings = HXChooserIntern::settingsWithName(QString());
    QVERIFY(!settings.contains(QStringLiteral("Name")));
    // The flag is the text "YES", not a bool.
    QCOMPARE(settings.value(QStringLiteral("IsGroup")).toString(), QStringLiteral("YES"));
    QVariantMap base;
    base.insert(QStringLiteral("Name"), QStringLiteral("kept"));
    base.insert(QStringLiteral("Extra"), 7);
    // An empty name leaves the base's "Name" alone, and an empty description adds no entry.
    HXChooserIntern::addLineToSettings(settings, base, QString(), QStringLiteral("id"), QStringLiteral("Next"), QString());
    const QVariantMap line = settings.value(QStringLiteral("Items")).toList().value(0).toMap();
    QCOMPARE(line.value(QStringLiteral("Name")).toString(), QStringLiteral("kept"));
    QCOMPARE(line.value(QStringLiteral("Extra")).toInt(), 7);
    QCOMPARE(line.value(QStringLiteral("Class")).toString(), QStringLiteral("Next"));
    QVERIFY(!line.contains(QStringLiteral("Description")));

    // A line naming an unknown class finishes.
    HXChooserIntern chooser(settings);
    // The chooser is used on its own here, without an assistant around it.
    QTreeView *list = chooser.listOutlineView();
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QVERIFY(chooser.canProceed());
    QVERIFY(chooser.willFinish());
    // The line does carry "Next" as its class, but that names no known step, so the chooser
    // reports no next class and offers to finish.
    QCOMPARE(chooser.nextInternClass(), QString());
}

// Widgets need a full application object, which this macro creates.
QTEST_MAIN(TestKitAssistant)
#include "tst_kit_assistant.moc"
