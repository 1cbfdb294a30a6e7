#pragma once

#include <cstddef>

namespace vorda {

// One large buffer in memory mapped for it alone, in large pages where they
// pay (see hugePagesPay): on some machines filling fresh small pages costs
// more than the work done in a large buffer. Only the pages written take memory.
// Unmapped with the object.
class LargePageBuffer {
public:
    LargePageBuffer() = default;
    // An empty buffer when the address space cannot be had.
    static LargePageBuffer map(std::size_t capacity);
    ~LargePageBuffer();
    LargePageBuffer(LargePageBuffer&& other) noexcept;
    LargePageBuffer& operator=(LargePageBuffer&& other) noexcept;
    LargePageBuffer(const LargePageBuffer&) = delete;
    LargePageBuffer& operator=(const LargePageBuffer&) = delete;

    explicit operator bool() const { return m_base != nullptr; }
    char* data() const { return m_base; }
    std::size_t capacity() const { return m_capacity; }
    // Gives back the address space past `capacity`, a multiple of the page size.
    void shrink(std::size_t capacity);

private:
    char* m_base = nullptr;
    std::size_t m_capacity = 0;
};

} // namespace vorda
