#include <gtest/gtest.h>

#include "core/services/excel/xlsx_reader.h"
#include "support/zip_fixture.h"

using namespace vorda;

namespace {

const QByteArray kDateTimeStyles
    = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"22\"/></cellXfs></styleSheet>";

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
    std::vector<CellValue> kept;
    {
        const QList<xlsx::SheetGrid> grids = xlsx::decodeGrids(test::makeWorkbook({{QStringLiteral("S"), sheet}}, {}, kDateTimeStyles));
        ASSERT_EQ(grids.size(), 1);
        ASSERT_EQ(grids[0].rows.size(), kRows);
        for (const Row& row : grids[0].rows) {
            kept.push_back(row.at(0));
            kept.push_back(row.at(1));
        }
    }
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

} // namespace
