#include "HXParallel.h"

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>

namespace HXParallel {

int threadCount()
{
    return std::max(1, QThreadPool::globalInstance()->maxThreadCount());
}

void forEach(int count, const std::function<void(int)> &piece)
{
    if (count <= 0)
        return;
    struct Shared
    {
        std::atomic<int> next { 0 };
        QSemaphore finished;
        std::mutex failing;
        std::exception_ptr failure;
    };
    // Helpers that start late find nothing left and return at once; they hold the state themselves.
    auto shared = std::make_shared<Shared>();
    // An exception (an allocation that failed) must not leave a pool thread, which would end the
    // program: the first one stops the pieces not yet begun and is thrown again on the caller.
    const auto work = [&piece, count](Shared &state) {
        for (int i; (i = state.next.fetch_add(1, std::memory_order_relaxed)) < count;) {
            try {
                piece(i);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(state.failing);
                if (!state.failure)
                    state.failure = std::current_exception();
                state.next.store(count, std::memory_order_relaxed);
            }
        }
    };
    QThreadPool *pool = QThreadPool::globalInstance();
    const int wanted = std::min(count, threadCount()) - 1;
    int started = 0;
    for (; started < wanted; ++started) {
        const bool ok = pool->tryStart([shared, &work] {
            work(*shared);
            shared->finished.release();
        });
        if (!ok)
            break;
    }
    work(*shared);
    // `piece` and `work` live on this frame: every started helper must be done before it ends.
    shared->finished.acquire(started);
    if (shared->failure)
        std::rethrow_exception(shared->failure);
}

} // namespace HXParallel
