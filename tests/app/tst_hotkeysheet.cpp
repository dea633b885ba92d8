/*
 * Opens the Datafiles Hot Keys sheet through its menu command, works its widgets and checks what
 * reaches the stored setting, the sheet itself and the Datafiles menu. One MainController serves
 * the whole run, while the setting under settingsKey is what tests pass in and read back. A test
 * that needs certain rows stores them before opening, because the sheet fills its rows from the
 * defaults as it is shown. After each test cleanup() cancels open sheets and then removes the key,
 * so the next one starts from a single default row.
 */
#include "app/HotKeyHandler.h"
#include "app/HotKeySheetController.h"
#include "app/MainController.h"
#include "app/MainMenu.h"
#include "controllers/HXApplication.h"
#include "platform/HXUserDefaults.h"
#include "views/FilePathField.h"
#include "views/HXViewsListView.h"

#include "FilePanels.h"

#include <QComboBox>
#include <QLineEdit>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString settingsKey = u"HotKeySettings"_s;

// QDesktopServices finds its handler by slot name, so this has to be a QObject with a slot called
// "open". Being declared in a source file, it also needs the moc include at the end.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// One stored row. Mode is a qint64 because defaultRowIsStored() asks for that exact type in the
// stored value.
QVariantMap setting(int mode, const QString &path)
{
    return { { u"Mode"_s, qint64(mode) }, { u"Path"_s, path },
        { u"KeyEquivalent"_s, HotKeyHandler::keyEquivalentForMode(mode) } };
}

// Looks the slot up by its tag, not its position: slot 10 sits at index 9. The tag must be in the
// popup, as findData() gives -1 otherwise and there is no item to ask.
bool itemEnabled(QComboBox *popup, int tag)
{
    auto *model = qobject_cast<QStandardItemModel *>(popup->model());
    return model->item(popup->findData(tag))->isEnabled();
}

// What Tab reaches from a widget.
QWidget *nextTab(QWidget *from)
{
    QWidget *w = from->nextInFocusChain();
    // The focus chain is a ring, so the walk ends at the starting widget if nothing else takes
    // Tab. Only the focus policy is tested; a disabled or hidden widget would still be returned.
    while (w != from && !(w->focusPolicy() & Qt::TabFocus))
        w = w->nextInFocusChain();
    return w;
}

} // namespace

class TestHotKeySheet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void defaultRowIsStored();
    void addingTakesTheFirstFreeSlot();
    void slotTenAndTheRowLimits();
    void takenSlotsAreDisabledElsewhere();
    void heightFollowsTheRows();
    void focusAndTabOrder();
    void browseStoresAHomePath();
    void cancelStoresNothing();
    void okRebuildsTheMenu();
    void helpOpensItsPage();

private:
    HotKeySheetController *openSheet();
    // Made once in initTestCase() and shared, so menu state carries over from one test to the
    // next.
    std::unique_ptr<MainController> m_controller;
};

void TestHotKeySheet::initTestCase()
{
    m_controller = std::make_unique<MainController>();
    m_controller->init();
    HXApplication::sharedApplication()->setDelegate(m_controller.get());
    HXApplication::sharedApplication()->finishLaunching({});
}

void TestHotKeySheet::cleanup()
{
    // A failed check returns from a test at once and may leave its sheet open. Open sheets are
    // cancelled, not accepted, so that none of them stores rows.
    for (HXSheetController *sheet : HXSheetController::pool())
        if (sheet->isVisible())
            sheet->cancel();
    HXUserDefaults::standardUserDefaults().removeObjectForKey(settingsKey);
}

HotKeySheetController *TestHotKeySheet::openSheet()
{
    // Through the menu command, as the user opens it.
    QAction *command = m_controller->mainMenu()->action(u"editDatafileHotKeys:"_s);
    // No menu is opened here, so the enabled states are brought up to date by hand. Triggering a
    // disabled action would do nothing; null tells the caller that the command was refused.
    HXActionRouter::sharedRouter().validateAll();
    if (!command->isEnabled())
        return nullptr;
    command->trigger();
    return HXSheetController::topmostController<HotKeySheetController>();
}

void TestHotKeySheet::defaultRowIsStored()
{
    HotKeySheetController *sheet = openSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->windowTitle(), u"Datafiles Hot Keys"_s);
    QVERIFY(!sheet->parentWidget()); // a window of its own
    QCOMPARE(sheet->rows().size(), 1);
    HotKeyHandler *row = sheet->rows().first();
    QCOMPARE(row->modePopup()->currentText(), u"1"_s);
    QCOMPARE(row->pathField()->text(), QString());
    QCOMPARE(row->modePopup()->count(), 10);
    QCOMPARE(row->modePopup()->itemData(9).toInt(), 10);
    sheet->okay();
    QCOMPARE(HXUserDefaults::standardUserDefaults().arrayForKey(settingsKey), (QVariantList { setting(1, QString()) }));
    const QVariantMap stored = HXUserDefaults::standardUserDefaults().arrayForKey(settingsKey).first().toMap();
    // QVariant compares numbers by value across integer types, so the comparison above would also
    // accept an int. The type is therefore checked on its own.
    QCOMPARE(stored.value(u"Mode"_s).typeId(), QMetaType::LongLong);
}

void TestHotKeySheet::addingTakesTheFirstFreeSlot()
{
    // Slot 2 is stored before slot 1 to show that rows keep their stored order. With 1 and 2 taken
    // the new row gets 3; removing the row at index 1, which holds slot 1, leaves 2 and 3.
    HXUserDefaults::standardUserDefaults().setObject(
        QVariantList { setting(2, u"~/b.qmx"_s), setting(1, u"~/a.qmx"_s) }, settingsKey);
    HotKeySheetController *sheet = openSheet();
    QCOMPARE(sheet->rows().size(), 2);
    QCOMPARE(sheet->rows().first()->mode(), 2);
    sheet->rows().first()->addButton()->click();
    QCOMPARE(sheet->rows().size(), 3);
    QCOMPARE(sheet->rows().last()->mode(), 3); // slot 3, at the end
    QCOMPARE(sheet->rows().last()->modePopup()->currentText(), u"3"_s);
    sheet->rows().at(1)->removeButton()->click();
    // Lets the event loop run between the removal and OK, so that work queued by the click is done
    // before the rows are stored.
    QTest::qWait(1);
    sheet->okay();
    QCOMPARE(HXUserDefaults::standardUserDefaults().arrayForKey(settingsKey),
        (QVariantList { setting(2, u"~/b.qmx"_s), setting(3, QString()) }));
}

void TestHotKeySheet::slotTenAndTheRowLimits()
{
    HotKeySheetController *sheet = openSheet();
    HotKeyHandler *first = sheet->rows().first();
    QVERIFY(!first->removeButton()->isEnabled()); // one row: nothing to remove
    QVERIFY(first->addButton()->isEnabled());
    // One row plus nine clicks fills all ten slots; each click uses the row added last.
    for (int i = 0; i < 9; ++i)
        sheet->rows().last()->addButton()->click();
    QCOMPARE(sheet->rows().size(), 10);
    for (HotKeyHandler *row : sheet->rows()) {
        QVERIFY(!row->addButton()->isEnabled());
        QVERIFY(row->removeButton()->isEnabled());
    }
    QCOMPARE(sheet->rows().last()->mode(), 10);
    // The rows hold slots 1 to 10 in order, so index 4 is slot 5. Removing it must not renumber
    // the others: nine rows are stored and the last is still slot 10, whose key is "0".
    sheet->rows().at(4)->removeButton()->click();
    QTest::qWait(1);
    for (HotKeyHandler *row : sheet->rows())
        QVERIFY(row->addButton()->isEnabled());
    sheet->okay();
    const QVariantList stored = HXUserDefaults::standardUserDefaults().arrayForKey(settingsKey);
    QCOMPARE(stored.size(), 9);
    QCOMPARE(stored.last().toMap().value(u"Mode"_s).toInt(), 10);
    QCOMPARE(stored.last().toMap().value(u"KeyEquivalent"_s).toString(), u"0"_s);
}

void TestHotKeySheet::takenSlotsAreDisabledElsewhere()
{
    HXUserDefaults::standardUserDefaults().setObject(QVariantList { setting(1, {}), setting(4, {}) }, settingsKey);
    HotKeySheetController *sheet = openSheet();
    HotKeyHandler *first = sheet->rows().at(0);
    HotKeyHandler *second = sheet->rows().at(1);
    // As the popup opens, a slot another row uses is disabled; the row's own stays enabled.
    QTest::mousePress(first->modePopup(), Qt::LeftButton);
    QVERIFY(itemEnabled(first->modePopup(), 1));
    QVERIFY(!itemEnabled(first->modePopup(), 4));
    QVERIFY(itemEnabled(first->modePopup(), 2));
    first->modePopup()->hidePopup();
    // The second row moves to slot 7: slot 4 is free again in the first row's popup.
    second->modePopup()->setCurrentIndex(second->modePopup()->findData(7));
    // setCurrentIndex() does not emit activated(), which Qt sends only for a choice by the user.
    // Without this line the row would not hear of the change.
    emit second->modePopup()->activated(second->modePopup()->currentIndex());
    QCOMPARE(second->mode(), 7);
    // The popup is opened again because the enabled states are worked out as it opens.
    QTest::mousePress(first->modePopup(), Qt::LeftButton);
    QVERIFY(itemEnabled(first->modePopup(), 4));
    QVERIFY(!itemEnabled(first->modePopup(), 7));
    first->modePopup()->hidePopup();
}

void TestHotKeySheet::heightFollowsTheRows()
{
    HotKeySheetController *sheet = openSheet();
    const int oneRow = sheet->height();
    // Equal minimum and maximum heights keep the user from resizing the sheet vertically. Both
    // have to move with each added or removed row, or the new height could not take effect.
    QCOMPARE(sheet->minimumHeight(), oneRow);
    QCOMPARE(sheet->maximumHeight(), oneRow);
    const int rowHeight = sheet->rows().first()->containerView()->height();
    sheet->rows().first()->addButton()->click();
    QCOMPARE(sheet->height(), oneRow + rowHeight);
    QCOMPARE(sheet->minimumHeight(), sheet->height()); // pinned again after the change
    QCOMPARE(sheet->maximumHeight(), sheet->height());
    sheet->rows().last()->removeButton()->click();
    QCOMPARE(sheet->height(), oneRow);
    // Shown again, it starts from the stored rows at the same height.
    sheet->cancel();
    sheet = openSheet();
    QCOMPARE(sheet->height(), oneRow);
}

void TestHotKeySheet::focusAndTabOrder()
{
    HXUserDefaults::standardUserDefaults().setObject(QVariantList { setting(1, {}), setting(2, {}) }, settingsKey);
    HotKeySheetController *sheet = openSheet();
    HotKeyHandler *row = sheet->rows().first();
    // Typing starts in the path field, although the popup comes before it in the tab order.
    QCOMPARE(sheet->focusWidget(), row->pathField());
    QCOMPARE(nextTab(row->modePopup()), row->pathField());
    QCOMPARE(nextTab(row->pathField()), row->browseButton());
    QCOMPARE(nextTab(row->browseButton()), row->addButton());
    QCOMPARE(nextTab(row->addButton()), row->removeButton());
    // Searched for inside the row's own container, since the sheet has a help button of its own as
    // well.
    QWidget *help = row->containerView()->findChild<QWidget *>(u"helpButton"_s);
    QCOMPARE(nextTab(row->removeButton()), help);
    QCOMPARE(nextTab(help), sheet->rows().at(1)->modePopup());
}

void TestHotKeySheet::browseStoresAHomePath()
{
    const QString folder = QDir::homePath() + u"/Documents/Quarl/Quarl 3 Datafiles"_s;
    // An empty file is enough to be chosen. QFile does not create folders, so the datafiles folder
    // must exist by now.
    QFile(folder + u"/Chosen.qmx"_s).open(QIODevice::WriteOnly);
    HotKeySheetController *sheet = openSheet();
    HotKeyHandler *row = sheet->rows().first();
    row->browseButton()->click();
    QFileDialog *panel = row->openPanel();
    QVERIFY(panel);
    QCOMPARE(panel->windowModality(), Qt::WindowModal);
    QCOMPARE(panel->parentWidget(), sheet);
    // Canonical paths on both sides, so that a symbolic link in the home path makes no difference.
    QCOMPARE(QDir(panel->directory()).canonicalPath(), QDir(folder).canonicalPath());
    TestSupport::chooseInPanel(panel, folder + u"/Chosen.qmx"_s);
    // accept() is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(panel, "accept");
    QCOMPARE(row->pathField()->text(), u"~/Documents/Quarl/Quarl 3 Datafiles/Chosen.qmx"_s);
    // Cancelling the panel leaves the field alone.
    row->browseButton()->click();
    QMetaObject::invokeMethod(row->openPanel(), "reject");
    QCOMPARE(row->pathField()->text(), u"~/Documents/Quarl/Quarl 3 Datafiles/Chosen.qmx"_s);
    sheet->okay();
    QCOMPARE(HXUserDefaults::standardUserDefaults().arrayForKey(settingsKey),
        (QVariantList { setting(1, u"~/Documents/Quarl/Quarl 3 Datafiles/Chosen.qmx"_s) }));
}

void TestHotKeySheet::cancelStoresNothing()
{
    auto &defaults = HXUserDefaults::standardUserDefaults();
    defaults.setObject(QVariantList { setting(3, u"~/x.qmx"_s) }, settingsKey);
    // Writes the defaults out now, so that the bytes read next are the state the file must still
    // have after Cancel.
    QVERIFY(defaults.synchronize());
    QFile file(defaults.storePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    const QStringList menuBefore = [&] {
        QStringList titles;
        for (QAction *a : m_controller->datafilesMenu()->actions())
            titles.append(a->text() + a->shortcut().toString());
        return titles;
    }();

    HotKeySheetController *sheet = openSheet();
    sheet->rows().first()->pathField()->setText(u"~/changed.qmx"_s);
    sheet->rows().first()->addButton()->click();
    sheet->outlet<QPushButton>("cancelButton")->click();
    QVERIFY(!sheet->isVisible());
    // Would write any change that Cancel had left in the defaults, which the comparison of bytes
    // then shows.
    QVERIFY(defaults.synchronize());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QStringList menuAfter;
    for (QAction *a : m_controller->datafilesMenu()->actions())
        menuAfter.append(a->text() + a->shortcut().toString());
    QCOMPARE(menuAfter, menuBefore);
    // The next time the stored rows come back.
    sheet = openSheet();
    // One row with the old path: neither the added row nor the edited text survived in the sheet.
    QCOMPARE(sheet->rows().size(), 1);
    QCOMPARE(sheet->rows().first()->pathField()->text(), u"~/x.qmx"_s);
}

void TestHotKeySheet::okRebuildsTheMenu()
{
    const QString folder = QDir::homePath() + u"/Documents/Quarl/Quarl 3 Datafiles"_s;
    QFile(folder + u"/Keyed.qmx"_s).open(QIODevice::WriteOnly);
    // The file was made after the launch, so the menu is built again to take it in.
    m_controller->setupDatafilesMenu();
    HotKeySheetController *sheet = openSheet();
    HotKeyHandler *row = sheet->rows().first();
    row->modePopup()->setCurrentIndex(row->modePopup()->findData(5));
    emit row->modePopup()->activated(row->modePopup()->currentIndex());
    row->pathField()->setText(u"~/Documents/Quarl/Quarl 3 Datafiles/Keyed.qmx"_s);
    sheet->outlet<QPushButton>("okayButton")->click();
    QAction *keyed = nullptr;
    // Looked up after OK, since the rebuild may have replaced the menu's actions.
    for (QAction *a : m_controller->datafilesMenu()->actions())
        if (a->text() == u"Keyed"_s)
            keyed = a;
    QVERIFY(keyed);
    QCOMPARE(keyed->shortcut(), QKeySequence(u"Ctrl+5"_s));
}

void TestHotKeySheet::helpOpensItsPage()
{
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(u"file"_s, &recorder, "open");
    HotKeySheetController *sheet = openSheet();
    sheet->rows().first()->containerView()->findChild<QAbstractButton *>(u"helpButton"_s)->click();
    sheet->outlet<QAbstractButton>("helpButton")->click();
    // The handler goes before the checks: a failing one returns at once, and Qt would keep a
    // pointer to a recorder that no longer exists.
    QDesktopServices::unsetUrlHandler(u"file"_s);
    QCOMPARE(recorder.opened.size(), 2);
    for (const QUrl &url : recorder.opened)
        QCOMPARE(url.fileName(), u"DatafilesHotKeys.html"_s);
}

int main(int argc, char *argv[])
{
    // Declared before the test object, so the application outlives the controller that the test
    // owns.
    HXApplication application(argc, argv);
    TestHotKeySheet test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hotkeysheet.moc"
