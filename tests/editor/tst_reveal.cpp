// Show in File Manager: the file manager's D-Bus service shows the datafile's file selected; without
// one the datafile's folder opens. Runs on a private session bus of its own (dbus-run-session).

#include "controllers/HXDocumentController.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "editor_helpers.h"
#include "platform/HXPropertyList.h"

#include "PrivateSessionBus.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <unistd.h>

#include <vector>

/// Stands for the desktop's file manager on the private bus.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Each call adds one list, so comparing the whole value checks the number of calls as well as
    // the addresses in them.
    QList<QStringList> shown;
    QStringList startupIds;

public slots:
    // Reached over D-Bus rather than by a direct call: the object is registered with
    // ExportAllSlots, and the class info above gives the interface name that callers address.
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        shown.append(uris);
        startupIds.append(startupId);
    }
};

/// Records the addresses the desktop would open.
class OpenedUrls : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }
};

class TestReveal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void showsTheFileThroughTheFileManager();
    void opensTheFolderWithoutAFileManager();
    void untitledDatafileHasNoFileToShow();

private:
    DatafileDocument *openDatafile();
    QTemporaryDir m_dir;
    // Shared by the tests as the handler for file addresses, so cleanup() must empty it or one
    // test's folder would show up in the next.
    OpenedUrls m_opened;
};

void TestReveal::initTestCase()
{
    EditorTestSupport::setUpEditorTests();
    // From here on QDesktopServices::openUrl() hands file addresses to the slot named "open" and
    // starts no desktop program.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opened, "open");
}

void TestReveal::cleanup()
{
    EditorTestSupport::closeAllDocuments();
    m_opened.urls.clear();
}

DatafileDocument *TestReveal::openDatafile()
{
    const QString path = m_dir.filePath(QStringLiteral("contacts.qmx"));
    // The copy is written once and reused, since the directory lives as long as the test object.
    if (!QFileInfo::exists(path))
        HXPropertyList::writeFile(
            path, HXPropertyList::readFile(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx")));
    return qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true));
}

void TestReveal::showsTheFileThroughTheFileManager()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        QSKIP("No session bus (dbus-run-session is not installed)");
    FakeFileManager manager;
    // The object goes on the bus before the service name, so nobody can find the name while there
    // is still nothing behind it.
    QVERIFY(
        bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    DatafileDocument *document = openDatafile();
    auto *window = dynamic_cast<EditorWindowController *>(document->windowControllers().value(0));
    QVERIFY(window->validateAction(QStringLiteral("revealInFinder:")));
    window->revealInFinder();
    // Taken down before the comparisons, because a failing QCOMPARE returns at once and a name
    // left on the bus would give the next test a file manager.
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    // One call with one address is expected, the file itself and not its folder. There is no wait,
    // so the call must have arrived by the time revealInFinder() returns.
    QCOMPARE(manager.shown, QList<QStringList> { { QUrl::fromLocalFile(document->fileName()).toString() } });
    QCOMPARE(manager.startupIds, QStringList { QString() });
    QVERIFY(m_opened.urls.isEmpty());
}

void TestReveal::opensTheFolderWithoutAFileManager()
{
    DatafileDocument *document = openDatafile();
    auto *window = dynamic_cast<EditorWindowController *>(document->windowControllers().value(0));
    window->revealInFinder();
    // absolutePath() drops the file name: for /tmp/x/contacts.qmx the address opened is that of
    // /tmp/x.
    QCOMPARE(m_opened.urls, QList<QUrl> { QUrl::fromLocalFile(QFileInfo(document->fileName()).absolutePath()) });
}

void TestReveal::untitledDatafileHasNoFileToShow()
{
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openUntitledDocumentOfType(QString(), true));
    auto *window = dynamic_cast<EditorWindowController *>(document->windowControllers().value(0));
    QVERIFY(!window->validateAction(QStringLiteral("revealInFinder:")));
    // Called despite the refused validation, to show that the method itself also copes with a
    // document that has no file.
    window->revealInFinder();
    QVERIFY(m_opened.urls.isEmpty());
}

int main(int argc, char **argv)
{
    // A private session bus, so that no desktop's own file manager is asked.
    if (!TestSupport::runOnPrivateSessionBus(argc, argv)) // not installed: no bus at all, and the file-manager case skips
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Built after the bus is settled, because QtDBus takes the address from the environment when
    // it first connects.
    QApplication app(argc, argv);
    TestReveal test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reveal.moc"
