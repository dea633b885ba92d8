#pragma once
// Shared by the online-disk tests: datafile fixtures, alerts and sheets on screen, certificates.

#include <QByteArray>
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

} // namespace OnlineDiskTest
