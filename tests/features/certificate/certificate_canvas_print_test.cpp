// The canvas draws a text the way its PDF page prints it: the same font and
// the same line breaks, compared between the canvas's own picture and the
// page as poppler renders it.
#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include "features/certificate/presentation/widgets/designer/certificate_element_content.h"
#include "features/certificate/services/certificate_pdf_service.h"
#include "features/certificate/services/certificate_text_layout.h"
#include "pdf_peers.h"
#include "support/await.h"
#include "support/temp_dir.h"

namespace vorda {
namespace {

// Points per millimetre, to give the text layout its box in page units.
constexpr double kPt = 72.0 / 25.4;
constexpr int kPixelsPerMm = 5; // 127 dpi

// One line of ink: the rows it spans and its left and right edges.
struct Band {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
};

// Bands of rows holding dark pixels inside `area`, top to bottom.
QList<Band> inkBands(const QImage& image, const QRect& area)
{
    // A band closes at the first row without dark pixels: ink in rows 10 to 12 and 14 gives two
    // bands, 10-12 and 14-14. Text lines whose ink touches or overlaps in height would merge into
    // one.
    QList<Band> bands;
    bool inside = false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int left = -1;
        int right = -1;
        for (int x = area.left(); x <= area.right(); ++x) {
            // Mid grey is the cut, so the faint fringe of antialiased glyphs does not widen a
            // band.
            if (qGray(image.pixel(x, y)) < 128) {
                if (left < 0)
                    left = x;
                right = x;
            }
        }
        if (left < 0) {
            inside = false;
            continue;
        }
        if (!inside)
            bands.append({y, y, left, right});
        // There is a last band here: either this row has just added one, or the row above belongs
        // to it.
        Band& b = bands.last();
        b.bottom = y;
        b.left = std::min(b.left, left);
        b.right = std::max(b.right, right);
        inside = true;
    }
    return bands;
}

struct PrintCase {
    const char* name;
    const char* family;
    bool bold;
    bool italic;
    double width; // mm
    double fontSize;
    CertificateTextAlign align;
};

void PrintTo(const PrintCase& c, std::ostream* os)
{
    *os << c.name;
}

class CanvasPrintTest : public ::testing::TestWithParam<PrintCase> {};

TEST_P(CanvasPrintTest, CanvasBreaksLinesWherePageDoes)
{
    // GTEST_SKIP returns from the test, so nothing is exported where the page can't be rendered.
    if (!test::pdfPeersAvailable())
        GTEST_SKIP() << "poppler-utils missing (scripts/setup installs them)";
    const PrintCase& c = GetParam();
    const QString name = u"Raden Mas Muhammad Rizal Mahendra Wicaksono Putra Adiningrat Kusumawardhani Jaya"_qs;
    const CertificateRowValues row{{u"Nama"_qs, name}};
    const CertificateElement e = CertificateElement{}.copyWith(
        {.id = u"name"_qs, .type = CertificateElementType::variable, .variableName = u"Nama"_qs, .x = 10, .y = 10,
         .width = c.width, .height = 50, .fontSize = c.fontSize, .fontFamily = QString::fromUtf8(c.family),
         .isBold = c.bold, .isItalic = c.italic, .textAlign = c.align});
    CertificateTemplate t;
    // The element sits at 10, 10 and is 50 high, so the extra 20 mm of width and the height of 70
    // leave a 10 mm margin all round. A width of 120 gives a 140 × 70 mm page, 700 × 350 px at 5
    // px per mm.
    t.pageConfig = {CertificatePaperSize::custom, CertificateOrientation::landscape, c.width + 20, 70};
    t.elements = {e};

    test::TempDir dir;
    CertificatePdfService service;
    const auto config = CertificateExportConfig{}.copyWith(
        {.exportMode = CertificateExportMode::singlePdf, .outputDirectory = dir.file(u"out"_qs)});
    const auto result = test::await(service.exportCertificates({row}, std::nullopt, config, {}, t));
    ASSERT_TRUE(result.success) << result.errorMessage.value_or(QString()).toStdString();
    const QImage page = QImage(test::renderPage(*result.outputPath, 1, dir.file(u"page"_qs), int(kPixelsPerMm * 25.4)))
                            .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());

    // Taking the page's size and format lets one set of pixel coordinates serve both pictures.
    QImage canvas(page.size(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        // The block ends the painter before the canvas is saved and scanned.
        QPainter painter(&canvas);
        painter.translate(e.x * kPixelsPerMm, e.y * kPixelsPerMm);
        paintCertificateElementContent(painter, e, certificateElementDisplay(e, row, std::nullopt),
                                       QSizeF(e.width * kPixelsPerMm, e.height * kPixelsPerMm), kPixelsPerMm);
    }

    // Renderings to look at.
    const QString shots = QStringLiteral(VORDA_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(shots));
    const QString base = shots + u"/certificate_canvas_print_"_qs + QString::fromUtf8(c.name);
    // Saved ahead of the comparisons, so a case that fails there still leaves both pictures; a
    // failed save is reported without stopping the test.
    EXPECT_TRUE(canvas.save(base + u"_canvas.png"_qs));
    EXPECT_TRUE(page.save(base + u"_page.png"_qs));

    const CertificateTextLayout layout(e, name, QSizeF(e.width * kPt, e.height * kPt));
    // With a single line there would be no break to compare.
    ASSERT_GE(layout.lineTexts().size(), 2) << "the case should wrap";
    // 20 px more on both sides catch glyphs that lean out of the box. The box starts at 50 px, so
    // the scan starts at 30 and ends 30 px before the right page edge, inside the image as pixel()
    // requires.
    const QRect area(int(e.x * kPixelsPerMm) - 20, int(e.y * kPixelsPerMm), int(e.width * kPixelsPerMm) + 40,
                     int(e.height * kPixelsPerMm));
    const QList<Band> printed = inkBands(page, area);
    const QList<Band> shown = inkBands(canvas, area);
    // The counts are asserted first because the loop uses one index for all three lists.
    ASSERT_EQ(printed.size(), layout.lineTexts().size());
    ASSERT_EQ(shown.size(), printed.size());
    for (qsizetype i = 0; i < printed.size(); ++i) {
        SCOPED_TRACE(layout.lineTexts()[i].toStdString());
        // A line that broke at another word would start or end a word away.
        EXPECT_NEAR(shown[i].left, printed[i].left, 2);
        // 2 px are 0.4 mm, room for differences between the two renderers but far less than a
        // word.
        EXPECT_NEAR(shown[i].right, printed[i].right, 2);
        EXPECT_NEAR(shown[i].top, printed[i].top, 2);
        EXPECT_NEAR(shown[i].bottom, printed[i].bottom, 2);
    }
}

// The three alignments show a moved word in different places: at the right edge of left-aligned
// text, at the left edge of right-aligned text and at both edges when centred.
INSTANTIATE_TEST_SUITE_P(
    Designs, CanvasPrintTest,
    ::testing::Values(PrintCase{"montserratBoldCentred", "Montserrat", true, false, 120, 26, CertificateTextAlign::center},
                      PrintCase{"playfairItalicLeft", "Playfair Display", false, true, 90, 20, CertificateTextAlign::left},
                      PrintCase{"timesNewRomanRight", "Times New Roman", false, false, 80, 18, CertificateTextAlign::right},
                      // Cinzel has no italic face: both slant the regular one alike.
                      PrintCase{"cinzelSlanted", "Cinzel", false, true, 110, 18, CertificateTextAlign::left}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vorda
