/*
 * Supplies the user-visible text for merging spreadsheets: the merge page, the add-sheet dialog
 * and the join setup panel. Callers ask for one string at a time, and where the wording differs by
 * language the method tests isIndonesian() and returns the Indonesian text, or English in every
 * other case. The choice is made again on each call and nothing is stored here, so text already on
 * screen has to be requested again after a language change. Methods with parameters place numbers
 * or names into the sentence exactly as given. No call depends on an earlier one.
 */
#include "core/localization/app_strings.h"

namespace vorda {

// Merge page

QString AppStrings::addSheet() const
{
    // noSheetsSelectedSubtitle() quotes this label word for word in both languages, so a new
    // wording here has to be repeated there or the hint points to a button name that no longer
    // exists.
    return isIndonesian() ? QStringLiteral("Tambah Sheet") : QStringLiteral("Add Sheet");
}

QString AppStrings::addSourceFileColumn() const
{
    // The name in parentheses is identical in both languages, so it reads as a fixed column name
    // rather than as translatable wording. addSourceSheetColumn() follows the same pattern.
    return isIndonesian() ? QStringLiteral("Tambahkan Kolom Sumber Berkas (Source_File)")
                          : QStringLiteral("Add Source File Column (Source_File)");
}

QString AppStrings::addSourceSheetColumn() const
{
    return isIndonesian() ? QStringLiteral("Tambahkan Kolom Sumber Sheet (Source_Sheet)")
                          : QStringLiteral("Add Source Sheet Column (Source_Sheet)");
}

QString AppStrings::advancedOptionsTitle() const
{
    return isIndonesian() ? QStringLiteral("Pengaturan Tambahan") : QStringLiteral("Additional Settings");
}

// The file name is put between double quotes without escaping or shortening, and the count follows
// in parentheses. With "a.xlsx" and 3 the English result is: + All Sheets in "a.xlsx" (3).
QString AppStrings::allSheetsInFile(const QString& fileName, qint64 count) const
{
    if (isIndonesian())
        return QStringLiteral("+ Semua Sheet di \"") + fileName + QStringLiteral("\" (") + QString::number(count)
               + QStringLiteral(")");
    return QStringLiteral("+ All Sheets in \"") + fileName + QStringLiteral("\" (") + QString::number(count)
           + QStringLiteral(")");
}

QString AppStrings::appendPreviewNote() const
{
    // The figure 5 and the sheet numbers are typed into the sentence, not passed in. If the
    // preview shows a different number of rows, both language versions must be edited, in two
    // places each.
    return isIndonesian() ? QStringLiteral("Menampilkan pratinjau 5 baris pertama dari Sheet 1 dan 5 baris pertama dari Sheet 2 dengan pembeda warna baris.")
                          : QStringLiteral("Displaying preview of first 5 rows from Sheet 1 and first 5 rows from Sheet 2 with distinct row colors.");
}

QString AppStrings::autoRemoveDuplicates() const
{
    return isIndonesian() ? QStringLiteral("Hapus Baris Duplikat Secara Otomatis")
                          : QStringLiteral("Automatically Remove Duplicate Rows");
}

QString AppStrings::batchConsolidationDesc() const
{
    return isIndonesian() ? QStringLiteral("Gabungkan seluruh berkas laporan cabang atau seluruh sheet bulanan di Berkas menjadi 1 master data dengan 1 klik.")
                          : QStringLiteral("Combine all branch report files or monthly sheets from Files into 1 master dataset with 1 click.");
}

QString AppStrings::batchConsolidationHeader() const
{
    return isIndonesian() ? QStringLiteral("Konsolidasi Batch Seluruh Sheet / Berkas Sekaligus")
                          : QStringLiteral("Batch Consolidate All Sheets / Files at Once");
}

QString AppStrings::clearSources() const
{
    return isIndonesian() ? QStringLiteral("Kosongkan") : QStringLiteral("Clear All");
}

// Counts columns present in every sheet, while uniqueColumnsCount() words the remainder that a
// union adds. QString::number() writes plain digits without grouping, so 1200 gives "1200 Common
// Columns (All Sheets)".
QString AppStrings::commonColumnsCount(qint64 count) const
{
    if (isIndonesian())
        return QString::number(count) + QStringLiteral(" Kolom Sama (Semua Sheet)");
    return QString::number(count) + QStringLiteral(" Common Columns (All Sheets)");
}

QString AppStrings::currentlySelectedSheetsInfo(qint64 count) const
{
    if (isIndonesian())
        return QStringLiteral("Saat ini terpilih ") + QString::number(count)
               + QStringLiteral(" sheet untuk dikonsolidasikan.");
    return QStringLiteral("Currently ") + QString::number(count)
           + QStringLiteral(" sheets selected for consolidation.");
}

QString AppStrings::destinationCardHeader() const
{
    // The ampersand is single. Qt controls that parse mnemonics, such as buttons and menus, expect
    // a literal one as a doubled ampersand, so a caller using this text there must double it
    // first.
    return isIndonesian() ? QStringLiteral("Format & Tempat Penyimpanan Hasil Merge")
                          : QStringLiteral("Merge Result Format & Destination");
}

QString AppStrings::dragDropMergeOverlay() const
{
    return isIndonesian() ? QStringLiteral("Lepaskan berkas Excel / CSV di sini untuk langsung digabungkan")
                          : QStringLiteral("Drop Excel / CSV files here to merge directly");
}

QString AppStrings::duplicateRuleLabel() const
{
    // The colon and the trailing space belong to the text in both languages, so a value placed
    // directly after it needs no separator of its own.
    return isIndonesian() ? QStringLiteral("Aturan Simpan Duplikat: ") : QStringLiteral("Duplicate Retention Rule: ");
}

// The minimum of 2 is part of the wording and is not checked here. The caller decides when the
// message applies, and "readable" means that sources reported by mergeSourcesUnreadable() should
// not count towards it.
QString AppStrings::mergeNeedsTwoSheets() const
{
    if (isIndonesian())
        return QStringLiteral("Pilih minimal 2 sheet yang dapat dibaca untuk digabungkan.");
    return QStringLiteral("Select at least 2 readable sheets to merge.");
}

// Asks for one key per side, so it suits the join mode, where Sheet 1 and Sheet 2 have separate
// roles.
QString AppStrings::mergeNeedsKeyColumns() const
{
    if (isIndonesian())
        return QStringLiteral("Pilih Kolom Kunci (Primary Key) untuk Sheet 1 dan Sheet 2.");
    return QStringLiteral("Choose the key column (Primary Key) of Sheet 1 and Sheet 2.");
}

QString AppStrings::mergeSourcesLoading() const
{
    if (isIndonesian())
        return QStringLiteral("Sheet sumber sedang dibaca...");
    return QStringLiteral("The source sheets are being read...");
}

// Expects names already joined into one display string, because no separator is inserted here. An
// empty argument leaves just the label with its colon and trailing space.
QString AppStrings::mergeSourcesUnreadable(const QString& names) const
{
    if (isIndonesian())
        return QStringLiteral("Sumber tidak dapat dibaca: ") + names;
    return QStringLiteral("Sources that cannot be read: ") + names;
}

QString AppStrings::executeJoin() const
{
    return isIndonesian() ? QStringLiteral("Jalankan Relasi / VLOOKUP Join")
                          : QStringLiteral("Execute Relation / VLOOKUP Join");
}

// The count sits inside the button text, so the string must be requested again whenever the
// selection changes. For 4 the English text is "Merge (4 Sheets) Now".
QString AppStrings::executeMergeCount(qint64 count) const
{
    if (isIndonesian())
        return QStringLiteral("Gabungkan (") + QString::number(count) + QStringLiteral(" Sheet) Sekarang");
    return QStringLiteral("Merge (") + QString::number(count) + QStringLiteral(" Sheets) Now");
}

QString AppStrings::fileDropdownLabel() const
{
    return isIndonesian() ? QStringLiteral("Berkas Excel / CSV") : QStringLiteral("Excel / CSV File");
}

// Prints the row exactly as passed, with no offset. A caller holding a zero-based index must add 1
// first, since index 0 would otherwise be shown as "Header Row: 0".
QString AppStrings::headerRowLabel(qint64 row) const
{
    if (isIndonesian())
        return QStringLiteral("Baris Header: ") + QString::number(row);
    return QStringLiteral("Header Row: ") + QString::number(row);
}

// The name is appended bare, unlike allSheetsInFile(), which wraps it in quotes.
QString AppStrings::insertSheetTo(const QString& fileName) const
{
    if (isIndonesian())
        return QStringLiteral("Sisipkan Sheet Baru ke: ") + fileName;
    return QStringLiteral("Insert New Sheet into: ") + fileName;
}

QString AppStrings::joinPreviewNote() const
{
    // The colour is named in words only. Changing the highlight used for columns taken from Sheet
    // 2 means changing this sentence in both languages too.
    return isIndonesian() ? QStringLiteral("Kolom berlatar hijau muda merupakan data hasil relasi yang ditarik dari Sheet 2.")
                          : QStringLiteral("Light green columns represent relational data retrieved from Sheet 2.");
}

QString AppStrings::keepFirst() const
{
    // The Indonesian text keeps the English term in parentheses, as keepLast() does, so the two
    // choices stay recognisable as a pair.
    return isIndonesian() ? QStringLiteral("Simpan Pertama (Keep First)") : QStringLiteral("Keep First");
}

QString AppStrings::keepLast() const
{
    return isIndonesian() ? QStringLiteral("Simpan Terakhir (Keep Last)") : QStringLiteral("Keep Last");
}

QString AppStrings::keyColumnLabel() const
{
    return isIndonesian() ? QStringLiteral("Kolom Kunci (Primary Key)") : QStringLiteral("Primary Key Column");
}

QString AppStrings::livePreviewHeader() const
{
    return isIndonesian() ? QStringLiteral("Live Preview Hasil Penggabungan Data")
                          : QStringLiteral("Live Preview of Merged Data");
}

// All three parameters are qint64, so the compiler cannot catch swapped arguments. The order is
// result rows, result columns, then rows read from the sources: 120, 8, 150 gives "Total: 120 rows
// • 8 cols (from 150 source rows)".
QString AppStrings::livePreviewStats(qint64 rows, qint64 columns, qint64 sourceRows) const
{
    if (isIndonesian())
        return QStringLiteral("Total: ") + QString::number(rows) + QStringLiteral(" baris • ")
               + QString::number(columns) + QStringLiteral(" kolom (dari ") + QString::number(sourceRows)
               + QStringLiteral(" baris sumber)");
    return QStringLiteral("Total: ") + QString::number(rows) + QStringLiteral(" rows • ") + QString::number(columns)
           + QStringLiteral(" cols (from ") + QString::number(sourceRows) + QStringLiteral(" source rows)");
}

QString AppStrings::mergeSubtitle() const
{
    return isIndonesian() ? QStringLiteral("Gabungkan banyak sheet, tumpuk baris (append), atau lakukan relasi VLOOKUP antar sheet dengan mudah.")
                          : QStringLiteral("Merge multiple sheets, append rows, or perform relational VLOOKUP joins across sheets easily.");
}

QString AppStrings::mergedSheetsListHeader(qint64 count) const
{
    if (isIndonesian())
        return QStringLiteral("Daftar Sheet yang Digabungkan (") + QString::number(count)
               + QStringLiteral(" Sheet Dipilih)");
    return QStringLiteral("Merged Sheets List (") + QString::number(count) + QStringLiteral(" Sheets Selected)");
}

QString AppStrings::modeAppendSubtitle() const
{
    // There is no language test, so both languages show this English phrase. modeJoinSubtitle()
    // does the same, while modeBatchSubtitle() is translated.
    return QStringLiteral("Multi-Sheet Vertical Union");
}

QString AppStrings::modeAppendTitle() const
{
    // The leading number is part of the title. Append is 1, join is 2 and batch is 3, so
    // reordering the modes on screen means renumbering all three titles in both languages.
    return isIndonesian() ? QStringLiteral("1. Tumpuk Baris (Append)") : QStringLiteral("1. Append Rows (Vertical)");
}

QString AppStrings::modeBatchSubtitle() const
{
    return isIndonesian() ? QStringLiteral("Semua Berkas & Sheet Sekaligus")
                          : QStringLiteral("All Files & Sheets at Once");
}

QString AppStrings::modeBatchTitle() const
{
    return isIndonesian() ? QStringLiteral("3. Konsolidasi Batch") : QStringLiteral("3. Batch Consolidation");
}

QString AppStrings::modeJoinSubtitle() const
{
    return QStringLiteral("Horizontal Join on Primary Key");
}

QString AppStrings::modeJoinTitle() const
{
    return isIndonesian() ? QStringLiteral("2. Relasi / VLOOKUP (Join)")
                          : QStringLiteral("2. Relation / VLOOKUP (Join)");
}

QString AppStrings::newCsvOption() const
{
    return isIndonesian() ? QStringLiteral("Buat Berkas CSV Baru (.csv)")
                          : QStringLiteral("Create New CSV File (.csv)");
}

QString AppStrings::newExcelOption() const
{
    return isIndonesian() ? QStringLiteral("Buat Berkas Excel Baru (.xlsx)")
                          : QStringLiteral("Create New Excel File (.xlsx)");
}

QString AppStrings::noSheetsSelectedSubtitle() const
{
    // The quoted words repeat the text of addSheet() by hand instead of calling it, and "above"
    // assumes that button is placed higher on the page than this hint.
    return isIndonesian() ? QStringLiteral("Klik \"Tambah Sheet\" di atas untuk memilih sheet yang ingin Anda tumpuk.")
                          : QStringLiteral("Click \"Add Sheet\" above to select sheets to append.");
}

QString AppStrings::noSheetsSelectedTitle() const
{
    return isIndonesian() ? QStringLiteral("Belum ada sheet yang dipilih untuk digabungkan.")
                          : QStringLiteral("No sheets selected for merging yet.");
}

QString AppStrings::openMergeResultInEditor() const
{
    return isIndonesian() ? QStringLiteral("Buka Hasil Merge di Editor Excel")
                          : QStringLiteral("Open Merge Result in Excel Editor");
}

QString AppStrings::outputFileNameLabel() const
{
    return isIndonesian() ? QStringLiteral("Nama Berkas Output") : QStringLiteral("Output File Name");
}

QString AppStrings::pickFolder() const
{
    return isIndonesian() ? QStringLiteral("Pilih Folder") : QStringLiteral("Select Folder");
}

QString AppStrings::processingMerge() const
{
    return isIndonesian() ? QStringLiteral("Sedang Memproses Penggabungan...")
                          : QStringLiteral("Processing Merge Operation...");
}

// Takes sheets first and rows second, both qint64, so a swap would compile unnoticed. The row
// figure is worded as an estimate: 3 and 1200 give "3 Sheets • Est. 1200 Rows".
QString AppStrings::readyToMergeSummary(qint64 sheets, qint64 rows) const
{
    if (isIndonesian())
        return QString::number(sheets) + QStringLiteral(" Sheet • Estimasi ") + QString::number(rows)
               + QStringLiteral(" Baris");
    // The bullet is not ASCII, so the compiler must read this source in the encoding it is saved
    // in, or the separator comes out garbled.
    return QString::number(sheets) + QStringLiteral(" Sheets • Est. ") + QString::number(rows)
           + QStringLiteral(" Rows");
}

QString AppStrings::removeSheetTooltip() const
{
    return isIndonesian() ? QStringLiteral("Hapus dari daftar merge") : QStringLiteral("Remove from merge list");
}

QString AppStrings::resetSelection() const
{
    return isIndonesian() ? QStringLiteral("Reset Pilihan") : QStringLiteral("Reset Selection");
}

// The count covers sheets across all files, whereas allSheetsInFile() words the same choice for a
// single file.
QString AppStrings::selectAllSheetsInWorkspace(qint64 count) const
{
    if (isIndonesian())
        return QStringLiteral("Pilih Semua Sheet di Seluruh Berkas (") + QString::number(count)
               + QStringLiteral(" Sheet)");
    return QStringLiteral("Select All Sheets in All Files (") + QString::number(count) + QStringLiteral(" Sheets)");
}

QString AppStrings::selectExcelFileHint() const
{
    return isIndonesian() ? QStringLiteral("Pilih Berkas Excel / CSV...")
                          : QStringLiteral("Select Excel / CSV File...");
}

QString AppStrings::selectKeyColumnHint() const
{
    // The sample keys differ on purpose of language: ID/NIK in Indonesian and ID/Code in English.
    // Keep them as separate examples rather than translating one from the other.
    return isIndonesian() ? QStringLiteral("Pilih Kolom Kunci (ID/NIK/...)")
                          : QStringLiteral("Select Key Column (ID/Code/...)");
}

QString AppStrings::targetFileOutputLabel() const
{
    return isIndonesian() ? QStringLiteral("Target Berkas Output") : QStringLiteral("Target Output File");
}

QString AppStrings::targetSheetNameLabel() const
{
    return isIndonesian() ? QStringLiteral("Nama Sheet Hasil") : QStringLiteral("Result Sheet Name");
}

QString AppStrings::uniqueColumnsCount(qint64 count) const
{
    if (isIndonesian())
        return QString::number(count) + QStringLiteral(" Kolom Tambahan (Union)");
    return QString::number(count) + QStringLiteral(" Extra Columns (Union)");
}

QString AppStrings::visualHeaderComparatorTitle() const
{
    return isIndonesian() ? QStringLiteral("Pratinjau Struktur Kolom Gabungan")
                          : QStringLiteral("Combined Columns Structure Preview");
}

// Merge: add-sheet dialog

QString AppStrings::addButton() const
{
    return isIndonesian() ? QStringLiteral("Tambahkan") : QStringLiteral("Add");
}

// Carries the number of sheets about to be added, so 3 gives "Add 3 Sheets". addButton() is the
// variant without a number.
QString AppStrings::addNSheets(qint64 count) const
{
    if (isIndonesian())
        return QStringLiteral("Tambahkan ") + QString::number(count) + QStringLiteral(" Sheet");
    return QStringLiteral("Add ") + QString::number(count) + QStringLiteral(" Sheets");
}

QString AppStrings::addSheetDialogTitle() const
{
    return isIndonesian() ? QStringLiteral("Tambah Sheet ke Daftar Merge") : QStringLiteral("Add Sheet to Merge List");
}

QString AppStrings::cancel() const
{
    return isIndonesian() ? QStringLiteral("Batal") : QStringLiteral("Cancel");
}

QString AppStrings::deselectAllSheets() const
{
    return isIndonesian() ? QStringLiteral("Batal Pilih Semua") : QStringLiteral("Deselect All");
}

QString AppStrings::selectAllSheets() const
{
    return isIndonesian() ? QStringLiteral("Pilih Semua Sheet") : QStringLiteral("Select All Sheets");
}

QString AppStrings::stepHeaderRow() const
{
    // This is the last of three numbered steps, although it is defined first: stepSelectFile() is
    // 1 and stepSelectSheet() is 2. The numbers are typed into each string, so adding or moving a
    // step touches all of them.
    return isIndonesian() ? QStringLiteral("3. Header ada di Baris") : QStringLiteral("3. Header Row Number");
}

QString AppStrings::stepSelectFile() const
{
    return isIndonesian() ? QStringLiteral("1. Pilih Berkas Excel / CSV")
                          : QStringLiteral("1. Select Excel / CSV File");
}

QString AppStrings::stepSelectSheet() const
{
    return isIndonesian() ? QStringLiteral("2. Pilih Sheet") : QStringLiteral("2. Select Sheet");
}

// Merge: join setup panel

QString AppStrings::antiJoinDesc() const
{
    // The four join descriptions differ in which rows they promise. With keys 1, 2, 3 in Sheet 1
    // and 2, 3, 4 in Sheet 2, this one describes key 1, the inner join 2 and 3, the left join 1 to
    // 3, and the full outer join 1 to 4.
    return isIndonesian() ? QStringLiteral("Baris Sheet 1 yang TIDAK ADA di Sheet 2")
                          : QStringLiteral("Sheet 1 rows that DO NOT exist in Sheet 2");
}

QString AppStrings::antiJoinTitle() const
{
    return QStringLiteral("Anti-Join (Audit)");
}

// Expects a whole percentage and neither scales nor limits it: 87 gives "Match 87%". A ratio such
// as 0.87 would be cut to 0 by the conversion to qint64.
QString AppStrings::autoMatchScoreBadge(qint64 percent) const
{
    if (isIndonesian())
        return QStringLiteral("Kecocokan ") + QString::number(percent) + QStringLiteral("%");
    return QStringLiteral("Match ") + QString::number(percent) + QStringLiteral("%");
}

QString AppStrings::fullOuterJoinDesc() const
{
    return isIndonesian() ? QStringLiteral("Gabungkan seluruh baris dari kedua sheet")
                          : QStringLiteral("Combine all rows from both sheets");
}

QString AppStrings::fullOuterJoinTitle() const
{
    // Join type titles are the same in both languages, and the translated description beside each
    // one carries the explanation.
    return QStringLiteral("Full Outer Join");
}

QString AppStrings::innerJoinDesc() const
{
    return isIndonesian() ? QStringLiteral("Hanya baris yang kuncinya cocok di kedua sheet")
                          : QStringLiteral("Only rows with matching keys in both sheets");
}

QString AppStrings::innerJoinTitle() const
{
    return QStringLiteral("Inner Join");
}

QString AppStrings::joinSettingsHeader() const
{
    return isIndonesian() ? QStringLiteral("Pengaturan Relasi & VLOOKUP (Horizontal Join)")
                          : QStringLiteral("Relation & VLOOKUP Settings (Horizontal Join)");
}

QString AppStrings::joinTypeTitle() const
{
    return isIndonesian() ? QStringLiteral("Tipe Relasi Penggabungan :") : QStringLiteral("Merge Relation Type :");
}

QString AppStrings::leftJoinDesc() const
{
    return isIndonesian() ? QStringLiteral("Semua baris Sheet 1 tetap ada + kolom Sheet 2")
                          : QStringLiteral("All Sheet 1 rows preserved + Sheet 2 columns");
}

QString AppStrings::leftJoinTitle() const
{
    return QStringLiteral("Left Join (VLOOKUP)");
}

QString AppStrings::lookupTableBadge() const
{
    // This badge and primaryTableBadge() fix the terms "Sheet 2" and "Sheet 1" that the join
    // descriptions, the key column message and the preview note rely on. Renaming a badge means
    // updating those sentences as well.
    return QStringLiteral("Sheet 2");
}

QString AppStrings::lookupTableTitle() const
{
    return isIndonesian() ? QStringLiteral("Tabel Lookup (Sheet Referensi)")
                          : QStringLiteral("Lookup Table (Reference Sheet)");
}

QString AppStrings::primaryTableBadge() const
{
    return QStringLiteral("Sheet 1");
}

QString AppStrings::primaryTableTitle() const
{
    return isIndonesian() ? QStringLiteral("Tabel Utama (Sheet Kiri)") : QStringLiteral("Primary Table (Left Sheet)");
}

QString AppStrings::selectColumnsFromSheet2() const
{
    // Refers to the right-hand sheet by its badge and to the left-hand one by its table title, so
    // it has to stay in step with lookupTableBadge() and primaryTableTitle().
    return isIndonesian() ? QStringLiteral("Pilih Kolom dari Sheet 2 yang Ingin Ditambahkan ke Tabel Utama :")
                          : QStringLiteral("Select Columns from Sheet 2 to Append to Primary Table :");
}

QString AppStrings::swapSheetsTooltip() const
{
    // The names here are roles, not particular sheets. After a swap the same text still fits,
    // because whichever sheet is on the left is the main one.
    return isIndonesian() ? QStringLiteral("Tukar Posisi Sheet Utama ⇄ Sheet Referensi")
                          : QStringLiteral("Swap Main Sheet ⇄ Reference Sheet");
}

} // namespace vorda
