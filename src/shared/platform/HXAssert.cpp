/*
 * Counts and logs each failed assertion, then aborts unless NDEBUG is defined or the environment
 * forbids it. The count is atomic, so failures may come from several threads.
 */
#include "HXAssert.h"

#include "HXSystemLog.h"

#include <QAtomicInt>
#include <cstdlib>

namespace HXAssertionHandler {

namespace {
QAtomicInt failures;
}

void handleFailure(const char *method, const void *object, const char *file, int line, const QString &message)
{
    failures.fetchAndAddRelaxed(1);
    HXSystemLog::log(QStringLiteral("*** Assertion failure in %1, object %2, %3:%4: %5")
                         .arg(QString::fromUtf8(method))
                         .arg(quintptr(object), 0, 16)
                         .arg(QString::fromUtf8(file))
                         .arg(line)
                         .arg(message));
#ifndef NDEBUG
    // A non-empty value lets the caller run on with its condition false, so failureCount() can be
    // read afterwards.
    if (qEnvironmentVariableIsEmpty("HX_ASSERT_NO_ABORT"))
        std::abort();
#endif
}

int failureCount()
{
    return failures.loadRelaxed();
}

} // namespace HXAssertionHandler
