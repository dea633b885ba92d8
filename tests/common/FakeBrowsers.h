#pragma once

// Browsers as the grab finds them, made by a test: processes in a /proc tree of the test's own, and a
// remote-debugging endpoint on 127.0.0.1 that tells their pages.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace FakeBrowsers {

struct Process
{
    int pid;
    QString comm;
    QStringList arguments;
    qint64 start;
};

inline void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

/// A /proc tree of the given processes.
inline void makeProc(const QString &root, const QList<Process> &processes)
{
    for (const Process &p : processes) {
        const QString folder = root + QLatin1Char('/') + QString::number(p.pid);
        QDir().mkpath(folder);
        writeFile(folder + QStringLiteral("/comm"), p.comm.toUtf8() + '\n');
        QByteArray cmdline;
        for (const QString &argument : p.arguments)
            cmdline += argument.toUtf8() + '\0';
        writeFile(folder + QStringLiteral("/cmdline"), cmdline);
        // Fields 3 to 21, then the start time as field 22.
        QByteArray stat = QByteArray::number(p.pid) + " (" + p.comm.toUtf8() + ") S";
        for (int field = 4; field <= 21; ++field)
            stat += " 0";
        stat += ' ' + QByteArray::number(p.start) + " 0 0\n";
        writeFile(folder + QStringLiteral("/stat"), stat);
    }
}

/// A remote-debugging endpoint on 127.0.0.1 answering every request with one body, or never.
class Endpoint : public QObject
{
public:
    QByteArray body;
    bool answer = true;
    int requests = 0;

    Endpoint()
    {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n") || !answer)
                        return;
                    ++requests;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                  "Content-Length: "
                        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    int port() const { return server.serverPort(); }

private:
    QTcpServer server;
};

} // namespace FakeBrowsers
