// One Wi-Fi exchange over loopback on a real datafile window: a 5 MB datafile of 4,000 records whose
// phone copy has a thousand of them flagged, fetched, merged, saved and sent back. Timed from the start of browsing to
// the end of the upload, with the longest time the event loop went without a turn (the window's repaints).
#include "categories/HXStringCategories.h"
#include "controllers/HXAlert.h"
#include "controllers/HXDocumentController.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"
#include "sync/ServiceDiscovery.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Plays the phone's side of an exchange inside the same process and event loop as the window under
// test. OnePhone replaces the discovery service and announces one address and port; Phone listens
// there, answers a GET with the stored copy and any other request with a short reply. main
// prepares both copies from the same identifiers, starts browsing and turns the event loop until
// the window's operation returns to zero. The server's work therefore also counts in the measured
// time and gaps.
QString phoneAddress()
{
    return u"127.0.%1.%2"_s.arg(1 + getpid() % 250).arg(1 + getpid() / 250 % 250);
}

/// One phone, found and resolved at once.
class OnePhone : public ServiceDiscovery
{
public:
    using ServiceDiscovery::ServiceDiscovery;
    void browse(const QString &) override
    {
        // The signal comes from a later turn of the event loop, so browse() has returned to its
        // caller before the service is reported. With this object as context, nothing is emitted
        // once it has been destroyed.
        QTimer::singleShot(0, this, [this] { emit serviceFound(u"Phone"_s, false); });
    }
    void stopBrowsing() override { }
    void resolve(const QString &name, int) override
    {
        // The port must be the one Phone listens on.
        QTimer::singleShot(
            0, this, [this, name] { emit serviceResolved(name, { phoneAddress() }, 8088); });
    }
    void stopResolving() override { }
};

/// Answers the fetch with its copy and keeps what is uploaded.
class Phone : public QObject
{
public:
    QByteArray stored;
    // Size of the last complete request with its headers, overwritten by each new one; main reads
    // it to tell whether the upload arrived.
    qint64 received = 0;
    bool listen()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so they are taken until none
            // is left.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
        });
        return m_server.listen(QHostAddress(phoneAddress()), 8088);
    }

private:
    void onRead(QTcpSocket *socket)
    {
        // A request can arrive in several pieces, so each socket collects its own until the
        // request is complete. The reference stays valid only until the entry is removed at the
        // end.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        qint64 length = 0;
        // The search runs on a lowercase copy, the value is cut from the buffer itself; both have
        // the same positions. The 15 is the length of "content-length:", so "Content-Length: 42"
        // gives " 42", trimmed to 42. Searching the whole buffer for the carriage return finds one
        // even after the last header. Without this header the length stays 0.
        const qsizetype at = buffer.left(end).toLower().indexOf("content-length:");
        if (at >= 0)
            length = buffer.mid(at + 15, buffer.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        // The 4 is the blank line that ends the headers. Until the announced body is there as
        // well, the next readyRead tries again.
        if (buffer.size() < end + 4 + length)
            return;
        const QByteArray body = buffer.startsWith("GET ") ? stored : QByteArray("ok");
        received = buffer.size();
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // What has been written is still sent before the socket closes, so each connection carries
        // one request.
        socket->disconnectFromHost();
        m_buffers.remove(socket);
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

QVariantMap datafile(const QString &pairing, const QString &field, const QStringList &ids, bool phone)
{
    const QString paragraph = u"The quick brown fox jumps over the lazy dog while the committee discusses next "
                              "year's budget; the garden needs watering before the weekend. "_s;
    const QDateTime stamp(QDate(2009, 3, 7), QTime(12, 30, 5), Qt::UTC);
    QVariantMap records;
    QVariantList catalog;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // With 4,000 identifiers the step is 4, so i = 0, 4 up to 3996 are flagged, a thousand
        // records. The phone's copy needs at least a thousand identifiers, or the divisor is zero;
        // for the desktop's copy the division is never reached.
        const bool flagged = phone && i % (ids.size() / 1000) == 0;
        records.insert(ids.at(i),
            QVariantMap { { u"RecordIdentifier"_s, ids.at(i) }, { u"NeedsSync"_s, flagged }, { u"IsSum"_s, false },
                { u"RecordCreatedDate"_s, stamp }, { u"RecordModifiedDate"_s, stamp.addSecs(flagged ? 60 : 0) },
                { u"RecordViewedDate"_s, stamp },
                { u"Fields"_s, QVariantMap { { field, u"Name %1 %2"_s.arg(i).arg(flagged ? u"phone"_s : u""_s) } } },
                { u"TextString"_s, paragraph + paragraph + paragraph } });
        catalog.append(QVariantMap {
            { u"Identifier"_s, ids.at(i) }, { u"CurrentlySelected"_s, true }, { u"PreviouslySelected"_s, true } });
    }
    const QVariantMap settings { { u"SyncID"_s, pairing },
        { u"Fields"_s,
            QVariantList {
                QVariantMap { { u"Identifier"_s, field }, { u"Name"_s, u"Name"_s }, { u"Width"_s, 150.0 } } } },
        { u"DeletedRecords"_s, QVariantList() } };
    return { { u"Settings"_s, settings }, { u"Records"_s, records }, { u"Catalog"_s, catalog } };
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; });
    // Must be in place before browsing starts, so that the exchange finds the simulated phone.
    ServiceDiscovery::setFactory([](QObject *parent) { return new OnePhone(parent); });

    QTemporaryDir dir;
    HXUserDefaults::standardUserDefaults().setObject(dir.filePath(u"folder"_s), u"DatafilesFolderPath"_s);
    const QString pairing = HXStringCategories::universallyUniqueIdentifier();
    const QString field = HXStringCategories::universallyUniqueIdentifier();
    QStringList ids;
    for (int i = 0; i < 4000; ++i)
        ids << HXStringCategories::universallyUniqueIdentifier();
    Phone phone;
    phone.stored = HXPropertyList::writeXml(datafile(pairing, field, ids, true));
    if (!phone.listen()) {
        std::fprintf(stderr, "the phone cannot listen on %s:8088\n", qPrintable(phoneAddress()));
        return 1;
    }
    const QString path = dir.filePath(u"My Data.qmx"_s);
    QString error;
    if (!HXPropertyList::writeFile(path, datafile(pairing, field, ids, false), &error)) {
        std::fprintf(stderr, "cannot write the datafile: %s\n", qPrintable(error));
        return 1;
    }
    auto *document
        = HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error);
    auto *window = document ? qobject_cast<EditorWindowController *>(document->windowControllers().value(0)) : nullptr;
    if (!window) {
        std::fprintf(stderr, "cannot open the datafile: %s\n", qPrintable(error));
        return 1;
    }

    // The longest gap between two turns of the event loop while the exchange runs.
    QElapsedTimer sinceTurn;
    qint64 longestGap = 0;
    QTimer beat;
    beat.setInterval(5);
    // restart() returns the milliseconds since the last beat and begins the next gap. The beat's
    // own interval is included, so an idle loop already shows about 5 ms.
    QObject::connect(&beat, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTurn.restart()); });

    QElapsedTimer clock;
    clock.start();
    // Started before the beat, so that the first restart() measures from a valid time.
    sinceTurn.start();
    beat.start();
    window->setServiceChosen(false);
    window->setIPhonePath(QString());
    // The loop below runs while this is not zero, so it has to be set before the loop is entered.
    window->setWiFiOperation(1);
    EditorWindowController::syncExchange().startBrowsing(window);
    // The limit of 30 s ends a stalled exchange, which then misses the time goal as well.
    while (window->wiFiOperation() != 0 && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double seconds = clock.nsecsElapsed() / 1e9;
    beat.stop();

    // The fetch alone leaves only the size of a short GET here. Something larger than the phone's
    // whole copy must have been the upload of the merged datafile.
    const bool sent = phone.received > phone.stored.size();
    const bool met = sent && seconds < 1.5;
    std::printf(
        "datafile %.1f MB, 1000 records flagged on the phone: GET, merge, save and POST %.3f s (goal 1.5 s, %s)\n",
        phone.stored.size() / 1e6, seconds, met ? "met" : "MISSED");
    std::printf("upload %.1f MB; longest time without an event-loop turn %lld ms\n", phone.received / 1e6,
        static_cast<long long>(longestGap));
    return met ? 0 : 1;
}
