#pragma once

#include <functional>

#include <QtGlobal>

namespace vorda {

// Runs work(i, worker) for i in [0, count) on up to `threads` threads, the
// caller's included; worker < threads numbers the thread running it. Indexes
// are handed out one at a time as threads come free, so a thread that the
// system holds back delays only its own item. A thread that cannot be started
// leaves its share to the running ones; the first failure stops handing out
// work and is rethrown. One thread (or one item) runs on the caller alone.
void parallelFor(qsizetype count, int threads, const std::function<void(qsizetype, int)>& work);

// The CPUs this process may run on (its affinity mask, which `taskset` and
// container limits narrow), at least 1: the thread count for a parallel step.
// Not fewer when other programs keep them busy: the scheduler shares a busy
// CPU among all the threads that want it, so fewer threads only give up our
// turns, and work handed out in pieces lets no held-back thread hold the rest.
int usableCores();

} // namespace vorda
