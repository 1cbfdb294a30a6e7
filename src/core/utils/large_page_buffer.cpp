/*
 * Owns one private anonymous mapping per buffer: map() creates it, moves hand it on, and the
 * destructor unmaps it. A null m_base with a zero m_capacity is the empty state, which map() also
 * returns for a zero request or a failed mmap, so callers test the buffer before use.
 */
#include "core/utils/large_page_buffer.h"

#include <utility>

#include <sys/mman.h>

#include "core/utils/heap_pages.h"

namespace vorda {

LargePageBuffer LargePageBuffer::map(std::size_t capacity)
{
    LargePageBuffer buffer;
    if (capacity == 0)
        return buffer;
    void* base = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
        return buffer;
    adviseHugePages(base, capacity);
    buffer.m_base = static_cast<char*>(base);
    buffer.m_capacity = capacity;
    return buffer;
}

LargePageBuffer::~LargePageBuffer()
{
    if (m_base)
        munmap(m_base, m_capacity);
}

LargePageBuffer::LargePageBuffer(LargePageBuffer&& other) noexcept
    : m_base(std::exchange(other.m_base, nullptr))
    , m_capacity(std::exchange(other.m_capacity, 0))
{
}

LargePageBuffer& LargePageBuffer::operator=(LargePageBuffer&& other) noexcept
{
    if (this != &other) {
        if (m_base)
            munmap(m_base, m_capacity);
        m_base = std::exchange(other.m_base, nullptr);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

void LargePageBuffer::shrink(std::size_t capacity)
{
    if (!m_base || capacity >= m_capacity)
        return;
    // munmap needs a page-aligned start, hence the page-multiple rule for capacity. Shrinking to 0
    // unmaps the whole range, so m_base is then cleared too and the buffer reads as empty.
    munmap(m_base + capacity, m_capacity - capacity);
    m_capacity = capacity;
    if (capacity == 0)
        m_base = nullptr;
}

} // namespace vorda
