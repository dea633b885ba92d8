#pragma once

// A phone for the Wi-Fi exchange's tests: its server on a loopback address, port 8088, and the
// datafiles it and the desktop hold.
#include "onlinedisk_helpers.h"
#include "sync/ServiceDiscovery.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QVariantMap>

#include <functional>
#include <tuple>

class QMessageBox;
class QTcpSocket;
class PortNumberSheetController;

namespace WiFiTesting {

// The fixtures and finders the online-disk tests use serve here too.
using OnlineDiskTest::datafileRoot;
using OnlineDiskTest::Field1;
using OnlineDiskTest::savedValues;
using OnlineDiskTest::shownAlert;
inline QByteArray fileContents(const QString &path)
{
    return OnlineDiskTest::contents(path);
}
PortNumberSheetController *shownChoice();

/// What the program writes to standard error while it lives (the exchange's progress lines).
class StandardErrorCapture
{
public:
    StandardErrorCapture();
    ~StandardErrorCapture();
    /// Everything written so far.
    QByteArray text() const;

private:
    int m_saved = -1;
    QString m_path;
};

/// The phone's server: keeps a stored copy, answers GET with it (or "File not found") and stores what
/// a POST uploads, unless told to misbehave at one step.
class FakePhone : public QObject
{
public:
    enum Fault {
        None,
        GetHtml,
        Get500,
        GetDropped,
        GetStalled,
        GetHeldBack, ///< answered as by None, 5 s late
        GetBroken,
        Post500,
        PostDropped,
        PostStalled,
        PostRefused
    };
    QByteArray stored;
    Fault fault = None;
    QList<QByteArray> requests;
    /// Called the moment a POST's header lines are in, before its body is read; the connection is then
    /// dropped and nothing is stored.
    std::function<void()> postHeadersArrived;
    /// Called once a POST's datafile is stored, before the answer goes out.
    std::function<void()> postStored;

    /// Listens on `address`, port 8088; again after a `PostRefused` closed the server.
    bool listen(const QString &address);

private:
    void onRead(QTcpSocket *socket);

    QTcpServer m_server;
    bool m_connected = false;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

struct Phone
{
    QString name;
    QString address;
    quint16 port;
    bool resolves = true;
};

/// Announces its phones at each browse, all in one batch, and resolves them to their address.
class FakeDiscovery : public ServiceDiscovery
{
public:
    FakeDiscovery(QObject *parent, QList<Phone> phones);
    void browse(const QString &) override;
    void stopBrowsing() override { }
    void resolve(const QString &name, int timeout) override;
    void stopResolving() override { }

private:
    QList<Phone> m_phones;
};

} // namespace WiFiTesting
