/*
 * Runs software update checks against an HTTP server inside the test process and compares what
 * they leave behind: requested paths, stored defaults, alerts and opened addresses. setVersion()
 * writes an Info.plist whose web address points at that server, serve() or a direct entry in its
 * answers prepares the reply, and runCheck() starts a check and waits until none is running.
 * Handlers installed in initTestCase() catch alerts and URLs, so no user or browser is needed. The
 * records, the prepared alert answer and the defaults store are shared by the tests; cleanup()
 * empties the records between rows, while the installed version carries over.
 */
#include "controllers/HXAlert.h"
#include "controllers/HXUpdateController.h"
#include "platform/HXBundle.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

// A small HTTP server on 127.0.0.1: answers each path with its status and body, records the paths. An
// answer may stream `streamed` more bytes after its body, a piece at a time as the peer reads them,
// with or without announcing its length.
class UpdateServer : public QObject
{
    Q_OBJECT
public:
    // The default values describe a missing page: a path with no entry in answers gets status 404
    // and an empty body. The tests fill this by position, as in { 200, body, more, announced }, so
    // the order of the fields matters.
    struct Answer
    {
        int status = 404;
        QByteArray body;
        qint64 streamed = 0;
        bool announced = true;
    };
    // Keys are request targets as the client sends them, leading slash included, such as
    // "/updates/info.php".
    QHash<QString, Answer> answers;
    QStringList requests;
    // Counts bytes handed to the sockets, headers included, whether or not the client has read
    // them yet. It is therefore an upper bound on what the client took, which is what
    // largeReplies() needs.
    qint64 bytesSent = 0;

    // No port is passed, so the system picks a free one. base() gives a usable address only after
    // this has succeeded.
    bool listen()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &UpdateServer::accept);
        return m_server.listen(QHostAddress::LocalHost);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }

private:
    void accept()
    {
        // One newConnection signal may stand for several waiting connections, so the queue is
        // drained.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // A request may arrive in several pieces. They are collected per socket, and
                // nothing is answered until the blank line that ends the headers has come.
                m_buffers[socket] += socket->readAll();
                const QByteArray &buffer = m_buffers[socket];
                if (!buffer.contains("\r\n\r\n"))
                    return;
                // The request line "GET /updates/info.php HTTP/1.1" splits at the spaces, so item
                // 1 is the path. Recording it before the lookup lets tests see requests that end
                // in 404 as well.
                const QString path = QString::fromLatin1(buffer.split(' ').value(1));
                requests.append(path);
                const Answer answer = answers.value(path);
                m_buffers.remove(socket);
                QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
                // Without a Content-Length the end of the body is marked by closing the
                // connection. The client then can't refuse a large reply by its header and has to
                // count the bytes as they come.
                if (answer.announced)
                    reply += "Content-Length: " + QByteArray::number(answer.body.size() + answer.streamed) + "\r\n";
                reply += "Connection: close\r\n\r\n" + answer.body;
                socket->write(reply);
                bytesSent += reply.size();
                if (answer.streamed == 0) {
                    // disconnectFromHost() closes the socket after the queued bytes are written,
                    // so the reply is not cut short.
                    socket->disconnectFromHost();
                    return;
                }
                // The lambda below is copied into the signal connection and also called directly.
                // The shared pointer makes both copies count down the same remainder.
                auto left = std::make_shared<qint64>(answer.streamed);
                const auto more = [this, socket, left] {
                    static const QByteArray piece(64 * 1024, ' ');
                    // No piece is added while 256 KB (4 x 64 KB) or more are waiting. This ties
                    // bytesSent to the client's reading speed and keeps a 100 MB body out of this
                    // process, whose own memory largeReplies() measures.
                    while (*left > 0 && socket->bytesToWrite() < 4 * piece.size()) {
                        const qint64 n = qMin<qint64>(*left, piece.size());
                        socket->write(piece.constData(), n);
                        *left -= n;
                        bytesSent += n;
                    }
                    if (*left == 0)
                        socket->disconnectFromHost();
                };
                connect(socket, &QTcpSocket::bytesWritten, socket, more);
                // The first call starts the stream; after that each bytesWritten signal asks for
                // more.
                more();
            });
            // The socket is deleted after a normal end and after an error. It is also the context
            // of the lambdas above, so a client that hangs up early ends the streaming too.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
        }
    }
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// A dictionary without "General", the start of a large reply.
QByteArray firstReply()
{
    return HXPropertyList::writeXml(QVariantMap { { QStringLiteral("Other"), 1 } });
}

// The process's resident memory in kB: now (VmRSS) or its peak (VmHWM).
qint64 residentKilobytes(const char *key)
{
    // The key includes the colon: a line "VmRSS:   51200 kB" read with "VmRSS:" gives 51200. The
    // result is -1 when the file can't be opened or has no such line, as on systems without /proc.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Stands in for the desktop's browser. QDesktopServices calls the handler by its name, "open", so
// the method has to remain a slot taking one QUrl.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// Qt Test runs the private slots in the order they are declared, and a test with a _data function
// once per row. The order matters here: the version 3.0.2 set in initTestCase() holds until
// checks(), which installs a version of its own for each row.
class TestUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void versionRule_data();
    void versionRule();
    void noServerAnswer();
    void replyWithoutGeneral_data();
    void replyWithoutGeneral();
    void largeReplies_data();
    void largeReplies();
    void buttonTitlesAsTheyAre();
    void checks_data();
    void checks();

private:
    void setVersion(const QString &version);
    void serve(const QVariantMap &general, bool withGeneral = true);
    void runCheck(int kind);

    UpdateServer m_server;
    UrlRecorder m_urls;
    // Stands in for the application bundle; it holds Contents/Info.plist and is removed together
    // with the test object.
    QTemporaryDir m_tree;
    QList<HXUpdateController::Alert> m_alerts;
    // What the alert handler returns as the user's choice: 1 is the default button, 0 the
    // alternate one ("Later") and -1 the other one ("Notes" or "Our site").
    int m_answer = 1;
    // Counts HXUpdateResetStatus notifications over the whole run. cleanup() leaves it alone, so a
    // test has to compare against a value it saved beforehand.
    int m_resetPosts = 0;
};

void TestUpdate::initTestCase()
{
    // The server has to listen before setVersion() below, which writes the server's port into
    // Info.plist.
    QVERIFY(m_server.listen());
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_urls, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_urls, "open");
    // File addresses are recorded as well, so that the row with a refused file address would
    // notice an attempt to open one.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_urls, "open");
    // With a handler set, alerts are recorded and answered at once, and no message box waits for a
    // click.
    HXUpdateController::setAlertHandler([this](const HXUpdateController::Alert &alert) {
        m_alerts.append(alert);
        return m_answer;
    });
    HXNotificationCenter::defaultCenter().addObserver(
        this, QStringLiteral("HXUpdateResetStatus"), nullptr, [this](const HXNotification &) { ++m_resetPosts; });
    setVersion(QStringLiteral("3.0.2"));
}

void TestUpdate::cleanupTestCase()
{
    for (const char *scheme : { "http", "https", "file" })
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    HXUpdateController::setAlertHandler({});
}

void TestUpdate::cleanup()
{
    // Qt Test calls this after each test and each data row, and noServerAnswer() calls it by hand
    // between its two checks. Removing SoftwareUpdateLastCheck matters because tests decide by its
    // presence whether a check succeeded.
    m_server.requests.clear();
    m_server.answers.clear();
    m_server.bytesSent = 0;
    m_alerts.clear();
    m_urls.opened.clear();
    m_answer = 1;
    HXUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("SoftwareUpdateLastCheck"));
}

void TestUpdate::setVersion(const QString &version)
{
    QDir().mkpath(m_tree.filePath(QStringLiteral("Contents")));
    // The product address is the local server's, which is why the checks ask it for
    // /updates/info.php. The product name and version come back in the alert texts that checks()
    // compares.
    const QVariantMap info { { QStringLiteral("CFBundleName"), QStringLiteral("Quarl Desk") },
        { QStringLiteral("CFBundleVersion"), version }, { QStringLiteral("CFBundleShortVersionString"), version },
        { QStringLiteral("HXProductWebAddress"), m_server.base() } };
    QVERIFY(HXPropertyList::writeFile(m_tree.filePath(QStringLiteral("Contents/Info.plist")), info));
    qputenv("QUARL_BUNDLE_DIR", m_tree.path().toUtf8());
    // The reset comes last, when both the new file and the environment variable are in place, so
    // that the next lookup finds this version and not the one of an earlier row.
    HXBundle::reset();
}

void TestUpdate::serve(const QVariantMap &general, bool withGeneral)
{
    // The extra "Other" entry shows that unknown keys in the reply do no harm.
    QVariantMap root { { QStringLiteral("Other"), QStringLiteral("ignored") } };
    if (withGeneral)
        root.insert(QStringLiteral("General"), general);
    m_server.answers.insert(QStringLiteral("/updates/info.php"), { 200, HXPropertyList::writeXml(root) });
}

void TestUpdate::runCheck(int kind)
{
    auto &defaults = HXUserDefaults::standardUserDefaults();
    // Zero is neither of the results the tests expect (2 after a completed check, 3 after a failed
    // one), so a status left by an earlier check can't pass for a new one.
    defaults.setInteger(0, QStringLiteral("SoftwareUpdateStatus"));
    HXUpdateController::sharedUpdateController().checkForUpdates(kind, true);
    // The check goes on after checkForUpdates() returns. The macro keeps the event loop running,
    // which the server in this same process needs in order to answer, and gives up after 20
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(HXUpdateController::runningChecks(), 0, 20000);
}

void TestUpdate::versionRule_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("release");
    QTest::addColumn<bool>("update");
    // A beta counts as different from its release in both directions: 3.0.1b to 3.0.1 is an
    // update, and so is 3.0.1 to 3.0.1b.
    QTest::newRow("beta to its release") << "3.0.1b" << "3.0.1" << true;
    QTest::newRow("newer than the release") << "3.0.2" << "3.0.1" << false;
    QTest::newRow("equal") << "3.0.1" << "3.0.1" << false;
    QTest::newRow("release to a beta of it") << "3.0.1" << "3.0.1b" << true;
    // The parts are compared as numbers: 10 is greater than 9, although as text "3.10" would sort
    // before "3.9.1".
    QTest::newRow("3.9.1 to 3.10") << "3.9.1" << "3.10" << true;
    QTest::newRow("3.10 to 3.9.1") << "3.10" << "3.9.1" << false;
    // A release with fewer parts is not an update for a longer version that starts with the same
    // number.
    QTest::newRow("short release") << "3.0.2" << "3" << false;
}

void TestUpdate::versionRule()
{
    QFETCH(QString, version);
    QFETCH(QString, release);
    QFETCH(bool, update);
    QCOMPARE(HXUpdateController::isUpdate(version, release), update);
}

void TestUpdate::noServerAnswer()
{
    auto &defaults = HXUserDefaults::standardUserDefaults();
    const int posts = m_resetPosts;
    runCheck(HXUpdateController::MenuKind);
    // With no answers prepared, each request gets a 404. The check then falls back from info.php
    // to the .vers address, which it asks for twice before it gives up.
    QCOMPARE(m_server.requests,
        (QStringList { QStringLiteral("/updates/info.php"), QStringLiteral("/updates/0-en.vers"),
            QStringLiteral("/updates/0-en.vers") }));
    QCOMPARE(defaults.integerForKey(QStringLiteral("SoftwareUpdateStatus")), qint64(3));
    QCOMPARE(defaults.stringForKey(QStringLiteral("SoftwareUpdateLastMessage")),
        QStringLiteral("Failed. Could not connect to the internet."));
    // A failed check records the attempt but not a completed check.
    QVERIFY(!defaults.objectForKey(QStringLiteral("SoftwareUpdateLastCheck")).isValid());
    QVERIFY(defaults.objectForKey(QStringLiteral("SoftwareUpdateLastAttempt")).isValid());
    QCOMPARE(m_alerts.size(), 1);
    QVERIFY(m_alerts.first().critical);
    QCOMPARE(m_alerts.first().title, QStringLiteral("Unable to check for updates"));
    QTRY_COMPARE(m_resetPosts, posts + 2); // checking, then failed
    // The written defaults are on disk.
    const QVariantMap stored = HXPropertyList::readFile(defaults.storePath()).toMap();
    QCOMPARE(stored.value(QStringLiteral("SoftwareUpdateStatus")).toLongLong(), qint64(3));

    // An automatic check fails silently.
    cleanup();
    runCheck(HXUpdateController::AutomaticKind);
    QVERIFY(m_alerts.isEmpty());
}

void TestUpdate::replyWithoutGeneral_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("no General entry") << HXPropertyList::writeXml(QVariantMap { { QStringLiteral("Other"), 1 } });
    QTest::newRow("empty dictionary") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
                                                    "version=\"1.0\">\n<dict/>\n</plist>\n");
}

void TestUpdate::replyWithoutGeneral()
{
    QFETCH(QByteArray, body);
    m_server.answers.insert(QStringLiteral("/updates/info.php"), { 200, body });
    runCheck(HXUpdateController::NotificationKind);
    // A well-formed reply ends the search even when it holds nothing useful. The fallback address
    // is for replies that are missing or can't be taken.
    QCOMPARE(m_server.requests, QStringList { QStringLiteral("/updates/info.php") }); // no .vers
    auto &defaults = HXUserDefaults::standardUserDefaults();
    QCOMPARE(defaults.integerForKey(QStringLiteral("SoftwareUpdateStatus")), qint64(3));
    QCOMPARE(defaults.stringForKey(QStringLiteral("SoftwareUpdateLastMessage")), QStringLiteral("Failed. No updates found."));
    QVERIFY(!defaults.objectForKey(QStringLiteral("SoftwareUpdateLastCheck")).isValid());
    QCOMPARE(m_alerts.size(), 1);
    QCOMPARE(m_alerts.first().title, QStringLiteral("No suitable updates can be found"));
    QCOMPARE(m_alerts.first().message, QStringLiteral("Please try again later, or visit the product web site."));
}

void TestUpdate::largeReplies_data()
{
    // The first address answers with a property list followed by `more` bytes of spaces; the .vers
    // address with a small, good reply.
    QTest::addColumn<qint64>("more");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<bool>("firstTaken");
    // The property list and its padding together make exactly MaximumReplySize, which is still
    // accepted; fill + 1 is the smallest reply that is refused. Both sides of the limit are
    // tested, with the length announced and not.
    const qint64 fill = HXUpdateController::MaximumReplySize - firstReply().size();
    QTest::newRow("exactly 1 MB") << fill << true << true;
    QTest::newRow("one byte more") << fill + 1 << true << false;
    QTest::newRow("one byte more, length not announced") << fill + 1 << false << false;
    QTest::newRow("100 MB announced") << qint64(100) * 1024 * 1024 << true << false;
    QTest::newRow("100 MB streamed") << qint64(100) * 1024 * 1024 << false << false;
}

void TestUpdate::largeReplies()
{
    QFETCH(qint64, more);
    QFETCH(bool, announced);
    QFETCH(bool, firstTaken);
    // The first reply has no General entry ("No updates found"); the fallback's says "up to date".
    m_server.answers.insert(QStringLiteral("/updates/info.php"), { 200, firstReply(), more, announced });
    // Release 3.0.1 is older than the installed 3.0.2, so taking the fallback reply ends in "up to
    // date". The two replies thus lead to different messages, which show the one that was used.
    const QVariantMap general { { QStringLiteral("Release"), QStringLiteral("3.0.1") } };
    m_server.answers.insert(QStringLiteral("/updates/0-en.vers"),
        { 200, HXPropertyList::writeXml(QVariantMap { { QStringLiteral("General"), general } }) });

    // The peak is counted from here: the test's own earlier peaks are forgotten.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 to clear_refs makes Linux set the peak (VmHWM) back to the current size. Where
    // that fails, the current size after the check is compared instead.
    const bool peakReset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const qint64 before = residentKilobytes("VmRSS:");
    runCheck(HXUpdateController::MenuKind);
    const qint64 peak = residentKilobytes(peakReset ? "VmHWM:" : "VmRSS:");

    // Only the 100 MB rows are measured, since a reply near 1 MB would be lost in normal
    // variation. Both limits are 20 MB: the first is in kB (20 * 1024), the second in bytes. The
    // test before > 0 rejects a reading that failed.
    if (more > 10 * 1024 * 1024) {
        // The program stopped reading soon after the limit, and its memory barely grew.
        QVERIFY2(before > 0 && peak - before < 20 * 1024,
            qPrintable(QStringLiteral("resident %1 kB before, peak %2 kB").arg(before).arg(peak)));
        QVERIFY2(m_server.bytesSent < 20 * 1024 * 1024, qPrintable(QString::number(m_server.bytesSent)));
    }
    auto &defaults = HXUserDefaults::standardUserDefaults();
    // A reply within the limit is used and no second address is asked.
    if (firstTaken) {
        QCOMPARE(m_server.requests, QStringList { QStringLiteral("/updates/info.php") });
        QCOMPARE(defaults.stringForKey(QStringLiteral("SoftwareUpdateLastMessage")),
            QStringLiteral("Failed. No updates found."));
        return;
    }
    QCOMPARE(
        m_server.requests, (QStringList { QStringLiteral("/updates/info.php"), QStringLiteral("/updates/0-en.vers") }));
    QCOMPARE(defaults.stringForKey(QStringLiteral("SoftwareUpdateLastMessage")),
        QStringLiteral("No new software updates were available"));
    QCOMPARE(m_alerts.size(), 1);
    QCOMPARE(m_alerts.first().title, QStringLiteral("Your software is up-to-date"));
}

void TestUpdate::buttonTitlesAsTheyAre()
{
    // The real alert: the server's button titles show with their "&", which makes no mnemonic.
    HXUpdateController::setAlertHandler({});
    const QVariantMap general { { QStringLiteral("Release"), QStringLiteral("3.1") },
        { QStringLiteral("Version"), QStringLiteral("3.1") },
        { QStringLiteral("DownloadButton"), QStringLiteral("Q&A") },
        { QStringLiteral("NotesButton"), QStringLiteral("Release N&otes") } };
    serve(general);
    QStringList shown;
    bool shortcuts = false;
    QTimer answerer;
    // The timer fires within the message box's own event loop. Its lambda refers to local
    // variables, which is sound because they are declared before the timer and so outlive it.
    connect(&answerer, &QTimer::timeout, this, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || !box->isVisible())
                continue;
            for (QAbstractButton *button : box->buttons()) {
                QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
                // The accessible name is the title as the user reads it, so an "&" taken for a
                // mnemonic marker would be absent here. Such a marker would also give the button a
                // shortcut, Alt+A for "Q&A".
                shown.append(accessible ? accessible->text(QAccessible::Name) : QString());
                shortcuts = shortcuts || !button->shortcut().isEmpty();
            }
            box->escapeButton()->click(); // Later
        }
    });
    answerer.start(20);
    runCheck(HXUpdateController::MenuKind);
    // The recording handler is put back before the comparisons, because a failed comparison leaves
    // the function at once and later tests would then meet real message boxes.
    HXUpdateController::setAlertHandler([this](const HXUpdateController::Alert &alert) {
        m_alerts.append(alert);
        return m_answer;
    });
    // Button order depends on the platform's style, so the titles are compared in sorted order.
    shown.sort();
    QCOMPARE(shown, (QStringList { QStringLiteral("Later"), QStringLiteral("Q&A"), QStringLiteral("Release N&otes") }));
    QVERIFY(!shortcuts);
    QVERIFY(m_urls.opened.isEmpty());
}

void TestUpdate::checks_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("release");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("title"); // empty: no alert
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("opened"); // empty: nothing opened
    QTest::addColumn<QString>("status");

    // The "%d" and "%@" from the server's comment have to appear unchanged, as does the "%1" in
    // the first row: server text must not be treated as a format. The date is in the US short form
    // that checks() selects.
    const QString newer = QStringLiteral("You are using Quarl Desk version 3.0.2.  Version 3.1 is now available "
                                         "(released 3/4/25).\n\n100%d %@ general\n\nDownload now?");
    QTest::newRow("up to date, from the menu")
        << "3.0.2" << "3.0.1" << 9 << -1 << "Your software is up-to-date"
        << "You are using Quarl Desk version 3.0.2.  Nothing new %1.\n\nVisit us?" << "https://example.test/uptodate"
        << "No new software updates were available";
    // The same outcome as the row above, but kind 2 shows no alert. The row with kind 3 shows that
    // a newer version is announced for an automatic check too.
    QTest::newRow("up to date, automatic: silent") << "3.0.2" << "3.0.1" << 2 << 1 << "" << "" << ""
                                                   << "No new software updates were available";
    QTest::newRow("newer, download") << "3.0.2" << "3.1" << 9 << 1 << "A newer version is available" << newer
                                     << "https://example.test/download" << "Found update to version 3.1";
    // The "%@" in NotesURL is replaced by the Release text. checks() sets that to "3.1 beta" for
    // this row, and the space becomes %20 in the opened address.
    QTest::newRow("newer, automatic too, notes")
        << "3.0.2" << "3.1" << 3 << -1 << "A newer version is available" << newer
        << "https://example.test/notes/3.1%20beta.html" << "Found update to version 3.1";
    QTest::newRow("newer, later") << "3.0.2" << "3.1" << 9 << 0 << "A newer version is available" << newer << ""
                                  << "Found update to version 3.1";
    // Release decides whether there is an update (3.0.1b to 3.0.1), while the texts quote Version,
    // which checks() sets to 3.1 for this release. Different values show which entry ends up
    // where.
    QTest::newRow("beta to general release")
        << "3.0.1b" << "3.0.1" << 9 << 0 << "A general release is available"
        << "You are using Quarl Desk version 3.0.1b, a Beta release, but your preferences indicate you prefer a "
           "General release.  The previous General release, version 3.1, is also available (released 3/4/25)."
           "\n\nbeta words\n\nDownload now?"
        << "" << "Found update to version 3.1";
    QTest::newRow("file download address refused")
        << "3.0.2" << "3.1" << 9 << 1 << "A newer version is available" << newer << "" << "Found update to version 3.1";
}

void TestUpdate::checks()
{
    QFETCH(QString, version);
    QFETCH(QString, release);
    QFETCH(int, kind);
    QFETCH(int, answer);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(QString, opened);
    QFETCH(QString, status);
    setVersion(version);
    // The row's name selects the variation: one beginning with "file" gets a file download
    // address, and one containing "notes" gets the beta release below. Renaming a row can
    // therefore change what it tests.
    const bool fileAddress = QByteArray(QTest::currentDataTag()).startsWith("file");
    QVariantMap general {
        { QStringLiteral("Release"), release },
        { QStringLiteral("Version"), release == QLatin1String("3.0.1") ? QStringLiteral("3.1") : release },
        { QStringLiteral("Date"), QDateTime(QDate(2025, 3, 4), QTime(12, 0), Qt::UTC) },
        { QStringLiteral("DownloadQuery"), QStringLiteral("Download now?") },
        { QStringLiteral("CommentsFromBeta"), QStringLiteral("beta words") },
        { QStringLiteral("CommentsFromGeneral"), QStringLiteral("100%d %@ general") },
        { QStringLiteral("DownloadButton"), QStringLiteral("Download") },
        { QStringLiteral("DownloadURL"),
            fileAddress ? QStringLiteral("file:///etc/passwd") : QStringLiteral("https://example.test/download") },
        { QStringLiteral("NotesButton"), QStringLiteral("Notes") },
        { QStringLiteral("NotesURL"), QStringLiteral("https://example.test/notes/%@.html") },
        { QStringLiteral("UpToDateButton"), QStringLiteral("Our site") },
        { QStringLiteral("UpToDateURL"), QStringLiteral("https://example.test/uptodate") },
        { QStringLiteral("CommentsUpToDate"), QStringLiteral("Nothing new %1.") },
        { QStringLiteral("UpToDateQuery"), QStringLiteral("Visit us?") },
    };
    if (QByteArray(QTest::currentDataTag()).contains("notes"))
        general.insert(QStringLiteral("Release"), QStringLiteral("3.1 beta"));
    serve(general);
    m_answer = answer;
    // Dates in alert texts follow the default locale, so it has to be fixed before the check runs.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    runCheck(kind);
    auto &defaults = HXUserDefaults::standardUserDefaults();
    // Status 2 means that the check was completed, whether or not it found an update; the message
    // tells the two apart.
    QCOMPARE(defaults.integerForKey(QStringLiteral("SoftwareUpdateStatus")), qint64(2));
    QCOMPARE(defaults.stringForKey(QStringLiteral("SoftwareUpdateLastMessage")), status);
    QVERIFY(defaults.objectForKey(QStringLiteral("SoftwareUpdateLastCheck")).isValid());
    QCOMPARE(m_server.requests, QStringList { QStringLiteral("/updates/info.php") });
    if (title.isEmpty()) {
        QVERIFY(m_alerts.isEmpty());
    } else {
        QCOMPARE(m_alerts.size(), 1);
        const HXUpdateController::Alert &alert = m_alerts.first();
        QVERIFY(!alert.critical);
        QCOMPARE(alert.title, title);
        if (alert.title == QLatin1String("A newer version is available") && release.contains(QLatin1Char('b')))
            QCOMPARE(alert.message, QString(message).replace(QStringLiteral("3.1"), release));
        else if (!QByteArray(QTest::currentDataTag()).contains("notes"))
            QCOMPARE(alert.message, message);
        if (alert.title == QLatin1String("Your software is up-to-date")) {
            QCOMPARE(alert.defaultButton, QStringLiteral("OK"));
            QCOMPARE(alert.otherButton, QStringLiteral("Our site"));
        } else {
            QCOMPARE(alert.defaultButton, QStringLiteral("Download"));
            QCOMPARE(alert.alternateButton, QStringLiteral("Later"));
            QCOMPARE(alert.otherButton, QStringLiteral("Notes"));
        }
    }
    // The whole list is compared, so a wrong address fails the row as surely as a missing one.
    if (opened.isEmpty())
        QTRY_VERIFY(m_urls.opened.isEmpty());
    else
        QTRY_COMPARE(m_urls.opened, QList<QUrl> { QUrl(opened) });
}

// The message box test needs the application object that this macro creates. The moc file comes
// last because the Q_OBJECT classes are defined in this source file.
QTEST_MAIN(TestUpdate)
#include "tst_update.moc"
