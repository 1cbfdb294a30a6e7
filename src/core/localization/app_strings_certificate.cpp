#include "core/localization/app_strings.h"

namespace vorda {

// Certificate pages

QString AppStrings::addImage() const
{
    return isIndonesian() ? QStringLiteral("Logo / Gambar") : QStringLiteral("Logo / Image");
}

QString AppStrings::addQrCode() const
{
    return QStringLiteral("QR Code");
}

QString AppStrings::addSignature() const
{
    return isIndonesian() ? QStringLiteral("Tanda Tangan") : QStringLiteral("Signature");
}

QString AppStrings::addText() const
{
    return isIndonesian() ? QStringLiteral("Teks Statis") : QStringLiteral("Static Text");
}

QString AppStrings::addVariable() const
{
    return isIndonesian() ? QStringLiteral("Variabel Excel") : QStringLiteral("Excel Variable");
}

QString AppStrings::autoShrink() const
{
    return isIndonesian() ? QStringLiteral("Kecilkan Otomatis (Auto-shrink)") : QStringLiteral("Auto-shrink to Fit");
}

QString AppStrings::cancelExport() const
{
    return isIndonesian() ? QStringLiteral("Batalkan Proses") : QStringLiteral("Cancel Process");
}

QString AppStrings::certificateSubtitle() const
{
    return isIndonesian() ? QStringLiteral("Desain template sertifikat visual dan buat sertifikat PDF massal dari data spreadsheet Excel.")
                          : QStringLiteral("Design visual certificate templates and generate bulk PDF certificates from Excel spreadsheets.");
}

QString AppStrings::chooseFolder() const
{
    return isIndonesian() ? QStringLiteral("Pilih Folder") : QStringLiteral("Choose Folder");
}

QString AppStrings::dataSourceTitle() const
{
    return isIndonesian() ? QStringLiteral("1. Sumber Data Excel") : QStringLiteral("1. Excel Data Source");
}

QString AppStrings::deleteElement() const
{
    return isIndonesian() ? QStringLiteral("Hapus") : QStringLiteral("Delete");
}

QString AppStrings::duplicateElement() const
{
    return isIndonesian() ? QStringLiteral("Duplikat") : QStringLiteral("Duplicate");
}

QString AppStrings::dynamicPhoto() const
{
    return isIndonesian() ? QStringLiteral("Foto / Gambar Dinamis") : QStringLiteral("Dynamic Image / Photo");
}

QString AppStrings::exportCertificatesButton() const
{
    return isIndonesian() ? QStringLiteral("Buat & Ekspor Sertifikat PDF")
                          : QStringLiteral("Generate & Export PDF Certificates");
}

QString AppStrings::exportConfigTitle() const
{
    return isIndonesian() ? QStringLiteral("3. Pengaturan Ekspor PDF") : QStringLiteral("3. PDF Export Settings");
}

QString AppStrings::exportMode() const
{
    return isIndonesian() ? QStringLiteral("Format Ekspor") : QStringLiteral("Export Format");
}

QString AppStrings::exportSuccessCount(qint64 count) const
{
    if (isIndonesian())
        return QString::number(count) + QStringLiteral(" sertifikat berhasil dibuat dalam format PDF.");
    return QString::number(count) + QStringLiteral(" certificates generated successfully in PDF format.");
}

QString AppStrings::exportSuccessTitle() const
{
    return isIndonesian() ? QStringLiteral("Sertifikat Berhasil Diterbitkan!")
                          : QStringLiteral("Certificates Generated Successfully!");
}

QString AppStrings::exportTemplateJson() const
{
    return isIndonesian() ? QStringLiteral("Ekspor File Template") : QStringLiteral("Export Template File");
}

QString AppStrings::exportToPptx() const
{
    return isIndonesian() ? QStringLiteral("Ekspor ke PowerPoint (.pptx)")
                          : QStringLiteral("Export to PowerPoint (.pptx)");
}

QString AppStrings::fallbackImage() const
{
    return isIndonesian() ? QStringLiteral("Gambar Cadangan (Fallback)") : QStringLiteral("Fallback Image");
}

QString AppStrings::fileNamePattern() const
{
    return isIndonesian() ? QStringLiteral("Pola Penamaan Berkas") : QStringLiteral("File Name Pattern");
}

QString AppStrings::fileNamePatternHint() const
{
    return isIndonesian() ? QStringLiteral("Contoh: Sertifikat_{Nama}_{ID}.pdf")
                          : QStringLiteral("Example: Certificate_{Name}_{ID}.pdf");
}

QString AppStrings::fontFamily() const
{
    return isIndonesian() ? QStringLiteral("Jenis Huruf") : QStringLiteral("Font Family");
}

QString AppStrings::fontSize() const
{
    return isIndonesian() ? QStringLiteral("Ukuran Font") : QStringLiteral("Font Size");
}

QString AppStrings::generatingCertificates() const
{
    return isIndonesian() ? QStringLiteral("Memproses Sertifikat PDF...")
                          : QStringLiteral("Generating PDF Certificates...");
}

QString AppStrings::imageFitContain() const
{
    return isIndonesian() ? QStringLiteral("Proporsional (Contain)") : QStringLiteral("Maintain Ratio (Contain)");
}

QString AppStrings::imageFitCover() const
{
    return isIndonesian() ? QStringLiteral("Penuhi Kotak (Cover)") : QStringLiteral("Cover & Crop");
}

QString AppStrings::imageFitFill() const
{
    return isIndonesian() ? QStringLiteral("Tarik Penuh (Fill)") : QStringLiteral("Stretch Fill");
}

QString AppStrings::imageFitLabel() const
{
    return isIndonesian() ? QStringLiteral("Kesesuaian Gambar (Fit)") : QStringLiteral("Image Fit");
}

QString AppStrings::importFromPptx() const
{
    return isIndonesian() ? QStringLiteral("Impor dari PowerPoint (.pptx)")
                          : QStringLiteral("Import from PowerPoint (.pptx)");
}

QString AppStrings::importTemplateJson() const
{
    return isIndonesian() ? QStringLiteral("Impor File Template") : QStringLiteral("Import Template File");
}

QString AppStrings::insertVariable() const
{
    return isIndonesian() ? QStringLiteral("Sisipkan Variabel") : QStringLiteral("Insert Variable");
}

QString AppStrings::landscape() const
{
    return isIndonesian() ? QStringLiteral("Landscape (Mendatar)") : QStringLiteral("Landscape");
}

QString AppStrings::layers() const
{
    return isIndonesian() ? QStringLiteral("Daftar Layer") : QStringLiteral("Layers");
}

QString AppStrings::livePreviewTitle() const
{
    return isIndonesian() ? QStringLiteral("Pratinjau Sertifikat Peserta")
                          : QStringLiteral("Participant Certificate Preview");
}

QString AppStrings::lockElement() const
{
    return isIndonesian() ? QStringLiteral("Kunci Posisi") : QStringLiteral("Lock Position");
}

QString AppStrings::newTemplate() const
{
    return isIndonesian() ? QStringLiteral("Template Baru") : QStringLiteral("New Template");
}

QString AppStrings::orientation() const
{
    return isIndonesian() ? QStringLiteral("Orientasi") : QStringLiteral("Orientation");
}

QString AppStrings::outputDestination() const
{
    return isIndonesian() ? QStringLiteral("Lokasi Simpan Hasil") : QStringLiteral("Output Destination");
}

QString AppStrings::paperSettings() const
{
    return isIndonesian() ? QStringLiteral("Ukuran & Orientasi") : QStringLiteral("Paper & Orientation");
}

QString AppStrings::paperSize() const
{
    return isIndonesian() ? QStringLiteral("Ukuran Kertas") : QStringLiteral("Paper Size");
}

QString AppStrings::photoColumnVariable() const
{
    return isIndonesian() ? QStringLiteral("Variabel Kolom Foto") : QStringLiteral("Photo Column Variable");
}

QString AppStrings::photoDirectory() const
{
    return isIndonesian() ? QStringLiteral("Folder Berkas Gambar / Foto") : QStringLiteral("Image / Photo Folder");
}

QString AppStrings::portrait() const
{
    return isIndonesian() ? QStringLiteral("Portrait (Tegak)") : QStringLiteral("Portrait");
}

QString AppStrings::positionAndSize() const
{
    return isIndonesian() ? QStringLiteral("Posisi & Ukuran (mm)") : QStringLiteral("Position & Size (mm)");
}

QString AppStrings::pptxExportSuccess() const
{
    return isIndonesian() ? QStringLiteral("Template berhasil diekspor ke PowerPoint (.pptx)")
                          : QStringLiteral("Template successfully exported to PowerPoint (.pptx)");
}

QString AppStrings::pptxImportSuccess() const
{
    return isIndonesian() ? QStringLiteral("Template berhasil diimpor dari PowerPoint")
                          : QStringLiteral("Template successfully imported from PowerPoint");
}

QString AppStrings::qrContentPattern() const
{
    return isIndonesian() ? QStringLiteral("Konten / URL QR Code") : QStringLiteral("QR Code Content / URL");
}

QString AppStrings::qrPreviewValue() const
{
    return isIndonesian() ? QStringLiteral("Pratinjau Nilai QR") : QStringLiteral("Evaluated QR Value");
}

QString AppStrings::removeBackground() const
{
    return isIndonesian() ? QStringLiteral("Hapus Background") : QStringLiteral("Remove Background");
}

QString AppStrings::selectBackground() const
{
    return isIndonesian() ? QStringLiteral("Ganti Background") : QStringLiteral("Change Background");
}

QString AppStrings::tabDataAndExport() const
{
    return isIndonesian() ? QStringLiteral("Sumber Data & Ekspor PDF") : QStringLiteral("Data Source & PDF Export");
}

QString AppStrings::tabTemplateDesigner() const
{
    return isIndonesian() ? QStringLiteral("Desain Template") : QStringLiteral("Template Designer");
}

QString AppStrings::templatePresets() const
{
    return isIndonesian() ? QStringLiteral("Galeri Preset") : QStringLiteral("Preset Gallery");
}

QString AppStrings::textColor() const
{
    return isIndonesian() ? QStringLiteral("Warna Teks") : QStringLiteral("Text Color");
}

QString AppStrings::textLabel() const
{
    return isIndonesian() ? QStringLiteral("Konten Teks") : QStringLiteral("Text Content");
}

QString AppStrings::toggleGrid() const
{
    return isIndonesian() ? QStringLiteral("Tampilkan Garis Grid") : QStringLiteral("Toggle Grid");
}

QString AppStrings::unlockElement() const
{
    return isIndonesian() ? QStringLiteral("Buka Kunci") : QStringLiteral("Unlock Position");
}

QString AppStrings::variableBinding() const
{
    return isIndonesian() ? QStringLiteral("Hubungkan Kolom Excel") : QStringLiteral("Excel Column Binding");
}

QString AppStrings::variableMappingDesc() const
{
    return isIndonesian() ? QStringLiteral("Sesuaikan variabel pada template sertifikat dengan kolom spreadsheet Excel.")
                          : QStringLiteral("Match template variables with columns in your Excel spreadsheet.");
}

QString AppStrings::variableMappingTitle() const
{
    return isIndonesian() ? QStringLiteral("2. Pemetaan Variabel Template") : QStringLiteral("2. Variable Mapping");
}

QString AppStrings::zoomIn() const
{
    return isIndonesian() ? QStringLiteral("Perbesar") : QStringLiteral("Zoom In");
}

QString AppStrings::zoomOut() const
{
    return isIndonesian() ? QStringLiteral("Perkecil") : QStringLiteral("Zoom Out");
}

} // namespace vorda
