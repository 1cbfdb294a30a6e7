#pragma once

#include <QString>
#include <QStringList>

namespace vorda::test {

// The first python3 that imports every module named (the system's own first:
// an interpreter earlier on PATH may lack the Debian packages); empty when
// there is none, and the caller skips.
QString pythonWith(const QString& modules);

} // namespace vorda::test
