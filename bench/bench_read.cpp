#include <cstdio>

#include "bench.h"

int benchRead(const QStringList&)
{
    std::fprintf(stderr, "not available\n");
    return 2;
}
