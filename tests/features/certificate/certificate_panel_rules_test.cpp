/*
 * Checks the rules behind the certificate designer's panels as plain functions, value in and value
 * out, with no widget built. Two tables of cases cover file names and layer drops, and the other
 * tests state their expected values directly. Only the photo checks touch the disk, through a
 * temporary folder. Texts shown to the user are compared as exact Indonesian strings, so a change
 * of wording in the rules has to be made here too.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "certificate_state_test_support.h"
#include "features/certificate/presentation/widgets/designer/certificate_panel_rules.h"

namespace vorda {
namespace {

namespace rules = certificate_panels;
using test::qs;

struct FileNameCase {
    const char* label;
    const char* name;
    const char* expected;
};
// Each forbidden character or space becomes its own underscore and runs are not merged, so a colon
// followed by a space gives two. A name that has only such characters or dots falls back to
// Template.
class ExportFileNameTest : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(ExportFileNameTest, Sanitises)
{
    EXPECT_EQ(rules::exportFileName(qs(GetParam().name), qs(".cert_template")), qs(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Panels, ExportFileNameTest,
    ::testing::Values(FileNameCase{"colonSlashSpace", "Sertifikat: Lomba A/B", "Sertifikat__Lomba_A_B.cert_template"},
                      FileNameCase{"everyForbidden", "a\\b/c:d*e?f\"g<h>i|j k", "a_b_c_d_e_f_g_h_i_j_k.cert_template"},
                      FileNameCase{"nothingLeft", "/ /", "Template.cert_template"},
                      FileNameCase{"dotsOnly", "..", "Template.cert_template"},
                      FileNameCase{"plain", "Juara 1", "Juara_1.cert_template"}),
    [](const auto& info) { return std::string(info.param.label); });

// Rows and targets count from opposite ends. The drop value is a gap between rows before the
// dragged one is taken out, so a gap below it moves up by one: with n 4, old 1 and drop 3 the row
// lands at 2, and 4 - 1 - 2 gives target 1.
struct DropCase {
    const char* label;
    int n, old, drop, target;
};
class LayerDropTest : public ::testing::TestWithParam<DropCase> {};

TEST_P(LayerDropTest, TargetIndex)
{
    const DropCase& c = GetParam();
    EXPECT_EQ(rules::layerDropTarget(c.n, c.old, c.drop), c.target);
}

INSTANTIATE_TEST_SUITE_P(Panels, LayerDropTest,
                         ::testing::Values(DropCase{"topBelowLast", 4, 0, 4, 0}, DropCase{"bottomToTop", 4, 3, 0, 3},
                                           DropCase{"rowOneDownTwo", 4, 1, 3, 1}, DropCase{"single", 1, 0, 1, 0},
                                           DropCase{"ontoItself", 4, 2, 2, 1}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(PanelRules, MillimetreParsingAndArrows)
{
    EXPECT_EQ(rules::parseMillimetres(qs("20.4")), 20.4);
    EXPECT_EQ(rules::parseMillimetres(qs(" 900 ")), 900.0);
    // Zero is a valid length and must stay distinct from the empty result that the bad inputs
    // give.
    EXPECT_EQ(rules::parseMillimetres(qs("0")), 0.0);
    EXPECT_EQ(rules::parseMillimetres(qs("1e3")), 1000.0);
    // 1e400 is too large for a double, and Qt's number parsing accepts nan and inf, so a
    // successful parse alone is not enough.
    for (const char* bad : {"-3", "abc", "1e400", "nan", "inf", ""})
        EXPECT_FALSE(rules::parseMillimetres(qs(bad))) << bad;
    // The four results fit a step of 5 held within 2 to 500: 3 - 5 is lifted to 2, 498 + 5 is cut
    // to 500, and 900 - 5 also comes back to 500. Typed values have no such cap, as the 900 above
    // shows.
    EXPECT_EQ(rules::arrowStep(3, false), 2);
    EXPECT_EQ(rules::arrowStep(0, true), 5);
    EXPECT_EQ(rules::arrowStep(498, true), 500);
    EXPECT_EQ(rules::arrowStep(900, false), 500);
}

TEST(PanelRules, ZoomTextRoundsHalvesAway)
{
    // 1.15 * 100 is slightly below 115 in a double, so cutting off the decimals would show 114%.
    EXPECT_EQ(rules::zoomText(1.15), qs("115%"));
    EXPECT_EQ(rules::zoomText(0.85), qs("85%"));
    EXPECT_EQ(rules::zoomText(0.405), qs("41%"));
    EXPECT_EQ(rules::zoomText(2.5), qs("250%"));
}

TEST(PanelRules, StyleControlHoldsAtMostOne)
{
    using S = rules::TextStyle;
    const auto eq = [](S a, S b) { return a.bold == b.bold && a.italic == b.italic; };
    // With both styles on, a press keeps the pressed one and drops the other; only a press on the
    // sole active style clears it.
    EXPECT_TRUE(eq(rules::pressStyle({true, true}, false), S{false, true}));
    EXPECT_TRUE(eq(rules::pressStyle({false, true}, false), S{false, false}));
    EXPECT_TRUE(eq(rules::pressStyle({false, false}, true), S{true, false}));
    EXPECT_TRUE(eq(rules::pressStyle({false, true}, true), S{true, false}));
}

TEST(PanelRules, SuggestionsTemplateFirstThenFixedThenHeadersOnce)
{
    CertificateTemplate t;
    CertificateElement v;
    v.type = CertificateElementType::variable;
    v.variableName = qs("Kota");
    v.text = qs("{Kota}");
    t.elements = {v};
    // Headers are trimmed before comparison, so " Kota " matches the template's variable; the
    // empty header is dropped and Nama is already among the fixed names.
    EXPECT_EQ(rules::suggestedVariableNames(t, {qs(" Kota "), qs(""), qs("Nama"), qs("Kelas")}),
              (QStringList{qs("Kota"), qs("Nama"), qs("Nomor_Sertifikat"), qs("nosertifikat"), qs("Foto"), qs("Kelas")}));
}

TEST(PanelRules, SummaryDateCentringAndFit)
{
    CertificateTemplate t;
    t.pageConfig.paperSize = CertificatePaperSize::custom;
    t.pageConfig.orientation = CertificateOrientation::portrait;
    EXPECT_EQ(rules::templateSummary(t), qs("Kustom • Portrait (Tegak) • 0 elemen"));
    EXPECT_EQ(rules::savedAtText(QDateTime(QDate(2026, 3, 4), QTime(7, 5))), qs("Terakhir disimpan: 04/03/2026 07:05"));
    CertificateElement e;
    e.width = 50;
    e.height = 20;
    CertificatePageConfig page;
    // The default page is 297 mm wide, so (297 - 50) / 2 gives 123.5.
    EXPECT_DOUBLE_EQ(rules::centredPosition(e, page, true), 123.5);
    page.orientation = CertificateOrientation::portrait;
    EXPECT_DOUBLE_EQ(rules::centredPosition(e, page, false), 138.5);
    e.width = 400;
    // An element wider than the page keeps its negative offset, here (210 - 400) / 2 = -95, so it
    // stays centred instead of being pushed to the edge.
    EXPECT_LT(rules::centredPosition(e, page, true), 0);
    EXPECT_EQ(rules::shownImageFit(qs("COVER")), qs("cover"));
    EXPECT_EQ(rules::shownImageFit(qs("stretch")), qs("contain"));
}

TEST(PanelRules, CardsUseTheSharedLookup)
{
    const CertificateRowValues row{{qs("FOTO"), qs("kelvaro")}, {qs("Nomor_Sertifikat"), qs("12/A")}};
    CertificateElement qr;
    qr.type = CertificateElementType::qrCode;
    qr.qrPattern = qs(" {nomor sertifikat}-{Tidak_Ada} ");
    // The lookup ignores case and treats a space like an underscore, while a placeholder without a
    // column stays as written.
    EXPECT_EQ(rules::qrPreviewText(qr, row), qs("12/A-{Tidak_Ada}"));
    // With no pattern the code shows the value of the element's variable column.
    qr.qrPattern.clear();
    qr.variableName = qs("foto");
    EXPECT_EQ(rules::qrPreviewText(qr, row), qs("kelvaro"));
    EXPECT_TRUE(rules::verificationPresetPattern().startsWith(qs("https://")));
    EXPECT_TRUE(rules::verificationPresetPattern().endsWith(qs("/{nosertifikat}")));

    test::TempDir dir;
    QFile photo(dir.file(qs("KELVARO.JPG")));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    // 3672 bytes are about 3.6 KB, shown as 4 KB; cutting off the decimals would show 3.
    photo.write(QByteArray(3 * 1024 + 600, 'x'));
    photo.close();
    CertificateElement p;
    p.type = CertificateElementType::imageVariable;
    p.variableName = qs("Foto");
    const rules::PhotoStatus found = rules::photoStatus(p, row, dir.path());
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.title, qs("Kolom {Foto}: \"kelvaro\""));
    EXPECT_EQ(found.status, qs("Ditemukan (4 KB): ") + dir.file(qs("KELVARO.JPG")));
    const rules::PhotoStatus empty = rules::photoStatus(p, CertificateRowValues{}, dir.path());
    EXPECT_EQ(empty.title, qs("Kolom {Foto}: (Kosong)"));
    EXPECT_EQ(empty.status, qs("Nilai sel kosong pada baris peserta saat ini."));
    const rules::PhotoStatus missing = rules::photoStatus(p, {{qs("Foto"), qs("nobody")}}, dir.path());
    EXPECT_FALSE(missing.found);
    EXPECT_EQ(missing.status, qs("Berkas tidak ditemukan di folder foto atau berkas Excel."));
}

} // namespace
} // namespace vorda
