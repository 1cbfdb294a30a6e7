#include <cstdio>

#include "bench.h"

int benchSplit(const QStringList&)
{
    std::fprintf(stderr, "not available\n");
    return 2;
}
