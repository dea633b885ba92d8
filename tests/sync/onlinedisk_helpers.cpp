/*
 * Builds the fixtures and the local server that tests of online disk exchange run against.
 * makeCertificates() calls openssl to leave a key and certificate in a folder, and
 * FakeDisk::start() hands these to a Python server run as a child process. After that, FakeDisk
 * and the server share plain files: replies are scripted and requests read back under "control",
 * while stored data sits under "root". Certificates must therefore exist before start(), and
 * start() must run before the other FakeDisk methods, since it sets the folder they build their
 * paths from.
 */
#include "onlinedisk_helpers.h"

#include "controllers/HXSheetController.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"
#include "sync/MobileMeInfoSheetController.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMessageBox>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace OnlineDiskTest {

// Each row becomes a record keyed by its id plus a catalog entry. For example, ("r1", "a", true)
// gives the record r1 with TextString "text a", Field1 set to "a" and NeedsSync true. A repeated
// id overwrites the earlier record but still adds a second catalog entry.
QVariantMap datafileRoot(const QString &syncID, const QList<std::tuple<QString, QString, bool>> &rows)
{
    QVariantMap records;
    QVariantList catalog;
    for (const auto &[id, value, flag] : rows) {
        records.insert(id, QVariantMap { { QStringLiteral("Identifier"), id },
                               { QStringLiteral("TextString"), QStringLiteral("text ") + value },
                               { QStringLiteral("Fields"), QVariantMap { { Field1, value } } },
                               { QStringLiteral("NeedsSync"), flag } });
        // The catalog is a list and so keeps the order of the rows, which the records map, sorted
        // by id, does not.
        catalog.append(QVariantMap { { QStringLiteral("Identifier"), id }, { QStringLiteral("CurrentlySelected"), true },
            { QStringLiteral("PreviouslySelected"), true } });
    }
    // The one field described here must have the identifier Field1, the key under which each
    // record above stores its value.
    const QVariantMap settings { { QStringLiteral("SyncID"), syncID },
        { QStringLiteral("Fields"),
            QVariantList { QVariantMap { { QStringLiteral("Identifier"), Field1 }, { QStringLiteral("Name"), QStringLiteral("Name") },
                { QStringLiteral("Width"), 150.0 } } } },
        { QStringLiteral("DeletedRecords"), QVariantList() } };
    return { { QStringLiteral("Settings"), settings }, { QStringLiteral("Records"), records },
        { QStringLiteral("Catalog"), catalog } };
}

// An unreadable or missing file reads the same as an empty one. requests() and start() rely on
// this: no log means no requests, and no port file means port 0.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList savedValues(const QString &path)
{
    QStringList values;
    for (const QVariant &record : HXPropertyList::readFile(path).toMap().value(QStringLiteral("Records")).toMap())
        values << record.toMap().value(QStringLiteral("Fields")).toMap().value(Field1).toString();
    // Map order follows the record ids, so sorting lets a test compare values without knowing the
    // ids: r1 = "b" and r2 = "a" give "a", "b".
    values.sort();
    return values;
}

// Looks both at message boxes that are descendants of a top-level widget and at those that are
// top-level themselves. Hidden boxes are passed over, and the first visible one wins.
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

MobileMeInfoSheetController *shownSheet()
{
    return HXSheetController::findControllerForObject<MobileMeInfoSheetController>();
}

bool run(const QString &program, const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    // Merging the channels puts the program's error output into the readAll() of the warning
    // below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The wait also returns false when the program can't be started, so a missing openssl ends up
    // here too.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAll().constData());
        return false;
    }
    return true;
}

// Both variants leave server.key and server.pem in the folder, the names start() passes on. Only
// the variant with an authority also leaves ca.pem, which a client needs in order to trust the
// server certificate.
bool makeCertificates(const QString &folder, bool selfSigned)
{
    QFile extensions(folder + QStringLiteral("/server.ext"));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    extensions.write("basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n");
    // Closing flushes the buffered text, so that openssl, a separate process, can read the whole
    // file.
    extensions.close();
    // With -nodes the keys are written unencrypted, so no step stops to ask for a passphrase.
    const QStringList ec { QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes") };
    const QString openssl = QStringLiteral("openssl");
    if (selfSigned)
        return run(openssl,
            QStringList { QStringLiteral("req"), QStringLiteral("-x509") } + ec
                + QStringList { QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                    QStringLiteral("server.pem"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1") },
            folder);
    // The order matters: the last call signs server.csr with ca.pem and ca.key, which the first
    // two calls create. A failing step skips the rest.
    return run(openssl,
               QStringList { QStringLiteral("req"), QStringLiteral("-x509") } + ec
                   + QStringList { QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                       QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=Quarl Test Authority"), QStringLiteral("-addext"),
                       QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                       QStringLiteral("keyUsage=critical,keyCertSign,cRLSign") },
               folder)
        && run(openssl,
            QStringList { QStringLiteral("req") } + ec
                + QStringList { QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                    QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1") },
            folder)
        && run(openssl,
            { QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"), QStringLiteral("-days"),
                QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext") },
            folder);
}

void forgetUnconfirmedExchanges()
{
    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    // The loop walks this copy, so removing keys from the defaults can't invalidate its iterator.
    const QVariantMap domain = defaults.persistentDomain();
    for (auto it = domain.cbegin(); it != domain.cend(); ++it)
        if (it.key().endsWith(QLatin1String("-UnconfirmedExchange")))
            defaults.removeObjectForKey(it.key());
}

QStringList filesHolding(const QString &folder, const QByteArray &secret)
{
    QStringList found;
    // Without the Hidden flag, files whose names begin with a dot would be left out of the search.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (contents(path).contains(secret))
            found << path;
    }
    return found;
}

StandardErrorCapture::StandardErrorCapture(const QString &path) : m_path(path)
{
    // Text buffered before the capture has to go to the old target first, or it would land in the
    // file.
    std::fflush(stderr);
    m_saved = dup(2);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Redirecting the descriptor itself catches whatever is written to standard error, not just
    // output through the stdio stream.
    dup2(fd, 2);
    ::close(fd);
}

StandardErrorCapture::~StandardErrorCapture()
{
    restore();
}

// Reading ends the capture: later output goes to the original target again, and a second call
// rereads the same file.
QByteArray StandardErrorCapture::text()
{
    restore();
    return contents(m_path);
}

void StandardErrorCapture::restore()
{
    // A value of -1 means already restored, which lets the destructor run harmlessly after text().
    if (m_saved < 0)
        return;
    std::fflush(stderr);
    dup2(m_saved, 2);
    ::close(m_saved);
    m_saved = -1;
}

bool FakeDisk::start(const QString &folder, const QString &certificates)
{
    m_folder = folder;
    QDir(folder).mkpath(QStringLiteral("root"));
    QDir(folder).mkpath(QStringLiteral("control"));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("python3"),
        { QStringLiteral(QUARL_SOURCE_DIR "/tests/sync/fake_online_disk.py"), QStringLiteral("--cert"),
            certificates + QStringLiteral("/server.pem"), QStringLiteral("--key"),
            certificates + QStringLiteral("/server.key"), QStringLiteral("--root"), folder + QStringLiteral("/root"),
            QStringLiteral("--control"), folder + QStringLiteral("/control"), QStringLiteral("--user"), User,
            QStringLiteral("--password"), Password });
    const QString portFile = folder + QStringLiteral("/control/port");
    // Waiting for either outcome avoids the full 10 seconds when the server exits early. In that
    // case there is no port file, the port reads as 0 and start() returns false.
    if (!QTest::qWaitFor([&] { return QFile::exists(portFile) || m_process.state() == QProcess::NotRunning; }, 10000))
        return false;
    m_port = contents(portFile).toInt();
    return m_port > 0;
}

FakeDisk::~FakeDisk()
{
    m_process.kill();
    // Waiting lets the killed process be reaped before the QProcess member is destroyed.
    m_process.waitForFinished(3000);
}

// Each call replaces the whole script, so steps from an earlier call don't carry over.
void FakeDisk::script(const QJsonArray &steps)
{
    QFile file(m_folder + QStringLiteral("/control/script.json"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(steps).toJson());
}

QList<QJsonObject> FakeDisk::requests() const
{
    QList<QJsonObject> list;
    // The log holds one JSON object per line. Splitting "A\nB\n" gives a last empty piece, which
    // the check below drops.
    for (const QByteArray &line : contents(m_folder + QStringLiteral("/control/requests.log")).split('\n'))
        if (!line.isEmpty())
            list << QJsonDocument::fromJson(line).object();
    return list;
}

// Gives one line per request, such as "PUT /a auth"; the suffix is left out when "authorized" is
// false or absent.
QString FakeDisk::requestLines() const
{
    QStringList lines;
    for (const QJsonObject &request : requests())
        lines << request.value(QStringLiteral("method")).toString() + QLatin1Char(' ')
                + request.value(QStringLiteral("path")).toString()
                + (request.value(QStringLiteral("authorized")).toBool() ? QStringLiteral(" auth") : QString());
    return lines.join(QLatin1Char('\n'));
}

void FakeDisk::clearRequests()
{
    QFile::remove(m_folder + QStringLiteral("/control/requests.log"));
}

// Reads the server's folder directly, so checking a file adds no request to the log.
QByteArray FakeDisk::stored(const QString &path) const
{
    return contents(m_folder + QStringLiteral("/root/") + path);
}

bool FakeDisk::store(const QByteArray &data, const QString &path)
{
    const QString full = m_folder + QStringLiteral("/root/") + path;
    // Creates missing parent folders first, since opening a file for writing doesn't: "a/b" needs
    // "root/a" to exist.
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Makes an object with a single member, for the array given to FakeDisk::script(): a name "n" with
// value 5 gives {"n": 5}.
QJsonObject step(const char *name, const QJsonValue &value)
{
    return QJsonObject { { QString::fromLatin1(name), value } };
}

} // namespace OnlineDiskTest
