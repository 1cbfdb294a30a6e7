/*
 * Packs the XML of many cells, and the records pointing at it, into shared blocks, starting a new
 * block when the current one runs out of records or bytes; a replaced block lives on only through
 * the pointers handed out.
 */
#include "core/services/excel/xlsx_read_origins.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vorda::xlsx {

namespace {

constexpr std::size_t kOriginsPerBlock = 2048;
constexpr std::size_t kBlockBytes = 64 * 1024;

} // namespace

struct OriginPool::Block {
    std::vector<CellOrigin> origins; // never reallocated: cells point into it
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    std::size_t used = 0;
};

std::shared_ptr<const CellOrigin> OriginPool::make(std::string_view xml, bool date)
{
    const std::size_t size = xml.size();
    const std::size_t need = size + 1; // kept terminated, as a QByteArray's data is
    if (!m_block || m_block->origins.size() == kOriginsPerBlock || m_block->capacity - m_block->used < need) {
        auto block = std::make_shared<Block>();
        block->origins.reserve(kOriginsPerBlock);
        // XML too long for an ordinary block gets one sized to fit: 70000 bytes ask for 70001
        // instead of 65536.
        block->capacity = std::max(kBlockBytes, need);
        block->bytes = std::make_unique_for_overwrite<char[]>(block->capacity);
        m_block = std::move(block);
    }
    Block& block = *m_block;
    char* at = block.bytes.get() + block.used;
    std::memcpy(at, xml.data(), size);
    at[size] = '\0';
    block.used += need;
    block.origins.push_back(CellOrigin{QByteArray::fromRawData(at, static_cast<qsizetype>(size)), date});
    // The pointer aims at one origin but counts the whole block.
    return std::shared_ptr<const CellOrigin>(m_block, &block.origins.back());
}

} // namespace vorda::xlsx
