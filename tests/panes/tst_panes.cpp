// Plain string literals keep the tables readable.
#undef QT_NO_CAST_FROM_ASCII

// The modem, Services, software-update and General panes as the application loads them: the built
// plugins from a bundle tree that links the real ones, in the real preferences window, driven through
// their controls, with what each setting changes in the program. The test runs on a private session
// bus (it starts itself under dbus-run-session), so that the Services can be called as another
// program calls them.

#include "app/MainController.h"
#include "app/ServicesProvider.h"
#include "controllers/HXApplication.h"
#include "controllers/HXDocumentController.h"
#include "controllers/HXPreferencesController.h"
#include "controllers/HXSheetController.h"
#include "controllers/HXSound.h"
#include "controllers/HXUpdateController.h"
#include "datafile/RecordData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorTableController.h"
#include "editor/EditorWindowController.h"
#include "editor/ZPTableView.h"
#include "editor_helpers.h"
#include "platform/HXBundle.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"
#include "pty_modem_helpers.h"

#include "PrivateSessionBus.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSpinBox>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <memory>
#include <unistd.h>

namespace {
const QString DialboxId = "com.quarl.QuarlDesk.Dialbox";
const QString LineboxId = "com.quarl.QuarlDesk.Linebox";
const QString TapboxId = "com.quarl.QuarlDesk.Tapbox";
const QString FreshboxId = "com.quarl.QuarlDesk.Freshbox";
const QString GeneralId = "com.quarl.QuarlDesk.General";
const QString Field1 = "F0000000-0000-4000-8000-000000000001";
const QString Field2 = "F0000000-0000-4000-8000-000000000002";

HXUserDefaults &defaults()
{
    return HXUserDefaults::standardUserDefaults();
}

HXPreferencesController &preferences()
{
    return HXPreferencesController::sharedInstance();
}

// One answer for every path: what an update server says about the newest release.
class UpdateServer : public QObject
{
    Q_OBJECT
public:
    QByteArray body;
    QStringList requests;

    bool listen()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_buffer += socket->readAll();
                    if (!m_buffer.contains("\r\n\r\n"))
                        return;
                    requests.append(QString::fromLatin1(m_buffer.split(' ').value(1)));
                    m_buffer.clear();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                        + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return m_server.listen(QHostAddress::LocalHost);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
    QByteArray m_buffer;
};

// Records the sounds asked for; every sound plays out at once.
class RecordingPlayer : public HXSound::Player
{
public:
    QStringList played;
    quint32 start(const QString &name, std::function<void()> finished) override
    {
        played.append(name);
        if (finished)
            QTimer::singleShot(1, finished);
        return quint32(played.size());
    }
    void stop(quint32) override { }
};
} // namespace

class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

class TestPanes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void dialWithoutModemOpensModemPane();
    void panesAreShippedPlugins_data();
    void panesAreShippedPlugins();
    void paneControls_data();
    void paneControls();
    void servicesUseTheChosenDatafile();
    void servicesListsFollowTheFolder();
    void paneShowsWhatAnotherCopyWrote_data();
    void paneShowsWhatAnotherCopyWrote();
    void paneWritesOnlyWhatTheUserChanged_data();
    void paneWritesOnlyWhatTheUserChanged();
    void checkNowAsksTheServer();
    void generalSwitchesChangeTheWindows();
    void showAllPreviousNext();
    void showAllWithoutSoftwareUpdatePane();

private:
    void buildTree(bool withFreshbox);
    QWidget *showPane(const QString &identifier);
    EditorWindowController *openDatafile(const QList<QStringList> &records);
    void shot(const QString &name);
    /// Another copy of the program, on the same defaults file, stores `value` under `key` and writes it.
    static void otherCopyWrites(const QString &key, const QVariant &value);
    /// What the named control of the shown pane shows through `property`; a table's first column
    /// as its rows joined by commas.
    QVariant shown(const QString &name, const char *property) const;
    template <class W> W *control(const char *name) const
    {
        QWidget *view = preferences().contentView();
        return view ? view->findChild<W *>(QString::fromLatin1(name)) : nullptr;
    }

    std::unique_ptr<MainController> m_controller;
    std::shared_ptr<RecordingPlayer> m_player;
    QTemporaryDir m_tree;
    QTemporaryDir m_files;
    QString m_realBundle;
    UpdateServer m_server;
    UrlRecorder m_urls;
    QList<HXUpdateController::Alert> m_updateAlerts;
    int m_datafiles = 0;
};

void TestPanes::initTestCase()
{
    m_realBundle = qEnvironmentVariable("QUARL_BUNDLE_DIR");
    QVERIFY2(QFileInfo(m_realBundle + "/Contents/PreferencePanes").isDir(), qPrintable(m_realBundle));
    QVERIFY(m_server.listen());
    buildTree(true);
    EditorTestSupport::setUpEditorTests();
    m_player = std::make_shared<RecordingPlayer>();
    HXSound::setPlayer(m_player);
    HXUpdateController::setAlertHandler([this](const HXUpdateController::Alert &alert) {
        m_updateAlerts.append(alert);
        return 1;
    });
    QDesktopServices::setUrlHandler("file", &m_urls, "open");
    m_controller = std::make_unique<MainController>();
    m_controller->init();
    HXApplication::sharedApplication()->setDelegate(m_controller.get());
    HXApplication::sharedApplication()->finishLaunching({});
    QVERIFY2(QDBusConnection::sessionBus().interface()->isServiceRegistered(ServicesProvider::ServiceName),
        "the Services are on the bus");
}

void TestPanes::cleanup()
{
    for (HXSheetController *sheet : HXSheetController::pool())
        if (sheet->isVisible())
            sheet->cancel();
    if (HXPreferencesController::hasSharedInstance())
        preferences().window()->close();
    EditorTestSupport::closeAllDocuments();
    QTest::qWait(10); // the window that carries the menus comes back, and takes the focus
}

void TestPanes::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler("file");
    HXUpdateController::setAlertHandler({});
}

// A bundle tree of the program's own files, whose Info.plist names the local update server and whose
// PreferencePanes folder links the built panes (all, or all but the software-update one).
void TestPanes::buildTree(bool withFreshbox)
{
    const QString contents = m_tree.filePath("QuarlDesk/Contents");
    QDir(contents).removeRecursively();
    QVERIFY(QDir().mkpath(contents + "/PreferencePanes"));
    QVERIFY(QFile::link(m_realBundle + "/Contents/Resources", contents + "/Resources"));
    QVariantMap info = HXPropertyList::readFile(m_realBundle + "/Contents/Info.plist").toMap();
    QVERIFY(!info.isEmpty());
    info.insert("HXProductWebAddress", m_server.base());
    QVERIFY(HXPropertyList::writeFile(contents + "/Info.plist", info));
    const QDir real(m_realBundle + "/Contents/PreferencePanes");
    for (const QString &pane : real.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (withFreshbox || pane != "Freshbox")
            QVERIFY(QFile::link(real.filePath(pane), contents + "/PreferencePanes/" + pane));
    qputenv("QUARL_BUNDLE_DIR", m_tree.filePath("QuarlDesk").toUtf8());
    HXBundle::reset();
    HXPreferencesController::resetSharedInstance();
}

QWidget *TestPanes::showPane(const QString &identifier)
{
    preferences().showPreferences();
    preferences().selectPreferencePaneByIdentifier(identifier);
    if (preferences().currentPaneIdentifier() != identifier)
        return nullptr;
    // Offscreen, a window that the last closing datafile window handed the focus to may still take it.
    preferences().window()->activateWindow();
    return QTest::qWaitForWindowActive(preferences().window()) ? preferences().contentView() : nullptr;
}

// A datafile of two fields, one record per row: field 1, field 2, text.
EditorWindowController *TestPanes::openDatafile(const QList<QStringList> &rows)
{
    QVariantMap records;
    QVariantList catalog;
    for (int i = 0; i < rows.size(); ++i) {
        const QString id = QStringLiteral("B0000000-0000-4000-8000-%1").arg(i + 1, 12, 10, QLatin1Char('0'));
        records.insert(id,
            QVariantMap { { "RecordIdentifier", id },
                { "Fields", QVariantMap { { Field1, rows[i].value(0) }, { Field2, rows[i].value(1) } } },
                { "TextString", rows[i].value(2) } });
        catalog.append(
            QVariantMap { { "Identifier", id }, { "CurrentlySelected", true }, { "PreviouslySelected", true } });
    }
    const QVariantList fields { QVariantMap { { "Identifier", Field1 }, { "Name", "Name" }, { "Width", 150.0 } },
        QVariantMap { { "Identifier", Field2 }, { "Name", "Phone" }, { "Width", 150.0 } } };
    const QVariantMap root { { "Settings", QVariantMap { { "Fields", fields }, { "Mode", "Basic" } } },
        { "Records", records }, { "Catalog", catalog } };
    const QString path = m_files.filePath(QStringLiteral("File%1.qmx").arg(++m_datafiles));
    if (!HXPropertyList::writeFile(path, root))
        return nullptr;
    HXDocument *document = HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true);
    auto *window = document ? dynamic_cast<EditorWindowController *>(document->windowControllers().value(0)) : nullptr;
    if (window) {
        window->mainWindow()->show();
        window->mainWindow()->activateWindow();
        if (!QTest::qWaitForWindowActive(window->mainWindow()))
            qWarning("the datafile window is not active");
    }
    return window;
}

// Under a window manager (QUARL_SHOTS_DIR set, run on a real display) the preferences window is
// photographed with its frame, for a person to look at.
void TestPanes::shot(const QString &name)
{
    const QString folder = qEnvironmentVariable("QUARL_SHOTS_DIR");
    if (folder.isEmpty())
        return;
    QMainWindow *window = preferences().window();
    window->raise();
    window->activateWindow();
    QTest::qWait(400);
    const QRect frame = window->frameGeometry();
    window->screen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .save(folder + "/" + name + ".png");
}

void TestPanes::otherCopyWrites(const QString &key, const QVariant &value)
{
    const QString path = defaults().storePath();
    QVariantMap domain = HXPropertyList::readFile(path).toMap();
    domain.insert(key, value);
    QVERIFY(HXPropertyList::writeFile(path, domain));
    // This copy's next read a quarter second on would find the new file; the test need not wait.
    defaults().refresh();
}

QVariant TestPanes::shown(const QString &name, const char *property) const
{
    QWidget *view = preferences().contentView();
    QWidget *widget = view ? view->findChild<QWidget *>(name) : nullptr;
    if (auto *table = qobject_cast<QTableWidget *>(widget)) {
        QStringList rows;
        for (int row = 0; row < table->rowCount(); ++row)
            rows.append(table->item(row, 0) ? table->item(row, 0)->text() : QString());
        return rows.join(',');
    }
    return widget ? widget->property(property) : QVariant();
}

void TestPanes::dialWithoutModemOpensModemPane()
{
    // A new user: no templates stored, modem dialing, no modem set.
    QVERIFY(!defaults().hasPersistentValue("PhoneNumberTemplates"));
    QVERIFY(!defaults().boolForKey("UseSpeakerDialing"));
    QVERIFY(defaults().stringForKey("ModemPreferredPath").isEmpty());
    EditorWindowController *window = openDatafile({ { "Ann", "555-1234", "" } });
    QVERIFY(window);
    QMenu *dial = m_controller->dialMenu();
    QVERIFY(!dial->actions().isEmpty());
    // The user opens the Dial menu and chooses the Basic set.
    emit dial->aboutToShow();
    QVERIFY(dial->actions().first()->isEnabled());
    dial->actions().first()->trigger();
    QVERIFY(preferences().window()->isVisible());
    QCOMPARE(preferences().currentPaneIdentifier(), LineboxId);
    QCOMPARE(preferences().window()->windowTitle(), QStringLiteral("Modem"));
    QVERIFY(!defaults().hasPersistentValue("PhoneNumberTemplates")); // found with the registered ones

    // The commands the dialers use when none is set are what the pane shows.
    QCOMPARE(control<QLineEdit>("startText")->text(), QStringLiteral("atdt"));
    QCOMPARE(control<QLineEdit>("endText")->text(), QStringLiteral("ath"));
    QCOMPARE(control<QSpinBox>("delaySpin")->value(), 125);
    shot("i50-modem");

    // The modem's port typed in, and a short delay so that the dial ends soon.
    PtyModem modem;
    QVERIFY(modem.isValid());
    QVERIFY(QTest::qWaitForWindowActive(preferences().window()));
    QLineEdit *path = control<QComboBox>("modemPath")->lineEdit();
    path->setFocus();
    path->selectAll();
    QTest::keyClicks(path, modem.path());
    QTest::keyClick(path, Qt::Key_Return);
    QCOMPARE(defaults().stringForKey("ModemPreferredPath"), modem.path());
    QCOMPARE(defaults().stringForKey("ModemPreferredName"), QFileInfo(modem.path()).fileName());
    QSpinBox *delay = control<QSpinBox>("delaySpin");
    delay->setFocus();
    delay->selectAll();
    QTest::keyClicks(delay, "2");
    QCOMPARE(defaults().integerForKey("ModemDialingDelayTicks"), 2);
    // The start string was only shown, never stored.
    QVERIFY(!defaults().hasPersistentValue("ModemStartCallsString"));
    QVERIFY(preferences().window()->close());

    // Back in the datafile window, the same Dial again.
    window->mainWindow()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window->mainWindow()));
    modem.startClock();
    emit dial->aboutToShow();
    QVERIFY(dial->actions().first()->isEnabled());
    dial->actions().first()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(modem.received(), QByteArray("atdt555-1234;\r\n"), 5000);
    QVERIFY(!preferences().window()->isVisible());
}

void TestPanes::panesAreShippedPlugins_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("label");
    QTest::newRow("modem") << "Linebox" << LineboxId << "Modem";
    QTest::newRow("Services") << "Tapbox" << TapboxId << "Services";
    QTest::newRow("software update") << "Freshbox" << FreshboxId << "Software Update";
    QTest::newRow("General") << "General" << GeneralId << "General";
}

void TestPanes::panesAreShippedPlugins()
{
    QFETCH(QString, folder);
    QFETCH(QString, identifier);
    QFETCH(QString, label);
    // Found in the folder, with its icon and label, and among the toolbar's items.
    const HXPreferencePaneBundle *bundle = nullptr;
    for (const HXPreferencePaneBundle &pane : preferences().panes())
        if (pane.identifier == identifier)
            bundle = &pane;
    QVERIFY(bundle);
    QCOMPARE(preferences()._labelForPaneBundle(*bundle), label);
    QCOMPARE(preferences()._imageForPaneBundle(*bundle).size(), QSize(64, 64));
    QVERIFY(preferences().toolbarDefaultItemIdentifiers().contains(identifier));

    // It links the maker's libraries and Qt, and expects none of the application's classes.
    const QString plugin = m_realBundle + "/Contents/PreferencePanes/" + folder + "/Contents/lib" + folder + ".so";
    QProcess readelf;
    readelf.start("readelf", { "-d", "-W", plugin });
    QVERIFY(readelf.waitForFinished());
    const QString dynamic = QString::fromUtf8(readelf.readAllStandardOutput());
    QRegularExpression needed(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
    QStringList libraries;
    for (auto it = needed.globalMatch(dynamic); it.hasNext();)
        libraries.append(it.next().captured(1));
    QVERIFY(libraries.contains("libHXKit.so"));
    QVERIFY(libraries.contains("libHXFoundation.so"));
    for (const QString &library : std::as_const(libraries))
        QVERIFY2(library.startsWith("libHX") || library.startsWith("libQt6") || library.startsWith("libstdc++")
                || library.startsWith("libc.") || library.startsWith("libm.") || library.startsWith("libgcc_s"),
            qPrintable(library));
    QProcess nm;
    nm.start("nm", { "-D", "--undefined-only", "-C", plugin });
    QVERIFY(nm.waitForFinished());
    const QString undefined = QString::fromUtf8(nm.readAllStandardOutput());
    for (const char *name : { "MainController", "EditorWindowController", "DatafileDocument", "ServicesProvider" })
        QVERIFY2(!undefined.contains(QString::fromLatin1(name)), name);
}

void TestPanes::paneControls_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("helpPage");
    QTest::newRow("modem") << LineboxId << "Qu3PrefsModem.html";
    QTest::newRow("Services") << TapboxId << "Qu3PrefsServices.html";
    QTest::newRow("software update") << FreshboxId << "Qu3PrefsUpdate.html";
    QTest::newRow("General") << GeneralId << "Qu3PrefsGeneral.html";
    QTest::newRow("dialing") << DialboxId << "Qu3PrefsDialing.html";
}

void TestPanes::paneControls()
{
    QFETCH(QString, identifier);
    QFETCH(QString, helpPage);
    QWidget *view = showPane(identifier);
    QVERIFY(view);
    shot(QStringLiteral("i50-pane-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
    // The window with the pane fits an 800-pixel-high screen with its title bar.
    QVERIFY2(preferences().window()->height() <= 720, qPrintable(QString::number(preferences().window()->height())));
    // Every control is named for screen readers.
    for (QWidget *widget : view->findChildren<QWidget *>()) {
        if (widget->objectName().isEmpty() || widget->objectName().startsWith("qt_"))
            continue; // a part of a control, such as a spin box's text or a table's corner
        if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QComboBox *>(widget)
            || qobject_cast<QLineEdit *>(widget) || qobject_cast<QAbstractSpinBox *>(widget)
            || qobject_cast<QTextEdit *>(widget) || qobject_cast<QTableView *>(widget))
            QVERIFY2(!widget->accessibleName().isEmpty(), qPrintable(widget->objectName()));
    }
    // Every labelled field has a mnemonic, and no two mnemonics of the pane and the menu bar collide.
    QMultiHash<QChar, QString> mnemonics;
    const auto collect = [&](const QString &text, const QString &owner) {
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        if (amp >= 0 && amp + 1 < text.size())
            mnemonics.insert(text.at(amp + 1).toLower(), owner);
    };
    for (QLabel *label : view->findChildren<QLabel *>())
        if (label->buddy()) {
            QVERIFY2(label->text().contains(QLatin1Char('&')), qPrintable(label->text()));
            collect(label->text(), label->objectName());
        }
    for (QAbstractButton *button : view->findChildren<QAbstractButton *>())
        collect(button->text(), button->objectName());
    for (QAction *menu : preferences().window()->menuBar()->actions())
        collect(menu->text(), menu->text());
    for (const QChar key : mnemonics.uniqueKeys())
        QVERIFY2(
            mnemonics.count(key) == 1, qPrintable(QString(key) + ": " + QStringList(mnemonics.values(key)).join(", ")));

    // Every setting and button the pane's help page names in its tables is a control of the pane, in the
    // words the pane shows: a control renamed in the pane cannot stay behind in the help.
    QSet<QString> shown;
    const auto words = [](QString text) {
        text.remove(QLatin1Char('&'));
        return text.endsWith(QLatin1Char(':')) ? text.chopped(1) : text;
    };
    for (QLabel *label : view->findChildren<QLabel *>())
        shown.insert(words(label->text()));
    for (QAbstractButton *button : view->findChildren<QAbstractButton *>())
        shown.insert(words(button->text()));
    QFile page(HXBundle::helpBookPath() + "/" + helpPage);
    QVERIFY(page.open(QIODevice::ReadOnly));
    static const QRegularExpression named(QStringLiteral("<tr><td>([^<]*)</td>"));
    QStringList names;
    for (auto it = named.globalMatch(QString::fromUtf8(page.readAll())); it.hasNext();)
        names += it.next().captured(1).split(QStringLiteral(", "));
    QVERIFY2(!names.isEmpty(), qPrintable(helpPage));
    for (const QString &name : std::as_const(names))
        QVERIFY2(shown.contains(name), qPrintable(helpPage + ": " + name));

    // F1 opens the pane's help page, which the help book holds.
    QVERIFY(QFileInfo::exists(HXBundle::helpBookPath() + "/" + helpPage));
    m_urls.opened.clear();
    QVERIFY(QTest::qWaitForWindowActive(preferences().window()));
    QWidget *first = preferences().loadedPane(identifier)->initialKeyView();
    QVERIFY(first);
    QCOMPARE(QApplication::focusWidget(), first);
    QTest::keyClick(first, Qt::Key_F1);
    QCOMPARE(m_urls.opened.size(), 1);
    QVERIFY2(
        m_urls.opened.first().toLocalFile().endsWith("/" + helpPage), qPrintable(m_urls.opened.first().toString()));
}

void TestPanes::servicesUseTheChosenDatafile()
{
    // Two datafiles in the datafiles folder, one of them in a folder of its own.
    const QString folder = QDir::home().filePath("Datafiles");
    QDir().mkpath(folder + "/Work");
    defaults().setString(folder, "DatafilesFolderPath");
    const QString fixture = QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx");
    const QString inbox = folder + "/Inbox.qmx";
    const QString clips = folder + "/Work/Clips.qmx";
    for (const QString &path : { inbox, clips }) {
        QVERIFY(QFile::copy(fixture, path));
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    QVERIFY(showPane(TapboxId));
    QComboBox *text = control<QComboBox>("textDatafilePopup");
    QCOMPARE(text->currentText(), QStringLiteral("None"));
    QStringList items;
    for (int i = 0; i < text->count(); ++i)
        if (!text->itemText(i).isEmpty())
            items.append(text->itemText(i));
    QCOMPARE(items, (QStringList { "None", "Inbox", "Work/Clips" }));
    // Chosen with the keyboard, as a user walks the popup.
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Down);
    QTest::keyClick(text, Qt::Key_Down);
    QCOMPARE(text->currentText(), QStringLiteral("Work/Clips"));
    QCOMPARE(defaults().stringForKey("PreferredServicesDatafilePath"), clips);
    QVERIFY(!defaults().hasPersistentValue("PreferredServicesDatafilePathForURLs"));
    // The open panel's choice goes to the other Service.
    HXDocumentController::setOpenPanelHook([&](const HXOpenPanelRequest &request) {
        return request.extensions == QStringList { "qmx" } ? QStringList { inbox } : QStringList {};
    });
    control<QPushButton>("chooseUrlButton")->click();
    HXDocumentController::setOpenPanelHook({});
    QCOMPARE(control<QComboBox>("urlDatafilePopup")->currentText(), QStringLiteral("Inbox"));
    QCOMPARE(defaults().stringForKey("PreferredServicesDatafilePathForURLs"), inbox);
    // A sound is heard as it is chosen.
    m_player->played.clear();
    QComboBox *success = control<QComboBox>("successSoundPopup");
    success->setFocus();
    QTest::keyClick(success, Qt::Key_Down);
    const QString sound = success->currentData().toString();
    QVERIFY(!sound.isEmpty());
    QCOMPARE(defaults().stringForKey("SevicesSuccessSound"), sound);
    QCOMPARE(m_player->played, QStringList { sound });
    shot("i50-services");
    QVERIFY(preferences().window()->close());

    // Another program calls the Service: the record goes to the chosen datafile, with its sound.
    static QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "client");
    QDBusMessage message = QDBusMessage::createMethodCall(
        ServicesProvider::ServiceName, ServicesProvider::ObjectPath, "com.quarl.QuarlDesk.Services", "AddToPreferred");
    message.setArguments({ QStringLiteral("from the bus") });
    QDBusPendingCall pending = client.asyncCall(message);
    QTRY_VERIFY(pending.isFinished());
    QVERIFY2(!pending.isError(), qPrintable(pending.error().message()));
    HXDocument *document = HXDocumentController::sharedDocumentController().documentForFileName(clips);
    QVERIFY(document);
    QVERIFY(!HXDocumentController::sharedDocumentController().documentForFileName(inbox));
    auto *window = qobject_cast<EditorWindowController *>(document->windowControllers().value(0));
    QCOMPARE(window->currentRecord()->textString(), QStringLiteral("from the bus"));
    QCOMPARE(m_player->played, (QStringList { sound, sound }));
}

void TestPanes::servicesListsFollowTheFolder()
{
    const QString folder = QDir::home().filePath("Followed");
    QVERIFY(QDir().mkpath(folder));
    defaults().setString(folder, "DatafilesFolderPath");
    defaults().removeObjectForKey("PreferredServicesDatafilePath");
    defaults().removeObjectForKey("PreferredServicesDatafilePathForURLs");
    const QString fixture = QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx");
    QVERIFY(QFile::copy(fixture, folder + "/Inbox.qmx"));
    QVERIFY(showPane(TapboxId));
    const auto items = [this](const char *popup) {
        QStringList names;
        QComboBox *list = control<QComboBox>(popup);
        for (int i = 0; list && i < list->count(); ++i)
            if (!list->itemText(i).isEmpty())
                names.append(list->itemText(i));
        return names;
    };
    QCOMPARE(items("textDatafilePopup"), (QStringList { "None", "Inbox" }));

    // Copied in while the pane shows, at the top and into a folder made meanwhile: both lists offer
    // them, the choice shown stays.
    control<QComboBox>("textDatafilePopup")->setCurrentIndex(2);
    emit control<QComboBox>("textDatafilePopup")->activated(2);
    QCOMPARE(defaults().stringForKey("PreferredServicesDatafilePath"), folder + "/Inbox.qmx");
    QVERIFY(QFile::copy(fixture, folder + "/Archive.qmx"));
    QTRY_COMPARE(items("textDatafilePopup"), (QStringList { "None", "Archive", "Inbox" }));
    QVERIFY(QDir().mkpath(folder + "/Work"));
    QVERIFY(QFile::copy(fixture, folder + "/Work/Late.qmx"));
    const QStringList all { "None", "Archive", "Inbox", "Work/Late" };
    QTRY_COMPARE(items("textDatafilePopup"), all);
    QCOMPARE(items("urlDatafilePopup"), all);
    QCOMPARE(control<QComboBox>("textDatafilePopup")->currentText(), QStringLiteral("Inbox"));
    // One removed goes from the lists too.
    QVERIFY(QFile::remove(folder + "/Archive.qmx"));
    QTRY_COMPARE(items("urlDatafilePopup"), (QStringList { "None", "Inbox", "Work/Late" }));
    QVERIFY(preferences().window()->close());
    defaults().removeObjectForKey("PreferredServicesDatafilePath");
}

void TestPanes::paneShowsWhatAnotherCopyWrote_data()
{
    // The pane, the key another copy changes, its value there, and the control that shows it in this
    // copy with what it shows.
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("expected");
    const QVariantList sets { QVariantMap {
                                  { "SetName", "Basic" }, { "Prefix", "" }, { "Suffix", "" }, { "IsDefault", false } },
        QVariantMap { { "SetName", "Office" }, { "Prefix", "0" }, { "Suffix", "" }, { "IsDefault", true } } };
    QTest::newRow("dialing bracket") << DialboxId << "PhoneNumberBracket" << QVariant("#") << "bracketText"
                                     << QByteArray("text") << QVariant("#");
    QTest::newRow("dialing bracket switch") << DialboxId << "UsePhoneNumberBracket" << QVariant(true) << "bracketCheck"
                                            << QByteArray("checked") << QVariant(true);
    QTest::newRow("show number being dialed") << DialboxId << "ShowNowDialing" << QVariant(true)
                                              << "showNowDialingCheck" << QByteArray("checked") << QVariant(true);
    QTest::newRow("dialing sets") << DialboxId << "DialingSetList" << QVariant(sets) << "dialingSetTable"
                                  << QByteArray() << QVariant("Basic,Office");
    QTest::newRow("modem start") << LineboxId << "ModemStartCallsString" << QVariant("ATDA") << "startText"
                                 << QByteArray("text") << QVariant("ATDA");
    QTest::newRow("modem delay") << LineboxId << "ModemDialingDelayTicks" << QVariant(qint64(30)) << "delaySpin"
                                 << QByteArray("value") << QVariant(30);
    QTest::newRow("modem port") << LineboxId << "ModemPreferredPath" << QVariant("/dev/ttyS9") << "modemPath"
                                << QByteArray("currentText") << QVariant("/dev/ttyS9");
    QTest::newRow("services sound") << TapboxId << "SevicesFaliureSound" << QVariant("complete") << "failureSoundPopup"
                                    << QByteArray("currentText") << QVariant("complete");
    QTest::newRow("services datafile") << TapboxId << "PreferredServicesDatafilePathForURLs"
                                       << QVariant(QDir::home().filePath("Links.qmx")) << "urlDatafilePopup"
                                       << QByteArray("currentText") << QVariant("~/Links.qmx");
    QTest::newRow("general switch") << GeneralId << "GeneralCaseSensitiveSearch" << QVariant(true)
                                    << "caseSensitiveCheck" << QByteArray("checked") << QVariant(true);
    QTest::newRow("update frequency") << FreshboxId << "SoftwareUpdateFrequency" << QVariant(qint64(2))
                                      << "frequencyPopup" << QByteArray("currentText") << QVariant("Every four weeks");
    // The registered level follows the program's version: the other one is set.
    const bool beta = defaults().integerForKey("SoftwareUpdateLevel") == 1;
    QTest::newRow("update level") << FreshboxId << "SoftwareUpdateLevel" << QVariant(qint64(beta ? 0 : 1))
                                  << "levelPopup" << QByteArray("currentText")
                                  << QVariant(beta ? "General releases only" : "Beta releases too");
}

void TestPanes::paneShowsWhatAnotherCopyWrote()
{
    QFETCH(QString, pane);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, control);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, expected);
    const auto restore = qScopeGuard([&] {
        defaults().removeObjectForKey(key);
        defaults().synchronize();
    });
    // This copy shows the pane, and its window is closed.
    QVERIFY(showPane(pane));
    QVERIFY(shown(control, property) != expected);
    QVERIFY(preferences().window()->close());
    QVERIFY(defaults().synchronize());

    // The other copy changes the setting; this one shows it when its pane is shown again, and writes
    // nothing back of what it only showed, when its window closes or it quits.
    otherCopyWrites(key, value);
    QVERIFY(showPane(pane));
    QCOMPARE(shown(control, property), expected);
    QVERIFY(preferences().window()->close());
    QVERIFY(defaults().synchronize());
    const QVariantMap file = HXPropertyList::readFile(defaults().storePath()).toMap();
    QCOMPARE(file.value(key), value);
    QCOMPARE(file.value(key).typeId(), value.typeId());
}

void TestPanes::paneWritesOnlyWhatTheUserChanged_data()
{
    // While this copy shows the pane, the other copy changes `key`; this copy's user then changes the
    // control `control` (a click, or the digits typed), which stores `changedKey` = `changedValue`.
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("changedKey");
    QTest::addColumn<QVariant>("changedValue");
    const QVariantList sets { QVariantMap {
                                  { "SetName", "Basic" }, { "Prefix", "" }, { "Suffix", "" }, { "IsDefault", true } },
        QVariantMap { { "SetName", "Abroad" }, { "Prefix", "00" }, { "Suffix", "" }, { "IsDefault", false } } };
    QTest::newRow("dialing switches") << DialboxId << "ShowNowDialing" << QVariant(true) << "bracketCheck"
                                      << "UsePhoneNumberBracket" << QVariant(true);
    QTest::newRow("dialing bracket and switch")
        << DialboxId << "PhoneNumberBracket" << QVariant("#") << "showNowDialingCheck"
        << "ShowNowDialing" << QVariant(true);
    QTest::newRow("dialing sets and speaker") << DialboxId << "DialingSetList" << QVariant(sets) << "speakerRadio"
                                              << "UseSpeakerDialing" << QVariant(true);
    QTest::newRow("modem start and delay") << LineboxId << "ModemStartCallsString" << QVariant("ATDA") << "delaySpin"
                                           << "ModemDialingDelayTicks" << QVariant(qint64(7));
    QTest::newRow("update frequency and schedule")
        << FreshboxId << "SoftwareUpdateFrequency" << QVariant(qint64(0)) << "automaticCheck"
        << "SoftwareUpdateMode" << QVariant(qint64(0));
    QTest::newRow("update level and schedule")
        << FreshboxId << "SoftwareUpdateLevel"
        << QVariant(qint64(defaults().integerForKey("SoftwareUpdateLevel") ? 0 : 1)) << "automaticCheck"
        << "SoftwareUpdateMode" << QVariant(qint64(0));
}

void TestPanes::paneWritesOnlyWhatTheUserChanged()
{
    QFETCH(QString, pane);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, control);
    QFETCH(QString, changedKey);
    QFETCH(QVariant, changedValue);
    const auto restore = qScopeGuard([&] {
        defaults().removeObjectForKey(key);
        defaults().removeObjectForKey(changedKey);
        defaults().synchronize();
    });
    QVERIFY(showPane(pane));
    QVERIFY(defaults().synchronize());
    otherCopyWrites(key, value);

    QWidget *widget = preferences().contentView()->findChild<QWidget *>(control);
    QVERIFY(widget);
    if (auto *spin = qobject_cast<QSpinBox *>(widget)) {
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, QString::number(changedValue.toLongLong()));
    } else {
        QVERIFY(qobject_cast<QAbstractButton *>(widget));
        qobject_cast<QAbstractButton *>(widget)->click();
    }
    QCOMPARE(defaults().objectForKey(changedKey), changedValue);
    // The pane is left and the window closed, and this copy quits.
    QVERIFY(preferences().window()->close());
    QVERIFY(defaults().synchronize());
    const QVariantMap file = HXPropertyList::readFile(defaults().storePath()).toMap();
    QCOMPARE(file.value(key), value);
    QCOMPARE(file.value(changedKey), changedValue);
}

void TestPanes::checkNowAsksTheServer()
{
    m_server.requests.clear();
    m_updateAlerts.clear();
    const QString version = HXBundle::objectForInfoDictionaryKey("CFBundleVersion").toString();
    m_server.body = HXPropertyList::writeXml(QVariantMap { { "General",
        QVariantMap { { "Release", version }, { "Version", version }, { "CommentsUpToDate", "All is well." } } } });
    defaults().removeObjectForKey("SoftwareUpdateLastCheck");
    defaults().removeObjectForKey("SoftwareUpdateLastMessage");
    // Opening the preferences shows the software-update pane.
    preferences().showPreferences();
    QCOMPARE(preferences().currentPaneIdentifier(), FreshboxId);
    QCOMPARE(control<QLabel>("lastCheckText")->text(), QStringLiteral("Never"));
    // The schedule as registered: weekly automatic checks.
    QVERIFY(control<QCheckBox>("automaticCheck")->isChecked());
    QCOMPARE(control<QComboBox>("frequencyPopup")->currentText(), QStringLiteral("Weekly"));
    control<QCheckBox>("automaticCheck")->click();
    QCOMPARE(defaults().integerForKey("SoftwareUpdateMode"), 0);
    QVERIFY(!control<QComboBox>("frequencyPopup")->isEnabled());
    control<QCheckBox>("automaticCheck")->click();
    QCOMPARE(defaults().integerForKey("SoftwareUpdateMode"), 1);

    control<QPushButton>("checkNowButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(HXUpdateController::runningChecks(), 0, 20000);
    QVERIFY(m_server.requests.contains("/updates/info.php"));
    QTRY_COMPARE(control<QLabel>("statusMessage")->text(), QStringLiteral("No new software updates were available"));
    QVERIFY(defaults().dateForKey("SoftwareUpdateLastCheck").isValid());
    QVERIFY(control<QLabel>("lastCheckText")->text() != QStringLiteral("Never"));
    // A screen reader reads the shown outcome and time, not only what they are.
    for (const char *name : { "statusMessage", "lastCheckText" }) {
        QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(control<QLabel>(name));
        QVERIFY(shown);
        QCOMPARE(shown->text(QAccessible::Name), control<QLabel>(name)->text());
        QVERIFY(!shown->text(QAccessible::Description).isEmpty());
    }
    QCOMPARE(m_updateAlerts.size(), 1); // a check the user asked for answers even when all is well
    shot("i50-update");
}

void TestPanes::generalSwitchesChangeTheWindows()
{
    EditorWindowController *window = openDatafile(
        { { "first", "", "" }, { "note", "", "quarl in small letters" }, { "other", "", "Quarl with a capital" } });
    QVERIFY(window);
    QVERIFY(showPane(GeneralId));
    QCheckBox *matchCase = control<QCheckBox>("caseSensitiveCheck");
    QVERIFY(!matchCase->isChecked());
    QCheckBox *alternating = control<QCheckBox>("alternatingColorsCheck");
    QVERIFY(!alternating->isChecked());
    QVERIFY(control<QCheckBox>("spellCheck")->isChecked()); // the key says "off"
    QCOMPARE(control<QComboBox>("dateFormatPopup")->currentText(), QStringLiteral("Short"));
    shot("i50-general");
    const auto findQuarl = [window] {
        window->loadRecordAtIndex(0);
        window->searchField()->setText("Quarl");
        window->searchForwardForFindBoxText();
        return window->indexOfCurrentRecord();
    };
    QCOMPARE(findQuarl(), 1);
    matchCase->click();
    QCOMPARE(defaults().objectForKey("GeneralCaseSensitiveSearch"), QVariant(true));
    QCOMPARE(findQuarl(), 2);

    // The List view's rows take alternating colours as the box is ticked.
    ZPTableView *list = window->editorTableController()->listTableView();
    QVERIFY(!list->alternatingRowColors());
    alternating->click();
    QCOMPARE(defaults().objectForKey("GeneralUseAlternatingColors"), QVariant(true));
    QVERIFY(list->alternatingRowColors());

    // The date stamp: the time's switches and the style.
    QCheckBox *time = control<QCheckBox>("timeInDateStampCheck");
    QVERIFY(time->isChecked());
    time->click();
    QCOMPARE(defaults().objectForKey("GeneralTimeInDateStamp"), QVariant(false));
    QVERIFY(!control<QCheckBox>("showSecondsCheck")->isEnabled());
    QComboBox *format = control<QComboBox>("dateFormatPopup");
    format->setFocus();
    QTest::keyClick(format, Qt::Key_Down);
    QCOMPARE(format->currentText(), QStringLiteral("Medium"));
    QCOMPARE(defaults().objectForKey("GeneralDateTimeFormat"), QVariant(qint64(3)));
    control<QCheckBox>("spellCheck")->click();
    QCOMPARE(defaults().objectForKey("GeneralSpellCheckerOff"), QVariant(true));
    control<QCheckBox>("quitAfterLastFileCheck")->click();
    QCOMPARE(defaults().objectForKey("GeneralQuitAfterLastFile"), QVariant(true));
    for (const char *key : { "GeneralCaseSensitiveSearch", "GeneralUseAlternatingColors", "GeneralTimeInDateStamp",
             "GeneralDateTimeFormat", "GeneralSpellCheckerOff", "GeneralQuitAfterLastFile" })
        defaults().removeObjectForKey(QString::fromLatin1(key));
}

void TestPanes::showAllPreviousNext()
{
    EditorWindowController *datafile = openDatafile({ { "Ann", "", "" } });
    QVERIFY(datafile);
    QVERIFY(showPane(DialboxId));
    QMainWindow *window = preferences().window();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // The window's menu comes before the shared Window menu, its items on keys no text field takes.
    QStringList titles;
    for (QAction *menu : window->menuBar()->actions())
        titles.append(menu->text().remove('&'));
    const qsizetype view = titles.indexOf("View");
    QVERIFY2(view > 0 && titles.value(view + 1) == "Window", qPrintable(titles.join(", ")));
    QCOMPARE(preferences().showAllItem()->text(), QStringLiteral("Show &All"));
    QCOMPARE(preferences().previousItem()->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Left));
    QCOMPARE(preferences().nextItem()->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Right));
    QVERIFY(preferences().showAllItem()->isEnabled());

    // Show All from the Dialing pane ends on the software-update pane, the window still open.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::AltModifier);
    QCOMPARE(preferences().currentPaneIdentifier(), FreshboxId);
    QVERIFY(window->isVisible());
    // The folder's order: Dialbox, Freshbox, General, Linebox, Tapbox. Next and Previous wrap.
    const QStringList order { DialboxId, FreshboxId, GeneralId, LineboxId, TapboxId };
    QCOMPARE(preferences().toolbarSelectableItemIdentifiers(), order);
    QStringList visited;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::AltModifier);
        visited.append(preferences().currentPaneIdentifier());
    }
    QCOMPARE(visited, (QStringList { GeneralId, LineboxId, TapboxId, DialboxId, FreshboxId }));
    preferences().selectPreferencePaneByIdentifier(DialboxId);
    // From a text field too (it has no use for Alt+arrows): Previous wraps to the last pane.
    QVERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(preferences().currentPaneIdentifier(), TapboxId);
    // The datafile window keeps Ctrl+[ and Ctrl+] for its records.
    QVERIFY(!preferences().previousItem()->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft)));
}

void TestPanes::showAllWithoutSoftwareUpdatePane()
{
    buildTree(false);
    preferences().showPreferences();
    QCOMPARE(preferences().contentView(), preferences().mainView());
    QCOMPARE(preferences().window()->windowTitle(), QStringLiteral("Quarl Desk Preferences"));
    QCOMPARE(preferences().panes().size(), 4);
    shot("i50-icons-view");
    QMenu *menu = preferences().viewMenu();
    emit menu->aboutToShow();
    QVERIFY(!preferences().showAllItem()->isEnabled());
    QVERIFY(preferences().nextItem()->isEnabled());
    preferences().next();
    QCOMPARE(preferences().currentPaneIdentifier(), DialboxId);
    emit menu->aboutToShow();
    QVERIFY(preferences().showAllItem()->isEnabled());
    preferences().showAllItem()->trigger();
    QCOMPARE(preferences().contentView(), preferences().mainView());
    QCOMPARE(preferences().window()->windowTitle(), QStringLiteral("Quarl Desk Preferences"));
    QVERIFY(preferences().window()->isVisible());
    preferences().window()->close();
    buildTree(true);
}

// A private session bus of its own, so that the real name can be taken and nothing else is reached.
QUARL_TEST_MAIN_ON_PRIVATE_BUS(TestPanes, HXApplication)

#include "tst_panes.moc"
