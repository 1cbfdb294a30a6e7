#include <cstdio>

#include "bench.h"

int benchDump(const QStringList&)
{
    std::fprintf(stderr, "not available\n");
    return 2;
}
