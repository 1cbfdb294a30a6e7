/*
 * Words the controls, hints and notes for splitting a table by category, by row count or by sheet.
 * Each method asks isIndonesian() at the time of the call; Indonesian gets its own wording and any
 * other language gets the English one. Fixed texts choose between two literals, while texts with a
 * number are joined from pieces in a separate branch per language. Nothing is kept between calls,
 * so a string already handed out does not follow a later language change and has to be asked for
 * again.
 */
#include "core/localization/app_strings.h"

namespace vorda {

// Split page

QString AppStrings::allColumns() const
{
    // Both sides are QStringLiteral, so the conditional has a single type and the characters sit
    // in the program's constant data; returning one copies no text. The other fixed texts work the
    // same way.
    return isIndonesian() ? QStringLiteral("Semua Kolom") : QStringLiteral("All Columns");
}

QString AppStrings::analyzingHeader() const
{
    return isIndonesian() ? QStringLiteral("Menganalisis baris header...")
                          : QStringLiteral("Analyzing header rows...");
}

QString AppStrings::archiveOrMasterFileNameLabel() const
{
    return isIndonesian() ? QStringLiteral("Nama Berkas Arsip / Master")
                          : QStringLiteral("Archive / Master File Name");
}

// The noun brings its own leading space: 1200 gives "1200 baris" or "1200 rows". QString::number()
// ignores the locale and adds no thousands separators, so the digits look alike in both languages.
QString AppStrings::categoryRowCount(qint64 rows) const
{
    if (isIndonesian())
        return QString::number(rows) + QStringLiteral(" baris");
    return QString::number(rows) + QStringLiteral(" rows");
}

// percent arrives as finished text, so rounding and the decimal sign are up to the caller. The %
// sign is added here and must not be in the argument: 250 and "12.5" give "250 data rows (12.5%)".
QString AppStrings::categoryRowPercent(qint64 rows, const QString& percent) const
{
    if (isIndonesian())
        return QString::number(rows) + QStringLiteral(" baris data (") + percent + QStringLiteral("%)");
    return QString::number(rows) + QStringLiteral(" data rows (") + percent + QStringLiteral("%)");
}

QString AppStrings::categorySplitHeader() const
{
    return isIndonesian() ? QStringLiteral("Pengaturan Pemecahan Berdasarkan Kolom Kategori")
                          : QStringLiteral("Category Column Splitting Settings");
}

QString AppStrings::columnSelectionTitle() const
{
    return isIndonesian() ? QStringLiteral("Pilih Kolom Output & Pembersihan Data")
                          : QStringLiteral("Select Output Columns & Data Cleaning");
}

QString AppStrings::customRowsPerFileLabel() const
{
    return isIndonesian() ? QStringLiteral("Batas Baris per Berkas (Custom)")
                          : QStringLiteral("Row Limit per File (Custom)");
}

QString AppStrings::deselectAll() const
{
    return isIndonesian() ? QStringLiteral("Kosongkan") : QStringLiteral("Deselect All");
}

// The number stands inside the sentence, so each language has a piece before and after it: 4 gives
// "Detected Categories List (4 Unique Categories):". The wording calls for the number of distinct
// values, not of rows.
QString AppStrings::detectedCategoriesHeader(qint64 count) const
{
    if (isIndonesian())
        return QStringLiteral("Daftar Kategori Terdeteksi (") + QString::number(count)
               + QStringLiteral(" Kategori Unik):");
    return QStringLiteral("Detected Categories List (") + QString::number(count)
           + QStringLiteral(" Unique Categories):");
}

// The reason given to the user holds only while the names of the result files carry the split
// value. A change to that naming has to change this sentence too.
QString AppStrings::dropSplitColumnSubtitle() const
{
    return isIndonesian() ? QStringLiteral("Jika dicentang, kolom pemisah tidak akan dimasukkan ke tabel hasil karena sudah terwakili di nama berkas.")
                          : QStringLiteral("If checked, the split column will be omitted from result tables since it is already represented in the filename.");
}

// The Indonesian label repeats the English term in brackets, as skipBlankRows() and
// splitSimulationAccordionTitle() also do; the English label has no such addition.
QString AppStrings::dropSplitColumnTitle() const
{
    return isIndonesian() ? QStringLiteral("Hilangkan Kolom Pemisah dari Data Hasil (Drop Split Column)")
                          : QStringLiteral("Drop Split Column from Result Data");
}

// The brackets set this apart from a real header name. It is display text that changes with the
// language, so it must not serve as a key for finding a column.
QString AppStrings::emptyColumnName() const
{
    return isIndonesian() ? QStringLiteral("(Kolom Kosong)") : QStringLiteral("(Empty Column)");
}

// Both arguments are qint64, so swapping them still compiles: files comes first, the row total
// second. Nothing is divided here; for 250 rows at 100 per file the caller passes 3 and 250,
// giving "Estimated: Generating 3 Files (from 250 total rows)".
QString AppStrings::estimatedFilesResult(qint64 files, qint64 totalRows) const
{
    if (isIndonesian())
        return QStringLiteral("Estimasi: Menghasilkan ") + QString::number(files) + QStringLiteral(" Berkas (dari ")
               + QString::number(totalRows) + QStringLiteral(" baris total)");
    return QStringLiteral("Estimated: Generating ") + QString::number(files) + QStringLiteral(" Files (from ")
           + QString::number(totalRows) + QStringLiteral(" total rows)");
}

// Despite the name, rows is the limit per file and not the number of chunks: 5000 gives "Split
// into Chunks (5000 rows/file)".
QString AppStrings::executeChunkCount(qint64 rows) const
{
    if (isIndonesian())
        return QStringLiteral("Pecah Menjadi Chunks (") + QString::number(rows) + QStringLiteral(" baris/berkas)");
    return QStringLiteral("Split into Chunks (") + QString::number(rows) + QStringLiteral(" rows/file)");
}

// The caller chooses between this and executeExtractSheets(), which prints any count unchecked.
// The minimum of 2 is written into the text here and in selectMinTwoSheetsWarning(),
// singleSheetWorkbookDisabled() and singleSheetWorkbookWarningDesc(), so a new minimum means
// editing all four in both languages.
QString AppStrings::executeExtractMinTwoSheets() const
{
    return isIndonesian() ? QStringLiteral("Pilih Minimal 2 Sheet untuk Dipecah")
                          : QStringLiteral("Select at least 2 sheets to split");
}

QString AppStrings::executeExtractSheets(qint64 count) const
{
    if (isIndonesian())
        return QStringLiteral("Ekstrak (") + QString::number(count) + QStringLiteral(" Sheet) Menjadi Berkas Mandiri");
    return QStringLiteral("Extract (") + QString::number(count) + QStringLiteral(" Sheets) to Standalone Files");
}

QString AppStrings::executeSplitCategories(qint64 count) const
{
    if (isIndonesian())
        return QStringLiteral("Pecah Data (") + QString::number(count) + QStringLiteral(" Kategori) Sekarang");
    return QStringLiteral("Split Data (") + QString::number(count) + QStringLiteral(" Categories) Now");
}

QString AppStrings::extractWorkbookSheetsDesc() const
{
    return isIndonesian() ? QStringLiteral("Setiap sheet di dalam berkas Excel ini akan diekspor menjadi 1 berkas Excel (.xlsx) atau CSV (.csv) tersendiri.")
                          : QStringLiteral("Each sheet in this Excel file will be exported into an individual Excel (.xlsx) or CSV (.csv) file.");
}

QString AppStrings::extractWorkbookSheetsHeader() const
{
    return isIndonesian() ? QStringLiteral("Ekstrak Seluruh Sheet Menjadi Berkas Mandiri")
                          : QStringLiteral("Extract All Sheets into Standalone Files");
}

QString AppStrings::filePrefixLabel() const
{
    return isIndonesian() ? QStringLiteral("Prefix Nama Berkas") : QStringLiteral("File Name Prefix");
}

QString AppStrings::modeCategorySplitSubtitle() const
{
    return isIndonesian() ? QStringLiteral("Berdasarkan Nilai Kolom") : QStringLiteral("Based on Column Values");
}

// The leading "1." is part of the text, as are the "2." and "3." of modeRowCountSplitTitle() and
// modeWorkbookSplitTitle(). Showing the modes in another order would put the numbers out of
// sequence.
QString AppStrings::modeCategorySplitTitle() const
{
    return isIndonesian() ? QStringLiteral("1. Pecah per Kategori") : QStringLiteral("1. Split by Category");
}

// N is a plain letter here, not a slot for a number. The actual limit is worded by
// executeChunkCount() and splitSimulationRowCountNote().
QString AppStrings::modeRowCountSplitSubtitle() const
{
    return isIndonesian() ? QStringLiteral("Bagi per N Baris / Chunk") : QStringLiteral("Split per N Rows / Chunk");
}

QString AppStrings::modeRowCountSplitTitle() const
{
    return isIndonesian() ? QStringLiteral("2. Potong per Baris") : QStringLiteral("2. Split by Row Count");
}

QString AppStrings::modeWorkbookSplitSubtitle() const
{
    return isIndonesian() ? QStringLiteral("Ekstrak Sheet Jadi Berkas Terpisah")
                          : QStringLiteral("Extract Sheets to Separate Files");
}

// singleSheetWorkbookWarningDesc() quotes this title and those of the other two modes without
// their numbers, so renaming a mode means changing the quotation there as well, in each language.
QString AppStrings::modeWorkbookSplitTitle() const
{
    return isIndonesian() ? QStringLiteral("3. Pecah Sheet Workbook") : QStringLiteral("3. Split Workbook Sheets");
}

// Speaks of merging and VLOOKUP, not of splitting, so an edit made with only the split page in
// mind would be wrong. The menu name, "Berkas" or "Files", also appears in openFileMenuUpload()
// and has to match it.
QString AppStrings::noExcelFilesUploadedSubtitle() const
{
    return isIndonesian() ? QStringLiteral("Untuk melakukan penggabungan (merge) data atau VLOOKUP, silakan upload berkas Excel atau CSV Anda terlebih dahulu di menu Berkas.")
                          : QStringLiteral("To merge data or perform VLOOKUP joins, please upload your Excel or CSV files first in the Files menu.");
}

QString AppStrings::noExcelFilesUploadedTitle() const
{
    return isIndonesian() ? QStringLiteral("Belum Ada Berkas Excel yang Diunggah")
                          : QStringLiteral("No Excel Files Uploaded Yet");
}

QString AppStrings::onlyOneColumn() const
{
    return isIndonesian() ? QStringLiteral("(Hanya 1 Kolom Utama)") : QStringLiteral("(Single Primary Column Only)");
}

QString AppStrings::openEditor() const
{
    return isIndonesian() ? QStringLiteral("Buka Editor") : QStringLiteral("Open Editor");
}

QString AppStrings::openFileMenuUpload() const
{
    return isIndonesian() ? QStringLiteral("Buka Menu Berkas & Upload Excel")
                          : QStringLiteral("Open Files Menu & Upload Excel");
}

QString AppStrings::openSplitResultInEditor() const
{
    return isIndonesian() ? QStringLiteral("Buka Hasil Split di Editor Excel")
                          : QStringLiteral("Open Split Result in Excel Editor");
}

QString AppStrings::outputFolderLabel() const
{
    return isIndonesian() ? QStringLiteral("Folder Penyimpanan") : QStringLiteral("Output Folder");
}

QString AppStrings::pickButton() const
{
    return isIndonesian() ? QStringLiteral("Pilih") : QStringLiteral("Select");
}

QString AppStrings::presetRowCapacityTitle() const
{
    return isIndonesian() ? QStringLiteral("Pilih Preset Cepat Kapasitas Baris :")
                          : QStringLiteral("Select Quick Row Capacity Preset :");
}

// 5000 gives "5000 Rows/File" with capitals, to stand alone, while executeChunkCount() writes the
// same unit in small letters within a sentence. The literals are separate, so changing one leaves
// the other as it is.
QString AppStrings::presetRowsPerFile(qint64 rows) const
{
    if (isIndonesian())
        return QString::number(rows) + QStringLiteral(" Baris/Berkas");
    return QString::number(rows) + QStringLiteral(" Rows/File");
}

QString AppStrings::primarySplitColumnHint() const
{
    return isIndonesian() ? QStringLiteral("Pilih Kolom Pemisah Utama...")
                          : QStringLiteral("Select Primary Split Column...");
}

QString AppStrings::primarySplitColumnLabel() const
{
    return isIndonesian() ? QStringLiteral("Kolom Pemisah Utama (Wajib)")
                          : QStringLiteral("Primary Split Column (Required)");
}

QString AppStrings::processingSplit() const
{
    return isIndonesian() ? QStringLiteral("Sedang Memproses Pemecahan Data...")
                          : QStringLiteral("Processing Data Splitting...");
}

// The label fixes an order: duplicates go before the rows are dealt out. With 100 rows per file,
// equal rows at positions 1 and 150 would land in different files, where a check within each file
// could not find them.
QString AppStrings::removeDuplicatesBeforeSplit() const
{
    return isIndonesian() ? QStringLiteral("Hapus Baris Duplikat Sebelum Dipecah")
                          : QStringLiteral("Remove Duplicate Rows Before Splitting");
}

// Promises the user that each chunk repeats the table header, so the text depends on the splitting
// step doing so.
QString AppStrings::rowCountChunkDesc() const
{
    return isIndonesian() ? QStringLiteral("Berkas data besar akan dipotong menjadi berkas-berkas kecil dengan kapasitas N baris per berkas. Header tabel otomatis disertakan pada setiap potongan.")
                          : QStringLiteral("Large data files will be split into smaller files with N rows capacity per file. Table headers are automatically included in each chunk.");
}

QString AppStrings::rowCountChunkHeader() const
{
    return isIndonesian() ? QStringLiteral("Pengaturan Pemotongan per Jumlah Baris (Chunking)")
                          : QStringLiteral("Row Count Chunking Settings");
}

// A bare noun without a leading space, unlike the pieces joined in categoryRowCount(). Whoever
// sets it after a number has to supply the gap.
QString AppStrings::rowsSuffix() const
{
    return isIndonesian() ? QStringLiteral("baris") : QStringLiteral("rows");
}

QString AppStrings::searchCategoryHint() const
{
    return isIndonesian() ? QStringLiteral("Cari nama kategori...") : QStringLiteral("Search category name...");
}

QString AppStrings::secondarySplitColumnHint() const
{
    return isIndonesian() ? QStringLiteral("Opsional: Kolom Kedua (Kombinasi)...")
                          : QStringLiteral("Optional: Secondary Column (Combination)...");
}

QString AppStrings::secondarySplitColumnLabel() const
{
    return isIndonesian() ? QStringLiteral("Kolom Kedua (Kombinasi Key)")
                          : QStringLiteral("Secondary Column (Composite Key)");
}

QString AppStrings::selectAll() const
{
    return isIndonesian() ? QStringLiteral("Pilih Semua") : QStringLiteral("Select All");
}

QString AppStrings::selectFileFirstHint() const
{
    return isIndonesian() ? QStringLiteral("Pilih berkas dahulu") : QStringLiteral("Select file first");
}

QString AppStrings::selectIncludedColumns() const
{
    return isIndonesian() ? QStringLiteral("Pilih Kolom yang Disertakan ke Berkas Hasil:")
                          : QStringLiteral("Select Columns to Include in Result Files:");
}

// The sign is typed directly into the source, so the compiler must read this file as UTF-8. It
// consists of two code points, the symbol and a variation selector asking for the emoji form; an
// edit that drops the second can change how it is drawn.
QString AppStrings::selectMinTwoSheetsWarning() const
{
    return isIndonesian() ? QStringLiteral("⚠️ Harap pilih minimal 2 sheet untuk dapat diekstrak menjadi berkas terpisah.")
                          : QStringLiteral("⚠️ Please select at least 2 sheets to extract into separate files.");
}

QString AppStrings::selectSheetHint() const
{
    return isIndonesian() ? QStringLiteral("Pilih Sheet...") : QStringLiteral("Select Sheet...");
}

QString AppStrings::selectSheetToEstimate() const
{
    return isIndonesian() ? QStringLiteral("Pilih sheet untuk melihat estimasi potongan berkas.")
                          : QStringLiteral("Select sheet to view chunk file estimate.");
}

// The wording asks for the sheets available, not those ticked: with 3 of 5 chosen, this text takes
// 5 while executeExtractSheets() takes 3.
QString AppStrings::selectSheetsToExtract(qint64 count) const
{
    if (isIndonesian())
        return QStringLiteral("Pilih Sheet yang Ingin Diekstrak (") + QString::number(count)
               + QStringLiteral(" Sheet Tersedia):");
    return QStringLiteral("Select Sheets to Extract (") + QString::number(count)
           + QStringLiteral(" Sheets Available):");
}

QString AppStrings::selectSourceFileHint() const
{
    return isIndonesian() ? QStringLiteral("Pilih Berkas Excel/CSV...") : QStringLiteral("Select Excel/CSV File...");
}

QString AppStrings::selectSourceFileLabel() const
{
    return isIndonesian() ? QStringLiteral("Pilih Berkas Sumber") : QStringLiteral("Select Source File");
}

QString AppStrings::separateCsvOption() const
{
    return isIndonesian() ? QStringLiteral("Folder CSV (Banyak berkas .csv terpisah di dalam folder)")
                          : QStringLiteral("CSV Folder (Multiple separate .csv files in folder)");
}

QString AppStrings::separateXlsxOption() const
{
    return isIndonesian() ? QStringLiteral("Folder Excel (Banyak berkas .xlsx terpisah di dalam folder)")
                          : QStringLiteral("Excel Folder (Multiple separate .xlsx files in folder)");
}

QString AppStrings::singleSheetWorkbookDisabled() const
{
    return isIndonesian() ? QStringLiteral("Berkas Hanya 1 Sheet (Perlu Min. 2 Sheet)")
                          : QStringLiteral("File Only Has 1 Sheet (Min. 2 Required)");
}

// The advice names CSV too, because a CSV file holds a single table and so can never offer the two
// sheets this mode needs.
QString AppStrings::singleSheetWorkbookWarningDesc() const
{
    return isIndonesian() ? QStringLiteral("Mode \"Pecah Sheet Workbook\" membutuhkan buku kerja Excel dengan minimal 2 sheet. Untuk berkas 1 sheet atau CSV, silakan gunakan mode \"Pecah per Kategori\" atau \"Potong per Baris\".")
                          : QStringLiteral("\"Split Workbook Sheets\" mode requires an Excel workbook with at least 2 sheets. For single-sheet or CSV files, please use \"Split by Category\" or \"Split by Row Count\".");
}

QString AppStrings::singleSheetWorkbookWarningTitle() const
{
    return isIndonesian() ? QStringLiteral("Berkas Hanya Memiliki 1 Sheet (Tidak Dapat Dipecah)")
                          : QStringLiteral("File Only Has 1 Sheet (Cannot Be Split)");
}

// The one output option in which the pieces become sheets of a single file. The simulation notes
// for categories and row counts say "file/sheet", which covers this case too.
QString AppStrings::singleWorkbookOption() const
{
    return isIndonesian() ? QStringLiteral("Multi-Sheet Excel (1 berkas .xlsx berisi banyak sheet)")
                          : QStringLiteral("Multi-Sheet Excel (1 .xlsx file containing multiple sheets)");
}

QString AppStrings::skipBlankRows() const
{
    return isIndonesian() ? QStringLiteral("Abaikan Baris Kosong Total (Skip Blank Rows)")
                          : QStringLiteral("Skip Completely Blank Rows");
}

QString AppStrings::smartDetectHeaderButton() const
{
    return isIndonesian() ? QStringLiteral("✨ Deteksi Baris Header") : QStringLiteral("✨ Smart Detect Header");
}

QString AppStrings::splitOutputFormatHeader() const
{
    return isIndonesian() ? QStringLiteral("Format & Tempat Penyimpanan Berkas Hasil")
                          : QStringLiteral("Split Result Format & Destination");
}

QString AppStrings::splitOutputFormatLabel() const
{
    return isIndonesian() ? QStringLiteral("Format Hasil Pemecahan") : QStringLiteral("Split Output Format");
}

QString AppStrings::splitSimulationAccordionTitle() const
{
    return isIndonesian() ? QStringLiteral("Pratinjau Simulasi Hasil Pecah Data (Live Simulation Preview)")
                          : QStringLiteral("Split Result Simulation Preview");
}

// The bulb lies outside the basic Unicode plane and takes two UTF-16 units, so size() and any
// cutting by index count it as two.
QString AppStrings::splitSimulationCategoryNote() const
{
    return isIndonesian() ? QStringLiteral("💡 Simulasi: Baris dengan warna latar yang sama akan diekstrak ke dalam satu file/sheet terpisah berdasarkan kolom kategori.")
                          : QStringLiteral("💡 Simulation: Rows with the same background color will be extracted into separate files/sheets by category.");
}

// rows is an upper limit, not the exact size of a block: at 100, a table of 250 rows forms blocks
// of 100, 100 and 50. The number ends the sentence in Indonesian but stands in brackets in
// English, so the branches share no pieces.
QString AppStrings::splitSimulationRowCountNote(qint64 rows) const
{
    if (isIndonesian())
        return QStringLiteral("💡 Simulasi: Tiap blok warna pastel mewakili 1 potongan file/sheet berkapasitas maksimal ")
               + QString::number(rows) + QStringLiteral(" baris.");
    return QStringLiteral("💡 Simulation: Each pastel color block represents 1 output file/sheet chunk (max ")
           + QString::number(rows) + QStringLiteral(" rows).");
}

// The text says the sheets are "above", so it reads correctly only when placed below them.
QString AppStrings::splitSimulationSheetsNote() const
{
    return isIndonesian() ? QStringLiteral("💡 Simulasi: Tiap sheet di atas akan diekstrak menjadi berkas independen tersendiri.")
                          : QStringLiteral("💡 Simulation: Each sheet above will be extracted into an independent file.");
}

QString AppStrings::splitSourcePickerTitle() const
{
    return isIndonesian() ? QStringLiteral("Pilih Sumber Berkas & Sheet yang Akan Dipecah")
                          : QStringLiteral("Select Source File & Sheet to Split");
}

// Sums up the three modes in the order of their numbered titles; adding, dropping or reordering a
// mode affects this sentence too.
QString AppStrings::splitSubtitle() const
{
    return isIndonesian() ? QStringLiteral("Pecah data berdasarkan nilai kategori, potong berkas raksasa menjadi beberapa baris, atau ekstrak semua sheet menjadi berkas terpisah.")
                          : QStringLiteral("Split data by category values, chunk massive files by row count, or extract sheets into standalone files.");
}

QString AppStrings::splitTitle() const
{
    return isIndonesian() ? QStringLiteral("Pemecahan Data (Davor Orezu Durar)")
                          : QStringLiteral("Data Splitting (Davor Orezu Durar)");
}

QString AppStrings::zipCsvOption() const
{
    return isIndonesian() ? QStringLiteral("ZIP CSV (Semua CSV dikemas dalam 1 berkas .ZIP arsip)")
                          : QStringLiteral("ZIP CSV (All CSVs packaged in 1 .ZIP archive)");
}

QString AppStrings::zipXlsxOption() const
{
    return isIndonesian() ? QStringLiteral("ZIP XLSX (Semua berkas Excel .xlsx dikemas dalam 1 berkas .ZIP arsip)")
                          : QStringLiteral("ZIP XLSX (All Excel .xlsx files packaged in 1 .ZIP archive)");
}

} // namespace vorda
