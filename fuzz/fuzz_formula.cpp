// libFuzzer target for the formula evaluator (see fuzz_documents.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_documents.h"

// Copies the input into a QByteArray and turns a returned fault text into a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString fault = vorda::fuzz::checkFormulaInput(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (!fault.isEmpty()) {
        std::fprintf(stderr, "fuzz_formula: %s\n", qPrintable(fault));
        // libFuzzer keeps an input as a finding when the process dies.
        std::abort();
    }
    return 0;
}
