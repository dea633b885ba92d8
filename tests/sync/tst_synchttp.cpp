// The Wi-Fi exchange's HTTP client and protocol against a fake phone: a real QTcpServer on 127.0.0.1
// that records the raw request and answers with scripted bytes.
#include "sync/SyncHttpClient.h"
#include "sync/WiFiExchange.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

/// Answers each connection with the next scripted reply once the request is whole. An empty reply
/// with `close` drops the connection; `stall` keeps it open without a word.
class FakePhone : public QObject
{
    Q_OBJECT
public:
    // The defaults describe a dropped connection: nothing is written and the socket is closed.
    struct Script {
        QByteArray reply;
        bool close = true;
        bool stall = false;
    };
    // Used up from the front, one per completed request. When the list is empty a default Script
    // is used, so an unplanned request is still recorded and dropped, and shows up in the test's
    // request count.
    QList<Script> scripts;
    QList<QByteArray> requests;

    // Port 0 lets the system pick a free port, so port() has a usable value once this has
    // succeeded.
    bool listen() { return m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0); }
    quint16 port() const { return m_server.serverPort(); }

    FakePhone()
    {
        // One signal can stand for several waiting connections, hence the loop until
        // nextPendingConnection() returns null.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // Each connection gathers its bytes in its own heap buffer, because the readyRead
                // handler outlives this loop and a request may arrive in pieces. The buffer is
                // freed with its socket. Sockets still open at the end are children of m_server,
                // which is destroyed before the QObject base, so this connection still fires for
                // them.
                auto *buffer = new QByteArray;
                connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
                connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    // Stays 0 when there is no Content-Length header, so a GET is whole as soon as
                    // its blank line has arrived.
                    qint64 length = 0;
                    // Splitting on the line feed leaves a carriage return at the end of each line,
                    // which trimmed() removes. The 15 is the length of "content-length:".
                    for (const QByteArray &line : buffer->left(end).split('\n'))
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    // The 4 is the blank-line separator. With 100 bytes of headers and a length of
                    // 20, the request is whole at 124 bytes; until then the handler waits for the
                    // next readyRead.
                    if (buffer->size() < end + 4 + length)
                        return;
                    // Recorded before the script is looked at, so stalled and dropped requests
                    // count as well.
                    requests << *buffer;
                    const Script script = scripts.isEmpty() ? Script{} : scripts.takeFirst();
                    if (script.stall)
                        return;
                    socket->write(script.reply);
                    // Pending bytes are still sent before the socket closes, so the reply just
                    // written is not cut short.
                    if (script.close)
                        socket->disconnectFromHost();
                });
            }
        });
    }

private:
    QTcpServer m_server;
};

// Turns the client's callback into a return value. The start function receives the completion to
// hand to get() or post(); a completion called before start returns works too, since the flag is
// then already set when the wait begins.
SyncHttpClient::Reply run(SyncHttpClient &client, const std::function<void(SyncHttpClient::Completion)> &start)
{
    SyncHttpClient::Reply result;
    bool done = false;
    start([&](const SyncHttpClient::Reply &reply) {
        result = reply;
        done = true;
    });
    // Waiting runs the event loop, which is what lets the client and the fake phone, both in this
    // thread, make progress. The 10 seconds must stay well above the time-outs the tests set on
    // the client, or a stall would end here with a default Reply instead of the client's own
    // error.
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qWarning("no completion");
    Q_UNUSED(client);
    return result;
}

const QByteArray datafile = "<?xml version=\"1.0\"?>\n<plist><dict><key>CurrentlySelected</key><integer>0</integer>"
                            "</dict></plist>\n";

// The status holds both code and reason, as in "200 OK". The length is counted in bytes from the
// body, so the body "ok" gives Content-Length: 2.
QByteArray withLength(const QByteArray &status, const QByteArray &body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

// Each slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once per row. The tests share no fixture: every run builds its own client and server, so scripts
// and recorded requests cannot leak between rows.
class TestSyncHttp : public QObject
{
    Q_OBJECT

private slots:
    void fetchRequestLineKeepsDoubleSlash_data();
    void fetchRequestLineKeepsDoubleSlash();
    void fetchReplies_data();
    void fetchReplies();
    void postBodyIsByteExact();
    void postRefusesUnsafeInput_data();
    void postRefusesUnsafeInput();
    void postReplies_data();
    void postReplies();
    void nobodyListening();
};

// Each row pairs a datafile name with the exact request line it must produce. A raw hash would
// begin a fragment and a raw question mark a query, so both must be percent-encoded, and an
// encoded slash keeps the name in one segment. Encoding works on UTF-8 bytes, so é becomes %C3%A9.
void TestSyncHttp::fetchRequestLineKeepsDoubleSlash_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("space") << QStringLiteral("My Data") << QByteArray("GET //My%20Data HTTP/1.1\r\n");
    QTest::newRow("hash is one segment") << QStringLiteral("A#1") << QByteArray("GET //A%231 HTTP/1.1\r\n");
    QTest::newRow("slash and query") << QStringLiteral("a/b?c") << QByteArray("GET //a%2Fb%3Fc HTTP/1.1\r\n");
    QTest::newRow("utf-8") << QStringLiteral("Café") << QByteArray("GET //Caf%C3%A9 HTTP/1.1\r\n");
}

// Checks fetchPath() and get() together: the path must reach the wire with its two leading slashes
// and its escapes untouched, neither collapsed nor encoded a second time.
void TestSyncHttp::fetchRequestLineKeepsDoubleSlash()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, line);
    FakePhone phone;
    QVERIFY(phone.listen());
    phone.scripts << FakePhone::Script{withLength("200 OK", datafile)};
    SyncHttpClient client;
    const auto reply = run(client, [&](auto done) {
        client.get(QStringLiteral("127.0.0.1"), phone.port(), WiFiExchange::fetchPath(name), done);
    });
    QVERIFY(reply.complete);
    QCOMPARE(phone.requests.size(), 1);
    QVERIFY2(phone.requests.first().startsWith(line), phone.requests.first().constData());
    // The port belongs in the Host header because the server listens on a system-chosen port
    // rather than the HTTP default.
    QVERIFY(phone.requests.first().contains("\r\nHost: 127.0.0.1:" + QByteArray::number(phone.port()) + "\r\n"));
    QVERIFY(phone.requests.first().endsWith("\r\n\r\n"));
}

// The replies are served in order, one per request. An empty textPart means the explanation is not
// checked, and requestCount shows whether a redirect was followed.
void TestSyncHttp::fetchReplies_data()
{
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<bool>("stall");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("textPart");
    QTest::addColumn<int>("requestCount");

    const int noCopy = int(WiFiExchange::GetOutcome::NoCopy);
    const int copy = int(WiFiExchange::GetOutcome::Datafile);
    const int failed = int(WiFiExchange::GetOutcome::Failed);
    const QString notDatafile = QStringLiteral("The phone's reply was not a datafile.");

    QTest::newRow("200 with the copy") << QList<QByteArray>{withLength("200 OK", datafile)} << false << copy
                                       << QString() << 1;
    // The body decides here, not the status: the same text means NoCopy with 200 and with 404. The
    // match is exact, so one added newline turns it into Failed.
    QTest::newRow("200 File not found") << QList<QByteArray>{withLength("200 OK", "File not found")} << false
                                        << noCopy << QString() << 1;
    QTest::newRow("404 File not found") << QList<QByteArray>{withLength("404 Not Found", "File not found")} << false
                                        << noCopy << QString() << 1;
    QTest::newRow("File not found and a newline")
        << QList<QByteArray>{withLength("200 OK", "File not found\n")} << false << failed << notDatafile << 1;
    QTest::newRow("html") << QList<QByteArray>{withLength("200 OK", "<html><body>Hello</body></html>")} << false
                          << failed << notDatafile << 1;
    QTest::newRow("empty") << QList<QByteArray>{withLength("200 OK", "")} << false << failed << notDatafile << 1;
    QTest::newRow("500") << QList<QByteArray>{withLength("500 Internal Server Error", "oops")} << false << failed
                         << notDatafile << 1;
    QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Chunk sizes are hexadecimal. The datafile is 99 bytes, so the first chunk of 20 is announced
    // as 14 and the remaining 79 as 4f. The second size also carries an extension after a
    // semicolon, which must not upset the parsing or end up in the body.
    const QByteArray first = datafile.left(20), rest = datafile.mid(20);
    chunked += QByteArray::number(first.size(), 16) + "\r\n" + first + "\r\n";
    chunked += QByteArray::number(rest.size(), 16) + ";x=y\r\n" + rest + "\r\n0\r\n\r\n";
    QTest::newRow("chunked") << QList<QByteArray>{chunked} << false << copy << QString() << 1;
    // A 100 answer has no body and is not the final reply, so the client must skip it and go on
    // reading the same connection.
    const QByteArray interim = "HTTP/1.1 100 Continue\r\n\r\n";
    QTest::newRow("interim answer first") << QList<QByteArray>{interim + withLength("200 OK", datafile)} << false
                                          << copy << QString() << 1;
    // All in one read: the client once went a level deeper for each, and moved the rest down each time.
    QTest::newRow("a long run of interim answers")
        << QList<QByteArray>{interim.repeated(200000) + withLength("200 OK", datafile)} << false << copy << QString()
        << 1;
    // With neither a length nor chunking, the close itself marks the end of the body, so here a
    // closed connection is a success.
    QTest::newRow("ended by close") << QList<QByteArray>{"HTTP/1.1 200 OK\r\n\r\n" + datafile} << false << copy
                                    << QString() << 1;
    QTest::newRow("no reply") << QList<QByteArray>{QByteArray()} << false << failed << QStringLiteral("Code = -1005")
                              << 1;
    // The opposite of the row before: 5000 bytes are promised and 99 arrive, so the close is an
    // error even though the body received looks like a full datafile.
    QTest::newRow("dropped mid-body")
        << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + datafile} << false << failed
        << QStringLiteral("Code = -1005") << 1;
    QTest::newRow("stalled past the time-out") << QList<QByteArray>{QByteArray()} << true << failed
                                               << QStringLiteral("Code = -1001") << 1;
    QTest::newRow("redirect followed once")
        << QList<QByteArray>{"HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n",
                             withLength("200 OK", datafile)}
        << false << copy << QString() << 2;
    // The second 302 is handed back as the final reply. Its body is empty, so it fails as not
    // being a datafile and not as a network error.
    QTest::newRow("second redirect not followed")
        << QList<QByteArray>{"HTTP/1.1 302 Found\r\nLocation: /a\r\nContent-Length: 0\r\n\r\n",
                             "HTTP/1.1 302 Found\r\nLocation: /b\r\nContent-Length: 0\r\n\r\n"}
        << false << failed << notDatafile << 2;
    // The redirect is returned as it stands, and the single recorded request shows that the client
    // did not come back to the phone either.
    QTest::newRow("redirect to another host not followed")
        << QList<QByteArray>{"HTTP/1.1 301 Moved\r\nLocation: http://192.0.2.1:8088/x\r\nContent-Length: 0\r\n\r\n"}
        << false << failed << notDatafile << 1;
}

void TestSyncHttp::fetchReplies()
{
    QFETCH(QList<QByteArray>, replies);
    QFETCH(bool, stall);
    QFETCH(int, outcome);
    QFETCH(QString, textPart);
    QFETCH(int, requestCount);
    FakePhone phone;
    QVERIFY(phone.listen());
    for (const QByteArray &reply : replies)
        phone.scripts << FakePhone::Script{reply, true, stall};
    SyncHttpClient client;
    // Short enough to keep the stalled row quick and far below the limit in run(), so the client's
    // time-out is what ends the wait.
    client.setTimeoutMs(400);
    const auto reply = run(client, [&](auto done) {
        client.get(QStringLiteral("127.0.0.1"), phone.port(), WiFiExchange::fetchPath(QStringLiteral("My Data")), done);
    });
    QString why;
    QCOMPARE(int(WiFiExchange::classifyGetReply(reply, &why)), outcome);
    if (!textPart.isEmpty())
        QVERIFY2(why.contains(textPart), qPrintable(why));
    // Chunk framing, interim answers and redirects must leave no trace in the body.
    if (outcome == int(WiFiExchange::GetOutcome::Datafile))
        QCOMPARE(reply.body, datafile);
    QCOMPARE(phone.requests.size(), requestCount);
    if (requestCount == 2 && outcome == int(WiFiExchange::GetOutcome::Datafile))
        QVERIFY(phone.requests.at(1).startsWith("GET /elsewhere HTTP/1.1\r\n"));
}

// Sends a file mixing binary bytes, line breaks and a line starting with two dashes, then takes
// the recorded request apart by offsets. Nothing may be re-encoded, trimmed or mistaken for a
// boundary on the way.
void TestSyncHttp::postBodyIsByteExact()
{
    const QByteArray file = QByteArray("bplist00\x00\x01\xff\r\n--not the end\r\n", 31) + datafile;
    QString refusal;
    const QByteArray body = WiFiExchange::postBody(QStringLiteral("My Data"), file, &refusal);
    QVERIFY(refusal.isEmpty());

    FakePhone phone;
    QVERIFY(phone.listen());
    phone.scripts << FakePhone::Script{withLength("200 OK", "ok")};
    SyncHttpClient client;
    const auto reply = run(client, [&](auto done) {
        client.post(QStringLiteral("127.0.0.1"), phone.port(), "/", WiFiExchange::postContentType(), body, done);
    });
    QVERIFY(WiFiExchange::postSucceeded(reply));
    QCOMPARE(phone.requests.size(), 1);
    const QByteArray request = phone.requests.first();
    QVERIFY(request.startsWith("POST / HTTP/1.1\r\n"));
    QVERIFY(request.contains("\r\nContent-Type: multipart/form-data; boundary=0xKhTmLbOuNdArY\r\n"));
    const qsizetype headerEnd = request.indexOf("\r\n\r\n") + 4;
    const QByteArray sent = request.mid(headerEnd);
    // The declared length must equal the number of bytes after the blank line, since the receiver
    // relies on it to know where the body ends.
    QVERIFY(request.contains("\r\nContent-Length: " + QByteArray::number(sent.size()) + "\r\n"));

    // Split on the boundary bytes themselves: the parts come out exactly as the phone expects them.
    const QByteArray marker = "--0xKhTmLbOuNdArY";
    QVERIFY(sent.startsWith(marker + "\r\n"));
    // Points at the line break in front of the second marker. That break belongs to the delimiter,
    // not to the first part.
    const qsizetype second = sent.indexOf("\r\n" + marker + "\r\n");
    QVERIFY(second > 0);
    // The marker is 17 bytes and its line break 2, so the first part starts at offset 19 and runs
    // for second - 19 bytes, up to the break found above.
    QCOMPARE(sent.mid(marker.size() + 2, second - marker.size() - 2),
             QByteArray("Content-Disposition: form-data; name=\"upload\"; filename=\"My Data\"\r\nJoe Doe"));
    // Skips the second delimiter: the marker plus the 4 bytes of the line breaks on either side of
    // it.
    const QByteArray afterSecond = sent.mid(second + marker.size() + 4);
    const QByteArray header2 = "Content-Disposition: form-data; name=\"upload\"; filename=\"My Data\"\r\n"
                               "Content-Type: application/octet-stream\r\n\r\n";
    QVERIFY(afterSecond.startsWith(header2));
    QVERIFY(afterSecond.endsWith("\r\n" + marker + "--\r\n"));
    // What remains after the part's headers is the file and the closing delimiter. The 6 covers
    // the line break before the closing marker and the two dashes and line break after it.
    QCOMPARE(afterSecond.mid(header2.size(), afterSecond.size() - header2.size() - marker.size() - 6), file);
}

// A quote would end the quoted filename early, and a carriage return or line feed would break the
// header line. A boundary inside the file would end the body early; that row has a harmless name,
// so the file alone must cause the refusal.
void TestSyncHttp::postRefusesUnsafeInput_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("quote") << QStringLiteral("a\"b") << datafile;
    QTest::newRow("carriage return") << QStringLiteral("a\rb") << datafile;
    QTest::newRow("line feed") << QStringLiteral("a\nb") << datafile;
    QTest::newRow("closing boundary in the file") << QStringLiteral("ok") << ("x\r\n--0xKhTmLbOuNdArY--\r\ny" + datafile);
}

// A refusal shows in two ways that must agree: the returned body is empty and the message is
// filled in.
void TestSyncHttp::postRefusesUnsafeInput()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    QString refusal;
    QVERIFY(WiFiExchange::postBody(name, file, &refusal).isEmpty());
    QVERIFY(!refusal.isEmpty());
}

// Unlike a fetch, a post is judged by its status and not by the reply's text. A 302 counts as
// received, since the phone has by then taken the whole body.
void TestSyncHttp::postReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("stall");
    QTest::addColumn<bool>("received");
    QTest::newRow("200") << withLength("200 OK", "done") << false << true;
    // Has neither a body nor a Content-Length, and must still count as a complete reply.
    QTest::newRow("204") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << true;
    QTest::newRow("302 counts as received, not followed")
        << QByteArray("HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n") << false << true;
    QTest::newRow("400") << withLength("400 Bad Request", "no") << false << false;
    QTest::newRow("500") << withLength("500 Internal Server Error", "no") << false << false;
    QTest::newRow("dropped") << QByteArray() << false << false;
    QTest::newRow("stalled") << QByteArray() << true << false;
}

void TestSyncHttp::postReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, stall);
    QFETCH(bool, received);
    FakePhone phone;
    QVERIFY(phone.listen());
    phone.scripts << FakePhone::Script{reply, true, stall};
    SyncHttpClient client;
    client.setTimeoutMs(400);
    const QByteArray body = WiFiExchange::postBody(QStringLiteral("D"), datafile, nullptr);
    const auto answer = run(client, [&](auto done) {
        client.post(QStringLiteral("127.0.0.1"), phone.port(), "/", WiFiExchange::postContentType(), body, done);
    });
    QCOMPARE(WiFiExchange::postSucceeded(answer), received);
    // One request in every row: a redirect is not followed, and a dropped or timed-out post is not
    // sent again.
    QCOMPARE(phone.requests.size(), 1);
    // An error text is demanded when the exchange broke off. An unwelcome status that arrived
    // whole is left out of this check.
    if (!received && !answer.complete)
        QVERIFY(!WiFiExchange::errorText(answer).isEmpty());
}

void TestSyncHttp::nobodyListening()
{
    quint16 port = 0;
    {
        // Borrows a free port from the system and gives it up when the block ends, so that the
        // connection attempt below finds no listener.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        port = server.serverPort();
    }
    SyncHttpClient client;
    const auto reply = run(client, [&](auto done) { client.get(QStringLiteral("127.0.0.1"), port, "//x", done); });
    QVERIFY(!reply.complete);
    QCOMPARE(reply.errorCode, SyncHttpClient::ErrorCannotConnect);
    QString why;
    QCOMPARE(WiFiExchange::classifyGetReply(reply, &why), WiFiExchange::GetOutcome::Failed);
    // Pins the layout of the message: the description first, then a blank line and the numeric
    // code.
    QVERIFY(why.startsWith(QStringLiteral("Description = ")));
    QVERIFY(why.contains(QStringLiteral("\n\nCode = -1004")));
}

// Runs the tests under a QCoreApplication, which supplies the event loop the sockets need without
// a display. The moc file is included after it because the Q_OBJECT classes are defined in this
// source file rather than in a header.
QTEST_GUILESS_MAIN(TestSyncHttp)
#include "tst_synchttp.moc"
