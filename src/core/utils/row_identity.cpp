/*
 * Compares and hashes cells and rows by typed value, and keeps the hash table that finds an equal
 * row seen before. A row's hash picks a slot in RowIndex, and the cell comparison confirms the
 * hit. Equality and hash must change together: if two equal cells hashed differently, their rows
 * would no longer be found as duplicates.
 */
#include "core/utils/row_identity.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <functional>
#include <stdexcept>

#include <QHashFunctions>

namespace vorda {

namespace {

// Exact: a real equals an integer only when it is whole and in range.
bool realAsInteger(double value, qint64& out)
{
    if (!std::isfinite(value) || value != std::trunc(value))
        return false;
    // -2^63 fits a qint64 exactly but 2^63 does not, hence the uneven comparisons. Outside this
    // range the cast below would be undefined.
    if (value < -9223372036854775808.0 || value >= 9223372036854775808.0)
        return false;
    out = static_cast<qint64>(value);
    return true;
}

bool isTextKind(CellValue::Kind k)
{
    return k == CellValue::Kind::Text || k == CellValue::Kind::RichText;
}

std::size_t mix(std::size_t seed, std::size_t value)
{
    // Depends on the order of the calls, so the same cells in another order generally give another
    // row hash.
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

} // namespace

bool sameCellValue(const CellValue& a, const CellValue& b)
{
    const auto ka = a.kind();
    const auto kb = b.kind();
    if (isTextKind(ka) && isTextKind(kb))
        return a.textValue() == b.textValue();
    if (a.isNumber() && b.isNumber()) {
        if (ka == CellValue::Kind::Integer && kb == CellValue::Kind::Integer)
            return a.integerValue() == b.integerValue();
        if (ka == CellValue::Kind::Real && kb == CellValue::Kind::Real)
            return a.realValue() == b.realValue();
        const qint64 i = ka == CellValue::Kind::Integer ? a.integerValue() : b.integerValue();
        const double d = ka == CellValue::Kind::Real ? a.realValue() : b.realValue();
        // The real is turned into an integer, not the other way round: as a double,
        // 9007199254740993 would round to 9007199254740992 and equal the wrong number.
        qint64 whole = 0;
        return realAsInteger(d, whole) && whole == i;
    }
    if (ka != kb)
        return false;
    switch (ka) {
    case CellValue::Kind::Empty:
        return true;
    case CellValue::Kind::Boolean:
        return a.booleanValue() == b.booleanValue();
    case CellValue::Kind::DateTime:
        return a.dateTimeValue() == b.dateTimeValue();
    default:
        return false;
    }
}

std::size_t cellValueHash(const CellValue& cell)
{
    switch (cell.kind()) {
    case CellValue::Kind::Empty:
        return 0x51ed270b;
    case CellValue::Kind::Text:
    case CellValue::Kind::RichText:
        return mix(1, qHash(cell.textValue()));
    case CellValue::Kind::Integer:
        return mix(2, std::hash<qint64>{}(cell.integerValue()));
    case CellValue::Kind::Real: {
        qint64 whole = 0;
        // A whole real takes the integer's path and seed, so 3.0 hashes like 3, and -0.0 like 0.
        // Other reals can equal no integer and get a seed of their own.
        if (realAsInteger(cell.realValue(), whole))
            return mix(2, std::hash<qint64>{}(whole));
        return mix(3, std::hash<double>{}(cell.realValue()));
    }
    case CellValue::Kind::Boolean:
        return mix(4, cell.booleanValue() ? 1 : 0);
    case CellValue::Kind::DateTime:
        return mix(5, std::hash<qint64>{}(cell.dateTimeValue().toMSecsSinceEpoch()));
    }
    return 0;
}

bool sameRowValues(const Row& a, const Row& b)
{
    if (a.size() != b.size())
        return false;
    // Rows sharing one block of cells need no comparison.
    if (a.constData() == b.constData())
        return true;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!sameCellValue(a.at(i), b.at(i)))
            return false;
    return true;
}

std::size_t rowValuesHash(const Row& row)
{
    std::size_t seed = std::size_t(row.size());
    for (const CellValue& cell : row)
        seed = mix(seed, cellValueHash(cell));
    return seed;
}

void RowIndex::reserve(std::size_t count)
{
    // Keeps the table at most half full, so a probe always meets a free slot and ends.
    if (m_slots.empty() || count * 2 > m_slots.size())
        grow(count);
}

void RowIndex::grow(std::size_t atLeast)
{
    // A power of two at least twice the entries, and larger than before.
    const std::size_t wanted = std::max({atLeast * 2, (m_used + 1) * 2, m_slots.size() + 1, std::size_t(16)});
    // For example, the ninth entry in 16 slots wants 18, which gives 32 slots, 5 bits and a shift
    // of 27.
    std::size_t size = 16;
    int bits = 4;
    while (size < wanted) {
        size <<= 1;
        ++bits;
    }
    // Slots are picked by the top bits of a 32-bit product, so more than 32 bits cannot be
    // addressed. Thrown before the table is touched.
    if (bits > 32)
        throw std::length_error("row index too large");
    Slots old = std::move(m_slots);
    m_slots = Slots(size);
    m_mask = size - 1;
    m_shift = 32 - bits;
    for (const Slot& slot : old) {
        if (slot.value == 0)
            continue;
        // The stored tag alone gives the new slot, so neither the full hash nor the rows are
        // needed. The entries are already known to differ, so the first free slot will do.
        std::size_t i = slotOf(slot.tag);
        while (m_slots[i].value != 0)
            i = (i + 1) & m_mask;
        m_slots[i] = slot;
    }
}

qsizetype RowIndex::findOrInsert(const Row& identity, qsizetype position)
{
    // Here the table stores the index into m_kept, not the caller's position, which is kept beside
    // the row. One RowIndex must therefore not mix this overload with the templated one, whose
    // stored positions would be read as indexes into m_kept.
    const qsizetype entry = qsizetype(m_kept.size());
    const qsizetype found = findOrInsert(rowValuesHash(identity), entry,
                                         [&](qsizetype kept) { return sameRowValues(m_kept[std::size_t(kept)].first, identity); });
    if (found >= 0)
        return m_kept[std::size_t(found)].second;
    m_kept.emplace_back(identity, position);
    return -1;
}

} // namespace vorda
