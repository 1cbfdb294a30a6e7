// libFuzzer target for the workbook reader (see fuzz_checks.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_checks.h"

// Package bytes and marked parts both arrive here; checkXlsxInput tells them apart by their start.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString fault = vorda::fuzz::checkXlsxInput(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (!fault.isEmpty()) {
        std::fprintf(stderr, "fuzz_xlsx: %s\n", qPrintable(fault));
        // A returned text alone means nothing to libFuzzer, so it becomes a crash.
        std::abort();
    }
    return 0;
}
