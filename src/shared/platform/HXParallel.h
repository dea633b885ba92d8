#pragma once

#include <functional>

/// Pure work split over the machine's cores: parsing bytes into a new model, serialising a snapshot,
/// folding text. Nothing run here may change a document, a record, the catalog or a widget; the caller
/// takes the results whole when every piece is done.
namespace HXParallel {

/// Calls `piece(i)` once for every i in [0, count), on the calling thread and on the idle threads of
/// the global QThreadPool, and returns when every call has returned. The calling thread counts as one
/// of the pool's threads: with the pool's maximum at 1 every piece runs on the caller, in order.
/// A helper is only taken when one is free at once, so a caller on a pool thread never waits for
/// threads that wait for it. When a piece throws, the pieces not yet begun are not called and the
/// first exception is thrown on the caller once every call under way has returned.
void forEach(int count, const std::function<void(int)> &piece);

/// How many threads forEach may use at most (the caller included).
int threadCount();

} // namespace HXParallel
