/*
 * Times the export of generated certificate rows to PDF in up to three output modes and, with
 * --peers, runs two external scripts on the same data. benchCertificate builds one template with a
 * generated backdrop, then for each row count writes the rows as CSV, exports them mode by mode
 * through a fresh service and prints speed, output size and peak memory. Backdrop, CSV and fonts
 * are also written to the output folder, because the scripts take them as paths. A failed export
 * ends the run with 1; a peer that cannot be run only leaves a note.
 */
#include <cstdio>
#include <exception>
#include <utility>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>

#include <QCoroTask>

#include "bench.h"
#include "features/certificate/models/certificate_preset.h"
#include "features/certificate/services/certificate_pdf_fonts.h"
#include "features/certificate/services/certificate_pdf_service.h"

namespace {

using namespace vorda;

// An A4 backdrop at 300 dpi with soft gradients, a frame and grain, about 2 MB as PNG.
QByteArray makeBackground()
{
    QImage image(3508, 2480, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, image.width(), image.height());
    g.setColorAt(0, QColor(0xF4, 0xFA, 0xF5));
    g.setColorAt(1, QColor(0xE3, 0xF1, 0xE7));
    p.fillRect(image.rect(), g);
    p.fillRect(QRect(0, 0, image.width(), 120), QColor(0x10, 0x7C, 0x41));
    p.fillRect(QRect(0, image.height() - 120, image.width(), 120), QColor(0x10, 0x7C, 0x41));
    p.setPen(QPen(QColor(0xC5, 0xA0, 0x59), 18));
    p.drawRect(image.rect().adjusted(90, 200, -90, -200));
    p.end();
    // The fixed seed gives the same grain, and so the same picture, on every run. The painter has
    // to be finished before the pixels are written directly.
    QRandomGenerator rng(42);
    for (int y = 0; y < image.height(); ++y) {
        // Format_RGB32 keeps a pixel in one 32-bit QRgb, which is what makes this cast valid.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); x += 2) {
            // Every second pixel is visited and one in three of those is changed, so about a sixth
            // of the picture carries grain.
            if (rng.bounded(3) != 0)
                continue;
            const QRgb c = line[x];
            // A shift of -2 to 2, the same for all three channels; the clamp below keeps a channel
            // near 0 or 255 from leaving its range.
            const int d = int(rng.bounded(5)) - 2;
            line[x] = qRgb(qBound(0, qRed(c) + d, 255), qBound(0, qGreen(c) + d, 255), qBound(0, qBlue(c) + d, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The two name lists combine to 100 pairs, and the row number at the end keeps names distinct
// beyond that. For i = 23 the row is "Agus Santoso 24" with number "0024/VDA/III/2026"; every
// third row, from the first on, gets "Cum Laude".
QList<CertificateRowValues> makeRows(int count)
{
    static const char* const first[] = {"Rizal", "Siti", "Budi", "Agus", "Dewi", "Putri", "Eko", "Fajar", "Gita", "Hendra"};
    static const char* const last[] = {"Mahendra", "Nurhaliza", "Santoso", "Wijaya", "Lestari", "Ayu", "Prasetyo",
                                       "Nugroho", "Savitri", "Gunawan"};
    QList<CertificateRowValues> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append({{QStringLiteral("Nama"), QString::fromLatin1(first[i % 10]) + u' ' + QString::fromLatin1(last[(i / 10) % 10])
                                                  + u' ' + QString::number(i + 1)},
                     {QStringLiteral("Nomor_Sertifikat"), QStringLiteral("%1/VDA/III/2026").arg(i + 1, 4, 10, QChar(u'0'))},
                     {QStringLiteral("Predikat"), i % 3 ? QStringLiteral("Sangat Memuaskan") : QStringLiteral("Cum Laude")},
                     {QStringLiteral("Tanggal"), QStringLiteral("12 Maret 2026")}});
    return rows;
}

// Rows, config and template are taken by value, so they live in the coroutine's frame. The service
// and the result are references and must outlive the task; the caller ensures that by waiting for
// it.
QCoro::Task<void> runInto(CertificatePdfService& service, QList<CertificateRowValues> rows,
                          CertificateExportConfig config, CertificateTemplate templ, CertificatePdfResult& result)
{
    // Built outside the co_await expression (g++ 12 trap with braced lists there).
    auto task = service.exportCertificates(std::move(rows), std::nullopt, std::move(config),
                                           CertificatePdfService::ProgressCallback(), std::move(templ));
    result = co_await std::move(task);
}

// Size of the single output file, or the sum of the PDFs directly inside the output folder. Call
// it only for a successful result: without outputPath, outputDirectory is dereferenced unchecked.
qint64 outputBytes(const CertificatePdfResult& result)
{
    if (result.outputPath)
        return QFileInfo(*result.outputPath).size();
    qint64 total = 0;
    for (const QFileInfo& f : QDir(*result.outputDirectory).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files))
        total += f.size();
    return total;
}

void runPeer(const QString& label, const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    // Allows 10 seconds to start and 30 minutes to finish. Error output is forwarded as it comes,
    // while standard output is printed once the process has ended.
    if (!process.waitForStarted(10000) || !process.waitForFinished(30 * 60 * 1000)) {
        std::printf("%-28s  (did not run)\n", qPrintable(label));
        return;
    }
    std::printf("%s", process.readAllStandardOutput().constData());
}

} // namespace

int benchCertificate(const QStringList& args)
{
    const QStringList counts = option(args, QStringLiteral("--rows"), QStringLiteral("1000")).split(u',');
    const QString out = QDir(option(args, QStringLiteral("--out"), QStringLiteral("bench-data/certificate"))).absolutePath();
    const bool peers = args.contains(QStringLiteral("--peers"));
    const QStringList modes = option(args, QStringLiteral("--modes"), QStringLiteral("singlePdf,individualFolder,zipArchive"))
                                  .split(u',');
    QDir().mkpath(out);

    CertificateTemplate templ = CertificatePreset::presets().first().builder();
    templ.backgroundImageBytes = makeBackground();
    const bool withBackground = !args.contains(QStringLiteral("--no-background"));
    const QString backgroundPath = QDir(out).filePath(QStringLiteral("background.png"));
    {
        // The inner scope closes the file, so its bytes are on disk before a peer opens it.
        QFile f(backgroundPath);
        if (f.open(QIODevice::WriteOnly))
            f.write(*templ.backgroundImageBytes);
    }
    std::printf("background picture: %.2f MB PNG, 3508 x 2480\n", double(templ.backgroundImageBytes->size()) / 1e6);

    for (const QString& countText : counts) {
        const int count = countText.toInt();
        const QList<CertificateRowValues> rows = makeRows(count);
        // The same rows for the peers.
        QFile csv(QDir(out).filePath(QStringLiteral("rows_%1.csv").arg(count)));
        if (csv.open(QIODevice::WriteOnly)) {
            csv.write("Nama,Nomor_Sertifikat,Predikat,Tanggal\n");
            for (const CertificateRowValues& row : rows) {
                QStringList cells;
                for (const auto& entry : row.entries())
                    cells.append(entry.second);
                // Joining without quotes works because no value from makeRows holds a comma, quote
                // or line break. The header line above relies on the entry order of makeRows.
                csv.write(cells.join(u',').toUtf8() + '\n');
            }
            csv.close();
        }
        for (const auto mode : {CertificateExportMode::singlePdf, CertificateExportMode::individualFolder,
                                CertificateExportMode::zipArchive}) {
            // Modes run in the order of this loop, whatever order --modes gives; a name there that
            // matches none of them is ignored.
            if (!modes.contains(name(mode)))
                continue;
            const QString folder = QDir(out).filePath(QStringLiteral("vorda_%1_%2").arg(name(mode)).arg(count));
            // PDFs left from an earlier run would otherwise be counted by outputBytes.
            QDir(folder).removeRecursively();
            const auto config = CertificateExportConfig{}.copyWith({.exportMode = mode, .outputDirectory = folder});
            CertificatePdfService service;
            CertificatePdfResult result;
            // A copy, so dropping the backdrop does not touch the shared template.
            CertificateTemplate used = templ;
            if (!withBackground)
                used.backgroundImageBytes.reset();
            QElapsedTimer timer;
            timer.start();
            QCoro::waitFor(runInto(service, rows, config, used, result));
            const double s = seconds(timer);
            if (!result.success) {
                std::printf("%s failed: %s\n", qPrintable(name(mode)), qPrintable(result.errorMessage.value_or(QString())));
                return 1;
            }
            // The peak belongs to the whole process and cannot fall, so a later mode's figure
            // includes what earlier ones reached.
            std::printf("vorda %-16s  %5d rows  %7.3f s  %8.1f rows/s  %8.2f MB out  %7.1f MiB peak\n",
                        qPrintable(name(mode)), count, s, count / s, double(outputBytes(result)) / 1e6, peakMemoryMiB());
        }
        if (!peers)
            continue;
        const QString peerDir = QStringLiteral(VORDA_BENCH_PEER_DIR);
        // The preset's design font, the same files we embed.
        CertificatePdfFonts::registerBundled();
        const QString font = QDir(out).filePath(QStringLiteral("Montserrat-Regular.ttf"));
        const QString bold = QDir(out).filePath(QStringLiteral("Montserrat-Bold.ttf"));
        for (const auto& [from, to] : {std::pair{QStringLiteral(":/assets/fonts/Montserrat_400Regular.ttf"), font},
                                       std::pair{QStringLiteral(":/assets/fonts/Montserrat_700Bold.ttf"), bold}}) {
            // The fonts are Qt resources, which another process cannot open, so they are copied to
            // disk. QFile::copy does not overwrite, hence the removal first.
            QFile::remove(to);
            if (!QFile::copy(from, to)) {
                std::printf("the bundled Montserrat files are missing (scripts/setup fetches them)\n");
                return 1;
            }
        }
        // Both scripts get the same leading arguments in this order; the output path is appended
        // last.
        const QStringList peerArgs{csv.fileName(), backgroundPath, font, bold};
        runPeer(QStringLiteral("pdf-lib"), QStringLiteral("node"),
                QStringList{peerDir + QStringLiteral("/certificate_pdflib.js")} + peerArgs
                    + QStringList{QDir(out).filePath(QStringLiteral("pdflib_%1.pdf").arg(count))});
        runPeer(QStringLiteral("reportlab"), QStringLiteral("/usr/bin/python3"),
                QStringList{peerDir + QStringLiteral("/certificate_reportlab.py")} + peerArgs
                    + QStringList{QDir(out).filePath(QStringLiteral("reportlab_%1.pdf").arg(count))});
    }
    return 0;
}
