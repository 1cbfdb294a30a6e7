#pragma once

#include <array>
#include <optional>

#include <QString>

#include "core/models/table_data.h"
#include "features/split/models/split_state.h"

namespace vorda {

// What the split page derives from its state to draw: the category palette,
// the coloured simulation of the first rows, shares and the file estimate.
namespace split_view {

inline constexpr int kSimulatedRows = 20;
inline constexpr int kShownRows = 15;
inline constexpr int kSearchThreshold = 6; // more categories than this show the search box

// Ten pastel backgrounds ("RRGGBB"); colour k marks category k and row block k, modulo 10.
const std::array<QString, 10>& categoryPalette();
QString paletteColor(qsizetype position);

// The loaded table with the first 20 data rows coloured by the category (or
// the row block) they fall into; nothing without a table with headers.
// chunkSize below 1 colours with 1000.
std::optional<TableData> generateSplitSimulationTableData(const SplitState& state, int chunkSize);

// rows × 100 ÷ total with exactly one decimal, halves up ("33.3", "6.3", "100.0").
QString categoryShare(qsizetype rows, qsizetype total);

// Files a row-count split writes: ceil(rows ÷ n), n being 1000 below 1.
qint64 estimatedFiles(qint64 rows, int rowsPerChunk);

// The text as a whole number, blanks around it ignored; nothing otherwise.
// Digits beyond the range of 64 bits saturate.
std::optional<qint64> wholeNumber(const QString& text);

// The chunk the preview colours: the field's number when it is at least 1,
// otherwise rowsPerChunk.
int previewChunkSize(const QString& fieldText, int rowsPerChunk);

} // namespace split_view

} // namespace vorda
