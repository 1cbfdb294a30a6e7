/*
 * Hands out strictly increasing millisecond ids from one atomic value shared by all threads.
 */
#include "features/certificate/models/certificate_id_source.h"

#include <atomic>

#include <QDateTime>

namespace vorda {

qint64 CertificateIdSource::nextMillis()
{
    static std::atomic<qint64> last{0};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 previous = last.load();
    qint64 next = 0;
    do {
        // With last at 1000 and the clock at 1000, or set back to 990, next is 1001. A failed
        // exchange reloads previous, so the retry counts on from the other thread's id.
        next = now > previous ? now : previous + 1;
    } while (!last.compare_exchange_weak(previous, next));
    return next;
}

} // namespace vorda
