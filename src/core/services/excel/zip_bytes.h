#pragma once

#include <cstdint>
#include <ctime>
#include <utility>

// Little-endian fields and the DOS date and time of ZIP records, shared by
// the package writer and the rewriter so both stamp and lay out alike.
namespace vorda::xlsx::zip_bytes {

inline std::uint16_t get16(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint16_t(u[0] | (u[1] << 8));
}

inline std::uint32_t get32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) | (std::uint32_t(u[1]) << 8) | (std::uint32_t(u[2]) << 16) | (std::uint32_t(u[3]) << 24);
}

inline void put16(char*& p, std::uint16_t v)
{
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
    p += 2;
}

inline void put32(char*& p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
    p += 4;
}

inline void put64(char*& p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
    p += 8;
}

// The local time now, as a ZIP entry's (time, date).
inline std::pair<std::uint16_t, std::uint16_t> dosNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int year = local.tm_year + 1900 < 1980 ? 0 : local.tm_year + 1900 - 1980;
    const auto time = std::uint16_t((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    const auto date = std::uint16_t((year << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    return {time, date};
}

} // namespace vorda::xlsx::zip_bytes
