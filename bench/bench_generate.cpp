// Writes the benchmark data sets: workbooks through libxlsxwriter directly
// (so the figures never depend on our own writer) and the same rows as CSV.
#include <cstdio>

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include "bench.h"

namespace {

// The picks use sizeof to find the length, so a name can be added without touching makeRow. Doing
// so changes which city the rows get, but not the other columns.
const char* const kCities[] = {"Jakarta", "Bandung", "Surabaya", "Medan", "Semarang", "Makassar", "Palembang",
                               "Denpasar", "Yogyakarta", "Malang", "Bogor", "Padang", "Pontianak", "Manado"};
const char* const kCategories[] = {"Elektronik", "Pakaian", "Makanan", "Minuman", "Buku", "Mainan", "Alat Tulis",
                                   "Kesehatan"};
// The order is the column order. Both writers place their values by position and loop over a
// literal 12, so a new column means changing this list, both loops and both row writers.
const char* const kHeaders[] = {"ID", "Nama", "Kota", "Kategori", "Jumlah", "Harga", "Diskon", "Tanggal",
                                "Waktu Input", "Catatan", "Kode", "Skor"};

// A small deterministic generator so every run writes the same files.
struct Lcg {
    // The seed is fixed and each writer starts its own generator, which is why the workbook and
    // the CSV hold the same rows.
    unsigned long long state = 0x2545F4914F6CDD1DULL;
    // Advances the state modulo 2^64 through unsigned wraparound. The shift keeps the top 31 bits,
    // because the low bits of such a generator repeat after short periods.
    unsigned next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<unsigned>(state >> 33);
    }
};

// city and category point into the constant arrays above and own nothing; the byte arrays hold
// their own text.
struct RowData {
    long long id;
    QByteArray name;
    const char* city;
    const char* category;
    long long quantity;
    double price;
    double discount;
    lxw_datetime date;
    lxw_datetime stamp;
    QByteArray note; // empty for a blank cell
    QByteArray code;
    double score;
};

// The order of the draws defines the data, so moving, adding or removing one changes the values
// that follow. Rows must be made in sequence from a fresh generator; a smaller data set is then
// exactly the beginning of a larger one.
RowData makeRow(Lcg& rng, long long i)
{
    RowData r;
    r.id = i + 1;
    r.name = "Pelanggan " + QByteArray::number(rng.next() % 50000);
    r.city = kCities[rng.next() % (sizeof kCities / sizeof *kCities)];
    r.category = kCategories[rng.next() % (sizeof kCategories / sizeof *kCategories)];
    r.quantity = rng.next() % 1000;
    // Drawn in whole hundredths, from 0.00 to 99999.99.
    r.price = static_cast<double>(rng.next() % 10000000) / 100.0;
    r.discount = static_cast<double>(rng.next() % 50) / 100.0;
    // Days stop at 28 so that each month is valid, February included. Braced initialisers are
    // evaluated from left to right, which keeps the draws in a defined order.
    r.date = {static_cast<int>(2020 + rng.next() % 5), static_cast<int>(1 + rng.next() % 12),
              static_cast<int>(1 + rng.next() % 28), 0, 0, 0};
    r.stamp = {static_cast<int>(2020 + rng.next() % 5), static_cast<int>(1 + rng.next() % 12),
               static_cast<int>(1 + rng.next() % 28), static_cast<int>(rng.next() % 24),
               static_cast<int>(rng.next() % 60), static_cast<double>(rng.next() % 60)};
    // About one row in three gets a note. The second draw happens only for those rows, so the
    // number of draws per row is not constant.
    if (rng.next() % 3 == 0)
        r.note = "Catatan nomor " + QByteArray::number(rng.next() % 1000);
    // Padding gives codes of equal length: 42 becomes K-00042.
    r.code = "K-" + QByteArray::number(rng.next() % 100000).rightJustified(5, '0');
    r.score = static_cast<double>(rng.next() % 100000) / 1000.0;
    return r;
}

// Returns false if the workbook cannot be created or if closing it reports an error.
bool writeWorkbook(const QString& path, long long rows)
{
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* wb = workbook_new(file.constData());
    if (!wb)
        return false;
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Data");
    // The workbook owns the sheet and the formats and frees them when it is closed, so none of
    // these pointers may be used afterwards.
    lxw_format* dateFormat = workbook_add_format(wb);
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    lxw_format* stampFormat = workbook_add_format(wb);
    format_set_num_format(stampFormat, "yyyy-mm-dd hh:mm:ss");
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00");
    for (int c = 0; c < 12; ++c)
        worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), kHeaders[c], nullptr);
    Lcg rng;
    for (long long i = 0; i < rows; ++i) {
        const RowData r = makeRow(rng, i);
        // Row 0 holds the headers, so data row i goes to sheet row i + 1.
        const auto row = static_cast<lxw_row_t>(i + 1);
        worksheet_write_number(ws, row, 0, static_cast<double>(r.id), nullptr);
        worksheet_write_string(ws, row, 1, r.name.constData(), nullptr);
        worksheet_write_string(ws, row, 2, r.city, nullptr);
        worksheet_write_string(ws, row, 3, r.category, nullptr);
        worksheet_write_number(ws, row, 4, static_cast<double>(r.quantity), nullptr);
        worksheet_write_number(ws, row, 5, r.price, money);
        worksheet_write_number(ws, row, 6, r.discount, nullptr);
        // r is const and the library takes a pointer to non-const, hence the local copy.
        lxw_datetime date = r.date;
        worksheet_write_datetime(ws, row, 7, &date, dateFormat);
        lxw_datetime stamp = r.stamp;
        worksheet_write_datetime(ws, row, 8, &stamp, stampFormat);
        // A row without a note gets no cell at all here; in the CSV it shows as two commas in a
        // row.
        if (!r.note.isEmpty())
            worksheet_write_string(ws, row, 9, r.note.constData(), nullptr);
        worksheet_write_string(ws, row, 10, r.code.constData(), nullptr);
        worksheet_write_number(ws, row, 11, r.score, nullptr);
    }
    // Closing is the step that assembles the file on disk, so its result decides success.
    return workbook_close(wb) == LXW_NO_ERROR;
}

// Matches the workbook's two date formats: 2021-03-07, or 2021-03-07 04:05:09 with the time.
// Seconds are stored as a double but drawn as whole numbers, so the cast loses nothing.
QByteArray csvDate(const lxw_datetime& d, bool withTime)
{
    QByteArray out = QByteArray::number(d.year) + '-' + QByteArray::number(d.month).rightJustified(2, '0') + '-'
                     + QByteArray::number(d.day).rightJustified(2, '0');
    if (withTime)
        out += ' ' + QByteArray::number(d.hour).rightJustified(2, '0') + ':'
               + QByteArray::number(d.min).rightJustified(2, '0') + ':'
               + QByteArray::number(static_cast<int>(d.sec)).rightJustified(2, '0');
    return out;
}

bool writeCsv(const QString& path, long long rows)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray chunk;
    for (int c = 0; c < 12; ++c)
        chunk += QByteArray(kHeaders[c]) + (c < 11 ? "," : "\r\n");
    Lcg rng;
    for (long long i = 0; i < rows; ++i) {
        const RowData r = makeRow(rng, i);
        // No field needs quoting, since none of the generated texts contains a comma, a quote or a
        // line break. Seventeen significant digits let a reader recover the exact double, so 0.1
        // is written as 0.10000000000000001.
        chunk += QByteArray::number(r.id) + ',' + r.name + ',' + r.city + ',' + r.category + ','
                 + QByteArray::number(r.quantity) + ',' + QByteArray::number(r.price, 'g', 17) + ','
                 + QByteArray::number(r.discount, 'g', 17) + ',' + csvDate(r.date, false) + ','
                 + csvDate(r.stamp, true) + ',' + r.note + ',' + r.code + ',' + QByteArray::number(r.score, 'g', 17)
                 + "\r\n";
        // Writing out after about 1 MiB keeps memory use flat however many rows are asked for.
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
    return file.error() == QFileDevice::NoError;
}

} // namespace

// generate [--out DIR] [--rows N,N,...]: main_<N>.xlsx and main_<N>.csv
int benchGenerate(const QStringList& args)
{
    QString out = QStringLiteral("bench-data");
    QList<long long> sizes{10'000, 100'000, 500'000};
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == QStringLiteral("--out"))
            out = args[i + 1];
        if (args[i] == QStringLiteral("--rows")) {
            // A given list replaces the default sizes instead of adding to them.
            sizes.clear();
            for (const QString& n : args[i + 1].split(QLatin1Char(',')))
                sizes.append(n.toLongLong());
        }
    }
    QDir().mkpath(out);
    for (const long long rows : sizes) {
        // Whole thousands are shortened: 250000 gives main_250k, while 1500 gives main_1500.
        const QString label = rows % 1000 == 0 ? QString::number(rows / 1000) + QStringLiteral("k") : QString::number(rows);
        const QString xlsx = out + QStringLiteral("/main_") + label + QStringLiteral(".xlsx");
        const QString csv = out + QStringLiteral("/main_") + label + QStringLiteral(".csv");
        // The CSV is tried only after the workbook succeeded. The first failure ends the run, and
        // files already finished stay in place.
        if (!writeWorkbook(xlsx, rows) || !writeCsv(csv, rows)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(xlsx));
            return 1;
        }
        std::printf("%s\n%s\n", qPrintable(xlsx), qPrintable(csv));
    }
    return 0;
}
