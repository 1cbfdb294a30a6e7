/*
 * Builds the ready-made certificate designs and compares them field by field with a table typed
 * out by hand. One parameterized test takes a PresetCase, finds the design by its place in the
 * list, calls its builder and checks the new template from its id and dates down to its elements
 * and variable names. A second, plain test covers what the table leaves out: the verification
 * address, the exact descriptions and the independence of two builds. Nothing is shared between
 * the tests, since both ask for the preset list anew.
 */
#include <gtest/gtest.h>

#include "features/certificate/models/certificate_preset.h"

namespace vorda {
namespace {

// One expected element. It holds just the fields that differ from element to element; the rest,
// such as font family and opacity, are checked against fixed values inside the test's loop. A new
// row therefore needs no word on them, but a design that departs from them needs a new field here.
struct Expected {
    const char* id;
    CertificateElementType type;
    const char* text;
    double x, y, width, height, fontSize;
    const char* color;
    bool bold;
};

// Short names keep the rows of the table on one or two lines. V is also used by the test body, to
// decide which elements must name a variable.
constexpr auto T = CertificateElementType::text;
constexpr auto V = CertificateElementType::variable;

// One design with all that its builder must give. The index is the position in the preset list, so
// reordering that list fails the test even when the designs themselves are unchanged.
struct PresetCase {
    const char* name;
    int index;
    const char* presetId;
    const char* title;
    const char* category;
    const char* templateName;
    const char* templateDescription;
    const char* background;
    // In drawing-list order: the test compares position by position, so two swapped elements count
    // as a difference.
    std::vector<Expected> elements;
    // Sorted by name, not in the order of use: classicGold shows {Nama} first on the page, yet
    // lists Departemen and Jabatan before it.
    std::vector<const char*> variables;
};

class CertificatePresets : public ::testing::TestWithParam<PresetCase> {};

TEST_P(CertificatePresets, BuildExactlyTheirDesign)
{
    const PresetCase& c = GetParam();
    const QList<CertificatePreset> all = CertificatePreset::presets();
    // An assertion that ends the test, because the next line indexes the list and a shorter one
    // would be read past its end.
    ASSERT_EQ(all.size(), 3);
    const CertificatePreset& p = all[c.index];
    EXPECT_EQ(p.id, QString::fromUtf8(c.presetId));
    EXPECT_EQ(p.name, QString::fromUtf8(c.title));
    EXPECT_EQ(p.category, QString::fromUtf8(c.category));
    // Just presence is checked here; the exact wording is compared in the second test.
    EXPECT_FALSE(p.description.isEmpty());

    // Read before the build, so that the time inside the template's id can be equal or later but
    // not earlier. The builder runs on the real clock, which is why the check is a bound and not a
    // fixed value.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const CertificateTemplate t = p.builder();
    EXPECT_TRUE(t.id.startsWith(u"template_"));
    // The prefix "template_" is nine characters long, so mid(9) leaves the digits. Text that is no
    // number converts to 0 and fails the comparison too.
    EXPECT_GE(t.id.mid(9).toLongLong(), before);
    EXPECT_EQ(t.createdAt, t.updatedAt);
    // Id and dates must come from a single reading of the clock: an id of template_1767225600000
    // goes with a creation time of exactly 1767225600000 ms. Two readings could differ by a
    // millisecond and fail now and then.
    EXPECT_EQ(t.createdAt.toMSecsSinceEpoch(), t.id.mid(9).toLongLong());
    EXPECT_EQ(t.name, QString::fromUtf8(c.templateName));
    EXPECT_EQ(t.description, QString::fromUtf8(c.templateDescription));
    EXPECT_EQ(t.pageConfig, CertificatePageConfig{});
    EXPECT_EQ(t.backgroundColorHex, QString::fromUtf8(c.background));
    EXPECT_FALSE(t.backgroundImagePath || t.backgroundImageBytes);

    // Ends the test on a wrong count, before the loop indexes the template's list by the table's
    // positions.
    ASSERT_EQ(t.elements.size(), qsizetype(c.elements.size()));
    for (size_t i = 0; i < c.elements.size(); ++i) {
        const Expected& x = c.elements[i];
        const CertificateElement& e = t.elements[qsizetype(i)];
        // Adds the element's id to the failures reported inside this round of the loop, which
        // otherwise would show just two differing values.
        SCOPED_TRACE(x.id);
        EXPECT_EQ(e.id, QString::fromUtf8(x.id));
        EXPECT_EQ(e.type, x.type);
        EXPECT_EQ(e.text, QString::fromUtf8(x.text));
        // A text element keeps an empty variable name even when its text holds a placeholder, as
        // "Jakarta, {Tanggal}" does. The variable elements in the table all stand for Nama.
        EXPECT_EQ(e.variableName, x.type == V ? u"Nama"_qs : QString());
        // Exact comparison of doubles works here because the positions and sizes in the table are
        // whole numbers, which a double holds without rounding.
        EXPECT_EQ(e.x, x.x);
        EXPECT_EQ(e.y, x.y);
        EXPECT_EQ(e.width, x.width);
        EXPECT_EQ(e.height, x.height);
        EXPECT_EQ(e.fontSize, x.fontSize);
        EXPECT_EQ(e.colorHex, QString::fromUtf8(x.color));
        EXPECT_EQ(e.isBold, x.bold);
        // The common values.
        EXPECT_EQ(e.fontFamily, u"Montserrat");
        EXPECT_FALSE(e.isItalic);
        EXPECT_EQ(e.textAlign, CertificateTextAlign::center);
        EXPECT_TRUE(e.autoShrink);
        EXPECT_EQ(e.imageFit, u"contain");
        EXPECT_EQ(e.opacity, 1.0);
        EXPECT_FALSE(e.isLocked);
        EXPECT_TRUE(e.isVisible);
        EXPECT_EQ(e.zIndex, 0);
        EXPECT_FALSE(e.imagePath || e.imageBytes || e.imageDirectory);
        // The table has no column for the pattern: a QR element must carry the shared verification
        // address, the others an empty string.
        EXPECT_EQ(e.qrPattern, e.type == CertificateElementType::qrCode ? certificateVerificationQrPattern() : QString());
    }
    QStringList variables;
    for (const char* v : c.variables)
        variables.append(QString::fromUtf8(v));
    // The emerald design uses Nomor_Sertifikat both in its number line and in the QR pattern, but
    // the name is expected once.
    EXPECT_EQ(t.variableNames(), variables);
}

// The function at the end turns the case name into the test's suffix, as in
// BuildExactlyTheirDesign/modernEmerald. GoogleTest accepts letters, digits and underscores there,
// and the names must differ.
INSTANTIATE_TEST_SUITE_P(
    Presets, CertificatePresets,
    ::testing::Values(
        PresetCase{"modernEmerald", 0, "preset_modern_emerald", "Modern Emerald Minimalist", "Modern",
                   "Modern Emerald Minimalist", "Template modern hijau emerald", "FAFCF9",
                   {
                       {"el_title", T, "SERTIFIKAT PENGHARGAAN", 20, 32, 257, 20, 26, "107C41", true},
                       {"el_no", T, "Nomor: CERT/2026/{Nomor_Sertifikat}", 20, 53, 257, 12, 11, "666666", false},
                       {"el_intro", T, "Diberikan dengan bangga kepada:", 20, 68, 257, 12, 13, "333333", false},
                       {"el_name", V, "{Nama}", 20, 82, 257, 26, 32, "1A1A1A", true},
                       {"el_desc", T,
                        "Atas partisipasi dan kelulusan luar biasa dalam kegiatan Pelatihan & Workshop Profesional "
                        "dengan predikat {Predikat}.",
                        35, 112, 227, 22, 12, "444444", false},
                       {"el_date", T, "Jakarta, {Tanggal}", 20, 136, 257, 12, 11, "666666", false},
                       {"el_signer_left", T, "Dr. Yudha Lesmana, M.Kom\nDirektur Utama", 35, 156, 85, 24, 11, "222222",
                        true},
                       {"el_signer_right", T, "Dewi Kartika, S.T\nKetua Pelaksana", 177, 156, 85, 24, 11, "222222",
                        true},
                       {"el_qrcode", CertificateElementType::qrCode, "", 135, 154, 26, 26, 14, "1A1A1A", false},
                   },
                   {"Nama", "Nomor_Sertifikat", "Predikat", "Tanggal"}},
        PresetCase{"classicGold", 1, "preset_classic_gold", "Classic Gold & Navy", "Formal", "Classic Gold & Navy",
                   "Template formal aksen emas dan biru tua", "FFFFFF",
                   {
                       {"el_title", T, "CERTIFICATE OF EXCELLENCE", 20, 32, 257, 22, 28, "1B365D", true},
                       {"el_sub", T, "THIS IS PROUDLY PRESENTED TO", 20, 56, 257, 12, 12, "C5A059", true},
                       {"el_name", V, "{Nama}", 20, 72, 257, 28, 34, "1B365D", true},
                       {"el_desc", T,
                        "For outstanding dedication, performance, and contribution as {Jabatan} in {Departemen}.", 35,
                        104, 227, 24, 12, "4A4A4A", false},
                       {"el_date", T, "Issued on {Tanggal}", 20, 132, 257, 12, 11, "777777", false},
                       {"el_signer_1", T, "Julian Marsh\nExecutive Vice President", 35, 154, 85, 24, 11, "1B365D", true},
                       {"el_signer_2", T, "Claire Hollis\nChief Human Resources", 177, 154, 85, 24, 11, "1B365D", true},
                   },
                   {"Departemen", "Jabatan", "Nama", "Tanggal"}},
        PresetCase{"workshop", 2, "preset_workshop_webinar", "Workshop & Webinar Completion", "Pendidikan",
                   "Workshop & Webinar Completion", "Template sertifikat kelulusan webinar / pelatihan", "F7F9FC",
                   {
                       {"el_header_tag", T, "SERTIFIKAT KELULUSAN", 20, 28, 257, 14, 16, "0D47A1", true},
                       {"el_main_title", T, "MASTERCLASS SPREADSHEET & DATA AUTOMATION", 20, 44, 257, 20, 15, "212121",
                        true},
                       {"el_presented_to", T, "Diberikan kepada:", 20, 66, 257, 12, 12, "616161", false},
                       {"el_name", V, "{Nama}", 20, 80, 257, 26, 30, "0D47A1", true},
                       {"el_completion_desc", T,
                        "Telah berhasil menyelesaikan rangkaian pelatihan intensif selama 32 jam pelajaran dengan "
                        "nilai akhir {Nilai}.",
                        35, 108, 227, 24, 12, "424242", false},
                       {"el_signature", T, "Galih Prasetyo, S.Kom\nLead Instructor", 103, 152, 90, 24, 11, "212121",
                        true},
                   },
                   {"Nama", "Nilai"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CertificatePresets, VerificationAddressAndFreshTemplates)
{
    // The placeholder stays unfilled in the pattern itself.
    EXPECT_EQ(certificateVerificationQrPattern(), u"https://verifikasi.example.org/{Nomor_Sertifikat}");
    const auto presets = CertificatePreset::presets();
    EXPECT_EQ(presets[0].description, u"Desain modern, rapi, dan elegan dengan sentuhan warna hijau khas Vorda.");
    EXPECT_EQ(presets[1].description,
              u"Sertifikat formal dengan aksen emas dan biru tua, cocok untuk kelulusan dan penghargaan resmi.");
    EXPECT_EQ(presets[2].description, u"Tata letak dinamis untuk pelatihan, kursus, seminar, dan sertifikat kompetensi.");
    // Builders change nothing shared: editing one template leaves the next build whole.
    CertificateTemplate first = presets[0].builder();
    first.elements.clear();
    // Nine is the number of rows the emerald case has in the table above; adding an element to
    // that design means changing both places.
    EXPECT_EQ(presets[0].builder().elements.size(), 9);
}

} // namespace
} // namespace vorda
