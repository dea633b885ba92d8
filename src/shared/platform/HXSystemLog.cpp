/*
 * Sends messages to syslog, opening the log once on first use.
 */
#include "HXSystemLog.h"

#include <QCoreApplication>
#include <syslog.h>

namespace HXSystemLog {

void log(const QString &message)
{
    static const bool opened = [] {
        // Static because openlog keeps the pointer, not a copy, so the bytes must outlive this
        // call.
        static const QByteArray ident = QCoreApplication::applicationName().isEmpty()
            ? QByteArray("quarl-desk")
            : QCoreApplication::applicationName().toUtf8();
        openlog(ident.constData(), LOG_PERROR | LOG_PID, LOG_USER);
        return true;
    }();
    Q_UNUSED(opened);
    syslog(LOG_NOTICE, "%s", message.toUtf8().constData());
}

} // namespace HXSystemLog
