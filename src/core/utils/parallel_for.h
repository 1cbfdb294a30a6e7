#pragma once

#include <functional>

#include <QtGlobal>

namespace vorda {

// Runs work(i, worker) for i in [0, count) on up to `threads` threads, the
// caller's included; worker < threads numbers the thread running it. A thread
// that cannot be started leaves its share to the running ones; the first
// failure stops handing out work and is rethrown.
void parallelFor(qsizetype count, int threads, const std::function<void(qsizetype, int)>& work);

} // namespace vorda
