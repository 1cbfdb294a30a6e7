// libFuzzer target for the template file reader (see fuzz_documents.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_documents.h"

// Hands a copy of the input to the template check; an empty answer means that no rule broke.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString fault = vorda::fuzz::checkTemplateInput(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (!fault.isEmpty()) {
        std::fprintf(stderr, "fuzz_template: %s\n", qPrintable(fault));
        // Without the abort, libFuzzer would count the input as passed.
        std::abort();
    }
    return 0;
}
