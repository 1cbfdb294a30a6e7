// Reports whether a large allocation got huge pages, and the environment the
// process holds after asking for the huge-page restart. "pay" or "waste" as
// the argument decides whether huge pages pay, whatever the machine.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/utils/heap_pages.h"

int main(int argc, char** argv)
{
    if (argc > 1)
        vorda::setHugePagesPay(std::strcmp(argv[1], "pay") == 0);
    vorda::restartWithHugePageHeap(argv);
    constexpr std::size_t kBytes = std::size_t(64) << 20;
    char* block = static_cast<char*>(std::malloc(kBytes));
    std::memset(block, 1, kBytes);
    long hugeKb = 0;
    std::ifstream rollup("/proc/self/smaps_rollup");
    for (std::string line; std::getline(rollup, line);)
        if (line.rfind("AnonHugePages:", 0) == 0)
            hugeKb = std::strtol(line.c_str() + 14, nullptr, 10);
    const char* now = std::getenv("GLIBC_TUNABLES");
    std::printf("huge=%s\nnow=%s\nsaved=%s\n", hugeKb > 0 ? "yes" : "no", now ? now : "(unset)",
                std::getenv("VORDA_SAVED_GLIBC_TUNABLES") ? "left" : "gone");
    std::free(block);
    return 0;
}
