#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace vorda {

// Allocator for large tables probed at random (hash indexes): blocks of 2 MiB
// and more are aligned to huge pages and asked to be backed by them, so a
// probe anywhere in the table rarely also misses the address cache.
// They are asked for even where fresh huge pages are slow to come (see
// hugePagesPay): with its index on small pages a join took up to 40 % longer,
// far more than the index's faults cost.
template <class T>
struct HugePageAllocator {
    using value_type = T;

    HugePageAllocator() = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count)
    {
        constexpr std::size_t kHugePage = std::size_t(2) << 20;
        if (count > std::size_t(-1) / sizeof(T) - kHugePage)
            throw std::bad_alloc();
        const std::size_t bytes = count * sizeof(T);
        void* memory = nullptr;
        if (bytes >= kHugePage) {
            const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
            if (posix_memalign(&memory, kHugePage, rounded) != 0)
                throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
            madvise(memory, rounded, MADV_HUGEPAGE);
#endif
        } else {
            memory = std::malloc(bytes);
            if (!memory && bytes > 0)
                throw std::bad_alloc();
        }
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t) noexcept { std::free(memory); }

    template <class U>
    bool operator==(const HugePageAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace vorda
