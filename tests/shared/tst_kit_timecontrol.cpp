/*
 * Exercises a time control and a date control, each with three cells edited through a field editor
 * that moves from cell to cell. A fixture builds a window with the control, a stepper and, if
 * wanted, a line edit on either side. Keys go to the field editor; results are read from the
 * control's components, the delegate's counter, the stepper and the keyboard focus. Typed text
 * becomes a value when the edit ends, so tests finish with Tab or Return before they read a
 * component. Tests that check the focus first wait for the window to be active.
 */
#include "views/HXDateControl.h"
#include "views/HXStepper.h"
#include "views/VQTimeControl.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Counts the taken values the controls report, with the key that ended each edit.
struct CountingDelegate : VQTimeControlDelegate {
    int count = 0;
    // The -1 marks that no edit has been reported yet.
    int lastMovement = -1;
    void controlTextDidEndEditing(const HXNotification &n) override
    {
        ++count;
        lastMovement = n.userInfo.value(QStringLiteral("NSTextMovement")).toInt();
        // A failed check here is recorded and leaves this function alone; the test that caused the
        // call runs on.
        QVERIFY(n.userInfo.contains(QStringLiteral("NSFieldEditor")));
    }
};

// A window holding a line edit, the control under test and another line edit, in that key order.
struct Fixture {
    // Owns the widgets below through Qt's parent relation, so the plain pointers are valid as long
    // as the window is.
    std::unique_ptr<QWidget> window;
    QLineEdit *before = nullptr;
    VQTimeControl *control = nullptr;
    QLineEdit *after = nullptr;
    HXStepper *stepper = nullptr;
    CountingDelegate delegate;

    explicit Fixture(bool date, bool withNeighbours = true)
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        if (withNeighbours) {
            // Qt's default tab order follows the order of creation, so the first neighbour must be
            // made before the control and the second one after it.
            before = new QLineEdit(window.get());
            layout->addWidget(before);
        }
        control = date ? new HXDateControl(window.get()) : new VQTimeControl(window.get());
        control->setFixedSize(194, 30);
        layout->addWidget(control);
        stepper = new HXStepper(window.get());
        layout->addWidget(stepper);
        if (withNeighbours) {
            after = new QLineEdit(window.get());
            layout->addWidget(after);
        }
        control->setStepper(stepper);
        control->setDelegate(&delegate);
        // Set with the delegate already attached: a value set by code must not be reported, since
        // the tests count reports from zero.
        control->setDate(date ? QDateTime(QDate(2025, 4, 30), QTime(12, 0)) : QDateTime(QDate(2025, 4, 30), QTime(12, 34, 56)));
        window->show();
        window->activateWindow();
    }
    // Members are destroyed in reverse order, so the delegate goes before the window and the
    // control in it. Detaching it first keeps the control from calling a destroyed object while it
    // is torn down.
    ~Fixture() { control->setDelegate(nullptr); }
};

// Reads the value behind a cell: year, month, day for a date control and hour, minute, second
// otherwise. An index above 1 gives the last component.
int componentOf(VQTimeControl *control, int cell)
{
    if (auto *date = qobject_cast<HXDateControl *>(control))
        return cell == 0 ? date->year() : cell == 1 ? date->month() : date->day();
    return cell == 0 ? control->hour() : cell == 1 ? control->minute() : control->second();
}

} // namespace

class TestKitTimeControl : public QObject
{
    Q_OBJECT

private slots:
    void layoutAtWidth_data();
    void layoutAtWidth();
    void typedValues_data();
    void typedValues();
    void typingRules_data();
    void typingRules();
    void tabLeavesAndComesBack();
    void backtabLeavesBackwards();
    void onlyKeyViewEditsAgain();
    void settersIgnoreOutOfRange();
    void changeOfOneComponentShowsEveryCell();
    void setDateKeepsAnEditOfTheSameValue();
    void stepperStepsTheSelectedCell();
    void returnPressesTheDefaultButton();
    void caretUnderTheSelectedCell();
};

void TestKitTimeControl::layoutAtWidth_data()
{
    QTest::addColumn<bool>("date");
    QTest::addColumn<QList<qreal>>("cellX");
    QTest::addColumn<QList<qreal>>("cellWidth");
    QTest::addColumn<QList<qreal>>("colonX");
    // Cells are 4 apart: 3.5 + 60 + 4 = 67.5, and 67.5 + 60 + 4 = 131.5. A colon starts 3 before
    // the end of the cell on its left, at 63.5 - 3 = 60.5.
    QTest::newRow("time") << false << QList<qreal>{3.5, 67.5, 131.5} << QList<qreal>{60, 60, 60} << QList<qreal>{60.5, 124.5};
    // The year is twice as wide as month and day, but the last cell ends at 146.5 + 45 = 191.5,
    // just as in the time layout.
    QTest::newRow("date") << true << QList<qreal>{3.5, 97.5, 146.5} << QList<qreal>{90, 45, 45} << QList<qreal>{90.5, 139.5};
}

void TestKitTimeControl::layoutAtWidth()
{
    QFETCH(bool, date);
    QFETCH(QList<qreal>, cellX);
    QFETCH(QList<qreal>, cellWidth);
    QFETCH(QList<qreal>, colonX);
    const QSizeF size(194.5, 30);
    // Both layouts are static functions of the size, so this test needs neither a window nor a
    // control.
    const VQTimeControl::Layout layout =
        date ? HXDateControl::dateLayoutForSize(size) : VQTimeControl::timeLayoutForSize(size);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(layout.cells[i].x(), cellX[i]);
        QCOMPARE(layout.cells[i].width(), cellWidth[i]);
        // Measured from the bottom edge. In a height of 30 the cell's top is 30 - 9 - 18 = 3 from
        // the top, which is the y that the mirrored rectangle below must have.
        QCOMPARE(layout.cells[i].y(), 9.0);
        QCOMPARE(layout.cells[i].height(), 18.0);
    }
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(layout.colons[i].x(), colonX[i]);
        QCOMPARE(layout.colons[i].width(), 6.0);
    }
    // Bottom-up rectangles turn into widget rectangles measured from the top.
    QCOMPARE(VQTimeControl::mirrored(layout.cells[0], 30), QRectF(3.5, 3, cellWidth[0], 18));
}

void TestKitTimeControl::typedValues_data()
{
    QTest::addColumn<bool>("date");
    QTest::addColumn<int>("cell");
    QTest::addColumn<QString>("typed"); // replaces the whole cell
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("posted");
    QTest::addColumn<int>("editingAfter");
    QTest::newRow("hour 7") << false << 0 << QStringLiteral("7") << 7 << "07" << 1 << 1;
    // A refused value brings back the old one and is not reported, but Tab moves on to the next
    // cell all the same.
    QTest::newRow("minute 75 refused") << false << 1 << "75" << 34 << "34" << 0 << 2;
    QTest::newRow("hour emptied is 0") << false << 0 << "" << 0 << "00" << 1 << 1;
    // An editingAfter of -1 means that Tab on the last cell left the control.
    QTest::newRow("second 59") << false << 2 << "59" << 59 << "59" << 1 << -1;
    QTest::newRow("year 2024") << true << 0 << "2024" << 2024 << "2024" << 1 << 1;
    // An emptied cell counts as 0. That is a valid hour but not a valid month, so here April
    // stays, unlike the "hour emptied" row.
    QTest::newRow("month emptied refused") << true << 1 << "" << 4 << "04" << 0 << 2;
    QTest::newRow("month 13 refused") << true << 1 << "13" << 4 << "04" << 0 << 2;
    QTest::newRow("day 0 refused") << true << 2 << "0" << 30 << "30" << 0 << -1;
}

void TestKitTimeControl::typedValues()
{
    QFETCH(bool, date);
    QFETCH(int, cell);
    QFETCH(QString, typed);
    QFETCH(int, expected);
    QFETCH(QString, shown);
    QFETCH(int, posted);
    QFETCH(int, editingAfter);

    Fixture f(date);
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.control->editCell(cell);
    QLineEdit *editor = f.control->fieldEditor();
    QVERIFY(editor->hasFocus());
    QCOMPARE(editor->selectedText(), f.control->cellText(cell));
    // Starting an edit selects the whole cell, so one Backspace empties it. This also covers the
    // rows that type nothing and test an empty cell.
    QTest::keyClick(editor, Qt::Key_Backspace);
    QCOMPARE(editor->text(), QString());
    QTest::keyClicks(editor, typed);
    QTest::keyClick(editor, Qt::Key_Tab);

    QCOMPARE(componentOf(f.control, cell), expected);
    QCOMPARE(f.control->cellText(cell), shown);
    QCOMPARE(f.delegate.count, posted);
    // Without a report the movement is still -1, so it is compared only when one was expected.
    if (posted)
        QCOMPARE(f.delegate.lastMovement, int(VQTimeControl::TabTextMovement));
    if (editingAfter >= 0) {
        QVERIFY(f.control->isUsingFieldEditor());
        QCOMPARE(f.control->selected(), editingAfter);
    } else {
        QVERIFY(!f.control->isUsingFieldEditor()); // Tab on the last cell left the control
        QVERIFY(f.after->hasFocus());
    }
}

void TestKitTimeControl::typingRules_data()
{
    QTest::addColumn<bool>("date");
    QTest::addColumn<int>("cell");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("digit over the selection") << false << 0 << 0 << 2 << "7" << true;
    QTest::newRow("letter") << false << 0 << 0 << 2 << "a" << false;
    QTest::newRow("digit and letter") << false << 0 << 0 << 0 << "1x" << false;
    QTest::newRow("at the width") << false << 0 << 2 << 0 << "1" << false;
    QTest::newRow("replacing more than the width") << false << 0 << 0 << 3 << "1" << false;
    // The place where text goes in decides, not the length it leads to. Five digits over the
    // selected two are let through, while one more digit at position 2 is refused; a value that is
    // too large is turned down when the edit ends.
    QTest::newRow("pasted run longer than the width") << false << 1 << 0 << 2 << "12345" << true;
    QTest::newRow("deleting") << false << 0 << 1 << 1 << "" << true;
    // The cell already holds four digits, so this would make five, but position 3 is still inside
    // the year's width of 4. In the next row position 4 is not.
    QTest::newRow("year at 3") << true << 0 << 3 << 0 << "9" << true;
    QTest::newRow("year at 4") << true << 0 << 4 << 0 << "9" << false;
    QTest::newRow("month at 2") << true << 1 << 2 << 0 << "9" << false;
}

void TestKitTimeControl::typingRules()
{
    QFETCH(bool, date);
    QFETCH(int, cell);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, replacement);
    QFETCH(bool, allowed);
    Fixture f(date);
    f.control->editCell(cell);
    QCOMPARE(f.control->shouldChangeText(start, length, replacement), allowed);
}

void TestKitTimeControl::tabLeavesAndComesBack()
{
    Fixture f(false);
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    // The same editor object serves all the cells, so this pointer is good for the whole test.
    QLineEdit *editor = f.control->fieldEditor();

    // Keys reach the field editor as typed: letters do nothing, a pasted run of digits goes in whole.
    f.control->editCell(1);
    QTest::keyClicks(editor, QStringLiteral("ab"));
    QCOMPARE(editor->text(), QStringLiteral("34"));
    // One letter spoils the whole paste; the digit before it is not taken either.
    QApplication::clipboard()->setText(QStringLiteral("4x"));
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(editor->text(), QStringLiteral("34"));
    QApplication::clipboard()->setText(QStringLiteral("0045"));
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(editor->text(), QStringLiteral("0045"));
    QTest::keyClick(editor, Qt::Key_Tab);
    // The four pasted characters are read as a number, so the leading zeros fall away and 45
    // passes as a minute.
    QCOMPARE(f.control->minute(), 45);
    QCOMPARE(f.control->selected(), 2);

    QTest::keyClick(editor, Qt::Key_Tab);
    QVERIFY(f.after->hasFocus());
    QVERIFY(!f.control->isUsingFieldEditor());
    // One report for the minute and one for the second, although the second was left at 56: ending
    // an edit with a valid value counts even when nothing changed.
    QCOMPARE(f.delegate.count, 2);

    // Back through the key loop from behind: the last cell is edited; from ahead, the first.
    QTest::keyClick(f.after, Qt::Key_Backtab);
    // Coming in through the key loop may open the editor a little later, so this is polled.
    QTRY_VERIFY(f.control->isUsingFieldEditor());
    QCOMPARE(f.control->selected(), 2);
    // Moves the focus away without giving a Tab direction, which ends the edit before the control
    // is entered from the other side.
    f.before->setFocus(Qt::OtherFocusReason);
    QVERIFY(!f.control->isUsingFieldEditor());
    QTest::keyClick(f.before, Qt::Key_Tab);
    QTRY_VERIFY(f.control->isUsingFieldEditor());
    QCOMPARE(f.control->selected(), 0);
}

void TestKitTimeControl::backtabLeavesBackwards()
{
    Fixture f(true);
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.control->editCell(0);
    QTest::keyClick(f.control->fieldEditor(), Qt::Key_Backtab);
    QVERIFY(f.before->hasFocus());
    QVERIFY(!f.control->isUsingFieldEditor());
    // Leaving with an untouched year keeps its value.
    QCOMPARE(static_cast<HXDateControl *>(f.control)->year(), 2025);
}

void TestKitTimeControl::onlyKeyViewEditsAgain()
{
    // Without neighbours Tab has nowhere else to go, so the edit wraps round inside the control:
    // from the last cell to the first, and with Backtab from the first to the last.
    Fixture f(false, false);
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.control->editCell(2);
    QTest::keyClick(f.control->fieldEditor(), Qt::Key_Tab);
    QVERIFY(f.control->isUsingFieldEditor());
    QCOMPARE(f.control->selected(), 0);
    f.control->editCell(0);
    QTest::keyClick(f.control->fieldEditor(), Qt::Key_Backtab);
    QVERIFY(f.control->isUsingFieldEditor());
    QCOMPARE(f.control->selected(), 2);
}

void TestKitTimeControl::settersIgnoreOutOfRange()
{
    Fixture f(true);
    auto *date = static_cast<HXDateControl *>(f.control);
    // The values lie one beyond a limit: years end at 9999, months start at 1 and days end at 31.
    // Such a call is ignored and not cut back to the limit.
    date->setYear(10000);
    date->setMonth(0);
    date->setDay(32);
    date->setHour(3); // a date control has no time cells
    QCOMPARE(date->date(), QDateTime(QDate(2025, 4, 30), QTime(12, 0)));
    Fixture t(false);
    t.control->setHour(24);
    t.control->setMinute(-1);
    t.control->setSecond(60);
    QCOMPARE(t.control->date().time(), QTime(12, 34, 56));
    // Zero is the lowest valid hour, and setting it leaves the date, minute and second as they
    // were.
    t.control->setHour(0);
    QCOMPARE(t.control->date(), QDateTime(QDate(2025, 4, 30), QTime(0, 34, 56)));
}

void TestKitTimeControl::changeOfOneComponentShowsEveryCell()
{
    Fixture f(true);
    auto *date = static_cast<HXDateControl *>(f.control);
    // 31 is a valid day number even though April has 30 days, so the date runs over into 1 May and
    // the month cell has to change along with the day.
    date->setDay(31);
    QCOMPARE(date->date().date(), QDate(2025, 5, 1));
    QCOMPARE(date->cellText(0), QStringLiteral("2025"));
    QCOMPARE(date->cellText(1), QStringLiteral("05"));
    QCOMPARE(date->cellText(2), QStringLiteral("01"));
}

void TestKitTimeControl::setDateKeepsAnEditOfTheSameValue()
{
    Fixture f(false);
    f.control->editCell(1);
    // Setting the value already shown must not disturb someone typing. The later call adds 60
    // seconds, which turns minute 34 into 35 and therefore ends the edit.
    f.control->setDate(f.control->date());
    QVERIFY(f.control->isUsingFieldEditor());
    f.control->setDate(f.control->date().addSecs(60));
    QVERIFY(!f.control->isUsingFieldEditor());
    QCOMPARE(f.control->cellText(1), QStringLiteral("35"));
}

void TestKitTimeControl::stepperStepsTheSelectedCell()
{
    Fixture f(false);
    f.control->setSelected(1);
    // Selecting a cell, even without editing it, gives the stepper that cell's limits and value.
    QCOMPARE(f.stepper->maxValue(), 59.0);
    QCOMPARE(f.stepper->intValue(), 34);
    f.stepper->step(1);
    QCOMPARE(f.control->minute(), 35);
    QCOMPARE(f.control->cellText(1), QStringLiteral("35"));

    // Typed digits move the stepper while they are in range, else it goes back to the last value.
    f.control->editCell(1);
    // The digit replaces the selected "35", so the stepper follows to 4 and, with the next digit,
    // to 49, before the edit has ended.
    QTest::keyClick(f.control->fieldEditor(), Qt::Key_4);
    QCOMPARE(f.stepper->intValue(), 4);
    QTest::keyClick(f.control->fieldEditor(), Qt::Key_9);
    QCOMPARE(f.stepper->intValue(), 49);
    // Two Backspaces clear "49". Then 8 is typed, the cursor steps back and 9 goes in front of it,
    // giving 98, which is above the minute's limit of 59.
    QTest::keyClick(f.control->fieldEditor(), Qt::Key_Backspace);
    QTest::keyClick(f.control->fieldEditor(), Qt::Key_Backspace);
    QTest::keyClicks(f.control->fieldEditor(), QStringLiteral("8"));
    QTest::keyClick(f.control->fieldEditor(), Qt::Key_Left);
    QTest::keyClicks(f.control->fieldEditor(), QStringLiteral("9"));
    QCOMPARE(f.control->fieldEditor()->text(), QStringLiteral("98"));
    QCOMPARE(f.stepper->doubleValue(), f.control->stepperMidValue());

    f.control->setSelected(2);
    QCOMPARE(f.stepper->intValue(), 56);
    auto *date = new HXDateControl(f.window.get());
    // Attaching the stepper to another control gives it new limits at once, here those of the year
    // cell.
    date->setStepper(f.stepper);
    QCOMPARE(f.stepper->minValue(), 1.0);
    QCOMPARE(f.stepper->maxValue(), 9999.0);
}

void TestKitTimeControl::returnPressesTheDefaultButton()
{
    Fixture f(false);
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    auto *button = new QPushButton(QStringLiteral("OK"), f.window.get());
    button->setDefault(true);
    // A child added to a window that is already visible stays hidden until it is shown.
    button->show();
    QSignalSpy pressed(button, &QPushButton::clicked);
    f.control->editCell(0);
    QTest::keyClicks(f.control->fieldEditor(), QStringLiteral("9"));
    // Return first takes the typed hour and then presses the default button, once.
    QTest::keyClick(f.control->fieldEditor(), Qt::Key_Return);
    QCOMPARE(f.control->hour(), 9);
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(f.delegate.lastMovement, int(VQTimeControl::ReturnTextMovement));

    // With a target for the action, the action goes there and the button stays alone.
    QSignalSpy action(f.control, &VQTimeControl::action);
    f.control->editCell(0);
    QTest::keyClick(f.control->fieldEditor(), Qt::Key_Return);
    QCOMPARE(action.count(), 1);
    QCOMPARE(pressed.count(), 1);
}

void TestKitTimeControl::caretUnderTheSelectedCell()
{
    Fixture f(false);
    const QColor caret = QColor::fromRgbF(0.5765, 0.5765, 0.5765);
    // Renders the control anew and counts caret-coloured pixels in a strip eleven pixels wide
    // around the middle of a cell.
    auto caretPixelsUnder = [&](int cell) {
        const QImage image = f.control->grab().toImage();
        const QRectF rect = f.control->cellLayout().cells[cell];
        const int cx = int(std::floor(rect.x() + rect.width() * 0.5));
        int near = 0;
        // The caret's strip is the bottom five pixels, bottom-up y 1 to 5.
        for (int y = f.control->height() - 6; y < f.control->height(); ++y)
            for (int x = cx - 5; x <= cx + 5; ++x) {
                const QColor c = image.pixelColor(x, y);
                // The caret's grey is 147, so shades from 108 to 186 count, which leaves room for
                // smoothed edges. Equal channels rule out tinted pixels.
                if (std::abs(c.red() - caret.red()) < 40 && c.red() == c.green() && c.green() == c.blue())
                    ++near;
            }
        return near;
    };
    // Tries the three selections against the three cells, so a caret left behind under the earlier
    // cell would be found too.
    for (int selected = 0; selected < 3; ++selected) {
        f.control->setSelected(selected);
        for (int cell = 0; cell < 3; ++cell) {
            if (cell == selected)
                QVERIFY2(caretPixelsUnder(cell) >= 6, "the caret is drawn under the selected cell");
            else
                QCOMPARE(caretPixelsUnder(cell), 0);
        }
    }
    // The frame's outer top line is the darker grey, the bottom line the lighter one.
    const QImage image = f.control->grab().toImage();
    // Column 40 lies clear of the corners. The frame's bottom line is in row 30 - 8 = 22, because
    // the strip for the caret lies beneath it.
    QCOMPARE(image.pixelColor(40, 0).red(), 85);
    QCOMPARE(image.pixelColor(40, f.control->height() - 8).red(), 170);
}

QTEST_MAIN(TestKitTimeControl)
#include "tst_kit_timecontrol.moc"
