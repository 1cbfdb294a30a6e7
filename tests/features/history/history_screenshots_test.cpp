/*
 * Fills a history store with one entry of each kind, then saves a picture of the page in light and
 * in dark. Entries are written through the service before the scope exists, so the notifier can
 * find all four in its first load. The test checks the loading and the saving of the PNG files,
 * not how they look.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "core/providers/provider_scope.h"
#include "core/theme/app_theme.h"
#include "features/history/presentation/history_screen.h"
#include "features/history/providers/history_provider.h"
#include "features/history/services/history_service.h"
#include "features/page_test_support.h"
#include "support/await.h"
#include "support/temp_dir.h"

using namespace vorda;

namespace {

// Writes the History page with entries of all four kinds into screenshots/.
TEST(HistoryScreenshots, AllFourKindsLightAndDark)
{
    test::TempDir dir;
    test::FakeDesktop desktop;
    const QString out = dir.file(QStringLiteral("Hasil"));
    HistoryService store(dir.path());
    const QDateTime base(QDate(2025, 3, 5), QTime(14, 7, 9));
    // The argument minutes counts back from base: 1500 is 25 hours, which puts the split at
    // 2025-03-04 13:07:09. Each addition is awaited before the next one starts.
    const auto add = [&](const char* id, ActivityType type, const char* title, const char* description, int minutes,
                         bool ok, std::optional<QString> file, std::optional<QString> folder) {
        test::await(store.addHistoryItem(HistoryItem(QString::fromLatin1(id), type, QString::fromUtf8(title),
                                                     QString::fromUtf8(description), base.addSecs(-60 * minutes), ok,
                                                     file, folder)));
    };
    // Added from oldest to newest, so the order of adding and the order by time agree.
    add("1", ActivityType::sendEmail, "Kirim Email: Undangan Rapat Tahunan",
        "48 email terkirim, 2 gagal dari 50 penerima", 2900, false, std::nullopt, std::nullopt);
    add("2", ActivityType::split, "Bagi Data berdasarkan kolom \"Wilayah\"",
        "12 file dibuat dari Penjualan_Q1_2025.xlsx (3.776 baris)", 1500, true, std::nullopt, out);
    // The output paths are only text here; the test makes no such files.
    add("3", ActivityType::certificate, "Sertifikat Pelatihan K3",
        "25 sertifikat dari template \"Klasik Emas\" (PDF gabungan)", 240, true,
        out + QStringLiteral("/Sertifikat_Pelatihan.pdf"), out);
    add("4", ActivityType::merge, "Gabung 3 sheet menjadi Rekap_Q1.xlsx",
        "Januari, Februari, Maret \u2022 3.776 baris \u2022 duplikat dihapus", 0, true,
        out + QStringLiteral("/Rekap_Q1.xlsx"), out);

    ProviderScope scope(ScopeOptions{.dataDirectory = dir.path()});
    HistoryNotifier& history = historyProvider(scope);
    ASSERT_TRUE(test::waitUntil([&] { return history.state().items.size() == 4; }));
    QDir().mkpath(QStringLiteral("screenshots"));
    for (const bool dark : {false, true}) {
        AppTheme::apply(dark ? AppTheme::dark() : AppTheme::light());
        HistoryScreen screen(scope);
        screen.resize(1180, 900);
        screen.show();
        // Gives the page time to lay out and paint before the grab.
        QTest::qWait(50);
        const QString path = QStringLiteral("screenshots/history_%1.png").arg(dark ? u"dark" : u"light");
        EXPECT_TRUE(screen.grab().save(path));
        std::printf("wrote %s\n", qPrintable(QFileInfo(path).absoluteFilePath()));
    }
    // Later tests in the same process should not inherit the dark theme.
    AppTheme::apply(AppTheme::light());
}

} // namespace
