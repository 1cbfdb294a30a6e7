#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "core/models/cell_value.h"

namespace vorda::xlsx {

// The origins of the cells a scan reads, many to a block: a date-time column
// would otherwise cost two allocations a cell for its origin alone. Each
// origin's XML is raw data inside its block, and every origin handed out holds
// the block, so the bytes live as long as any cell that remembers them.
// Readers of an origin copy its XML (append), never keep the QByteArray itself.
class OriginPool {
public:
    std::shared_ptr<const CellOrigin> make(std::string_view xml, bool date);

private:
    struct Block;
    std::shared_ptr<Block> m_block;
};

} // namespace vorda::xlsx
