#include "onlinedisk_helpers.h"

#include "controllers/HXSheetController.h"
#include "platform/HXPropertyList.h"
#include "sync/MobileMeInfoSheetController.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QProcess>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace OnlineDiskTest {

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

MobileMeInfoSheetController *shownSheet()
{
    return HXSheetController::findControllerForObject<MobileMeInfoSheetController>();
}

bool run(const QString &program, const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAll().constData());
        return false;
    }
    return true;
}

bool makeCertificates(const QString &folder, bool selfSigned)
{
    QFile extensions(folder + QStringLiteral("/server.ext"));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    extensions.write("basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n");
    extensions.close();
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

QStringList filesHolding(const QString &folder, const QByteArray &secret)
{
    QStringList found;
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
    std::fflush(stderr);
    m_saved = dup(2);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    ::close(fd);
}

StandardErrorCapture::~StandardErrorCapture()
{
    restore();
}

QByteArray StandardErrorCapture::text()
{
    restore();
    return contents(m_path);
}

void StandardErrorCapture::restore()
{
    if (m_saved < 0)
        return;
    std::fflush(stderr);
    dup2(m_saved, 2);
    ::close(m_saved);
    m_saved = -1;
}

} // namespace OnlineDiskTest
