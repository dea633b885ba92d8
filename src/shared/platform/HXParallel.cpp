#include "HXParallel.h"

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>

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
    };
    // Helpers that start late find nothing left and return at once; they hold the state themselves.
    auto shared = std::make_shared<Shared>();
    const auto work = [&piece, count](Shared &state) {
        for (int i; (i = state.next.fetch_add(1, std::memory_order_relaxed)) < count;)
            piece(i);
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
}

} // namespace HXParallel
