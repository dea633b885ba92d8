/*
 * Builds the upload and the request path for the phone and judges its replies, keeping no state
 * and sending nothing itself. The content type and the body share one boundary, so they have to be
 * used together. Problems come back as text: from postBody before anything is sent, and from
 * classifyGetReply once a reply is in.
 */
#include "sync/WiFiExchange.h"

#include <QCoreApplication>
#include <QUrl>

namespace WiFiExchange {

QByteArray fetchPath(const QString &displayName)
{
    return "//" + QUrl::toPercentEncoding(displayName);
}

QByteArray postContentType()
{
    return QByteArray("multipart/form-data; boundary=") + Boundary;
}

QByteArray postBody(const QString &displayName, const QByteArray &fileData, QString *refusal)
{
    // The name is placed unescaped between quotes in a header line: a quote would end it early,
    // and a line break would start a new header.
    if (displayName.contains(QLatin1Char('"')) || displayName.contains(QLatin1Char('\r'))
        || displayName.contains(QLatin1Char('\n'))) {
        if (refusal)
            *refusal = QCoreApplication::translate(
                "Localizable", "The datafile's name holds a quotation mark or a line break, which the phone cannot "
                               "receive. Rename the datafile and synchronize again.");
        return {};
    }
    const QByteArray boundary(Boundary);
    const QByteArray closing = "\r\n--" + boundary + "--";
    if (fileData.contains(closing)) {
        if (refusal)
            *refusal = QCoreApplication::translate(
                "Localizable", "The datafile holds the upload's boundary text and cannot be sent to the phone.");
        return {};
    }
    const QByteArray name = displayName.toUtf8();
    const QByteArray disposition = "Content-Disposition: form-data; name=\"upload\"; filename=\"" + name + "\"\r\n";
    QByteArray body;
    // Room for the file, both disposition lines and the short fixed text; it only spares
    // reallocations while a large file is appended.
    body.reserve(fileData.size() + 2 * disposition.size() + 160);
    body += "--" + boundary + "\r\n";
    body += disposition;
    body += "Joe Doe";
    body += "\r\n--" + boundary + "\r\n";
    body += disposition;
    body += "Content-Type: application/octet-stream\r\n\r\n";
    body += fileData;
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

GetOutcome classifyGetReply(const SyncHttpClient::Reply &reply, QString *why)
{
    if (!reply.complete) {
        if (why)
            *why = errorText(reply);
        return GetOutcome::Failed;
    }
    // The whole body must equal this text, so a datafile that merely contains the words is not
    // taken for a missing copy.
    if (reply.body == "File not found")
        return GetOutcome::NoCopy;
    // The content decides here, not the HTTP status: a complete body with this key counts as a
    // datafile whatever its status.
    if (reply.body.contains("<key>CurrentlySelected</key>"))
        return GetOutcome::Datafile;
    if (why) {
        // The reply arrived whole, so a description is filled in on a copy to give errorText the
        // same form as for a transport failure; a status of 500 yields the reason "HTTP 500".
        SyncHttpClient::Reply described = reply;
        described.errorDescription =
            QCoreApplication::translate("Localizable", "The phone's reply was not a datafile.");
        described.errorReason = QStringLiteral("HTTP %1").arg(reply.status);
        described.errorCode = SyncHttpClient::ErrorBadServerResponse;
        *why = errorText(described);
    }
    return GetOutcome::Failed;
}

bool postSucceeded(const SyncHttpClient::Reply &reply)
{
    // A status of 302 passes and 404 does not; zero or less is refused even for a complete reply.
    return reply.complete && reply.status > 0 && reply.status < 400;
}

QString errorText(const SyncHttpClient::Reply &reply)
{
    return QStringLiteral("Description = %1\n\nReason = %2\n\nCode = %3")
        .arg(reply.errorDescription, reply.errorReason)
        .arg(reply.errorCode);
}

} // namespace WiFiExchange
