#include <cstdio>

#include "bench.h"

int benchMerge(const QStringList&)
{
    std::fprintf(stderr, "not available\n");
    return 2;
}
