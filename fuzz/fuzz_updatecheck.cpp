// The update check's reply: the input after its first byte is the body of the server's 200 answer, over a
// real connection on 127.0.0.1. The first byte chooses the kind of check, the application's version and
// the button the alert is answered with. Whatever the reply says, the check ends, sets its status, and
// opens nothing but web addresses.
#include "FuzzAbort.h"
#include "LoopbackServer.h"

#include "controllers/HXUpdateController.h"
#include "platform/HXBundle.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QTemporaryDir>

#include <cstdint>

namespace {

// Stands in for the desktop's URL handling: an address the check opens lands in this list instead
// of in a browser. QDesktopServices calls the slot by its name, so the class has to be a QObject
// and the slot keep the name "open".
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

LoopbackServer *server = nullptr;
UrlRecorder *urls = nullptr;
QTemporaryDir *scratch = nullptr;
// The alert handler reads this when an alert comes up, so setting it before each check is enough
// and the handler is installed only once.
int answer = 1;
// Indexed by two bits of the first byte. The loop that writes the bundles and the mask that picks
// one both count on exactly four entries.
const char *const versions[] = { "3.0.2", "3.1b", "3.0.1a", "30" };

QString bundleFolder(int version)
{
    return scratch->filePath(QStringLiteral("bundle%1").arg(version));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Defaults and bundles of its own, never the user's.
    scratch = new QTemporaryDir;
    // Both variables must be set before the QApplication is made: it picks its platform plugin
    // while being constructed.
    qputenv("XDG_CONFIG_HOME", scratch->filePath(QStringLiteral("config")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    server = new LoopbackServer;
    for (int v = 0; v < 4; ++v) {
        QDir().mkpath(bundleFolder(v) + QStringLiteral("/Contents"));
        const QVariantMap info { { QStringLiteral("CFBundleName"), QStringLiteral("Quarl Desk") },
            { QStringLiteral("CFBundleVersion"), QString::fromLatin1(versions[v]) },
            { QStringLiteral("CFBundleShortVersionString"), QString::fromLatin1(versions[v]) } };
        if (!HXPropertyList::writeFile(bundleFolder(v) + QStringLiteral("/Contents/Info.plist"), info))
            std::abort();
    }
    urls = new UrlRecorder;
    // Schemes other than http and https are taken over too, so that a wrong opening is recorded
    // and fails the test instead of starting a program.
    for (const char *scheme : { "http", "https", "file", "mailto", "ftp", "javascript", "data" })
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), urls, "open");
    HXUpdateController::setAlertHandler([](const HXUpdateController::Alert &) { return answer; });
    HXUpdateController::setRequestTimeout(5000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int kinds[] = { HXUpdateController::AutomaticKind, HXUpdateController::MenuKind };
    const int kind = kinds[data[0] & 1];
    // Bit 0 is the kind, bits 3 and 4 the version, and the answer is taken from all the bits above
    // bit 0. For 0x0D: MenuKind, 6 % 3 - 1 = -1 as the answer, and version 1, "3.1b".
    answer = int((data[0] >> 1) % 3) - 1;
    const int version = (data[0] >> 3) & 3;
    qputenv("QUARL_BUNDLE_DIR", bundleFolder(version).toUtf8());
    HXBundle::reset();

    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    // The length is counted from the body, so NUL bytes pass whole and a one-byte input gives an
    // empty body.
    server->answer = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
    urls->opened.clear();
    auto &defaults = HXUserDefaults::standardUserDefaults();
    // Cleared first, so that a 2 or 3 found afterwards was set by this check and not by the one
    // before.
    defaults.setInteger(0, QStringLiteral("SoftwareUpdateStatus"));
    HXUpdateController::_checkForUpdates(
        kind, { QUrl(QStringLiteral("http://127.0.0.1:%1/updates/info.php").arg(server->port())) });

    // Read straight after the call: the check has to be over, with its status stored, by the time
    // it returns.
    const int status = int(defaults.integerForKey(QStringLiteral("SoftwareUpdateStatus")));
    FUZZ_REQUIRE(status == 2 || status == 3, "the check ended without its outcome");
    for (const QUrl &url : urls->opened)
        FUZZ_REQUIRE(url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"),
            "the reply opened an address that is not a web page");
    FUZZ_REQUIRE(urls->opened.size() <= 1, "the reply opened more than one address");
    return 0;
}

#include "fuzz_updatecheck.moc"
