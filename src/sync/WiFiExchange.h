#pragma once

#include "sync/SyncHttpClient.h"

#include <QByteArray>
#include <QString>

/// The phone server's side of the Wi-Fi exchange: the request path, the upload body and how replies
/// are read. Free of widgets, so the controller and the tests share one reading of the protocol.
namespace WiFiExchange {

inline constexpr quint16 PhonePort = 8088;
inline constexpr char Boundary[] = "0xKhTmLbOuNdArY";

/// The fetch path for a datafile: "//" then the name as one percent-encoded path segment
/// ("My Data" gives "//My%20Data", "A#1" gives "//A%231").
QByteArray fetchPath(const QString &displayName);

/// The multipart upload of `fileData` under `displayName`. Empty, with `refusal` set, when the name
/// would break the header lines (a quote, CR or LF) or the file holds the closing boundary line.
QByteArray postBody(const QString &displayName, const QByteArray &fileData, QString *refusal);
QByteArray postContentType();

enum class GetOutcome { NoCopy, Datafile, Failed };
/// What a fetch reply means. Failed also when the transport failed; `why` then holds the alert text.
GetOutcome classifyGetReply(const SyncHttpClient::Reply &reply, QString *why);

/// A POST counts as received by the phone only for a whole reply with a status below 400.
bool postSucceeded(const SyncHttpClient::Reply &reply);

/// "Description = %@\n\nReason = %@\n\nCode = %d" for a failed reply.
QString errorText(const SyncHttpClient::Reply &reply);

} // namespace WiFiExchange
