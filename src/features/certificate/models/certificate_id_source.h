#pragma once

#include <QtGlobal>

namespace vorda {

// Clock-based identifiers that never repeat within a process: the current
// milliseconds since the epoch, raised past the last one handed out, so two
// elements made in the same millisecond still get different ids.
class CertificateIdSource {
public:
    static qint64 nextMillis();
};

} // namespace vorda
