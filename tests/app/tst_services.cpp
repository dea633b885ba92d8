// The Services on a private session bus (the test runs itself under dbus-run-session), called through
// a second connection as another program would.
#include "app/MainController.h"
#include "app/MainMenu.h"
#include "app/ServicesProvider.h"
#include "controllers/HXActionRouter.h"
#include "controllers/HXApplication.h"
#include "controllers/HXDocumentController.h"
#include "controllers/HXSound.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorBrowsers.h"
#include "editor/EditorWindowController.h"
#include "editor/ModifyFieldsSheetController.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"

#include "FakeBrowsers.h"
#include "PrivateSessionBus.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Checks the Services end to end: a test stores settings in the user defaults, makes a call over
// the bus, lets the event loop run until the reply is there, then reads the open documents, their
// editor windows and the recorded sounds. One controller, one recording player and the alert and
// save panel hooks are set up once and serve all the tests. The documents, settings and temporary
// directory belong to one test at a time, and init() and cleanup() renew them around each test and
// each data row. The later tests drive the same controller directly, for its sounds, its
// new-datafile sheet, its menu and its progress panel.
const QString fixture = QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx");

// Records what was played; a sound of a known name finishes after `length` ms.
class RecordingPlayer : public HXSound::Player
{
public:
    // Names missing from this list take the failing path of start(): the attempt is recorded, 0 is
    // returned and `finished` is not called.
    QStringList known = { u"Glass"_s, u"Basso"_s };
    QStringList events;
    // init() clears the events but leaves this alone, so a length set by one test stays in force
    // for the tests after it.
    int length = 50;
    quint32 start(const QString &name, std::function<void()> finished) override
    {
        if (!known.contains(name)) {
            events.append(u"unknown "_s + name);
            return 0;
        }
        // Counting up before use makes the first id 1, which keeps 0 free to mean that nothing was
        // started.
        const quint32 id = ++m_next;
        events.append(u"start "_s + name);
        // stop() measures from here, so its event tells how long the most recently started sound
        // was left playing.
        m_clock.start();
        // The callback comes from a timer, so whoever waits for the end of the sound must keep the
        // event loop running. An empty function is allowed and gets no timer, since calling it
        // would throw.
        if (finished)
            QTimer::singleShot(length, [finished] { finished(); });
        return id;
    }
    void stop(quint32) override
    {
        // The measured time is reduced to two fixed texts so that whole event lists can be
        // compared: a stop 195 ms after the start gives "stop after 12 ticks", one after 120 ms
        // gives "stop after less". The id is ignored, as the tests play one sound at a time.
        events.append(u"stop after %1"_s.arg(m_clock.elapsed() >= 190 ? u"12 ticks"_s : u"less"_s));
    }

private:
    quint32 m_next = 0;
    QElapsedTimer m_clock;
};

// These identifiers serve both as values of the title and address field settings and as keys for
// reading the new record's fields, so they must match fields of the fixture datafile.
const QString NameField = u"F0000000-0000-4000-8000-000000000001"_s;
const QString EmailField = u"F0000000-0000-4000-8000-000000000003"_s;

/// A running Chromium-family browser as the grab finds it: a main process in a /proc tree of the test's
/// own, whose remote-debugging endpoint on 127.0.0.1 tells `address` as its front page.
class RunningBrowser
{
public:
    // The endpoint is a member, so it exists and has its port before this body runs. The port then
    // goes into the fake process's command line, which is what leads a reader of the process tree
    // to the endpoint.
    RunningBrowser(const QString &procRoot, const QString &address, const QString &title)
    {
        m_endpoint.body = QJsonDocument(
            QJsonArray { QJsonObject { { u"type"_s, u"page"_s }, { u"url"_s, address }, { u"title"_s, title } } })
                              .toJson();
        FakeBrowsers::makeProc(procRoot,
            { { 300, u"chromium"_s,
                { u"/usr/lib/chromium/chromium"_s, u"--remote-debugging-port=%1"_s.arg(m_endpoint.port()) }, 50 } });
    }
    // Zero proves that a Service left the browser alone, because the endpoint could have answered
    // if it had been asked.
    int requests() const { return m_endpoint.requests; }

private:
    FakeBrowsers::Endpoint m_endpoint;
};

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name without that ending. The order matters for
// m_preferencesShown, which counts over the whole run.
class TestServices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyPathOpensThePreferences();
    void closedPreferredDatafileIsOpenedOnce();
    void onlyThePreferredDatafileChanges();
    void linkedOrDoubledPathsFindTheDocument_data();
    void linkedOrDoubledPathsFindTheDocument();
    void failuresAnswerAnError();
    void deletedPreferredDatafileAnswersAtOnce_data();
    void deletedPreferredDatafileAnswersAtOnce();
    void webPageServiceStoresTheHandedPage_data();
    void webPageServiceStoresTheHandedPage();
    void webPageServiceRefusesBadAddresses_data();
    void webPageServiceRefusesBadAddresses();
    void sounds();
    void newDatafile();
    void menuEnabling();
    void progressSheet();

private:
    QDBusPendingCall call(const QString &method, const QVariantList &args);
    QString copyFixture(const QString &name);
    int records(const QString &path);

    std::unique_ptr<MainController> m_controller;
    // Replaced by init(), which deletes the previous test's directory and its copies; cleanup()
    // has closed the documents by then.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Shared with HXSound, so the test can read the events while the player is installed and can
    // install it again after trying another one.
    std::shared_ptr<RecordingPlayer> m_player;
    QList<HXAlertRequest> m_alerts;
    QList<HXSavePanelRequest> m_panels;
    int m_preferencesShown = 0;
};

void TestServices::initTestCase()
{
    // The document type and its window class are registered before any datafile is opened, since
    // the tests expect an opened datafile to have an EditorWindowController as its first window
    // controller.
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    // The hooks answer in place of a user, so a question or panel cannot hold up the run. Every
    // alert gets the same answer, whatever it asks, and is kept so that tests can check that none
    // appeared.
    HXDocumentController::setAlertHook([this](const HXAlertRequest &request) {
        m_alerts.append(request);
        return 1; // "Don't Save" for the close questions
    });
    HXDocumentController::setSavePanelHook([this](const HXSavePanelRequest &request) {
        m_panels.append(request);
        return QString(); // cancelled
    });
    m_player = std::make_shared<RecordingPlayer>();
    HXSound::setPlayer(m_player);
    m_controller = std::make_unique<MainController>();
    m_controller->init();
    HXApplication::sharedApplication()->setDelegate(m_controller.get());
    HXApplication::sharedApplication()->finishLaunching({});
    HXSharedController::setShowPreferencesHandler([this] { ++m_preferencesShown; });
    // A failure here makes Qt Test skip the test functions, which gives one clear message instead
    // of a timeout or error in each bus call.
    QVERIFY2(QDBusConnection::sessionBus().interface()->isServiceRegistered(ServicesProvider::ServiceName),
        "the Services are on the bus");
}

void TestServices::init()
{
    // The directory lies under the home directory so that a path in it can also be written with a
    // leading tilde. Qt replaces the X characters to make the name unique.
    m_dir = std::make_unique<QTemporaryDir>(QDir::homePath() + u"/services-XXXXXX"_s);
    m_alerts.clear();
    m_panels.clear();
    m_player->events.clear();
}

void TestServices::cleanup()
{
    // Closing comes first, while the files still exist. Documents that were changed may ask about
    // saving, and the alert hook answers.
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    auto &defaults = HXUserDefaults::standardUserDefaults();
    // These are the settings the tests write. A new test that sets another key must add it here,
    // spelled exactly as it is set, or the value carries over into the next test.
    for (const char *key : { "PreferredServicesDatafilePath", "PreferredServicesDatafilePathForURLs",
             "SevicesSuccessSound", "SevicesFaliureSound" })
        defaults.removeObjectForKey(QString::fromLatin1(key));
    // Runs the event loop briefly so that events posted while the documents closed are delivered
    // before the next test starts.
    QTest::qWait(1);
}

// Returns before the reply is there. The Services answer on this same thread, so a blocking call
// would wait for itself; callers let the event loop run with QTRY_VERIFY until the call is
// finished and only then read the result.
QDBusPendingCall TestServices::call(const QString &method, const QVariantList &args)
{
    // Another program's connection: a call on the program's own would bypass the bus.
    static QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"client"_s);
    QDBusMessage message = QDBusMessage::createMethodCall(
        ServicesProvider::ServiceName, ServicesProvider::ObjectPath, u"com.quarl.QuarlDesk.Services"_s, method);
    message.setArguments(args);
    return client.asyncCall(message);
}

// QFile::copy does not overwrite, so a name can be used once per test.
QString TestServices::copyFixture(const QString &name)
{
    const QString path = m_dir->filePath(name);
    QFile::copy(fixture, path);
    // The copy takes over the fixture's permissions, which may be read-only in a source tree.
    // Making it writable lets the datafile be opened for editing.
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// Gives -1 when no open document has this path or its first window is not an editor window, so a
// comparison with a count also proves that the datafile is open. The fixture gives 5 before
// anything is added.
int TestServices::records(const QString &path)
{
    HXDocument *document = HXDocumentController::sharedDocumentController().documentForFileName(path);
    auto *window = document ? qobject_cast<EditorWindowController *>(document->windowControllers().value(0)) : nullptr;
    return window ? window->selectedRecordCount() : -1;
}

void TestServices::emptyPathOpensThePreferences()
{
    // The beep counter runs on through the whole program, so the test compares it with its value
    // before the call.
    const int beeps = HXSound::beepCount();
    QDBusPendingCall pending = call(u"AddToPreferred"_s, { u"hello"_s });
    QTRY_VERIFY(pending.isFinished());
    QVERIFY(pending.isError());
    QCOMPARE(pending.error().name(), ServicesProvider::ErrorName);
    QVERIFY2(pending.error().message().contains(u"Services preferences"_s), qPrintable(pending.error().message()));
    QCOMPARE(HXSound::beepCount(), beeps + 1);
    // Nothing resets this counter, so the exact value 1 holds because no earlier test opens the
    // preferences.
    QCOMPARE(m_preferencesShown, 1);
    QVERIFY(m_player->events.isEmpty()); // the failure sound is silent by default
}

void TestServices::closedPreferredDatafileIsOpenedOnce()
{
    const QString path = copyFixture(u"Inbox.qmx"_s);
    // Swaps the home directory for a tilde: with the home /home/u, /home/u/services-ab12/Inbox.qmx
    // becomes ~/services-ab12/Inbox.qmx. The Service has to expand it again to find the file.
    const QString tilde = u"~"_s + path.mid(QDir::homePath().size());
    HXUserDefaults::standardUserDefaults().setString(tilde, u"PreferredServicesDatafilePath"_s);
    QDBusPendingCall first = call(u"AddToPreferred"_s, { u"hello from the bus"_s });
    QTRY_VERIFY(first.isFinished());
    QVERIFY2(!first.isError(), qPrintable(first.error().message()));
    auto &documents = HXDocumentController::sharedDocumentController();
    QCOMPARE(documents.documents().size(), 1);
    // The fixture's 5 records and the new one make 6; the second call below finds the datafile
    // open and makes it 7.
    QCOMPARE(records(path), 6);
    auto *window = qobject_cast<EditorWindowController *>(documents.documents().first()->windowControllers().first());
    QVERIFY(window->window()->isVisible());
    QCOMPARE(window->currentRecord()->textString(), u"hello from the bus"_s);
    QDBusPendingCall second = call(u"AddToPreferred"_s, { u"again"_s });
    QTRY_VERIFY(second.isFinished());
    QVERIFY(!second.isError());
    QCOMPARE(documents.documents().size(), 1); // no second window
    QCOMPARE(records(path), 7);
}

void TestServices::onlyThePreferredDatafileChanges()
{
    const QString other = copyFixture(u"Other.qmx"_s);
    const QString preferred = copyFixture(u"Preferred.qmx"_s);
    auto &documents = HXDocumentController::sharedDocumentController();
    // Both datafiles are open before the call, so the Service has to pick its target by path and
    // not merely take the one that is open. The untouched copy must still count 5.
    documents.openDocumentWithContentsOfFile(other, true);
    documents.openDocumentWithContentsOfFile(preferred, true);
    HXUserDefaults::standardUserDefaults().setString(preferred, u"PreferredServicesDatafilePath"_s);
    QDBusPendingCall pending = call(u"AddToPreferred"_s, { u"text"_s });
    QTRY_VERIFY(pending.isFinished());
    QVERIFY(!pending.isError());
    QCOMPARE(records(preferred), 6);
    QCOMPARE(records(other), 5);
}

void TestServices::linkedOrDoubledPathsFindTheDocument_data()
{
    QTest::addColumn<bool>("link");
    QTest::newRow("through a link") << true;
    QTest::newRow("with a doubled slash") << false;
}

void TestServices::linkedOrDoubledPathsFindTheDocument()
{
    QFETCH(bool, link);
    const QString path = copyFixture(u"Real.qmx"_s);
    // The same file under another spelling, such as /home/u/services-ab12//Real.qmx. In the other
    // row it is replaced by a symbolic link in the same directory.
    QString preferred = m_dir->path() + u"//Real.qmx"_s;
    if (link) {
        preferred = m_dir->filePath(u"Alias.qmx"_s);
        QVERIFY2(QFile::link(path, preferred), qPrintable(path + u" -> "_s + preferred));
    }
    HXUserDefaults::standardUserDefaults().setString(preferred, u"PreferredServicesDatafilePath"_s);
    QDBusPendingCall pending = call(u"AddToPreferred"_s, { u"text"_s });
    QTRY_VERIFY(pending.isFinished());
    QVERIFY2(!pending.isError(), qPrintable(pending.error().message()));
    // The lookup uses the plain path although the setting held the other spelling. A result of -1
    // would mean that the document could not be found under its real path.
    QCOMPARE(records(path), 6);
}

void TestServices::failuresAnswerAnError()
{
    // The editor operation refuses (the window is synchronising): the error names the datafile.
    const QString busy = copyFixture(u"Busy.qmx"_s);
    HXDocument *document = HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(busy, true);
    // Puts the window into the state in which it refuses new records; the datafile itself is
    // present and open, so the error cannot come from opening it.
    qobject_cast<EditorWindowController *>(document->windowControllers().first())->setNowSyncing(true);
    HXUserDefaults::standardUserDefaults().setString(busy, u"PreferredServicesDatafilePath"_s);
    HXUserDefaults::standardUserDefaults().setString(u"Basso"_s, u"SevicesFaliureSound"_s);
    QDBusPendingCall pending = call(u"AddToPreferred"_s, { u"text"_s });
    QTRY_VERIFY(pending.isFinished());
    QCOMPARE(pending.error().name(), ServicesProvider::ErrorName);
    QVERIFY2(pending.error().message().contains(busy), qPrintable(pending.error().message()));
    // The sound reports its end after 50 ms, yet the stop must come at 190 ms or later, so a short
    // sound does not cut the wait short. Both events are recorded by the time the caller's reply
    // is seen.
    QCOMPARE(m_player->events, (QStringList { u"start Basso"_s, u"stop after 12 ticks"_s }));
    // Taken back so that cleanup() closes a window that is no longer synchronising.
    qobject_cast<EditorWindowController *>(document->windowControllers().first())->setNowSyncing(false);
}

// Each row pairs a Service method with the setting that names its own preferred datafile, as text
// and web pages can go to different datafiles.
void TestServices::deletedPreferredDatafileAnswersAtOnce_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariantList>("args");
    QTest::newRow("text") << u"AddToPreferred"_s << u"PreferredServicesDatafilePath"_s << QVariantList { u"text"_s };
    QTest::newRow("web page") << u"AddToPreferredWithURL"_s << u"PreferredServicesDatafilePathForURLs"_s
                              << QVariantList { u"https://example.org/"_s, u"Example"_s };
}

void TestServices::deletedPreferredDatafileAnswersAtOnce()
{
    // The preferred datafile was deleted: the caller gets the error at once, with the failure sound
    // and no alert (an alert would hold the reply until someone dismissed it).
    QFETCH(QString, method);
    QFETCH(QString, key);
    QFETCH(QVariantList, args);
    const QString gone = copyFixture(u"Alpha.qmx"_s);
    HXUserDefaults::standardUserDefaults().setString(gone, key);
    // The setting keeps pointing at the path while the file is gone, which differs from having no
    // preferred datafile at all: here the error must name the path.
    QVERIFY(QFile::remove(gone));
    HXUserDefaults::standardUserDefaults().setString(u"Basso"_s, u"SevicesFaliureSound"_s);
    QElapsedTimer timer;
    timer.start();
    QDBusPendingCall pending = call(method, args);
    // The wait is far longer than the limit checked next, so a slow answer is reported with its
    // measured time and not as a bare timeout. The 2000 ms leave room for the failure sound, which
    // is part of the measured time.
    QTRY_VERIFY_WITH_TIMEOUT(pending.isFinished(), 30000);
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(pending.error().name(), ServicesProvider::ErrorName);
    QVERIFY2(pending.error().message().contains(gone), qPrintable(pending.error().message()));
    // value(0) gives a default request for an empty list, where first() would be invalid.
    QVERIFY2(m_alerts.isEmpty(), qPrintable(m_alerts.value(0).messageText));
    QCOMPARE(m_player->events, (QStringList { u"start Basso"_s, u"stop after 12 ticks"_s }));
    QCOMPARE(HXDocumentController::sharedDocumentController().documents().size(), 0);
}

// The location setting decides the index of the new record among the fixture's 5: 0 puts it after
// the shown record, from index 0 to 1; 1 puts it first, at 0; 2 puts it last, at 5. What goes into
// the text is followed by an empty line, title before address, and a part that goes into a field
// is left out of the text.
void TestServices::webPageServiceStoresTheHandedPage_data()
{
    QTest::addColumn<bool>("browser");
    QTest::addColumn<QString>("titleField");
    QTest::addColumn<QString>("urlField");
    QTest::addColumn<int>("location");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    // The accents, dash, port, query and fragment are there to show that title and address arrive
    // unchanged over the bus.
    const QString both = u"Caf\u00e9 \u2013 Menu\n\nhttps://127.0.0.1:8443/menu?day=mon#soup\n\n"_s;
    QTest::newRow("no browser: both into the text, after the shown record")
        << false << u"Text"_s << u"Text"_s << 0 << 1 << both;
    QTest::newRow("a browser on another page: both into the text, first")
        << true << u"Text"_s << u"Text"_s << 1 << 0 << both;
    QTest::newRow("a browser on another page: title and address into fields, last")
        << true << NameField << EmailField << 2 << 5 << QString();
    QTest::newRow("no browser: the title into a field, the address into the text")
        << false << NameField << u"Text"_s << 0 << 1 << u"https://127.0.0.1:8443/menu?day=mon#soup\n\n"_s;
}

void TestServices::webPageServiceStoresTheHandedPage()
{
    QFETCH(bool, browser);
    QFETCH(QString, titleField);
    QFETCH(QString, urlField);
    QFETCH(int, location);
    QFETCH(int, index);
    QFETCH(QString, text);
    const QString address = u"https://127.0.0.1:8443/menu?day=mon#soup"_s;
    const QString title = u"Caf\u00e9 \u2013 Menu"_s;
    // The browsers are looked for in a /proc tree of the test's own: empty, or one browser showing
    // another page.
    QTemporaryDir proc;
    EditorBrowsers::Environment environment;
    environment.procRoot = proc.path();
    environment.xdgSettings = QString();
    environment.timeoutMs = 500;
    EditorBrowsers::setEnvironment(environment);
    // Declared after `proc`, so the browser's endpoint is destroyed before the directory that
    // describes it is removed.
    std::unique_ptr<RunningBrowser> running;
    if (browser)
        running = std::make_unique<RunningBrowser>(proc.path(), u"http://127.0.0.1:9/other"_s, u"Other page"_s);

    const QString path = copyFixture(u"Pages.qmx"_s);
    // Opened ahead of the call because the field, location and paste settings belong to this
    // datafile and are set through its window.
    HXDocument *document = HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true);
    auto *window = qobject_cast<EditorWindowController *>(document->windowControllers().first());
    window->settings()->setTitleField(titleField);
    window->settings()->setUrlField(urlField);
    window->settings()->setNewRecordLocation(location);
    // The paste setting is on and the clipboard holds text: the Service pastes nothing all the same.
    window->settings()->setPasteClipboard(true);
    QGuiApplication::clipboard()->setText(u"from the clipboard"_s);
    HXUserDefaults::standardUserDefaults().setString(path, u"PreferredServicesDatafilePathForURLs"_s);

    QDBusPendingCall pending = call(u"AddToPreferredWithURL"_s, { address, title });
    QTRY_VERIFY_WITH_TIMEOUT(pending.isFinished(), 10000);
    // Restored before the checks below, because a failing check leaves the function at once and
    // would pass the fake environment on to the next test.
    EditorBrowsers::setEnvironment(EditorBrowsers::Environment());
    QVERIFY2(!pending.isError(), qPrintable(pending.error().message()));
    QCOMPARE(window->catalog()->count(), 6);
    QCOMPARE(window->indexOfCurrentRecord(), index);
    const std::shared_ptr<RecordData> record = window->recordAtIndex(index);
    QCOMPARE(record->textString(), text);
    // A field that was not chosen must stay empty, so the title or address cannot end up in both
    // the text and a field.
    QCOMPARE(record->fieldValue(NameField), titleField == NameField ? title : QString());
    QCOMPARE(record->fieldValue(EmailField), urlField == EmailField ? address : QString());
    if (running)
        QCOMPARE(running->requests(), 0); // the browser was not asked
}

// Each row breaks the address in a different way; in the last, "zz" is not a pair of hexadecimal
// digits, so the percent sign starts no valid escape.
void TestServices::webPageServiceRefusesBadAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << QString();
    QTest::newRow("no scheme") << u"example.org/page"_s;
    QTest::newRow("a space") << u"https://example.org/a page"_s;
    QTest::newRow("a broken escape") << u"https://example.org/%zz"_s;
}

void TestServices::webPageServiceRefusesBadAddresses()
{
    // With a browser running that shows a page: a bad handed address is an error all the same, and
    // nothing is added.
    QFETCH(QString, address);
    QTemporaryDir proc;
    EditorBrowsers::Environment environment;
    environment.procRoot = proc.path();
    environment.xdgSettings = QString();
    environment.timeoutMs = 500;
    EditorBrowsers::setEnvironment(environment);
    // Offers another page that could be stored by mistake in place of the refused address. The
    // request count below shows that the browser was not consulted as a fallback.
    RunningBrowser running(proc.path(), u"http://127.0.0.1:9/other"_s, u"Other page"_s);
    const QString path = copyFixture(u"Pages.qmx"_s);
    // The preferred datafile exists and can be opened, which leaves the address as the reason for
    // the error.
    HXUserDefaults::standardUserDefaults().setString(path, u"PreferredServicesDatafilePathForURLs"_s);
    HXUserDefaults::standardUserDefaults().setString(u"Basso"_s, u"SevicesFaliureSound"_s);
    QDBusPendingCall pending = call(u"AddToPreferredWithURL"_s, { address, u"Title"_s });
    QTRY_VERIFY_WITH_TIMEOUT(pending.isFinished(), 10000);
    EditorBrowsers::setEnvironment(EditorBrowsers::Environment());
    QCOMPARE(pending.error().name(), ServicesProvider::ErrorName);
    QCOMPARE(m_player->events, (QStringList { u"start Basso"_s, u"stop after 12 ticks"_s }));
    QCOMPARE(running.requests(), 0);
    // The datafile is not even opened.
    QCOMPARE(HXDocumentController::sharedDocumentController().documents().size(), 0);
    QVERIFY(m_alerts.isEmpty());
}

void TestServices::sounds()
{
    auto &defaults = HXUserDefaults::standardUserDefaults();
    // The success sound is waited for until it ends, then stopped.
    defaults.setString(u"Glass"_s, u"SevicesSuccessSound"_s);
    // Longer than the usual 50 ms so that waiting for the end can be told apart from returning at
    // once. The check asks for 110 ms, which leaves some slack for timers.
    m_player->length = 120;
    QElapsedTimer timer;
    timer.start();
    m_controller->playSuccessSound();
    QVERIFY2(timer.elapsed() >= 110, qPrintable(m_player->events.join(u',')));
    // A start and a stop. Just the start is compared by text, because the text of the stop depends
    // on the time that passed.
    QCOMPARE(m_player->events.size(), 2);
    QCOMPARE(m_player->events.first(), u"start Glass"_s);
    // "" is silent; a name that names no sound plays nothing and does not wait.
    m_player->events.clear();
    defaults.setString(u""_s, u"SevicesSuccessSound"_s);
    defaults.setString(u""_s, u"SevicesFaliureSound"_s);
    m_controller->playSuccessSound();
    m_controller->playFailureSound();
    QVERIFY(m_player->events.isEmpty());
    defaults.setString(u"NoSuchSound"_s, u"SevicesFaliureSound"_s);
    timer.restart();
    m_controller->playFailureSound();
    // Below the 120 ms a known sound would last, so any wait for a sound would show. The event
    // list has no stop either, since nothing was started.
    QVERIFY(timer.elapsed() < 100);
    QCOMPARE(m_player->events, (QStringList { u"unknown NoSuchSound"_s }));

    // The desktop's sound theme: a name it lacks plays nothing and is not waited for.
    HXSound::setPlayer(HXSound::themePlayer());
    timer.restart();
    QVERIFY(!HXSound::playAndWait(u"quarl-no-such-sound"_s));
    QVERIFY(timer.elapsed() < 5000);
    // Puts the recording player back for the tests that follow.
    HXSound::setPlayer(m_player);
}

void TestServices::newDatafile()
{
    auto &documents = HXDocumentController::sharedDocumentController();
    QAction *command = m_controller->mainMenu()->action(u"newDatafile:"_s);
    // Cancelled: nothing is made.
    HXActionRouter::sharedRouter().perform(command);
    // The command returns with the sheet still open, so the test can find it and work its buttons
    // itself.
    auto *sheet = HXSheetController::topmostController<NewDatafileSheetController>();
    QVERIFY(sheet);
    sheet->cancel();
    QCOMPARE(documents.documents().size(), 0);
    // Three fields: one window with one empty record and those fields, and the save panel.
    HXActionRouter::sharedRouter().perform(command);
    // Fetched again, because the second command opens a sheet after the first was cancelled.
    sheet = HXSheetController::topmostController<NewDatafileSheetController>();
    for (const QString &name : { u"Name"_s, u"Phone"_s, u"Email"_s }) {
        // Each click appends a field, so the name goes to the last index: 0, 1, then 2. Editing is
        // ended first so that an open editor does not compete with the name set here.
        sheet->insertFieldButton()->click();
        sheet->forceEndEditing();
        sheet->setFieldName(sheet->fieldCount() - 1, name);
    }
    sheet->okay();
    QCOMPARE(documents.documents().size(), 1);
    auto *document = qobject_cast<DatafileDocument *>(documents.documents().first());
    QCOMPARE(document->settings()->fields().size(), 3);
    // The second field must be the second one entered, which shows that the order of the sheet is
    // kept.
    QCOMPARE(document->settings()->fields().at(1).toMap().value(u"Name"_s).toString(), u"Phone"_s);
    auto *window = qobject_cast<EditorWindowController *>(document->windowControllers().first());
    QVERIFY(window->window()->isVisible());
    QCOMPARE(window->selectedRecordCount(), 1);
    QVERIFY(EditorWindowController::isEmpty(window->currentRecord().get()));
    // init() emptied the list and the cancelled sheet asked for no file, so the one panel belongs
    // to the new datafile.
    QCOMPARE(m_panels.size(), 1);
    // The cancelled save panel leaves the untitled datafile open.
    QVERIFY(document->fileName().isEmpty());
    QVERIFY(!document->openedReadOnly());
}

void TestServices::menuEnabling()
{
    MainMenu *menu = m_controller->mainMenu();
    auto &router = HXActionRouter::sharedRouter();
    // The enabled states are worked out on validation, so they are refreshed before being read,
    // here with no datafile open and again below with one in front.
    router.validateAll();
    QVERIFY(!menu->action(u"startFindAndReplace:"_s)->isEnabled());
    QVERIFY(menu->action(u"startMultiFileFind:"_s)->isEnabled());
    QVERIFY(menu->action(u"newDatafile:"_s)->isEnabled());
    QVERIFY(menu->action(u"editDatafileHotKeys:"_s)->isEnabled());
    QVERIFY(menu->action(u"enterWhatsThisMode:"_s)->isEnabled());
    QCOMPARE(menu->action(u"enterWhatsThisMode:"_s)->shortcut(), QKeySequence(u"Shift+F1"_s));
    HXDocument *document = HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(
        copyFixture(u"M.qmx"_s), true);
    QWidget *window = document->windowControllers().first()->window();
    window->activateWindow();
    // The window system activates a window some time after the request. Validating before that
    // would still see no active datafile window.
    QTRY_COMPARE(QApplication::activeWindow(), window);
    router.validateAll();
    QVERIFY(menu->action(u"startFindAndReplace:"_s)->isEnabled());
    QVERIFY(menu->action(u"startMultiFileFind:"_s)->isEnabled());
}

void TestServices::progressSheet()
{
    m_controller->startIndeterminateProgressPanel(u"Converting…"_s);
    QDialog *panel = m_controller->progressPanel();
    QVERIFY(panel && panel->isVisible());
    QCOMPARE(panel->windowModality(), Qt::ApplicationModal);
    int paints = 0;
    // A local class cannot reach the function's local variables, so the counter is handed over as
    // a pointer. Returning false from the filter lets the label handle its events, so it is really
    // painted.
    struct PaintCounter : QObject
    {
        int *count;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter;
    counter.count = &paints;
    m_controller->progressMessage()->installEventFilter(&counter);
    for (int i = 1; i <= 3; ++i) {
        // The event loop does not run between this reading and the check, so a higher count can
        // come only from painting inside incrementProgressPanel().
        const int before = paints;
        m_controller->incrementProgressPanel(u"File %1"_s.arg(i));
        QCOMPARE(m_controller->progressMessage()->text(), u"File %1"_s.arg(i));
        QVERIFY(paints > before); // painted at once, without returning to the event loop
    }
    m_controller->endIndeterminateProgressPanel();
    // The panel is read after the end call, so ending must hide it at once and must not delete it
    // there and then.
    QVERIFY(!panel->isVisible());
}

// A private session bus of its own, so that the real name can be taken and nothing else is reached.
QUARL_TEST_MAIN_ON_PRIVATE_BUS(TestServices, HXApplication)

#include "tst_services.moc"
