/*
 * Gives the texts of the window shell, the file manager, the history page and the source sheet
 * controls in Indonesian or English. A fixed text is a choice between two literals, while a text
 * with numbers or names is joined piece by piece, so each language keeps its own word order. The
 * language set in the constructor is the only state, and methods with two versions read it again
 * at each call. Numbers are printed as given, without a range check or a plural form, so callers
 * pass values ready to be shown.
 */
#include "core/localization/app_strings.h"

namespace vorda {

// In the initializer the first name is the member and the one in brackets is the parameter.
AppStrings::AppStrings(AppLanguage language)
    : language(language)
{
}

// Window shell

QString AppStrings::darkMode() const
{
    return isIndonesian() ? QStringLiteral("Mode Gelap") : QStringLiteral("Dark Mode");
}

QString AppStrings::hideMenu() const
{
    return isIndonesian() ? QStringLiteral("Sembunyikan Menu") : QStringLiteral("Collapse Menu");
}

QString AppStrings::languageTitle() const
{
    return isIndonesian() ? QStringLiteral("Bahasa") : QStringLiteral("Language");
}

QString AppStrings::lightMode() const
{
    return isIndonesian() ? QStringLiteral("Mode Terang") : QStringLiteral("Light Mode");
}

QString AppStrings::navCertificate() const
{
    // The history filter uses the same Indonesian word, "Sertifikat", in certificateFilterCount().
    return isIndonesian() ? QStringLiteral("Sertifikat") : QStringLiteral("Certificate");
}

QString AppStrings::navEmail() const
{
    return isIndonesian() ? QStringLiteral("Kirim Email") : QStringLiteral("Send Email");
}

QString AppStrings::navFile() const
{
    return isIndonesian() ? QStringLiteral("Berkas") : QStringLiteral("Files");
}

QString AppStrings::navHistory() const
{
    return isIndonesian() ? QStringLiteral("Riwayat") : QStringLiteral("History");
}

QString AppStrings::navMerge() const
{
    // fileManagerSubtitle() and readyCalloutSubtitle() send the user to this entry by its name,
    // "Gabung" or "Merge". Renaming it here alone would leave them pointing at an entry that is
    // not in the menu.
    return isIndonesian() ? QStringLiteral("Gabung") : QStringLiteral("Merge");
}

QString AppStrings::navSplit() const
{
    // Named in the same two file manager texts as navMerge(), so "Bagi" and "Split" have to change
    // together there as well.
    return isIndonesian() ? QStringLiteral("Bagi") : QStringLiteral("Split");
}

QString AppStrings::showMenu() const
{
    return isIndonesian() ? QStringLiteral("Tampilkan Menu") : QStringLiteral("Expand Menu");
}

// File manager page

QString AppStrings::addFile() const
{
    return isIndonesian() ? QStringLiteral("Tambah Berkas") : QStringLiteral("Add File");
}

QString AppStrings::browseFiles() const
{
    return isIndonesian() ? QStringLiteral("Pilih Berkas") : QStringLiteral("Browse Files");
}

QString AppStrings::deleteThisFile() const
{
    return isIndonesian() ? QStringLiteral("Hapus berkas ini") : QStringLiteral("Delete this file");
}

QString AppStrings::dropZoneSubtitle() const
{
    // The list of extensions is part of the text and is repeated in dropZoneTitleInitial() and
    // fileManagerSubtitle(). A new file type means editing all three, in both languages.
    return isIndonesian() ? QStringLiteral("Mendukung multi-berkas spreadsheet sekaligus (.xlsx, .xls, .csv)")
                          : QStringLiteral("Supports multi-file spreadsheets (.xlsx, .xls, .csv) simultaneously");
}

QString AppStrings::dropZoneTitleAdditional() const
{
    // Leaves out the extensions, unlike the title for the first drop.
    return isIndonesian() ? QStringLiteral("Tarik & Letakkan berkas Excel tambahan ke sini")
                          : QStringLiteral("Drag & drop additional Excel files here");
}

QString AppStrings::dropZoneTitleInitial() const
{
    return isIndonesian() ? QStringLiteral("Tarik & Letakkan berkas Excel (.xlsx, .xls, .csv) ke sini")
                          : QStringLiteral("Drag & drop Excel files (.xlsx, .xls, .csv) here");
}

QString AppStrings::fileCountLabel(qint64 count) const
{
    // The noun does not follow the number: 0 gives "0 Files Loaded" and 12 gives "12 Files
    // Loaded".
    if (isIndonesian())
        return QString::number(count) + QStringLiteral(" Berkas Dimuat");
    return QString::number(count) + QStringLiteral(" Files Loaded");
}

QString AppStrings::fileNoLongerExists() const
{
    // The warning sign belongs to the text, so a caller that adds its own icon shows two.
    if (isIndonesian())
        return QStringLiteral("⚠ Berkas ini sudah tidak ada di disk. Hapus dari daftar atau muat ulang.");
    return QStringLiteral("⚠ This file no longer exists on disk. Remove it from the list or load it again.");
}

QString AppStrings::fileDetails(const QString& size, qint64 sheets, qint64 rows) const
{
    // Size goes in unchanged at the front. With "12 KB", 2 and 340 the English text is "12 KB • 2
    // Sheets • Total 340 data rows".
    if (isIndonesian())
        return size + QStringLiteral(" • ") + QString::number(sheets) + QStringLiteral(" Sheet • Total ")
               + QString::number(rows) + QStringLiteral(" baris data");
    return size + QStringLiteral(" • ") + QString::number(sheets) + QStringLiteral(" Sheets • Total ")
           + QString::number(rows) + QStringLiteral(" data rows");
}

QString AppStrings::fileManagerSubtitle() const
{
    return isIndonesian() ? QStringLiteral("Unggah berkas spreadsheet (.xlsx, .xls, .csv) sebagai sumber data untuk digabung (Gabung) atau dibagi (Bagi).")
                          : QStringLiteral("Upload spreadsheet files (.xlsx, .xls, .csv) as data sources to merge or split.");
}

QString AppStrings::loadedFilesHeader(qint64 count) const
{
    if (isIndonesian())
        return QStringLiteral("Daftar Berkas yang Dimuat (") + QString::number(count) + QStringLiteral(")");
    return QStringLiteral("Loaded Files List (") + QString::number(count) + QStringLiteral(")");
}

QString AppStrings::readyCalloutSubtitle() const
{
    // Names three menu entries, so its words have to match navMerge(), navSplit() and navEmail()
    // in both languages.
    return isIndonesian() ? QStringLiteral("Pilih menu Gabung untuk menyatukan sheet, Bagi untuk memecah data, atau Kirim Email untuk pengiriman blast dinamis.")
                          : QStringLiteral("Choose Merge to combine sheets, Split to break down data, or Send Email for dynamic campaigns.");
}

QString AppStrings::readyCalloutTitle() const
{
    return isIndonesian() ? QStringLiteral("Berkas Anda sudah siap diproses!")
                          : QStringLiteral("Your files are ready to process!");
}

QString AppStrings::sheetDimensions(qint64 rows, qint64 columns) const
{
    // The brackets are part of the text: 120 and 8 give "(120 baris, 8 kolom)" or "(120 rows, 8
    // cols)".
    if (isIndonesian())
        return QStringLiteral("(") + QString::number(rows) + QStringLiteral(" baris, ") + QString::number(columns)
               + QStringLiteral(" kolom)");
    return QStringLiteral("(") + QString::number(rows) + QStringLiteral(" rows, ") + QString::number(columns)
           + QStringLiteral(" cols)");
}

QString AppStrings::sheetTooltip(const QString& sheetName) const
{
    // The name is joined on instead of going through arg(), so a sheet called "50%1" appears as it
    // is and is not taken for a placeholder.
    if (isIndonesian())
        return QStringLiteral("Klik untuk melihat & mengedit ") + sheetName;
    return QStringLiteral("Click to view & edit ") + sheetName;
}

QString AppStrings::sheetsDetected(qint64 count) const
{
    // "Total" and "Sheet" stay the same in Indonesian; only the last word is translated, and
    // "Sheet" takes no plural there.
    if (isIndonesian())
        return QStringLiteral("Total ") + QString::number(count) + QStringLiteral(" Sheet Terdeteksi");
    return QStringLiteral("Total ") + QString::number(count) + QStringLiteral(" Sheets Detected");
}

// History page

QString AppStrings::allFilterCount(qint64 count) const
{
    if (isIndonesian())
        return QStringLiteral("Semua (") + QString::number(count) + QStringLiteral(")");
    return QStringLiteral("All (") + QString::number(count) + QStringLiteral(")");
}

QString AppStrings::certificateFilterCount(qint64 count) const
{
    if (isIndonesian())
        return QStringLiteral("Sertifikat (") + QString::number(count) + QStringLiteral(")");
    return QStringLiteral("Certificate (") + QString::number(count) + QStringLiteral(")");
}

QString AppStrings::clearAll() const
{
    return isIndonesian() ? QStringLiteral("Hapus Semua") : QStringLiteral("Clear All");
}

QString AppStrings::clearAllHistory() const
{
    return isIndonesian() ? QStringLiteral("Bersihkan Semua Riwayat") : QStringLiteral("Clear All History");
}

QString AppStrings::clearHistoryDialogDesc() const
{
    // The text promises that output files stay on the computer. The action behind the dialog has
    // to keep to that, or the wording must change with it.
    return isIndonesian() ? QStringLiteral("Apakah Anda yakin ingin menghapus semua catatan riwayat pengerjaan? Berkas hasil di komputer Anda tidak akan terhapus.")
                          : QStringLiteral("Are you sure you want to clear all activity history? Output files on your computer will not be deleted.");
}

QString AppStrings::clearHistoryDialogTitle() const
{
    return isIndonesian() ? QStringLiteral("Bersihkan Riwayat") : QStringLiteral("Clear History");
}

QString AppStrings::deleteFromHistoryTooltip() const
{
    return isIndonesian() ? QStringLiteral("Hapus dari Riwayat") : QStringLiteral("Delete from History");
}

QString AppStrings::historySubtitle() const
{
    // The operations keep their English names in the Indonesian text, as they do in
    // noHistoryDefault(), while the menu says "Gabung", "Bagi" and "Kirim Email".
    return isIndonesian() ? QStringLiteral("Catatan riwayat proses Merge, Split, dan Send Email yang tersimpan secara lokal.")
                          : QStringLiteral("Locally stored log of Merge, Split, and Send Email operations.");
}

QString AppStrings::historyTitle() const
{
    // The Indonesian title carries the English name in brackets, so it is much the longer of the
    // two when space is planned.
    return isIndonesian() ? QStringLiteral("Riwayat Pengerjaan (Activity History)")
                          : QStringLiteral("Activity History");
}

QString AppStrings::mergeFilterCount(qint64 count) const
{
    // No language test: "Merge" serves both languages on the history page, so 4 gives "Merge (4)"
    // either way.
    return QStringLiteral("Merge (") + QString::number(count) + QStringLiteral(")");
}

QString AppStrings::noHistoryDefault() const
{
    // Speaks of a history that has no entries yet; noHistoryFiltered() is for entries that exist
    // but do not match.
    return isIndonesian() ? QStringLiteral("Riwayat akan otomatis tercatat setiap kali Anda menjalankan proses Merge, Split, atau Send Email.")
                          : QStringLiteral("History will be automatically recorded every time you run Merge, Split, or Send Email operations.");
}

QString AppStrings::noHistoryFiltered() const
{
    return isIndonesian() ? QStringLiteral("Tidak ada riwayat yang cocok dengan filter atau kata kunci pencarian.")
                          : QStringLiteral("No history matches the selected filter or search query.");
}

QString AppStrings::noHistoryTitle() const
{
    return isIndonesian() ? QStringLiteral("Belum Ada Riwayat Pengerjaan") : QStringLiteral("No Activity History Yet");
}

QString AppStrings::openFolderInExplorer() const
{
    // Both versions name Explorer, the Windows file manager.
    return isIndonesian() ? QStringLiteral("Buka Folder di Explorer") : QStringLiteral("Open Folder in Explorer");
}

QString AppStrings::openOutputFile() const
{
    return isIndonesian() ? QStringLiteral("Buka Berkas Hasil") : QStringLiteral("Open Output File");
}

QString AppStrings::searchHistoryHint() const
{
    return isIndonesian() ? QStringLiteral("Cari riwayat...") : QStringLiteral("Search history...");
}

QString AppStrings::sendEmailFilterCount(qint64 count) const
{
    // Unlike the merge and split filters, this one is translated and uses the same words as
    // navEmail().
    if (isIndonesian())
        return QStringLiteral("Kirim Email (") + QString::number(count) + QStringLiteral(")");
    return QStringLiteral("Send Email (") + QString::number(count) + QStringLiteral(")");
}

QString AppStrings::splitFilterCount(qint64 count) const
{
    // The same in both languages, like mergeFilterCount().
    return QStringLiteral("Split (") + QString::number(count) + QStringLiteral(")");
}

// Source sheet and header row (Merge, its add-sheet dialog, Split, mail merge)

QString AppStrings::bestHeaderDetectedBadge(qint64 row, qint64 columns) const
{
    // The row is printed without adding 1, so a caller that holds an index from 0 has to convert
    // it first. Row 3 with 8 columns gives "✨ Row 3 detected as Header (8 columns)".
    if (isIndonesian())
        return QStringLiteral("✨ Baris ") + QString::number(row) + QStringLiteral(" terdeteksi sebagai Header (")
               + QString::number(columns) + QStringLiteral(" kolom)");
    return QStringLiteral("✨ Row ") + QString::number(row) + QStringLiteral(" detected as Header (")
           + QString::number(columns) + QStringLiteral(" columns)");
}

QString AppStrings::headerValidBadge(qint64 columns) const
{
    // The check mark and the word "Valid" are fixed, so the caller must have judged the header
    // before asking for this text.
    if (isIndonesian())
        return QStringLiteral("✅ Header Valid (") + QString::number(columns) + QStringLiteral(" Kolom)");
    return QStringLiteral("✅ Valid Header (") + QString::number(columns) + QStringLiteral(" Columns)");
}

QString AppStrings::headerRowDiffersFromDetected(qint64 fieldRow, qint64 detectedRow) const
{
    // Does not compare the two numbers; equal ones would still be described as different, so the
    // caller tests that first. 5 and 3 give "The header is set to Row 5, while detection found the
    // table headers at Row 3."
    if (isIndonesian())
        return QStringLiteral("Header diisi Baris ") + QString::number(fieldRow)
               + QStringLiteral(", sedangkan deteksi menemukan header tabel di Baris ") + QString::number(detectedRow)
               + QStringLiteral(".");
    return QStringLiteral("The header is set to Row ") + QString::number(fieldRow)
           + QStringLiteral(", while detection found the table headers at Row ") + QString::number(detectedRow)
           + QStringLiteral(".");
}

QString AppStrings::manageFilesBadge(qint64 count) const
{
    if (isIndonesian())
        return QStringLiteral("Kelola Berkas (") + QString::number(count) + QStringLiteral(")");
    return QStringLiteral("Manage Files (") + QString::number(count) + QStringLiteral(")");
}

QString AppStrings::row1LooksEmptyOrBanner(qint64 row) const
{
    // "Row 1" is written into the sentence and only the detected row varies. This fits the case
    // where row 1 was looked at and the headers lie further down; headerRowDiffersFromDetected()
    // names both rows.
    if (isIndonesian())
        return QStringLiteral("Baris 1 terindikasi kosong atau judul laporan. Header tabel terdeteksi di Baris ")
               + QString::number(row) + QStringLiteral(".");
    return QStringLiteral("Row 1 appears empty or a title banner. Table headers detected at Row ")
           + QString::number(row) + QStringLiteral(".");
}

QString AppStrings::rowCountBadge(qint64 rows) const
{
    if (isIndonesian())
        return QStringLiteral("(") + QString::number(rows) + QStringLiteral(" baris)");
    return QStringLiteral("(") + QString::number(rows) + QStringLiteral(" rows)");
}

QString AppStrings::sheetCountBadge(qint64 sheets) const
{
    // "sheet" is lower case in both languages here, whereas the file manager texts write "Sheet".
    if (isIndonesian())
        return QStringLiteral("(") + QString::number(sheets) + QStringLiteral(" sheet)");
    return QStringLiteral("(") + QString::number(sheets) + QStringLiteral(" sheets)");
}

QString AppStrings::useRowAsHeader(qint64 row) const
{
    // Reads as the answer to the two detection sentences above, so it should be given the detected
    // row, not the one in the field.
    if (isIndonesian())
        return QStringLiteral("Gunakan Baris ") + QString::number(row);
    return QStringLiteral("Use Row ") + QString::number(row);
}

// Status words (History page, mail merge)

QString AppStrings::statusFailed() const
{
    // The word changes with the language, so it is for display: a stored or compared status needs
    // a value of its own.
    return isIndonesian() ? QStringLiteral("Gagal") : QStringLiteral("Failed");
}

QString AppStrings::statusSuccess() const
{
    return isIndonesian() ? QStringLiteral("Sukses") : QStringLiteral("Success");
}

// Source texts (Split page, certificate generator)

QString AppStrings::headerRowInputLabel() const
{
    return isIndonesian() ? QStringLiteral("Baris Header") : QStringLiteral("Header Row");
}

QString AppStrings::selectSourceSheetLabel() const
{
    return isIndonesian() ? QStringLiteral("Pilih Sheet") : QStringLiteral("Select Sheet");
}

} // namespace vorda
