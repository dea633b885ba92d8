// The Synchronize command on real datafile windows and files: its chain of sheets, pairing and the
// size warning, Remove Sync ID, the local sync file, the refusals, and the merge of a downloaded copy.

#include "controllers/HXDocumentController.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "platform/HXClock.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"
#include "sync/SyncChoiceSheetController.h"
#include "sync/SynchronizationController.h"

#include <QTableView>

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "onlinedisk_helpers.h"

namespace {

const QString IdA = QStringLiteral("A0000000-0000-4000-8000-000000000001");
const QString IdB = QStringLiteral("A0000000-0000-4000-8000-000000000002");
const QString IdC = QStringLiteral("A0000000-0000-4000-8000-000000000003");
const QString Field1 = QStringLiteral("F0000000-0000-4000-8000-000000000001");
// Differs from Field1 on purpose: a merge has to match the two sides' fields by position, not by
// identifier.
const QString PhoneField1 = QStringLiteral("E0000000-0000-4000-8000-000000000001");
// Shared by the datafile and its copy in these tests; a copy with another identifier is refused.
const QString Pairing = QStringLiteral("C0000000-0000-4000-8000-00000000000C");

QVariantMap record(const QString &id, const QString &field, const QString &value, bool needsSync)
{
    return { { QStringLiteral("Identifier"), id }, { QStringLiteral("TextString"), QStringLiteral("text ") + value },
        { QStringLiteral("Fields"), QVariantMap { { field, value } } }, { QStringLiteral("NeedsSync"), needsSync } };
}

// A datafile root: records as (identifier, value, needs sync), one field.
QVariantMap datafileRoot(const QString &syncID, const QList<std::tuple<QString, QString, bool>> &rows,
    const QString &field = Field1, const QStringList &deleted = {})
{
    // The records are a map and have no order of their own. The catalog list, filled in the order
    // of the rows, decides which record comes first.
    QVariantMap records;
    QVariantList catalog;
    for (const auto &[id, value, flag] : rows) {
        records.insert(id, record(id, field, value, flag));
        catalog.append(QVariantMap { { QStringLiteral("Identifier"), id }, { QStringLiteral("CurrentlySelected"), true },
            { QStringLiteral("PreviouslySelected"), true } });
    }
    QVariantList deletedList;
    for (const QString &id : deleted)
        deletedList.append(id);
    // An empty syncID makes a datafile that is not paired yet, which the pairing tests start from.
    const QVariantMap settings { { QStringLiteral("SyncID"), syncID },
        { QStringLiteral("Fields"),
            QVariantList { QVariantMap { { QStringLiteral("Identifier"), field }, { QStringLiteral("Name"), QStringLiteral("Name") },
                { QStringLiteral("Width"), 150.0 } } } },
        { QStringLiteral("DeletedRecords"), deletedList } };
    return { { QStringLiteral("Settings"), settings }, { QStringLiteral("Records"), records },
        { QStringLiteral("Catalog"), catalog } };
}

// Looks first among boxes that belong to a window, then among boxes without a parent. Invisible
// ones are passed over, because an answered box may still exist until it is deleted. Null means
// that no alert is shown.
QMessageBox *shownAlert()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        for (QMessageBox *box : w->findChildren<QMessageBox *>())
            if (box->isVisible())
                return box;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// Finds the button by its exact title and fails if there is none, so a renamed button is noticed.
// It returns right after the click, as the answer may close the box.
void press(QMessageBox *box, const QString &title)
{
    QVERIFY2(box, "an alert is shown");
    for (QAbstractButton *b : box->buttons())
        if (b->text() == title) {
            b->click();
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no button ") + title));
}

// A file that cannot be opened gives an empty array.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSyncCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void chainReturnCodes_data();
    void chainReturnCodes();
    void choiceSheet_data();
    void choiceSheet();
    void sizeText_data();
    void sizeText();
    void sizeTest_data();
    void sizeTest();
    void removeSyncIDThenSave();
    void localSyncFile();
    void refusals();
    void mergeOfAGoodCopy();
    void badCopiesChangeNothing_data();
    void badCopiesChangeNothing();
    void failedSaveSendsNothing();
    void conflictsOpenTheCopysWindow();
    void conflictWindowMovesAndFinishes();
    void conflictDoneSendsTheEdit();
    void conflictCancel_data();
    void conflictCancel();

private:
    // padTo is the wanted file size in bytes; 0 leaves the file as written.
    EditorWindowController *open(const QVariantMap &root, const QString &name = QStringLiteral("My Data.qmx"),
        qint64 padTo = 0);
    QString writeCopy(const QVariantMap &root);
    // Held by pointer so that init() can replace it: each test, and each data row, gets an empty
    // directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Both counters are raised by the exchange hooks set in initTestCase and put back to 0 before
    // each test. They stand in for the network: how often a search for the phone began and how
    // often a result was sent.
    int m_browses = 0;
    int m_posts = 0;
    QStringList m_conflicts;
};

void TestSyncCommand::initTestCase()
{
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    // The document layer's own questions (save changes, changed on disk) answer their default.
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; });
    // The hooks are shared by all editor windows for the whole run. A test that replaces one has
    // to put it back.
    auto &exchange = EditorWindowController::syncExchange();
    // Counts the call and does nothing more, so the exchange stays open until something calls
    // finishSync(). The refusals test depends on that.
    exchange.startBrowsing = [this](EditorWindowController *) { ++m_browses; };
    // Stands for a successful send: it counts and ends the exchange at once.
    exchange.performPost = [this](EditorWindowController *controller) {
        ++m_posts;
        controller->finishSync();
    };
}

void TestSyncCommand::init()
{
    // These marks outlast a test, and most tests here use the same pairing identifier. A leftover
    // one would change how the next merge matches records.
    OnlineDiskTest::forgetUnconfirmedExchanges();
    m_dir = std::make_unique<QTemporaryDir>();
    // Showing a record stamps it viewed: a fixed clock keeps "the state before" comparable to the second.
    HXClock::setNow(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC));
    m_browses = m_posts = 0;
    m_conflicts.clear();
    // Method 2 goes straight to the search for the phone. With 1 the choice sheet would come up
    // first, so the tests that need another method set it themselves.
    HXUserDefaults::standardUserDefaults().setInteger(2, QStringLiteral("DefaultSynchMethod"));
}

void TestSyncCommand::cleanup()
{
    // Alerts go first, then sheets, then the documents. A test that stopped at a failed check may
    // have left some of them open.
    for (QWidget *w : QApplication::topLevelWidgets())
        for (QMessageBox *box : w->findChildren<QMessageBox *>())
            box->done(0);
    for (HXSheetController *sheet : HXSheetController::pool())
        if (sheet->isVisible())
            sheet->cancel();
    // The hook set in localSyncFile refers to that function's local variables, so it must not stay
    // in place after the test.
    HXDocumentController::setSavePanelHook({});
    HXClock::reset();
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    // Carries out pending deleteLater() calls now, so that windows of this test cannot turn up in
    // the next test's search for alerts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

EditorWindowController *TestSyncCommand::open(const QVariantMap &root, const QString &name, qint64 padTo)
{
    const QString path = m_dir->filePath(name);
    QString error;
    if (!HXPropertyList::writeFile(path, root, &error))
        return nullptr;
    if (padTo > 0) {
        // Whitespace after the root element keeps the file a datafile of exactly the size asked for.
        QFile file(path);
        // Opened for appending, the file already reports its written size. A datafile larger than
        // padTo cannot be padded down, so that counts as a failure.
        if (!file.open(QIODevice::Append) || file.size() > padTo)
            return nullptr;
        file.write(QByteArray(padTo - file.size(), '\n'));
    }
    auto *document = HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error);
    if (!document || document->windowControllers().isEmpty())
        return nullptr;
    auto *controller = qobject_cast<EditorWindowController *>(document->windowControllers().first());
    // Alerts and sheets are recognised by being visible, so their window gets time to show. A
    // timeout is not treated as an error.
    if (controller)
        (void)QTest::qWaitForWindowExposed(controller->mainWindow());
    return controller;
}

QString TestSyncCommand::writeCopy(const QVariantMap &root)
{
    // The time in the name keeps the copy apart from the datafile in the same directory. A merge
    // deletes the copy, and several tests check this path for it.
    const QString path = m_dir->filePath(QStringLiteral("copy-%1.qmx").arg(QDateTime::currentMSecsSinceEpoch()));
    HXPropertyList::writeFile(path, root);
    return path;
}

void TestSyncCommand::chainReturnCodes_data()
{
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QString>("answer"); // empty: no alert expected
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("browses");
    QTest::addColumn<QString>("valueAfter");
    QTest::addColumn<bool>("editedAfter");
    // Columns after the answer: the method set in the defaults, the expected number of searches,
    // then the value and edited mark left behind.
    QTest::newRow("unchanged goes straight on") << false << "" << 2 << 1 << "one" << false;
    QTest::newRow("save changes") << true << "Save Changes" << 2 << 1 << "edited" << false;
    // Cancel stops the chain before the search and keeps the edit unsaved, so the window stays
    // marked as edited.
    QTest::newRow("cancel") << true << "Cancel" << 2 << 0 << "edited" << true;
    // Revert drops the edit, reads "one" again and then goes on to the search.
    QTest::newRow("revert") << true << "Revert" << 2 << 1 << "one" << false;
    // The question about unsaved changes comes before the method is looked at. The edit is
    // therefore saved, although method 0 then starts nothing.
    QTest::newRow("method 0 does nothing") << true << "Save Changes" << 0 << 0 << "edited" << false;
    QTest::newRow("method 4 does nothing") << false << "" << 4 << 0 << "one" << false;
}

void TestSyncCommand::chainReturnCodes()
{
    QFETCH(bool, edited);
    QFETCH(QString, answer);
    QFETCH(int, method);
    QFETCH(int, browses);
    QFETCH(QString, valueAfter);
    QFETCH(bool, editedAfter);
    HXUserDefaults::standardUserDefaults().setInteger(method, QStringLiteral("DefaultSynchMethod"));
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), false } }));
    QVERIFY(window);
    if (edited) {
        QVERIFY(window->storeFieldValue(window->currentRecord(), Field1, QStringLiteral("edited")));
        QVERIFY(window->document()->isDocumentEdited());
    }
    window->synchronizeDatafiles();
    if (!answer.isEmpty()) {
        QMessageBox *box = shownAlert();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Save changes or Revert to previously saved state before proceeding?"));
        // The search must not begin while the question is still open.
        QCOMPARE(m_browses, 0);
        press(box, answer);
    } else {
        QVERIFY(!shownAlert());
    }
    QCOMPARE(m_browses, browses);
    // Looked up again here instead of being kept from before, because a revert may replace the
    // record objects.
    const auto a = window->recordForIdentifier(IdA);
    QCOMPARE(a->fieldValue(Field1), valueAfter);
    QCOMPARE(window->document()->isDocumentEdited(), editedAfter);
    // 1 is the operation for a datafile that is already paired. Creating a new copy gives 2, as
    // sizeTest checks.
    if (browses)
        QCOMPARE(window->wiFiOperation(), 1);
}

void TestSyncCommand::choiceSheet_data()
{
    QTest::addColumn<bool>("wifi");
    QTest::addColumn<bool>("always");
    QTest::addColumn<int>("methodAfter");
    // The sheet changes the stored method when "always" is ticked: 2 for Wi-Fi, 3 for the online
    // disk. Without the tick it stays 1, and the sheet comes up again next time.
    QTest::newRow("wi-fi once") << true << false << 1;
    QTest::newRow("wi-fi always") << true << true << 2;
    QTest::newRow("online disk always") << false << true << 3;
}

void TestSyncCommand::choiceSheet()
{
    QFETCH(bool, wifi);
    QFETCH(bool, always);
    QFETCH(int, methodAfter);
    int online = 0;
    // The hook refers to the local counter, so it is cleared at the end of the test, before the
    // counter goes out of scope.
    EditorWindowController::syncExchange().syncOnMobileMe = [&online](EditorWindowController *c) {
        ++online;
        c->finishSync();
    };
    HXUserDefaults::standardUserDefaults().setInteger(1, QStringLiteral("DefaultSynchMethod"));
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), false } }));
    QVERIFY(window);
    window->synchronizeDatafiles();
    auto *sheet = HXSheetController::findControllerForObject<SyncChoiceSheetController>();
    QVERIFY(sheet);
    // No empty band below the choices: the sheet is as tall as its contents.
    QCOMPARE(sheet->height(), sheet->sizeHint().height());
    QVERIFY(sheet->wifiButton()->isEnabled());
    sheet->alwaysUseCheckbox()->setChecked(always);
    QTest::mouseClick(wifi ? sheet->wifiButton() : sheet->mobileMeButton(), Qt::LeftButton);
    QVERIFY(!sheet->isVisible());
    QCOMPARE(m_browses, wifi ? 1 : 0);
    QCOMPARE(online, wifi ? 0 : 1);
    QCOMPARE(HXUserDefaults::standardUserDefaults().integerForKey(QStringLiteral("DefaultSynchMethod")), methodAfter);
    EditorWindowController::syncExchange().syncOnMobileMe = {};
}

void TestSyncCommand::sizeText_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");
    // 5520000 / 1048576 is about 5.26. Cut after one digit this gives 5.2, where rounding would
    // give 5.3.
    QTest::newRow("cut, not rounded") << qint64(5520000) << "5.2";
    QTest::newRow("just over the limit") << qint64(5283921) << "5.0";
    QTest::newRow("nothing") << qint64(0) << "0.0";
    QTest::newRow("large") << qint64(104857600) << "100.0";
}

void TestSyncCommand::sizeText()
{
    QFETCH(qint64, size);
    QFETCH(QString, text);
    QCOMPARE(EditorWindowController::wiFiSizeText(size), text);
}

void TestSyncCommand::sizeTest_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("removeFile");
    QTest::addColumn<QString>("answer"); // empty: no warning expected
    QTest::addColumn<bool>("paired");
    // The limit itself, 5283920 bytes, still passes without a warning; one byte more brings it up.
    QTest::newRow("at the limit") << qint64(5283920) << false << "" << true;
    QTest::newRow("one byte over, cancel") << qint64(5283921) << false << "Cancel" << false;
    QTest::newRow("one byte over, create it") << qint64(5283921) << false << "Create It" << true;
    // The file is removed after opening, so its size cannot be read. That must not block the
    // pairing: no warning appears and the pairing goes through.
    QTest::newRow("size unreadable") << qint64(5283921) << true << "" << true;
}

void TestSyncCommand::sizeTest()
{
    QFETCH(qint64, size);
    QFETCH(bool, removeFile);
    QFETCH(QString, answer);
    QFETCH(bool, paired);
    EditorWindowController *window
        = open(datafileRoot(QString(), { { IdA, QStringLiteral("one"), true } }), QStringLiteral("Big.qmx"), size);
    QVERIFY(window);
    const QString path = window->document()->fileName();
    // Makes sure that the padding hit the size exactly, since these rows differ by a single byte.
    QCOMPARE(QFileInfo(path).size(), size);
    if (removeFile)
        QFile::remove(path);

    window->synchronizeDatafiles();
    QMessageBox *pairing = shownAlert();
    QVERIFY(pairing);
    QCOMPARE(pairing->text(), QStringLiteral("Create a new datafile that can be synchronized with this one."));
    // Accepting the pairing leads to the size check. The warning is a second alert that takes the
    // place of the first.
    press(pairing, QStringLiteral("OK"));
    if (!answer.isEmpty()) {
        QMessageBox *warning = shownAlert();
        QVERIFY(warning);
        // 5283921 bytes are about 5.04 MB, shown as 5.0 because the digits are cut.
        QCOMPARE(warning->text(), QStringLiteral("This Quarl Mobile datafile is 5.0 MB."));
        QVERIFY(warning->informativeText().contains(QStringLiteral("5 MB (5,283,920)")));
        QCOMPARE(warning->defaultButton()->text(), QStringLiteral("Cancel"));
        press(warning, answer);
    } else {
        QVERIFY(!shownAlert());
    }
    // Cancelling the warning must leave no identifier behind; a datafile paired with a copy that
    // was never made would be wrong from then on.
    QCOMPARE(window->hasSyncID(), paired);
    QCOMPARE(m_browses, paired ? 1 : 0);
    if (!paired) {
        // The same warning during an exchange (the phone answered that it has no copy, so a new one is
        // to be sent) ends the exchange when cancelled.
        auto &exchange = EditorWindowController::syncExchange();
        const auto browse = exchange.startBrowsing;
        // Plays the phone's answer by going straight from the search to the creation of a new
        // copy.
        exchange.startBrowsing = [](EditorWindowController *c) { c->createWiFiSyncFile(); };
        // With an identifier set by hand, the command skips the pairing question and begins an
        // exchange right away, so the warning appears while one is running.
        window->settings()->setSyncID(Pairing);
        window->synchronizeDatafiles();
        QVERIFY(window->syncInProgress());
        press(shownAlert(), QStringLiteral("Cancel"));
        exchange.startBrowsing = browse;
        QVERIFY(!window->syncInProgress());
        // The command has to be available again, or a cancelled warning would block further
        // exchanges for this window.
        QVERIFY(window->validateAction(QStringLiteral("synchronizeDatafiles:")));
    }
    if (paired) {
        QCOMPARE(window->wiFiOperation(), 2);
        // The new copy will hold every record in its present state, so nothing is left to count as
        // changed.
        QVERIFY(!window->recordForIdentifier(IdA)->needsSync());
        // The pairing is saved at once, flags cleared.
        const QVariantMap saved = HXPropertyList::readFile(path).toMap();
        QCOMPARE(saved.value(QStringLiteral("Settings")).toMap().value(QStringLiteral("SyncID")).toString(),
            window->settings()->syncID());
        QCOMPARE(saved.value(QStringLiteral("Records")).toMap().value(IdA).toMap().value(QStringLiteral("NeedsSync")).toBool(),
            false);
    }
}

void TestSyncCommand::removeSyncIDThenSave()
{
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), false } }));
    QVERIFY(window);
    const QString path = window->document()->fileName();
    auto &defaults = HXUserDefaults::standardUserDefaults();
    // The place of a local sync file is remembered under the datafile's path plus "-sync". Planted
    // here, it must be gone once the identifier is removed.
    defaults.setString(QStringLiteral("/somewhere/My Data.qmx"), path + QStringLiteral("-sync"));
    window->removeSyncID();
    QMessageBox *box = shownAlert();
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Are you sure that you want to remove the Synchronization ID?"));
    press(box, QStringLiteral("Remove It"));
    QVERIFY(!window->hasSyncID());
    QVERIFY(window->document()->isDocumentEdited());
    QVERIFY(!defaults.objectForKey(path + QStringLiteral("-sync")).isValid());
    // Not saved until the user saves.
    QCOMPARE(HXPropertyList::readFile(path).toMap().value(QStringLiteral("Settings")).toMap().value(QStringLiteral("SyncID")).toString(),
        Pairing);
    // Removing the identifier changes the window at once but the file only with this save. Until
    // then the old pairing is still on disk.
    QVERIFY(window->datafileDocument()->saveDocument());
    QCOMPARE(HXPropertyList::readFile(path).toMap().value(QStringLiteral("Settings")).toMap().value(QStringLiteral("SyncID")).toString(),
        QString());
    // Unpaired, the command is refused.
    QVERIFY(!window->validateAction(QStringLiteral("removeSyncID:")));
}

void TestSyncCommand::localSyncFile()
{
    EditorWindowController *window = open(datafileRoot(QString(), { { IdA, QStringLiteral("one"), true } }));
    QVERIFY(window);
    const QString copyPath = m_dir->filePath(QStringLiteral("Phone copy.qmx"));
    QString proposed;
    // Takes the place of the save panel: it notes the proposed name and answers with a path. It
    // writes to local variables by reference, so it is valid only during this test.
    HXDocumentController::setSavePanelHook([&](const HXSavePanelRequest &request) {
        proposed = request.proposedFileName;
        return copyPath;
    });
    window->createLocalSyncFile();
    QCOMPARE(proposed, QStringLiteral("My Data.qmx")); // the window's title
    QVERIFY(window->hasSyncID());
    const QVariantMap copy = HXPropertyList::readFile(copyPath).toMap();
    // The identifier is created by this command, so the test compares copy and window with each
    // other instead of with a fixed value.
    QCOMPARE(copy.value(QStringLiteral("Settings")).toMap().value(QStringLiteral("SyncID")).toString(), window->settings()->syncID());
    // The record was flagged when the datafile was opened. In the copy the flag has to be off, or
    // the record would look changed on the phone before anyone touched it.
    QCOMPARE(copy.value(QStringLiteral("Records")).toMap().value(IdA).toMap().value(QStringLiteral("NeedsSync")).toBool(), false);
    QCOMPARE(HXUserDefaults::standardUserDefaults().stringForKey(window->document()->fileName() + QStringLiteral("-sync")),
        copyPath);
    // The datafile keeps its own file and is saved with the new identifier.
    QCOMPARE(window->document()->fileName(), m_dir->filePath(QStringLiteral("My Data.qmx")));
    QVERIFY(!window->document()->isDocumentEdited());
    QCOMPARE(HXPropertyList::readFile(window->document()->fileName()).toMap().value(QStringLiteral("Settings")).toMap().value(QStringLiteral("SyncID")).toString(),
        window->settings()->syncID());
}

void TestSyncCommand::refusals()
{
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), false } }));
    QVERIFY(window);
    QVERIFY(window->validateAction(QStringLiteral("synchronizeDatafiles:")));
    // While an exchange runs (here: browsing for the phone), nothing starts another or unpairs.
    window->synchronizeDatafiles();
    // The search hook does not end the exchange, so from here on the window counts as busy.
    QCOMPARE(m_browses, 1);
    QVERIFY(window->syncInProgress());
    QVERIFY(!window->validateAction(QStringLiteral("synchronizeDatafiles:")));
    QVERIFY(!window->validateAction(QStringLiteral("removeSyncID:")));
    // Called directly, past the menu validation: the commands themselves must refuse while an
    // exchange runs, without an alert and without a second search.
    window->synchronizeDatafiles();
    window->removeSyncID();
    QCOMPARE(m_browses, 1);
    QVERIFY(!shownAlert());
    // Ends by hand the exchange that the hook left open, which makes the command available again.
    window->finishSync();
    QVERIFY(window->validateAction(QStringLiteral("synchronizeDatafiles:")));

    // A datafile opened read-only, or one without a file, cannot be paired or exchanged.
    window->datafileDocument()->setOpenedReadOnly(true);
    QVERIFY(!window->validateAction(QStringLiteral("synchronizeDatafiles:")));
    window->synchronizeDatafiles();
    QVERIFY(!shownAlert());
    QCOMPARE(m_browses, 1);
    window->datafileDocument()->setOpenedReadOnly(false);

    // An untitled document has no file to read back or save to, so validation alone has to refuse
    // it.
    auto *untitled = HXDocumentController::sharedDocumentController().openUntitledDocumentOfType(
        QStringLiteral("Quarl Mobile Datafile"), true);
    QVERIFY(untitled && !untitled->windowControllers().isEmpty());
    auto *untitledWindow = qobject_cast<EditorWindowController *>(untitled->windowControllers().first());
    QVERIFY(!untitledWindow->validateAction(QStringLiteral("synchronizeDatafiles:")));
}

void TestSyncCommand::mergeOfAGoodCopy()
{
    // C exists and is also listed as deleted here. The list stands for deletions waiting to be
    // handed over; the merge has to empty it and leave the record C alone.
    EditorWindowController *window = open(datafileRoot(Pairing,
        { { IdA, QStringLiteral("one"), false }, { IdB, QStringLiteral("two"), false }, { IdC, QStringLiteral("three"), false } },
        Field1, { IdC }));
    QVERIFY(window);
    // A is put on display before the merge changes it, so the test can see whether the window
    // shows the new text afterwards.
    window->loadRecord(window->recordForIdentifier(IdA));
    // The copy changes A, adds one record and lists B as deleted. C is simply absent from it,
    // which does not remove C here: of A, B and C, B goes and the new one comes, leaving 3.
    const QString copyPath = writeCopy(datafileRoot(Pairing,
        { { IdA, QStringLiteral("uno"), true }, { QStringLiteral("N0000000-0000-4000-8000-000000000001"), QStringLiteral("new"), true } },
        PhoneField1, { IdB }));
    // Setting the path and calling syncDatafileOnWiFi() continues the exchange at the point where
    // a download has arrived.
    window->setFullDatafileName(copyPath);
    window->syncDatafileOnWiFi();

    // Without conflicts the whole way runs inside that one call: merge, save, delete the copy,
    // send once.
    QCOMPARE(m_posts, 1);
    QVERIFY(!QFile::exists(copyPath));
    QVERIFY(!window->document()->isDocumentEdited());
    QCOMPARE(window->catalog()->count(), 3); // B deleted, a new one added
    QVERIFY(!window->recordForIdentifier(IdB));
    QCOMPARE(window->recordForIdentifier(IdA)->fieldValue(Field1), QStringLiteral("uno"));
    // The shown record shows what the phone brought.
    QCOMPARE(window->currentRecord()->identifier(), IdA);
    QCOMPARE(window->currentRecord()->textString(), QStringLiteral("text uno"));
    const QVariantMap saved = HXPropertyList::readFile(window->document()->fileName()).toMap();
    QVERIFY(saved.value(QStringLiteral("Settings")).toMap().value(QStringLiteral("DeletedRecords")).toList().isEmpty());
    QCOMPARE(saved.value(QStringLiteral("Records")).toMap().size(), 3);
    // Checked in the saved file: a flag left on disk would make the record count as changed again
    // in the next exchange.
    for (const QVariant &r : saved.value(QStringLiteral("Records")).toMap())
        QVERIFY(!r.toMap().value(QStringLiteral("NeedsSync")).toBool());
    // Only the datafile is left open: the copy's document is closed.
    QCOMPARE(HXDocumentController::sharedDocumentController().documents().size(), 1);
}

void TestSyncCommand::badCopiesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("copyBytes");
    QTest::addColumn<QString>("alert");
    // A correct copy is written once and read back as bytes; three of the rows below each spoil
    // one thing in it.
    const QByteArray good = [] {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.qmx"));
        HXPropertyList::writeFile(path, datafileRoot(Pairing, { { IdA, QStringLiteral("uno"), true } }));
        return contents(path);
    }();
    QTest::newRow("not a property list") << QByteArray("<html>File not found</html>") << "The phone's copy could not be read.";
    QByteArray noRecords = good;
    // The full tag is replaced, so the key "DeletedRecords" in the settings is not touched.
    noRecords.replace("<key>Records</key>", "<key>Recordz</key>");
    QTest::newRow("no records") << noRecords << "The phone's copy could not be read.";
    QByteArray newer = good;
    // Relies on the exact tabs and line breaks of the written file. If that layout changed,
    // nothing would be replaced, the copy would be accepted and this row would fail.
    newer.replace("<key>Settings</key>\n\t<dict>", "<key>Settings</key>\n\t<dict>\n\t\t<key>DataFormat</key>\n\t\t<integer>2</integer>");
    QTest::newRow("a newer format") << newer << "The phone's copy could not be read.";
    QByteArray other = good;
    // Swaps the pairing identifier alone, so the copy is readable but belongs to another datafile.
    // It gets a message of its own.
    other.replace(Pairing.toLatin1(), "D0000000-0000-4000-8000-00000000000D");
    QTest::newRow("another pairing") << other << "The phone's copy belongs to another datafile.";
}

void TestSyncCommand::badCopiesChangeNothing()
{
    QFETCH(QByteArray, copyBytes);
    QFETCH(QString, alert);
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), true } }));
    QVERIFY(window);
    // The file and the records in memory are both remembered: a refused copy must change neither.
    const QByteArray before = contents(window->document()->fileName());
    const QVariantMap recordsBefore = window->datafileDocument()->records()->dictionary();
    const QString copyPath = m_dir->filePath(QStringLiteral("copy.qmx"));
    {
        // The inner block closes the file before the exchange reads it.
        QFile file(copyPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(copyBytes);
    }
    window->setFullDatafileName(copyPath);
    window->syncDatafileOnWiFi();
    QMessageBox *box = shownAlert();
    QVERIFY(box);
    QCOMPARE(box->text(), alert);
    QCOMPARE(m_posts, 0);
    // A copy that was refused is deleted as well and does not stay behind in the folder.
    QVERIFY(!QFile::exists(copyPath));
    QCOMPARE(contents(window->document()->fileName()), before);
    QCOMPARE(window->datafileDocument()->records()->dictionary(), recordsBefore);
    // The change here was not delivered, so its flag has to survive for the next exchange.
    QVERIFY(window->recordForIdentifier(IdA)->needsSync());
    QVERIFY(!window->syncInProgress());
    // The copy's document must not stay open after the refusal; just the datafile remains.
    QCOMPARE(HXDocumentController::sharedDocumentController().documents().size(), 1);
}

void TestSyncCommand::failedSaveSendsNothing()
{
    EditorWindowController *window = open(datafileRoot(Pairing,
        { { IdA, QStringLiteral("one"), false }, { IdB, QStringLiteral("two"), true } }, Field1, { IdC }));
    QVERIFY(window);
    const QString path = window->document()->fileName();
    const QByteArray before = contents(path);
    const QVariantMap recordsBefore = window->datafileDocument()->records()->dictionary();
    // A path under a regular file cannot be written, whoever runs the test.
    window->document()->setFileName(path + QStringLiteral("/inside.qmx"));
    const QString copyPath = writeCopy(datafileRoot(Pairing,
        { { IdA, QStringLiteral("uno"), true }, { QStringLiteral("N0000000-0000-4000-8000-000000000001"), QStringLiteral("new"), true } },
        PhoneField1));
    window->setFullDatafileName(copyPath);
    window->syncDatafileOnWiFi();

    // The save comes before the send. Sending after a failed save would leave the phone with a
    // state that this side does not have on disk.
    QCOMPARE(m_posts, 0);
    QMessageBox *box = shownAlert();
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("The datafile could not be saved; nothing was sent."));
    QVERIFY(!QFile::exists(copyPath));
    QCOMPARE(contents(path), before);
    // The merge had already run in memory, with A changed and a record added. After the failed
    // save it is undone, so values, flags and the number of records are back to where they were.
    QCOMPARE(window->datafileDocument()->records()->dictionary(), recordsBefore);
    QCOMPARE(window->catalog()->count(), 2);
    // The waiting deletion of C has to come back too, or it would never reach the phone.
    QCOMPARE(window->settings()->deletedIdentifiers(), QStringList { IdC });
    QVERIFY(window->recordForIdentifier(IdB)->needsSync());
    // The record on display must match the one now in the datafile; otherwise the window would go
    // on showing merged values that were taken back.
    QCOMPARE(window->currentRecord()->fieldValue(Field1), window->recordForIdentifier(window->currentRecord()->identifier())->fieldValue(Field1));
}

void TestSyncCommand::conflictsOpenTheCopysWindow()
{
    EditorWindowController *window = open(datafileRoot(Pairing,
        { { IdA, QStringLiteral("one"), true }, { IdB, QStringLiteral("two"), false } }, Field1, { IdC }));
    QVERIFY(window);
    const QByteArray before = contents(window->document()->fileName());
    // A is changed on both sides and becomes a conflict. B is changed on the phone alone and is
    // merged without asking.
    const QString copyPath = writeCopy(datafileRoot(Pairing,
        { { IdB, QStringLiteral("deux"), true }, { IdA, QStringLiteral("uno"), true } }, PhoneField1));
    window->setFullDatafileName(copyPath);
    window->syncDatafileOnWiFi();

    auto *conflicts = qobject_cast<SynchronizationController *>(window->synchronizationController());
    QVERIFY(conflicts);
    // Just A waits for a decision. Done stays disabled as long as this list has entries.
    QCOMPARE(conflicts->unresolvedRecordIDs(), QStringList { IdA });
    QVERIFY(conflicts->isVisible());
    QVERIFY(!conflicts->doneButton()->isEnabled());
    QCOMPARE(m_posts, 0);
    QCOMPARE(contents(window->document()->fileName()), before); // nothing saved while conflicts remain
    QCOMPARE(window->recordForIdentifier(IdA)->fieldValue(Field1), QStringLiteral("one"));
    // Changes without a conflict are already in memory at this point, although the file still
    // holds the old state.
    QCOMPARE(window->recordForIdentifier(IdB)->fieldValue(Field1), QStringLiteral("deux"));
    QVERIFY(window->settings()->deletedIdentifiers().isEmpty());
    // The copy is opened in an editor window of its own, for comparing the two versions side by
    // side. It is read-only, since decisions are made in the datafile's window.
    EditorWindowController *copy = window->remoteWindowController();
    QVERIFY(copy);
    QVERIFY(copy->nowSyncing());
    // Its find box is a read-only field like any other, placeholder and all.
    QVERIFY(copy->searchField()->isReadOnly());
    QCOMPARE(copy->searchField()->placeholderText(), QStringLiteral("Find"));
    QCOMPARE(
        copy->searchField()->palette().color(QPalette::Base), window->searchField()->palette().color(QPalette::Base));
    QVERIFY(!window->searchField()->isReadOnly());
    QVERIFY(copy->remoteSyncFileClosing());
    QVERIFY(copy->datafileDocument()->openedReadOnly());
    QCOMPARE(copy->mainWindow()->windowTitle(), QStringLiteral("My Data.qmx-REMOTE"));
    QCOMPARE(window->syncDisplayName(), QStringLiteral("My Data"));
    QVERIFY(copy->mainWindow()->isVisible());
    // The exchange is still running while the conflict window is open, so no second one can start.
    QVERIFY(window->syncInProgress());
    QVERIFY(!window->validateAction(QStringLiteral("synchronizeDatafiles:")));
}

namespace {

const QString IdD = QStringLiteral("A0000000-0000-4000-8000-000000000004");
// Comes after B in the phone's catalog, so the merge places it after B here and moves C and D down
// by one.
const QString NewOnPhone = QStringLiteral("N0000000-0000-4000-8000-000000000001");

// Three records changed on both sides (C, A, B in the phone's order), D unchanged, one new on the phone.
QVariantMap conflictDesktop()
{
    return datafileRoot(Pairing, { { IdA, QStringLiteral("a"), true }, { IdB, QStringLiteral("b"), true },
                                     { IdC, QStringLiteral("c"), true }, { IdD, QStringLiteral("d"), false } });
}
// Uses the phone's own field identifier. The values differ from the desktop's in case only, "a"
// against "A", so it is easy to see which side a value came from.
QVariantMap conflictPhone()
{
    return datafileRoot(Pairing, { { IdC, QStringLiteral("C"), true }, { IdA, QStringLiteral("A"), true },
                                     { IdB, QStringLiteral("B"), true }, { NewOnPhone, QStringLiteral("new"), true } },
        PhoneField1);
}

} // namespace

void TestSyncCommand::conflictWindowMovesAndFinishes()
{
    EditorWindowController *window = open(conflictDesktop());
    QVERIFY(window);
    window->setFullDatafileName(writeCopy(conflictPhone()));
    window->syncDatafileOnWiFi();
    auto *conflicts = qobject_cast<SynchronizationController *>(window->synchronizationController());
    QVERIFY(conflicts);
    EditorWindowController *copy = window->remoteWindowController();
    // Conflicts are listed in the phone's order, C, A, B, not in the order of the datafile.
    QCOMPARE(conflicts->unresolvedRecordIDs(), QStringList({ IdC, IdA, IdB }));
    auto shownIn = [](EditorWindowController *w) { return w->currentRecord()->identifier(); };
    // Opening the conflict window brings the first conflict into view on both sides at once.
    QCOMPARE(shownIn(window), IdC);
    QCOMPARE(shownIn(copy), IdC);
    // The numbers are positions in each window's selection, plus 1: C is fourth here (the phone's new
    // record came in after B), first on the phone.
    QAbstractItemModel *list = conflicts->recordListTable()->model();
    QCOMPARE(list->index(0, 0).data().toString(), QStringLiteral("4"));
    QCOMPARE(list->index(0, 1).data().toString(), QStringLiteral("1"));
    // A record that is not in a window's selection has no number there.
    window->catalog()->omitIdentifier(IdC, true);
    QCOMPARE(list->index(0, 0).data().toString(), QString());
    // Puts C back into the selection. Its number returns without a reload of the list, so the
    // table works the number out when asked.
    window->catalog()->includeIdentifier(IdC, true);
    QCOMPARE(list->index(0, 0).data().toString(), QStringLiteral("4"));

    QTest::mouseClick(conflicts->previousButton(), Qt::LeftButton); // from the first to the last
    QCOMPARE(shownIn(window), IdB);
    QTest::mouseClick(conflicts->nextButton(), Qt::LeftButton); // from the last to the first
    QCOMPARE(shownIn(window), IdC);
    QTest::mouseClick(conflicts->previousButton(), Qt::LeftButton);
    // Going back from index 0 wraps round to 2, the last of three.
    QCOMPARE(conflicts->currentIndex(), 2);
    // Finishing the last one of the list goes to the first.
    QTest::mouseClick(conflicts->recordFinishedButton(), Qt::LeftButton);
    // B, at index 2, is finished and leaves the list. No entry follows it, so the position goes to
    // 0, which is C.
    QCOMPARE(conflicts->unresolvedRecordIDs(), QStringList({ IdC, IdA }));
    QCOMPARE(conflicts->currentIndex(), 0);
    QCOMPARE(shownIn(copy), IdC);
    QTest::mouseClick(conflicts->recordFinishedButton(), Qt::LeftButton);
    // C is finished now and A is still open; a single remaining conflict is enough to keep Done
    // disabled.
    QVERIFY(!conflicts->doneButton()->isEnabled());
    QTest::mouseClick(conflicts->recordFinishedButton(), Qt::LeftButton);
    QVERIFY(conflicts->unresolvedRecordIDs().isEmpty());
    QVERIFY(conflicts->doneButton()->isEnabled());
    QCOMPARE(shownIn(window), IdA); // left on the record finished last
    // Finishing every record sends nothing yet. Saving and sending wait for Done.
    QCOMPARE(m_posts, 0);
}

void TestSyncCommand::conflictDoneSendsTheEdit()
{
    EditorWindowController *window = open(conflictDesktop());
    QVERIFY(window);
    const QString copyPath = writeCopy(conflictPhone());
    window->setFullDatafileName(copyPath);
    window->syncDatafileOnWiFi();
    // A guarded pointer, because the controller may be destroyed once Done succeeds. After the
    // failed attempt it must still be set, which is checked below.
    QPointer<SynchronizationController> conflicts = qobject_cast<SynchronizationController *>(window->synchronizationController());
    QVERIFY(conflicts);
    // The user settles A by hand in the datafile's window, then finishes every record.
    QVERIFY(window->storeFieldValue(window->recordForIdentifier(IdA), Field1, QStringLiteral("settled")));
    // One click for each of the three conflicts; Done becomes available after the last.
    for (int i = 0; i < 3; ++i)
        conflicts->clickedRecordFinishedButton();

    // A save that fails keeps everything for another Done.
    const QString path = window->document()->fileName();
    // Points the document below a regular file, where nothing can be written, so that the next
    // Done fails at the save.
    window->document()->setFileName(path + QStringLiteral("/inside.qmx"));
    QTest::mouseClick(conflicts->doneButton(), Qt::LeftButton);
    QVERIFY(conflicts);
    QCOMPARE(m_posts, 0);
    QVERIFY(QFile::exists(copyPath));
    QVERIFY(window->remoteWindowController());
    // The flags are part of what a failed save must keep: B still counts as changed, and a later
    // Done starts from the same state.
    QVERIFY(window->recordForIdentifier(IdB)->needsSync());
    window->document()->setFileName(path);

    QTest::mouseClick(conflicts->doneButton(), Qt::LeftButton);
    QCOMPARE(m_posts, 1);
    QVERIFY(!QFile::exists(copyPath));
    QVERIFY(!window->remoteWindowController());
    QVERIFY(!window->synchronizationController());
    QVERIFY(!window->syncInProgress());
    const QVariantMap saved = HXPropertyList::readFile(path).toMap().value(QStringLiteral("Records")).toMap();
    QCOMPARE(saved.value(IdA).toMap().value(QStringLiteral("Fields")).toMap().value(Field1).toString(), QStringLiteral("settled"));
    // Finishing a conflict does not copy the phone's value. B was not edited, so the datafile
    // keeps its own "b" and not "B".
    QCOMPARE(saved.value(IdB).toMap().value(QStringLiteral("Fields")).toMap().value(Field1).toString(), QStringLiteral("b"));
    // Four records from the datafile and the one that was new on the phone.
    QCOMPARE(saved.size(), 5);
    for (const QVariant &r : saved)
        QVERIFY(!r.toMap().value(QStringLiteral("NeedsSync")).toBool());
    QCOMPARE(HXDocumentController::sharedDocumentController().documents().size(), 1);
}

void TestSyncCommand::conflictCancel_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("records");
    // Returning takes the phone's new record out again, which leaves the original 4. Keeping the
    // changes leaves the merged 5.
    QTest::newRow("return to the state before") << "Return" << 4;
    QTest::newRow("keep changes") << "Keep Changes" << 5;
}

void TestSyncCommand::conflictCancel()
{
    QFETCH(QString, answer);
    QFETCH(int, records);
    EditorWindowController *window = open(conflictDesktop());
    QVERIFY(window);
    const QString path = window->document()->fileName();
    // Taken before the merge, so it contains the original values as well as the original flags.
    const QVariantMap before = window->datafileDocument()->records()->dictionary();
    const QString copyPath = writeCopy(conflictPhone());
    window->setFullDatafileName(copyPath);
    window->syncDatafileOnWiFi();
    auto *conflicts = qobject_cast<SynchronizationController *>(window->synchronizationController());
    QVERIFY(conflicts);
    conflicts->close(); // the window's own close control is Cancel
    QMessageBox *box = shownAlert();
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Return the datafile to its state before this synchronization?"));
    press(box, answer);
    // Either answer ends the exchange without sending: the phone's side stays as it is.
    QCOMPARE(m_posts, 0);
    QVERIFY(QFile::exists(copyPath)); // the copy stays in the folder
    QVERIFY(!window->remoteWindowController());
    QVERIFY(!window->syncInProgress());
    QCOMPARE(window->catalog()->count(), records);
    QCOMPARE(window->datafileDocument()->records()->count(), records);
    if (answer == QLatin1String("Return")) {
        QCOMPARE(window->datafileDocument()->records()->dictionary(), before);
        QVERIFY(!window->document()->isDocumentEdited());
        // Nothing was saved while the conflicts were open, so the file never held more than the 4
        // records and needs no restoring.
        QCOMPARE(HXPropertyList::readFile(path).toMap().value(QStringLiteral("Records")).toMap().size(), 4);
    } else {
        // The merged records exist in memory only. The edited mark tells the user that they still
        // have to be saved.
        QVERIFY(window->document()->isDocumentEdited());
    }
    // The listed records keep their flags either way.
    QVERIFY(window->recordForIdentifier(IdA)->needsSync());
}

QTEST_MAIN(TestSyncCommand)
#include "tst_synccommand.moc"
