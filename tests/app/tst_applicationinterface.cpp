// The running program's side of a hand-over, on a private session bus: which calls it takes and which
// it drops. Each caller is a connection of its own, as another process's would be.
#include "app/ApplicationInterface.h"
#include "app/MainController.h"
#include "controllers/HXApplication.h"
#include "controllers/HXDocument.h"
#include "controllers/HXDocumentController.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "platform/HXUserDefaults.h"

#include "PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString fixture = QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx");

/// A connection of its own to the session bus, as a new process's; gone from the bus when it leaves
/// (the last reference to it dropped, as a process's end closes its socket).
class Caller
{
public:
    Caller()
        : m_name(u"caller-%1"_s.arg(++s_count))
        , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name))
    {
    }
    ~Caller() { leave(); }
    QDBusConnection &bus() { return *m_bus; }
    void leave()
    {
        if (!m_bus)
            return;
        m_bus.reset();
        QDBusConnection::disconnectFromBus(m_name);
    }

private:
    static inline int s_count = 0;
    QString m_name;
    std::optional<QDBusConnection> m_bus;
};

QString owner(const QString &name)
{
    const QDBusReply<QString> reply = QDBusConnection::sessionBus().interface()->serviceOwner(name);
    return reply.isValid() ? reply.value() : QString();
}

} // namespace

class TestApplicationInterface : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void openIsSettledByTheOneTimeName_data();
    void openIsSettledByTheOneTimeName();
    void callerThatLeftIsDropped();
    void quittingProgramRefuses();

private:
    /// An Open of `path` from `caller` with `platformData`, sent on `caller`'s connection.
    QDBusPendingCall open(Caller &caller, const QString &path, const QVariantMap &platformData);
    static QDBusMessage openCall(const QString &path, const QVariantMap &platformData);
    bool isOpen(const QString &path) const
    {
        return HXDocumentController::sharedDocumentController().documentForFileName(path) != nullptr;
    }

    std::unique_ptr<MainController> m_controller;
    ApplicationInterface *m_interface = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    std::function<int()> m_closeQuestion;
};

void TestApplicationInterface::initTestCase()
{
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    HXDocumentController::setAlertHook(
        [this](const HXAlertRequest &) { return m_closeQuestion ? m_closeQuestion() : 1; });
    m_controller = std::make_unique<MainController>();
    m_controller->init();
    HXApplication::sharedApplication()->setDelegate(m_controller.get());
    m_interface = new ApplicationInterface(HXApplication::sharedApplication());
    QCOMPARE(m_interface->claimOrHandOver({}), ApplicationInterface::Start::RunAlone);
    HXApplication::sharedApplication()->finishLaunching({});
}

void TestApplicationInterface::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath(u"Two.qmx"_s);
    QVERIFY(QFile::copy(fixture, m_path));
    QFile(m_path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

void TestApplicationInterface::cleanup()
{
    m_closeQuestion = nullptr;
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    QTest::qWait(1);
}

QDBusPendingCall TestApplicationInterface::open(Caller &caller, const QString &path, const QVariantMap &platformData)
{
    return caller.bus().asyncCall(openCall(path, platformData));
}

QDBusMessage TestApplicationInterface::openCall(const QString &path, const QVariantMap &platformData)
{
    const QString name = ApplicationInterface::busName(
        HXUserDefaults::standardUserDefaults().storePath(), ApplicationInterface::displayIdentity());
    QDBusMessage call = QDBusMessage::createMethodCall(
        name, ApplicationInterface::ObjectPath, ApplicationInterface::InterfaceName, u"Open"_s);
    call << QStringList { QUrl::fromLocalFile(path).toString() } << platformData;
    return call;
}

void TestApplicationInterface::openIsSettledByTheOneTimeName_data()
{
    // The call's token; whether the caller took the token's name before the program reached the call;
    // the error answered ("" for the file taken).
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("callerHasName");
    QTest::addColumn<QString>("error");
    QTest::newRow("the name is free: the program takes it and opens")
        << u"0123456789abcdef0123456789abcdef"_s << false << QString();
    QTest::newRow("the caller took it after its wait: dropped")
        << u"fedcba9876543210fedcba9876543210"_s << true << ApplicationInterface::GivenUpError;
    QTest::newRow("no token, as from a desktop's launcher: opens") << QString() << false << QString();
    QTest::newRow("a token that makes no bus name: refused")
        << u"not.a-token"_s << false << u"org.freedesktop.DBus.Error.InvalidArgs"_s;
}

void TestApplicationInterface::openIsSettledByTheOneTimeName()
{
    QFETCH(QString, token);
    QFETCH(bool, callerHasName);
    QFETCH(QString, error);
    const QString name = ApplicationInterface::handOverName(token);
    Caller caller;
    if (callerHasName)
        QVERIFY(caller.bus().registerService(name));
    QVariantMap platformData;
    if (!token.isEmpty())
        platformData.insert(ApplicationInterface::HandOverTokenKey, token);

    QDBusPendingCall answer = open(caller, m_path, platformData);
    QTRY_VERIFY(answer.isFinished());
    QCOMPARE(answer.error().name(), error);
    QTRY_COMPARE(isOpen(m_path), error.isEmpty());
    if (name.isEmpty())
        return;
    // The one-time name stays with whoever took it while the caller is there; the program lets go of
    // its own once the caller has left.
    QCOMPARE(owner(name), callerHasName ? caller.bus().baseService() : QDBusConnection::sessionBus().baseService());
    caller.leave();
    QTRY_COMPARE(owner(name), QString());
}

void TestApplicationInterface::callerThatLeftIsDropped()
{
    // The call waits on the program's connection while the caller gives up and ends: a caller that
    // ended after its wait would have taken the name first, and one that ended at once wants nothing.
    Caller caller;
    const QString token = u"00112233445566778899aabbccddeeff"_s;
    caller.bus().send(openCall(m_path, { { ApplicationInterface::HandOverTokenKey, token } }));
    // The bus has the call once a later request on the same connection is answered.
    QVERIFY(caller.bus().interface()->isServiceRegistered(caller.bus().baseService()).value());
    caller.leave();
    QTest::qWait(200);
    QVERIFY(!isOpen(m_path));
    QCOMPARE(owner(ApplicationInterface::handOverName(token)), QString());
}

void TestApplicationInterface::quittingProgramRefuses()
{
    // An edited datafile holds the quit at its question; a hand-over that comes meanwhile is refused,
    // and the question is then cancelled.
    const QString edited = m_dir->filePath(u"One.qmx"_s);
    QVERIFY(QFile::copy(fixture, edited));
    QFile(edited).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    HXDocument *document
        = HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(edited, true);
    QVERIFY(document);
    document->updateChangeCount(HXDocument::ChangeDone);
    Caller caller;
    QString refusal;
    m_closeQuestion = [&] {
        QDBusPendingCall answer = open(caller, m_path, { { ApplicationInterface::HandOverTokenKey, u"abc123"_s } });
        if (QTest::qWaitFor([&] { return answer.isFinished(); }, 5000))
            refusal = answer.error().name();
        return -1; // Cancel
    };
    HXApplication::sharedApplication()->terminate();
    QCOMPARE(refusal, ApplicationInterface::QuittingError);
    QVERIFY(!HXApplication::sharedApplication()->isTerminating());
    QTest::qWait(200);
    QVERIFY(!isOpen(m_path));
    QCOMPARE(owner(ApplicationInterface::handOverName(u"abc123"_s)), QString());
    // Once the quit is given up, hand-overs are taken again.
    m_closeQuestion = nullptr;
    QDBusPendingCall answer = open(caller, m_path, { { ApplicationInterface::HandOverTokenKey, u"abc124"_s } });
    QTRY_VERIFY(answer.isFinished());
    QVERIFY(!answer.isError());
    QTRY_VERIFY(isOpen(m_path));
    document->updateChangeCount(HXDocument::ChangeCleared);
}

QUARL_TEST_MAIN_ON_PRIVATE_BUS(TestApplicationInterface, HXApplication)

#include "tst_applicationinterface.moc"
