// The canvas's decisions without a window: scale, clamps, order, what each
// element shows, text sizes and the designer's keys.
#include <cmath>

#include <gtest/gtest.h>

#include <QPainter>

#include "certificate_state_test_support.h"
#include "features/certificate/models/certificate_preset.h"
#include "features/certificate/presentation/certificate_designer_keys.h"
#include "features/certificate/presentation/widgets/designer/certificate_canvas_geometry.h"
#include "features/certificate/presentation/widgets/designer/certificate_element_content.h"
#include "features/certificate/providers/certificate_state.h"
#include "support/temp_dir.h"

namespace vorda {
namespace {

namespace cc = certificate_canvas;
using test::qs;
using Kind = CertificateElementDisplay::Kind;

// Serves the case structs that have a name member. The names become part of the test names, so
// they have to be unique within a suite and made of letters, digits and underscores.
template <class T>
std::string caseName(const ::testing::TestParamInfo<T>& info)
{
    return info.param.name;
}

// ---- fit scale ----

struct FitCase {
    const char* name;
    double width, height, pageW, pageH, expected;
};

void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.name;
}

class FitScaleTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitScaleTest, KeepsRoomAndStaysInRange)
{
    const FitCase& c = GetParam();
    EXPECT_NEAR(cc::fitScale(c.width, c.height, c.pageW, c.pageH), c.expected, 1e-3);
}

// 64 px of room come off each axis and the smaller quotient wins: 1024 × 700 gives 960 / 297 =
// 3.23 and 636 / 210 = 3.03, so 3.03. The result stays within 1.2 and 5.0: 36 / 297 = 0.12 is
// raised, 7936 / 297 = 26.7 is lowered. A page side of 0 against an area side of 64 makes 0 / 0, a
// NaN; then the other axis decides, and with two NaNs the minimum is used.
INSTANTIATE_TEST_SUITE_P(Canvas, FitScaleTest,
                         ::testing::Values(FitCase{"a4LandscapeIn1024x700", 1024, 700, 297, 210, 636.0 / 210},
                                           FitCase{"a4PortraitWidthBound", 1024, 700, 210, 297, 636.0 / 297},
                                           FitCase{"tinyAreaClampsUp", 100, 80, 297, 210, 1.2},
                                           FitCase{"hugeAreaClampsDown", 8000, 6000, 297, 210, 5.0},
                                           FitCase{"nanAcrossTakesDown", 64, 700, 0, 210, 636.0 / 210},
                                           FitCase{"bothNanGiveTheMinimum", 64, 64, 0, 0, 1.2}),
                         caseName<FitCase>);

// ---- handle side, frame, magnification ----

TEST(CanvasSizes, HandlesFramesAndMagnificationStayInTheirRanges)
{
    // Handles run from 8 to 14 px as the scale grows: 12.5 px per mm reaches the upper bound, 1.2
    // the lower, and 4.5 lies between with 12.
    EXPECT_DOUBLE_EQ(cc::handleSidePx(5.0 * 2.5), 14);
    EXPECT_DOUBLE_EQ(cc::handleSidePx(1.2), 8);
    EXPECT_DOUBLE_EQ(cc::handleSidePx(4.5), 12);
    // A side is millimetres times scale, held between 1 and 10000 px: 0 × 3 is raised to 1, 5000 ×
    // 12.5 = 62500 is cut to 10000, and NaN ends as 1.
    EXPECT_DOUBLE_EQ(cc::framePx(0, 3), 1);
    EXPECT_DOUBLE_EQ(cc::framePx(5000, 12.5), 10000);
    EXPECT_DOUBLE_EQ(cc::framePx(std::nan(""), 3), 1);
    // The factor is exp(-delta / 200), so a delta of 200 divides by e and 2 becomes 0.736. Results
    // are held between 0.6 and 2.5, and a NaN delta leaves the magnification as it was.
    EXPECT_NEAR(cc::magnifiedBy(2, 200), 2 * std::exp(-1.0), 1e-12);
    EXPECT_NEAR(cc::magnifiedBy(1, -100), std::exp(0.5), 1e-12);
    EXPECT_DOUBLE_EQ(cc::magnifiedBy(1, -1e6), 2.5);
    EXPECT_DOUBLE_EQ(cc::magnifiedBy(1, 1e6), 0.6);
    EXPECT_DOUBLE_EQ(cc::magnifiedBy(2, std::nan("")), 2);
    // Lines are 10 mm apart, 30 px at scale 3, and the next one at 120 would lie beyond 95. At
    // scale 0 the step would be zero, so no lines come back.
    EXPECT_EQ(cc::gridLinePositions(95, 3).size(), 4); // 0, 30, 60, 90
    EXPECT_TRUE(cc::gridLinePositions(95, 0).isEmpty());
}

// ---- move and resize ----

CertificateElement box(double x, double y, double w, double h)
{
    CertificateElement e;
    e.id = qs("e");
    e.x = x;
    e.y = y;
    e.width = w;
    e.height = h;
    return e;
}

struct GeometryCase {
    const char* name;
    CertificateElement start;
    std::optional<cc::ResizeHandle> handle; // none: a move
    double dx, dy;
    double x, y, width, height;
};

void PrintTo(const GeometryCase& c, std::ostream* os)
{
    *os << c.name;
}

class MoveResizeTest : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(MoveResizeTest, FollowsTheRuleAndStaysOnThePage)
{
    const GeometryCase& c = GetParam();
    // A drag on a handle is first turned into a delta for that corner and then applied within the
    // limits; a move takes the drag as it is. 297 × 210 is A4 landscape in millimetres.
    const CertificateElement e = c.handle ? cc::resized(c.start, cc::resizeDelta(*c.handle, c.dx, c.dy), 297, 210)
                                          : cc::moved(c.start, c.dx, c.dy, 297, 210);
    EXPECT_DOUBLE_EQ(e.x, c.x);
    EXPECT_DOUBLE_EQ(e.y, c.y);
    EXPECT_DOUBLE_EQ(e.width, c.width);
    EXPECT_DOUBLE_EQ(e.height, c.height);
}

using H = cc::ResizeHandle;
// A move stops where the far side meets the page: 240 + 30 is cut to 297 - 50 = 247, and a 400 mm
// box, where that limit is negative, is pinned at 0. Growth stops there too: from x 200 the width
// ends at 97. Sizes stop at 10 × 4 mm, but the dragged corner's position goes on: a top left drag
// of 5 on a 10 mm wide box wants width 5, gets 10, and x still goes from 20 to 25. At x 0 a drag
// of -5 keeps x and widens the box to 55.
INSTANTIATE_TEST_SUITE_P(
    Canvas, MoveResizeTest,
    ::testing::Values(
        GeometryCase{"moveFree", box(20, 30, 50, 20), std::nullopt, 5, -4, 25, 26, 50, 20},
        GeometryCase{"moveStopsAtRightEdge", box(240, 30, 50, 20), std::nullopt, 30, 0, 247, 30, 50, 20},
        GeometryCase{"moveStopsAtTopLeft", box(3, 2, 50, 20), std::nullopt, -10, -10, 0, 0, 50, 20},
        GeometryCase{"moveOfElementWiderThanPagePinsAtZero", box(0, 0, 400, 20), std::nullopt, 5, 0, 0, 0, 400, 20},
        GeometryCase{"bottomRightGrowsToTheEdgeOnly", box(200, 100, 50, 20), H::bottomRight, 500, 500, 200, 100, 97, 110},
        GeometryCase{"bottomRightShrinksToTheMinimum", box(20, 20, 50, 20), H::bottomRight, -100, -100, 20, 20, 10, 4},
        GeometryCase{"topLeftAtMinimumWidthMovesRight", box(20, 20, 10, 20), H::topLeft, 5, 0, 25, 20, 10, 20},
        GeometryCase{"topLeftAtLeftEdgeWidensToTheRight", box(0, 20, 50, 20), H::topLeft, -5, 0, 0, 20, 55, 20},
        GeometryCase{"topRightTakesHeightFromTheTop", box(20, 50, 50, 20), H::topRight, 4, -6, 20, 44, 54, 26},
        GeometryCase{"bottomLeftKeepsTheTop", box(20, 50, 50, 20), H::bottomLeft, -4, 6, 16, 50, 54, 26},
        GeometryCase{"heightNeverBelowFourMm", box(20, 50, 50, 6), H::topRight, 0, 10, 20, 60, 50, 4}),
    caseName<GeometryCase>);

TEST(CanvasOrder, EqualZIndexKeepsListOrderAndTheListStaysAsItWas)
{
    QList<CertificateElement> list;
    for (const auto& [id, z] : {std::pair{"a", 2}, {"b", 0}, {"c", 2}, {"d", 0}, {"e", 1}}) {
        CertificateElement e;
        e.id = qs(id);
        e.zIndex = z;
        list.append(e);
    }
    QStringList ids;
    for (const auto& e : cc::paintOrder(list))
        ids.append(e.id);
    // Lowest zIndex first, since what is painted later lies on top: b and d at 0, e at 1, a and c
    // at 2, with ties in list order as a stable sort leaves them.
    EXPECT_EQ(ids.join(u','), qs("b,d,e,a,c"));
    EXPECT_EQ(list.first().id, qs("a"));
}

// ---- shown content ----

struct ContentCase {
    const char* name;
    // A function, so the element is built inside the test and not when the cases are registered.
    std::function<CertificateElement()> element;
    // No value means that no row is chosen, as opposed to a row that lacks the wanted column.
    std::optional<CertificateRowValues> row;
    Kind kind;
    QString text;
    QString secondLine = {};
};

void PrintTo(const ContentCase& c, std::ostream* os)
{
    *os << c.name;
}

class ContentTest : public ::testing::TestWithParam<ContentCase> {};

CertificateElement ofType(CertificateElementType type, const char* text = "", const char* variable = "")
{
    CertificateElement e;
    e.id = qs("e");
    e.type = type;
    e.text = qs(text);
    e.variableName = qs(variable);
    return e;
}

TEST_P(ContentTest, ShowsWhatTheElementWillPrint)
{
    const ContentCase& c = GetParam();
    // No photo folder is passed, so a photo named in the row can't be found and shows as a
    // placeholder.
    const CertificateElementDisplay d = certificateElementDisplay(c.element(), c.row, std::nullopt);
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.secondLine, c.secondLine);
}

// kRizal has no Kelas column, so a placeholder for it stays in the text; kRizalKelas has one in
// lower case to show that case doesn't matter. Nomor_Sertifikat is spelled with an underscore for
// the lookup that asks with a blank.
const CertificateRowValues kRizal{{qs("Nama"), qs("Rizal Mahendra")}, {qs("Nomor_Sertifikat"), qs("089/VDA")}};
const CertificateRowValues kRizalKelas{{qs("Nama"), qs("Rizal Mahendra")}, {qs("kelas"), qs("XII")}};

// Placeholders are matched without regard to case or to the blanks inside the braces: { Kelas }
// finds kelas and becomes XII, and where nothing matches it stays as written, blanks included.
// Signature text is shown unfilled even with a row. A QR code takes its pattern first, then the
// variable's value, then the fixed address: with kRizal the variable Nama gives Rizal Mahendra,
// while Kota has no value and falls through to the address.
INSTANTIATE_TEST_SUITE_P(
    Canvas, ContentTest,
    ::testing::Values(
        ContentCase{"textWithoutRowKeepsBraces", [] { return ofType(CertificateElementType::text, "Halo {Nama}"); },
                    std::nullopt, Kind::textBlock, qs("Halo {Nama}")},
        ContentCase{"textFilledAndUnknownKept",
                    [] { return ofType(CertificateElementType::text, "Peserta {Nama} ({ Kelas })"); }, kRizal,
                    Kind::textBlock, qs("Peserta Rizal Mahendra ({ Kelas })")},
        ContentCase{"textFindsLowerCaseColumn",
                    [] { return ofType(CertificateElementType::text, "Peserta {Nama} ({ Kelas })"); }, kRizalKelas,
                    Kind::textBlock, qs("Peserta Rizal Mahendra (XII)")},
        ContentCase{"variableWithoutRow", [] { return ofType(CertificateElementType::variable, "ignored", "Nama"); },
                    std::nullopt, Kind::textBlock, qs("{Nama}")},
        ContentCase{"variableByNormalisedName",
                    [] { return ofType(CertificateElementType::variable, "", "Nomor Sertifikat"); }, kRizal,
                    Kind::textBlock, qs("089/VDA")},
        ContentCase{"variableNotFound", [] { return ofType(CertificateElementType::variable, "", "Kota"); }, kRizal,
                    Kind::textBlock, qs("{Kota}")},
        ContentCase{"imageWithoutPicture",
                    [] {
                        CertificateElement e = ofType(CertificateElementType::image);
                        e.imagePath = qs("/nonexistent/logo.png");
                        return e;
                    },
                    std::nullopt, Kind::picturePlaceholder, qs("Logo/Gambar")},
        ContentCase{"imageFromBytes",
                    [] {
                        CertificateElement e = ofType(CertificateElementType::image);
                        // Bytes carried by the element are enough for a picture, with no path set.
                        e.imageBytes = test::pngBytes();
                        return e;
                    },
                    std::nullopt, Kind::picture, QString()},
        ContentCase{"photoWithoutRow", [] { return ofType(CertificateElementType::imageVariable, "", "Foto"); },
                    std::nullopt, Kind::photoPlaceholder, qs("{Foto}"), qs("foto.png")},
        ContentCase{"photoNamedButMissing", [] { return ofType(CertificateElementType::imageVariable, "", "Foto"); },
                    CertificateRowValues{{qs("Foto"), qs("kelvaro.png")}}, Kind::photoPlaceholder, qs("{Foto}"),
                    qs("kelvaro.png")},
        ContentCase{"photoWithoutName", [] { return ofType(CertificateElementType::imageVariable); }, std::nullopt,
                    Kind::photoPlaceholder, qs("{Foto}"), qs("foto.png")},
        ContentCase{"signatureFallbackText", [] { return ofType(CertificateElementType::signature); }, kRizal,
                    Kind::signatureText, qs("Tanda Tangan Digital")},
        ContentCase{"signatureTextNeverFilled",
                    [] { return ofType(CertificateElementType::signature, "{Nama}"); }, kRizal, Kind::signatureText,
                    qs("{Nama}")},
        ContentCase{"qrPatternWithoutRowIsLiteral",
                    [] {
                        CertificateElement e = ofType(CertificateElementType::qrCode);
                        e.qrPattern = qs("{Nomor_Sertifikat}");
                        return e;
                    },
                    std::nullopt, Kind::qrCode, qs("{Nomor_Sertifikat}")},
        ContentCase{"qrPatternFilled",
                    [] {
                        CertificateElement e = ofType(CertificateElementType::qrCode);
                        // The number 089/VDA is filled in as it is, with its slash unescaped.
                        e.qrPattern = certificateVerificationQrPattern();
                        return e;
                    },
                    kRizal, Kind::qrCode, qs("https://verifikasi.example.org/089/VDA")},
        ContentCase{"qrEmptyPatternTakesTheVariable",
                    [] { return ofType(CertificateElementType::qrCode, "", "Nama"); }, kRizal, Kind::qrCode,
                    qs("Rizal Mahendra")},
        ContentCase{"qrEmptyEverywhereTakesTheFixedAddress",
                    [] { return ofType(CertificateElementType::qrCode, "", "Kota"); }, kRizal, Kind::qrCode,
                    certificateFallbackQrAddress()},
        ContentCase{"qrEmptyWithoutRow", [] { return ofType(CertificateElementType::qrCode); }, std::nullopt,
                    Kind::qrCode, certificateFallbackQrAddress()}),
    caseName<ContentCase>);

TEST(CanvasContent, PicturesAreLookedUpWhenDrawnAndPhotosResolvedFromTheRow)
{
    test::TempDir dir;
    CertificateElement image = ofType(CertificateElementType::image);
    image.imagePath = dir.file(qs("logo.png"));
    // Asked before and after the file is written, the same element gives a placeholder and then a
    // picture, so a missing file must not be remembered as missing.
    EXPECT_EQ(certificateElementDisplay(image, std::nullopt, std::nullopt).kind, Kind::picturePlaceholder);
    QImage(4, 4, QImage::Format_RGB32).save(*image.imagePath);
    const CertificateElementDisplay shown = certificateElementDisplay(image, std::nullopt, std::nullopt);
    EXPECT_EQ(shown.kind, Kind::picture);
    EXPECT_EQ(shown.path, image.imagePath);

    QImage(4, 4, QImage::Format_RGB32).save(dir.file(qs("KELVARO.PNG")));
    const CertificateElement photo = ofType(CertificateElementType::imageVariable, "", "Foto");
    // Column and file are both found without regard to case, and the row's value has no extension:
    // FOTO answers for Foto, and kelvaro finds KELVARO.PNG in the folder.
    const CertificateElementDisplay found =
        certificateElementDisplay(photo, CertificateRowValues{{qs("FOTO"), qs("kelvaro")}}, dir.path());
    EXPECT_EQ(found.kind, Kind::photo);
    ASSERT_TRUE(found.path);
    EXPECT_TRUE(found.path->endsWith(qs("KELVARO.PNG")));
}

// ---- text sizes ----

struct TextSizeCase {
    const char* name;
    int length;
    double points, scale, expectedPoints, expectedPixels;
    bool autoShrink = true;
};

void PrintTo(const TextSizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class TextSizeTest : public ::testing::TestWithParam<TextSizeCase> {};

TEST_P(TextSizeTest, ShrinksLongTextsAndKeepsFractionalPixels)
{
    const TextSizeCase& c = GetParam();
    CertificateElement e;
    e.fontSize = c.points;
    e.autoShrink = c.autoShrink;
    const double points = certificateTextPoints(e, QString(c.length, u'x'));
    EXPECT_NEAR(points, c.expectedPoints, 1e-9);
    EXPECT_NEAR(certificateTextPixels(points, c.scale), c.expectedPixels, 1e-3);
}

// Pixels are points × scale / 2.8346, the points in a millimetre: 12 points at scale 3 give 12.7,
// fractions kept. They are held between 4 and 140: 40 points at 12.5 would be 176.4, 2 points at
// 1.2 would be 0.85. Shrinking takes 20 points to 16 at 50 characters and to 14 at 100, with 9
// points as the floor; the cases with 25 characters or 12 points are left alone.
INSTANTIATE_TEST_SUITE_P(Canvas, TextSizeTest,
                         ::testing::Values(TextSizeCase{"fiftyCharsAt20", 50, 20, 3, 16, 3 / 2.834645669291339 * 16},
                                           TextSizeCase{"hundredCharsAt20", 100, 20, 3, 14, 3 / 2.834645669291339 * 14},
                                           TextSizeCase{"clampedAtNine", 200, 12.5, 3, 9, 3 / 2.834645669291339 * 9},
                                           TextSizeCase{"twelvePointsNotShrunk", 26, 12, 3, 12, 12.700},
                                           TextSizeCase{"shortTextNotShrunk", 25, 20, 3, 20, 21.167},
                                           TextSizeCase{"switchedOff", 50, 20, 3, 20, 21.167, false},
                                           TextSizeCase{"fourteenAtThreeIsFractional", 5, 14, 3, 14, 14.817},
                                           TextSizeCase{"clampedAt140", 5, 40, 12.5, 40, 140},
                                           TextSizeCase{"clampedAtFour", 5, 2, 1.2, 2, 4}),
                         caseName<TextSizeCase>);

// ---- drawn content is kept by what decides it ----

QImage drawn(const CertificateElement& e)
{
    // The picture is 80 × 50 mm at scale 3 whatever the element's own size is, so a changed box
    // width or height can only show through the element's fields.
    QImage image(240, 150, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the tests compare whole pictures, so the background
    // has to be set.
    image.fill(Qt::white);
    QPainter painter(&image);
    paintCertificateElementContent(painter, e, certificateElementDisplay(e, std::nullopt, std::nullopt),
                                   QSizeF(image.size()), 3);
    return image;
}

struct VariantCase {
    const char* name;
    std::function<CertificateElement()> base;
    // Changes one property of a copy of the base, so a failing case names the property that was
    // overlooked.
    std::function<void(CertificateElement&)> change;
};

void PrintTo(const VariantCase& c, std::ostream* os)
{
    *os << c.name;
}

class DrawnVariantTest : public ::testing::TestWithParam<VariantCase> {};

// Each element's text layout, code and picture are kept for the next
// drawing; an element that differs in anything they depend on draws anew.
TEST_P(DrawnVariantTest, DrawsItsOwnContentAfterAnother)
{
    const VariantCase& c = GetParam();
    const CertificateElement first = c.base();
    CertificateElement second = first;
    c.change(second);
    // The order matters: the second drawing would equal the first if it reused the content kept
    // for it, and drawing the first once more shows that it did not pick up the second's.
    const QImage before = drawn(first);
    const QImage after = drawn(second);
    EXPECT_NE(after, before);
    EXPECT_EQ(drawn(first), before) << "the first element drew another's content";
}

CertificateElement wrappedText()
{
    // 54 characters at 16 points are long and large enough to shrink and to wrap in 70 mm, so
    // changes to autoShrink, box width and alignment have a visible effect.
    CertificateElement e = ofType(CertificateElementType::text, "Sertifikat penghargaan untuk peserta terbaik tahun ini");
    e.width = 70;
    e.height = 45;
    e.fontSize = 16;
    e.fontFamily = qs("Montserrat");
    return e;
}

CertificateElement picture()
{
    CertificateElement e = ofType(CertificateElementType::image);
    // The variant that swaps red for blue keeps the 8 × 6 size, so size alone can't tell the two
    // pictures apart.
    e.imageBytes = test::pngBytes(8, 6, Qt::red);
    e.imageFit = qs("fill");
    return e;
}

// The word put in has as many letters as the one it replaces, seven, so the text's length stays
// the same and its content has to count. A size of 15 against 16 is likewise a small step that
// must not be taken for the same layout.
INSTANTIATE_TEST_SUITE_P(
    Canvas, DrawnVariantTest,
    ::testing::Values(
        VariantCase{"family", wrappedText, [](CertificateElement& e) { e.fontFamily = qs("Playfair Display"); }},
        VariantCase{"size", wrappedText, [](CertificateElement& e) { e.fontSize = 15; }},
        VariantCase{"bold", wrappedText, [](CertificateElement& e) { e.isBold = true; }},
        VariantCase{"italic", wrappedText, [](CertificateElement& e) { e.isItalic = true; }},
        VariantCase{"alignment", wrappedText, [](CertificateElement& e) { e.textAlign = CertificateTextAlign::right; }},
        VariantCase{"autoShrink", wrappedText, [](CertificateElement& e) { e.autoShrink = !e.autoShrink; }},
        VariantCase{"boxWidth", wrappedText, [](CertificateElement& e) { e.width = 60; }},
        VariantCase{"boxHeight", wrappedText, [](CertificateElement& e) { e.height = 12; }},
        VariantCase{"text", wrappedText, [](CertificateElement& e) { e.text.replace(qs("terbaik"), qs("teladan")); }},
        VariantCase{"colour", wrappedText, [](CertificateElement& e) { e.colorHex = qs("C62828"); }},
        VariantCase{"qrContent", [] { return ofType(CertificateElementType::qrCode); },
                    [](CertificateElement& e) { e.qrPattern = qs("https://contoh.example/lain"); }},
        VariantCase{"pictureOfSameSize", picture, [](CertificateElement& e) { e.imageBytes = test::pngBytes(8, 6, Qt::blue); }}),
    caseName<VariantCase>);

// ---- designer keys ----

struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool autoRepeat;
    bool typing;
    // May be empty, which leaves the test's default state as it is.
    std::function<void(CertificateDesignerState&)> arrange;
    CertificateDesignerKeyDecision::Action action;
    // No value here or in y means that the coordinate isn't checked.
    std::optional<double> x = std::nullopt; // of the moved element
    std::optional<double> y = std::nullopt;
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class DesignerKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DesignerKeyTest, FirstMatchingRuleDecides)
{
    const KeyCase& c = GetParam();
    CertificateDesignerState state;
    state.template_ = CertificatePreset::presets().first().builder();
    // The QR code element is also the last one in the preset's list, which lockSelected and
    // toRightEdge rely on when they change the last element.
    state.selectedElementId = qs("el_qrcode"); // x 135, y 154, 26 × 26
    state.isPreset = false;
    // With its template among the saved ones and isPreset off, Ctrl+S can save directly instead of
    // asking for a name.
    state.savedTemplates = {state.template_};
    // An empty std::function would throw when called.
    if (c.arrange)
        c.arrange(state);
    const CertificateDesignerKeyDecision d =
        decideCertificateDesignerKey(c.key, c.modifiers, c.autoRepeat, c.typing, state);
    EXPECT_EQ(d.action, c.action);
    if (c.x || c.y) {
        ASSERT_TRUE(d.moved);
        if (c.x) {
            EXPECT_DOUBLE_EQ(d.moved->x, *c.x);
        }
        if (c.y) {
            EXPECT_DOUBLE_EQ(d.moved->y, *c.y);
        }
    }
}

using A = CertificateDesignerKeyDecision::Action;
constexpr auto kNone = Qt::NoModifier;
constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kShift = Qt::ShiftModifier;

void deselect(CertificateDesignerState& s)
{
    s.selectedElementId.reset();
}
void lockSelected(CertificateDesignerState& s)
{
    s.template_.elements.last().isLocked = true;
}
void toRightEdge(CertificateDesignerState& s)
{
    // The farthest x at which the 26 mm wide element still fits the 297 mm page.
    s.template_.elements.last().x = 297 - 26;
}
void makePreset(CertificateDesignerState& s)
{
    s.isPreset = true;
}

// Typing in a field is decided first: Escape leaves the field, while Ctrl+Z and the arrows stay
// with it. Undo works with nothing selected, but delete, duplicate and the arrows need a
// selection. A locked element can be deleted but not moved. Arrows go 1 mm, or 5 with Shift: from
// y 182 five down would be 187, cut to 210 - 26 = 184. At the right edge the answer is still a
// move, with x unchanged at 271.
INSTANTIATE_TEST_SUITE_P(
    Canvas, DesignerKeyTest,
    ::testing::Values(
        KeyCase{"typingEscapeLeavesTheField", Qt::Key_Escape, kNone, false, true, {}, A::leaveField},
        KeyCase{"typingDeleteBelongsToTheField", Qt::Key_Delete, kNone, false, true, {}, A::ignore},
        KeyCase{"typingBackspaceBelongsToTheField", Qt::Key_Backspace, kNone, false, true, {}, A::ignore},
        KeyCase{"typingCtrlZBelongsToTheField", Qt::Key_Z, kCtrl, false, true, {}, A::ignore},
        KeyCase{"typingCtrlSIgnored", Qt::Key_S, kCtrl, false, true, {}, A::ignore},
        KeyCase{"typingArrowBelongsToTheField", Qt::Key_Left, kNone, false, true, {}, A::ignore},
        KeyCase{"deleteRemoves", Qt::Key_Delete, kNone, false, false, {}, A::deleteElement},
        KeyCase{"backspaceRemovesLockedToo", Qt::Key_Backspace, kNone, false, false, lockSelected, A::deleteElement},
        KeyCase{"deleteWithoutSelectionGoesOn", Qt::Key_Delete, kNone, false, false, deselect, A::ignore},
        KeyCase{"ctrlZUndoes", Qt::Key_Z, kCtrl, false, false, deselect, A::undo},
        KeyCase{"ctrlShiftZRedoes", Qt::Key_Z, kCtrl | kShift, false, false, {}, A::redo},
        KeyCase{"ctrlYRedoes", Qt::Key_Y, kCtrl, false, false, {}, A::redo},
        KeyCase{"ctrlDDuplicates", Qt::Key_D, kCtrl, false, false, {}, A::duplicate},
        KeyCase{"ctrlDWithoutSelectionGoesOn", Qt::Key_D, kCtrl, false, false, deselect, A::ignore},
        KeyCase{"ctrlSSavesASavedTemplate", Qt::Key_S, kCtrl, false, false, {}, A::save},
        KeyCase{"ctrlSOnAPresetAsksForAName", Qt::Key_S, kCtrl, false, false, makePreset, A::saveDialog},
        KeyCase{"escapeClearsSelection", Qt::Key_Escape, kNone, false, false, {}, A::clearSelection},
        KeyCase{"leftMovesOneMm", Qt::Key_Left, kNone, false, false, {}, A::move, 134.0, 154.0},
        KeyCase{"shiftRightMovesFiveMm", Qt::Key_Right, kShift, false, false, {}, A::move, 140.0},
        KeyCase{"ctrlDoesNotMatterForArrows", Qt::Key_Up, kCtrl, false, false, {}, A::move, 135.0, 153.0},
        KeyCase{"downStopsAtTheBottom", Qt::Key_Down, kShift, false, false,
                [](CertificateDesignerState& s) { s.template_.elements.last().y = 182; }, A::move, std::nullopt, 184.0},
        KeyCase{"rightEdgeStaysPut", Qt::Key_Right, kNone, false, false, toRightEdge, A::move, 271.0},
        KeyCase{"heldArrowMovesOnce", Qt::Key_Left, kNone, true, false, {}, A::ignore},
        KeyCase{"lockedIgnoresArrows", Qt::Key_Left, kNone, false, false, lockSelected, A::ignore},
        KeyCase{"arrowWithoutSelection", Qt::Key_Left, kNone, false, false, deselect, A::ignore},
        KeyCase{"otherKeyIgnored", Qt::Key_A, kNone, false, false, {}, A::ignore}),
    caseName<KeyCase>);

} // namespace
} // namespace vorda
