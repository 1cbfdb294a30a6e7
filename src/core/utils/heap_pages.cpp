/*
 * Works out once whether transparent huge pages pay on this machine, then asks for them through an
 * allocator setting or through madvise on single blocks. The setting needs a restart, so
 * restartWithHugePageHeap runs twice: the first pass sets the variables and replaces the process,
 * the second restores the environment.
 */
#include "core/utils/heap_pages.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace vorda {

namespace {

constexpr const char* kTunables = "GLIBC_TUNABLES";
constexpr const char* kHugePages = "glibc.malloc.hugetlb=1";
// Holds the user's own GLIBC_TUNABLES across the restart: "-" when it was
// unset, "=value" when it was set.
constexpr const char* kSaved = "VORDA_SAVED_GLIBC_TUNABLES";

void restoreUserTunables(const char* saved)
{
    if (saved[0] == '=')
        setenv(kTunables, saved + 1, 1);
    else
        unsetenv(kTunables);
    unsetenv(kSaved);
}

} // namespace

bool kernelOffersHugePages()
{
    std::FILE* file = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
    if (!file)
        return false;
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    // The kernel lists its modes with the active one in brackets, as in "always [madvise] never".
    return read && (std::strstr(line, "[always]") || std::strstr(line, "[madvise]"));
}

bool balloonReportsFreePages(std::string_view featureBits)
{
    // VIRTIO_BALLOON_F_REPORTING
    constexpr std::size_t kReporting = 5;
    return featureBits.size() > kReporting && featureBits[kReporting] == '1';
}

namespace {

bool machineHugePagesPay()
{
    static const bool pay = [] {
        if (!kernelOffersHugePages())
            return false;
        std::error_code error;
        std::filesystem::directory_iterator device("/sys/bus/virtio/drivers/virtio_balloon", error);
        // A missing driver folder sets error, which skips the loop and leaves the answer at true.
        for (; !error && device != std::filesystem::directory_iterator(); device.increment(error)) {
            std::ifstream file(device->path() / "features");
            std::string bits;
            if (file && std::getline(file, bits) && balloonReportsFreePages(bits))
                return false;
        }
        return true;
    }();
    return pay;
}

// -1: as the machine says
std::atomic<int> g_hugePagesPay{-1};

} // namespace

bool hugePagesPay()
{
    const int set = g_hugePagesPay.load(std::memory_order_relaxed);
    return set < 0 ? machineHugePagesPay() : set == 1;
}

void setHugePagesPay(std::optional<bool> pay)
{
    g_hugePagesPay.store(pay ? int(*pay) : -1, std::memory_order_relaxed);
}

void adviseHugePages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t size)
{
#if defined(MADV_HUGEPAGE)
    if (!hugePagesPay())
        return;
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    // The start is rounded up and the end down: 5 MiB at address 3 MiB gives 4 to 8 MiB. A range
    // without a whole block gives end <= begin.
    const std::uintptr_t begin = (at + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (at + size) & ~(kHugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

void restartWithHugePageHeap(char** argv)
{
    // Present only after the restart; returning here keeps the program from restarting forever.
    if (const char* saved = std::getenv(kSaved)) {
        // Copied because restoring removes the variable that getenv points into.
        const std::string copy = saved;
        restoreUserTunables(copy.c_str());
        return;
    }
    const char* current = std::getenv(kTunables);
    if ((current && std::strstr(current, "glibc.malloc.hugetlb")) || !hugePagesPay())
        return;

    // The prefix tells a variable set to nothing ("=") from an unset one ("-").
    const std::string saved = current ? std::string("=") + current : std::string("-");
    // Tunables are separated by colons, so the user's other settings stay in force.
    const std::string tuned = current && *current ? std::string(current) + ":" + kHugePages : std::string(kHugePages);
    setenv(kSaved, saved.c_str(), 1);
    setenv(kTunables, tuned.c_str(), 1);
    execv("/proc/self/exe", argv);
    // No restart: carry on with the allocator as it is.
    restoreUserTunables(saved.c_str());
}

} // namespace vorda
