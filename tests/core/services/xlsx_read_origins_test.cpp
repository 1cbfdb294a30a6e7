#include <gtest/gtest.h>

#include "core/services/excel/xlsx_reader.h"
#include "support/zip_fixture.h"

using namespace vorda;

namespace {

const QByteArray kDateTimeStyles
    = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"22\"/></cellXfs></styleSheet>";

// Cells A and B of every row, copied out of a grid that is gone by the time
// they are returned.
std::vector<CellValue> firstTwoCellsOfEachRow(const QByteArray& sheet)
{
    std::vector<CellValue> kept;
    const QList<xlsx::SheetGrid> grids = xlsx::decodeGrids(test::makeWorkbook({{QStringLiteral("S"), sheet}}, {}, kDateTimeStyles));
    EXPECT_EQ(grids.size(), 1);
    for (const xlsx::SheetGrid& grid : grids) {
        for (const Row& row : grid.rows) {
            kept.push_back(row.value(0));
            kept.push_back(row.value(1));
        }
    }
    return kept;
}

// Enough date-time and formula cells to fill several blocks of origins, each
// remembering its own cell exactly, for as long as any copy of the cell lives.
TEST(XlsxReadOrigins, EveryCellKeepsItsOwnOriginAfterItsGridIsGone)
{
    constexpr int kRows = 3000;
    QByteArray sheet;
    for (int r = 1; r <= kRows; ++r) {
        const QByteArray n = QByteArray::number(r);
        sheet += "<row r=\"" + n + "\"><c r=\"A" + n + "\" s=\"1\"><v>4" + n + ".25</v></c>"
                 "<c r=\"B" + n + "\" t=\"str\"><f>A" + n + "&amp;\"x\"</f><v>a&lt;" + n + "</v></c></row>";
    }
    const std::vector<CellValue> kept = firstTwoCellsOfEachRow(sheet);
    ASSERT_EQ(kept.size(), size_t(2 * kRows));
    for (int r = 1; r <= kRows; ++r) {
        const std::string n = std::to_string(r);
        const CellOrigin* date = kept[size_t(r - 1) * 2].origin();
        const CellOrigin* formula = kept[size_t(r - 1) * 2 + 1].origin();
        ASSERT_TRUE(date && formula) << "row " << r;
        EXPECT_EQ(date->xml.toStdString(), " s=\"1\"><v>4" + n + ".25</v>") << "row " << r;
        EXPECT_EQ(formula->xml.toStdString(), " t=\"str\"><f>A" + n + "&amp;&quot;x&quot;</f><v>a&lt;" + n + "</v>")
            << "row " << r;
    }
}

// Whole-day dates are made once per value and copied into their cells
// uncounted: the cells must outlive the grid whichever value came first into
// a slot (45000 and 49096 take the same one, in turn) and a cell written twice.
TEST(XlsxReadOrigins, RepeatedDatesOutliveTheirGridAndTheSlotsTheyShare)
{
    constexpr int kRows = 3000;
    const auto serialOf = [](int r) { return r % 2 ? QByteArray("45000") : QByteArray("49096"); };
    QByteArray sheet;
    for (int r = 1; r <= kRows; ++r) {
        const QByteArray n = QByteArray::number(r);
        sheet += "<row r=\"" + n + "\"><c r=\"A" + n + "\" s=\"1\"><v>" + serialOf(r) + "</v></c>";
        if (r % 3 == 0) // written over by the other date, then by a text
            sheet += "<c r=\"B" + n + "\" s=\"1\"><v>" + serialOf(r + 1) + "</v></c><c r=\"B" + n
                     + "\" t=\"inlineStr\"><is><t>x</t></is></c>";
        else
            sheet += "<c r=\"B" + n + "\" s=\"1\"><v>" + serialOf(r + 1) + "</v></c>";
        sheet += "</row>";
    }
    const std::vector<CellValue> kept = firstTwoCellsOfEachRow(sheet);
    ASSERT_EQ(kept.size(), size_t(2 * kRows));
    const QString first = kept[0].toText();
    const QString second = kept[1].toText();
    EXPECT_NE(first, second);
    for (int r = 1; r <= kRows; ++r) {
        const CellValue& a = kept[size_t(r - 1) * 2];
        const CellValue& b = kept[size_t(r - 1) * 2 + 1];
        EXPECT_EQ(a.toText(), r % 2 ? first : second) << "row " << r;
        ASSERT_TRUE(a.origin()) << "row " << r;
        EXPECT_EQ(a.origin()->xml.toStdString(), " s=\"1\"><v>" + serialOf(r).toStdString() + "</v>") << "row " << r;
        EXPECT_EQ(b.toText(), r % 3 == 0 ? QStringLiteral("x") : (r % 2 ? second : first)) << "row " << r;
    }
}

} // namespace
