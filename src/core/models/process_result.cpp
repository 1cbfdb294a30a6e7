/*
 * Makes failed results and converts timer readings to the unit they store.
 */
#include "core/models/process_result.h"

namespace vorda {

ProcessResult ProcessResult::failure(QString message, std::chrono::microseconds duration)
{
    ProcessResult result;
    result.message = std::move(message);
    result.duration = duration;
    return result;
}

std::chrono::microseconds elapsedMicros(const QElapsedTimer& timer)
{
    // Integer division drops the rest: 1999 ns gives 1 microsecond.
    return std::chrono::microseconds(timer.nsecsElapsed() / 1000);
}

} // namespace vorda
