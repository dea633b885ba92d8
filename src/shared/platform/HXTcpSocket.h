#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

/// A TCP connection, made by the network module (libHXNetwork.so over Qt Network, through HXModules), so
/// that Qt Network is mapped only when the first connection is made. Its signals are those of Qt's socket.
class HXTcpSocket : public QObject
{
    Q_OBJECT
public:
    /// A new unconnected socket, a child of `parent`; null when the network module cannot be loaded.
    static HXTcpSocket *make(QObject *parent);

    virtual void connectToHost(const QString &host, quint16 port) = 0;
    virtual qint64 write(const QByteArray &data) = 0;
    virtual QByteArray readAll() = 0;
    virtual void abort() = 0;
    virtual bool isConnected() const = 0;
    /// Whether the last error was the peer closing the connection.
    virtual bool remoteHostClosed() const = 0;
    virtual QString errorString() const = 0;

signals:
    void connected();
    void bytesWritten(qint64 bytes);
    void readyRead();
    void disconnected();
    void errorOccurred();

protected:
    using QObject::QObject;
};

/// The network module's entry point, "hxMakeTcpSocket".
using HXMakeTcpSocketFunction = HXTcpSocket *(*)(QObject *parent);
