// The web-view controller over Qt WebEngine, offscreen, with pages served on 127.0.0.1 by the test:
// the address field, status texts and notifications through a load, the blank page, pages from
// source, links deferred to the user's browser (a recording launcher), failures and a stopped load.

#include "platform/HXNotificationCenter.h"
#include "web/HXWebController.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebEngineView>

namespace {
// The notifications init() subscribes to. Tests compare whole lists of posted names, so adding one
// here can change what they must expect.
const QStringList Names { QStringLiteral("HXWebURLChangedNotification"),
    QStringLiteral("HXWebStartedLoadingNotification"), QStringLiteral("HXWebFinishedLoadingNotification"),
    QStringLiteral("HXWebReceivedIconNotification"), QStringLiteral("HXWebReceivedTitleNotification") };

/// Pages on 127.0.0.1: "/page" (a link, a mail link and a form), "/other", "/missing" (404), "/slow"
/// (never answered), "/empty" (the connection closed without a byte), "/garbage" (an answer that is not
/// HTTP).
class Pages : public QObject
{
public:
    // No port is given, so the system picks a free one; url() reads it back from the server.
    Pages()
    {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        });
    }
    // The path follows the port directly, so it needs its leading slash.
    QUrl url(const char *path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(QString::fromLatin1(path)));
    }

private:
    // Only the path matters, the second word of the request line: "GET /page HTTP/1.1" gives
    // "/page". value() yields an empty path when there is no second word, which ends in the 404
    // branch.
    void answer(QTcpSocket *socket)
    {
        const QByteArray request = socket->readAll();
        const QByteArray path = request.split(' ').value(1);
        // Returning without closing the socket keeps the load pending until the view stops it.
        if (path.startsWith("/slow"))
            return;
        if (path.startsWith("/empty")) {
            socket->disconnectFromHost();
            return;
        }
        if (path.startsWith("/garbage")) {
            socket->write("\x01\x02 garbage, no status line\r\n\r\nnothing here\r\n");
            socket->disconnectFromHost();
            return;
        }
        QByteArray status = "200 OK";
        QByteArray body;
        if (path.startsWith("/page"))
            body = "<html><head><title>Test Page</title></head><body>"
                   "<a id=\"l\" href=\"/other\">other</a> <a id=\"m\" href=\"mailto:x@example.org\">mail</a>"
                   "<form id=\"f\" action=\"/other\"><input name=\"q\" value=\"1\"></form></body></html>";
        else if (path.startsWith("/other"))
            body = "<html><head><title>Other</title></head><body>other</body></html>";
        else {
            // The error carries a full page with its own title, so the view has something to show
            // despite the status.
            status = "404 Not Found";
            body = "<html><head><title>Missing</title></head><body>missing</body></html>";
        }
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
    }
    QTcpServer server;
};

// QDesktopServices calls the handler by the name of its method, so open() has to stay an invokable
// slot that takes a QUrl.
class Launcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// Turns the asynchronous runJavaScript() into a call that returns its value. After 10 seconds
// without an answer the result is an invalid QVariant, which toString() turns into an empty
// string.
QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    QDeadlineTimer deadline(10000);
    // qWait() runs the event loop, which is what delivers the callback; a plain sleep would hold
    // it up.
    while (!done && !deadline.hasExpired())
        QTest::qWait(10);
    return result;
}
} // namespace

class TestWebController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void loadKeepsFieldStatusAndTitle();
    void sameAddressIsNoChange();
    void blankPage();
    void pagesFromSource();
    void deferredLinksGoToTheBrowser();
    void failures_data();
    void failures();
    void stoppedLoadPostsNothing();

private:
    // m_posted, m_statusAtPost and m_busyAtPost grow together, so one index describes one
    // notification in all three. Tests that clear only m_posted midway lose that match and must
    // not index the others afterwards.
    QStringList m_posted;
    QStringList m_statusAtPost;
    std::unique_ptr<QWebEngineView> m_view;
    std::unique_ptr<QLineEdit> m_field;
    std::unique_ptr<QProgressBar> m_progress;
    std::unique_ptr<QLabel> m_status;
    // Declared after the widgets it is given, so it is destroyed before them.
    std::unique_ptr<HXWebController> m_controller;
    Pages m_pages;
    Launcher m_launcher;
    QList<bool> m_busyAtPost;
};

// Both schemes lead to the recorder, so no real browser or mail program starts, and a mail link
// handed on by mistake would show up in the list.
void TestWebController::initTestCase()
{
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_launcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &m_launcher, "open");
}

void TestWebController::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
}

// Runs before each test and each data row, so every load starts with a new view, an empty field
// and empty records.
void TestWebController::init()
{
    m_view = std::make_unique<QWebEngineView>();
    m_view->resize(640, 480);
    m_field = std::make_unique<QLineEdit>();
    m_progress = std::make_unique<QProgressBar>();
    m_status = std::make_unique<QLabel>();
    m_controller.reset(
        HXWebController::webControllerForWebView(m_view.get(), m_field.get(), m_progress.get(), m_status.get()));
    m_posted.clear();
    m_statusAtPost.clear();
    m_busyAtPost.clear();
    m_launcher.opened.clear();
    for (const QString &name : Names)
        HXNotificationCenter::defaultCenter().addObserver(
            this, name, m_controller.get(), [this](const HXNotification &n) {
                m_posted.append(n.name);
                m_statusAtPost.append(m_status->text());
                // A QProgressBar shows itself as busy when minimum and maximum are both 0. The
                // minimum is 0 by default, so the maximum alone tells the state.
                m_busyAtPost.append(m_progress->maximum() == 0);
            });
    m_view->show();
}

// The observers go first, because their callback reads the status label and the progress bar; the
// controller then goes before the view it works on.
void TestWebController::cleanup()
{
    HXNotificationCenter::defaultCenter().removeObserver(this);
    m_controller.reset();
    m_view.reset();
}

// Checks the order of a normal load through the texts recorded at the moment of each notification,
// since the label has moved on by the time the test looks at it.
void TestWebController::loadKeepsFieldStatusAndTitle()
{
    const QUrl url = m_pages.url("/page");
    m_view->load(url);
    QTRY_VERIFY_WITH_TIMEOUT(m_posted.contains(QStringLiteral("HXWebFinishedLoadingNotification")), 20000);
    QTRY_COMPARE(m_controller->title(), QStringLiteral("Test Page"));
    QCOMPARE(m_field->text(), url.toString());
    QCOMPARE(m_posted.count(QStringLiteral("HXWebURLChangedNotification")), 1);
    // The address change is the first notification, and by then the status already says
    // "Contacting" and the bar is busy.
    QCOMPARE(m_posted.first(), QStringLiteral("HXWebURLChangedNotification"));
    QCOMPARE(m_statusAtPost.first(), QStringLiteral("Contacting <127.0.0.1>..."));
    QVERIFY(m_busyAtPost.first());
    const qsizetype started = m_posted.indexOf(QStringLiteral("HXWebStartedLoadingNotification"));
    // indexOf() gives -1 for a missing notification and 0 would put the start ahead of the address
    // change, so only a positive index is right.
    QVERIFY(started > 0);
    QCOMPARE(m_statusAtPost.at(started), QStringLiteral("Loading <%1>...").arg(url.toString()));
    QCOMPARE(m_status->text(), QString());
    QVERIFY(!m_controller->isLoading());
    QCOMPARE(m_progress->maximum(), 1);
    // Only the document's own title was announced.
    QCOMPARE(m_posted.count(QStringLiteral("HXWebReceivedTitleNotification")), 1);
    QString source;
    // The source arrives through a callback, so the test waits for the text instead of reading it
    // straight away.
    m_controller->source([&](const QString &html) { source = html; });
    QTRY_VERIFY_WITH_TIMEOUT(source.contains(QStringLiteral("<title>Test Page</title>")), 10000);
}

void TestWebController::sameAddressIsNoChange()
{
    const QUrl url = m_pages.url("/other");
    // The field holds the address before the load begins, so the load brings nothing new to
    // announce.
    m_field->setText(url.toString());
    m_view->load(url);
    QTRY_VERIFY_WITH_TIMEOUT(m_posted.contains(QStringLiteral("HXWebFinishedLoadingNotification")), 20000);
    QVERIFY(!m_posted.contains(QStringLiteral("HXWebURLChangedNotification")));
}

// Clearing the page must leave alone what the user has typed, so the field gets a text that is no
// address and has to keep it.
void TestWebController::blankPage()
{
    m_field->setText(QStringLiteral("typed"));
    m_controller->clearPage();
    QTRY_VERIFY_WITH_TIMEOUT(m_posted.contains(QStringLiteral("HXWebFinishedLoadingNotification")), 20000);
    // Comparing the whole list also proves that no address, title or icon notification was posted
    // for the blank page.
    QCOMPARE(m_posted,
        (QStringList {
            QStringLiteral("HXWebStartedLoadingNotification"), QStringLiteral("HXWebFinishedLoadingNotification") }));
    QCOMPARE(m_field->text(), QStringLiteral("typed"));
    QCOMPARE(m_controller->title(), QString());
    QVERIFY(m_controller->icon().isNull());
    QCOMPARE(evaluate(m_view->page(), QStringLiteral("document.body.getAttribute('bgcolor')")).toString(),
        QStringLiteral("#ffffff"));
}

// Covers the three ways a source can go: no usable base, the field's address as base, and a source
// above the size limit. m_posted is cleared between them so that each wait sees its own load.
void TestWebController::pagesFromSource()
{
    // No base and an empty field: "file:///", from which the page reads no local file.
    m_controller->loadFromSource(
        QStringLiteral("<html><head><title>From Source \u00e9</title></head><body>x</body></html>"));
    QTRY_VERIFY_WITH_TIMEOUT(m_posted.contains(QStringLiteral("HXWebFinishedLoadingNotification")), 20000);
    QCOMPARE(evaluate(m_view->page(), QStringLiteral("document.baseURI")).toString(), QStringLiteral("file:///"));
    QCOMPARE(
        evaluate(m_view->page(), QStringLiteral("document.title")).toString(), QStringLiteral("From Source \u00e9"));
    // The field's address is the base when it forms one.
    m_posted.clear();
    m_field->setText(m_pages.url("/page").toString());
    m_controller->loadFromSource(QStringLiteral("<html><body>y</body></html>"));
    QTRY_VERIFY_WITH_TIMEOUT(m_posted.contains(QStringLiteral("HXWebFinishedLoadingNotification")), 20000);
    QCOMPARE(evaluate(m_view->page(), QStringLiteral("document.baseURI")).toString(), m_pages.url("/page").toString());
    // Too large a source says so instead of showing nothing.
    m_posted.clear();
    // One character more than the limit. The letters are ASCII, so characters and UTF-8 bytes give
    // the same count. The checks follow without a wait, so the refusal has to be reported before
    // the call returns.
    m_controller->loadFromSource(QString(int(HXWebController::MaximumSourceSize) + 1, QLatin1Char('a')));
    QVERIFY(m_status->text().startsWith(QStringLiteral("Error loading page: ")));
    QVERIFY(!m_controller->isLoading());
}

void TestWebController::deferredLinksGoToTheBrowser()
{
    const QUrl page = m_pages.url("/page");
    m_view->load(page);
    QTRY_VERIFY_WITH_TIMEOUT(m_posted.contains(QStringLiteral("HXWebFinishedLoadingNotification")), 20000);
    // Switched on after the page has loaded, so the test's own load is not subject to it. The list
    // is then cleared so that the later check covers the clicks alone.
    m_controller->setDeferLinksToBrowser(true);
    QVERIFY(m_controller->willDeferLinksToBrowser());
    m_posted.clear();
    // The closing 1 gives the script a plain number as its result, where click() by itself returns
    // undefined.
    evaluate(m_view->page(), QStringLiteral("document.getElementById('l').click(); 1"));
    QTRY_COMPARE_WITH_TIMEOUT(m_launcher.opened, (QList<QUrl> { m_pages.url("/other") }), 10000);
    // A mail link is not a web address: refused, and not handed on; a form does nothing either.
    evaluate(m_view->page(), QStringLiteral("document.getElementById('m').click(); 1"));
    evaluate(m_view->page(), QStringLiteral("document.getElementById('f').submit(); 1"));
    // A refused link gives no signal to wait for, so a fixed pause leaves time for a wrong
    // hand-over to appear. The count must still be 1, from the first link.
    QTest::qWait(300);
    QCOMPARE(m_launcher.opened.size(), 1);
    QCOMPARE(m_view->url(), page);
    QCOMPARE(m_field->text(), page.toString());
    QVERIFY(!m_posted.contains(QStringLiteral("HXWebURLChangedNotification")));
    QCOMPARE(evaluate(m_view->page(), QStringLiteral("document.title")).toString(), QStringLiteral("Test Page"));
}

// "closed" and "port 1" are not paths but marks that failures() replaces with addresses of its
// own. The posted column is compared with everything recorded after the first page, address change
// included. The page that is not found starts and gives its title, yet no finished notification is
// expected for it.
void TestWebController::failures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("posted"); // after the address change
    QTest::addColumn<QString>("title");
    const QString changed = QStringLiteral("HXWebURLChangedNotification");
    // Nothing of the page arrived: the view's own error page announces nothing, the last title stays.
    QTest::newRow("nothing listening") << QStringLiteral("closed") << QStringLiteral("Error contacting server: ")
                                       << QStringList { changed } << QStringLiteral("Other");
    QTest::newRow("closed without a byte") << QStringLiteral("/empty") << QStringLiteral("Error contacting server: ")
                                           << QStringList { changed } << QStringLiteral("Other");
    QTest::newRow("an answer that is not HTTP")
        << QStringLiteral("/garbage") << QStringLiteral("Error contacting server: ") << QStringList { changed }
        << QStringLiteral("Other");
    // The engine refuses port 1 as unsafe without connecting.
    QTest::newRow("a port refused as unsafe") << QStringLiteral("port 1") << QStringLiteral("Error contacting server: ")
                                              << QStringList { changed } << QStringLiteral("Other");
    // The server answered with a page of its own: it was shown.
    QTest::newRow("page not found") << QStringLiteral("/missing") << QStringLiteral("Error loading page: ")
                                    << QStringList { changed, QStringLiteral("HXWebStartedLoadingNotification"),
                                           QStringLiteral("HXWebReceivedTitleNotification") }
                                    << QStringLiteral("Missing");
}

void TestWebController::failures()
{
    QFETCH(QString, path);
    QFETCH(QString, prefix);
    QFETCH(QStringList, posted);
    QFETCH(QString, title);
    // A real page first, whose title a failed load leaves in place.
    m_view->load(m_pages.url("/other"));
    QTRY_VERIFY_WITH_TIMEOUT(m_posted.contains(QStringLiteral("HXWebFinishedLoadingNotification")), 20000);
    QTRY_COMPARE(m_controller->title(), QStringLiteral("Other"));
    m_posted.clear();

    // For the two marks this does not give a usable address; the branches below replace it.
    QUrl url = m_pages.url(path.toLatin1().constData());
    if (path == QLatin1String("closed")) {
        // A loopback port where nothing listens any more.
        QTcpServer gone;
        // The system picks a free port, and the server closes at the end of this block, so nothing
        // listens there when the load starts.
        QVERIFY(gone.listen(QHostAddress::LocalHost));
        url = QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(gone.serverPort()));
    } else if (path == QLatin1String("port 1")) {
        url = QUrl(QStringLiteral("http://127.0.0.1:1/x"));
    }
    m_view->load(url);
    QTRY_VERIFY_WITH_TIMEOUT(m_status->text().startsWith(prefix), 20000);
    QTest::qWait(300); // anything the view reports late
    QVERIFY(!m_controller->isLoading());
    QCOMPARE(m_progress->maximum(), 1);
    QCOMPARE(m_field->text(), url.toString());
    QCOMPARE(m_posted, posted);
    QCOMPARE(m_controller->title(), title);
    // Checked again after the pause, since a late report from the view could have replaced the
    // error text.
    QVERIFY(m_status->text().startsWith(prefix));
}

// The server never answers this path, so only stop() can end the load. The list is cleared first
// to leave out what the start of the load posted; from then on, stopping must post nothing and
// leave no error text.
void TestWebController::stoppedLoadPostsNothing()
{
    m_view->load(m_pages.url("/slow"));
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->isLoading(), 20000);
    m_posted.clear();
    m_view->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isLoading(), 10000);
    QCOMPARE(m_status->text(), QString());
    QVERIFY(m_posted.isEmpty());
}

int main(int argc, char **argv)
{
    // Qt WebEngine shares its GL contexts and, run as root in tests, goes without its sandbox.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Has to be set before the application object exists, or Qt does not apply it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestWebController test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webcontroller.moc"
