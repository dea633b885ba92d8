// The Wi-Fi exchange's HTTP replies: the input is what the phone's server answers, byte for byte, over a
// real connection on 127.0.0.1 (the first byte chooses a fetch or an upload). The client answers exactly
// once, and soon; a whole reply is classified as the exchange does, and a datafile it brings is read.
#include "FuzzAbort.h"
#include "LoopbackServer.h"

#include "datafile/DatafileFile.h"
#include "sync/SyncHttpClient.h"
#include "sync/WiFiExchange.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <cstdint>
#include <unistd.h>

namespace {
LoopbackServer *server = nullptr;
SyncHttpClient *client = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    server = new LoopbackServer;
    client = new SyncHttpClient;
    client->setTimeoutMs(5000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    server->answer = QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const bool upload = data[0] & 1;

    int answers = 0;
    SyncHttpClient::Reply reply;
    QEventLoop loop;
    const auto done = [&](const SyncHttpClient::Reply &r) {
        ++answers;
        reply = r;
        loop.quit();
    };
    if (upload)
        client->post(QStringLiteral("127.0.0.1"), server->port(), "/", WiFiExchange::postContentType(),
            QByteArray("--0xKhTmLbOuNdArY--\r\n"), done);
    else
        client->get(QStringLiteral("127.0.0.1"), server->port(), WiFiExchange::fetchPath(QStringLiteral("My Data")), done);
    QTimer::singleShot(10000, &loop, [] {
        std::fprintf(stderr, "no answer within 10 s\n");
        std::abort();
    });
    if (answers == 0)
        loop.exec();
    // Anything still queued for the connection runs now: no second answer may come from it.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FUZZ_REQUIRE(answers == 1, "the client answered more than once");
    FUZZ_REQUIRE(!client->busy(), "the client is still busy after its answer");
    FUZZ_REQUIRE(reply.complete == (reply.errorCode == 0), "a whole reply with an error, or a failure without one");
    FUZZ_REQUIRE(reply.body.size() <= server->answer.size(), "a body larger than the answer");

    if (upload) {
        WiFiExchange::postSucceeded(reply);
        WiFiExchange::errorText(reply);
        return 0;
    }
    QString why;
    const WiFiExchange::GetOutcome outcome = WiFiExchange::classifyGetReply(reply, &why);
    FUZZ_REQUIRE((outcome == WiFiExchange::GetOutcome::Failed) == !why.isEmpty(), "a failure without its text");
    if (outcome == WiFiExchange::GetOutcome::Datafile) {
        static const QString path = QStringLiteral("/tmp/fuzz-synchttp-%1.qmx").arg(::getpid());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(reply.body) != reply.body.size())
            std::abort();
        file.close();
        DatafileFile::Contents contents;
        QString error;
        DatafileFile::read(path, &contents, &error);
    }
    return 0;
}
