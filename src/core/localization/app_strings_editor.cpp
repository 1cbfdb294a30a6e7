#include "core/localization/app_strings.h"

namespace vorda {

// Sheet editor dialog

QString AppStrings::addColumnButton() const
{
    return isIndonesian() ? QStringLiteral("Kolom") : QStringLiteral("Column");
}

QString AppStrings::addRowButton() const
{
    return isIndonesian() ? QStringLiteral("Baris") : QStringLiteral("Row");
}

QString AppStrings::closeEditorTooltip() const
{
    return isIndonesian() ? QStringLiteral("Tutup Editor") : QStringLiteral("Close Editor");
}

QString AppStrings::closeWithoutSaving() const
{
    return isIndonesian() ? QStringLiteral("Tutup Tanpa Menyimpan") : QStringLiteral("Close Without Saving");
}

QString AppStrings::columnWidthCustomAll() const
{
    return isIndonesian() ? QStringLiteral("Atur Lebar Kustom (Semua)...")
                          : QStringLiteral("Set Custom Width (All)...");
}

QString AppStrings::columnWidthDefault() const
{
    return QStringLiteral("Normal (140px)");
}

QString AppStrings::columnWidthExtraWide() const
{
    return isIndonesian() ? QStringLiteral("Ekstra Lebar (320px)") : QStringLiteral("Extra Wide (320px)");
}

QString AppStrings::columnWidthMenu() const
{
    return isIndonesian() ? QStringLiteral("Lebar Kolom") : QStringLiteral("Column Width");
}

QString AppStrings::columnWidthNarrow() const
{
    return isIndonesian() ? QStringLiteral("Sempit (80px)") : QStringLiteral("Narrow (80px)");
}

QString AppStrings::columnWidthWide() const
{
    return isIndonesian() ? QStringLiteral("Lebar (220px)") : QStringLiteral("Wide (220px)");
}

QString AppStrings::editorEditedBadge() const
{
    return isIndonesian() ? QStringLiteral("Diedit") : QStringLiteral("Edited");
}

QString AppStrings::exportAsButton() const
{
    return isIndonesian() ? QStringLiteral("Ekspor As") : QStringLiteral("Export As");
}

QString AppStrings::formulaBarHint() const
{
    return isIndonesian() ? QStringLiteral("Ketik nilai atau formula (contoh: =SUM(A1:A5), =A1+B1)")
                          : QStringLiteral("Type value or formula (e.g. =SUM(A1:A5), =A1+B1)");
}

QString AppStrings::saveAndClose() const
{
    return isIndonesian() ? QStringLiteral("Simpan & Tutup") : QStringLiteral("Save & Close");
}

QString AppStrings::saveChangesConfirmDesc() const
{
    return isIndonesian() ? QStringLiteral("Terdapat perubahan yang belum disimpan. Apakah Anda ingin menyimpannya sekarang?")
                          : QStringLiteral("You have unsaved changes. Would you like to save them now?");
}

QString AppStrings::saveChangesConfirmTitle() const
{
    return isIndonesian() ? QStringLiteral("Simpan Perubahan?") : QStringLiteral("Save Changes?");
}

QString AppStrings::saveChangesSuccess() const
{
    return isIndonesian() ? QStringLiteral("Perubahan berkas berhasil disimpan ke sistem!")
                          : QStringLiteral("File changes saved successfully!");
}

QString AppStrings::saveFileButton() const
{
    return isIndonesian() ? QStringLiteral("Simpan") : QStringLiteral("Save");
}

QString AppStrings::showCalculatedValueTooltip() const
{
    return isIndonesian() ? QStringLiteral("Tampilkan Nilai Terhitung") : QStringLiteral("Show Calculated Values");
}

QString AppStrings::showRawFormulaTooltip() const
{
    return isIndonesian() ? QStringLiteral("Tampilkan Formula Mentah (fx)") : QStringLiteral("Show Raw Formulas (fx)");
}

} // namespace vorda
