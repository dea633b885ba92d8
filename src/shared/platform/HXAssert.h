#pragma once

#include <QString>

/// The assertion handler for programming errors: logs the method, the object, the file, the line and
/// the message to the system log, and aborts in debug builds. Bad user data never comes here.
namespace HXAssertionHandler {
void handleFailure(const char *method, const void *object, const char *file, int line, const QString &message);
/// Tests replace the abort with a counter; returns the number of failures seen so far.
int failureCount();
}

#define HX_ASSERT(condition, object, message)                                                           \
    do {                                                                                                 \
        if (!(condition))                                                                                \
            HXAssertionHandler::handleFailure(Q_FUNC_INFO, (object), __FILE__, __LINE__, (message));     \
    } while (false)

#define HX_FAIL(object, message) HXAssertionHandler::handleFailure(Q_FUNC_INFO, (object), __FILE__, __LINE__, (message))
