#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <memory>

/// One HTTP GET, made by the network module (libHXNetwork.so over Qt Network, through HXModules), so
/// that Qt Network is mapped only when the first request is made. The fetch lives on the thread that
/// made it; its body is read as it arrives and the request is dropped once the body passes the limit,
/// so a server cannot fill the memory.
class HXNetworkFetch : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        qint64 limit = 0; ///< the most bytes of body taken; a longer reply fails
        bool useProxy = true; ///< false: straight to the host, never through the system's proxy
        bool followRedirects = true; ///< true: redirects that are no less safe; false: none
        int transferTimeoutMs = 0; ///< no data for this long ends the request (0: none)
    };

    /// Starts a GET of `address`; null when the network module cannot be loaded.
    static std::unique_ptr<HXNetworkFetch> get(const QUrl &address, const Options &options);

    virtual bool isFinished() const = 0;
    virtual void abort() = 0;
    /// True once finished without an error, with a 2xx status and a body within the limit.
    virtual bool succeeded() const = 0;
    /// The body taken so far (never more than the limit and one byte).
    virtual QByteArray body() const = 0;

signals:
    void finished();

protected:
    using QObject::QObject;
};

/// The network module's entry point, "hxNetworkGet".
using HXNetworkGetFunction = HXNetworkFetch *(*)(const QUrl &address, const HXNetworkFetch::Options &options);
