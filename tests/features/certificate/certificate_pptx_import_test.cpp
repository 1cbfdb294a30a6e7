/*
 * Checks how presentation packages are turned into certificate templates, mostly by building small
 * packages in memory, importing them and comparing the page, elements and background that result.
 * The helpers nest: shape XML goes into a slide, deck zips the slide with its relationships and
 * extra parts, and import hands the bytes to the service. Parameterised suites cover page size,
 * text styling and damaged packages, while single tests cover inheritance, pictures, fonts and
 * measured aids. The later tests go through the notifier with files on disk, or read decks written
 * by other programs. The extractor belongs to the service, not to a test, so the test that sets it
 * also clears it.
 */
#include <functional>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "certificate_state_test_support.h"
#include "core/utils/vorda_error.h"
#include "features/certificate/services/certificate_pptx_reader.h"
#include "features/certificate/services/certificate_pptx_service.h"
#include "support/zip_fixture.h"

namespace vorda {
namespace {

using test::qs;
using CertificateScopeTest = test::CertificateScopeTest;

// The helper fragments use the a:, r: and p: prefixes without declaring them, so a root element
// that encloses them must include this text. Without it a namespace-aware parser rejects the part.
const QByteArray kNs = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                       "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

// The sizes are text rather than numbers so that a case can put "nan", "inf" or an oversized value
// into the attributes unchanged.
QByteArray presentation(const QByteArray& cx, const QByteArray& cy)
{
    return "<p:presentation " + kNs + "><p:sldSz cx=\"" + cx + "\" cy=\"" + cy + "\"/></p:presentation>";
}

// The background goes before the shape tree, the order the slide format prescribes. With both
// arguments empty the slide is still well formed and readable, it just yields no elements.
QByteArray slide(const QByteArray& background, const QByteArray& shapes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:sld " + kNs + "><p:cSld>" + background + "<p:spTree>" + shapes
        + "</p:spTree></p:cSld></p:sld>";
}

// Each relationship gets the dummy type "x", so tests that follow one to a layout or picture show
// that it is found without a real type. Targets are written as given, whether relative, absolute
// or outside the package.
QByteArray rels(const QList<std::pair<QByteArray, QByteArray>>& idTargets)
{
    QByteArray xml = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const auto& [id, target] : idTargets)
        xml += "<Relationship Id=\"" + id + "\" Type=\"x\" Target=\"" + target + "\"/>";
    return xml + "</Relationships>";
}

// Takes millimetres and writes EMU, the file format's unit, at 36000 to the millimetre: 20 mm
// becomes 720000. The cast cuts off any fraction of a unit.
QByteArray xfrm(double xMm, double yMm, double wMm, double hMm)
{
    auto emu = [](double mm) { return QByteArray::number(qint64(mm * 36000)); };
    return "<a:xfrm><a:off x=\"" + emu(xMm) + "\" y=\"" + emu(yMm) + "\"/><a:ext cx=\"" + emu(wMm) + "\" cy=\"" + emu(hMm)
        + "\"/></a:xfrm>";
}

// The id matters where measured records are matched to shapes, and ph makes the shape a
// placeholder that can inherit styles. The body is put after an empty bodyPr, so the autofit cases
// bring a bodyPr of their own inside it. The default geometry supplies the x of 20 and width of
// 100 that PptxShapeTest expects.
QByteArray textShape(int id, const QByteArray& body, const QByteArray& ph = {}, const QByteArray& geometry = xfrm(20, 30, 100, 20))
{
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + QByteArray::number(id) + "\" name=\"s\"/><p:cNvSpPr/><p:nvPr>" + ph
        + "</p:nvPr></p:nvSpPr><p:spPr>" + geometry + "</p:spPr><p:txBody><a:bodyPr/>" + body + "</p:txBody></p:sp>";
}

// The text is inserted without escaping, so callers write entities themselves. The cases with
// &amp; and &x; depend on this.
QByteArray run(const QByteArray& text, const QByteArray& rPr = "<a:rPr/>")
{
    return "<a:r>" + rPr + "<a:t>" + text + "</a:t></a:r>";
}

// The shape id is the same for each picture, so tests tell pictures apart by relationship id and
// geometry.
QByteArray picture(const QByteArray& relId, const QByteArray& geometry)
{
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"9\" name=\"p\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\""
        + relId + "\"/></p:blipFill><p:spPr>" + geometry + "</p:spPr></p:pic>";
}

// A4 landscape slide with the given slide XML and relationship targets.
QByteArray deck(const QByteArray& slideXml, const QList<std::pair<QByteArray, QByteArray>>& slideRels = {},
                test::ZipEntries extra = {})
{
    // 10692000 / 36000 is 297 mm and 7560000 / 36000 is 210 mm, which makes a picture of 297 by
    // 210 at the origin cover the full page in the background tests.
    test::ZipEntries entries{{qs("ppt/presentation.xml"), presentation("10692000", "7560000")},
                             {qs("ppt/slides/slide1.xml"), slideXml},
                             {qs("ppt/slides/_rels/slide1.xml.rels"), rels(slideRels)}};
    // Extra parts are appended, not merged: a path already listed above would be in the archive
    // twice.
    entries.append(extra);
    return test::makeZip(entries);
}

// With both optionals left out, the template has to come from the package's XML and media alone.
// Measured records and a rendered background are tested through the async entry point instead.
CertificateTemplate import(const QByteArray& bytes, const std::optional<QList<QVariantMap>>& records = std::nullopt,
                           const std::optional<QByteArray>& background = std::nullopt)
{
    return CertificatePptxService::importFromPptx(bytes, records, qs("Impor"), background);
}

// ---- page ----

struct PageCase {
    const char* name;
    QByteArray cx, cy; // empty: no presentation part
    // Expected size in millimetres, compared within 0.01 because a case such as 338.667 is
    // rounded.
    double width, height;
    CertificatePaperSize paper;
    CertificateOrientation orientation;
};

// GoogleTest finds this overload by argument type and prints the case name in failure messages.
// Without it the struct would be shown as raw bytes.
void PrintTo(const PageCase& c, std::ostream* os)
{
    *os << c.name;
}

class PptxPageTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(PptxPageTest, ComesFromTheSlideSize)
{
    const PageCase& c = GetParam();
    test::ZipEntries entries{{qs("ppt/slides/slide1.xml"), slide({}, {})}};
    // An empty cx leaves the whole part out, which tests a missing size rather than an empty one.
    if (!c.cx.isEmpty())
        entries.append({qs("ppt/presentation.xml"), presentation(c.cx, c.cy)});
    const CertificateTemplate t = import(test::makeZip(entries));
    // The measured size is checked apart from the paper name, because the two can differ: NearlyA4
    // counts as a4 yet keeps 297.2 by 211.1 mm.
    EXPECT_NEAR(t.pageConfig.customWidthMm, c.width, 0.01);
    EXPECT_NEAR(t.pageConfig.customHeightMm, c.height, 0.01);
    EXPECT_EQ(t.pageConfig.paperSize, c.paper);
    EXPECT_EQ(t.pageConfig.orientation, c.orientation);
    EXPECT_TRUE(t.id.startsWith(qs("tmpl_")));
    EXPECT_EQ(t.name, qs("Impor"));
}

INSTANTIATE_TEST_SUITE_P(
    Import, PptxPageTest,
    ::testing::Values(
        PageCase{"NoPresentationPart", {}, {}, 297, 210, CertificatePaperSize::a4, CertificateOrientation::landscape},
        PageCase{"WideSlide", "12192000", "6858000", 338.667, 190.5, CertificatePaperSize::custom, CertificateOrientation::landscape},
        PageCase{"A4Portrait", "7560000", "10692000", 210, 297, CertificatePaperSize::a4, CertificateOrientation::portrait},
        PageCase{"LetterLandscape", "10058400", "7772400", 279.4, 215.9, CertificatePaperSize::letter,
                 CertificateOrientation::landscape},
        PageCase{"NearlyA4", "10699200", "7599600", 297.2, 211.1, CertificatePaperSize::a4, CertificateOrientation::landscape},
        PageCase{"NotANumber", "nan", "7560000", 297, 210, CertificatePaperSize::a4, CertificateOrientation::landscape},
        PageCase{"Infinite", "inf", "inf", 297, 210, CertificatePaperSize::a4, CertificateOrientation::landscape},
        PageCase{"TinySlide", "360000", "360000", 297, 210, CertificatePaperSize::a4, CertificateOrientation::landscape},
        PageCase{"HugeSlide", "9999999999", "7560000", 297, 210, CertificatePaperSize::a4, CertificateOrientation::landscape}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- text shapes ----

struct ShapeCase {
    // Also becomes part of the generated test name, so it must be unique in the suite and hold
    // only letters, digits and underscores.
    const char* name;
    QByteArray shape;
    const char* text;
    double fontSize;
    CertificateTextAlign align;
    // This and the fields below default to what a plain run without styling yields, so a case
    // spells out only what it changes. The fields are positional: to set the font, a case has to
    // repeat bold and color first.
    bool bold = false;
    const char* color = "1A1A1A";
    const char* font = "Montserrat";
    CertificateElementType type = CertificateElementType::text;
};

void PrintTo(const ShapeCase& c, std::ostream* os)
{
    *os << c.name;
}

class PptxShapeTest : public ::testing::TestWithParam<ShapeCase> {};

// accent1 is in lower case to show that colours come out in upper case. The scheme defines dk1 and
// accent1 but no tx1, which SchemeColourTheThemeLacks relies on to reach the default colour.
const QByteArray kTheme = "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements>"
                          "<a:clrScheme name=\"x\"><a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>"
                          "<a:accent1><a:srgbClr val=\"4f81bd\"/></a:accent1></a:clrScheme>"
                          "<a:fontScheme name=\"x\"><a:majorFont><a:latin typeface=\"Cinzel\"/></a:majorFont>"
                          "<a:minorFont><a:latin typeface=\"\"/></a:minorFont></a:fontScheme></a:themeElements></a:theme>";

TEST_P(PptxShapeTest, TakesEachStyleFromTheFirstLevelThatStatesIt)
{
    const ShapeCase& c = GetParam();
    // The theme is added by its path alone, with no relationship pointing to it, so these cases
    // also need the reader to find it without one.
    const CertificateTemplate t = import(deck(slide({}, c.shape), {}, {{qs("ppt/theme/theme1.xml"), kTheme}}));
    // A fatal assertion, because the next line indexes the list and would read past its end if the
    // shape were dropped.
    ASSERT_EQ(t.elements.size(), 1);
    const CertificateElement& e = t.elements[0];
    EXPECT_EQ(e.text, QString::fromUtf8(c.text));
    EXPECT_EQ(e.type, c.type);
    EXPECT_DOUBLE_EQ(e.fontSize, c.fontSize);
    EXPECT_EQ(e.textAlign, c.align);
    EXPECT_EQ(e.isBold, c.bold);
    EXPECT_EQ(e.colorHex, qs(c.color));
    EXPECT_EQ(e.fontFamily, qs(c.font));
    EXPECT_DOUBLE_EQ(e.x, 20);
    EXPECT_DOUBLE_EQ(e.width, 100);
    EXPECT_EQ(e.zIndex, 0);
}

// Font sizes in the XML are hundredths of a point, so 2400 is 24, and fontScale is in thousandths
// of a percent. A title without a size starts at 28, and 62.5 % of that is 17.5. For
// AutofitBelowTheSmallestSize, 10 % of 50 is 5, which is raised to the minimum of 8. A placeholder
// makes the element a variable only when it is the whole text; inside a sentence it is rewritten
// to single braces and the element stays text. The empty paragraph in LinesAndEntities leaves no
// blank line behind.
INSTANTIATE_TEST_SUITE_P(
    Import, PptxShapeTest,
    ::testing::Values(
        ShapeCase{"TitleWithoutASize", textShape(2, "<a:p>" + run("Judul") + "</a:p>", "<p:ph type=\"title\"/>"), "Judul", 28,
                  CertificateTextAlign::center},
        ShapeCase{"BodyWithoutASize", textShape(2, "<a:p>" + run("Isi") + "</a:p>", "<p:ph type=\"body\" idx=\"1\"/>"), "Isi", 16,
                  CertificateTextAlign::left},
        ShapeCase{"TitleShrunkByAutofit",
                  textShape(2, "<a:bodyPr><a:normAutofit fontScale=\"62500\"/></a:bodyPr><a:p>" + run("Judul") + "</a:p>",
                            "<p:ph type=\"ctrTitle\"/>"),
                  "Judul", 17.5, CertificateTextAlign::center},
        ShapeCase{"AutofitBelowTheSmallestSize",
                  textShape(2, "<a:bodyPr><a:normAutofit fontScale=\"10000\"/></a:bodyPr><a:p>" + run("Kecil", "<a:rPr sz=\"5000\"/>") + "</a:p>"),
                  "Kecil", 8, CertificateTextAlign::left},
        ShapeCase{"TheLastRunThatStatesBoldDecides",
                  textShape(2, "<a:p>" + run("A", "<a:rPr b=\"1\"/>") + run("B", "<a:rPr b=\"0\"/>") + "</a:p>"), "AB", 16,
                  CertificateTextAlign::left, false},
        ShapeCase{"ARunWithoutBoldKeepsTheEarlierBold",
                  textShape(2, "<a:p>" + run("A", "<a:rPr b=\"1\"/>") + run("B") + "</a:p>"), "AB", 16, CertificateTextAlign::left, true},
        ShapeCase{"SchemeColourFromTheTheme",
                  textShape(2, "<a:p>" + run("A", "<a:rPr><a:solidFill><a:schemeClr val=\"accent1\"/></a:solidFill></a:rPr>") + "</a:p>"),
                  "A", 16, CertificateTextAlign::left, false, "4F81BD"},
        ShapeCase{"SchemeColourTheThemeLacks",
                  textShape(2, "<a:p>" + run("A", "<a:rPr><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill></a:rPr>") + "</a:p>"),
                  "A", 16, CertificateTextAlign::left},
        ShapeCase{"MajorThemeFont",
                  textShape(2, "<a:p><a:pPr algn=\"r\"/>" + run("A", "<a:rPr sz=\"2400\"><a:latin typeface=\"+mj-lt\"/></a:rPr>") + "</a:p>"),
                  "A", 24, CertificateTextAlign::right, false, "1A1A1A", "Cinzel"},
        ShapeCase{"DoubledBracesBecomeAVariable", textShape(2, "<a:p>" + run("{{ Nama }}") + "</a:p>"), "{Nama}", 16,
                  CertificateTextAlign::left, false, "1A1A1A", "Montserrat", CertificateElementType::variable},
        ShapeCase{"SquareBracketsBecomeAVariable", textShape(2, "<a:p>" + run("[Nomor Sertifikat]") + "</a:p>"),
                  "{Nomor Sertifikat}", 16, CertificateTextAlign::left, false, "1A1A1A", "Montserrat",
                  CertificateElementType::variable},
        ShapeCase{"APlaceholderInsideTextStaysText", textShape(2, "<a:p>" + run("Diberikan kepada [Nama]") + "</a:p>"),
                  "Diberikan kepada {Nama}", 16, CertificateTextAlign::left},
        ShapeCase{"LinesAndEntities",
                  textShape(2, "<a:p>" + run("Satu &amp; &lt;dua&gt;") + "</a:p><a:p/><a:p>" + run("Tiga") + "</a:p>"),
                  "Satu & <dua>\nTiga", 16, CertificateTextAlign::left}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PptxImport, LayoutPlaceholdersAndMasterStylesAreInherited)
{
    // The layout's title states size, bold, colour and alignment in its list style, while its own
    // paragraph is empty. The slide's title states none of them, so the values can only arrive by
    // inheritance. The leading # in the colour must be stripped.
    const QByteArray layout = "<p:sldLayout " + kNs + "><p:cSld><p:spTree>"
        + textShape(2, "<a:lstStyle><a:lvl1pPr algn=\"ctr\"><a:defRPr sz=\"4000\" b=\"1\"><a:solidFill><a:srgbClr val=\"#aa0000\"/></a:solidFill></a:defRPr></a:lvl1pPr></a:lstStyle><a:p/>",
                    "<p:ph type=\"title\"/>")
        + "</p:spTree></p:cSld></p:sldLayout>";
    // The title style conflicts with the layout on purpose: 10 points and left against 40 and
    // centre, so a wrong order of precedence shows at once. The body style is the sole source of
    // the body's look.
    const QByteArray master = "<p:sldMaster " + kNs + "><p:txStyles><p:titleStyle><a:lvl1pPr algn=\"l\"><a:defRPr sz=\"1000\"/></a:lvl1pPr></p:titleStyle>"
        "<p:bodyStyle><a:lvl1pPr algn=\"r\"><a:defRPr sz=\"2000\" i=\"1\"><a:latin typeface=\"Georgia\"/></a:defRPr></a:lvl1pPr></p:bodyStyle>"
        "</p:txStyles></p:sldMaster>";
    const QByteArray shapes = textShape(2, "<a:p>" + run("Judul") + "</a:p>", "<p:ph type=\"title\"/>")
        + textShape(3, "<a:p>" + run("Isi") + "</a:p>", "<p:ph type=\"body\" idx=\"1\"/>");
    // The package holds no relationships for the layout, so the master has to be found without
    // following one.
    const CertificateTemplate t = import(deck(slide({}, shapes), {{"rId1", "../slideLayouts/slideLayout1.xml"}},
                                              {{qs("ppt/slideLayouts/slideLayout1.xml"), layout},
                                               {qs("ppt/slideMasters/slideMaster1.xml"), master}}));
    ASSERT_EQ(t.elements.size(), 2);
    const auto& title = t.elements[0];
    EXPECT_DOUBLE_EQ(title.fontSize, 40); // the layout's placeholder beats the master
    EXPECT_TRUE(title.isBold);
    EXPECT_EQ(title.colorHex, qs("AA0000"));
    EXPECT_EQ(title.textAlign, CertificateTextAlign::center);
    const auto& body = t.elements[1];
    EXPECT_DOUBLE_EQ(body.fontSize, 20); // no layout body: the master's body style
    EXPECT_TRUE(body.isItalic);
    EXPECT_EQ(body.textAlign, CertificateTextAlign::right);
    // The master says Georgia, so an inherited font also passes through the family mapping.
    EXPECT_EQ(body.fontFamily, qs("Times New Roman"));
}

TEST(PptxImport, MapsFontFamiliesOntoTheCertificateFonts)
{
    // The two Segoe names share their first word but map to different fonts, so matching on that
    // word alone would fail. A family with no substitute, such as Comic Sans MS, is kept as it is,
    // and "  open sans " shows that outer spaces and letter case are normalised.
    const std::pair<const char*, const char*> cases[] = {
        {"Segoe Script", "Playfair Display"}, {"Segoe UI", "Roboto"},      {"Century Gothic", "Montserrat"},
        {"Garamond", "Times New Roman"},      {"Comic Sans MS", "Comic Sans MS"}, {"  open sans ", "Open Sans"},
        {"Baskerville Old Face", "Merriweather"}, {"", "Montserrat"},
    };
    // Streaming the source name tells which pair failed, since the loop shares one assertion.
    for (const auto& [from, to] : cases)
        EXPECT_EQ(pptx::_mapFontFamily(qs(from)), qs(to)) << from;
    // A style that names no font at all is a separate input from an empty name, and both end at
    // the default.
    EXPECT_EQ(pptx::_mapFontFamily(std::nullopt), qs("Montserrat"));
}

// ---- backgrounds and pictures ----

QByteArray bgColor(const char* hex)
{
    return QByteArray("<p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"") + hex + "\"/></a:solidFill></p:bgPr></p:bg>";
}

QByteArray bgPicture(const char* relId)
{
    return QByteArray("<p:bg><p:bgPr><a:blipFill><a:blip r:embed=\"") + relId + "\"/></a:blipFill></p:bgPr></p:bg>";
}

TEST(PptxImport, TheSlideColourWinsAndTheLayoutPictureIsAddedToIt)
{
    // rId7 exists only in the layout's relationships, not in the slide's. Looking it up in the
    // slide's list would find no picture.
    const QByteArray layout = "<p:sldLayout " + kNs + "><p:cSld>" + bgPicture("rId7") + "</p:cSld></p:sldLayout>";
    const QByteArray png = test::pngBytes(20, 10);
    const CertificateTemplate t = import(deck(slide(bgColor("#1b365d"), {}), {{"rId1", "../slideLayouts/slideLayout1.xml"}},
                                              {{qs("ppt/slideLayouts/slideLayout1.xml"), layout},
                                               {qs("ppt/slideLayouts/_rels/slideLayout1.xml.rels"), rels({{"rId7", "../media/latar.png"}})},
                                               {qs("ppt/media/latar.png"), png}}));
    // Colour and picture are inherited separately: the slide states a colour but no picture, so
    // the layout still supplies the picture.
    EXPECT_EQ(t.backgroundColorHex, qs("1B365D"));
    EXPECT_EQ(t.backgroundImageBytes, png);
    EXPECT_FALSE(t.backgroundImagePath.has_value());
}

TEST(PptxImport, PicturesBecomeImagesOrTheBackgroundAndContinueTheNumbering)
{
    const QByteArray logo = test::pngBytes(8, 8);
    const QByteArray full = test::pngBytes(30, 20);
    QByteArray shapes;
    // Ten text shapes, of which only the first three hold text. The seven empty ones yield no
    // elements but still count towards the numbering checked below.
    for (int i = 0; i < 10; ++i)
        shapes += textShape(i + 2, i < 3 ? "<a:p>" + run("T" + QByteArray::number(i)) + "</a:p>" : QByteArray("<a:p/>"));
    shapes += picture("rId2", xfrm(0, 0, 297, 210));   // full page: the background
    shapes += picture("rId3", xfrm(0, 0, 297, 210));   // a second one: dropped
    shapes += picture("rId4", xfrm(50, 60, 30, 5));    // an image, at least 10 mm high
    shapes += picture("rId5", xfrm(50, 60, 30, 30));   // not a picture that decodes: dropped
    shapes += picture("rId6", xfrm(90, 60, 30, 30));   // absolute target
    shapes += picture("rId7", xfrm(90, 60, 30, 30));   // outside the package
    shapes += picture("rId99", xfrm(90, 60, 30, 30));  // no such relationship
    // rId3 reuses the part of rId2, and rId6 names the part of rId4 by an absolute path, which
    // must resolve from the package root rather than from the slide's folder.
    const CertificateTemplate t = import(deck(
        slide({}, shapes),
        {{"rId2", "../media/image1.png"}, {"rId3", "../media/image1.png"}, {"rId4", "../media/image2.png"},
         {"rId5", "../media/image3.emf"}, {"rId6", "/ppt/media/image2.png"}, {"rId7", "file:///etc/passwd"}},
        {{qs("ppt/media/image1.png"), full}, {qs("ppt/media/image2.png"), logo}, {qs("ppt/media/image3.emf"), "EMF!"}}));
    EXPECT_EQ(t.backgroundImageBytes, full);
    // Three texts plus the pictures of rId4 and rId6. The other four pictures are the background,
    // a second full-page one, one that does not decode and two that lead to no part in the
    // package, so five of the seven never become elements.
    ASSERT_EQ(t.elements.size(), 5);
    EXPECT_EQ(t.elements[2].text, qs("T2"));
    EXPECT_EQ(t.elements[2].zIndex, 2);
    EXPECT_EQ(t.elements[3].type, CertificateElementType::image);
    // Pictures are numbered after all ten text shapes, not after the three that became elements,
    // so the first one gets 10. Dropped pictures use up no number, so the next one gets 11
    // although rId5 lies between them.
    EXPECT_EQ(t.elements[3].zIndex, 10);
    // The shape is 5 mm high and is raised to the 10 mm minimum.
    EXPECT_DOUBLE_EQ(t.elements[3].height, 10);
    EXPECT_EQ(t.elements[3].imageBytes, logo);
    EXPECT_EQ(t.elements[4].zIndex, 11);
    EXPECT_EQ(t.elements[4].imageBytes, logo);
}

TEST(PptxImport, AFullPagePictureThatDoesNotDecodeIsNoBackground)
{
    const CertificateTemplate t = import(deck(slide(bgColor("FAFCF9"), picture("rId2", xfrm(0, 0, 297, 210))),
                                              {{"rId2", "../media/image1.emf"}}, {{qs("ppt/media/image1.emf"), "EMF!"}}));
    // The picture covers the page but must neither hide the slide's colour nor turn into an
    // ordinary element when it cannot be decoded.
    EXPECT_FALSE(t.backgroundImageBytes.has_value());
    EXPECT_EQ(t.backgroundColorHex, qs("FAFCF9"));
    EXPECT_TRUE(t.elements.isEmpty());
}

// ---- aids from a presentation program ----

class FakeExtractor final : public PowerPointExtractor {
public:
    // Set by the test before the import and returned unchanged by extract.
    PptxAids aids;
    // Paths received, in call order, so that a test can check both the argument and the number of
    // calls.
    QStringList asked;
    // The body has nothing to await, so it finishes with the prepared result as soon as it runs.
    QCoro::Task<PptxAids> extract(QString path) override
    {
        asked.append(path);
        co_return aids;
    }
};

TEST(PptxImport, WithARenderedBackgroundNoPictureBecomesAnElement)
{
    auto fake = std::make_shared<FakeExtractor>();
    fake->aids.bgBytes = test::pngBytes(40, 30);
    // Positions and sizes are in points, and 72 points are 25.4 mm. The first record differs from
    // its shape's XML, which has x 20, y 30, width 100 and no size, so the checks can tell which
    // source was used. The second lacks width and height.
    fake->aids.comShapes = QList<QVariantMap>{
        {{qs("id"), 2}, {qs("leftPt"), 72.0}, {qs("topPt"), 36.0}, {qs("widthPt"), 144.0}, {qs("heightPt"), 36.0},
         {qs("fontSize"), 30.0}, {qs("fontName"), qs("Segoe UI")}, {qs("isBold"), true}, {qs("align"), 4},
         {qs("colorHex"), qs("ff0000")}},
        // Incomplete: treated as absent for its shape.
        {{qs("id"), 3}, {qs("leftPt"), 10.0}, {qs("topPt"), 10.0}},
    };
    // The service keeps the extractor for later imports too, so it is cleared right after the
    // await, before the checks run.
    CertificatePptxService::setPowerPointExtractor(fake);
    const QByteArray shapes = textShape(2, "<a:p>" + run("Dengan rekaman") + "</a:p>")
        + textShape(3, "<a:p>" + run("Tanpa", "<a:rPr sz=\"2000\"/>") + "</a:p>") + picture("rId2", xfrm(50, 60, 30, 30));
    const QByteArray bytes = deck(slide({}, shapes), {{"rId2", "../media/logo.png"}}, {{qs("ppt/media/logo.png"), test::pngBytes(8, 8)}});
    // The slide comes from the bytes. The path need not exist here, since it is only handed on to
    // the extractor, which records it.
    const CertificateTemplate t = test::await(CertificatePptxService::importFromPptxAsync(bytes, qs("Impor"), qs("/x/deck.pptx")));
    CertificatePptxService::setPowerPointExtractor(nullptr);

    EXPECT_EQ(fake->asked, QStringList{qs("/x/deck.pptx")});
    EXPECT_EQ(t.backgroundImageBytes, test::pngBytes(40, 30));
    // The logo part is a valid picture, but a rendered background already shows it. Adding it as
    // an element would draw it twice, so just the two texts remain.
    ASSERT_EQ(t.elements.size(), 2);
    const auto& measured = t.elements[0];
    // 72 points are 25.4 mm, 36 points are 12.7 mm and 144 points are 50.8 mm. An align value of 4
    // comes out as left.
    EXPECT_NEAR(measured.x, 25.4, 1e-9);
    EXPECT_NEAR(measured.y, 12.7, 1e-9);
    EXPECT_NEAR(measured.width, 50.8, 1e-9);
    EXPECT_DOUBLE_EQ(measured.fontSize, 30);
    EXPECT_EQ(measured.fontFamily, qs("Roboto"));
    EXPECT_TRUE(measured.isBold);
    EXPECT_EQ(measured.textAlign, CertificateTextAlign::left);
    EXPECT_EQ(measured.colorHex, qs("FF0000"));
    EXPECT_DOUBLE_EQ(t.elements[1].fontSize, 20); // from the XML, its record being incomplete
}

// ---- hostile packages ----

struct HostileCase {
    const char* name;
    // A function rather than finished bytes, so that a large package is built only when its test
    // runs and is not kept with the test parameters.
    std::function<QByteArray()> bytes;
    // The first slide cannot be read: the import fails rather than give an empty design.
    bool noSlide = false;
};

void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

class PptxHostileTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(PptxHostileTest, GivesTheDefaultsWithoutReadingAnythingElse)
{
    // These cases return early because there is no template to check. If the import returns
    // normally, ADD_FAILURE records it, and an exception of another type escapes the catch and
    // fails the test.
    if (GetParam().noSlide) {
        try {
            import(GetParam().bytes());
            ADD_FAILURE() << "imported";
        } catch (const VordaError& error) {
            EXPECT_EQ(error.sentence(), qs("Gagal membaca berkas PowerPoint."));
        }
        return;
    }
    // BackgroundOutsideThePackage is the one listed case that gets here: its slide can be read, so
    // only the picture is lost and the page keeps its 297 mm width.
    const CertificateTemplate t = import(GetParam().bytes());
    EXPECT_TRUE(t.elements.isEmpty());
    EXPECT_FALSE(t.backgroundImageBytes.has_value());
    EXPECT_EQ(t.backgroundColorHex, qs("FFFFFF"));
    EXPECT_DOUBLE_EQ(t.pageConfig.widthMm(), 297);
}

// AHugeSlidePart appends 25 << 20, or 26214400, spaces. White space after the root element is
// legal XML, so the size alone has to cause the failure. In MalformedUtf8 the byte c3 announces a
// two-byte character, but 28 cannot be its second byte. The document type case must end the import
// as a whole, not just lose the entity.
INSTANTIATE_TEST_SUITE_P(
    Import, PptxHostileTest,
    ::testing::Values(
        HostileCase{"DocumentTypeWithEntities",
                    [] {
                        return deck("<?xml version=\"1.0\"?><!DOCTYPE p:sld [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><p:sld " + kNs
                                    + "><p:cSld><p:spTree>" + textShape(2, "<a:p>" + run("&x;") + "</a:p>") + "</p:spTree></p:cSld></p:sld>");
                    },
                    true},
        HostileCase{"AHugeSlidePart",
                    [] { return deck(slide({}, textShape(2, "<a:p>" + run("A") + "</a:p>")) + QByteArray(25 << 20, ' ')); },
                    true},
        HostileCase{"MalformedUtf8", [] { return deck(slide({}, textShape(2, "<a:p>" + run("\xc3\x28") + "</a:p>"))); },
                    true},
        HostileCase{"BackgroundOutsideThePackage",
                    [] { return deck(slide(bgPicture("rId2"), {}), {{"rId2", "file:///etc/hostname"}}); }},
        HostileCase{"NoSlide", [] { return test::makeZip({{qs("ppt/theme/theme1.xml"), kTheme}}); }, true},
        HostileCase{"EmptyFile", [] { return QByteArray(); }, true},
        HostileCase{"EmptyArchive", [] { return test::makeZip(test::ZipEntries{}); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Bitwise CRC-32 as PNG chunks use it, lowest bit first, with the register inverted at the start
// and at the end.
quint32 crc32Of(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // The cast keeps a byte of 0x80 or more from being sign-extended, which would disturb the
        // upper 24 bits.
        crc ^= quint8(c);
        // 0u - (crc & 1u) is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is applied only in the first case, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header states a size its data does not have: the budget must
// act on the header, before anything is decoded.
QByteArray pngClaiming(quint32 width, quint32 height, char variant = 0)
{
    QByteArray header;
    // PNG stores numbers with the highest byte first: 6000 is 0x1770 and is written as 00 00 17
    // 70.
    for (quint32 v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.append(char((v >> shift) & 0xFF));
    // Four bytes of width, four of height and these five make 13, the 0d in the length below. The
    // explicit count is needed because the literal holds zero bytes, at which a plain conversion
    // would stop.
    header += QByteArray("\x08\x02\x00\x00\x00", 5);
    const QByteArray ihdr = "IHDR" + header;
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += QByteArray("\x00\x00\x00\x0d", 4) + ihdr;
    // The checksum covers the chunk's type and data but not its length, which is why ihdr is built
    // on its own first.
    const quint32 crc = crc32Of(ihdr);
    for (int shift = 24; shift >= 0; shift -= 8)
        png.append(char((crc >> shift) & 0xFF));
    // An empty data chunk: the header reads, the pixels never decode.
    png += QByteArray("\x00\x00\x00\x00IDAT\x35\xaf\x06\x1e", 12);
    // The variant byte comes after the closing chunk. It makes the files differ as bytes while the
    // header they present stays the same.
    return png + QByteArray("\x00\x00\x00\x00IEND\xae\x42\x60\x82", 12) + QByteArray(1, variant);
}

TEST(PptxImport, OnePictureShownByManyShapesIsReadOnce)
{
    const QByteArray logo = test::pngBytes(40, 40);
    QByteArray shapes;
    // The positions repeat after 100 shapes, so there are equal shapes too, and each must still
    // give its own element.
    for (int i = 0; i < 300; ++i)
        shapes += picture("rId2", xfrm(10 + i % 100, 20, 30, 30));
    const CertificateTemplate t =
        import(deck(slide({}, shapes), {{"rId2", "../media/image1.png"}}, {{qs("ppt/media/image1.png"), logo}}));
    // Checked before the loop, since first() and last() need a list that is not empty. Equal data
    // pointers below mean that the byte arrays share one buffer; comparing contents alone would
    // not reveal 300 copies.
    ASSERT_EQ(t.elements.size(), 300);
    // One inflated copy shared by every element.
    for (const CertificateElement& e : t.elements)
        ASSERT_EQ(e.imageBytes->constData(), t.elements.first().imageBytes->constData());
    EXPECT_EQ(*t.elements.last().imageBytes, logo);
}

TEST(PptxImport, PicturesPastThePixelBudgetEndTheImportNamingThePicture)
{
    // 6000 × 6000 three times: 108 megapixels of distinct pictures.
    QByteArray shapes;
    test::ZipEntries media;
    QList<std::pair<QByteArray, QByteArray>> targets;
    // Each picture has its own path and, through the variant, its own bytes, so none can be taken
    // for a repeat of another.
    for (int i = 1; i <= 3; ++i) {
        shapes += picture("rId" + QByteArray::number(i), xfrm(10 * i, 20, 30, 30));
        targets.append({"rId" + QByteArray::number(i), "../media/image" + QByteArray::number(i) + ".png"});
        media.append({qs("ppt/media/image%1.png").arg(i), pngClaiming(6000, 6000, char(i))});
    }
    try {
        (void)import(deck(slide({}, shapes), targets, media));
        ADD_FAILURE() << "imported";
    } catch (const VordaError& error) {
        // Two pictures make 72 megapixels and pass, and the third brings the sum to 108. The
        // message therefore has to name image3, the one that crosses the limit, and not the first
        // picture.
        EXPECT_TRUE(error.sentence().contains(qs("ppt/media/image3.png"))) << error.sentence().toStdString();
        EXPECT_TRUE(error.sentence().contains(qs("megapiksel"))) << error.sentence().toStdString();
    }
    // The same picture three times counts once, and then it is merely unreadable.
    for (auto& entry : media)
        entry.second = pngClaiming(6000, 6000);
    // The three paths remain but now hold identical bytes, so repeats are recognised by content
    // rather than by path. That leaves 36 megapixels, within the budget, and the picture is then
    // dropped because it does not decode.
    EXPECT_TRUE(import(deck(slide({}, shapes), targets, media)).elements.isEmpty());
}

TEST(PptxImport, BytesThatAreNoArchiveRaise)
{
    EXPECT_THROW(import("not a zip at all"), VordaError);
}

// ---- the notifier and a round trip through our own export ----

TEST_F(CertificateScopeTest, ImportOpensAndSavesTheDesignOrChangesNothing)
{
    CertificateNotifier& n = notifier();
    // A copy, not a reference: a reference would follow the notifier's state and make the later
    // comparison pass whatever happened.
    const CertificateTemplate before = n.state().template_;
    // A missing file is reported by a false result, whereas a file that exists but cannot be read
    // as a package raises an error.
    EXPECT_FALSE(test::await(n.importFromPptx(m_dir.file(qs("tidak_ada.pptx")))));
    const QString broken = m_dir.write(qs("rusak.pptx"), "PK but not really");
    EXPECT_THROW(test::await(n.importFromPptx(broken)), VordaError);
    // Files with no readable first slide store nothing either.
    for (const QByteArray& bytes : {QByteArray(), test::makeZip({{qs("ppt/presentation.xml"), presentation("10692000", "7560000")}}),
                                    deck("<?xml version=\"1.0\"?><!DOCTYPE p:sld><p:sld " + kNs + "/>")}) {
        // The same path is overwritten in each round. The three contents are an empty file, a
        // package with a page size but no slide, and a slide with a document type.
        const QString path = m_dir.write(qs("kosong.pptx"), bytes);
        try {
            test::await(n.importFromPptx(path));
            ADD_FAILURE() << "imported " << bytes.size() << " bytes";
        } catch (const VordaError& error) {
            EXPECT_EQ(error.sentence(), qs("Gagal membaca berkas PowerPoint."));
        }
    }
    // Reading through a separate storage service shows what was really stored, while the two
    // checks after it cover the notifier's own state.
    CertificateStorageService store(m_scope);
    EXPECT_TRUE(test::await(store.loadSavedTemplates()).isEmpty());
    EXPECT_EQ(n.state().template_, before);
    EXPECT_TRUE(n.state().savedTemplates.isEmpty());

    // Export a design with a background picture, a logo and texts, then read it back.
    CertificateTemplate design = before.copyWith({.backgroundImageBytes = test::pngBytes(30, 20)});
    CertificateElement logo;
    logo.id = qs("logo");
    logo.type = CertificateElementType::image;
    logo.x = 10;
    logo.y = 10;
    logo.width = 30;
    logo.height = 30;
    logo.imageBytes = test::pngBytes(8, 8);
    design.elements.append(logo);
    // The export takes only a path and writes the design the notifier holds, so this one has to be
    // loaded first.
    n.loadTemplate(design);
    const QString path = m_dir.file(qs("Sertifikat_Seminar.pptx"));
    test::await(n.exportToPptx(path));

    ASSERT_TRUE(test::await(n.importFromPptx(path)));
    const CertificateTemplate& back = n.state().template_;
    // The name comes from the file name, without its extension and with the underscore turned into
    // a space.
    EXPECT_EQ(back.name, qs("Sertifikat Seminar"));
    EXPECT_TRUE(n.state().isSavedTemplate());
    EXPECT_FALSE(n.state().isPreset);
    EXPECT_EQ(back.backgroundImageBytes, design.backgroundImageBytes);
    EXPECT_EQ(back.pageConfig.paperSize, CertificatePaperSize::a4);

    // Every text-like element comes back with its look; the QR code as a variable.
    int texts = 0;
    // Counts the elements that are expected back as text or variables; the logo is added to that
    // number in the size check below.
    for (const auto& original : design.elements) {
        if (original.type == CertificateElementType::image)
            continue;
        ++texts;
    }
    int images = 0;
    for (const auto& e : back.elements)
        images += e.type == CertificateElementType::image ? 1 : 0;
    // One means just the logo: the background picture must come back as the background and not as
    // an element as well.
    EXPECT_EQ(images, 1);
    EXPECT_EQ(back.elements.size(), texts + 1);
    const auto& title = back.elements[0];
    EXPECT_EQ(title.text, qs("SERTIFIKAT PENGHARGAAN"));
    EXPECT_DOUBLE_EQ(title.fontSize, 26);
    EXPECT_TRUE(title.isBold);
    EXPECT_EQ(title.colorHex, qs("107C41"));
    EXPECT_EQ(title.textAlign, CertificateTextAlign::center);
    EXPECT_EQ(title.fontFamily, qs("Montserrat"));
    // One EMU is 1/36000 mm, about 0.00003, so storing positions as whole units stays within the
    // tolerance.
    EXPECT_NEAR(title.x, design.elements[0].x, 1e-4);
    EXPECT_NEAR(title.width, design.elements[0].width, 1e-4);
    const auto& name = back.elements[3];
    EXPECT_EQ(name.type, CertificateElementType::variable);
    EXPECT_EQ(name.variableName, qs("Nama"));
}

// Decks written by another program (pptxgenjs; the script that made them lies beside them).
QByteArray fixture(const char* name)
{
    // The directory is a compile-time definition, so the tests find the decks whatever the working
    // directory is.
    return test::readAll(QDir(QStringLiteral(VORDA_CERTIFICATE_TEST_DATA)).filePath(qs(name)));
}

TEST(PptxPeerImport, AWideDeckFromAnotherWriter)
{
    const QByteArray bytes = fixture("pptxgenjs_wide.pptx");
    // Stops here on an empty fixture, so that a problem with the test data is not mistaken for an
    // import error.
    ASSERT_FALSE(bytes.isEmpty());
    const CertificateTemplate t = import(bytes);
    EXPECT_EQ(t.pageConfig.paperSize, CertificatePaperSize::custom);
    EXPECT_EQ(t.pageConfig.orientation, CertificateOrientation::landscape);
    EXPECT_NEAR(t.pageConfig.widthMm(), 338.667, 0.01);
    EXPECT_NEAR(t.pageConfig.heightMm(), 190.5, 0.01);
    EXPECT_EQ(t.backgroundColorHex, qs("0D47A1"));
    EXPECT_FALSE(t.backgroundImageBytes.has_value());
    // The elements are checked by index below, so the count must hold first. It also fixes the
    // order: three texts, then the picture with zIndex 3.
    ASSERT_EQ(t.elements.size(), 4);

    const auto& title = t.elements[0];
    EXPECT_EQ(title.type, CertificateElementType::text);
    EXPECT_EQ(title.text, qs("SERTIFIKAT KELULUSAN"));
    EXPECT_DOUBLE_EQ(title.fontSize, 32);
    EXPECT_TRUE(title.isBold);
    EXPECT_EQ(title.colorHex, qs("FFFFFF"));
    EXPECT_EQ(title.textAlign, CertificateTextAlign::center);
    EXPECT_EQ(title.fontFamily, qs("Montserrat")); // Century Gothic
    EXPECT_NEAR(title.x, 25.4, 1e-6);
    EXPECT_NEAR(title.y, 12.7, 1e-6);

    const auto& name = t.elements[1];
    EXPECT_EQ(name.type, CertificateElementType::variable);
    EXPECT_EQ(name.variableName, qs("Nama"));
    EXPECT_TRUE(name.isItalic);
    EXPECT_EQ(name.colorHex, qs("FFD700"));
    EXPECT_EQ(name.fontFamily, qs("Playfair Display")); // Segoe Script

    const auto& line = t.elements[2];
    EXPECT_EQ(line.text, qs("Diberikan kepada {Nama}"));
    EXPECT_EQ(line.textAlign, CertificateTextAlign::left);
    EXPECT_EQ(line.fontFamily, qs("Times New Roman")); // Garamond

    const auto& logo = t.elements[3];
    EXPECT_EQ(logo.type, CertificateElementType::image);
    EXPECT_NEAR(logo.x, 12.7, 1e-6);
    EXPECT_NEAR(logo.width, 25.4, 1e-6);
    EXPECT_EQ(logo.zIndex, 3);
    ASSERT_TRUE(logo.imageBytes.has_value());
    // Decoding shows that the bytes are a complete picture, not merely present.
    EXPECT_FALSE(QImage::fromData(*logo.imageBytes).isNull());
}

TEST(PptxPeerImport, APortraitDeckWithABackgroundPicture)
{
    const CertificateTemplate t = import(fixture("pptxgenjs_a4_portrait.pptx"));
    EXPECT_EQ(t.pageConfig.paperSize, CertificatePaperSize::a4);
    EXPECT_EQ(t.pageConfig.orientation, CertificateOrientation::portrait);
    ASSERT_TRUE(t.backgroundImageBytes.has_value());
    // The size in pixels identifies the deck's own picture without comparing its bytes.
    EXPECT_EQ(QImage::fromData(*t.backgroundImageBytes).size(), QSize(40, 56));
    ASSERT_EQ(t.elements.size(), 1);
    EXPECT_EQ(t.elements[0].text, qs("Nomor: {Nomor Sertifikat}"));
    EXPECT_EQ(t.elements[0].textAlign, CertificateTextAlign::right);
    EXPECT_DOUBLE_EQ(t.elements[0].fontSize, 11);
    EXPECT_EQ(t.elements[0].colorHex, qs("666666"));
}

TEST(PptxPeerImport, ADeckRewrittenByLibreOfficeStillReads)
{
    const QString soffice = QStandardPaths::findExecutable(qs("soffice"));
    // The conversion needs an installed LibreOffice, so without one the test is reported as
    // skipped rather than failed.
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice (libreoffice-impress-nogui) missing";
    QTemporaryDir dir;
    CertificateTemplate design = CertificatePreset::presets().at(1).builder();
    const QString ours = QDir(dir.path()).filePath(qs("ours.pptx"));
    {
        // The enclosing block closes the file at its end, which flushes it to disk before the
        // converter opens it.
        QFile file(ours);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(CertificatePptxService::exportToPptx(design));
    }
    // pptx -> odp -> pptx: a package written by another program, with its own layouts and masters.
    const QString profile = qs("-env:UserInstallation=file://") + QDir(dir.path()).filePath(qs("profile"));
    // The converter keeps the base name, so the final file is again called ours.pptx. Separate
    // output folders keep it apart from the file written above, which the test could otherwise
    // read back by mistake.
    const QString odpDir = QDir(dir.path()).filePath(qs("odp"));
    const QString backDir = QDir(dir.path()).filePath(qs("back"));
    // Both calls block until the converter exits, and the second needs the file written by the
    // first. The profile inside the temporary directory keeps the run apart from the user's
    // settings and from an instance that is already open. Exit codes are not examined; a failed
    // conversion shows up as an empty result below.
    QProcess::execute(soffice, {qs("--headless"), qs("--norestore"), profile, qs("--convert-to"), qs("odp"), qs("--outdir"), odpDir, ours});
    QProcess::execute(soffice, {qs("--headless"), qs("--norestore"), profile, qs("--convert-to"), qs("pptx"), qs("--outdir"), backDir,
                                QDir(odpDir).filePath(qs("ours.odp"))});
    const QByteArray theirs = test::readAll(QDir(backDir).filePath(qs("ours.pptx")));
    ASSERT_FALSE(theirs.isEmpty()) << "LibreOffice wrote nothing";

    const CertificateTemplate t = import(theirs);
    EXPECT_EQ(t.pageConfig.paperSize, CertificatePaperSize::a4);
    EXPECT_EQ(t.pageConfig.orientation, CertificateOrientation::landscape);
    EXPECT_EQ(t.backgroundColorHex, qs("FFFFFF"));
    QStringList texts;
    for (const auto& e : t.elements)
        texts.append(e.text);
    // These two checks are needed because the loop below tests only elements whose text matches
    // and would pass silently if neither text came back.
    EXPECT_TRUE(texts.contains(qs("CERTIFICATE OF EXCELLENCE"))) << texts.join(qs(" | ")).toStdString();
    EXPECT_TRUE(texts.contains(qs("{Nama}"))) << texts.join(qs(" | ")).toStdString();
    for (const auto& e : t.elements) {
        if (e.text == qs("CERTIFICATE OF EXCELLENCE")) {
            // The tolerances are wider than in our own round trip, half a point and one
            // millimetre, because the deck has passed through two conversions by another program.
            EXPECT_NEAR(e.fontSize, 28, 0.5);
            EXPECT_TRUE(e.isBold);
            EXPECT_EQ(e.colorHex, qs("1B365D"));
            EXPECT_NEAR(e.x, 20, 1);
        }
        if (e.text == qs("{Nama}")) {
            EXPECT_EQ(e.type, CertificateElementType::variable);
        }
    }
}

} // namespace
} // namespace vorda
