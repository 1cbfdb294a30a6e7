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
// container limits narrow), at least 1.
int usableCores();

// Of the usable CPUs, how many are not taken by other programs' runnable
// threads right now (from /proc/loadavg), but at least half of them (and at
// least 1): the thread count for a parallel step, so a busy machine is not
// handed more threads than it can run.
int freeCores();

// freeCores() from the runnable count as /proc/loadavg writes it ("0.50 0.40
// 0.30 3/250 1234", the caller's own thread included) for a process that may
// use `usable` of the machine's `machine` CPUs; usable when the line cannot be read.
int freeCoresFrom(const char* loadavg, int usable, int machine);

} // namespace vorda
