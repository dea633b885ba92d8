// The Wi-Fi exchange on a real datafile window: a fake discovery announces phones, a fake phone (a
// QTcpServer on a loopback address, port 8088) answers the fetch and the upload.
#include "controllers/HXAlert.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"
#include "sync/PortNumberSheetController.h"
#include "sync/ServiceDiscovery.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMainWindow>
#include <QMessageBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

const QString IdA = QStringLiteral("A0000000-0000-4000-8000-000000000001");
const QString IdB = QStringLiteral("A0000000-0000-4000-8000-000000000002");
const QString IdN = QStringLiteral("N0000000-0000-4000-8000-000000000001");
const QString Field1 = QStringLiteral("F0000000-0000-4000-8000-000000000001");
const QString Pairing = QStringLiteral("C0000000-0000-4000-8000-00000000000C");

QVariantMap datafileRoot(const QString &syncID, const QList<std::tuple<QString, QString, bool>> &rows)
{
    QVariantMap records;
    QVariantList catalog;
    for (const auto &[id, value, flag] : rows) {
        records.insert(id, QVariantMap { { QStringLiteral("Identifier"), id },
                               { QStringLiteral("TextString"), QStringLiteral("text ") + value },
                               { QStringLiteral("Fields"), QVariantMap { { Field1, value } } },
                               { QStringLiteral("NeedsSync"), flag } });
        catalog.append(QVariantMap { { QStringLiteral("Identifier"), id }, { QStringLiteral("CurrentlySelected"), true },
            { QStringLiteral("PreviouslySelected"), true } });
    }
    const QVariantMap settings { { QStringLiteral("SyncID"), syncID },
        { QStringLiteral("Fields"),
            QVariantList { QVariantMap { { QStringLiteral("Identifier"), Field1 }, { QStringLiteral("Name"), QStringLiteral("Name") },
                { QStringLiteral("Width"), 150.0 } } } },
        { QStringLiteral("DeletedRecords"), QVariantList() } };
    return { { QStringLiteral("Settings"), settings }, { QStringLiteral("Records"), records },
        { QStringLiteral("Catalog"), catalog } };
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The field values of a saved datafile's records, sorted: merged records may come back re-keyed.
QStringList savedValues(const QString &path)
{
    QStringList values;
    for (const QVariant &record : HXPropertyList::readFile(path).toMap().value(QStringLiteral("Records")).toMap())
        values << record.toMap().value(QStringLiteral("Fields")).toMap().value(Field1).toString();
    values.sort();
    return values;
}

QMessageBox *shownAlert()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        for (QMessageBox *box : w->findChildren<QMessageBox *>())
            if (box->isVisible())
                return box;
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            return box;
    }
    return nullptr;
}

PortNumberSheetController *shownChoice()
{
    for (HXSheetController *sheet : HXSheetController::pool())
        if (auto *choice = qobject_cast<PortNumberSheetController *>(sheet); choice && choice->isVisible())
            return choice;
    return nullptr;
}

struct Phone {
    QString name;
    QString address;
    quint16 port;
};

/// Announces its phones at each browse, all in one batch, and resolves them to their address.
class FakeDiscovery : public ServiceDiscovery
{
public:
    FakeDiscovery(QObject *parent, QList<Phone> phones) : ServiceDiscovery(parent), m_phones(std::move(phones)) { }
    void browse(const QString &) override
    {
        QTimer::singleShot(10, this, [this] {
            for (int i = 0; i < m_phones.size(); ++i)
                emit serviceFound(m_phones.at(i).name, i + 1 < m_phones.size());
        });
    }
    void stopBrowsing() override { }
    void resolve(const QString &name, int) override
    {
        QTimer::singleShot(10, this, [this, name] {
            for (const Phone &phone : std::as_const(m_phones))
                if (phone.name == name)
                    emit serviceResolved(name, { QHostAddress(QStringLiteral("::1")), QHostAddress(phone.address) }, phone.port);
        });
    }
    void stopResolving() override { }

private:
    QList<Phone> m_phones;
};

/// The phone's server: keeps a stored copy, answers GET with it (or "File not found") and stores what
/// a POST uploads, unless told to misbehave at one step.
class FakePhone : public QObject
{
public:
    enum Fault { None, GetHtml, Get500, GetDropped, GetStalled, Post500, PostDropped, PostStalled };
    QByteArray stored;
    Fault fault = None;
    QList<QByteArray> requests;

    bool listen(const QString &address)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
        });
        return m_server.listen(QHostAddress(address), 8088);
    }

private:
    void onRead(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        qint64 length = 0;
        for (const QByteArray &line : buffer.left(end).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (buffer.size() < end + 4 + length)
            return;
        const QByteArray request = buffer;
        requests << request;
        const bool isGet = request.startsWith("GET ");
        auto answer = [socket](const QByteArray &status, const QByteArray &body) {
            socket->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            socket->disconnectFromHost();
        };
        if (isGet) {
            if (fault == GetStalled)
                return;
            if (fault == GetDropped) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + stored.left(stored.size() / 2));
                socket->disconnectFromHost();
            } else if (fault == GetHtml) {
                answer("200 OK", "<html>busy</html>");
            } else if (fault == Get500) {
                answer("500 Internal Server Error", "");
            } else {
                answer("200 OK", stored.isEmpty() ? QByteArray("File not found") : stored);
            }
            return;
        }
        if (fault == PostStalled)
            return;
        if (fault == PostDropped) {
            socket->abort();
            return;
        }
        if (fault == Post500) {
            answer("500 Internal Server Error", "");
            return;
        }
        // Store the file part: after the second part's header, up to the closing boundary line.
        const QByteArray body = request.mid(end + 4);
        const QByteArray header = "Content-Type: application/octet-stream\r\n\r\n";
        const qsizetype start = body.indexOf(header) + header.size();
        const qsizetype stop = body.lastIndexOf("\r\n--0xKhTmLbOuNdArY--\r\n");
        stored = body.mid(start, stop - start);
        answer("200 OK", "ok");
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace

class TestWiFiExchange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void roundTrip();
    void noCopyOnThePhoneSendsTheWholeFile();
    void failuresLoseNothing_data();
    void failuresLoseNothing();
    void severalPhones_data();
    void severalPhones();
    void otherPortIsDropped();
    void timeOutWithNoPhone();

private:
    EditorWindowController *open(const QVariantMap &root);
    void startExchange(EditorWindowController *window, int operation = 1);
    bool waitUntilIdle(EditorWindowController *window, int ms = 8000);
    QString address(int last) const { return QStringLiteral("127.0.%1.%2").arg(m_octet).arg(last); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QList<Phone> m_network;
    int m_octet = 1;
};

void TestWiFiExchange::initTestCase()
{
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; });
    ServiceDiscovery::setFactory([this](QObject *parent) { return new FakeDiscovery(parent, m_network); });
    // A loopback address of this process's own, so that parallel runs never share port 8088.
    m_octet = 1 + int(getpid() % 250);
    EditorWindowController::setWiFiTimeouts(1500, 1500);
}

void TestWiFiExchange::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QDir(m_dir->path()).mkdir(QStringLiteral("folder"));
    HXUserDefaults::standardUserDefaults().setObject(m_dir->filePath(QStringLiteral("folder")), QStringLiteral("DatafilesFolderPath"));
    HXUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("DefaultiPhoneName"));
    m_network.clear();
}

void TestWiFiExchange::cleanup()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        for (QMessageBox *box : w->findChildren<QMessageBox *>())
            box->done(0);
    for (HXSheetController *sheet : HXSheetController::pool())
        if (sheet->isVisible())
            sheet->cancel();
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

EditorWindowController *TestWiFiExchange::open(const QVariantMap &root)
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

void TestWiFiExchange::startExchange(EditorWindowController *window, int operation)
{
    window->setServiceChosen(false);
    window->setIPhonePath(QString());
    window->setWiFiOperation(operation);
    EditorWindowController::syncExchange().startBrowsing(window);
}

bool TestWiFiExchange::waitUntilIdle(EditorWindowController *window, int ms)
{
    return QTest::qWaitFor([window] { return window->wiFiOperation() == 0; }, ms);
}

void TestWiFiExchange::roundTrip()
{
    FakePhone phone;
    QVERIFY(phone.listen(address(1)));
    m_network = { { QStringLiteral("Phone"), address(1), 8088 } };
    phone.stored = HXPropertyList::writeXml(datafileRoot(Pairing, { { IdA, QStringLiteral("uno"), true }, { IdN, QStringLiteral("new"), true } }));
    QVERIFY(!phone.stored.isEmpty());
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), false }, { IdB, QStringLiteral("two"), true } }));
    QVERIFY(window);
    startExchange(window);
    QVERIFY(waitUntilIdle(window));
    QVERIFY2(!shownAlert(), shownAlert() ? qPrintable(shownAlert()->informativeText()) : "");
    QCOMPARE(phone.requests.size(), 2);
    QVERIFY(phone.requests.at(0).startsWith("GET //My%20Data HTTP/1.1\r\n"));
    QVERIFY(phone.requests.at(1).startsWith("POST / HTTP/1.1\r\n"));
    const QString path = window->document()->fileName();
    // Every record of both sides once, and the phone now holds the file as saved.
    QCOMPARE(savedValues(path), (QStringList { QStringLiteral("new"), QStringLiteral("two"), QStringLiteral("uno") }));
    QCOMPARE(window->recordForIdentifier(IdA)->fieldValue(Field1), QStringLiteral("uno"));
    QCOMPARE(phone.stored, contents(path));
    QVERIFY(QDir(m_dir->filePath(QStringLiteral("folder"))).entryList(QDir::Files).isEmpty());
    QVERIFY(!window->syncInProgress());
}

void TestWiFiExchange::noCopyOnThePhoneSendsTheWholeFile()
{
    FakePhone phone;
    QVERIFY(phone.listen(address(1)));
    m_network = { { QStringLiteral("Phone"), address(1), 8088 } };
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), true } }));
    QVERIFY(window);
    startExchange(window);
    QVERIFY(waitUntilIdle(window));
    QVERIFY(!shownAlert());
    QCOMPARE(phone.requests.size(), 2);
    QVERIFY(phone.requests.at(1).startsWith("POST / HTTP/1.1\r\n"));
    QCOMPARE(phone.stored, contents(window->document()->fileName()));
}

void TestWiFiExchange::failuresLoseNothing_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("noPhone");
    QTest::addColumn<QString>("alert");
    QTest::addColumn<bool>("merged");
    QTest::newRow("no service") << int(FakePhone::None) << true << QStringLiteral("Timed Out Connecting to Server") << false;
    QTest::newRow("GET html") << int(FakePhone::GetHtml) << false << QStringLiteral("Download Failed") << false;
    QTest::newRow("GET 500") << int(FakePhone::Get500) << false << QStringLiteral("Download Failed") << false;
    QTest::newRow("GET dropped mid-body") << int(FakePhone::GetDropped) << false << QStringLiteral("Download Failed") << false;
    QTest::newRow("GET stalled") << int(FakePhone::GetStalled) << false << QStringLiteral("Download Failed") << false;
    QTest::newRow("POST 500") << int(FakePhone::Post500) << false << QStringLiteral("Connection Failed") << true;
    QTest::newRow("POST dropped") << int(FakePhone::PostDropped) << false << QStringLiteral("Connection Failed") << true;
    QTest::newRow("POST stalled") << int(FakePhone::PostStalled) << false << QStringLiteral("Connection Failed") << true;
}

void TestWiFiExchange::failuresLoseNothing()
{
    QFETCH(int, fault);
    QFETCH(bool, noPhone);
    QFETCH(QString, alert);
    QFETCH(bool, merged);
    FakePhone phone;
    QVERIFY(phone.listen(address(1)));
    phone.fault = FakePhone::Fault(fault);
    if (!noPhone)
        m_network = { { QStringLiteral("Phone"), address(1), 8088 } };
    phone.stored = HXPropertyList::writeXml(datafileRoot(Pairing, { { IdA, QStringLiteral("uno"), true }, { IdN, QStringLiteral("new"), true } }));
    const QByteArray phoneBefore = phone.stored;
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), false }, { IdB, QStringLiteral("two"), true } }));
    QVERIFY(window);
    const QString path = window->document()->fileName();
    const QByteArray before = contents(path);
    startExchange(window);
    QVERIFY(waitUntilIdle(window, 10000));
    QMessageBox *box = shownAlert();
    QVERIFY(box);
    QCOMPARE(box->text(), alert);
    QCOMPARE(phone.stored, phoneBefore);
    QVERIFY(QDir(m_dir->filePath(QStringLiteral("folder"))).entryList(QDir::Files).isEmpty());
    if (!merged) {
        QCOMPARE(contents(path), before);
        QVERIFY(window->hasSyncID());
    } else {
        // The merge is saved, then the datafile is unpaired (changed, not saved again).
        QCOMPARE(savedValues(path), (QStringList { QStringLiteral("new"), QStringLiteral("two"), QStringLiteral("uno") }));
        QVERIFY(!window->hasSyncID());
        QVERIFY(window->document()->isDocumentEdited());
    }
    box->done(0);

    // Then a healthy phone: everything of both sides once, and the phone's copy equals the file.
    phone.fault = FakePhone::None;
    m_network = { { QStringLiteral("Phone"), address(1), 8088 } };
    if (merged) {
        QVERIFY(window->datafileDocument()->saveDocument());
        phone.stored.clear();
    }
    startExchange(window);
    QVERIFY(waitUntilIdle(window, 10000));
    QVERIFY(!shownAlert());
    QCOMPARE(savedValues(path), (QStringList { QStringLiteral("new"), QStringLiteral("two"), QStringLiteral("uno") }));
    QCOMPARE(phone.stored, contents(path));
}

void TestWiFiExchange::severalPhones_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<bool>("sheet");
    QTest::newRow("remembered name") << QStringLiteral("Second") << false;
    QTest::newRow("no name") << QString() << true;
    QTest::newRow("a name not on the network") << QStringLiteral("Gone") << true;
}

void TestWiFiExchange::severalPhones()
{
    QFETCH(QString, remembered);
    QFETCH(bool, sheet);
    FakePhone first, second;
    QVERIFY(first.listen(address(1)));
    QVERIFY(second.listen(address(2)));
    m_network = { { QStringLiteral("First"), address(1), 8088 }, { QStringLiteral("Second"), address(2), 8088 } };
    if (!remembered.isEmpty())
        HXUserDefaults::standardUserDefaults().setObject(remembered, QStringLiteral("DefaultiPhoneName"));
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), true } }));
    QVERIFY(window);
    startExchange(window);
    if (sheet) {
        QVERIFY(QTest::qWaitFor([] { return shownChoice() != nullptr; }, 3000));
        PortNumberSheetController *choice = shownChoice();
        QCOMPARE(choice->serviceNamesPopup()->count(), 2);
        QCOMPARE(choice->serviceNamesPopup()->itemText(0), QStringLiteral("First"));
        choice->serviceNamesPopup()->setCurrentIndex(1);
        choice->okay();
    }
    QVERIFY(waitUntilIdle(window));
    QVERIFY(first.requests.isEmpty());
    QCOMPARE(second.requests.size(), 2);
    QCOMPARE(HXUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("DefaultiPhoneName")),
        sheet ? QStringLiteral("Second") : remembered);
}

void TestWiFiExchange::otherPortIsDropped()
{
    FakePhone phone;
    QVERIFY(phone.listen(address(1)));
    m_network = { { QStringLiteral("Printer"), address(3), 9000 }, { QStringLiteral("Phone"), address(1), 8088 } };
    HXUserDefaults::standardUserDefaults().setObject(QStringLiteral("Printer"), QStringLiteral("DefaultiPhoneName"));
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), true } }));
    QVERIFY(window);
    startExchange(window);
    // The printer is dropped; the one service left is offered once.
    QVERIFY(QTest::qWaitFor([] { return shownChoice() != nullptr; }, 3000));
    PortNumberSheetController *choice = shownChoice();
    QCOMPARE(choice->serviceNamesPopup()->count(), 1);
    QCOMPARE(choice->serviceNamesPopup()->itemText(0), QStringLiteral("Phone"));
    QVERIFY(window->iPhonePath().isEmpty());
    choice->okay();
    QVERIFY(waitUntilIdle(window));
    QCOMPARE(phone.requests.size(), 2);
}

void TestWiFiExchange::timeOutWithNoPhone()
{
    m_network = { { QStringLiteral("First"), address(1), 8088 }, { QStringLiteral("Second"), address(2), 8088 } };
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), true } }));
    QVERIFY(window);
    const QByteArray before = contents(window->document()->fileName());
    startExchange(window);
    QVERIFY(QTest::qWaitFor([] { return shownChoice() != nullptr; }, 3000));
    QVERIFY(QTest::qWaitFor([] { return shownAlert() != nullptr; }, 4000));
    QCOMPARE(shownAlert()->text(), QStringLiteral("Timed Out Connecting to Server"));
    QCOMPARE(shownAlert()->informativeText(),
        QStringLiteral("Perhaps the Quarl Mobil WiFi Server is not active.\nOr, the WiFi network may not be operational."));
    QVERIFY(!window->syncInProgress());
    // A choice made after the time-out finds no services and changes nothing.
    shownChoice()->okay();
    QTest::qWait(200);
    QVERIFY(window->iPhonePath().isEmpty());
    QCOMPARE(contents(window->document()->fileName()), before);
}

QTEST_MAIN(TestWiFiExchange)
#include "tst_wifiexchange.moc"
