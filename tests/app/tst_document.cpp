#include "datafile/DatafileFile.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"

#include "controllers/HXDocumentController.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXPropertyList.h"

#include <QtTest>
#include <QtWidgets>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The editing window's side of the document's contract, standing in for the editor window: it records
// what the document asks of it.
class RecordingWindow : public HXWindowController, public DatafileWindow
{
public:
    // A bare widget is enough: closeQuestion and reviewBeforeQuit close it to drive the document's
    // close handling, and the alert tests compare it with the window named in the request.
    RecordingWindow() { setWindow(new QWidget); }
    void setIsClone(bool clone) override { isClone = clone; }
    void prepare() override { ++prepared; }
    bool nowSyncing() const override { return syncing; }
    void endFieldEditing() override { calls.append(u"endFieldEditing"_s); }
    void storeEditedRecord() override { calls.append(u"storeEditedRecord"_s); }
    void setCurrentRecordDirty(bool value) override { dirty = value; }
    void reloadTables() override { calls.append(u"reloadTables"_s); }

    // The flags start at the value opposite to the one the tests look for. Because isClone begins
    // true and dirty begins true, finding either false proves that the document called the setter.
    bool isClone = true;
    int prepared = 0;
    bool syncing = false;
    bool dirty = true;
    // Only these three requests are logged, in call order, so a test can compare the whole list
    // and catch an extra or misplaced call as well as a missing one.
    QStringList calls;
};

QVariantMap recordDictionary(const QString &identifier, const QString &text)
{
    return QVariantMap { { u"RecordIdentifier"_s, identifier }, { u"TextString"_s, text } };
}

// The root has no Catalog key. A Catalog found in a file afterwards therefore came from a full
// write by the document, which saveRunsThePanel and closeTimeWrite rely on.
QVariantMap datafileRoot(const QVariantMap &settings = {})
{
    const QVariantMap records { { u"A"_s, recordDictionary(u"A"_s, u"alpha"_s) },
        { u"B"_s, recordDictionary(u"B"_s, u"beta"_s) } };
    return QVariantMap { { u"Settings"_s, settings }, { u"Records"_s, records } };
}

// A file that cannot be opened reads as empty bytes, the same as an empty file.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Anything but a dictionary at the root becomes an empty map, so a lookup in a missing or
// unreadable file yields an invalid value rather than an error.
QVariantMap fileRoot(const QString &path)
{
    return HXPropertyList::readFile(path).toMap();
}

QVariantMap fileSettings(const QString &path)
{
    return fileRoot(path).value(u"Settings"_s).toMap();
}

} // namespace

class TestDocument : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once before the first test, and init and cleanup around each row
    // of each test.
    void initTestCase();
    void init();
    void cleanup();

    // A slot named after a test with _data added fills that test's table. The two names must stay
    // in step, or the test's QFETCH calls find no columns.
    void opensEachFileOnce_data();
    void opensEachFileOnce();
    void refusesFilesItCannotRead_data();
    void refusesFilesItCannotRead();
    void openCommandReportsWhatItCannotOpen();
    void savesOnlyChangedDatafiles();
    void saveAsksWhenAnotherProgramChangedTheFile_data();
    void saveAsksWhenAnotherProgramChangedTheFile();
    void failedSaveReportsTheWriteError();
    void saveRunsThePanel_data();
    void saveRunsThePanel();
    void saveAsReplacesNothingUnasked_data();
    void saveAsReplacesNothingUnasked();
    void replaceQuestionTakesReturnAsCancel();
    void pairedSaveAs_data();
    void pairedSaveAs();
    void closeQuestion_data();
    void closeQuestion();
    void closeTimeWrite_data();
    void closeTimeWrite();
    void revertCommitsInPlaceAndReplacesTheDatafile();
    void menuValidation_data();
    void menuValidation();
    void reviewBeforeQuit_data();
    void reviewBeforeQuit();
    void fieldNames();
    void datafilesMenuIsRebuiltAfterAWrite();
    void writeAfterASaveGivesTheFullWritesBytes_data();
    void writeAfterASaveGivesTheFullWritesBytes();

private:
    QString writeDatafile(const QString &name, const QVariantMap &root);
    DatafileDocument *open(const QString &path);
    RecordingWindow *editingWindow(DatafileDocument *document) const;

    // One directory serves the whole run, so files written by earlier rows are still there. Tests
    // rewrite the files they start from or use names of their own.
    QTemporaryDir m_dir;
    // Each alert request, in the order asked. Tests check its size too, since an unexpected
    // question would otherwise be answered silently by the hook.
    QList<HXAlertRequest> m_alerts;
    QList<int> m_answers; // button indexes given to the questions, in order
    QList<HXSavePanelRequest> m_panels;
    // The path the save panel hook hands back. It is empty until a test sets it.
    QString m_panelAnswer;
};

// replaceQuestionTakesReturnAsCancel calls this again by hand to restore the alert hook, so
// everything done here must bear being done twice.
void TestDocument::initTestCase()
{
    DatafileDocument::registerDocumentType();
    DatafileDocument::setWindowControllerFactory([](DatafileDocument *) { return new RecordingWindow; });
    HXDocumentController::setAlertHook([this](const HXAlertRequest &request) {
        m_alerts.append(request);
        // Answers are used up first in, first out, and a question beyond the queue gets 0, the
        // first button. With { 0, 1 } queued, the first question gets 0, the second 1 and a third
        // 0 again.
        return m_answers.isEmpty() ? 0 : m_answers.takeFirst();
    });
    HXDocumentController::setSavePanelHook([this](const HXSavePanelRequest &request) {
        m_panels.append(request);
        return m_panelAnswer;
    });
}

void TestDocument::init()
{
    QVERIFY(m_dir.isValid());
    m_alerts.clear();
    m_answers.clear();
    m_panels.clear();
    m_panelAnswer.clear();
}

void TestDocument::cleanup()
{
    // The windows and documents are released through deleteLater, which takes effect only when
    // deferred deletions are delivered. No event loop runs between tests, so they are delivered
    // here by hand before the controller is checked for leftovers.
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(HXDocumentController::sharedDocumentController().documents().isEmpty());
}

QString TestDocument::writeDatafile(const QString &name, const QVariantMap &root)
{
    // The canonical path is returned because tests compare it with the document's fileName(), and
    // the temporary directory may itself be reached through a symbolic link. It can be resolved
    // only once the file exists. A failed write gives an empty path, which the caller's check on
    // the opened document then exposes.
    const QString path = m_dir.filePath(name);
    if (!HXPropertyList::writeFile(path, root))
        return QString();
    return QFileInfo(path).canonicalFilePath();
}

// Goes through the controller rather than constructing a document, so the check for files already
// open and the window factory take part. A refusal gives null and logs the reason; callers must
// check before using the result.
DatafileDocument *TestDocument::open(const QString &path)
{
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error));
    if (!document)
        qWarning() << "open failed:" << error;
    return document;
}

// The factory set in initTestCase makes every editing window a RecordingWindow. The cast gives
// null if the document has no window of that class.
RecordingWindow *TestDocument::editingWindow(DatafileDocument *document) const
{
    return dynamic_cast<RecordingWindow *>(document->editingWindow());
}

void TestDocument::opensEachFileOnce_data()
{
    QTest::addColumn<QString>("other"); // how the file is named the second time
    QTest::newRow("a symbolic link") << u"link"_s;
    QTest::newRow("another spelling") << u"spelling"_s;
    QTest::newRow("a hard link") << u"hard link"_s;
}

void TestDocument::opensEachFileOnce()
{
    QFETCH(QString, other);
    const QString path = writeDatafile(u"once.qmx"_s, datafileRoot());
    QString otherPath = m_dir.filePath(u"other.qmx"_s);
    // An earlier row may have left a link under this name, and neither kind of link can be created
    // over an existing file.
    QFile::remove(otherPath);
    // The cases need different handling. Resolving a symbolic link or the dotted spelling leads
    // back to once.qmx, but a hard link is a second real name whose canonical path stays
    // other.qmx, so comparing paths alone would not find the open document.
    if (other == u"link"_s)
        QVERIFY(QFile::link(path, otherPath));
    else if (other == u"hard link"_s)
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(otherPath).constData()), 0);
    else
        otherPath = m_dir.path() + u"/./sub/../once.qmx"_s;
    // The spelling "./sub/../once.qmx" resolves on Unix only if sub exists, so the directory is
    // made before the second open.
    QVERIFY(QDir(m_dir.path()).mkpath(u"sub"_s));
    DatafileDocument *document = open(path);
    QVERIFY(document);
    QCOMPARE(document->fileName(), path);
    RecordingWindow *window = editingWindow(document);
    QVERIFY(window);
    QVERIFY(!window->isClone);
    QCOMPARE(window->prepared, 1);
    QCOMPARE(window->window()->windowTitle(), u"once.qmx"_s);
    // Reading the settings from the file must not count as changing them, or a freshly opened
    // document would have settings to write at close.
    QVERIFY(!document->settings()->datafileSettingsDidChange());

    // The same pointer must come back, with one document registered and still two records, so the
    // second open neither adds a document nor reads the records in again.
    QCOMPARE(open(otherPath), document);
    QCOMPARE(HXDocumentController::sharedDocumentController().documents().size(), 1);
    QCOMPARE(document->records()->count(), 2);
}

// The extension does not decide: the same text is refused under .txt and .qmx. The last two rows
// are well-formed property lists, so their refusal has to come from the contents, a DataFormat of
// 2 or the absence of Records.
void TestDocument::refusesFilesItCannotRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("a text file") << u"notes.txt"_s << QByteArray("Shopping: milk, eggs.\n");
    QTest::newRow("a text file named .qmx") << u"notes.qmx"_s << QByteArray("Shopping: milk, eggs.\n");
    QTest::newRow("DataFormat 2") << u"newer.qmx"_s
                                  << HXPropertyList::writeXml(datafileRoot({ { u"DataFormat"_s, 2 } }));
    QTest::newRow("no Records") << u"norecords.qmx"_s
                                << HXPropertyList::writeXml(QVariantMap { { u"Settings"_s, QVariantMap() } });
}

void TestDocument::refusesFilesItCannotRead()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString path = m_dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    QString error;
    QVERIFY(!HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error));
    QVERIFY2(!error.isEmpty(), "a refused file must say why");
    // A refused file must leave no half-opened document registered with the controller, and its
    // bytes must be as they were.
    QVERIFY(HXDocumentController::sharedDocumentController().documents().isEmpty());
    QCOMPARE(fileBytes(path), bytes);

    // Asked for another type, the document reads nothing and says so.
    DatafileDocument document;
    const auto settingsBefore = document.datafileSettings();
    QVERIFY(!document.readFromFile(writeDatafile(u"good.qmx"_s, datafileRoot()), u"Plain Text"_s, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(document.datafileSettings(), settingsBefore);
}

// One selection holds a readable file and a missing one. The good file must still open while the
// other yields exactly one alert, so a failure does not abandon the rest of the selection.
void TestDocument::openCommandReportsWhatItCannotOpen()
{
    const QString good = writeDatafile(u"good.qmx"_s, datafileRoot());
    const QString missing = m_dir.filePath(u"gone.qmx"_s);
    QStringList offered;
    HXDocumentController::setOpenPanelHook([&](const HXOpenPanelRequest &request) {
        offered = request.extensions;
        return QStringList { good, missing };
    });
    HXDocumentController::sharedDocumentController().openDocument();
    // The hook refers to this function's local variables, so it has to be cleared before they go
    // out of scope.
    HXDocumentController::setOpenPanelHook({});

    QCOMPARE(offered, QStringList { u"qmx"_s });
    QCOMPARE(HXDocumentController::sharedDocumentController().documents().size(), 1);
    QCOMPARE(m_alerts.size(), 1);
    QCOMPARE(m_alerts.first().messageText, u"The document “gone.qmx” could not be opened."_s);
    QVERIFY(!m_alerts.first().informativeText.isEmpty());
}

void TestDocument::savesOnlyChangedDatafiles()
{
    const QString path = writeDatafile(u"save.qmx"_s, datafileRoot());
    const QByteArray before = fileBytes(path);
    DatafileDocument *document = open(path);
    QVERIFY(document);
    RecordingWindow *window = editingWindow(document);

    // Saving an unedited document reports success without touching the file or calling on the
    // window. The call list checked further down would otherwise hold a second pair of entries.
    QVERIFY(document->saveDocument());
    QCOMPARE(fileBytes(path), before); // unchanged: nothing written

    // The test marks the edit itself with updateChangeCount; that mark is what makes the next save
    // write.
    document->settings()->setMode(u"List"_s);
    document->updateChangeCount(HXDocument::ChangeDone);
    QVERIFY(document->saveDocument());
    QVERIFY(!document->isDocumentEdited());
    QVERIFY(!window->dirty);
    // Two saves were asked for but only one pair of calls is expected. The field editor must
    // finish before the record is stored, or text still being typed would miss the save.
    QCOMPARE(window->calls, (QStringList { u"endFieldEditing"_s, u"storeEditedRecord"_s }));
    QCOMPARE(fileSettings(path).value(u"Mode"_s), QVariant(u"List"_s));
    QVERIFY(m_alerts.isEmpty());
}

// An answer of -1 means that no question is expected. Otherwise 0 presses Save Anyway and 1
// presses Cancel, following the button order checked in the test.
void TestDocument::saveAsksWhenAnotherProgramChangedTheFile_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saved");
    QTest::newRow("replaced: Cancel") << u"replace"_s << 1 << false;
    QTest::newRow("replaced: Save Anyway") << u"replace"_s << 0 << true;
    QTest::newRow("rewritten in place: Cancel") << u"rewrite"_s << 1 << false;
    QTest::newRow("deleted: saved again, unasked") << u"delete"_s << -1 << true;
}

void TestDocument::saveAsksWhenAnotherProgramChangedTheFile()
{
    QFETCH(QString, change);
    QFETCH(int, answer);
    QFETCH(bool, saved);
    const QString path = writeDatafile(u"shared.qmx"_s, datafileRoot());
    DatafileDocument *document = open(path);
    QVERIFY(document);
    // The document's Mode becomes List while the other program's file says Theirs, so one key read
    // back afterwards tells whose version is on disk.
    document->settings()->setMode(u"List"_s);
    document->updateChangeCount(HXDocument::ChangeDone);
    const QByteArray theirs = HXPropertyList::writeXml(datafileRoot({ { u"Mode"_s, u"Theirs"_s } }));
    if (change == u"replace"_s) {
        QVERIFY(HXPropertyList::writeFile(path, datafileRoot({ { u"Mode"_s, u"Theirs"_s } })));
    } else if (change == u"rewrite"_s) {
        // Truncating and refilling keeps the same path and the same file, so the change cannot be
        // noticed by file identity alone. The QFile closes at the end of this block, which flushes
        // the bytes before the save looks at the file.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(theirs);
    } else {
        QVERIFY(QFile::remove(path));
    }
    // For the deleted file nothing is queued, and the count of zero alerts below shows that the
    // save really went ahead unasked.
    if (answer >= 0)
        m_answers = { answer };

    QCOMPARE(document->saveDocument(), saved);
    QCOMPARE(m_alerts.size(), answer >= 0 ? 1 : 0);
    if (answer >= 0) {
        QCOMPARE(m_alerts.first().buttons, (QStringList { u"Save Anyway"_s, u"Cancel"_s }));
        QVERIFY(m_alerts.first().lastButtonIsDefault); // Return must not drop the other program's changes
        QCOMPARE(m_alerts.first().window, editingWindow(document)->window());
    }
    QCOMPARE(document->isDocumentEdited(), !saved);
    // With Cancel, the save returns false, the document stays edited and the disk keeps Theirs.
    // With Save Anyway, or when the file was deleted, the disk holds List and the edit mark is
    // gone.
    QCOMPARE(fileSettings(path).value(u"Mode"_s), QVariant(saved ? u"List"_s : u"Theirs"_s));
    if (!saved)
        return;
    // Saved, the file is the document's own again: the next save asks nothing.
    document->updateChangeCount(HXDocument::ChangeDone);
    QVERIFY(document->saveDocument());
    // The count still stands at the first save's figure, so that save also renewed what the
    // document remembers of the file. Without this, every later save would ask again.
    QCOMPARE(m_alerts.size(), answer >= 0 ? 1 : 0);
}

void TestDocument::failedSaveReportsTheWriteError()
{
    const QString path = writeDatafile(u"fails.qmx"_s, datafileRoot());
    DatafileDocument *document = open(path);
    QVERIFY(document);
    // An ordinary file named x stands where x/file.qmx needs a directory. Such a write fails
    // whatever rights the user has, which removing write permission would not ensure.
    QFile blocker(m_dir.filePath(u"x"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Only the document's file name is moved here; nothing is written. The save below therefore
    // goes directly to the impossible path without running a panel.
    document->setFileName(m_dir.filePath(u"x/file.qmx"_s));
    document->updateChangeCount(HXDocument::ChangeDone);

    QVERIFY(!document->saveDocument());
    QVERIFY(document->isDocumentEdited());
    QVERIFY2(editingWindow(document)->dirty, "a failed save must leave the record's dirty mark");
    QCOMPARE(m_alerts.size(), 1);
    QVERIFY2(!m_alerts.first().informativeText.isEmpty(), "the alert must give the write's reason");
    QCOMPARE(m_alerts.first().window, editingWindow(document)->window());
}

void TestDocument::saveRunsThePanel_data()
{
    QTest::addColumn<bool>("untitled");
    QTest::newRow("opened read-only") << false;
    QTest::newRow("untitled") << true;
}

void TestDocument::saveRunsThePanel()
{
    QFETCH(bool, untitled);
    auto &controller = HXDocumentController::sharedDocumentController();
    const QString path = writeDatafile(u"readonly.qmx"_s, datafileRoot());
    const QByteArray before = fileBytes(path);
    DatafileDocument *document = nullptr;
    if (untitled) {
        // The first new document takes the plain untitled name, so that the second one shows the
        // numbering: "Untitled 2" is both its display name and the name proposed in the panel.
        controller.newDocument();
        document = qobject_cast<DatafileDocument *>(controller.newDocument());
        QVERIFY(document);
        QCOMPARE(document->displayName(), u"Untitled 2"_s);
    } else {
        document = open(path);
        QVERIFY(document);
        // The file itself stays writable. Only the document's flag sends an ordinary Save to the
        // panel.
        document->setOpenedReadOnly(true);
    }
    document->updateChangeCount(HXDocument::ChangeDone);
    // The answer has no extension, so "saved as" must end up as "saved as.qmx". The second row
    // finds the first row's file there, and any question about it gets the hook's default answer,
    // 0.
    m_panelAnswer = m_dir.filePath(u"saved as"_s);

    QVERIFY(document->saveDocument());
    QCOMPARE(m_panels.size(), 1);
    QCOMPARE(m_panels.first().requiredExtension, u"qmx"_s);
    QCOMPARE(m_panels.first().proposedFileName, untitled ? u"Untitled 2"_s : u"readonly.qmx"_s);
    const QString saved = m_dir.filePath(u"saved as.qmx"_s);
    QCOMPARE(document->fileName(), saved);
    QVERIFY(!document->isDocumentEdited());
    // QVariantMap keeps its keys sorted, so the expected list is alphabetical. Catalog is new, as
    // the starting file had none.
    QCOMPARE(fileRoot(saved).keys(), (QStringList { u"Catalog"_s, u"Records"_s, u"Settings"_s }));
    // In the read-only row this shows that the save went to the new name alone and left the opened
    // file untouched.
    QCOMPARE(fileBytes(path), before);
}

void TestDocument::saveAsReplacesNothingUnasked_data()
{
    QTest::addColumn<bool>("paired");
    QTest::addColumn<bool>("openElsewhere"); // the existing file is another open document's
    QTest::addColumn<int>("answer"); // to the replace question
    QTest::addColumn<bool>("saved");
    QTest::newRow("added extension names a file: Cancel") << false << false << 1 << false;
    QTest::newRow("added extension names a file: Replace") << false << false << 0 << true;
    QTest::newRow("paired, added extension names a file: Cancel") << true << false << 1 << false;
    QTest::newRow("file of another window") << false << true << 0 << false;
    QTest::newRow("paired, file of another window") << true << true << 0 << false;
}

void TestDocument::saveAsReplacesNothingUnasked()
{
    QFETCH(bool, paired);
    QFETCH(bool, openElsewhere);
    QFETCH(int, answer);
    QFETCH(bool, saved);
    auto &controller = HXDocumentController::sharedDocumentController();
    QVariantMap settings;
    // A SyncID makes the document paired, which sends Save As along the separate route tested in
    // pairedSaveAs. Both routes must protect an existing file.
    if (paired)
        settings.insert(u"SyncID"_s, u"PAIR-1"_s);
    const QString path = writeDatafile(u"mine.qmx"_s, datafileRoot(settings));
    // "Notes 2.0" carries a suffix of its own, so the panel checked "Notes 2.0", not "Notes 2.0.qmx".
    const QString existing = writeDatafile(u"Notes 2.0.qmx"_s, datafileRoot({ { u"Mode"_s, u"List"_s } }));
    const QByteArray existingBytes = fileBytes(existing);
    DatafileDocument *document = open(path);
    QVERIFY(document);
    // A successful paired Save As replaces the document by a new one. The guard shows that after a
    // refusal the old one is still alive before the checks below use it.
    QPointer<DatafileDocument> guard(document);
    DatafileDocument *other = openElsewhere ? open(existing) : nullptr;
    if (openElsewhere)
        QVERIFY(other);
    document->updateChangeCount(HXDocument::ChangeDone);
    m_panelAnswer = openElsewhere ? existing : m_dir.filePath(u"Notes 2.0"_s);
    // Where the file belongs to another window, 0 is queued, which would mean Replace. The save
    // must fail even so, because that alert is a refusal and not a choice.
    m_answers = { answer };

    QCOMPARE(document->saveDocumentAs(), saved);
    QCOMPARE(m_alerts.size(), 1);
    if (openElsewhere) {
        QCOMPARE(m_alerts.first().messageText, u"The document “mine.qmx” could not be saved as “Notes 2.0.qmx”."_s);
        QCOMPARE(controller.documents().size(), 2);
    } else {
        QCOMPARE(m_alerts.first().messageText, u"“Notes 2.0.qmx” already exists. Do you want to replace it?"_s);
        QCOMPARE(m_alerts.first().buttons, (QStringList { u"Replace"_s, u"Cancel"_s }));
    }
    // The bytes must be unchanged exactly when the save was refused. For Replace the comparison is
    // false and saved is true, so the two sides still agree.
    QCOMPARE(fileBytes(existing) == existingBytes, !saved);
    if (saved)
        return;
    QVERIFY(guard);
    QCOMPARE(document->fileName(), path);
    QVERIFY(document->isDocumentEdited());
    // A paired copy loses its SyncID. A refused save must not leave the original document stripped
    // of it.
    QCOMPARE(document->settings()->syncID(), paired ? u"PAIR-1"_s : QString());
}

void TestDocument::replaceQuestionTakesReturnAsCancel()
{
    // The real question, answered with Return as a hasty user would.
    const QString path = writeDatafile(u"hasty.qmx"_s, datafileRoot({}));
    const QString existing = writeDatafile(u"Notes 3.0.qmx"_s, datafileRoot({ { u"Mode"_s, u"List"_s } }));
    const QByteArray existingBytes = fileBytes(existing);
    DatafileDocument *document = open(path);
    QVERIFY(document);
    document->updateChangeCount(HXDocument::ChangeDone);
    m_panelAnswer = m_dir.filePath(u"Notes 3.0"_s);
    // Without a hook the controller shows a real message box, which is the only way to test what
    // the Return key does.
    HXDocumentController::setAlertHook({});
    QString asked;
    // The timer is set before the save because saveDocumentAs blocks in the box's own event loop,
    // and that loop fires the timer. By then the box is the active modal widget. If none appeared,
    // asked would stay empty and fail the comparison below.
    QTimer::singleShot(0, this, [&asked] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            asked = box->text();
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    const bool saved = document->saveDocumentAs();
    // This comes before the checks because a failing QCOMPARE returns from the function at once,
    // which would leave later tests facing real message boxes.
    initTestCase(); // the hooks again
    QCOMPARE(asked, u"“Notes 3.0.qmx” already exists. Do you want to replace it?"_s);
    QVERIFY(!saved);
    QCOMPARE(fileBytes(existing), existingBytes);
    QCOMPARE(document->fileName(), path);
}

void TestDocument::pairedSaveAs_data()
{
    QTest::addColumn<bool>("writable");
    QTest::newRow("writable location") << true;
    QTest::newRow("location that cannot be written") << false;
}

void TestDocument::pairedSaveAs()
{
    QFETCH(bool, writable);
    // Both the pairing and the list of deletions are present from the start, so the test can see
    // that a copy sheds them and that a failed attempt leaves them in place.
    const QVariantMap settings { { u"SyncID"_s, u"PAIR-1"_s }, { u"DeletedRecords"_s, QVariantList { u"Z"_s } } };
    const QString path = writeDatafile(u"paired.qmx"_s, datafileRoot(settings));
    const QByteArray before = fileBytes(path);
    DatafileDocument *document = open(path);
    QVERIFY(document);
    document->setOpenedReadOnly(true);
    if (writable) {
        m_panelAnswer = m_dir.filePath(u"copy"_s); // the panel adds the extension
    } else {
        // The file y blocks y/copy.qmx just as x does in failedSaveReportsTheWriteError. It stays
        // on disk after this QFile closes.
        QFile blocker(m_dir.filePath(u"y"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        m_panelAnswer = m_dir.filePath(u"y/copy.qmx"_s);
    }
    QPointer<DatafileDocument> guard(document);

    QCOMPARE(document->saveDocumentAs(), writable);
    QCOMPARE(m_panels.size(), 1);
    QCOMPARE(m_panels.first().proposedFileName, u"paired.qmx"_s);
    QCOMPARE(m_panels.first().requiredExtension, u"qmx"_s);
    QCOMPARE(fileBytes(path), before);
    auto &controller = HXDocumentController::sharedDocumentController();
    if (writable) {
        const QString copy = m_dir.filePath(u"copy.qmx"_s);
        // The copy starts without a pairing and with no remembered deletions, while the bytes of
        // the original, compared above, keep both.
        QCOMPARE(fileSettings(copy).value(u"SyncID"_s), QVariant(QString()));
        QCOMPARE(fileSettings(copy).value(u"DeletedRecords"_s).toList(), QVariantList());
        QCOMPARE(controller.documents().size(), 1);
        auto *reopened = qobject_cast<DatafileDocument *>(controller.documents().first());
        // The paired route closes the old document and opens the copy as another one. Only the
        // pointer is compared, since the old object may already be on its way out.
        QVERIFY(reopened != document);
        QCOMPARE(reopened->fileName(), QFileInfo(copy).canonicalFilePath());
        QVERIFY(!reopened->openedReadOnly());
        QVERIFY(m_alerts.isEmpty());
        return;
    }
    QVERIFY(guard);
    QCOMPARE(m_alerts.size(), 1);
    // The informative text is the permission message, while the particular reason for the failed
    // write follows the prefix in the message text.
    QCOMPARE(m_alerts.first().informativeText, u"Datafile cannot be saved, because you do not have permission."_s);
    const QString prefix = u"The datafile could not be saved as “copy.qmx”: "_s;
    QVERIFY2(m_alerts.first().messageText.startsWith(prefix), qPrintable(m_alerts.first().messageText));
    QVERIFY(m_alerts.first().messageText.size() > prefix.size()); // with the write's own reason
    // After the failure the document must be as it was: same file, SyncID, deletions and read-only
    // flag. The pairing would otherwise be lost from a document that never moved.
    QCOMPARE(document->fileName(), path);
    QCOMPARE(document->settings()->syncID(), u"PAIR-1"_s);
    QCOMPARE(document->settings()->deletedIdentifiers(), QStringList { u"Z"_s });
    QVERIFY(document->openedReadOnly());
    QCOMPARE(controller.documents().size(), 1);
}

void TestDocument::closeQuestion_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("saved");
    QTest::newRow("Save") << false << 0 << 1 << true << true;
    QTest::newRow("Don't Save") << false << 1 << 1 << true << false;
    QTest::newRow("Cancel") << false << 2 << 1 << false << false;
    // Here 0 would mean Save if a question came up. The expected count of zero questions and the
    // unwritten edit show that a read-only document closes without asking.
    QTest::newRow("read-only: no question") << true << 0 << 0 << true << false;
}

void TestDocument::closeQuestion()
{
    QFETCH(bool, readOnly);
    QFETCH(int, answer);
    QFETCH(int, questions);
    QFETCH(bool, closed);
    QFETCH(bool, saved);
    const QString path = writeDatafile(u"close.qmx"_s, datafileRoot());
    DatafileDocument *document = open(path);
    QVERIFY(document);
    QPointer<DatafileDocument> guard(document);
    document->setOpenedReadOnly(readOnly);
    document->settings()->setMode(u"List"_s);
    document->updateChangeCount(HXDocument::ChangeDone);
    m_answers = { answer };

    QWidget *window = editingWindow(document)->window();
    // Closing the widget takes the path a user's click on the close box takes: ask, perhaps save,
    // then close the document or stay open.
    window->close();
    // The document is deleted later rather than at once, so the guard becomes null only after
    // these events are delivered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QCOMPARE(m_alerts.size(), questions);
    if (questions)
        QCOMPARE(m_alerts.first().buttons, (QStringList { u"Save"_s, u"Don't Save"_s, u"Cancel"_s }));
    // After Cancel the guard still points to the document, the controller still lists it and the
    // file lacks the new Mode. After Don't Save the document is gone and the file equally lacks
    // it.
    QCOMPARE(guard.isNull(), closed);
    QCOMPARE(HXDocumentController::sharedDocumentController().documents().isEmpty(), closed);
    QCOMPARE(fileSettings(path).value(u"Mode"_s) == QVariant(u"List"_s), saved);
}

void TestDocument::closeTimeWrite_data()
{
    QTest::addColumn<bool>("declinedEdits");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("replaced"); // by another program since it was opened
    QTest::newRow("declined record edits: settings only") << true << false << false;
    QTest::newRow("no unsaved changes: whole datafile") << false << false << false;
    QTest::newRow("locked by another copy: nothing") << true << true << false;
    QTest::newRow("no unsaved changes, replaced on disk: nothing") << false << false << true;
    QTest::newRow("declined record edits, replaced on disk: settings only") << true << false << true;
}

void TestDocument::closeTimeWrite()
{
    QFETCH(bool, declinedEdits);
    QFETCH(bool, locked);
    QFETCH(bool, replaced);
    // The file starts with one old deletion and a root key the document does not keep. Either kind
    // of write drops Extra, while OLD must survive in both.
    QVariantMap root = datafileRoot({ { u"DeletedRecords"_s, QVariantList { u"OLD"_s } } });
    root.insert(u"Extra"_s, u"dropped"_s);
    const QString path = writeDatafile(u"closing.qmx"_s, root);
    DatafileDocument *document = open(path);
    QVERIFY(document);
    if (replaced) // the other program keeps record A and adds record C
        QVERIFY(HXPropertyList::writeFile(path, [&] {
            QVariantMap records = root.value(u"Records"_s).toMap();
            records.insert(u"C"_s, recordDictionary(u"C"_s, u"gamma"_s));
            QVariantMap newer = root;
            newer.insert(u"Records"_s, records);
            return newer;
        }()));
    // Read after the replacement, so that in the rows that write nothing the comparison is with
    // the other program's file.
    const QByteArray before = fileBytes(path);
    document->setLockedByAnotherCopy(locked);
    // Removing A and recording its deletion leaves the document with OLD and A as deleted and no
    // record A. None of that may reach the disk, as the user declined to save it.
    if (declinedEdits) {
        document->records()->removeRecordForIdentifier(u"A"_s);
        document->settings()->addDeletedIdentifier(u"A"_s);
        document->updateChangeCount(HXDocument::ChangeDone);
    }
    document->settings()->setMostRecentRecord(u"B"_s);
    document->settings()->setDatafileSettingsDidChange(true);

    // A lock stops everything. A whole write over a replaced file would lose the other program's
    // records, so it is skipped. A settings-only write keeps the records found on disk and may go
    // ahead: with declinedEdits and replaced both true and no lock, the result is true.
    const bool writes = !locked && (declinedEdits || !replaced);
    QCOMPARE(document->updateSettingsOnly(), writes);
    if (!writes) {
        QCOMPARE(fileBytes(path), before);
        return;
    }
    QVERIFY(!document->settings()->datafileSettingsDidChange());
    const QVariantMap written = fileRoot(path);
    QVERIFY(!written.contains(u"Extra"_s));
    const QVariantMap settings = written.value(u"Settings"_s).toMap();
    QCOMPARE(settings.value(u"MostRecentRecord"_s), QVariant(u"B"_s));
    // Declined edits: the records and the deletions on disk stay as they were.
    QVERIFY(HXPropertyList::strictEqual(
        written.value(u"Records"_s).toMap().value(u"A"_s).toMap().value(u"TextString"_s), QVariant(u"alpha"_s)));
    QCOMPARE(settings.value(u"DeletedRecords"_s).toList(), QVariantList { u"OLD"_s });
    // The starting file had no Catalog, so its presence marks a whole write and its absence a
    // settings-only one.
    QCOMPARE(written.contains(u"Catalog"_s), !declinedEdits);
    // Only the declined-edits row gets this far with a replaced file. Finding C there shows that
    // the records came from the file as it is now and not from the document's memory.
    QCOMPARE(written.value(u"Records"_s).toMap().contains(u"C"_s), replaced);
}

void TestDocument::revertCommitsInPlaceAndReplacesTheDatafile()
{
    const QString path = writeDatafile(u"revert.qmx"_s, datafileRoot());
    DatafileDocument *document = open(path);
    QVERIFY(document);
    RecordingWindow *window = editingWindow(document);
    const auto oldCatalog = document->datafileCatalog();
    document->settings()->setMode(u"List"_s);
    document->updateChangeCount(HXDocument::ChangeDone);
    int reverted = 0;
    HXNotificationCenter::defaultCenter().addObserver(
        this, u"RevertedDatafileWindow"_s, document, [&](const HXNotification &) { ++reverted; });
    m_answers = { 0 }; // "Revert"

    QVERIFY(document->revertDocumentToSaved());
    // Removed before the checks, since a failing one returns early and the observer refers to the
    // local counter.
    HXNotificationCenter::defaultCenter().removeObserver(this);
    QCOMPARE(reverted, 1);
    QVERIFY(!document->isDocumentEdited());
    // The file has no Mode, so after the revert the setting reads as its default, Basic, and not
    // the List set above.
    QCOMPARE(document->settings()->mode(), u"Basic"_s);
    QVERIFY(document->datafileCatalog() != oldCatalog);
    // The edit is committed in place; no move to another record that could auto-save.
    QCOMPARE(window->calls, QStringList { u"endFieldEditing"_s });
    QCOMPARE(m_alerts.first().buttons, (QStringList { u"Revert"_s, u"Cancel"_s }));
}

void TestDocument::menuValidation_data()
{
    QTest::addColumn<bool>("edited");
    QTest::addColumn<bool>("syncing");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("untitled");
    QTest::newRow("revert, unchanged") << false << false << u"revertDocumentToSaved:"_s << false << false;
    QTest::newRow("revert, changed") << true << false << u"revertDocumentToSaved:"_s << true << false;
    // A document that was never saved has no file to go back to, so being edited is not enough.
    QTest::newRow("revert, changed, never saved") << true << false << u"revertDocumentToSaved:"_s << false << true;
    // Save stays enabled without changes; savesOnlyChangedDatafiles shows that it then succeeds
    // without writing.
    QTest::newRow("save, unchanged") << false << false << u"saveDocument:"_s << true << false;
    QTest::newRow("print, syncing") << true << true << u"printDocument:"_s << false << false;
    QTest::newRow("save as, syncing") << true << true << u"saveDocumentAs:"_s << false << false;
    // Syncing blocks the document's own print and save commands but must not disable commands it
    // does not handle.
    QTest::newRow("other command, syncing") << true << true << u"copy:"_s << true << false;
}

void TestDocument::menuValidation()
{
    QFETCH(bool, edited);
    QFETCH(bool, syncing);
    QFETCH(QString, action);
    QFETCH(bool, enabled);
    QFETCH(bool, untitled);
    DatafileDocument *document = untitled
        ? qobject_cast<DatafileDocument *>(HXDocumentController::sharedDocumentController().newDocument())
        : open(writeDatafile(u"menu.qmx"_s, datafileRoot()));
    QVERIFY(document);
    editingWindow(document)->syncing = syncing;
    if (edited)
        document->updateChangeCount(HXDocument::ChangeDone);
    QCOMPARE(document->validateMenuItem(action), enabled);
}

void TestDocument::reviewBeforeQuit_data()
{
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<bool>("quits");
    QTest::addColumn<QList<bool>>("saved");
    QTest::newRow("Save, Don't Save") << QList<int> { 0, 1 } << true << QList<bool> { true, false };
    // Cancel on the second question stops the quit, and the first document, answered with Don't
    // Save, stays unwritten as well.
    QTest::newRow("Don't Save, Cancel") << QList<int> { 1, 2 } << false << QList<bool> { false, false };
}

void TestDocument::reviewBeforeQuit()
{
    QFETCH(QList<int>, answers);
    QFETCH(bool, quits);
    QFETCH(QList<bool>, saved);
    QList<DatafileDocument *> documents;
    QStringList paths;
    for (const QString &name : { u"one.qmx"_s, u"two.qmx"_s }) {
        paths.append(writeDatafile(name, datafileRoot()));
        documents.append(open(paths.last()));
        QVERIFY(documents.last());
        documents.last()->settings()->setMode(u"List"_s);
        documents.last()->updateChangeCount(HXDocument::ChangeDone);
    }
    open(writeDatafile(u"unchanged.qmx"_s, datafileRoot())); // asks nothing
    // The questions must come in the order the documents were opened, since the first answer is
    // matched with one.qmx and the second with two.qmx.
    m_answers = answers;

    auto &controller = HXDocumentController::sharedDocumentController();
    QCOMPARE(controller.reviewUnsavedDocumentsForQuit(), quits);
    // Three documents are open but only the two edited ones may ask.
    QCOMPARE(m_alerts.size(), 2);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(fileSettings(paths.at(i)).value(u"Mode"_s) == QVariant(u"List"_s), saved.at(i));
    if (!quits)
        return;
    // The answers given, closing the windows asks nothing more.
    editingWindow(documents.at(1))->window()->close();
    QCOMPARE(m_alerts.size(), 2);
    // The review closes nothing by itself. Three documents were open, and closing the window of
    // two.qmx leaves two.
    QCOMPARE(controller.documents().size(), 2);
}

void TestDocument::fieldNames()
{
    const QVariantList definitions = DatafileDocument::arrayForFieldNames({ u"Name"_s, u"Phone"_s });
    QCOMPARE(definitions.size(), 2);
    const QVariantMap name = definitions.at(0).toMap();
    const QVariantMap phone = definitions.at(1).toMap();
    QCOMPARE(name.keys(), (QStringList { u"Identifier"_s, u"Name"_s, u"Width"_s }));
    QCOMPARE(phone.value(u"Name"_s), QVariant(u"Phone"_s));
    QCOMPARE(name.value(u"Identifier"_s).toString().size(), 36);
    // Two fields made in one call must still get different identifiers, as names alone need not be
    // unique.
    QVERIFY(name.value(u"Identifier"_s) != phone.value(u"Identifier"_s));
    QVERIFY(HXPropertyList::strictEqual(phone.value(u"Width"_s), QVariant(150.0)));

    // This document lives on the stack, outside the controller. Its address limits the observer to
    // its own notifications, and the observer is removed before the document goes out of scope.
    DatafileDocument document;
    int posted = 0;
    HXNotificationCenter::defaultCenter().addObserver(
        this, u"DatafileFieldFormatChangedNotification"_s, &document, [&](const HXNotification &) { ++posted; });
    document.addFieldNamesToDocument({ u"Email"_s });
    HXNotificationCenter::defaultCenter().removeObserver(this);
    QCOMPARE(posted, 1);
    QVERIFY(document.settings()->datafileSettingsDidChange());
    QCOMPARE(document.settings()->fields().size(), 1);
}

void TestDocument::datafilesMenuIsRebuiltAfterAWrite()
{
    int rebuilt = 0;
    DatafileDocument::setDatafilesMenuRebuilder([&] { ++rebuilt; });
    DatafileDocument document;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(document.writeToFile(m_dir.filePath(u"menu.qmx"_s), document.fileType(), nullptr));
    // The write only schedules the rebuild, so nothing may have happened yet when it returns.
    QCOMPARE(rebuilt, 0);
    // This check runs the event loop while it waits, which lets the delayed rebuild fire. The
    // timer started before the write, so the lower bound of 90 ms below shows that there was a
    // real delay.
    QTRY_COMPARE_WITH_TIMEOUT(rebuilt, 1, 2000);
    QVERIFY(timer.elapsed() >= 90);
    // The rebuilder refers to the local counter and must not outlive this function.
    DatafileDocument::setDatafilesMenuRebuilder({});
}

void TestDocument::writeAfterASaveGivesTheFullWritesBytes_data()
{
    QTest::addColumn<QString>("change"); // made after the save, before the close-time write
    QTest::newRow("settings") << u"settings"_s;
    QTest::newRow("nothing") << u"nothing"_s;
    QTest::newRow("a record, without a change mark") << u"record"_s;
    QTest::newRow("the first, a middle and the last record, and the settings") << u"records"_s;
    QTest::newRow("a record added") << u"added"_s;
    QTest::newRow("the catalog's order") << u"catalog"_s;
    QTest::newRow("the file, by another program") << u"file"_s;
}

// A write of the file the document saved last copies what has not changed from that file; the bytes
// must be those of a write from scratch, whatever changed since.
void TestDocument::writeAfterASaveGivesTheFullWritesBytes()
{
    QFETCH(QString, change);
    // The settings' key line inside values, and "Settings" keys deeper down, must not be taken for
    // the root's own.
    const QString keyLine = u"x\n\t<key>Settings</key>\ny"_s;
    QVariantMap root = datafileRoot({ { u"Note"_s, keyLine }, { u"Nested"_s, QVariantMap { { u"Settings"_s, 1 } } } });
    QVariantMap records = root.value(u"Records"_s).toMap();
    // The number is padded to two digits, so 7 gives R07 and the keys sort from R00 to R39. Odd
    // records hold the deceptive key line and even ones a CR LF and a character outside the basic
    // plane, both of which a copy by byte position must carry over exactly.
    for (int i = 0; i < 40; ++i) {
        const QString identifier = u"R%1"_s.arg(i, 2, 10, QLatin1Char('0'));
        QVariantMap record = recordDictionary(identifier, i % 2 ? keyLine : u"line\r\nnext \U0001F600"_s);
        // The length 5 is given because the data begins with a zero byte, at which a constructor
        // without a length would stop.
        record.insert(u"Unknown"_s, QVariantMap { { u"Settings"_s, QByteArray("\0data", 5) }, { u"Zero"_s, 0.0 } });
        records.insert(identifier, record);
    }
    root.insert(u"Records"_s, records);
    const QString path = writeDatafile(u"resaved.qmx"_s, root);
    DatafileDocument *document = open(path);
    QVERIFY(document);
    // A real edit and save come first, so that the file on disk is one this document wrote and
    // there is something to copy from in the next write.
    document->records()->recordForIdentifier(u"A"_s)->setTextString(u"edited"_s);
    document->updateChangeCount(HXDocument::ChangeDone);
    QVERIFY(document->saveDocument());
    QVERIFY(!document->isDocumentEdited());

    // Except for "file", the branches alter the document only in memory and set no change mark.
    // "nothing" matches no branch. In key order A is the first record and R39 the last, so
    // "records" changes both ends and the middle of the section.
    if (change == u"settings")
        document->settings()->setMostRecentRecord(u"B"_s);
    else if (change == u"record")
        document->records()->recordForIdentifier(u"R07"_s)->setTextString(u"changed"_s);
    else if (change == u"records") {
        for (const QString &identifier : { u"A"_s, u"R07"_s, u"R39"_s })
            document->records()->recordForIdentifier(identifier)->setTextString(u"changed"_s);
        document->settings()->setMostRecentRecord(u"R39"_s);
    } else if (change == u"added")
        document->records()->setRecord(RecordData::record(), u"NEW"_s);
    else if (change == u"catalog")
        document->catalog()->moveIdentifier(u"R07"_s, 0);
    else if (change == u"file")
        QVERIFY(HXPropertyList::writeFile(path, root));
    QString error;
    // The other program put back the starting contents, so copying from the file would bring back
    // stale records. updateSettingsOnly would decline to write over a replaced file, as
    // closeTimeWrite shows, so this case writes directly.
    if (change == u"file") { // as Save Anyway writes it
        QVERIFY2(document->writeToFile(path, DatafileFile::TypeName, &error), qPrintable(error));
    } else {
        // With the edit mark clear, updateSettingsOnly writes the whole datafile, so even a record
        // changed without a mark has to appear in the result.
        document->settings()->setDatafileSettingsDidChange(true);
        QVERIFY(document->updateSettingsOnly());
    }

    // The yardstick is built from the document's current parts by static calls under another name,
    // so it does not draw on the earlier save.
    const QString fresh = m_dir.filePath(u"fresh.qmx"_s);
    QVERIFY(DatafileFile::writeContentsDictionary(fresh,
        DatafileFile::contentsDictionary(*document->settings(), *document->records(), *document->catalog()), &error));
    QCOMPARE(fileBytes(path), fileBytes(fresh));
    // Equal bytes could still both be wrong, so one record is read back. R07 is odd and keeps the
    // key line unless its row changed it.
    QCOMPARE(fileRoot(path).value(u"Records"_s).toMap().value(u"R07"_s).toMap().value(u"TextString"_s).toString(),
        change == u"record" || change == u"records" ? u"changed"_s : keyLine);
    document->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The tests need a QApplication for their widgets and the real message box, and this macro creates
// one in a build with Qt Widgets. The moc file is included below because the Q_OBJECT class is
// defined in a source file.
QTEST_MAIN(TestDocument)
#include "tst_document.moc"
