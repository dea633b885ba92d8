/*
 * Runs the main controller through launch, menus, command routing, window handling and the ways to
 * quit, and checks the help book and desktop files against it. Most tests store their settings and
 * then call launch(), which builds a new controller and takes it through init, delegate and
 * finishLaunching in that order. NoteDocument gives them documents to open and close, Recorder
 * notes which responder ran a command, and HelpLauncher receives help addresses. The defaults, the
 * alert hook and the static lists outlive a test, so cleanup() resets them and takes the
 * controller apart.
 */
#include "app/MainController.h"
#include "app/MainMenu.h"
#include "controllers/HXActionRouter.h"
#include "controllers/HXApplication.h"
#include "controllers/HXConfirmationController.h"
#include "controllers/HXDocument.h"
#include "controllers/HXDocumentController.h"
#include "controllers/HXPreferencesController.h"
#include "controllers/HXSound.h"
#include "controllers/HXUpdateController.h"
#include "platform/HXBundle.h"
#include "platform/HXClock.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"
#include "Mnemonics.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QDesktopServices>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWhatsThis>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>

namespace {

// A plain-text document with one window, enough to open files, mark changes and close windows.
class NoteWindowController : public HXWindowController
{
public:
    NoteWindowController()
    {
        auto *window = new QMainWindow;
        window->setCentralWidget(new QLineEdit(window));
        setWindow(window);
    }
    // Filled by the windows of all notes in closing order. It is static because a test cannot ask
    // a window that is already gone; cleanup() empties it.
    static inline QStringList closed;

protected:
    // Reached through the window's own closing steps, so an entry proves that those ran. A
    // controller without a document adds an empty string.
    void windowWillClose() override { closed.append(document() ? document()->fileName() : QString()); }
};

class NoteDocument : public HXDocument
{
public:
    // The content is ignored; being able to open the file is all that counts. On failure the
    // system's error text is handed back, which is how a missing file becomes a failed open in
    // launchReportsFilesThatCannotBeOpened().
    bool readFromFile(const QString &path, const QString &, QString *error) override
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = file.errorString();
            return false;
        }
        return true;
    }
    // Reports success without touching the disk, so saving a note never changes the test's files.
    bool writeToFile(const QString &, const QString &, QString *) override { return true; }
    void makeWindowControllers() override { addWindowController(new NoteWindowController); }
};

// The responder of a test window or view: takes "testCommand:" and records who ran it.
class Recorder : public HXResponder
{
public:
    explicit Recorder(QString name, bool enabled = true)
        : m_name(std::move(name))
        , m_enabled(enabled)
    {
        // The handler keeps a pointer to this object. A Recorder set as a responder must therefore
        // be taken out of the router before it goes out of scope.
        addActionHandler(QStringLiteral("testCommand:"), [this](QAction *) { ran.append(m_name); });
    }
    // One fixed answer for whatever command is asked about; false lets a test play a responder
    // that takes a command but refuses it for now.
    bool validateUserInterfaceItem(QAction *) override { return m_enabled; }
    static inline QStringList ran;

private:
    QString m_name;
    bool m_enabled;
};

// Writes a small note and returns its path, ready to pass to launch(). An existing file of that
// name is overwritten, so several tests can use "a.note". The file is closed as the function
// returns.
QString writeNote(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("note\n");
    return path;
}

QStringList strings(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *s : list)
        result.append(QString::fromUtf8(s));
    return result;
}

HXApplication *app()
{
    return HXApplication::sharedApplication();
}

} // namespace

class TestMainController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void startUpOrder();
    void launchReportsFilesThatCannotBeOpened();
    void registeredDefaults_data();
    void registeredDefaults();
    void dialMenu_data();
    void dialMenu();
    void dialKeyDialsWithTheFirstDefaultSet();

    void quitWithoutQuestion();
    void closeInTheMenuWindowDoesNotQuit();
    void quitBeforeLaunchFinishedAsksNothing();
    void quitConfirmation_data();
    void quitConfirmation();
    void unsavedDocumentsAreReviewed_data();
    void unsavedDocumentsAreReviewed();
    void signalQuitsAndRemovesLockFiles_data();
    void signalQuitsAndRemovesLockFiles();
    void quitAfterLastDatafileWindow_data();
    void quitAfterLastDatafileWindow();

    void menusAndShortcuts();
    void standardShortcuts_data();
    void standardShortcuts();
    void helpBookListsEveryShortcut();
    void helpBookPagesAndLinks();
    void helpWithoutLauncherSaysSo();
    void whatsThisOpensTheHelpBook();
    void helpBookDescribesEveryMenuCommand();
    void helpBookSpeaksOfThisDesktop();
    void desktopEntryAndDatafileType();
    void commandsGoThroughTheResponderChain_data();
    void commandsGoThroughTheResponderChain();
    void activationRestoresFirstMinimisedWindow();
    void windowMenuListsTheWindows();
    void oldDatafilesImport_data();
    void oldDatafilesImport();

private:
    MainController *launch(const QStringList &files = {});
    QList<HXConfirmationController *> shownConfirmations() const;

    // Owned here rather than by the test function, so that cleanup() can detach the controller
    // from the application before it is destroyed, even after a failed check.
    std::unique_ptr<MainController> m_controller;
    // One folder for the whole run: files stay between tests, so a test that needs a missing file
    // has to use a name nobody writes.
    QTemporaryDir m_dir;
};

void TestMainController::initTestCase()
{
    QVERIFY(app());
    app()->installSignalHandlers(); // the test runner took the signals over
    // Ties the extension "note" to NoteDocument, so that the application can open such files given
    // at launch like its own documents.
    HXDocumentController::sharedDocumentController().registerDocumentType(
        QStringLiteral("Note"), QStringLiteral("note"), [] { return new NoteDocument; });
    // The clock is fixed, so that the stored quit date can be compared for equality in
    // quitWithoutQuestion().
    HXClock::setNow(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC));
}

// The order matters: the delegate has to be in place before finishLaunching(), or the launch would
// not reach this controller. Tests that look at an earlier stage do these steps by hand. The
// returned pointer is borrowed; m_controller keeps ownership.
MainController *TestMainController::launch(const QStringList &files)
{
    m_controller = std::make_unique<MainController>();
    m_controller->init();
    app()->setDelegate(m_controller.get());
    app()->finishLaunching(files);
    return m_controller.get();
}

// The quit command does not hand its question back, so it is searched for among the top-level
// windows. Hidden ones are left out, as an answered question may still exist for a while.
QList<HXConfirmationController *> TestMainController::shownConfirmations() const
{
    QList<HXConfirmationController *> shown;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *c = qobject_cast<HXConfirmationController *>(w); c && c->isVisible())
            shown.append(c);
    return shown;
}

void TestMainController::cleanup()
{
    // The hook goes first. It can refer to locals of the test that has just ended, and closing the
    // documents must not call it any more.
    HXDocumentController::setAlertHook({});
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    // A question still open after a failed check is answered No, so it neither quits nor blocks
    // the next test with its modal window.
    for (HXConfirmationController *c : shownConfirmations())
        c->noButtonHit();
    // The application is told to forget the controller before it is destroyed; the other order
    // would leave it holding a dangling pointer.
    app()->setDelegate(nullptr);
    m_controller.reset();
    auto &defaults = HXUserDefaults::standardUserDefaults();
    // DialingSetList is on the list although not each test sets it: the launch itself stores the
    // default sets when there are none.
    for (const char *key : { "SharedConfirmQuit", "SharedQuitDate", "GeneralQuitAfterLastFile", "DialingSetList" })
        defaults.removeObjectForKey(QString::fromLatin1(key));
    NoteWindowController::closed.clear();
    Recorder::ran.clear();
    QTest::qWait(1); // let queued deletions and checks run
}

void TestMainController::startUpOrder()
{
    auto &defaults = HXUserDefaults::standardUserDefaults();
    // With no stored level the controller has to write one while it is created. That write is the
    // first event expected below.
    defaults.removeObjectForKey(QStringLiteral("SoftwareUpdateDefaultLevel"));
    const QString file = writeNote(m_dir, QStringLiteral("launch.note"));

    // Each event with what was registered at that moment: the shared defaults (S), the update
    // defaults (U), the application's defaults (A), and whether the launch had finished (F).
    QStringList events;
    MainController *controller = nullptr;
    // For example "SUA-" means that all three groups of defaults are registered and the launch is
    // not finished. The pointer is tested first, because events can arrive while the controller is
    // still being created and the variable is null.
    auto state = [&] {
        const QVariantMap registered = defaults.registeredDefaults();
        QString s;
        s += registered.contains(QStringLiteral("SharedConfirmQuit")) ? u'S' : u'-';
        s += registered.contains(QStringLiteral("SoftwareUpdateMode")) ? u'U' : u'-';
        s += registered.contains(QStringLiteral("DatafilesFolderPath")) ? u'A' : u'-';
        s += controller && controller->fullyStarted() ? u'F' : u'-';
        return s;
    };
    HXNotificationCenter::defaultCenter().addObserver(
        this, HXUserDefaults::DidChangeNotification, nullptr, [&](const HXNotification &n) {
            // Records the key of each changed default. The whole list is compared later, so an
            // additional write during the launch fails the test just as a wrong order does.
            events.append(n.userInfo.value(QStringLiteral("Key")).toString() + QLatin1Char(' ') + state());
        });
    auto added = connect(&HXDocumentController::sharedDocumentController(), &HXDocumentController::documentAdded, this,
        [&](HXDocument *d) { events.append(QFileInfo(d->fileName()).fileName() + u' ' + state()); });

    // Done step by step instead of through launch(), so that the local pointer is set as soon as
    // the controller exists and state() can ask it.
    m_controller = std::make_unique<MainController>();
    controller = m_controller.get();
    controller->init();
    app()->setDelegate(controller);
    app()->finishLaunching({ file });
    // Observer and connection refer to locals of this function. They are removed before the first
    // check, since a failing check returns at once.
    HXNotificationCenter::defaultCenter().removeObserver(this);
    disconnect(added);

    const QStringList expected = {
        QStringLiteral("SoftwareUpdateDefaultLevel S---"), // creation: shared defaults, then the update defaults
        QStringLiteral("launch.note SUA-"), // the named file: after the defaults, before the launch steps
        QStringLiteral("DialingSetList SUA-"), // a launch step: the Dial menu stores its sets
    };
    QCOMPARE(events, expected);
    QVERIFY(controller->fullyStarted());
    QCOMPARE(HXSharedController::mainController(), controller);

    // The first automatic update check is armed for 60 seconds after launch.
    QTimer *timer = HXUpdateController::sharedUpdateController().pendingTimer();
    QVERIFY(timer && timer->isActive());
    // Time has passed since the timer was started, so up to two seconds of difference from 60000
    // ms are allowed.
    QVERIFY(qAbs(timer->remainingTime() - 60000) < 2000);

    // No untitled document: only the named file is open, and the menu window waits for its count.
    QCOMPARE(HXDocumentController::sharedDocumentController().documents().size(), 1);
}

void TestMainController::launchReportsFilesThatCannotBeOpened()
{
    QList<HXAlertRequest> alerts;
    // Takes the place of the alert window. The result is the index of the pressed button, here 0
    // for the single OK.
    HXDocumentController::setAlertHook([&](const HXAlertRequest &request) {
        alerts.append(request);
        return 0;
    });
    // The first file was never written and fails to open. It is named before the good one, so the
    // test also shows that a failure does not stop the files after it.
    MainController *controller
        = launch({ m_dir.filePath(QStringLiteral("gone.note")), writeNote(m_dir, QStringLiteral("here.note")) });
    // Reported as the Open command reports it; the other file opens and the launch goes on.
    QCOMPARE(alerts.size(), 1);
    QCOMPARE(alerts.first().messageText, QStringLiteral("The document “gone.note” could not be opened."));
    QVERIFY(!alerts.first().informativeText.isEmpty());
    QCOMPARE(alerts.first().buttons, QStringList { QStringLiteral("OK") });
    QCOMPARE(HXDocumentController::sharedDocumentController().documents().size(), 1);
    QVERIFY(controller->fullyStarted());
}

void TestMainController::registeredDefaults_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    const QString empty = QStringLiteral("");
    const QVariantMap table = {
        { QStringLiteral("DatafilesFolderPath"), QStringLiteral("~/Documents/Quarl/Quarl 3 Datafiles") },
        { QStringLiteral("ModemStartCallsString"), QStringLiteral("atdt") },
        { QStringLiteral("ModemEndCallsString"), QStringLiteral("ath") },
        { QStringLiteral("PhoneNumberBracket"), QStringLiteral("\\") },
        { QStringLiteral("PreferredServicesDatafilePath"), empty },
        { QStringLiteral("PreferredServicesDatafilePathForURLs"), empty },
        { QStringLiteral("SevicesSuccessSound"), empty },
        { QStringLiteral("SevicesFaliureSound"), empty },
        { QStringLiteral("ModemPreferredName"), empty },
        { QStringLiteral("ModemPreferredPath"), empty },
        { QStringLiteral("MobileMeUserName"), empty },
        { QStringLiteral("MobileMePassword"), empty },
        { QStringLiteral("SaveMobileMePassword"), false },
        { QStringLiteral("OnlineDiskHost"), empty },
        { QStringLiteral("OnlineDiskCAFiles"), QVariantList() },
        { QStringLiteral("UsePhoneNumberBracket"), false },
        { QStringLiteral("ShowNowDialing"), false },
        { QStringLiteral("ModemDialingDelayTicks"), qint64(125) },
        { QStringLiteral("AutoOpenDatafilePaths"), QVariantList() },
        { QStringLiteral("EditorSplitHeight"), qint64(150) },
        { QStringLiteral("EditorMode"), QStringLiteral("List") },
        { QStringLiteral("GeneralCaseSensitiveSearch"), false },
        { QStringLiteral("GeneralHighlightFindField"), true },
        { QStringLiteral("GeneralHighlightFieldText"), true },
        { QStringLiteral("GeneralUseAlternatingColors"), false },
        { QStringLiteral("GeneralQuitAfterLastFile"), false },
        { QStringLiteral("GeneralTimeInDateStamp"), true },
        { QStringLiteral("GeneralShowSecondsInTimeStamp"), false },
        { QStringLiteral("GeneralSpellCheckerOff"), false },
        { QStringLiteral("GeneralLeaveTextSelected"), false },
        { QStringLiteral("GeneralDateTimeFormat"), qint64(1) },
        { QStringLiteral("DefaultSynchMethod"), qint64(1) },
        { QStringLiteral("DefaultFieldsFontSize"), qint64(12) },
        { QStringLiteral("DefaultFieldsFontName"), QStringLiteral("Helvetica") },
        { QStringLiteral("DefaultFindBoxFontSize"), qint64(12) },
        { QStringLiteral("DefaultFindBoxFontName"), QStringLiteral("Helvetica") },
        { QStringLiteral("DefaultTextFontSize"), qint64(12) },
        { QStringLiteral("DefaultTextFontName"), QStringLiteral("Helvetica") },
        { QStringLiteral("SharedConfirmQuit"), false },
        { QStringLiteral("SoftwareUpdateMode"), qint64(1) },
        { QStringLiteral("SoftwareUpdateFrequency"), qint64(1) },
        { QStringLiteral("SoftwareUpdateStatus"), qint64(0) },
        // The build's version "3.0.0" is not 4 characters long: a pre-release build, level 1.
        { QStringLiteral("SoftwareUpdateLevel"), qint64(1) },
    };
    // A map keeps one entry per key, so a key entered twice would silently shorten the table. The
    // fixed count shows this, and reminds whoever adds a default to adjust it.
    QCOMPARE(table.size(), 43);
    // One row per key, named after it, so that a failure points straight at the setting.
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.key() << it.value();
}

void TestMainController::registeredDefaults()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    launch();
    // Read from the registered defaults and not through the normal lookup, where a stored value
    // would hide the registered one. A key that was not registered gives an invalid value, whose
    // type already fails the next check.
    const QVariant registered = HXUserDefaults::standardUserDefaults().registeredDefaults().value(key);
    QCOMPARE(registered.typeId(), value.typeId()); // a bool stays a bool, an integer an integer
    QCOMPARE(registered, value);
}

void TestMainController::dialMenu_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("shortcuts");

    // The invalid variant says that no sets are stored, the case in which the launch creates
    // "Basic" and "Long Distance" itself.
    QTest::newRow("none stored: the two default sets")
        << QVariant() << strings({ "Basic", "Long Distance" }) << strings({ "Ctrl+D", "" });
    auto set = [](const char *name, bool isDefault) {
        return QVariantMap { { QStringLiteral("SetName"), QString::fromLatin1(name) },
            { QStringLiteral("Prefix"), QString() }, { QStringLiteral("Suffix"), QString() },
            { QStringLiteral("IsDefault"), isDefault } };
    };
    QTest::newRow("second of three is the default")
        << QVariant(QVariantList { set("Home", false), set("Office", true), set("Abroad", false) })
        << strings({ "Home", "Office", "Abroad" }) << strings({ "", "Ctrl+D", "" });
    // Ctrl+D is bound once, to the first default set; the second only shows the key.
    QTest::newRow("two default sets")
        << QVariant(QVariantList { set("Home", true), set("Office", true) })
        << strings({ "Home", "Office\tCtrl+D" }) << strings({ "Ctrl+D", "" });
}

void TestMainController::dialMenu()
{
    QFETCH(QVariant, stored);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, shortcuts);
    auto &defaults = HXUserDefaults::standardUserDefaults();
    defaults.setObject(stored, QStringLiteral("DialingSetList"));
    MainController *controller = launch();
    // Only where nothing was stored: the launch must have written its two sets back, the first as
    // the default and the second with the prefix "1".
    if (!stored.isValid()) {
        const QVariantList sets = defaults.arrayForKey(QStringLiteral("DialingSetList"));
        QCOMPARE(sets.size(), 2);
        QCOMPARE(sets.at(1).toMap().value(QStringLiteral("Prefix")), QVariant(QStringLiteral("1")));
        QCOMPARE(sets.at(0).toMap().value(QStringLiteral("IsDefault")), QVariant(true));
    }
    // A second rebuild (the "DialingSetChanged" notification) replaces the items, never adds to them.
    HXNotificationCenter::defaultCenter().post(QStringLiteral("DialingSetChanged"));
    // Fetched after the notification, because the rebuild replaces the actions and earlier
    // pointers would no longer be good.
    const auto items = controller->dialMenu()->actions();
    QCOMPARE(items.size(), titles.size());
    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(items.at(i)->text(), titles.at(i));
        QCOMPARE(items.at(i)->shortcut().toString(), shortcuts.at(i));
        QCOMPARE(items.at(i)->objectName(), QStringLiteral("dialPhone:"));
        // All items share the command name dialPhone:, so the index in the item's data is what
        // tells the dialer which set was chosen.
        QCOMPARE(items.at(i)->data().toInt(), i);
    }
}

void TestMainController::dialKeyDialsWithTheFirstDefaultSet()
{
    auto set = [](const char *name, bool isDefault) {
        return QVariantMap { { QStringLiteral("SetName"), QString::fromLatin1(name) },
            { QStringLiteral("IsDefault"), isDefault } };
    };
    // Two sets are marked as default, at index 1 and 2. The key must go to the first of them, so a
    // single press has to record exactly { 1 }.
    HXUserDefaults::standardUserDefaults().setObject(
        QVariantList { set("Home", false), set("Office", true), set("Abroad", true) },
        QStringLiteral("DialingSetList"));
    launch();
    QWidget *menuWindow = m_controller->applicationWindow();
    QApplication::setActiveWindow(menuWindow);
    // Key shortcuts reach the menus through the active window, so the press waits until the window
    // really is active.
    QVERIFY(QTest::qWaitForWindowActive(menuWindow));
    // A stand-in for the dialer: the window takes dialPhone: and records the set it was sent with.
    struct Dialer : HXResponder
    {
        QList<int> tags;
        Dialer()
        {
            addActionHandler(QStringLiteral("dialPhone:"), [this](QAction *sender) { tags.append(sender->data().toInt()); });
        }
    } dialer;
    HXActionRouter::sharedRouter().setResponder(menuWindow, &dialer);
    QTest::keyClick(menuWindow, Qt::Key_D, Qt::ControlModifier);
    // Cleared before the check, which may return early; the dialer is a local and the router would
    // otherwise keep its address.
    HXActionRouter::sharedRouter().setResponder(menuWindow, nullptr);
    QCOMPARE(dialer.tags, QList<int> { 1 });
}

void TestMainController::quitWithoutQuestion()
{
    launch();
    // The count runs on through the whole process, so tests compare it with its value just before
    // the quit and never with a fixed number.
    const int before = app()->terminationCount();
    // Ctrl+Q in the window that carries the menus, as a user would press it.
    QWidget *menuWindow = m_controller->applicationWindow();
    QVERIFY(menuWindow->isVisible());
    QApplication::setActiveWindow(menuWindow);
    QTest::keyClick(menuWindow, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(app()->terminationCount(), before + 1);
    QVERIFY(shownConfirmations().isEmpty());
    // Equal to the second, since initTestCase() stopped the clock.
    QCOMPARE(HXUserDefaults::standardUserDefaults().dateForKey(QStringLiteral("SharedQuitDate")), HXClock::now());
}

void TestMainController::closeInTheMenuWindowDoesNotQuit()
{
    launch();
    const int before = app()->terminationCount();
    QWidget *menuWindow = m_controller->applicationWindow();
    QApplication::setActiveWindow(menuWindow);
    QVERIFY(QTest::qWaitForWindowActive(menuWindow));
    // Nothing to close there: Ctrl+W pressed once too often after the last datafile keeps the program.
    QAction *close = m_controller->mainMenu()->action(QStringLiteral("performClose:"));
    // With no document window nothing takes performClose:, so the command is refused. The key
    // press below has to have the same result as this direct question.
    QVERIFY(!HXActionRouter::sharedRouter().validate(close));
    QTest::keyClick(menuWindow, Qt::Key_W, Qt::ControlModifier);
    QTest::qWait(1);
    QCOMPARE(app()->terminationCount(), before);
    QVERIFY(menuWindow->isVisible());
    // Its own close button still quits, through the quit steps.
    menuWindow->close();
    // Closing leads to the quit by way of the event loop, so the count is polled instead of read
    // once.
    QTRY_COMPARE(app()->terminationCount(), before + 1);
}

void TestMainController::quitBeforeLaunchFinishedAsksNothing()
{
    // The question is switched on, so its absence below can only come from the launch not being
    // finished. For that reason finishLaunching() is left out here and launch() is not used.
    HXUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("SharedConfirmQuit"));
    m_controller = std::make_unique<MainController>();
    m_controller->init();
    app()->setDelegate(m_controller.get());
    const int before = app()->terminationCount();
    app()->terminate();
    QCOMPARE(app()->terminationCount(), before + 1);
    QVERIFY(shownConfirmations().isEmpty());
    // A quit at this stage counts as a termination but leaves no quit date behind.
    QVERIFY(!HXUserDefaults::standardUserDefaults().objectForKey(QStringLiteral("SharedQuitDate")).isValid());
}

void TestMainController::quitConfirmation_data()
{
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<bool>("tickDontAsk");
    QTest::newRow("yes") << true << false;
    QTest::newRow("no: keeps running") << false << false;
    // Ticking the box turns the question off for later quits; it does not answer the one on
    // screen. The last two rows check this with either answer.
    QTest::newRow("don't ask again, then no") << false << true;
    QTest::newRow("don't ask again, then yes") << true << true;
}

void TestMainController::quitConfirmation()
{
    QFETCH(bool, answerYes);
    QFETCH(bool, tickDontAsk);
    auto &defaults = HXUserDefaults::standardUserDefaults();
    defaults.setBool(true, QStringLiteral("SharedConfirmQuit"));
    launch();
    const int before = app()->terminationCount();
    // No menu was opened, so the enabled states are refreshed first; triggering a disabled action
    // has no effect.
    HXActionRouter::sharedRouter().validateAll();
    m_controller->mainMenu()->action(QStringLiteral("quit:"))->trigger();

    const auto shown = shownConfirmations();
    QCOMPARE(shown.size(), 1);
    HXConfirmationController *question = shown.first();
    QCOMPARE(question->titleStat->text(), QStringLiteral("Are you sure you want to quit Quarl?"));
    QCOMPARE(question->messageStat->text(), QStringLiteral("The preference to confirm quitting was enabled."));
    QCOMPARE(question->windowModality(), Qt::ApplicationModal); // no window: a window of its own
    QVERIFY(question->dontAskAgainCheck);
    if (tickDontAsk) {
        question->dontAskAgainCheck->click();
        // Stored and written at once, before the question is answered.
        QCOMPARE(defaults.objectForKey(QStringLiteral("SharedConfirmQuit")), QVariant(qint64(0)));
        // Reads the file itself, because the value in memory alone would not show that it was
        // written before the answer.
        QCOMPARE(HXPropertyList::readFile(defaults.storePath()).toMap().value(QStringLiteral("SharedConfirmQuit")),
            QVariant(qint64(0)));
    }
    QTest::mouseClick(answerYes ? question->yesButton : question->noButton, Qt::LeftButton);
    QCOMPARE(app()->terminationCount(), before + (answerYes ? 1 : 0));
    // The date belongs to a quit that goes through. After No it must still be missing.
    QCOMPARE(defaults.objectForKey(QStringLiteral("SharedQuitDate")).isValid(), answerYes);
    // Also after No: a refused quit must not leave the application in its terminating state.
    QVERIFY(!app()->isTerminating());

    // With the box ticked the next Quit asks nothing.
    if (tickDontAsk) {
        app()->terminate();
        QVERIFY(shownConfirmations().isEmpty());
        // Counted from the same starting value: after Yes this is the second quit (before + 2),
        // after No the first (before + 1).
        QCOMPARE(app()->terminationCount(), before + (answerYes ? 2 : 1));
    }
}

void TestMainController::unsavedDocumentsAreReviewed_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("quits");
    QTest::newRow("Cancel keeps the program running") << "Cancel" << false;
    QTest::newRow("Don't Save quits") << "Don't Save" << true;
}

void TestMainController::unsavedDocumentsAreReviewed()
{
    QFETCH(QString, answer);
    QFETCH(bool, quits);
    const QString edited = writeNote(m_dir, QStringLiteral("edited.note"));
    const QString plain = writeNote(m_dir, QStringLiteral("plain.note"));
    const QString lockFile = m_dir.filePath(QStringLiteral("edited.lock"));
    QFile(lockFile).open(QIODevice::WriteOnly);
    launch({ edited, plain });
    auto &documents = HXDocumentController::sharedDocumentController();
    QCOMPARE(documents.documents().size(), 2);
    // Just the first of the two notes gets an unsaved change, so one question is expected and it
    // must name edited.note.
    documents.documents().first()->updateChangeCount(HXDocument::ChangeDone);
    // The file was made above; this call hands it to the application, which then removes it when a
    // quit is confirmed.
    app()->holdLockFile(lockFile);

    QStringList asked;
    HXDocumentController::setAlertHook([&](const HXAlertRequest &request) {
        asked.append(request.messageText);
        // Presses the button that carries the row's text by returning its index in the request, so
        // the test does not depend on the order of the buttons.
        return int(request.buttons.indexOf(answer));
    });
    const int before = app()->terminationCount();
    app()->terminate();

    QCOMPARE(asked.size(), 1); // only the document with unsaved changes is asked about
    QVERIFY(asked.first().contains(QStringLiteral("edited.note")));
    QCOMPARE(app()->terminationCount(), before + (quits ? 1 : 0));
    QCOMPARE(documents.documents().size(), quits ? 0 : 2);
    // A confirmed quit closes every window through its own closing steps; the lock files go with it.
    QCOMPARE(NoteWindowController::closed.size(), quits ? 2 : 0);
    // After Cancel the program goes on working, so its lock file has to stay; after Don't Save it
    // must be gone.
    QCOMPARE(QFileInfo::exists(lockFile), !quits);
    // In the Cancel case the application still holds the file. Releasing it keeps later tests'
    // quits from dealing with it.
    app()->releaseLockFile(lockFile);
}

void TestMainController::signalQuitsAndRemovesLockFiles_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT: Ctrl+C in the terminal") << int(SIGINT);
    QTest::newRow("SIGHUP: the terminal closed") << int(SIGHUP);
}

void TestMainController::signalQuitsAndRemovesLockFiles()
{
    // The signal is raised for real in this process. The handlers installed in initTestCase() are
    // what keep it from ending the test run.
    QFETCH(int, signalNumber);
    launch();
    const QString lockFile = m_dir.filePath(QStringLiteral("shared.lock"));
    QFile(lockFile).open(QIODevice::WriteOnly);
    app()->holdLockFile(lockFile);
    const int before = app()->terminationCount();
    ::raise(signalNumber);
    // The quit may follow only once the event loop runs, so it is waited for.
    QTRY_COMPARE(app()->terminationCount(), before + 1);
    QVERIFY(!QFileInfo::exists(lockFile));
}

// The program quits only when all three conditions meet: the setting is on, the last datafile is
// closing and no other window is open. Each of the other rows breaks one of them.
void TestMainController::quitAfterLastDatafileWindow_data()
{
    QTest::addColumn<bool>("setting");
    QTest::addColumn<bool>("lastDatafileClosing");
    QTest::addColumn<bool>("otherWindowOpen");
    QTest::addColumn<bool>("quits");
    QTest::newRow("setting on: quits") << true << true << false << true;
    QTest::newRow("setting off: keeps running") << false << true << false << false;
    QTest::newRow("count not at 0") << true << false << false << false;
    QTest::newRow("another window still open") << true << true << true << false;
}

void TestMainController::quitAfterLastDatafileWindow()
{
    QFETCH(bool, setting);
    QFETCH(bool, lastDatafileClosing);
    QFETCH(bool, otherWindowOpen);
    QFETCH(bool, quits);
    HXUserDefaults::standardUserDefaults().setBool(setting, QStringLiteral("GeneralQuitAfterLastFile"));
    launch({ writeNote(m_dir, QStringLiteral("last.note")) });
    QWidget *menuWindow = m_controller->applicationWindow();
    menuWindow->show(); // the menu window never counts as a window here
    QWidget other;
    if (otherWindowOpen)
        other.show();
    HXDocument *document = HXDocumentController::sharedDocumentController().documents().first();
    QWidget *window = document->windowControllers().first()->window();
    QVERIFY(window->isVisible());
    const int before = app()->terminationCount();

    // Set by hand, because the window closed here belongs to a note and not to a datafile.
    m_controller->setLastDatafileClosing(lastDatafileClosing);
    window->close();
    // Three of the rows expect that nothing happens, which cannot be polled for. A fixed wait
    // gives a wrong quit time to show itself.
    QTest::qWait(20);
    QCOMPARE(app()->terminationCount(), before + (quits ? 1 : 0));
    if (otherWindowOpen) {
        // The question comes again when the last of the other windows closes.
        other.close();
        // The setting and the flag are still on from before, so closing the last window in the way
        // is enough to quit.
        QTRY_COMPARE(app()->terminationCount(), before + 1);
    }
}

void TestMainController::menusAndShortcuts()
{
    MainController *controller = launch();
    auto *menuWindow = qobject_cast<QMainWindow *>(controller->applicationWindow());
    QVERIFY(menuWindow);
    QStringList titles;
    // The ampersands that mark mnemonics are taken out, so the titles compare as the user reads
    // them.
    for (QAction *menu : menuWindow->menuBar()->actions())
        titles.append(menu->text().remove(u'&'));
    QCOMPARE(titles, (strings({ "File", "Edit", "Fields", "Datafiles", "Dial", "Window", "Help" })));

    MainMenu *menus = controller->mainMenu();
    QAction *quit = menus->action(QStringLiteral("quit:"));
    QCOMPARE(quit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    QCOMPARE(quit->shortcutContext(), Qt::ApplicationShortcut);
    QVERIFY(menus->fileMenu()->actions().contains(quit));
    QVERIFY(menus->editMenu()->actions().contains(menus->action(QStringLiteral("showPreferences:"))));
    // No key is bound twice: Qt would then run neither command.
    QHash<QKeySequence, QString> bound;
    // Maps each key to the command that first claimed it, so a failure names both the key and its
    // owner. The dial items come from the controller because MainMenu's own list is joined with
    // them here.
    for (QAction *action : menus->actions() + controller->dialMenu()->actions())
        for (const QKeySequence &key : action->shortcuts()) {
            QVERIFY2(!bound.contains(key), qPrintable(key.toString() + u' ' + bound.value(key)));
            bound.insert(key, action->objectName());
        }

    // Every Export item has a mnemonic of its own.
    QMenu *exportMenu = nullptr;
    // The submenu is recognised by a command inside it and not by its title, which may change.
    for (QAction *item : menus->fileMenu()->actions())
        if (item->menu() && item->menu()->actions().contains(menus->action(QStringLiteral("exportAsTextFile:"))))
            exportMenu = item->menu();
    QVERIFY(exportMenu);
    QStringList exportItems;
    for (QAction *item : exportMenu->actions())
        if (!item->isSeparator())
            exportItems.append(item->text());
    // The helper returns a description of the fault, or an empty text when there is none, so it
    // serves as both test and message.
    QVERIFY2(TestSupport::mnemonicFault(exportItems).isEmpty(), qPrintable(TestSupport::mnemonicFault(exportItems)));

    // A new top-level window shows the same menus in its own bar.
    QMainWindow other;
    other.show();
    // The window was given no menus by this test; showing it is enough to fill its bar. The menus
    // are shared, so the first entry is the very same QMenu object as in the menu window.
    QCOMPARE(other.menuBar()->actions().size(), 7);
    QCOMPARE(other.menuBar()->actions().first()->menu(), menus->fileMenu());

    // A window's commands are disabled without one; New Datafile works without any window; Find and
    // Replace follows the datafile count.
    emit menus->editMenu()->aboutToShow();
    // Emitted by hand in place of opening the menu, which is when the enabled states are brought
    // up to date.
    emit menus->fileMenu()->aboutToShow();
    QVERIFY(!menus->action(QStringLiteral("addRecord:"))->isEnabled());
    QVERIFY(menus->action(QStringLiteral("newDatafile:"))->isEnabled());
    QVERIFY(menus->action(QStringLiteral("quit:"))->isEnabled());
    // The Help items work without a window; Check for Updates waits for a check that asks the server.
    emit menus->helpMenu()->aboutToShow();
    QVERIFY(menus->action(QStringLiteral("helpGuide:"))->isEnabled());
    QVERIFY(menus->action(QStringLiteral("helpEmail:"))->isEnabled());
    QCOMPARE(menus->action(QStringLiteral("checkForUpdates:"))->isEnabled(), HXUpdateController::checksTheServer());
    QAction *findAndReplace = menus->action(QStringLiteral("startFindAndReplace:"));
    QVERIFY(!findAndReplace->isEnabled());
    // Asks the controller directly, as the answer depends on its count of open datafiles: false at
    // 0, true at 1. The count is set back to 0 afterwards.
    QVERIFY(!controller->validateMenuItem(findAndReplace));
    controller->setOpenDatafileCount(1);
    QVERIFY(controller->validateMenuItem(findAndReplace));
    controller->setOpenDatafileCount(0);

    // A command refused at the moment it fires beeps and does nothing.
    const int beeps = HXSound::beepCount();
    // perform() checks the command again itself, so a state that went stale since the last
    // validation cannot run it. It returns false in that case.
    QVERIFY(!HXActionRouter::sharedRouter().perform(menus->action(QStringLiteral("addRecord:"))));
    QCOMPARE(HXSound::beepCount(), beeps + 1);
}

void TestMainController::standardShortcuts_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("standardKey");
    QTest::addColumn<QString>("shown"); // the original's Command key as Ctrl, shown in the menu

    // The standard key travels as an int because that needs no type registration for the column.
    // The row is named after its action.
    const auto row = [](const char *action, QKeySequence::StandardKey key, const char *shown) {
        QTest::newRow(action) << QString::fromLatin1(action) << int(key) << QString::fromLatin1(shown);
    };
    row("newDatafile:", QKeySequence::New, "Ctrl+N");
    row("openDocument:", QKeySequence::Open, "Ctrl+O");
    row("performClose:", QKeySequence::Close, "Ctrl+W");
    row("saveDocument:", QKeySequence::Save, "Ctrl+S");
    row("saveDocumentAs:", QKeySequence::SaveAs, "Ctrl+Shift+S");
    row("printDocument:", QKeySequence::Print, "Ctrl+P");
    row("quit:", QKeySequence::Quit, "Ctrl+Q");
    row("undo:", QKeySequence::Undo, "Ctrl+Z");
    row("redo:", QKeySequence::Redo, "Ctrl+Shift+Z");
    row("cut:", QKeySequence::Cut, "Ctrl+X");
    row("copy:", QKeySequence::Copy, "Ctrl+C");
    row("paste:", QKeySequence::Paste, "Ctrl+V");
    row("selectAll:", QKeySequence::SelectAll, "Ctrl+A");
    row("activateFindBox:", QKeySequence::Find, "Ctrl+F");
    row("searchForwardForFindBoxText:", QKeySequence::FindNext, "Ctrl+G");
    row("searchBackwardForFindBoxText:", QKeySequence::FindPrevious, "Ctrl+Shift+G");
    row("showPreferences:", QKeySequence::Preferences, "Ctrl+,");
    row("goBackOneRecord:", QKeySequence::Back, "Ctrl+[");
    row("goForwardOneRecord:", QKeySequence::Forward, "Ctrl+]");
    row("helpGuide:", QKeySequence::HelpContents, "F1");
}

void TestMainController::standardShortcuts()
{
    QFETCH(QString, action);
    QFETCH(int, standardKey);
    QFETCH(QString, shown);
    MainController *controller = launch();
    QAction *command = controller->mainMenu()->action(action);
    QVERIFY(command);
    // shortcut() is the first key in the action's list and the one a menu displays, so this also
    // fixes the order: Ctrl key first, platform bindings after it.
    QCOMPARE(command->shortcut().toString(QKeySequence::PortableText), shown);
    // The platform's own bindings work as well.
    for (const QKeySequence &binding : QKeySequence::keyBindings(QKeySequence::StandardKey(standardKey)))
        QVERIFY2(command->shortcuts().contains(binding), qPrintable(binding.toString()));
    QCOMPARE(command->shortcutContext(), Qt::ApplicationShortcut);
}

void TestMainController::helpBookListsEveryShortcut()
{
    MainController *controller = launch();
    QFile index(HXBundle::helpBookPath() + QStringLiteral("/index.html"));
    QVERIFY(index.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(index.readAll());
    QList<QAction *> actions = controller->mainMenu()->actions();
    actions += controller->dialMenu()->actions();
    actions += HXPreferencesController::sharedInstance().viewMenu()->actions(); // the preferences window's own
    QStringList keys;
    // Added as a fixed range, since which of these keys are bound depends on the user's files and
    // settings.
    for (int digit = 0; digit <= 9; ++digit)
        keys.append(QStringLiteral("Ctrl+%1").arg(digit)); // the Datafiles menu's hot keys
    int listed = 0;
    for (QAction *action : std::as_const(actions)) {
        // All keys of an action may appear in the pages, but the table needs a row only for the
        // first one.
        for (const QKeySequence &shortcut : action->shortcuts())
            keys.append(shortcut.toString(QKeySequence::PortableText));
        if (action->shortcut().isEmpty())
            continue;
        const QString key = action->shortcut().toString(QKeySequence::PortableText);
        // Beside the item's own title, as the menu shows it; a dial item's title is the dialing set's name.
        QString title = action->text().remove(u'&').replace(QStringLiteral("..."), QStringLiteral("&hellip;"));
        // For Quit the page must hold a table row with the title in one cell and Ctrl+Q in the
        // next. Dial items are looked up by key alone, because the user chooses their names.
        const QString row = action->objectName() == QLatin1String("dialPhone:")
            ? QStringLiteral("<kbd>%1</kbd>").arg(key)
            : QStringLiteral("<td>%1</td><td><kbd>%2</kbd></td>").arg(title, key);
        QVERIFY2(page.contains(row), qPrintable(action->objectName() + u' ' + key));
        ++listed;
    }
    // Guards against an empty pass: with hardly any shortcuts found, the checks in the loop would
    // prove nothing.
    QVERIFY(listed > 20);
    // And no key the menus do not have.
    static const QRegularExpression kbd(QStringLiteral("<kbd>([^<]*)</kbd>"));
    for (auto it = kbd.globalMatch(page); it.hasNext();) {
        const QString key = it.next().captured(1);
        QVERIFY2(keys.contains(key), qPrintable(key));
    }
    // The other pages name no combination that is neither a menu's nor one of the window's own keys, so
    // that a shortcut moved in the menus cannot stay behind in a page.
    const QStringList windowKeys { QStringLiteral("Ctrl+Tab"), QStringLiteral("Ctrl+Shift+Tab"),
        QStringLiteral("Shift+Tab"), QStringLiteral("Shift+Return") };
    const QDir book(HXBundle::helpBookPath());
    for (const QString &name : book.entryList({ QStringLiteral("*.html") }, QDir::Files)) {
        QFile file(book.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = kbd.globalMatch(text); it.hasNext();) {
            const QString key = it.next().captured(1);
            // Single keys such as Tab are not checked, only combinations. The length test lets the
            // plus key pass, which contains a plus sign without being a combination.
            if (key.contains(u'+') && key.size() > 1)
                QVERIFY2(keys.contains(key) || windowKeys.contains(key), qPrintable(name + u' ' + key));
        }
    }
}

void TestMainController::helpBookPagesAndLinks()
{
    // Every page has its title, and every link and image of the book leads to a page or file of it.
    const QDir book(HXBundle::helpBookPath());
    const QStringList pages = book.entryList({ QStringLiteral("*.html") }, QDir::Files, QDir::Name);
    QVERIFY(pages.contains(QStringLiteral("index.html")));
    static const QRegularExpression title(QStringLiteral("<title>([^<]*)</title>"));
    static const QRegularExpression heading(QStringLiteral("<h1>([^<]*)</h1>"));
    static const QRegularExpression reference(QStringLiteral("(?:href|src)=\"([^\"]*)\""));
    static const QRegularExpression anchor(QStringLiteral("id=\"([^\"]*)\""));
    for (const QString &name : pages) {
        QFile file(book.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(file.readAll());
        const QString h1 = heading.match(page).captured(1);
        QVERIFY2(!h1.isEmpty(), qPrintable(name));
        // For a page headed "Dialing" the title has to be "Dialing - Quarl Desk Help"; the front
        // page carries the plain name whatever its heading is.
        const QString expected = name == QLatin1String("index.html") ? QStringLiteral("Quarl Desk Help")
                                                                     : h1 + QStringLiteral(" - Quarl Desk Help");
        QCOMPARE(title.match(page).captured(1), expected);
        for (auto it = reference.globalMatch(page); it.hasNext();) {
            const QString target = it.next().captured(1);
            // Web and mail addresses lead out of the book and are not followed.
            if (target.startsWith(QLatin1String("https:")) || target.startsWith(QLatin1String("mailto:")))
                continue;
            // "Page.html#keys" splits into the path "Page.html" and the fragment "keys". A link of
            // the form "#keys" has an empty path and means the page it stands on.
            const QString path = target.section(u'#', 0, 0), fragment = target.section(u'#', 1);
            const QString file = path.isEmpty() ? name : path;
            QVERIFY2(book.exists(file), qPrintable(name + u' ' + target));
            if (fragment.isEmpty())
                continue;
            QFile linked(book.filePath(file));
            QVERIFY(linked.open(QIODevice::ReadOnly));
            bool found = false;
            const QString linkedPage = QString::fromUtf8(linked.readAll());
            // Reading the target page again for each link is simple and quick enough for a book of
            // this kind; the search stops at the first matching id.
            for (auto ids = anchor.globalMatch(linkedPage); ids.hasNext() && !found;)
                found = ids.next().captured(1) == fragment;
            QVERIFY2(found, qPrintable(name + u' ' + target));
        }
    }
}

void TestMainController::desktopEntryAndDatafileType()
{
    // The type as a desktop installs it: the package in the user's MIME folder, read by the MIME database.
    const QString resources = QStringLiteral(QUARL_SOURCE_DIR "/resources/");
    const QString packages
        = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/mime/packages");
    QVERIFY(QDir().mkpath(packages));
    // QFile::copy() refuses to overwrite, so a copy left by an earlier run is removed first.
    QFile::remove(packages + QStringLiteral("/quarl-desk-mime.xml"));
    QVERIFY(QFile::copy(
        resources + QStringLiteral("quarl-desk-mime.xml"), packages + QStringLiteral("/quarl-desk-mime.xml")));
    // MatchExtension goes by the name alone, so Contacts.qmx does not have to exist.
    const QMimeType type
        = QMimeDatabase().mimeTypeForFile(QStringLiteral("Contacts.qmx"), QMimeDatabase::MatchExtension);
    QCOMPARE(type.name(), QStringLiteral("application/x-quarl-datafile"));
    QCOMPARE(type.comment(), QStringLiteral("Quarl Mobile Datafile"));
    // A datafile is an XML property list: programs that take XML are offered for it too.
    QVERIFY(type.inherits(QStringLiteral("application/xml")));

    QFile entry(resources + QStringLiteral("quarl-desk.desktop"));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(entry.readAll()).split(u'\n');
    QVERIFY(lines.contains(QStringLiteral("MimeType=application/x-quarl-datafile;")));
    QVERIFY(lines.contains(QStringLiteral("Exec=quarl-desk %F"))); // the chosen files, opened as documents
}

void TestMainController::commandsGoThroughTheResponderChain_data()
{
    QTest::addColumn<bool>("viewResponder");
    QTest::addColumn<bool>("viewEnabled");
    QTest::addColumn<bool>("windowResponder");
    QTest::addColumn<QString>("ranBy");
    QTest::addColumn<QString>("kind");

    QTest::newRow("the focus view's controller first") << true << true << true << "view"
                                                       << "widget";
    // The view has a handler but refuses. The command must not go on to the window then, although
    // that would accept it: the target stays "widget" and nobody runs it.
    QTest::newRow("a disabling view stops the chain") << true << false << true << ""
                                                      << "widget";
    QTest::newRow("then the window's controller") << false << false << true << "window"
                                                  << "window";
    QTest::newRow("nobody takes it: disabled") << false << false << false << ""
                                               << "";
}

void TestMainController::commandsGoThroughTheResponderChain()
{
    QFETCH(bool, viewResponder);
    QFETCH(bool, viewEnabled);
    QFETCH(bool, windowResponder);
    QFETCH(QString, ranBy);
    QFETCH(QString, kind);
    MainController *controller = launch();
    QMainWindow window;
    auto *field = new QLineEdit(&window);
    window.setCentralWidget(field);
    // The window's Recorder would always accept, so whatever stops the command in a row comes from
    // the view or from a missing responder.
    Recorder viewRecorder(QStringLiteral("view"), viewEnabled), windowRecorder(QStringLiteral("window"));
    auto &router = HXActionRouter::sharedRouter();
    if (viewResponder)
        router.setResponder(field, &viewRecorder);
    if (windowResponder)
        router.setResponder(&window, &windowRecorder);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QAction *command = controller->mainMenu()->makeAction(QStringLiteral("Test"), QStringLiteral("testCommand:"),
        { QKeySequence(int(Qt::CTRL) | int(Qt::SHIFT) | Qt::Key_F12) });
    // A shortcut fires only if its action belongs to a widget. The new action is in no menu, so it
    // is added to the window.
    window.addAction(command);
    QCOMPARE(router.targetKind(command), kind);
    router.validateAll();
    // An empty name in ranBy stands for both kinds of refusal, and the command has to be disabled
    // in either.
    QCOMPARE(command->isEnabled(), !ranBy.isEmpty());
    // Through the shortcut, which fires without any menu being opened.
    QTest::keyClick(field, Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(Recorder::ran, ranBy.isEmpty() ? QStringList() : QStringList { ranBy });

    // The text field takes the editing commands itself.
    field->setText(QStringLiteral("abc"));
    // Copy is valid only with something selected.
    field->selectAll();
    QAction *copy = controller->mainMenu()->action(QStringLiteral("copy:"));
    QCOMPARE(router.targetKind(copy), viewResponder ? QStringLiteral("widget") : QStringLiteral("widget"));
    // Holds also in the row whose view refuses everything, since that Recorder has no handler for
    // copy:.
    QVERIFY(router.validate(copy));
    // Action and responders are taken away here because the router is shared by all tests, while
    // the recorders and the window end with this function.
    delete command;
    router.setResponder(field, nullptr);
    router.setResponder(&window, nullptr);
}

void TestMainController::activationRestoresFirstMinimisedWindow()
{
    MainController *controller
        = launch({ writeNote(m_dir, QStringLiteral("a.note")), writeNote(m_dir, QStringLiteral("b.note")) });
    const auto documents = HXDocumentController::sharedDocumentController().documents();
    QCOMPARE(documents.size(), 2);
    QWidget *first = documents.at(0)->windowControllers().first()->window();
    QWidget *second = documents.at(1)->windowControllers().first()->window();
    first->showMinimized();
    second->showMinimized();
    // Called directly, so the test does not depend on how the window system reports activation. At
    // this point both document windows are minimised.
    controller->applicationDidBecomeActive();
    QVERIFY(!first->isMinimized());
    QVERIFY(second->isMinimized()); // only the first one

    // With one window on screen nothing is restored.
    controller->applicationDidBecomeActive();
    QVERIFY(second->isMinimized());
}

void TestMainController::windowMenuListsTheWindows()
{
    MainController *controller
        = launch({ writeNote(m_dir, QStringLiteral("a.note")), writeNote(m_dir, QStringLiteral("b.note")) });
    const auto documents = HXDocumentController::sharedDocumentController().documents();
    QWidget *first = documents.at(0)->windowControllers().first()->window();
    QWidget *second = documents.at(1)->windowControllers().first()->window();
    QApplication::setActiveWindow(first);
    QVERIFY(QTest::qWaitForWindowActive(first));
    second->showMinimized();
    QMenu *menu = controller->mainMenu()->windowMenu();
    // The checkable items are the ones that stand for windows. The star marks the checked one, the
    // active window, so one list shows both the contents and the mark.
    const auto listed = [menu] {
        QStringList items;
        for (QAction *item : menu->actions())
            if (item->isCheckable())
                items.append(item->text() + (item->isChecked() ? QStringLiteral(" *") : QString()));
        return items;
    };
    emit menu->aboutToShow();
    QCOMPARE(listed(), (strings({ "a.note *", "b.note" }))); // the minimised one too

    // Choosing a window brings it back and to the front.
    QAction *itemB = menu->actions().last();
    // The windows stand at the end of the menu, b.note last.
    itemB->trigger();
    QVERIFY(!second->isMinimized());
    QTRY_COMPARE(QApplication::activeWindow(), second);
    emit menu->aboutToShow();
    // Two entries and not four: the menu is built anew before it is shown.
    QCOMPARE(listed(), (strings({ "a.note", "b.note *" }))); // rebuilt, not appended

    // A closed window leaves the list.
    second->close();
    // The document goes away after its window has closed, so the list is not looked at before that
    // is done.
    QTRY_COMPARE(HXDocumentController::sharedDocumentController().documents().size(), 1);
    emit menu->aboutToShow();
    QCOMPARE(listed().size(), 1);
    // Compares the beginning only, because whether a.note is marked depends on its having become
    // active again by now.
    QVERIFY(listed().first().startsWith(QStringLiteral("a.note")));
}

void TestMainController::oldDatafilesImport_data()
{
    QTest::addColumn<bool>("oldFolder");
    QTest::addColumn<bool>("offered");
    QTest::newRow("old folder: offered") << true << true;
    QTest::newRow("no old folder: nothing") << false << false;
}

void TestMainController::oldDatafilesImport()
{
    QFETCH(bool, oldFolder);
    QFETCH(bool, offered);
    QTemporaryDir base;
    auto &defaults = HXUserDefaults::standardUserDefaults();
    // The old folder is looked for beside the configured one, so pointing the setting into a
    // temporary folder lets each row decide whether it exists.
    defaults.setObject(base.filePath(QStringLiteral("Quarl 3 Datafiles")), QStringLiteral("DatafilesFolderPath"));
    QVERIFY(QDir().mkpath(base.filePath(QStringLiteral("Quarl 3 Datafiles"))));
    const QString old = base.filePath(QStringLiteral("Quarl 2 Datafiles"));
    if (oldFolder)
        QVERIFY(QDir().mkpath(old));
    MainController *controller = launch();
    QAction *command = controller->mainMenu()->action(QStringLiteral("convertAllOldDatafiles:"));
    // The command is available with or without an old folder; whether there is anything to import
    // shows only when it runs.
    QVERIFY(HXActionRouter::sharedRouter().validate(command));

    controller->convertAllOldDatafiles();
    QMessageBox *offer = nullptr;
    // The call returns while the offer is still on screen, so the box is found among the top-level
    // windows.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            offer = box;
    QCOMPARE(offer != nullptr, offered);
    if (offer) {
        QCOMPARE(offer->defaultButton()->text(), QStringLiteral("Import Quarl 2 Files"));
        QCOMPARE(offer->escapeButton()->text(), QStringLiteral("Don't Import"));
        // Answered with the refusing button, so nothing is imported and the box does not stay for
        // later tests.
        offer->escapeButton()->click();
    }
    // Not one of the keys that cleanup() removes, and the folder it names disappears with this
    // function.
    defaults.removeObjectForKey(QStringLiteral("DatafilesFolderPath"));
}

void TestMainController::helpBookSpeaksOfThisDesktop()
{
    // No page speaks of another platform's keys; the window's page names the find box's key separator.
    const QDir book(HXBundle::helpBookPath());
    for (const QString &name : book.entryList({ QStringLiteral("*.html") }, QDir::Files)) {
        QFile file(book.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(file.readAll());
        for (const char *word : { "Command key", "Option key", "Control key", "Macintosh", "Mac OS" })
            QVERIFY2(!page.contains(QLatin1String(word)), qPrintable(name + u' ' + QLatin1String(word)));
        if (name == QLatin1String("DatafileWindow.html")) {
            // Searched for as written in the HTML source, where the ampersand stands in its
            // escaped form.
            QVERIFY(page.contains(QStringLiteral("<code>'&amp;'</code>")));
            QVERIFY(page.contains(QStringLiteral("<kbd>Ctrl+Tab</kbd>")));
        }
    }
}

/// Stands for the desktop's launcher of file addresses.
class HelpLauncher : public QObject
{
    Q_OBJECT
public slots:
    // Called by name through setUrlHandler(). The address shows where Help leads, and the count
    // shows that it was opened once and not twice.
    void open(const QUrl &url)
    {
        opened = url;
        ++count;
    }

public:
    QUrl opened;
    int count = 0;
};

void TestMainController::helpWithoutLauncherSaysSo()
{
    // The offscreen platform has no launcher: the Help command must say so instead of doing nothing.
    MainController *controller = launch();
    controller->helpGuide();
    QMessageBox *alert = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            alert = box;
    QVERIFY(alert);
    QCOMPARE(alert->text(), QStringLiteral("The help cannot be shown"));
    // The message has to name the page's full path, so that the user can open it by other means.
    QVERIFY2(alert->informativeText().contains(HXBundle::helpBookPath() + QStringLiteral("/index.html")),
        qPrintable(alert->informativeText()));
    alert->defaultButton()->click();
    QTRY_VERIFY(!alert->isVisible());

    // With a launcher the page opens and nothing is said.
    HelpLauncher launcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &launcher, "open");
    // The result tells whether a launcher took the address, the case that decides between opening
    // the page and the message tested above.
    const bool shown = HXSharedController::showHelpPage();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QVERIFY(shown);
    QCOMPARE(launcher.opened.fileName(), QStringLiteral("index.html"));
}

void TestMainController::whatsThisOpensTheHelpBook()
{
    // Shift+F1 in a window starts context help, which opens the help book at its front page, once.
    MainController *controller = launch();
    QWidget *menuWindow = controller->applicationWindow();
    QApplication::setActiveWindow(menuWindow);
    QVERIFY(QTest::qWaitForWindowActive(menuWindow));
    HelpLauncher launcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &launcher, "open");
    QTest::keyClick(menuWindow, Qt::Key_F1, Qt::ShiftModifier);
    // Removed before the checks, which may return while Qt still points at the local launcher.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(launcher.count, 1);
    QCOMPARE(launcher.opened, QUrl::fromLocalFile(HXBundle::helpBookPath() + QStringLiteral("/index.html")));
    // The mode does not linger to swallow the next click.
    QVERIFY(!QWhatsThis::inWhatsThisMode());
    // Context help changes the cursor for the whole application, so leaving the mode has to
    // restore it too.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TestMainController::helpBookDescribesEveryMenuCommand()
{
    // Every command of the menu bar, and every submenu of commands, is described on a page of the help
    // book: named in bold ("Menu ▸ Command" or the command alone) or first in a row of a command table.
    // The front page's table of shortcuts does not count.
    MainController *controller = launch();
    // Reads the pages from the source tree, where they are edited, not from the bundle.
    const QDir book(QStringLiteral(QUARL_SOURCE_DIR "/resources/help"));
    QSet<QString> described;
    // Two alternatives with a group each: bold text, or the first cell of a table row. The matches
    // are lazy and may run over line ends.
    static const QRegularExpression named(
        QStringLiteral("<b>(.*?)</b>|<tr><td>(.*?)</td>"), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression shortcutTable(
        QStringLiteral("<h2 id=\"shortcuts\">.*?</table>"), QRegularExpression::DotMatchesEverythingOption);
    const auto plain = [](QString text) {
        static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
        text.remove(tag);
        text.replace(QStringLiteral("&hellip;"), QStringLiteral("…"))
            .replace(QStringLiteral("&#9656;"), QStringLiteral("▸"));
        // The escaped ampersand is decoded last. Done first, it could join with the text after it
        // into a new entity, which would then be decoded a second time.
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        return text.replace(QStringLiteral("&amp;"), QStringLiteral("&")).simplified();
    };
    for (const QString &name : book.entryList({ QStringLiteral("*.html") }, QDir::Files)) {
        QFile file(book.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The front page's shortcut table names most commands in first cells. Left in, it would
        // make them count as described.
        const QString page = QString::fromUtf8(file.readAll()).remove(shortcutTable);
        for (auto it = named.globalMatch(page); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            // The group that took no part in the match is null, which tells the two alternatives
            // apart.
            const QString text = match.captured(1).isNull() ? match.captured(2) : match.captured(1);
            // "Edit ▸ Copy" yields "Edit" and "Copy", so one mention covers the menu and the
            // command.
            for (const QString &part : plain(text).split(QStringLiteral("▸")))
                described.insert(part.trimmed());
        }
    }
    QStringList missing;
    int commands = 0;
    // A std::function, because the lambda calls itself for submenus. It returns whether the menu
    // directly holds a command of its own; a submenu made purely of user data therefore needs no
    // description.
    const std::function<bool(QMenu *)> walk = [&](QMenu *menu) {
        bool routed = false;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            // Three dots become the single ellipsis character, the form that plain() produces for
            // the pages.
            const QString title = action->text().remove(u'&').replace(QStringLiteral("..."), QStringLiteral("…"));
            if (QMenu *submenu = action->menu()) {
                // The walk comes first in the condition so that it is not skipped: the submenu's
                // commands are checked even when its own title is described.
                if (walk(submenu) && !described.contains(title))
                    missing.append(title);
                continue;
            }
            // Items the menus make from the user's data (datafiles, dialing sets, windows) have no command name.
            if (action->objectName().isEmpty() || action->objectName() == QLatin1String("dialPhone:")
                || action->actionGroup())
                continue;
            routed = true;
            ++commands;
            if (!described.contains(title))
                missing.append(title);
        }
        return routed;
    };
    auto *menuWindow = qobject_cast<QMainWindow *>(controller->applicationWindow());
    QVERIFY(menuWindow);
    // The results for the top menus are ignored, so titles such as "File" need no description
    // themselves.
    for (QAction *top : menuWindow->menuBar()->actions())
        if (top->menu())
            walk(top->menu());
    // Makes sure that the walk really went through the menus; with few commands found, an empty
    // list of missing ones would say little.
    QVERIFY2(commands > 120, qPrintable(QString::number(commands)));
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(" | "))));
}

int main(int argc, char *argv[])
{
    // HXApplication has to exist before any widget or controller, and being declared first it is
    // also destroyed last, after the test and the controller it may still hold.
    HXApplication application(argc, argv);
    TestMainController test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_maincontroller.moc"
