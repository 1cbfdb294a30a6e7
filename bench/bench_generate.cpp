#include <cstdio>

#include "bench.h"

int benchGenerate(const QStringList&)
{
    std::fprintf(stderr, "not available\n");
    return 2;
}
