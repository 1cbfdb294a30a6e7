/*
 * Builds ResultCards from ready-made results and checks the texts, the chips and the buttons. A
 * success shows time, rows, file count and the folder; a failure is left with its title and
 * message. Opening the folder goes to a FakeDesktop, which records it in place of a real file
 * manager.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "core/widgets/result_card.h"
#include "features/page_test_support.h"
#include "support/temp_dir.h"

using namespace vorda;
using namespace std::chrono_literals;

namespace {

// Durations given in ms convert to microseconds without loss. With nullopt as the folder, the
// result has no place to open.
ProcessResult success(std::chrono::microseconds duration, std::optional<QString> folder)
{
    return ProcessResult{.success = true,
                         .message = QStringLiteral("Berhasil menggabungkan 2 sheet"),
                         .outputDirectory = std::move(folder),
                         .outputFiles = {QStringLiteral("a.xlsx"), QStringLiteral("b.xlsx"), QStringLiteral("c.xlsx")},
                         .rowsCount = 1200,
                         .duration = duration};
}

TEST(ResultCardTest, SuccessShowsFiguresAndOpensTheOutputFolder)
{
    test::TempDir dir;
    test::FakeDesktop desktop;
    int closed = 0;
    ResultCard card(success(1500ms, dir.path()), [&] { ++closed; });
    card.show();
    EXPECT_EQ(card.titleText(), QStringLiteral("Proses Berhasil Selesai!"));
    EXPECT_EQ(card.messageText(), QStringLiteral("Berhasil menggabungkan 2 sheet"));
    // 1500 ms prints with two decimals as 1.50s, and the 3 matches the number of names in
    // outputFiles.
    EXPECT_EQ(card.chipTexts(), (QStringList{QStringLiteral("Waktu: 1.50s"), QStringLiteral("1200 baris data"),
                                             QStringLiteral("3 file dibuat")}));
    EXPECT_EQ(card.locationText(), QStringLiteral("Lokasi: ") + dir.path());
    EXPECT_EQ(card.openFolderButton()->text(), QStringLiteral("Buka Folder Hasil"));
    QTest::mouseClick(card.openFolderButton(), Qt::LeftButton);
    EXPECT_EQ(desktop.shell->shownFolders, QStringList{dir.path()});

    EXPECT_EQ(card.closeButton()->toolTip(), QStringLiteral("Tutup"));
    QTest::mouseClick(card.closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed, 1);
}

TEST(ResultCardTest, SubMillisecondRunAndNoFolder)
{
    ResultCard card(success(999us, std::nullopt), {});
    card.show();
    // 999 microseconds is 0.000999 seconds, which gives 0.00 with two decimals; the chip stays
    // instead of vanishing.
    EXPECT_EQ(card.chipTexts().value(0), QStringLiteral("Waktu: 0.00s"));
    EXPECT_TRUE(card.locationText().isEmpty());
    // Asked relative to the card, so the answer does not depend on the card being on screen.
    EXPECT_FALSE(card.openFolderButton()->isVisibleTo(&card));
}

TEST(ResultCardTest, FailureShowsOnlyTheMessage)
{
    ProcessResult failed;
    failed.message = QStringLiteral("Gagal melakukan merge: <b>x</b>");
    ResultCard card(failed, {});
    card.show();
    EXPECT_EQ(card.titleText(), QStringLiteral("Gagal Memproses Data"));
    EXPECT_EQ(card.messageText(), QStringLiteral("Gagal melakukan merge: <b>x</b>"));
    EXPECT_TRUE(card.chipTexts().isEmpty());
    EXPECT_TRUE(card.locationText().isEmpty());

    // The same card switches from failure to success, so the chips that a failure leaves empty
    // have to be filled in again.
    card.setResult(success(2340ms, QStringLiteral("/out")));
    EXPECT_EQ(card.titleText(), QStringLiteral("Proses Berhasil Selesai!"));
    EXPECT_EQ(card.chipTexts().value(0), QStringLiteral("Waktu: 2.34s"));
}

} // namespace
