#pragma once
// Shared by the online-disk tests: datafile fixtures, alerts and sheets on screen, certificates.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <tuple>

class MobileMeInfoSheetController;
class QMessageBox;

namespace OnlineDiskTest {

inline const QString IdA = QStringLiteral("A0000000-0000-4000-8000-000000000001");
inline const QString IdB = QStringLiteral("A0000000-0000-4000-8000-000000000002");
inline const QString IdN = QStringLiteral("N0000000-0000-4000-8000-000000000001");
inline const QString Field1 = QStringLiteral("F0000000-0000-4000-8000-000000000001");
inline const QString Pairing = QStringLiteral("C0000000-0000-4000-8000-00000000000C");
inline const QString User = QStringLiteral("jo");
inline const QString Password = QStringLiteral("s3cret-Pa55");
inline const QString DiskPath = QStringLiteral("jo/Documents/My Data");

/// A datafile of one field whose records are (identifier, value, "NeedsSync").
QVariantMap datafileRoot(const QString &syncID, const QList<std::tuple<QString, QString, bool>> &rows);
QByteArray contents(const QString &path);
/// The field values of a saved datafile's records, sorted: merged records may come back re-keyed.
QStringList savedValues(const QString &path);
QMessageBox *shownAlert();
MobileMeInfoSheetController *shownSheet();
/// Runs a program to its end in `folder`; false (with its output as a warning) when it fails.
bool run(const QString &program, const QStringList &arguments, const QString &folder);
/// Makes in `folder` a test authority (ca.pem) and a certificate for 127.0.0.1 signed by it
/// (server.pem, server.key); with `selfSigned`, server.pem is signed by its own key instead.
bool makeCertificates(const QString &folder, bool selfSigned = false);
/// Drops the marks of unconfirmed exchanges from the defaults: each test starts with its peer in step.
void forgetUnconfirmedExchanges();
/// Every file under `folder` (recursively) that holds `secret`.
QStringList filesHolding(const QString &folder, const QByteArray &secret);

/// Everything written to standard error between its making and `text()`.
class StandardErrorCapture
{
public:
    explicit StandardErrorCapture(const QString &path);
    ~StandardErrorCapture();
    QByteArray text();

private:
    void restore();
    QString m_path;
    int m_saved = -1;
};

/// The scripted server (fake_online_disk.py) over TLS, one per test: files under root/, the script and
/// the request log in control/.
class FakeDisk
{
public:
    bool start(const QString &folder, const QString &certificates);
    ~FakeDisk();
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    void script(const QJsonArray &steps);
    QList<QJsonObject> requests() const;
    QString requestLines() const;
    void clearRequests();
    QByteArray stored(const QString &path = DiskPath) const;
    bool store(const QByteArray &data, const QString &path = DiskPath);

private:
    QProcess m_process;
    QString m_folder;
    int m_port = 0;
};

/// One step of the server's script: {name: value}.
QJsonObject step(const char *name, const QJsonValue &value);

} // namespace OnlineDiskTest
