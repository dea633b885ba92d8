/*
 * Tests modal sheets and confirmations: controllers come from a shared pool, are shown over a
 * window, end by button, key or call, and report through a did-end callback. initTestCase must run
 * first, since it writes the interface files the sheets are built from. Callbacks record what they
 * saw in an Ending or in locals, and the test compares afterwards. The pool and the user defaults
 * outlive a single test function, so tests clear counters and use sheet classes or preference keys
 * of their own where earlier state would matter.
 */
#include "controllers/HXConfirmationController.h"
#include "controllers/HXSheetController.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A sheet whose OK needs a non-empty name.
const char *const nameSheetUi = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0"><class>NameSheet</class>
<widget class="QWidget" name="NameSheet">
 <property name="windowTitle"><string>Name</string></property>
 <layout class="QVBoxLayout" name="layout">
  <item><widget class="QLabel" name="promptStat"><property name="text"><string>Name:</string></property></widget></item>
  <item><widget class="QLineEdit" name="nameField"/></item>
  <item><widget class="QTableWidget" name="table"><property name="rowCount"><number>1</number></property><property name="columnCount"><number>1</number></property></widget></item>
  <item><widget class="QPushButton" name="cancelButton"><property name="text"><string>Cancel</string></property></widget></item>
  <item><widget class="QPushButton" name="okayButton"><property name="text"><string>OK</string></property></widget></item>
 </layout>
</widget><resources/><connections/></ui>)";

// The sheet most tests show. It counts the calls the base class makes to its hooks, so a test can
// tell whether and how often they ran. The counts stay with the pooled controller and must be
// cleared before they are compared.
class NameSheet : public HXSheetController
{
public:
    // Matches the base name of an .ui file written by initTestCase. OtherNameSheet inherits it,
    // which gives it the same interface under a different class.
    QString nibName() const override { return QStringLiteral("NameSheet"); }
    // The pool test uses nameField right after controller() returns, so this has to have run by
    // then.
    void setup() override { nameField = outlet<QLineEdit>("nameField"); }
    bool maintainButtons() override
    {
        ++maintainCount;
        return true;
    }
    // An empty name refuses OK and leaves the sheet open; Cancel must end the sheet without coming
    // here.
    bool validate() override
    {
        ++validateCount;
        return !nameField->text().isEmpty();
    }
    QLineEdit *nameField = nullptr;
    int validateCount = 0;
    int maintainCount = 0;
};

// Same interface, a sibling class: never handed out for NameSheet.
class OtherNameSheet : public NameSheet
{
};

// Copies of the name sheet's interface under names of their own, for the remembered window sizes.
class SizedSheet : public NameSheet
{
public:
    QString nibName() const override { return QStringLiteral("SizedSheet"); }
};
class OtherSizedSheet : public NameSheet
{
public:
    QString nibName() const override { return QStringLiteral("OtherSizedSheet"); }
};
class ProbeSheet : public NameSheet
{
public:
    QString nibName() const override { return QStringLiteral("ProbeSheet"); }
};

// What a did-end callback saw. The initial values are ones a correct ending does not leave behind:
// -99 is neither OK's 1 nor Cancel's 0, and sheetWasVisible starts true, so a callback that did
// not run cannot pass for one that did.
struct Ending
{
    HXSheetController *sheet = nullptr;
    int returnCode = -99;
    QVariant context;
    bool sheetWasVisible = true;
    QString name;
    int calls = 0;
};

// Makes a callback that fills the given Ending. It holds a reference, so the Ending must live
// until the sheet has ended, and it casts to NameSheet, so it fits that class and its subclasses
// alone.
HXSheetController::DidEnd recordInto(Ending &ending)
{
    return [&ending](HXSheetController *sheet, int code, const QVariant &context) {
        ending.sheet = sheet;
        ending.returnCode = code;
        ending.context = context;
        // Visibility and name are read during the callback, because the test is about the state
        // the sheet is in at that moment, not after the call that ended it has returned.
        ending.sheetWasVisible = sheet->isVisible();
        ending.name = static_cast<NameSheet *>(sheet)->nameField->text();
        ++ending.calls;
    };
}

} // namespace

class TestSheets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void poolHandsOutIdleControllersOfExactClass();
    void didEndGetsTheEndingController();
    void okayAndCancel_data();
    void okayAndCancel();
    void sheetWithoutWindowIsApplicationModal();
    void endingCommitsTheEditInProgress();
    void confirmation_data();
    void confirmation();
    void dontAskAgainIsStoredAtOnce();
    void windowSizeIsRememberedPerLayout();
    void savedSize_data();
    void savedSize();

private:
    // A member, not a local of initTestCase, because the folder is deleted with this object and
    // the interface files are needed by the later tests.
    QTemporaryDir m_uiDir;
};

void TestSheets::initTestCase()
{
    QVERIFY(m_uiDir.isValid());
    // One text serves four interfaces: replacing NameSheet changes both the class and the widget
    // name, while the window title "Name" stays. The file is flushed and closed when ui goes out
    // of scope at the end of each turn.
    for (const char *name : { "NameSheet", "SizedSheet", "OtherSizedSheet", "ProbeSheet" }) {
        QFile ui(m_uiDir.filePath(QString::fromLatin1(name) + QStringLiteral(".ui")));
        QVERIFY(ui.open(QIODevice::WriteOnly));
        ui.write(QByteArray(nameSheetUi).replace("NameSheet", name));
    }
    // From here on Qt resolves a path such as ui:NameSheet.ui to the temporary folder.
    QDir::addSearchPath(QStringLiteral("ui"), m_uiDir.path());
}

// Relies on being the first test function: Qt Test runs the slots in the order declared, so no
// NameSheet exists yet and the count of two at the end holds.
void TestSheets::poolHandsOutIdleControllersOfExactClass()
{
    QWidget windowA, windowB;
    windowA.show();
    windowB.show();

    NameSheet *first = HXSheetController::controller<NameSheet>();
    QVERIFY(first->nameField);
    QCOMPARE(first->windowTitle(), QStringLiteral("Name"));
    first->nameField->setText(QStringLiteral("kept"));
    first->beginSheetModalForWindow(&windowA, nullptr, {});
    QVERIFY(first->isVisible());
    QCOMPARE(first->windowModality(), Qt::WindowModal);
    QCOMPARE(first->parentWidget(), &windowA);

    // While the first is on screen, a second window gets a second controller.
    NameSheet *second = HXSheetController::controller<NameSheet>();
    QVERIFY(second != first);
    second->beginSheetModalForWindow(&windowB, nullptr, {});
    QCOMPARE(HXSheetController::topmostController<NameSheet>(), second); // the one shown last

    // A sibling class never gets a NameSheet, even an idle one.
    second->cancel();
    // At this point second is idle and has the same interface, so a pool that matched by interface
    // name would hand it out here.
    OtherNameSheet *other = HXSheetController::controller<OtherNameSheet>();
    QVERIFY(other != second && other != first);

    first->cancel();
    // Here second became idle before first did, so getting first back shows that the order of
    // making decides, not the order of ending.
    QCOMPARE(HXSheetController::controller<NameSheet>(), first); // the earliest made idle one
    QCOMPARE(first->nameField->text(), QStringLiteral("kept")); // control values survive reuse
    // Without a parent the idle sheet is not deleted along with windowA when this function
    // returns.
    QCOMPARE(first->parentWidget(), nullptr);
    // typeid compares the exact class, so the OtherNameSheet made above is not counted although it
    // derives from NameSheet.
    int nameSheets = 0;
    for (HXSheetController *pooled : HXSheetController::pool())
        nameSheets += typeid(*pooled) == typeid(NameSheet);
    QCOMPARE(nameSheets, 2);
}

void TestSheets::didEndGetsTheEndingController()
{
    QWidget windowA, windowB;
    windowA.show();
    windowB.show();
    Ending endingA, endingB;
    NameSheet *onA = HXSheetController::controller<NameSheet>();
    onA->nameField->setText(QStringLiteral("A"));
    // Shown before the next controller is asked for: being on screen is what makes the pool pass
    // this one over and give onB a different one.
    onA->beginSheetModalForWindow(&windowA, this, recordInto(endingA), QStringLiteral("ctx-A"));
    NameSheet *onB = HXSheetController::controller<NameSheet>();
    onB->nameField->setText(QStringLiteral("B"));
    onB->beginSheetModalForWindow(&windowB, this, recordInto(endingB), 7);

    // B ends first while A stays up: its did-end must read B's values, not another window's.
    QTest::mouseClick(onB->findChild<QPushButton *>(QStringLiteral("okayButton")), Qt::LeftButton);
    QCOMPARE(endingB.calls, 1);
    QCOMPARE(endingB.sheet, onB);
    QCOMPARE(endingB.returnCode, 1);
    QCOMPARE(endingB.context, QVariant(7));
    QCOMPARE(endingB.name, QStringLiteral("B"));
    // The sheet must already be hidden when its callback runs, so that the callback can put up
    // something else in its place.
    QVERIFY(!endingB.sheetWasVisible);
    QVERIFY(onA->isVisible());

    onA->cancel();
    QCOMPARE(endingA.sheet, onA);
    QCOMPARE(endingA.returnCode, 0);
    QCOMPARE(endingA.context, QVariant(QStringLiteral("ctx-A")));
    QCOMPARE(endingA.name, QStringLiteral("A"));
}

// A row with staysOpen set expects -99, the value Ending starts with, because no callback may have
// run. The validations column tells a refused OK, which validates once, from Cancel and Escape,
// which do not validate.
void TestSheets::okayAndCancel_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("staysOpen");
    QTest::addColumn<int>("returnCode");
    QTest::addColumn<int>("validations");

    QTest::newRow("OK refused by validate") << QString() << "okayButton" << true << -99 << 1;
    QTest::newRow("OK accepted") << "Ann"
                                 << "okayButton" << false << 1 << 1;
    QTest::newRow("Cancel never validates") << QString() << "cancelButton" << false << 0 << 0;
    QTest::newRow("Escape cancels") << "Ann"
                                    << "escape" << false << 0 << 0;
    QTest::newRow("Return presses OK") << "Ann"
                                       << "return" << false << 1 << 1;
}

void TestSheets::okayAndCancel()
{
    QFETCH(QString, name);
    QFETCH(QString, button);
    QWidget window;
    window.show();
    Ending ending;
    NameSheet *sheet = HXSheetController::controller<NameSheet>();
    sheet->nameField->setText(name);
    // The pool may hand back a sheet that an earlier row used, so the counters start again here,
    // after the setText above, which may itself count.
    sheet->validateCount = 0;
    sheet->maintainCount = 0;
    sheet->beginSheetModalForWindow(&window, this, recordInto(ending));
    QCOMPARE(sheet->maintainCount, 1);
    // QLineEdit signals a change only when the text differs, so the detour through an added "x"
    // makes two changes and restores the row's name: 1 from showing plus 2 gives 3.
    sheet->nameField->setText(name + QStringLiteral("x"));
    sheet->nameField->setText(name);
    QCOMPARE(sheet->maintainCount, 3); // every text change maintains the buttons

    // Escape is sent to the sheet itself but Return to the name field, so that row also covers a
    // Return pressed while typing.
    if (button == QLatin1String("escape"))
        QTest::keyClick(sheet, Qt::Key_Escape);
    else if (button == QLatin1String("return"))
        QTest::keyClick(sheet->nameField, Qt::Key_Return);
    else
        QTest::mouseClick(sheet->findChild<QPushButton *>(button), Qt::LeftButton);

    QFETCH(bool, staysOpen);
    QFETCH(int, returnCode);
    QFETCH(int, validations);
    QCOMPARE(sheet->isVisible(), staysOpen);
    QCOMPARE(ending.calls, staysOpen ? 0 : 1);
    QCOMPARE(ending.returnCode, returnCode);
    QCOMPARE(sheet->validateCount, validations);
    // The refused sheet is still a child of window and its callback refers to the local ending, so
    // it is ended before both go out of scope.
    if (staysOpen)
        sheet->cancel();
}

void TestSheets::sheetWithoutWindowIsApplicationModal()
{
    Ending ending;
    NameSheet *sheet = HXSheetController::controller<NameSheet>();
    sheet->beginSheetModalForWindow(nullptr, nullptr, recordInto(ending));
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->windowModality(), Qt::ApplicationModal);
    sheet->cancel();
    QCOMPARE(ending.calls, 1);
}

// The callback reads the table item, not the editor, so it sees "typed" only if ending the sheet
// commits the open editor before did-end is called.
void TestSheets::endingCommitsTheEditInProgress()
{
    QWidget window;
    window.show();
    NameSheet *sheet = HXSheetController::controller<NameSheet>();
    auto *table = sheet->outlet<QTableWidget>("table");
    table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("old")));
    // A non-empty name, or validate would refuse the okay() below and the callback would not run.
    sheet->nameField->setText(QStringLiteral("Ann"));
    QString seen;
    sheet->beginSheetModalForWindow(
        &window, nullptr, [&](HXSheetController *, int, const QVariant &) { seen = table->item(0, 0)->text(); });
    table->editItem(table->item(0, 0));
    // The open editor normally has the focus; if no line edit has it, as can happen when the
    // window is not active, the editor is looked up among the table's children.
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    if (!editor)
        editor = table->findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->setText(QStringLiteral("typed"));
    sheet->okay();
    QCOMPARE(seen, QStringLiteral("typed"));
}

// The rows that store a value use a key of their own, so none sees what another stored. An empty
// key means a question without a preference. Skipped questions count as answered Yes, return code
// 1.
void TestSheets::confirmation_data()
{
    QTest::addColumn<QString>("preference");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("returnCode");

    QTest::newRow("preference missing: skipped") << "ConfirmA" << QVariant() << false << "" << 1;
    QTest::newRow("preference 0: skipped") << "ConfirmB" << QVariant(qint64(0)) << false << "" << 1;
    QTest::newRow("preference NO: skipped") << "ConfirmC" << QVariant(false) << false << "" << 1;
    QTest::newRow("preference 1: asked, No") << "ConfirmD" << QVariant(qint64(1)) << true << "No" << 0;
    QTest::newRow("no preference: always asked, No") << QString() << QVariant() << true << "No" << 0;
    QTest::newRow("Return answers Yes") << QString() << QVariant() << true << "Return" << 1;
    QTest::newRow("Escape answers No") << "ConfirmE" << QVariant(qint64(1)) << true << "Escape" << 0;
}

void TestSheets::confirmation()
{
    QFETCH(QString, preference);
    QFETCH(QVariant, stored);
    QFETCH(bool, asks);
    auto &defaults = HXUserDefaults::standardUserDefaults();
    if (!preference.isEmpty())
        defaults.setObject(stored, preference);

    QWidget window;
    window.show();
    int calls = 0, code = -99;
    // A QPointer, because the confirmation is deleted some time after it ends and the test waits
    // for the pointer to become null.
    QPointer<HXConfirmationController> confirmation = HXConfirmationController::beginConfirmForWindow(
        &window, QStringLiteral("Delete <b>it</b>?"), QStringLiteral("Really."), preference, nullptr,
        [&](HXConfirmationController *, int returnCode, const QVariant &context) {
            ++calls;
            code = returnCode;
            // A failing QCOMPARE returns from this lambda only, so the call is counted and the
            // code kept before it.
            QCOMPARE(context, QVariant(3));
        },
        3);
    if (!asks) {
        QCOMPARE(calls, 1); // before beginConfirm returned
        QCOMPARE(code, 1);
        // The controller can still be used here: its deletion waits for the event loop, which
        // QTRY_VERIFY runs.
        QVERIFY(!confirmation->isVisible());
        QTRY_VERIFY(confirmation.isNull());
        return;
    }
    QCOMPARE(calls, 0);
    QVERIFY(confirmation->isVisible());
    QCOMPARE(confirmation->windowModality(), Qt::WindowModal);
    QCOMPARE(confirmation->titleStat->text(), QStringLiteral("Delete <b>it</b>?"));
    // Plain text shows the tags in the title as typed; Qt's automatic format could take them for
    // markup.
    QCOMPARE(confirmation->titleStat->textFormat(), Qt::PlainText);
    QCOMPARE(confirmation->dontAskAgainCheck != nullptr, !preference.isEmpty());
    // The texts and buttons keep clear of the window's edges.
    const QRect inside = confirmation->rect().adjusted(8, 8, -8, -8);
    const QList<QWidget *> controls
        = { confirmation->titleStat, confirmation->messageStat, confirmation->noButton, confirmation->yesButton };
    // A control's position is relative to its parent, so it is mapped to the confirmation first.
    // In a window 400 by 200 the allowed area starts at 8, 8 and measures 384 by 184.
    for (QWidget *control : controls)
        QVERIFY2(inside.contains(QRect(control->mapTo(confirmation, QPoint()), control->size())),
            qPrintable(control->objectName()));
    QFETCH(QString, answer);
    if (answer == QLatin1String("Return"))
        QTest::keyClick(confirmation, Qt::Key_Return);
    else if (answer == QLatin1String("Escape"))
        QTest::keyClick(confirmation, Qt::Key_Escape);
    else
        QTest::mouseClick(confirmation->noButton, Qt::LeftButton);
    QCOMPARE(calls, 1);
    QFETCH(int, returnCode);
    QCOMPARE(code, returnCode);
    QTRY_VERIFY(confirmation.isNull());
}

void TestSheets::dontAskAgainIsStoredAtOnce()
{
    const QString key = QStringLiteral("SharedConfirmQuit");
    auto &defaults = HXUserDefaults::standardUserDefaults();
    // Without a true preference the first question would be skipped and there would be no check
    // box to click.
    defaults.setBool(true, key);
    int calls = 0;
    // Asks the same question under the same key each time, so only the stored preference can make
    // the second call differ from the first.
    auto ask = [&] {
        return HXConfirmationController::beginConfirmForWindow(nullptr, QStringLiteral("Quit?"),
            QStringLiteral("Sure?"), key, nullptr, [&](HXConfirmationController *, int, const QVariant &) { ++calls; });
    };
    QPointer<HXConfirmationController> first = ask();
    QVERIFY(first->isVisible());
    QCOMPARE(first->windowModality(), Qt::ApplicationModal); // no window: a modal window of its own
    first->dontAskAgainCheck->click();
    QCOMPARE(defaults.objectForKey(key), QVariant(qint64(0)));
    // Written to the file before the question is answered.
    const QVariant onDisk = HXPropertyList::readFile(defaults.storePath());
    QTest::mouseClick(first->yesButton, Qt::LeftButton);
    QCOMPARE(calls, 1);

    QPointer<HXConfirmationController> second = ask();
    // One call from the Yes clicked above and one made before the second ask() returned.
    QCOMPARE(calls, 2); // skipped: answered yes at once
    QVERIFY(!second->isVisible());

    // The file's content can be compared only if the codec produces output, so this skip comes
    // after the checks that do without it.
    if (HXPropertyList::writeXml(QVariantMap { { key, 1 } }).isEmpty())
        QSKIP("the property-list codec is not built yet");
    QCOMPARE(onDisk.toMap().value(key), QVariant(qint64(0)));
}

// The size is kept under a key made from the interface name, as "width height". A natural size of
// 200 by 300, for example, would be stored as "350 390" after the resize below.
void TestSheets::windowSizeIsRememberedPerLayout()
{
    auto &defaults = HXUserDefaults::standardUserDefaults();
    QWidget windowA, windowB;
    windowA.show();
    windowB.show();
    SizedSheet *first = HXSheetController::controller<SizedSheet>();
    const QSize natural = first->size();
    QVERIFY(!defaults.objectForKey(QStringLiteral("HXWindowFrame SizedSheet")).isValid()); // not saved while hidden
    first->beginSheetModalForWindow(&windowA, nullptr, {});
    const QSize enlarged = natural + QSize(150, 90);
    first->resize(enlarged);
    QCOMPARE(defaults.stringForKey(QStringLiteral("HXWindowFrame SizedSheet")),
        QStringLiteral("%1 %2").arg(enlarged.width()).arg(enlarged.height()));

    // The same sheet on a second window is a new controller: it opens at the size the user gave the first.
    SizedSheet *second = HXSheetController::controller<SizedSheet>();
    QVERIFY(second != first);
    // Checked before and after showing: the remembered size is applied when the controller is
    // made, and showing it must not change it.
    QCOMPARE(second->size(), enlarged);
    second->beginSheetModalForWindow(&windowB, nullptr, {});
    QCOMPARE(second->size(), enlarged);

    // Another interface keeps its own size.
    OtherSizedSheet *other = HXSheetController::controller<OtherSizedSheet>();
    QCOMPARE(other->size(), natural);
    // Both sheets are children of the local windows while shown, so they are ended before those
    // are destroyed.
    first->cancel();
    second->cancel();
}

void TestSheets::savedSize_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QSize>("expected"); // grown to what the controls need; invalid: the interface's own size

    QTest::newRow("width and height") << QVariant(QStringLiteral("520 330")) << QSize(520, 330);
    // Two positive numbers are a valid size however small, so this one is used and then grown,
    // unlike the rows below.
    QTest::newRow("smaller than the controls need") << QVariant(QStringLiteral("2 2")) << QSize(2, 2);
    // A default QSize is -1 by -1 and so invalid, which savedSize takes as the sign that the
    // stored value must be ignored.
    QTest::newRow("one number") << QVariant(QStringLiteral("520")) << QSize();
    QTest::newRow("negative") << QVariant(QStringLiteral("-520 330")) << QSize();
    QTest::newRow("zero") << QVariant(QStringLiteral("0 330")) << QSize();
    QTest::newRow("words") << QVariant(QStringLiteral("wide tall")) << QSize();
    QTest::newRow("three numbers") << QVariant(QStringLiteral("520 330 1")) << QSize();
    QTest::newRow("not text") << QVariant(qint64(520)) << QSize();
}

void TestSheets::savedSize()
{
    // Every ProbeSheet made stays on screen, so that each one asked for below is newly made.
    const QString key = HXSheetController::frameDefaultsKey(QStringLiteral("ProbeSheet"));
    QCOMPARE(key, QStringLiteral("HXWindowFrame ProbeSheet"));
    auto &defaults = HXUserDefaults::standardUserDefaults();
    // Clears what an earlier row stored, so that plain opens at the interface's own size and can
    // serve as the measure.
    defaults.removeObjectForKey(key);
    ProbeSheet *plain = HXSheetController::controller<ProbeSheet>();
    plain->show();
    const QSize natural = plain->size();

    QFETCH(QVariant, stored);
    // Stored after plain is on screen, because a visible sheet saves its own size under this key
    // when resized and could overwrite the value.
    defaults.setObject(stored, key);
    ProbeSheet *probe = HXSheetController::controller<ProbeSheet>();
    QVERIFY(probe != plain);
    probe->show();
    QFETCH(QSize, expected);
    // expandedTo takes the larger value in each direction: a stored 520 by 330 with a minimum hint
    // of 120 by 340 would give 520 by 340, and 2 by 2 gives the hint itself.
    QCOMPARE(probe->size(), expected.isValid() ? expected.expandedTo(probe->minimumSizeHint()) : natural);
}

// Widgets need a QApplication, which this main creates.
QTEST_MAIN(TestSheets)
#include "tst_sheets.moc"
