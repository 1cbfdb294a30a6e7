#include <cstdio>

#include "bench.h"

int benchWrite(const QStringList&)
{
    std::fprintf(stderr, "not available\n");
    return 2;
}
