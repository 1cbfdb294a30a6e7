#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArrayView>

#include "core/services/excel/sheet_patch.h"
#include "core/services/excel/zip_writer.h"

namespace vorda::xlsx {

// A worksheet part patched without inflating it whole. The deflate stream of
// a part our writer wrote is cut where each run ends (a full flush), and each
// piece inflates on its own: only the pieces that hold the patched rows are
// inflated, patched and deflated again, and the others are copied as they lie,
// so a one-cell save of a large sheet costs about one piece, not the sheet.
// None when the part is not cut so, the patch moves rows or columns, or it
// changes anything beyond the rows it names (a cell past the sheet's extent
// widens it): the caller then patches the whole part, as the result must be
// the same bytes either way.
struct SplicedPart {
    std::vector<DeflatedRun> runs; // the copied ones point into the bytes given
    std::vector<int> positions;    // the data rows' sheet rows after the patch
};

// `deflated`, `crc` and `rawSize` as the archive holds the part; the rows are
// taken from `patch.rowPositions` when an earlier save placed them.
std::optional<SplicedPart> patchDeflatedSheet(QByteArrayView deflated, std::uint32_t crc, std::uint64_t rawSize,
                                              const SheetPatch& patch, int level, int threads);

} // namespace vorda::xlsx
