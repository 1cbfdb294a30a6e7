/*
 * Builds the gallery's certificate designs from tables of literals. presets pairs the gallery
 * texts with a builder function, and no template exists until that function is called. Each
 * builder hands its rows to build, which sets the id and dates and turns every Row into an element
 * through make, keeping the table's order.
 */
#include "features/certificate/models/certificate_preset.h"

#include <QDateTime>

namespace vorda {

namespace {

// Filled by position in the tables below, so the field order must match every row. Five
// neighbouring fields are doubles, and swapping two of them would still compile.
struct Row {
    // The text pointers refer to string literals; make copies them into QStrings, so a Row owns
    // nothing.
    const char* id;
    CertificateElementType type;
    const char* text;
    double x, y, width, height, fontSize;
    const char* colorHex;
    bool bold;
};

// Element fields that Row does not cover keep the defaults of CertificateElement.
CertificateElement make(const Row& r)
{
    CertificateElement e;
    e.id = QString::fromUtf8(r.id);
    e.type = r.type;
    e.text = QString::fromUtf8(r.text);
    // The same name as in the "{Nama}" text of the variable rows, so variableNames lists it once.
    // A variable row for another column would need its own name here.
    if (r.type == CertificateElementType::variable)
        e.variableName = QStringLiteral("Nama");
    e.x = r.x;
    e.y = r.y;
    e.width = r.width;
    e.height = r.height;
    e.fontSize = r.fontSize;
    e.colorHex = QString::fromUtf8(r.colorHex);
    e.isBold = r.bold;
    return e;
}

CertificateTemplate build(const char* name, const char* description, const char* background,
                          std::initializer_list<Row> rows)
{
    // Read once for the id and both dates, so the number in the id equals createdAt in
    // milliseconds and a new template has equal created and updated times.
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(ms);
    // pageConfig is left at its default, A4 landscape, 297 by 210 mm. The table coordinates are
    // laid out for that size, so changing the default would shift the designs on their page.
    CertificateTemplate t;
    t.id = QStringLiteral("template_") + QString::number(ms);
    t.name = QString::fromUtf8(name);
    t.description = QString::fromUtf8(description);
    t.backgroundColorHex = QString::fromUtf8(background);
    // Order matters: _buildModernEmerald reaches its QR element as the last one.
    for (const Row& r : rows)
        t.elements.append(make(r));
    t.createdAt = now;
    t.updatedAt = now;
    return t;
}

constexpr auto kText = CertificateElementType::text;
constexpr auto kVariable = CertificateElementType::variable;

} // namespace

QList<CertificatePreset> CertificatePreset::presets()
{
    // The builders are private static members, so their addresses are taken here and callers reach
    // them only through the builder field.
    return {
        {QStringLiteral("preset_modern_emerald"), QStringLiteral("Modern Emerald Minimalist"),
         QStringLiteral("Desain modern, rapi, dan elegan dengan sentuhan warna hijau khas Vorda."),
         QStringLiteral("Modern"), &CertificatePreset::_buildModernEmerald},
        {QStringLiteral("preset_classic_gold"), QStringLiteral("Classic Gold & Navy"),
         QStringLiteral("Sertifikat formal dengan aksen emas dan biru tua, cocok untuk kelulusan dan penghargaan resmi."),
         QStringLiteral("Formal"), &CertificatePreset::_buildClassicGold},
        {QStringLiteral("preset_workshop_webinar"), QStringLiteral("Workshop & Webinar Completion"),
         QStringLiteral("Tata letak dinamis untuk pelatihan, kursus, seminar, dan sertifikat kompetensi."),
         QStringLiteral("Pendidikan"), &CertificatePreset::_buildWorkshop},
    };
}

// Full-width rows run from x = 20 to 277, leaving 20 on either side of a 297 mm page. The signers
// span 35 to 120 and 177 to 262, and the QR code sits between them at 135 to 161. When moving a
// row, keep y + height above the next y: the title ends at 32 + 20 = 52, and the number starts at
// 53.
CertificateTemplate CertificatePreset::_buildModernEmerald()
{
    // Kept in a variable instead of returned at once, because Row has no field for the QR pattern.
    CertificateTemplate t = build(
        "Modern Emerald Minimalist", "Template modern hijau emerald", "FAFCF9",
        {
            {"el_title", kText, "SERTIFIKAT PENGHARGAAN", 20, 32, 257, 20, 26, "107C41", true},
            {"el_no", kText, "Nomor: CERT/2026/{Nomor_Sertifikat}", 20, 53, 257, 12, 11, "666666", false},
            {"el_intro", kText, "Diberikan dengan bangga kepada:", 20, 68, 257, 12, 13, "333333", false},
            {"el_name", kVariable, "{Nama}", 20, 82, 257, 26, 32, "1A1A1A", true},
            {"el_desc", kText,
             "Atas partisipasi dan kelulusan luar biasa dalam kegiatan Pelatihan & Workshop Profesional dengan "
             "predikat {Predikat}.",
             35, 112, 227, 22, 12, "444444", false},
            {"el_date", kText, "Jakarta, {Tanggal}", 20, 136, 257, 12, 11, "666666", false},
            {"el_signer_left", kText, "Dr. Yudha Lesmana, M.Kom\nDirektur Utama", 35, 156, 85, 24, 11, "222222", true},
            {"el_signer_right", kText, "Dewi Kartika, S.T\nKetua Pelaksana", 177, 156, 85, 24, 11, "222222", true},
            {"el_qrcode", CertificateElementType::qrCode, "", 135, 154, 26, 26, 14, "1A1A1A", false},
        });
    // Holds only while the QR row is last in the table; a row added below it would receive the
    // pattern instead.
    t.elements.last().qrPattern = certificateVerificationQrPattern();
    return t;
}

// Uses the same columns as the emerald design, without a QR code, so the template needs no step
// after build. Its texts name three data columns besides Nama, and variableNames returns
// Departemen, Jabatan, Nama, Tanggal.
CertificateTemplate CertificatePreset::_buildClassicGold()
{
    return build(
        "Classic Gold & Navy", "Template formal aksen emas dan biru tua", "FFFFFF",
        {
            {"el_title", kText, "CERTIFICATE OF EXCELLENCE", 20, 32, 257, 22, 28, "1B365D", true},
            {"el_sub", kText, "THIS IS PROUDLY PRESENTED TO", 20, 56, 257, 12, 12, "C5A059", true},
            {"el_name", kVariable, "{Nama}", 20, 72, 257, 28, 34, "1B365D", true},
            {"el_desc", kText,
             "For outstanding dedication, performance, and contribution as {Jabatan} in {Departemen}.", 35, 104, 227,
             24, 12, "4A4A4A", false},
            {"el_date", kText, "Issued on {Tanggal}", 20, 132, 257, 12, 11, "777777", false},
            {"el_signer_1", kText, "Julian Marsh\nExecutive Vice President", 35, 154, 85, 24, 11, "1B365D", true},
            {"el_signer_2", kText, "Claire Hollis\nChief Human Resources", 177, 154, 85, 24, 11, "1B365D", true},
        });
}

// Has one signature block, 90 wide from x = 103 to 193, which leaves 103 on the left and 104 on
// the right. The data columns used are Nama and Nilai; the 32 hours and the course title are fixed
// text.
CertificateTemplate CertificatePreset::_buildWorkshop()
{
    return build(
        "Workshop & Webinar Completion", "Template sertifikat kelulusan webinar / pelatihan", "F7F9FC",
        {
            {"el_header_tag", kText, "SERTIFIKAT KELULUSAN", 20, 28, 257, 14, 16, "0D47A1", true},
            {"el_main_title", kText, "MASTERCLASS SPREADSHEET & DATA AUTOMATION", 20, 44, 257, 20, 15, "212121", true},
            {"el_presented_to", kText, "Diberikan kepada:", 20, 66, 257, 12, 12, "616161", false},
            {"el_name", kVariable, "{Nama}", 20, 80, 257, 26, 30, "0D47A1", true},
            {"el_completion_desc", kText,
             "Telah berhasil menyelesaikan rangkaian pelatihan intensif selama 32 jam pelajaran dengan nilai akhir "
             "{Nilai}.",
             35, 108, 227, 24, 12, "424242", false},
            {"el_signature", kText, "Galih Prasetyo, S.Kom\nLead Instructor", 103, 152, 90, 24, 11, "212121", true},
        });
}

} // namespace vorda
