#pragma once

#include <QString>

namespace vorda {

// How much memory the cells of one file read may take: half the machine's
// physical memory unless set lower (tests do). A read past it stops with a
// clear error instead of exhausting the machine.
qint64 tableMemoryBudget();
// 0 restores the default.
void setTableMemoryBudget(qint64 bytes);

// "File <name> terlalu besar untuk dibaca: ..." naming the budget in MB.
QString tableTooLargeText(const QString& fileName);

// Approximate heap cost of a text of `units` UTF-16 code units held in a QString.
inline qint64 textMemoryCost(qsizetype units)
{
    return units == 0 ? 0 : ((16 + 2 * (qint64(units) + 1) + 15) & ~qint64(15)) + 16;
}

} // namespace vorda
