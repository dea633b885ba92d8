// The exchange through the online disk on a real datafile window, against a scripted HTTPS server
// (tests/sync/fake_online_disk.py) whose certificate comes from a test authority made here.
#include "controllers/HXAlert.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"
#include "sync/MobileMeInfoSheetController.h"
#include "sync/OnlineDisk.h"
#include "sync/SecretStore.h"
#include "sync/SynchronizationController.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "onlinedisk_helpers.h"

#include <fcntl.h>
#include <unistd.h>

using namespace OnlineDiskTest;

// Runs whole exchanges between a real datafile window and a local HTTPS disk, then checks what the
// file, the disk, the secret store, the user defaults and the screen are left with. Qt Test calls
// init and cleanup around every data row, so each row gets a fresh directory, a fresh server and
// one known account. A test usually puts a copy on the disk, opens a local datafile, starts the
// exchange and compares the disk's bytes with the saved file. The secret store and the
// certificates are made once in initTestCase and shared by all tests, so init must reset the
// store's contents before each row.
class TestOnlineDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void documentAddress_data();
    void documentAddress();
    void roundTrip();
    void chunkedAndUnsizedReplies_data();
    void chunkedAndUnsizedReplies();
    void accountSheet();
    void keepingThePassword_data();
    void keepingThePassword();
    void clearTextPasswordMoves_data();
    void clearTextPasswordMoves();
    void failuresLoseNothing_data();
    void failuresLoseNothing();
    void pairingUploads_data();
    void pairingUploads();
    void untrustedServerIsRefused();
    void conflictsUploadAfterDone();

private:
    EditorWindowController *open(const QVariantMap &root);
    bool exchange(EditorWindowController *window, int ms = 10000);
    // The folder that init sets as DatafilesFolderPath. Several tests check that it holds no files
    // after an exchange, so nothing else should be written here.
    QString folder() const { return m_dir->filePath(QStringLiteral("folder")); }

    QTemporaryDir m_certificates;
    // Declared before m_disk, so it is destroyed after it: the server keeps its files in this
    // directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeDisk> m_disk;
    // Borrowed. Ownership moves to SecretStore::setShared in initTestCase, so the shared store
    // must not be replaced while tests still use this pointer.
    MemorySecretStore *m_store = nullptr;
};

void TestOnlineDisk::initTestCase()
{
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    // Answers each alert request that reaches the hook with 1, so an unattended run does not wait
    // for a click. The message boxes that the tests look for through shownAlert() are real widgets
    // and must be closed by hand.
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; });
    auto store = std::make_unique<MemorySecretStore>();
    // The raw pointer has to be taken before the move, which leaves the unique_ptr empty.
    m_store = store.get();
    SecretStore::setShared(std::move(store));
    // Short enough that a stalled reply ends in the timeout alert well within the ten seconds the
    // tests wait for an exchange.
    OnlineDiskConnection::setTransferTimeoutMs(1500);

    QVERIFY(makeCertificates(m_certificates.path()));
}

void TestOnlineDisk::init()
{
    OnlineDiskTest::forgetUnconfirmedExchanges();
    m_dir = std::make_unique<QTemporaryDir>();
    QDir(m_dir->path()).mkdir(QStringLiteral("folder"));
    m_disk = std::make_unique<FakeDisk>();
    // The host used in the defaults and in the secret key below is read from the disk after it has
    // started. If the start fails, QVERIFY leaves init here and Qt Test does not run the test
    // function.
    QVERIFY(m_disk->start(m_dir->filePath(QStringLiteral("disk")), m_certificates.path()));
    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    defaults.setObject(folder(), QStringLiteral("DatafilesFolderPath"));
    defaults.setString(m_disk->host(), OnlineDisk::HostKey);
    // Makes the test authority an extra trusted one; without this entry the connection is refused,
    // as untrustedServerIsRefused shows.
    defaults.setObject(QVariantList { m_certificates.path() + QStringLiteral("/ca.pem") }, OnlineDisk::CAFilesKey);
    defaults.setString(User, OnlineDisk::UserNameKey);
    defaults.setBool(true, OnlineDisk::SavePasswordKey);
    defaults.setString(QString(), OnlineDisk::PasswordKey);
    m_store->setAvailable(true);
    // The store outlives each row, so items left by the previous one must go before the single
    // known password is put in under this host and user.
    m_store->items().clear();
    m_store->items().insert(OnlineDisk::secretKey(m_disk->host(), User), Password);
}

void TestOnlineDisk::cleanup()
{
    // A test that fails half-way returns at once and can leave an alert or a sheet open. Both are
    // ended here before the documents they belong to are closed.
    for (QWidget *w : QApplication::topLevelWidgets())
        for (QMessageBox *box : w->findChildren<QMessageBox *>())
            box->done(0);
    for (HXSheetController *sheet : HXSheetController::pool())
        if (sheet->isVisible())
            sheet->cancel();
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    // Objects released with deleteLater are only destroyed when this event is delivered.
    // Delivering it here finishes the windows off while the disk still exists, and not during the
    // next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_disk.reset();
}

// Writes the property list to disk and opens it as a user's file would be. The file's base name
// becomes the document name on the online disk, hence My%20Data in the expected requests. Returns
// null when writing or opening fails, so callers must check the result before using it.
EditorWindowController *TestOnlineDisk::open(const QVariantMap &root)
{
    const QString path = m_dir->filePath(QStringLiteral("My Data.qmx"));
    QString error;
    if (!HXPropertyList::writeFile(path, root, &error))
        return nullptr;
    auto *document = HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error);
    if (!document || document->windowControllers().isEmpty())
        return nullptr;
    auto *controller = qobject_cast<EditorWindowController *>(document->windowControllers().first());
    if (controller)
        (void)QTest::qWaitForWindowExposed(controller->mainWindow());
    return controller;
}

// Returns true as soon as the exchange has ended or the account sheet is waiting for input, and
// false when neither happens within ms. True therefore does not mean success: callers look at
// shownSheet() and shownAlert() to learn which way it went.
bool TestOnlineDisk::exchange(EditorWindowController *window, int ms)
{
    window->syncDatafileOnMobileMe();
    return QTest::qWaitFor([window] { return !window->syncInProgress() || shownSheet(); }, ms);
}

void TestOnlineDisk::documentAddress_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::newRow("space") << "disk.example" << "jo" << "My Data" << "https://disk.example/jo/Documents/My%20Data";
    QTest::newRow("port") << "disk.example:8443" << "jo" << "x" << "https://disk.example:8443/jo/Documents/x";
    QTest::newRow("IPv6") << "[::1]:8443" << "jo" << "x" << "https://[::1]:8443/jo/Documents/x";
    // Unescaped, the question mark would begin a query and the hash a fragment, and the address
    // would name another document. So a?b must become a%3Fb and A#1 must become A%231.
    QTest::newRow("hash and question mark stay in the name") << "h" << "a?b" << "A#1" << "https://h/a%3Fb/Documents/A%231";
    // Letters outside ASCII are escaped byte by byte in UTF-8: ë is the two bytes C3 AB, which
    // gives zo%C3%AB.
    QTest::newRow("UTF-8") << "h" << "zoë" << "Café" << "https://h/zo%C3%AB/Documents/Caf%C3%A9";
    QTest::newRow("percent") << "h" << "jo" << "100%" << "https://h/jo/Documents/100%25";
    // From here on the rows must give an invalid URL. A slash or dot dot inside a component could
    // lead out of the user's Documents folder, so such input is rejected and not escaped.
    QTest::newRow("slash in the user") << "h" << "jo/../x" << "n" << "";
    QTest::newRow("slash in the name") << "h" << "jo" << "a/b" << "";
    QTest::newRow("dot dot") << "h" << ".." << "n" << "";
    QTest::newRow("control character") << "h" << "jo" << "a\nb" << "";
    QTest::newRow("empty user") << "h" << "" << "n" << "";
    QTest::newRow("host with a path") << "h/x" << "jo" << "n" << "";
    QTest::newRow("host with a user") << "me@h" << "jo" << "n" << "";
    QTest::newRow("host with a scheme") << "http://h" << "jo" << "n" << "";
    // The highest possible port is 65535.
    QTest::newRow("port out of range") << "h:99999" << "jo" << "n" << "";
    QTest::newRow("no host") << "" << "jo" << "n" << "";
}

void TestOnlineDisk::documentAddress()
{
    QFETCH(QString, host);
    QFETCH(QString, user);
    QFETCH(QString, name);
    QFETCH(QString, address);
    const QUrl url = OnlineDisk::documentURL(host, user, name);
    // An empty expected address marks a row whose URL has to be invalid; for those rows there is
    // nothing further to compare.
    QCOMPARE(url.isValid(), !address.isEmpty());
    if (url.isValid())
        QCOMPARE(QString::fromLatin1(url.toEncoded()), address);
}

void TestOnlineDisk::roundTrip()
{
    // The flag in each entry marks a record as changed since the last exchange. IdA is changed
    // only on the disk, so uno replaces one; IdN exists only there and IdB only here, so both are
    // kept. The merged file must hold new, two and uno.
    QVERIFY(m_disk->store(HXPropertyList::writeXml(
        datafileRoot(Pairing, { { IdA, QStringLiteral("uno"), true }, { IdN, QStringLiteral("new"), true } }))));
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), false }, { IdB, QStringLiteral("two"), true } }));
    QVERIFY(window);
    // Must be in place before the exchange starts, because the progress lines checked further down
    // are written to standard error while it runs.
    StandardErrorCapture errors(m_dir->filePath(QStringLiteral("stderr.txt")));
    QVERIFY(exchange(window));
    const QByteArray said = errors.text();
    // The message may be evaluated even when the check passes, so it tests the pointer before
    // reading the alert's text.
    QVERIFY2(!shownAlert(), shownAlert() ? qPrintable(shownAlert()->text() + shownAlert()->informativeText()) : "");
    QVERIFY(!shownSheet());
    // The sheet never showed: the kept account went straight to the disk, which asked for it once per request.
    QCOMPARE(m_disk->requestLines(),
        QStringLiteral("GET /jo/Documents/My%20Data\nGET /jo/Documents/My%20Data auth\n"
                       "PUT /jo/Documents/My%20Data\nPUT /jo/Documents/My%20Data auth"));
    const QString path = window->document()->fileName();
    QCOMPARE(savedValues(path), (QStringList { QStringLiteral("new"), QStringLiteral("two"), QStringLiteral("uno") }));
    // Byte for byte the same: what is uploaded is the merged file as it was saved, not a separate
    // rendering of it.
    QCOMPARE(m_disk->stored(), contents(path));
    // No downloaded copy may be left behind in the datafiles folder.
    QVERIFY(QDir(folder()).entryList(QDir::Files).isEmpty());
    QVERIFY(window->hasSyncID());
    QVERIFY(!window->onlineDiskConnectionRunning());
    for (const char *line : { "  Starting Download\n", "  Connecting\n", "  Authenticating\n", "  Got response\n",
             "  Download successful\n", "  Starting Upload\n", "  Upload successful\n" })
        QVERIFY2(said.contains(line), line);
    QVERIFY(said.contains("  Expected content size "));
    QVERIFY(said.contains(" bytes downloaded\n"));
    // The password is never said, nor written anywhere but the secret store.
    QVERIFY(!said.contains(Password.toUtf8()));
    // Brings the defaults file up to date first; otherwise the search below could miss a password
    // that was still only in memory.
    QVERIFY(HXUserDefaults::standardUserDefaults().synchronize());
    QVERIFY(!contents(HXUserDefaults::standardUserDefaults().storePath()).contains(Password.toUtf8()));
    QVERIFY(!contents(path).contains(Password.toUtf8()));
}

void TestOnlineDisk::chunkedAndUnsizedReplies_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::newRow("chunked") << step("chunked", true);
    // An empty step leaves the reply as the server normally gives it.
    QTest::newRow("sized") << QJsonObject();
}

void TestOnlineDisk::chunkedAndUnsizedReplies()
{
    QFETCH(QJsonObject, reply);
    QVariantMap copy = datafileRoot(Pairing, { { IdA, QStringLiteral("uno"), true } });
    // Big enough for several chunks.
    QVariantMap records = copy.value(QStringLiteral("Records")).toMap();
    // toMap() returns a copy at each level, so the changed record has to be inserted back into the
    // records, and the records into the root, for the long text to reach the disk's copy.
    QVariantMap record = records.value(IdA).toMap();
    record.insert(QStringLiteral("TextString"), QString(20000, QLatin1Char('x')));
    records.insert(IdA, record);
    copy.insert(QStringLiteral("Records"), records);
    QVERIFY(m_disk->store(HXPropertyList::writeXml(copy)));
    // Steps are used up one per request. The first GET goes out without the account and is
    // challenged as usual; the scripted reply then applies to the second, authenticated GET, the
    // one that carries the datafile.
    m_disk->script({ QJsonObject(), reply });
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), false } }));
    QVERIFY(window);
    QVERIFY(exchange(window));
    QVERIFY(!shownAlert());
    QCOMPARE(window->recordForIdentifier(IdA)->textString(), QString(20000, QLatin1Char('x')));
    QCOMPARE(m_disk->stored(), contents(window->document()->fileName()));
}

void TestOnlineDisk::accountSheet()
{
    // Nothing kept: the sheet shows what is stored, and OK waits for all three fields.
    m_store->items().clear();
    // With the box off and no stored item there is no password to go on with, so exchange()
    // returns with the sheet open and the exchange still in progress.
    HXUserDefaults::standardUserDefaults().setBool(false, OnlineDisk::SavePasswordKey);
    QVERIFY(m_disk->store(HXPropertyList::writeXml(datafileRoot(Pairing, { { IdA, QStringLiteral("uno"), true } }))));
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), false } }));
    QVERIFY(window);
    QVERIFY(exchange(window));
    MobileMeInfoSheetController *sheet = shownSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->serverText()->text(), m_disk->host());
    QCOMPARE(sheet->userNameText()->text(), User);
    QCOMPARE(sheet->passwordText()->text(), QString());
    QCOMPARE(sheet->passwordText()->echoMode(), QLineEdit::Password);
    QVERIFY(!sheet->savePasswordCheckbox()->isChecked());
    QPushButton *ok = sheet->findChild<QPushButton *>(QStringLiteral("okayButton"));
    QVERIFY(ok);
    QVERIFY(!ok->isEnabled());
    QTest::keyClicks(sheet->passwordText(), Password);
    QVERIFY(ok->isEnabled());
    sheet->userNameText()->clear();
    QVERIFY(!ok->isEnabled());
    QTest::keyClicks(sheet->userNameText(), User);
    // All three fields are filled here, yet OK must stay disabled: the server field is checked for
    // a usable host, not merely for being non-empty.
    sheet->serverText()->setText(QStringLiteral("not a host/"));
    QVERIFY(!ok->isEnabled());
    sheet->serverText()->setText(m_disk->host());
    QVERIFY(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    // Pressing OK resumes the exchange that was waiting behind the sheet; the test does not start
    // a new one.
    QVERIFY(QTest::qWaitFor([window] { return !window->syncInProgress(); }, 10000));
    QVERIFY(!shownAlert());
    QVERIFY(m_store->items().isEmpty());
    QCOMPARE(m_disk->stored(), contents(window->document()->fileName()));

    // With the box off nothing was kept: the next exchange asks again; Cancel ends it, nothing sent.
    m_disk->clearRequests();
    QVERIFY(exchange(window));
    sheet = shownSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->passwordText()->text(), QString());
    sheet->cancel();
    // Checked without waiting: cancel() has to end the exchange before it returns.
    QVERIFY(!window->syncInProgress());
    QVERIFY(m_disk->requests().isEmpty());
}

void TestOnlineDisk::keepingThePassword_data()
{
    QTest::addColumn<bool>("keep");
    QTest::addColumn<bool>("storeAvailable");
    QTest::newRow("kept") << true << true;
    QTest::newRow("not kept: an old item goes") << false << true;
    QTest::newRow("no secure store") << true << false;
}

void TestOnlineDisk::keepingThePassword()
{
    QFETCH(bool, keep);
    QFETCH(bool, storeAvailable);
    const QString key = OnlineDisk::secretKey(m_disk->host(), User);
    // The name is known, the password is not (an item of an older account stays to be removed).
    m_store->items().clear();
    // Puts an item under another account's key. It shows whether turning the box off clears only
    // the current account or older ones too.
    m_store->items().insert(OnlineDisk::secretKey(m_disk->host(), QStringLiteral("old")), QStringLiteral("old"));
    HXUserDefaults::standardUserDefaults().setString(QStringLiteral("old"), OnlineDisk::UserNameKey);
    HXUserDefaults::standardUserDefaults().setBool(false, OnlineDisk::SavePasswordKey);
    // Only availability changes; the items put in above stay in the test store.
    m_store->setAvailable(storeAvailable);
    QVERIFY(m_disk->store(HXPropertyList::writeXml(datafileRoot(Pairing, { { IdA, QStringLiteral("uno"), true } }))));
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), false } }));
    QVERIFY(window);
    QVERIFY(exchange(window));
    MobileMeInfoSheetController *sheet = shownSheet();
    QVERIFY(sheet);
    sheet->userNameText()->setText(User);
    sheet->passwordText()->setText(Password);
    sheet->savePasswordCheckbox()->setChecked(keep);
    sheet->okay();
    if (!storeAvailable) {
        // Said once; the password still serves this exchange.
        QVERIFY(QTest::qWaitFor([] { return shownAlert() != nullptr; }, 3000));
        QCOMPARE(shownAlert()->text(),
            QStringLiteral("The password could not be kept: no secure store is available. It will be asked for next time."));
        shownAlert()->done(0);
    }
    QVERIFY(QTest::qWaitFor([window] { return !window->syncInProgress(); }, 10000));
    QVERIFY(!shownAlert());
    QCOMPARE(m_disk->stored(), contents(window->document()->fileName()));
    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    QCOMPARE(defaults.stringForKey(OnlineDisk::UserNameKey), User);
    // The user's choice is remembered even when the store could not take the password.
    QCOMPARE(defaults.boolForKey(OnlineDisk::SavePasswordKey), keep);
    // A missing secure store must not make the password fall back to the clear-text default.
    QCOMPARE(defaults.stringForKey(OnlineDisk::PasswordKey), QString());
    if (storeAvailable) {
        QCOMPARE(m_store->items().value(key), keep ? Password : QString());
        // Keeping the password adds the new item next to the old account's, which makes two. Not
        // keeping it removes both.
        QCOMPARE(m_store->items().size(), keep ? 2 : 0);
    }

    // The next exchange: straight on with a kept password, else the sheet again.
    m_store->setAvailable(storeAvailable);
    m_disk->clearRequests();
    QVERIFY(exchange(window));
    // With no store available the password was never kept, so the sheet returns although the box
    // had been ticked.
    const bool asks = !keep || !storeAvailable;
    QCOMPARE(shownSheet() != nullptr, asks);
    if (asks) {
        QCOMPARE(shownSheet()->passwordText()->text(), QString());
        shownSheet()->cancel();
    } else {
        // GET and PUT are each sent once without the account and once with it.
        QCOMPARE(m_disk->requests().size(), 4);
    }
}

void TestOnlineDisk::clearTextPasswordMoves_data()
{
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QString>("clearText");
    QTest::addColumn<bool>("storeHolds");
    QTest::newRow("keeping allowed: into the store") << true << Password << false;
    QTest::newRow("keeping not allowed: used once") << false << Password << false;
    // The stale password would be refused by the disk. An exchange without sheet or alert
    // therefore proves that the stored password was used.
    QTest::newRow("the store's own password comes first") << true << QStringLiteral("stale") << true;
}

void TestOnlineDisk::clearTextPasswordMoves()
{
    QFETCH(bool, keep);
    QFETCH(QString, clearText);
    QFETCH(bool, storeHolds);
    // init has already put the right password in the store; only the last row leaves it there.
    if (!storeHolds)
        m_store->items().clear();
    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    defaults.setBool(keep, OnlineDisk::SavePasswordKey);
    defaults.setString(clearText, OnlineDisk::PasswordKey);
    QVERIFY(m_disk->store(HXPropertyList::writeXml(datafileRoot(Pairing, { { IdA, QStringLiteral("uno"), true } }))));
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), false } }));
    QVERIFY(window);
    QVERIFY(exchange(window));
    QVERIFY(!shownSheet());
    QVERIFY(!shownAlert());
    QCOMPARE(m_disk->stored(), contents(window->document()->fileName()));
    // The clear-text default is emptied in every row, whether its password was moved, used once or
    // passed over.
    QCOMPARE(defaults.stringForKey(OnlineDisk::PasswordKey), QString());
    QVERIFY(defaults.synchronize());
    QVERIFY(!contents(defaults.storePath()).contains(clearText.toUtf8()));
    // Under the first row the clear-text password has moved into the store, under the second
    // nothing is stored, and under the third the stored password is still the right one and was
    // not overwritten by stale.
    QCOMPARE(m_store->items().value(OnlineDisk::secretKey(m_disk->host(), User)), keep ? Password : QString());
}

void TestOnlineDisk::failuresLoseNothing_data()
{
    QTest::addColumn<QJsonArray>("steps");
    QTest::addColumn<QString>("alert");
    QTest::addColumn<QString>("information");
    // True when the failure comes after the download was merged and saved, that is, while
    // uploading.
    QTest::addColumn<bool>("merged");
    // True when the disk turned the account down even with the password sent.
    QTest::addColumn<bool>("refused");
    // Lets a request through unchanged. A full exchange makes four requests: GET, GET with the
    // account, PUT, PUT with the account. The position of a failing step thus picks the request it
    // hits: second place fails the download, fourth place the upload.
    const QJsonObject pass;
    const QJsonObject unauthorized = step("status", 401);
    QTest::newRow("GET 404") << QJsonArray { pass, step("status", 404) } << "Connection Failed"
                             << "Failure response 404 - not found" << false << false;
    QTest::newRow("GET 500") << QJsonArray { pass, step("status", 500) } << "Connection Failed"
                             << "Failure response 500 - internal server error" << false << false;
    // The transfer itself succeeds with status 200; it is reading the page as a datafile that
    // fails, and this must happen before the local file is touched.
    QTest::newRow("GET an HTML page") << QJsonArray { pass, QJsonObject { { QStringLiteral("status"), 200 }, { QStringLiteral("body"), QStringLiteral("<html>Sign in</html>") } } }
                                      << "The phone's copy could not be read." << "" << false << false;
    QTest::newRow("GET cut mid-way") << QJsonArray { pass, step("cut", true) } << "Download Failed" << "" << false << false;
    QTest::newRow("GET stalled") << QJsonArray { pass, step("stall", 5) } << "Download Failed"
                                 << "The online disk did not answer in time." << false << false;
    // The first 401 is the ordinary challenge. Only the second, in answer to the password, counts
    // as a refusal.
    QTest::newRow("GET wrong password") << QJsonArray { unauthorized, unauthorized }
                                        << "The online disk refused the user name or password." << "" << false << true;
    QTest::newRow("PUT 409") << QJsonArray { pass, pass, pass, step("status", 409) } << "Connection Failed"
                             << "Failure response 409 - conflict" << true << false;
    QTest::newRow("PUT 500") << QJsonArray { pass, pass, pass, step("status", 500) } << "Connection Failed"
                             << "Failure response 500 - internal server error" << true << false;
    // The redirect must be reported as a failure and not followed.
    QTest::newRow("PUT redirected") << QJsonArray { pass, pass, pass,
        QJsonObject { { QStringLiteral("status"), 307 }, { QStringLiteral("location"), QStringLiteral("/elsewhere") } } }
                                    << "Connection Failed" << "Failure response 307 - temporarily redirected" << true << false;
    QTest::newRow("PUT stalled") << QJsonArray { pass, pass, pass, step("stall", 5) } << "Upload Failed"
                                 << "The online disk did not answer in time." << true << false;
    QTest::newRow("PUT wrong password") << QJsonArray { pass, pass, unauthorized, unauthorized }
                                        << "The online disk refused the user name or password." << "" << true << true;
}

void TestOnlineDisk::failuresLoseNothing()
{
    QFETCH(QJsonArray, steps);
    QFETCH(QString, alert);
    QFETCH(QString, information);
    QFETCH(bool, merged);
    QFETCH(bool, refused);
    QVERIFY(m_disk->store(HXPropertyList::writeXml(
        datafileRoot(Pairing, { { IdA, QStringLiteral("uno"), true }, { IdN, QStringLiteral("new"), true } }))));
    const QByteArray diskBefore = m_disk->stored();
    m_disk->script(steps);
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), false }, { IdB, QStringLiteral("two"), true } }));
    QVERIFY(window);
    const QString path = window->document()->fileName();
    const QByteArray before = contents(path);
    QVERIFY(exchange(window));
    QMessageBox *box = shownAlert();
    QVERIFY(box);
    QCOMPARE(box->text(), alert);
    // An empty expected text means that the row leaves the informative text unchecked, not that it
    // has to be empty.
    if (!information.isEmpty())
        QCOMPARE(box->informativeText(), information);
    QVERIFY(!box->informativeText().contains(Password));
    QVERIFY(!window->progressPanel()->isVisible());
    QVERIFY(!window->onlineDiskConnectionRunning());
    // Holds for the failed uploads too: the disk keeps its old copy whole.
    QCOMPARE(m_disk->stored(), diskBefore);
    QVERIFY(QDir(folder()).entryList(QDir::Files).isEmpty());
    if (!merged) {
        // Nothing was merged, so the file is unchanged to the byte and the pairing stays, which
        // allows a plain retry.
        QCOMPARE(contents(path), before);
        QVERIFY(window->hasSyncID());
    } else {
        // The merge was saved; unpaired, the datafile goes whole to the disk next time.
        QCOMPARE(savedValues(path), (QStringList { QStringLiteral("new"), QStringLiteral("two"), QStringLiteral("uno") }));
        QVERIFY(!window->hasSyncID());
    }
    // Only a refused password is dropped from the store. After any other failure it stays, and the
    // retry below goes through without asking.
    QCOMPARE(m_store->items().contains(OnlineDisk::secretKey(m_disk->host(), User)), !refused);
    // Closed before the retry; otherwise the later check for alerts would find this one.
    box->done(0);

    // Then a healthy disk: everything of both sides once, and the disk's copy equals the file.
    m_disk->script({});
    if (merged) {
        // The pairing is gone, so the retry pairs again, which replaces the disk's copy with the
        // local file. That loses nothing, since the disk's records uno and new were already merged
        // in.
        QVERIFY(window->datafileDocument()->saveDocument());
        window->createMobileMeSyncFile();
    } else {
        window->syncDatafileOnMobileMe();
    }
    if (refused) {
        // The name is kept, the password asked for again.
        QVERIFY(QTest::qWaitFor([] { return shownSheet() != nullptr; }, 3000));
        QCOMPARE(shownSheet()->userNameText()->text(), User);
        QCOMPARE(shownSheet()->passwordText()->text(), QString());
        QTest::keyClicks(shownSheet()->passwordText(), Password);
        shownSheet()->okay();
    }
    QVERIFY(QTest::qWaitFor([window] { return !window->syncInProgress(); }, 10000));
    QVERIFY2(!shownAlert(), shownAlert() ? qPrintable(shownAlert()->text() + shownAlert()->informativeText()) : "");
    // Both ways of retrying must end in the same three records, none lost and none doubled.
    QCOMPARE(savedValues(path), (QStringList { QStringLiteral("new"), QStringLiteral("two"), QStringLiteral("uno") }));
    QCOMPARE(m_disk->stored(), contents(path));
    QVERIFY(window->hasSyncID());
}

void TestOnlineDisk::pairingUploads_data()
{
    QTest::addColumn<bool>("existing");
    QTest::newRow("new sync file") << false;
    QTest::newRow("a sync file of that name is replaced") << true;
}

void TestOnlineDisk::pairingUploads()
{
    QFETCH(bool, existing);
    if (existing)
        QVERIFY(m_disk->store("an older sync file"));
    // The null pairing makes a datafile that has never been paired, as the check for a sync ID
    // confirms.
    EditorWindowController *window = open(datafileRoot(QString(), { { IdA, QStringLiteral("one"), true } }));
    QVERIFY(window);
    QVERIFY(!window->hasSyncID());
    window->createMobileMeSyncFile();
    QVERIFY(QTest::qWaitFor([window] { return !window->syncInProgress(); }, 10000));
    QVERIFY(!shownAlert());
    QVERIFY(window->hasSyncID());
    QVERIFY(!window->document()->isDocumentEdited());
    // The record began as changed; once the upload has succeeded its mark is cleared, so the next
    // exchange does not take it for a new change.
    QVERIFY(!window->recordForIdentifier(IdA)->needsSync());
    QCOMPARE(m_disk->stored(), contents(window->document()->fileName()));
    QCOMPARE(m_disk->requestLines(), QStringLiteral("PUT /jo/Documents/My%20Data\nPUT /jo/Documents/My%20Data auth"));
}

void TestOnlineDisk::untrustedServerIsRefused()
{
    // Without the test authority among the extra certificates, the server is not trusted.
    HXUserDefaults::standardUserDefaults().setObject(QVariantList(), OnlineDisk::CAFilesKey);
    QVERIFY(m_disk->store(HXPropertyList::writeXml(datafileRoot(Pairing, { { IdA, QStringLiteral("uno"), true } }))));
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), false } }));
    QVERIFY(window);
    const QByteArray before = contents(window->document()->fileName());
    QVERIFY(exchange(window));
    QMessageBox *box = shownAlert();
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Download Failed"));
    // The certificate is rejected while the secure connection is being set up, before any request
    // is sent, so the server learns neither the document's address nor the account.
    QVERIFY(m_disk->requests().isEmpty());
    QCOMPARE(contents(window->document()->fileName()), before);
}

void TestOnlineDisk::conflictsUploadAfterDone()
{
    // The record changed on both sides: the conflict window decides, and its Done uploads.
    QVERIFY(m_disk->store(HXPropertyList::writeXml(
        datafileRoot(Pairing, { { IdA, QStringLiteral("uno"), true }, { IdN, QStringLiteral("new"), true } }))));
    const QByteArray diskBefore = m_disk->stored();
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), true }, { IdB, QStringLiteral("two"), false } }));
    QVERIFY(window);
    // exchange() is not used here because it waits for the end or for the account sheet, while
    // this exchange stops at the conflict window.
    window->syncDatafileOnMobileMe();
    QVERIFY(QTest::qWaitFor([window] { return window->synchronizationController() != nullptr; }, 10000));
    auto *conflicts = qobject_cast<SynchronizationController *>(window->synchronizationController());
    QVERIFY(conflicts);
    // Only IdA is left to the user; IdN, present on the disk alone, and IdB, present here alone,
    // need no decision.
    QCOMPARE(conflicts->unresolvedRecordIDs(), QStringList { IdA });
    QVERIFY(!window->progressPanel()->isVisible());
    // Nothing may be uploaded while a conflict is still open.
    QCOMPARE(m_disk->stored(), diskBefore);
    // Finishing the record without changing the selection keeps the local text, so the result has
    // one where the disk had uno. With the only conflict settled, Done becomes available.
    QTest::mouseClick(conflicts->recordFinishedButton(), Qt::LeftButton);
    QVERIFY(conflicts->doneButton()->isEnabled());
    QTest::mouseClick(conflicts->doneButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([window] { return !window->syncInProgress(); }, 10000));
    QVERIFY2(!shownAlert(), shownAlert() ? qPrintable(shownAlert()->text() + shownAlert()->informativeText()) : "");
    const QString path = window->document()->fileName();
    QCOMPARE(savedValues(path), (QStringList { QStringLiteral("new"), QStringLiteral("one"), QStringLiteral("two") }));
    QCOMPARE(m_disk->stored(), contents(path));
    QVERIFY(QDir(folder()).entryList(QDir::Files).isEmpty());
    QVERIFY(!window->progressPanel()->isVisible());
}

// In a build with Qt Widgets this main creates a QApplication, which the windows and sheets need.
// The moc output has to be included after it because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_MAIN(TestOnlineDisk)
#include "tst_onlinedisk.moc"
