/*
 * Exports real certificates through the PDF service and reads the files back with outside command
 * line tools, so the checks rest on what other programs see in them. A test builds or edits a
 * template, exports it with some rows into its own temporary folder, then compares words, fonts,
 * pictures, QR codes or rendered pixels with what the template and rows call for. Template
 * positions are in millimetres while the text positions read back are in points, so expectations
 * are converted first. Without the PDF tools the tests are skipped, not failed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include "features/certificate/models/certificate_preset.h"
#include "features/certificate/services/certificate_pdf_service.h"
#include "features/certificate/services/certificate_text_layout.h"
#include "pdf_peers.h"
#include "support/await.h"
#include "support/python_peer.h"
#include "support/temp_dir.h"

namespace vorda {
namespace {

// Points per millimetre, as an inch is 72 points or 25.4 mm. A page 297 mm wide is therefore 297 *
// kPt = 841.89 points.
constexpr double kPt = 72.0 / 25.4;

// The order matters to several tests. Entries 2 and 6 are the same name, which forces a numbered
// file name; entry 4 is Cyrillic and entry 7 Vietnamese, and they land on pages 5 and 8.
const char* const kNames[] = {"Rizal Mahendra", "Siti Nurhaliza", "Budi Santoso", "Agus Wijaya", "Дмитрий Иванов",
                              "Dewi Lestari", "Budi Santoso", "Nguyễn Thị Ánh", "Putri Ayu", "Eko Prasetyo",
                              "Fajar Nugroho", "Gita Savitri"};

// Builds the same twelve rows on each call, so a test can export one list and compare with a
// second. The certificate number is the position padded to three digits: i = 6 gives
// 007/VDA/III/2026, which tells the two equal names apart.
QList<CertificateRowValues> participants()
{
    QList<CertificateRowValues> rows;
    for (int i = 0; i < 12; ++i)
        rows.append({{u"Nama"_qs, QString::fromUtf8(kNames[i])},
                     {u"Nomor_Sertifikat"_qs, QStringLiteral("%1/VDA/III/2026").arg(i + 1, 3, 10, QChar(u'0'))},
                     {u"Predikat"_qs, u"Sangat Memuaskan"_qs},
                     {u"Tanggal"_qs, u"12 Maret 2026"_qs}});
    return rows;
}

// Encodes in memory, because the templates carry pictures as file bytes, not as paths. The format
// name picks the encoder and so the kind of picture file that the export has to read.
QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A soft, certificate-like backdrop: a pale field with a green band and frame.
QByteArray backdrop()
{
    // 1200 / 848 is about 1.415, close to the 297 / 210 of a landscape A4 page, so the backdrop
    // fills it almost without distortion.
    QImage image(1200, 848, QImage::Format_RGB32);
    image.fill(QColor(0xFA, 0xFC, 0xF9));
    QPainter p(&image);
    p.fillRect(QRect(0, 0, 1200, 40), QColor(0x10, 0x7C, 0x41));
    p.fillRect(QRect(0, 808, 1200, 40), QColor(0x10, 0x7C, 0x41));
    p.setPen(QPen(QColor(0xC5, 0xA0, 0x59), 6));
    p.drawRect(QRect(30, 60, 1140, 728));
    // The painter has to let go of the image before it is encoded.
    p.end();
    return encode(image, "PNG");
}

// Holds the temporary folder and the export call that the tests share. The two parameterised
// suites further down derive from it and so inherit the tool check as well.
class CertificatePdfOutput : public ::testing::Test {
protected:
    // A skip raised here keeps the test body from running, so the tests can call the tools without
    // checking for them again.
    void SetUp() override
    {
        if (!test::pdfPeersAvailable())
            GTEST_SKIP() << "poppler-utils or zbar-tools missing (scripts/setup installs them)";
    }
    // Runs one export to its end and hands back the result. The service is a local object, so
    // waiting before the return also keeps it alive while it works. Each export of a test goes to
    // the same folder, which matters where a test exports more than once.
    CertificatePdfResult run(CertificateExportMode mode, const CertificateTemplate& templ,
                             QList<CertificateRowValues> rows, std::optional<QString> excelDirectory = std::nullopt)
    {
        const auto config = CertificateExportConfig{}.copyWith({.exportMode = mode, .outputDirectory = out()});
        CertificatePdfService service;
        return test::await(service.exportCertificates(std::move(rows), std::move(excelDirectory), config, {}, templ));
    }
    QString out() const { return dir.file(u"out"_qs); }
    // Gives a fresh copy of the first preset on each call, so a test may edit it freely. Several
    // tests rely on its element ids and fixed texts, and changing that preset means changing them
    // too.
    static CertificateTemplate preset()
    {
        CertificateTemplate t = CertificatePreset::presets().first().builder();
        t.backgroundImageBytes = backdrop();
        return t;
    }
    // GoogleTest creates a new fixture object for each test, so files of one test are not seen by
    // another.
    test::TempDir dir;
};

// Pages count from 1. The order of the words is kept, because the phrase search below depends on
// neighbours staying neighbours.
QList<test::PdfWord> onPage(const QList<test::PdfWord>& words, int page)
{
    QList<test::PdfWord> out;
    for (const auto& w : words)
        if (w.page == page)
            out.append(w);
    return out;
}

// The box of the consecutive words that spell `phrase`.
std::optional<QRectF> phraseBox(const QList<test::PdfWord>& words, const QString& phrase)
{
    // Words are compared whole, punctuation included: "Jakarta, 12 Maret 2026" is searched as four
    // words, the first with its comma.
    const QStringList parts = phrase.split(u' ');
    // The bound leaves room for the whole phrase: with three words and a phrase of two, i stops at
    // 1. A list shorter than the phrase gives no match at all.
    for (qsizetype i = 0; i + parts.size() <= words.size(); ++i) {
        bool match = true;
        QRectF box;
        for (qsizetype j = 0; j < parts.size() && match; ++j) {
            match = words[i + j].text == parts[j];
            // The first word sets the box and later ones widen it. A box left half built by a
            // mismatch is dropped, since only a full match returns it.
            box = j == 0 ? words[i + j].box : box.united(words[i + j].box);
        }
        if (match)
            return box;
    }
    return std::nullopt;
}

// Gives the object number and generation of each picture entry in a PDF. The tool lists a picture
// once for each use, so a shared one appears repeatedly with the same object, and a soft mask has
// an entry of its own.
QStringList imageObjects(const QString& pdf)
{
    QStringList objects;
    const QStringList lines = test::runTool(u"pdfimages"_qs, {u"-list"_qs, pdf}).split(u'\n', Qt::SkipEmptyParts);
    // The first two lines are the column titles and a rule. Runs of spaces are collapsed first, so
    // that fields 10 and 11 are the object columns whatever their padding.
    for (const QString& line : lines.mid(2))
        objects.append(line.simplified().section(u' ', 10, 11));
    return objects;
}

// Exports the untouched preset once and checks it from several sides: page count and size, fonts,
// the texts of each row, the shared background and the QR codes of the first and last page.
TEST_F(CertificatePdfOutput, CombinedPresetPdfHasEveryParticipantInPlace)
{
    const auto result = run(CertificateExportMode::singlePdf, preset(), participants());
    // An assertion, not an expectation, since the path is read from an optional on the next line.
    ASSERT_TRUE(result.success) << result.errorMessage.value_or(QString()).toStdString();
    const QString pdf = *result.outputPath;

    EXPECT_EQ(test::pdfInfoValue(pdf, u"Pages"_qs), u"12");
    const QRegularExpressionMatch size =
        QRegularExpression(u"([\\d.]+) x ([\\d.]+) pts"_qs).match(test::pdfInfoValue(pdf, u"Page size"_qs));
    ASSERT_TRUE(size.hasMatch());
    // Landscape A4 in points: 297 mm and 210 mm times kPt.
    EXPECT_NEAR(size.captured(1).toDouble(), 841.89, 0.5);
    EXPECT_NEAR(size.captured(2).toDouble(), 595.28, 0.5);

    // The preset's design font, Montserrat, in its two weights, embedded as subsets.
    const QStringList fonts = test::runTool(u"pdffonts"_qs, {pdf}).split(u'\n', Qt::SkipEmptyParts).mid(2);
    QStringList names;
    for (const QString& line : fonts) {
        // The first field looks like ABCDEF+Montserrat-Bold; the part up to the plus sign is the
        // subset tag, which can differ between fonts and files.
        names.append(line.section(u' ', 0, 0).section(u'+', 1));
        EXPECT_TRUE(line.contains(u" yes yes ")) << line.toStdString();
    }
    names.sort();
    // Duplicates are not removed here, so the check also requires each weight to be embedded just
    // once for all twelve pages.
    EXPECT_EQ(names, (QStringList{u"Montserrat-Bold"_qs, u"Montserrat-Regular"_qs})) << fonts.join(u'\n').toStdString();

    const QList<test::PdfWord> words = test::pdfWords(pdf);
    const QList<CertificateRowValues> rows = participants();
    for (int page = 1; page <= 12; ++page) {
        SCOPED_TRACE(page);
        const auto pageWords = onPage(words, page);
        // Pages count from 1 and rows from 0, so page 5 belongs to row 4. The export has to keep
        // the order of the rows for this to hold.
        const QString name = *rows[page - 1].value(u"Nama"_qs);
        const auto box = phraseBox(pageWords, name);
        ASSERT_TRUE(box) << name.toStdString();
        // The name box spans 20..277 mm across and 82..108 mm down; the text is centred in it.
        EXPECT_NEAR(box->center().x(), 148.5 * kPt, 1.5);
        EXPECT_GT(box->top(), 82 * kPt);
        EXPECT_LT(box->bottom(), 108 * kPt);
        // The preset's prefix and the row's number meet without a space, so for page 1 the search
        // is for "Nomor:" followed by the single word CERT/2026/001/VDA/III/2026.
        EXPECT_TRUE(phraseBox(pageWords, u"Nomor: CERT/2026/"_qs + *rows[page - 1].value(u"Nomor_Sertifikat"_qs)));
        EXPECT_TRUE(phraseBox(pageWords, u"Jakarta, 12 Maret 2026"_qs));
        EXPECT_TRUE(phraseBox(pageWords, u"SERTIFIKAT PENGHARGAAN"_qs));
    }
    // The description (over 25 characters at 12 pt) keeps its size: 12 pt is not above 12.
    const auto title = phraseBox(onPage(words, 1), u"SERTIFIKAT PENGHARGAAN"_qs);
    ASSERT_TRUE(title);
    // For text centred at 148.5 mm the left edge is the centre, about 420.9 points, less half of
    // the measured width.
    EXPECT_NEAR(title->left(), (148.5 * kPt) - title->width() / 2, 1.5);

    // One background picture object shared by all twelve pages.
    const QStringList objects = imageObjects(pdf);
    EXPECT_EQ(objects.size(), 12);
    // Twelve entries on twelve pages, all one object, also mean that the QR code is not stored as
    // a picture, as it would add entries of its own.
    EXPECT_EQ(QSet<QString>(objects.begin(), objects.end()).size(), 1);

    // The QR decodes to the filled verification address.
    const QString png = test::renderPage(pdf, 1, dir.file(u"page1"_qs), 200);
    // The comparison is with a whole list, so a second readable code on the page would fail it
    // too.
    EXPECT_EQ(test::decodeQr(png), QStringList{u"https://verifikasi.example.org/001/VDA/III/2026"_qs});
    // The last page is decoded as well, to show that the code is filled from each row and not
    // drawn once for all pages.
    const QString png12 = test::renderPage(pdf, 12, dir.file(u"page12"_qs), 200);
    EXPECT_EQ(test::decodeQr(png12), QStringList{u"https://verifikasi.example.org/012/VDA/III/2026"_qs});

    // Renderings to look at.
    const QString shots = QStringLiteral(VORDA_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(shots));
    // QFile::copy refuses to overwrite, so pictures from an earlier run have to go first.
    QFile::remove(shots + u"/certificate_preset1_page1.png"_qs);
    QFile::remove(shots + u"/certificate_preset1_page5.png"_qs);
    EXPECT_TRUE(QFile::copy(test::renderPage(pdf, 1, dir.file(u"shot1"_qs), 110), shots + u"/certificate_preset1_page1.png"_qs));
    EXPECT_TRUE(QFile::copy(test::renderPage(pdf, 5, dir.file(u"shot5"_qs), 110), shots + u"/certificate_preset1_page5.png"_qs));
}

// Reads the names back as text. That needs more than the right shapes on paper: the fonts in the
// PDF must also map their glyphs back to the right characters.
TEST_F(CertificatePdfOutput, NamesInOtherScriptsPrint)
{
    const auto result = run(CertificateExportMode::singlePdf, preset(), participants());
    ASSERT_TRUE(result.success);
    const QList<test::PdfWord> words = test::pdfWords(*result.outputPath);
    EXPECT_TRUE(phraseBox(onPage(words, 5), u"Дмитрий Иванов"_qs));
    EXPECT_TRUE(phraseBox(onPage(words, 8), u"Nguyễn Thị Ánh"_qs));
}

// One file per row, named after the row's Nama value. The second row with an equal name must get a
// suffix and not replace the first file.
TEST_F(CertificatePdfOutput, FolderModeKeepsDuplicateNamesApart)
{
    const auto result = run(CertificateExportMode::individualFolder, preset(), participants());
    ASSERT_TRUE(result.success) << result.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(result.totalCertificates, 12);
    const QStringList files = QDir(out()).entryList(QDir::Files);
    // Twelve files mean that nothing was overwritten; without the suffix there would be eleven.
    EXPECT_EQ(files.size(), 12);
    EXPECT_TRUE(files.contains(u"Sertifikat_Budi Santoso.pdf"_qs));
    EXPECT_TRUE(files.contains(u"Sertifikat_Budi Santoso_2.pdf"_qs));
    EXPECT_TRUE(files.contains(u"Sertifikat_Дмитрий Иванов.pdf"_qs));
    const QString second = QDir(out()).filePath(u"Sertifikat_Budi Santoso_2.pdf"_qs);
    EXPECT_EQ(test::pdfInfoValue(second, u"Pages"_qs), u"1");
    // The number 007 belongs to the seventh row, so the suffixed file holds the later of the two
    // equal names and not a second copy of the earlier one.
    EXPECT_TRUE(test::pdfText(second).contains(u"007/VDA/III/2026"));
    EXPECT_EQ(test::decodeQr(test::renderPage(second, 1, dir.file(u"budi2"_qs), 200)),
              QStringList{u"https://verifikasi.example.org/007/VDA/III/2026"_qs});
}

// Reads the archive with Python's zipfile, an independent reader, so the entries must be valid
// outside the program's own code.
TEST_F(CertificatePdfOutput, ArchiveHoldsOneDeflatedPdfPerRowWithUtf8Names)
{
    const QString python = test::pythonWith(u"zipfile"_qs);
    if (python.isEmpty())
        GTEST_SKIP() << "python3 missing";
    const auto result = run(CertificateExportMode::zipArchive, preset(), participants());
    ASSERT_TRUE(result.success) << result.errorMessage.value_or(QString()).toStdString();
    // Prints a line per entry: name, compression method, whether the UTF-8 name flag (bit 0x800)
    // is set, and the first five bytes. Reading an entry in full also makes Python check its CRC.
    const QString listing = test::runTool(
        python, {u"-c"_qs,
                 u"import sys, zipfile\n"
                 "z = zipfile.ZipFile(sys.argv[1])\n"
                 "for i in z.infolist():\n"
                 "    print(i.filename, i.compress_type, 1 if i.flag_bits & 0x800 else 0, z.read(i.filename)[:5].decode())\n"_qs,
                 *result.outputPath});
    const QStringList lines = listing.split(u'\n', Qt::SkipEmptyParts);
    // Stops here on a wrong count, because fixed positions in the list are read next.
    ASSERT_EQ(lines.size(), 12) << listing.toStdString();
    // Deflated (8), PDFs, and the UTF-8 flag wherever a name needs it.
    EXPECT_EQ(lines[0], u"Sertifikat_Rizal Mahendra.pdf 8 0 %PDF-"_qs);
    EXPECT_EQ(lines[4], u"Sertifikat_Дмитрий Иванов.pdf 8 1 %PDF-"_qs);
    // Archive entries follow the order of the rows, and equal names are numbered as in the folder
    // export.
    EXPECT_EQ(lines[6], u"Sertifikat_Budi Santoso_2.pdf 8 0 %PDF-"_qs);
    for (const QString& line : lines)
        EXPECT_TRUE(line.endsWith(u" 8 0 %PDF-") || line.endsWith(u" 8 1 %PDF-")) << line.toStdString();
}

// Hides one text and the QR code in a copy of the preset and checks that neither reaches the page.
TEST_F(CertificatePdfOutput, HiddenElementsAreAbsent)
{
    CertificateTemplate t = preset();
    for (CertificateElement& e : t.elements)
        if (e.id == u"el_intro" || e.id == u"el_qrcode")
            e.isVisible = false;
    const auto result = run(CertificateExportMode::singlePdf, t, participants().mid(0, 1));
    ASSERT_TRUE(result.success);
    const QString text = test::pdfText(*result.outputPath);
    EXPECT_FALSE(text.contains(u"Diberikan"));
    // The name must still be readable; otherwise an empty or unreadable page would pass the check
    // for the missing text.
    EXPECT_TRUE(text.contains(u"Rizal Mahendra"));
    EXPECT_TRUE(test::decodeQr(test::renderPage(*result.outputPath, 1, dir.file(u"p"_qs), 200)).isEmpty());
}

// Height of the first word with exactly this text, or -1 if it is not there. Tests divide two
// heights in the same font, which gives the ratio of the font sizes whatever the font's own
// proportions.
double wordHeight(const QList<test::PdfWord>& words, const QString& word)
{
    for (const auto& w : words)
        if (w.text == word)
            return w.box.height();
    return -1;
}

// Checks sizes by ratio. Each long text has a short reference word set at the same nominal size,
// so the quotient of their heights shows how far the long one was shrunk.
TEST_F(CertificatePdfOutput, AutoShrinkAndFitting)
{
    CertificateTemplate t;
    // A tall page of 300 by 600 mm gives space for the whole stack of texts on one page, and so in
    // one word list.
    t.pageConfig = {CertificatePaperSize::custom, CertificateOrientation::portrait, 300, 600};
    const auto text = [](const char* id, double y, double size, const QString& body, double height = 60,
                         bool shrink = true) {
        return CertificateElement{}.copyWith({.id = QString::fromUtf8(id), .text = body, .x = 10, .y = y, .width = 280,
                                              .height = height, .fontSize = size, .autoShrink = shrink});
    };
    // Marker words of known length pad the texts to exactly 50, 100 and 300 characters.
    const auto padded = [](const QString& marker, int length) {
        QString s = marker;
        // The text grows by three characters at a time and is then cut. For 300, the 7 letters of
        // the marker plus 98 additions make 301, cut to 300. Exact lengths matter because the
        // shrinking depends on the number of characters.
        while (s.size() < length)
            s += u" ab";
        return s.left(length);
    };
    t.elements = {text("ref30", 0, 30, u"RefA"_qs),
                  text("s50", 60, 30, padded(u"ShrinkA"_qs, 50)),
                  text("ref14", 120, 14, u"RefB"_qs),
                  text("s100", 180, 14, padded(u"ShrinkB"_qs, 100)),
                  text("ref13", 240, 13, u"RefC"_qs),
                  text("s300", 300, 13, padded(u"ShrinkC"_qs, 300), 150),
                  text("at12", 460, 12, padded(u"Twelve"_qs, 100)),
                  text("ref12", 480, 12, u"RefD"_qs),
                  text("tall", 500, 30, u"TallA\nTallB"_qs, 10, false)};
    // The single empty row is there to produce one certificate; the texts are fixed and need no
    // values.
    const auto result = run(CertificateExportMode::singlePdf, t, {CertificateRowValues{}});
    ASSERT_TRUE(result.success) << result.errorMessage.value_or(QString()).toStdString();
    const QList<test::PdfWord> words = test::pdfWords(*result.outputPath);
    const double per30 = wordHeight(words, u"RefA"_qs);
    // The other ratios divide by this height or compare with it, so a missing reference word has
    // to stop the test.
    ASSERT_GT(per30, 0);
    // 50 characters at 30 pt print at 24 pt, a factor of 0.8. Below, 100 characters at 14 pt print
    // at 9.8 pt, a factor of 0.7, and 300 at 13 pt print at 9 pt.
    EXPECT_NEAR(wordHeight(words, u"ShrinkA"_qs) / per30, 24.0 / 30, 0.01);
    EXPECT_NEAR(wordHeight(words, u"ShrinkB"_qs) / wordHeight(words, u"RefB"_qs), 9.8 / 14, 0.01);
    EXPECT_NEAR(wordHeight(words, u"ShrinkC"_qs) / wordHeight(words, u"RefC"_qs), 9.0 / 13, 0.01);
    EXPECT_NEAR(wordHeight(words, u"Twelve"_qs) / wordHeight(words, u"RefD"_qs), 1.0, 0.01);
    // Too tall without auto-shrink: scaled down as a whole, still two lines.
    const double tallA = wordHeight(words, u"TallA"_qs);
    EXPECT_GT(tallA, 0);
    // Two lines at 30 pt need more than 60 points, but the box is 10 mm or 28.3 points high, so
    // the scale must fall below one half.
    EXPECT_LT(tallA, per30 * 0.5);
    for (const auto& w : words) {
        if (w.text != u"TallA")
            continue;
        for (const auto& v : words) {
            if (v.text == u"TallB") {
                // The second line must start clearly lower, which rules out both words printed on
                // one line.
                EXPECT_GT(v.box.top(), w.box.top() + tallA * 0.5);
            }
        }
    }
}

// Three elements on the default landscape page, each for one question: where left-aligned text
// starts, how half opacity mixes with the white page, and what happens past the right edge.
TEST_F(CertificatePdfOutput, PositionsOpacityAndClipping)
{
    CertificateTemplate t;
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    t.elements = {
        CertificateElement{}.copyWith({.id = u"left"_qs, .text = u"Kiri"_qs, .x = 20, .y = 20, .width = 100, .height = 20,
                                       .textAlign = CertificateTextAlign::left}),
        CertificateElement{}.copyWith({.id = u"half"_qs, .type = CertificateElementType::image, .x = 100, .y = 100,
                                       .width = 40, .height = 40, .imageBytes = encode(red, "PNG"),
                                       .imageFit = u"fill"_qs, .opacity = 0.5}),
        CertificateElement{}.copyWith({.id = u"edge"_qs, .type = CertificateElementType::image, .x = 277, .y = 10,
                                       .width = 40, .height = 40, .imageBytes = encode(red, "PNG"),
                                       .imageFit = u"fill"_qs}),
    };
    const auto result = run(CertificateExportMode::singlePdf, t, {CertificateRowValues{}});
    ASSERT_TRUE(result.success) << result.errorMessage.value_or(QString()).toStdString();
    const auto words = test::pdfWords(*result.outputPath);
    const auto kiri = phraseBox(words, u"Kiri"_qs);
    ASSERT_TRUE(kiri);
    EXPECT_NEAR(kiri->left(), 20 * kPt, 1.0); // 56.69 pt

    // At 72 dots per inch one pixel is one point, so millimetres times kPt give pixel positions
    // directly.
    const QImage page(test::renderPage(*result.outputPath, 1, dir.file(u"op"_qs), 72));
    ASSERT_FALSE(page.isNull());
    // The centre of the half-transparent square, which spans 100 to 140 mm both ways. Red at 0.5
    // over white keeps red at 255 and brings green and blue to about 128.
    const QColor half = page.pixelColor(int(120 * kPt), int(120 * kPt));
    EXPECT_NEAR(half.red(), 255, 3);
    EXPECT_NEAR(half.green(), 128, 4);
    EXPECT_NEAR(half.blue(), 128, 4);
    // The element reaching past the right edge is drawn up to it and cut there.
    EXPECT_EQ(page.pixelColor(page.width() - 2, int(30 * kPt)), QColor(Qt::red));
    EXPECT_NEAR(page.width(), 842, 1);
}

// Each kind of picture file shows its own colours: left half one colour, right half another.
struct PictureCase {
    const char* name;
    // The pixel format in memory before encoding. It steers which variant of the file format is
    // written, such as grey, palette, alpha or 16 bits per channel.
    QImage::Format format;
    const char* fileFormat;
    QColor left;
    QColor right;
    // Allowed difference per colour channel. JPEG is lossy and needs a wider margin than the other
    // formats.
    int tolerance;
    int objects; // in pdfimages -list: the picture, and its soft mask when transparent
};

// Draws a 64 by 32 picture with one colour on each side, so a swap of sides or channels shows up
// as well as a wrong colour.
QImage halves(QImage::Format format, QColor left, QColor right)
{
    QImage image(64, 32, format);
    // QPainter cannot draw on an indexed image, so this format gets a table of two colours and its
    // pixels are set as indexes into it.
    if (format == QImage::Format_Indexed8) {
        image.setColorTable({left.rgba(), right.rgba()});
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, x < 32 ? 0 : 1);
        return image;
    }
    QPainter p(&image);
    // Source mode writes colour and alpha as given. The new image is not cleared, and the default
    // mode would blend the half-transparent colours with whatever its memory held.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(0, 0, 32, 32), left);
    p.fillRect(QRect(32, 0, 32, 32), right);
    return image;
}

// The fixture already brings the Test base class, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class CertificatePdfPictures : public CertificatePdfOutput, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(CertificatePdfPictures, ShowTheirColours)
{
    const PictureCase& c = GetParam();
    CertificateTemplate t;
    t.elements = {CertificateElement{}.copyWith(
        {.id = u"pic"_qs, .type = CertificateElementType::image, .x = 20, .y = 20, .width = 120, .height = 60,
         .imageBytes = encode(halves(c.format, c.left, c.right), c.fileFormat), .imageFit = u"fill"_qs})};
    const auto result = run(CertificateExportMode::singlePdf, t, {CertificateRowValues{}});
    ASSERT_TRUE(result.success) << result.errorMessage.value_or(QString()).toStdString();
    // Counts the picture together with its mask, so an opaque picture that gained a needless mask
    // would fail here.
    EXPECT_EQ(imageObjects(*result.outputPath).size(), c.objects);
    const QImage page(test::renderPage(*result.outputPath, 1, dir.file(u"pic"_qs), 72));
    ASSERT_FALSE(page.isNull());
    // Seen over the white page.
    const auto expect = [&c](QColor seen, QColor want) {
        const double a = want.alphaF();
        // The colour a viewer sees on white paper. For the half-transparent green, red is 16 at
        // alpha 128/255: 16 * 0.502 + 255 * 0.498 gives 135. An opaque colour comes out unchanged.
        const auto mix = [a](int v) { return int(std::lround(v * a + 255 * (1 - a))); };
        EXPECT_NEAR(seen.red(), mix(want.red()), c.tolerance) << seen.name().toStdString();
        EXPECT_NEAR(seen.green(), mix(want.green()), c.tolerance) << seen.name().toStdString();
        EXPECT_NEAR(seen.blue(), mix(want.blue()), c.tolerance) << seen.name().toStdString();
    };
    // The picture spans 20 to 140 mm across and 20 to 80 mm down, so 50 and 110 mm are the middles
    // of its halves, far from the seam where the colours may blend.
    expect(page.pixelColor(int(50 * kPt), int(50 * kPt)), c.left);
    expect(page.pixelColor(int(110 * kPt), int(50 * kPt)), c.right);
}

const QColor kGreen(0x10, 0x7C, 0x41);
const QColor kGold(0xC5, 0xA0, 0x59);
const QColor kHalfGreen(0x10, 0x7C, 0x41, 128);
const QColor kHalfGold(0xC5, 0xA0, 0x59, 128);

// Greyscale gets grey values, since that format could not keep green and gold. Only the alpha case
// expects two objects.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CertificatePdfPictures,
    ::testing::Values(PictureCase{"pngRgb", QImage::Format_RGB32, "PNG", kGreen, kGold, 2, 1},
                      PictureCase{"pngGrey", QImage::Format_Grayscale8, "PNG", QColor(40, 40, 40), QColor(200, 200, 200), 2, 1},
                      PictureCase{"pngAlpha", QImage::Format_ARGB32, "PNG", kHalfGreen, kHalfGold, 3, 2},
                      PictureCase{"pngPalette", QImage::Format_Indexed8, "PNG", kGreen, kGold, 2, 1},
                      PictureCase{"png16Bit", QImage::Format_RGBX64, "PNG", kGreen, kGold, 2, 1},
                      PictureCase{"jpeg", QImage::Format_RGB32, "JPG", kGreen, kGold, 12, 1},
                      PictureCase{"bmp", QImage::Format_RGB32, "BMP", kGreen, kGold, 2, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A name that mixes Latin and Georgian letters needs two fonts: Montserrat for what it covers and
// another for the rest.
TEST_F(CertificatePdfOutput, ScriptsTheBundledFontLacksUseAnEmbeddedFallback)
{
    CertificateTemplate t;
    t.elements = {CertificateElement{}.copyWith({.id = u"name"_qs, .type = CertificateElementType::variable,
                                                 .variableName = u"Nama"_qs, .x = 20, .y = 20, .width = 200,
                                                 .height = 30})};
    const auto result = run(CertificateExportMode::singlePdf, t, {{{u"Nama"_qs, u"Nino ნინო Beridze"_qs}}});
    ASSERT_TRUE(result.success) << result.errorMessage.value_or(QString()).toStdString();
    const QStringList fonts = test::runTool(u"pdffonts"_qs, {*result.outputPath}).split(u'\n', Qt::SkipEmptyParts).mid(2);
    // Exactly two fonts are expected. The name of the second one is not checked, only that of
    // Montserrat below.
    ASSERT_EQ(fonts.size(), 2) << fonts.join(u'\n').toStdString();
    for (const QString& line : fonts)
        EXPECT_TRUE(line.contains(u" yes ")) << line.toStdString();
    EXPECT_TRUE(fonts.filter(u"Montserrat-Regular"_qs).size() == 1) << fonts.join(u'\n').toStdString();
    // The change of font inside the name must not break the reading order: the three words still
    // have to follow each other.
    EXPECT_TRUE(phraseBox(test::pdfWords(*result.outputPath), u"Nino ნინო Beridze"_qs));
}

// The rows cover three lookups: a name without extension beside the workbook, a full file name in
// its foto subfolder, and a file that does not exist. The last must leave the photo out without
// failing the export.
TEST_F(CertificatePdfOutput, PhotosAreFoundInAllThreeModes)
{
    QImage face(60, 80, QImage::Format_RGB32);
    face.fill(QColor(0x33, 0x66, 0x99));
    dir.write(u"book/budi.png"_qs, encode(face, "PNG"));
    face.fill(QColor(0x99, 0x66, 0x33));
    dir.write(u"book/foto/ani.jpg"_qs, encode(face, "JPG"));
    CertificateTemplate t;
    t.elements = {CertificateElement{}.copyWith({.id = u"el_photo"_qs, .type = CertificateElementType::imageVariable,
                                                 .variableName = u"Foto"_qs, .x = 10, .y = 10, .width = 35,
                                                 .height = 45, .imageFit = u"cover"_qs})};
    const QList<CertificateRowValues> rows{{{u"Nama"_qs, u"Budi"_qs}, {u"Foto"_qs, u"budi"_qs}},
                                           {{u"Nama"_qs, u"Ani"_qs}, {u"Foto"_qs, u"ani.jpg"_qs}},
                                           {{u"Nama"_qs, u"Tanpa"_qs}, {u"Foto"_qs, u"tidak-ada.png"_qs}}};
    const auto combined = run(CertificateExportMode::singlePdf, t, rows, dir.file(u"book"_qs));
    ASSERT_TRUE(combined.success);
    // Three pages but two pictures, as the third row has no photo.
    EXPECT_EQ(imageObjects(*combined.outputPath).size(), 2);

    // The folder export and later the archive go to the same output folder as the combined PDF, so
    // files are picked by name and not by counting.
    ASSERT_TRUE(run(CertificateExportMode::individualFolder, t, rows, dir.file(u"book"_qs)).success);
    EXPECT_EQ(imageObjects(QDir(out()).filePath(u"Sertifikat_Budi.pdf"_qs)).size(), 1);
    EXPECT_EQ(imageObjects(QDir(out()).filePath(u"Sertifikat_Ani.pdf"_qs)).size(), 1);
    EXPECT_EQ(imageObjects(QDir(out()).filePath(u"Sertifikat_Tanpa.pdf"_qs)).size(), 0);

    const QString python = test::pythonWith(u"zipfile"_qs);
    // Without Python only the archive part is left out; a plain return keeps the results of the
    // two modes checked above.
    if (python.isEmpty())
        return;
    ASSERT_TRUE(run(CertificateExportMode::zipArchive, t, rows, dir.file(u"book"_qs)).success);
    const QString unpacked = dir.file(u"unpacked"_qs);
    test::runTool(python, {u"-c"_qs, u"import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])"_qs,
                           QDir(out()).filePath(u"Sertifikat_Gabungan.zip"_qs), unpacked});
    EXPECT_EQ(imageObjects(QDir(unpacked).filePath(u"Sertifikat_Budi.pdf"_qs)).size(), 1);
    EXPECT_EQ(imageObjects(QDir(unpacked).filePath(u"Sertifikat_Ani.pdf"_qs)).size(), 1);
}

// The embedded fonts' names without their subset tags, each once.
QStringList embeddedFonts(const QString& pdf)
{
    QStringList names;
    for (const QString& line : test::runTool(u"pdffonts"_qs, {pdf}).split(u'\n', Qt::SkipEmptyParts).mid(2)) {
        // An expectation inside a helper reports the line and carries on, so the caller still gets
        // the full list of fonts to compare.
        EXPECT_TRUE(line.contains(u" yes yes ")) << "not an embedded subset: " << line.toStdString();
        names.append(line.section(u' ', 0, 0).section(u'+', 1));
    }
    // The same face may be listed more than once in a PDF. Callers ask which faces are used, so
    // one entry is enough, sorted to match their alphabetical lists.
    names.removeDuplicates();
    names.sort();
    return names;
}

// Gives eight text elements eight different looks and checks the embedded faces. Montserrat is
// missing from the expected list, so text still printed in the preset's own font would fail the
// test. A second export covers an unknown family.
TEST_F(CertificatePdfOutput, EditedDesignPrintsEachElementInItsOwnFont)
{
    struct Style {
        const char* id;
        const char* family;
        bool bold;
        bool italic;
    };
    // Cinzel has no italic of its own (drawn slanted from the regular face);
    // a family we do not bundle prints in Montserrat, as the canvas shows it.
    const Style styles[] = {{"el_title", "Playfair Display", true, false},  {"el_no", "Roboto", false, false},
                            {"el_intro", "Times New Roman", false, true},   {"el_name", "Merriweather", true, true},
                            {"el_desc", "Lato", false, false},              {"el_date", "Open Sans", false, true},
                            {"el_signer_left", "Cinzel", true, false},      {"el_signer_right", "Cinzel", false, true}};
    CertificateTemplate t = preset();
    for (CertificateElement& e : t.elements) {
        for (const Style& style : styles) {
            if (e.id == QLatin1String(style.id)) {
                e.fontFamily = QString::fromUtf8(style.family);
                e.isBold = style.bold;
                e.isItalic = style.italic;
            }
        }
    }
    CertificateTemplate unknown;
    unknown.elements = {CertificateElement{}.copyWith({.id = u"x"_qs, .text = u"Tanpa Huruf"_qs, .fontFamily = u"Comic Sans MS"_qs})};

    const auto result = run(CertificateExportMode::singlePdf, t, participants().mid(0, 2));
    ASSERT_TRUE(result.success) << result.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(embeddedFonts(*result.outputPath),
              (QStringList{u"Cinzel-Bold"_qs, u"Cinzel-Regular"_qs, u"Lato-Regular"_qs, u"LiberationSerif-Italic"_qs,
                           u"Merriweather-BoldItalic"_qs, u"OpenSans-Italic"_qs, u"PlayfairDisplay-Bold"_qs,
                           u"Roboto-Regular"_qs}));
    // Uses the second page, so the fonts are shown to hold for a later row and not just for the
    // first.
    const QList<test::PdfWord> words = onPage(test::pdfWords(*result.outputPath), 2);
    EXPECT_TRUE(phraseBox(words, u"SERTIFIKAT PENGHARGAAN"_qs));
    EXPECT_TRUE(phraseBox(words, u"Siti Nurhaliza"_qs));
    EXPECT_TRUE(phraseBox(words, u"Diberikan dengan bangga kepada:"_qs));
    EXPECT_TRUE(phraseBox(words, u"Dewi Kartika, S.T"_qs));
    const QString shots = QStringLiteral(VORDA_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(shots));
    QFile::remove(shots + u"/certificate_design_fonts_page1.png"_qs);
    EXPECT_TRUE(QFile::copy(test::renderPage(*result.outputPath, 1, dir.file(u"fonts1"_qs), 110),
                            shots + u"/certificate_design_fonts_page1.png"_qs));

    // Exports into the same folder as before, so it runs only after the first PDF has been read
    // and rendered.
    const auto fallback = run(CertificateExportMode::singlePdf, unknown, {CertificateRowValues{}});
    ASSERT_TRUE(fallback.success);
    EXPECT_EQ(embeddedFonts(*fallback.outputPath), QStringList{u"Montserrat-Regular"_qs});
}

// Words of a page grouped into lines by their baselines, top to bottom.
QStringList lineTexts(QList<test::PdfWord> words)
{
    // Bottoms within 1 point count as one line, sorted by left edge; otherwise the higher word
    // comes first. This needs the lines of a page to lie clearly more than 1 point apart.
    std::sort(words.begin(), words.end(), [](const auto& a, const auto& b) {
        return std::abs(a.box.bottom() - b.box.bottom()) > 1.0 ? a.box.bottom() < b.box.bottom()
                                                               : a.box.left() < b.box.left();
    });
    QStringList lines;
    // Far above any page, so the first word always opens a line and the append below has a last
    // line to extend.
    double baseline = -1e9;
    for (const auto& w : words) {
        // The first word of a line sets its baseline, and later words are measured against that
        // one, so small differences do not add up.
        if (std::abs(w.box.bottom() - baseline) > 1.0) {
            lines.append(w.text);
            baseline = w.box.bottom();
        } else {
            lines.last() += u' ' + w.text;
        }
    }
    return lines;
}

struct BreakCase {
    const char* name;
    const char* family;
    bool bold;
    bool italic;
    double width; // mm
    double fontSize;
    bool autoShrink;
    CertificateTextAlign align;
};

// GoogleTest finds this by name lookup and prints the case's name in its messages instead of the
// raw bytes of the struct.
void PrintTo(const BreakCase& c, std::ostream* os)
{
    *os << c.name;
}

class CertificatePdfLineBreaks : public CertificatePdfOutput, public ::testing::WithParamInterface<BreakCase> {};

// The printed lines are the ones the shared layout made, at the same words
// and heights: the layout the canvas draws for the row too.
TEST_P(CertificatePdfLineBreaks, FollowTheSharedLayout)
{
    const BreakCase& c = GetParam();
    const QString name = u"Raden Mas Muhammad Rizal Mahendra Wicaksono Putra Adiningrat Kusumawardhani Jaya"_qs;
    // The length is pinned because auto-shrink depends on the number of characters, so another
    // name could change the font size and with it the line breaks.
    ASSERT_EQ(name.size(), 80);
    CertificateTemplate t;
    // The same element goes into the template and into the layout below, so both sides work from
    // equal settings.
    const CertificateElement e = CertificateElement{}.copyWith(
        {.id = u"name"_qs, .type = CertificateElementType::variable, .variableName = u"Nama"_qs, .x = 20, .y = 30,
         .width = c.width, .height = 60, .fontSize = c.fontSize, .fontFamily = QString::fromUtf8(c.family),
         .isBold = c.bold, .isItalic = c.italic, .textAlign = c.align, .autoShrink = c.autoShrink});
    t.elements = {e};
    const auto result = run(CertificateExportMode::singlePdf, t, {{{u"Nama"_qs, name}}});
    ASSERT_TRUE(result.success) << result.errorMessage.value_or(QString()).toStdString();

    // The layout works in points here, so the box is converted: a width of 120 mm becomes about
    // 340.2 points.
    const QSizeF boxPt(e.width * kPt, e.height * kPt);
    const CertificateTextLayout layout(e, name, boxPt);
    const QStringList expected = layout.lineTexts();
    // A name that fits on one line would say nothing about line breaks, so such a case is refused.
    ASSERT_GE(expected.size(), 2) << "the case should wrap";
    const QList<test::PdfWord> words = test::pdfWords(*result.outputPath);
    // Compares the words line by line, so a break one word earlier or later fails even if the
    // number of lines agrees.
    EXPECT_EQ(lineTexts(words), expected);

    // Each printed line sits in its laid-out line box.
    const QList<QRectF> rects = layout.lineRects();
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].toStdString());
        const auto box = phraseBox(words, expected[i]);
        ASSERT_TRUE(box);
        // Line boxes are relative to the element, so its position on the page is added first.
        const QRectF line = rects[i].translated(e.x * kPt, e.y * kPt);
        EXPECT_NEAR(box->left(), line.left(), 2.0);
        EXPECT_NEAR(box->right(), line.right(), 2.0);
        // Across, the edges must agree within 2 points. Down, only the middle of the words has to
        // lie in the line box, because the height that the PDF reader reports need not equal the
        // laid-out one.
        EXPECT_GT(box->center().y(), line.top());
        EXPECT_LT(box->center().y(), line.bottom());
    }
}

// The cases mix the three alignments, with and without auto-shrink, real bold and italic faces,
// the substitute for Times New Roman and the slanted Cinzel, as each can change word widths and so
// the breaks.
INSTANTIATE_TEST_SUITE_P(
    Designs, CertificatePdfLineBreaks,
    ::testing::Values(BreakCase{"montserratBoldCentred", "Montserrat", true, false, 120, 28, true, CertificateTextAlign::center},
                      BreakCase{"playfairItalicLeft", "Playfair Display", false, true, 90, 20, false, CertificateTextAlign::left},
                      BreakCase{"robotoRight", "Roboto", false, false, 70, 16, true, CertificateTextAlign::right},
                      BreakCase{"timesNewRoman", "Times New Roman", true, true, 100, 22, false, CertificateTextAlign::center},
                      BreakCase{"cinzelSlanted", "Cinzel", false, true, 110, 18, false, CertificateTextAlign::left}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vorda
