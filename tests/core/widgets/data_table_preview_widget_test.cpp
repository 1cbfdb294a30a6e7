/*
 * Drives the table preview from both ends: through the widget, for its title, badge, empty text,
 * scroll buttons and speed, and through its model, for cell text, colours and row limits. A table
 * is handed over in the constructor or with setTableData, and the result is read from the widget
 * or from preview.model(). The row limit cuts what the model offers, while the badge still counts
 * the whole table. Tests that scroll or time the painting first wait until the window is exposed.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "core/theme/app_theme.h"
#include "core/widgets/data_table_preview_widget.h"
#include "core/widgets/table_preview_model.h"

using namespace vorda;

namespace {

// Cells name their own place, for example "r1c2", and column 0 holds the row number as an integer,
// so a shifted row or column is easy to spot.
TableData makeTable(int rows, int columns, QString name = QStringLiteral("Data"))
{
    QStringList headers;
    for (int c = 0; c < columns; ++c)
        headers.append(QStringLiteral("Col%1").arg(c));
    QList<Row> body;
    body.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        Row row;
        for (int c = 0; c < columns; ++c)
            row.append(c == 0 ? CellValue::integer(r) : CellValue::text(QStringLiteral("r%1c%2").arg(r).arg(c)));
        body.append(row);
    }
    return TableData(std::move(name), headers, body);
}

QColor background(const QModelIndex& index)
{
    return index.data(Qt::BackgroundRole).value<QColor>();
}

struct BadgeCase {
    const char* label;
    int rows;
    int columns;
    int maxRows;
    const char* badge;
};

class PreviewBadge : public ::testing::TestWithParam<BadgeCase> {};

TEST_P(PreviewBadge, CountsShownAndAllRows)
{
    const auto& c = GetParam();
    DataTablePreviewWidget preview(makeTable(c.rows, c.columns), c.maxRows);
    EXPECT_EQ(preview.badgeText().toStdString(), c.badge);
    EXPECT_EQ(preview.model()->rowCount(), std::min(c.rows, c.maxRows));
}

// With 250 rows and a limit of 10 the badge reads 10/250; with 4 rows the limit has no effect and
// it reads 4/4. A table with headings but no rows still counts its columns.
INSTANTIATE_TEST_SUITE_P(Preview, PreviewBadge,
    ::testing::Values(
        BadgeCase{"more_rows_than_shown", 250, 6, 10, "10/250 baris \u2022 6 kolom"},
        BadgeCase{"fewer_rows_than_shown", 4, 6, 10, "4/4 baris \u2022 6 kolom"},
        BadgeCase{"headers_only", 0, 3, 15, "0/0 baris \u2022 3 kolom"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Preview, TitleDefaultsToTheTableName)
{
    DataTablePreviewWidget preview(makeTable(2, 2, QStringLiteral("Penjualan <b>Q1</b>")), 10);
    EXPECT_EQ(preview.titleText(), QStringLiteral("Pratinjau Data: Penjualan <b>Q1</b>"));
    preview.setTableData(makeTable(2, 2), 15, QStringLiteral("Part A \u2022 Simulasi Hasil Split"));
    EXPECT_EQ(preview.titleText(), QStringLiteral("Part A \u2022 Simulasi Hasil Split"));
}

TEST(Preview, EmptyTableShowsTheNoDataText)
{
    DataTablePreviewWidget preview(TableData(QStringLiteral("E"), {}, {}), 10);
    EXPECT_TRUE(preview.isShowingEmptyText());
    preview.setTableData(makeTable(1, 1), 10);
    EXPECT_FALSE(preview.isShowingEmptyText());
}

TEST(Preview, CellsShowTextAndShortRowsShowEmptyCells)
{
    // Three headings, but the first row has two cells and the second none. The missing cells must
    // read as empty text rather than reach past the end of the row.
    TableData table(QStringLiteral("T"), {QStringLiteral("A"), QString(), QStringLiteral("C")},
                    {Row{CellValue::real(2.5), CellValue::boolean(true)}, Row{}});
    DataTablePreviewWidget preview(table, 10);
    TablePreviewModel* model = preview.model();
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("(Tanpa Judul)"));
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("2.5"));
    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("true"));
    EXPECT_EQ(model->index(0, 2).data().toString(), QString());
    EXPECT_EQ(model->index(1, 0).data().toString(), QString());
}

TEST(Preview, ColumnColourCoversHeadingAndCellsOverTheRowColour)
{
    // Row 1 and column 0 have readable colours; row 2 and column 2 do not, and count as
    // uncoloured. Where row 1 meets column 0, the column's colour wins.
    TableData table = makeTable(3, 3).copyWith({
        .rowHexColors = HexColorMap{{1, QStringLiteral("FFF59D")}, {2, QStringLiteral("XYZXYZ")}},
        .columnHexColors = HexColorMap{{0, QStringLiteral("E8F5E9")}, {2, QStringLiteral("nothex")}},
    });
    DataTablePreviewWidget preview(table, 10);
    TablePreviewModel* model = preview.model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(), QColor(0xE8, 0xF5, 0xE9));
    EXPECT_TRUE(model->headerData(0, Qt::Horizontal, TablePreviewModel::ColumnColoredRole).toBool());
    EXPECT_FALSE(model->headerData(2, Qt::Horizontal, Qt::BackgroundRole).isValid());
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(background(model->index(row, 0)), QColor(0xE8, 0xF5, 0xE9)) << row;
    EXPECT_EQ(background(model->index(1, 1)), QColor(0xFF, 0xF5, 0x9D));
    EXPECT_FALSE(model->index(0, 1).data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(model->index(2, 1).data(Qt::BackgroundRole).isValid()); // unreadable row colour
    EXPECT_FALSE(model->index(0, 2).data(Qt::BackgroundRole).isValid()); // unreadable column colour

    model->setDark(true);
    // Dark mode lowers the alpha, by a different amount for rows, column cells and headings. The
    // tolerance of 0.005 still tells 0.2 from 0.22.
    EXPECT_NEAR(background(model->index(1, 1)).alphaF(), 0.2, 0.005);
    EXPECT_NEAR(background(model->index(1, 0)).alphaF(), 0.22, 0.005);
    EXPECT_NEAR(model->headerData(0, Qt::Horizontal, Qt::BackgroundRole).value<QColor>().alphaF(), 0.25, 0.005);
}

TEST(Preview, DarkThemeFadesTheColoursOfAShownPreview)
{
    TableData table = makeTable(2, 2).copyWith({.rowHexColors = HexColorMap{{0, QStringLiteral("FF0000")}}});
    DataTablePreviewWidget preview(table, 10);
    const QModelIndex cell = preview.model()->index(0, 1);
    EXPECT_EQ(background(cell).alpha(), 255);
    AppTheme::apply(AppTheme::dark());
    EXPECT_NEAR(background(cell).alphaF(), 0.2, 0.005);
    // The theme applies to the whole application, so going back to light also leaves later tests
    // with it.
    AppTheme::apply(AppTheme::light());
    EXPECT_EQ(background(cell).alpha(), 255);
}

TEST(Preview, ModelPassesTheItemModelTester)
{
    TablePreviewModel model;
    // Attached before the first table is set, so it watches each change: 40 rows cut to 25, then
    // an empty table, then 3 rows. Fatal mode aborts at the first broken model rule.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setTable(makeTable(40, 5), 25);
    model.setDark(true);
    model.setTable(TableData(QStringLiteral("E"), {}, {}), 10);
    model.setTable(makeTable(3, 2), 10);
    EXPECT_EQ(model.rowCount(), 3);
}

TEST(Preview, ScrollButtonsMoveThreeHundredPixelsAndStopAtTheEnds)
{
    DataTablePreviewWidget preview(makeTable(5, 20), 10);
    preview.resize(700, 400);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    QScrollBar* bar = preview.tableView()->horizontalScrollBar();
    // Room for more than two steps of 300, so the first click cannot be cut short by the end.
    ASSERT_GT(bar->maximum(), 600);

    QTest::mouseClick(preview.scrollRightButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == 300; }, 1000));
    QTest::mouseClick(preview.scrollLeftButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == 0; }, 1000));
    QTest::mouseClick(preview.scrollLeftButton(), Qt::LeftButton);
    // There is no change of value to wait for here, so the test lets a whole scroll animation pass
    // before it looks.
    QTest::qWait(DataTablePreviewWidget::kScrollMs + 50);
    EXPECT_EQ(bar->value(), 0);

    // Ten pixels from the end, a step of 300 has to stop at the maximum.
    bar->setValue(bar->maximum() - 10);
    QTest::mouseClick(preview.scrollRightButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }, 1000));
    QTest::mouseClick(preview.scrollRightButton(), Qt::LeftButton);
    QTest::qWait(DataTablePreviewWidget::kScrollMs + 50);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(Preview, LargeSheetLoadsAndScrollsQuickly)
{
    // Built before the timer starts, so making the data is not counted.
    const TableData table = makeTable(100000, 12);
    DataTablePreviewWidget preview;
    preview.resize(900, 700);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    QElapsedTimer timer;
    timer.start();
    preview.setTableData(table, 100000);
    // grab() paints at once, without waiting for the event loop, so the painting falls inside the
    // measured time.
    preview.grab();
    QScrollBar* vertical = preview.tableView()->verticalScrollBar();
    for (int step = 1; step <= 20; ++step) {
        vertical->setValue(vertical->maximum() * step / 20);
        preview.grab();
    }
    const qint64 elapsed = timer.elapsed();
    EXPECT_EQ(preview.model()->rowCount(), 100000);
    EXPECT_LT(elapsed, 3000) << "load and 20 repaints took " << elapsed << " ms";
    std::printf("100000-row preview: load and 21 paints in %lld ms\n", static_cast<long long>(elapsed));
}

} // namespace
