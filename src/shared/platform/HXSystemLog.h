#pragma once

#include <QString>

/// The system log: syslog() with LOG_PERROR, so each message also reaches standard error.
namespace HXSystemLog {
void log(const QString &message);
}
