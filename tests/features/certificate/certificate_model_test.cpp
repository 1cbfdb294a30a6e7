/*
 * Pins down the certificate data classes: how elements, page settings and templates are written to
 * JSON, how they are read back, and what they derive from their fields, such as labels, colours,
 * page sizes and variable names. Two builders supply filled objects, and round trips compare them
 * with what comes back. Tables of cases cover the tolerant side of reading, where odd values fall
 * back to defaults, and other tests cover the strict side, where the wrong kind of value raises a
 * VordaError. The tests share no state and may run in any order.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/utils/vorda_error.h"
#include "features/certificate/models/certificate_export_config.h"
#include "features/certificate/models/certificate_template.h"
#include "support/temp_dir.h"

namespace vorda {
namespace {

// Returns the keys in the order the object yields them, so comparing with a list checks the order
// as well as the set of keys.
std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    return keys;
}

// The values differ from the read defaults checked further down, so a field lost in writing or
// reading makes the round trip fail and is not hidden by its default.
CertificateElement everyFieldSet()
{
    CertificateElement e;
    e.id = QStringLiteral("el_1");
    e.type = CertificateElementType::imageVariable;
    e.text = QStringLiteral("Halo {Nama}\nbaris dua");
    e.variableName = QStringLiteral("Foto");
    e.x = 12.5;
    e.y = -3.25;
    e.width = 35;
    e.height = 45.75;
    e.fontSize = 11.5;
    e.fontFamily = QStringLiteral("Roboto");
    e.colorHex = QStringLiteral("80FF0000");
    e.isBold = true;
    e.isItalic = true;
    e.textAlign = CertificateTextAlign::right;
    e.autoShrink = false;
    e.imagePath = QStringLiteral("/p/logo.png");
    // The length is given because the data contains a zero byte. Without it the array would end
    // there and lose the last two of its ten bytes.
    e.imageBytes = QByteArray("\x89PNG\r\n\x1a\n\x00\xff", 10);
    e.imageDirectory = QStringLiteral("/p/foto");
    e.imageFit = QStringLiteral("cover");
    e.qrPattern = QStringLiteral("X{Nomor}");
    e.opacity = 0.5;
    e.isLocked = true;
    e.isVisible = false;
    e.zIndex = 7;
    return e;
}

TEST(CertificateElementJson, WritesTheKeysInTheirOrderWithNullsAndStandardBase64)
{
    const Json j = everyFieldSet().toJson();
    // The order is part of the expectation, not just the presence of the keys.
    const std::vector<std::string> expected = {
        "id", "type", "text", "variableName", "x", "y", "width", "height", "fontSize", "fontFamily", "colorHex",
        "isBold", "isItalic", "textAlign", "autoShrink", "imagePath", "imageBase64", "imageDirectory", "imageFit",
        "qrPattern", "opacity", "isLocked", "isVisible", "zIndex"};
    EXPECT_EQ(keysOf(j), expected);
    EXPECT_EQ(j["type"], "imageVariable");
    EXPECT_EQ(j["textAlign"], "right");
    // Ten bytes become 16 characters with two padding signs. The slash belongs to the standard
    // alphabet; the URL-safe one would have an underscore in its place.
    EXPECT_EQ(j["imageBase64"], "iVBORw0KGgoA/w==");
    // The number has to be written as an integer, not as a real such as 7.0.
    EXPECT_TRUE(j["zIndex"].is_number_integer());

    // Unset optional fields are still written, as null, so the set of keys does not depend on the
    // content.
    const Json bare = CertificateElement{}.toJson();
    EXPECT_TRUE(bare["imagePath"].is_null());
    EXPECT_TRUE(bare["imageBase64"].is_null());
    EXPECT_TRUE(bare["imageDirectory"].is_null());
}

TEST(CertificateElementJson, RoundTripGivesAnEqualElement)
{
    const CertificateElement e = everyFieldSet();
    // Goes through text and back, so escaping, as for the line break in the text field, is covered
    // as well.
    EXPECT_EQ(CertificateElement::fromJson(Json::parse(e.toJson().dump())), e);
    // The counterpart with almost nothing set, which shows that fields written as null come back
    // unset.
    const CertificateElement plain = CertificateElement{}.copyWith({.id = QStringLiteral("a")});
    EXPECT_EQ(CertificateElement::fromJson(plain.toJson()), plain);
}

TEST(CertificateElementJson, EmptyObjectGivesEveryReadDefault)
{
    const CertificateElement e = CertificateElement::fromJson(Json::object());
    // A missing id is filled with a generated one, so only its presence can be checked.
    EXPECT_FALSE(e.id.isEmpty());
    EXPECT_EQ(e.type, CertificateElementType::text);
    EXPECT_EQ(e.text, QString());
    EXPECT_EQ(e.x, 0);
    EXPECT_EQ(e.y, 0);
    EXPECT_EQ(e.width, 50);
    EXPECT_EQ(e.height, 20);
    EXPECT_EQ(e.fontSize, 14);
    EXPECT_EQ(e.fontFamily, u"Montserrat");
    EXPECT_EQ(e.colorHex, u"1A1A1A");
    EXPECT_FALSE(e.isBold);
    EXPECT_EQ(e.textAlign, CertificateTextAlign::center);
    EXPECT_TRUE(e.autoShrink);
    EXPECT_TRUE(e.isVisible);
    EXPECT_FALSE(e.isLocked);
    EXPECT_EQ(e.opacity, 1);
    EXPECT_EQ(e.zIndex, 0);
    EXPECT_EQ(e.imageFit, u"contain");
    EXPECT_EQ(e.qrPattern, u"{Nomor_Sertifikat}");
    // Tests whether the optionals hold a value at all, so an empty string or empty bytes would
    // fail here too.
    EXPECT_FALSE(e.imagePath || e.imageBytes || e.imageDirectory);
}

TEST(CertificateElementJson, MissingIdsNeverRepeat)
{
    // The second argument ends up as the suffix of the generated id. Elements read in quick
    // succession therefore stay distinct, here by _0 and _1, even if the rest of the id were the
    // same.
    const CertificateElement a = CertificateElement::fromJson(Json::object(), 0);
    const CertificateElement b = CertificateElement::fromJson(Json::object(), 1);
    EXPECT_NE(a.id, b.id);
    EXPECT_TRUE(a.id.endsWith(u"_0"));
    EXPECT_TRUE(b.id.endsWith(u"_1"));
}

struct ReadCase {
    const char* name;
    const char* json;
    // Looks at one aspect of the element read from the JSON text, so a row needs to name only the
    // key it is about.
    std::function<bool(const CertificateElement&)> check;
};

class CertificateElementRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CertificateElementRead, FollowsTheReadDefaults)
{
    EXPECT_TRUE(GetParam().check(CertificateElement::fromJson(Json::parse(GetParam().json))));
}

// A flag changes only for a real boolean: the text "false" leaves autoShrink on, and the text
// "true" leaves isBold off. Real numbers are cut toward zero, so -2.7 gives -2 where rounding down
// would give -3. Text fields accept numbers, turning 12 into "12". Unknown or differently cased
// type names read as text. Empty or invalid base64 counts as no image, whereas an empty image path
// is kept as a set but empty value.
INSTANTIATE_TEST_SUITE_P(
    Rows, CertificateElementRead,
    ::testing::Values(
        ReadCase{"justifyIsCenter", R"({"textAlign":"justify"})",
                 [](const auto& e) { return e.textAlign == CertificateTextAlign::center; }},
        ReadCase{"shapeIsText", R"({"type":"shape"})", [](const auto& e) { return e.type == CertificateElementType::text; }},
        ReadCase{"typeCaseSensitive", R"({"type":"QRCODE"})",
                 [](const auto& e) { return e.type == CertificateElementType::text; }},
        ReadCase{"autoShrinkStringFalseIsTrue", R"({"autoShrink":"false"})", [](const auto& e) { return e.autoShrink; }},
        ReadCase{"autoShrinkFalse", R"({"autoShrink":false})", [](const auto& e) { return !e.autoShrink; }},
        ReadCase{"boldStringTrueIsFalse", R"({"isBold":"true"})", [](const auto& e) { return !e.isBold; }},
        ReadCase{"visibleNullIsTrue", R"({"isVisible":null})", [](const auto& e) { return e.isVisible; }},
        ReadCase{"realZIndexCutTowardZero", R"({"zIndex":2.7})", [](const auto& e) { return e.zIndex == 2; }},
        ReadCase{"negativeRealZIndex", R"({"zIndex":-2.7})", [](const auto& e) { return e.zIndex == -2; }},
        ReadCase{"integerWidened", R"({"x":10})", [](const auto& e) { return e.x == 10.0; }},
        ReadCase{"numberAsText", R"({"text":12,"id":3})",
                 [](const auto& e) { return e.text == u"12" && e.id == u"3"; }},
        ReadCase{"nullTextIsEmpty", R"({"text":null})", [](const auto& e) { return e.text.isEmpty(); }},
        ReadCase{"invalidBase64IsNone", R"({"imageBase64":"!!notbase64"})",
                 [](const auto& e) { return !e.imageBytes; }},
        ReadCase{"emptyBase64IsNone", R"({"imageBase64":""})", [](const auto& e) { return !e.imageBytes; }},
        ReadCase{"base64Decoded", R"({"imageBase64":"AAEC"})",
                 [](const auto& e) { return e.imageBytes == QByteArray("\x00\x01\x02", 3); }},
        ReadCase{"nullPathIsNone", R"({"imagePath":null})", [](const auto& e) { return !e.imagePath; }},
        ReadCase{"emptyPathKept", R"({"imagePath":""})", [](const auto& e) { return e.imagePath == QString(); }}),
    [](const auto& info) { return std::string(info.param.name); });

class CertificateElementWrongKind : public ::testing::TestWithParam<const char*> {};

// The conversion works in one direction only: a number is accepted for a text field, but the text
// "10" in a number field raises an error and is neither parsed nor replaced by the default.
TEST_P(CertificateElementWrongKind, RaisesForATextInANumberField)
{
    Json j = Json::object();
    j[GetParam()] = "10";
    EXPECT_THROW(CertificateElement::fromJson(j), VordaError);
}

INSTANTIATE_TEST_SUITE_P(Keys, CertificateElementWrongKind,
                         ::testing::Values("x", "y", "width", "height", "fontSize", "opacity", "zIndex"));

TEST(CertificateElement, CopyWithReplacesGivenFieldsAndClearFlagsWin)
{
    const CertificateElement e = everyFieldSet();
    const CertificateElement moved = e.copyWith({.x = 1.0});
    EXPECT_EQ(moved.x, 1.0);
    // Putting the old x back has to give the original again, which proves that the first copy left
    // the other fields alone.
    EXPECT_EQ(moved.copyWith({.x = e.x}), e);

    // The clear flag is needed because leaving an optional out means "keep it". It wins even over
    // values passed in the same call, and it covers the path and the bytes but not the image
    // folder.
    const CertificateElement cleared =
        e.copyWith({.imagePath = QStringLiteral("/new.png"), .imageBytes = QByteArray("x"), .clearImage = true});
    EXPECT_FALSE(cleared.imagePath);
    EXPECT_FALSE(cleared.imageBytes);
    EXPECT_EQ(cleared.imageDirectory, e.imageDirectory);

    // The folder has a flag of its own, which in turn leaves the image bytes untouched.
    const CertificateElement noFolder = e.copyWith({.imageDirectory = QStringLiteral("/x"), .clearImageDirectory = true});
    EXPECT_FALSE(noFolder.imageDirectory);
    EXPECT_EQ(noFolder.imageBytes, e.imageBytes);
}

struct LabelCase {
    const char* name;
    CertificateElementType type;
    const char* text;
    const char* variableName;
    const char* label;
};

class CertificateElementLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(CertificateElementLabel, ByType)
{
    const LabelCase& c = GetParam();
    // Text and variable name are set together whatever the type, so a row can show which of the
    // two the label ignores.
    const CertificateElement e = CertificateElement{}.copyWith(
        {.type = c.type, .text = QString::fromUtf8(c.text), .variableName = QString::fromUtf8(c.variableName)});
    EXPECT_EQ(e.displayLabel(), QString::fromUtf8(c.label));
}

// Text and signature show their text, or a fixed wording if it is empty. A variable shows its name
// in braces, so Nama becomes {Nama}, and a photo puts the name in a longer form, so Foto becomes
// {Foto (Foto)}. Image and QR code have fixed labels: "x" and "Logo" in those rows are there to be
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Rows, CertificateElementLabel,
    ::testing::Values(LabelCase{"text", CertificateElementType::text, "Halo", "", "Halo"},
                      LabelCase{"emptyText", CertificateElementType::text, "", "", "Teks Baru"},
                      LabelCase{"variable", CertificateElementType::variable, "x", "Nama", "{Nama}"},
                      LabelCase{"emptyVariable", CertificateElementType::variable, "", "", "{Variabel}"},
                      LabelCase{"image", CertificateElementType::image, "x", "Logo", "Logo / Gambar"},
                      LabelCase{"photo", CertificateElementType::imageVariable, "", "Foto", "{Foto (Foto)}"},
                      LabelCase{"emptyPhoto", CertificateElementType::imageVariable, "", "", "{Foto Dinamis}"},
                      LabelCase{"signature", CertificateElementType::signature, "Budi", "", "Budi"},
                      LabelCase{"emptySignature", CertificateElementType::signature, "", "", "Tanda Tangan"},
                      LabelCase{"qr", CertificateElementType::qrCode, "x", "", "QR Code"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ColorCase {
    const char* name;
    const char* hex;
    // Both expected values are written as alpha, red, green, blue. They differ only where the
    // input cannot be read, because an element then falls back to opaque black and a page to
    // opaque white.
    QRgb element;
    QRgb page;
};

class CertificateColor : public ::testing::TestWithParam<ColorCase> {};

TEST_P(CertificateColor, ReadsSixOrEightDigitsElseTheFallback)
{
    const ColorCase& c = GetParam();
    const CertificateElement e = CertificateElement{}.copyWith({.colorHex = QString::fromUtf8(c.hex)});
    CertificateTemplate t;
    t.backgroundColorHex = QString::fromUtf8(c.hex);
    // rgba is used because rgb would report an opaque colour and hide a wrong alpha value.
    EXPECT_EQ(e.color().rgba(), c.element);
    EXPECT_EQ(t.backgroundColor().rgba(), c.page);
}

// Hash signs are removed wherever they stand, so "1A#1A1#A" reads as 1A1A1A. Six digits get an
// alpha of FF, and with eight digits the first two are the alpha. Three digits are not expanded as
// in CSS: "FFF" takes the fallback, which for an element is black and not white.
INSTANTIATE_TEST_SUITE_P(
    Rows, CertificateColor,
    ::testing::Values(ColorCase{"six", "1A1A1A", 0xFF1A1A1A, 0xFF1A1A1A},
                      ColorCase{"hashIgnored", "#1A1A1A", 0xFF1A1A1A, 0xFF1A1A1A},
                      ColorCase{"hashesAnywhere", "1A#1A1#A", 0xFF1A1A1A, 0xFF1A1A1A},
                      ColorCase{"alphaFirst", "80FF0000", 0x80FF0000, 0x80FF0000},
                      ColorCase{"threeDigits", "FFF", 0xFF000000, 0xFFFFFFFF},
                      ColorCase{"nonHex", "ZZZZZZ", 0xFF000000, 0xFFFFFFFF}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CertificateElement, BoxFitFromImageFit)
{
    // Upper and lower case make no difference, and a word that is not known, such as "stretch",
    // gives contain.
    const auto fit = [](const char* s) { return CertificateElement{}.copyWith({.imageFit = QString::fromUtf8(s)}).boxFit(); };
    EXPECT_EQ(fit("cover"), CertificateBoxFit::cover);
    EXPECT_EQ(fit("COVER"), CertificateBoxFit::cover);
    EXPECT_EQ(fit("Fill"), CertificateBoxFit::fill);
    EXPECT_EQ(fit("contain"), CertificateBoxFit::contain);
    EXPECT_EQ(fit("stretch"), CertificateBoxFit::contain);
}

struct PageCase {
    const char* name;
    CertificatePaperSize paper;
    CertificateOrientation orientation;
    // Custom sizes count only with the custom paper; the rows for named papers carry values that
    // would be noticed if they were used.
    double customW;
    double customH;
    double widthMm;
    double heightMm;
};

class CertificatePageSize : public ::testing::TestWithParam<PageCase> {};

// The orientation decides which side is the width, whatever order the sides were given in. A
// custom size of 100 by 200 is 200 wide in landscape and 100 wide in portrait.
TEST_P(CertificatePageSize, TurnsByOrientation)
{
    const PageCase& c = GetParam();
    const CertificatePageConfig p{c.paper, c.orientation, c.customW, c.customH};
    EXPECT_DOUBLE_EQ(p.widthMm(), c.widthMm);
    EXPECT_DOUBLE_EQ(p.heightMm(), c.heightMm);
    // There are 72 points to an inch and 25.4 mm to an inch, so 297 mm comes to about 841.89
    // points.
    EXPECT_DOUBLE_EQ(p.widthPt(), c.widthMm * 72.0 / 25.4);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CertificatePageSize,
    ::testing::Values(
        PageCase{"a4Landscape", CertificatePaperSize::a4, CertificateOrientation::landscape, 10, 10, 297, 210},
        PageCase{"a4Portrait", CertificatePaperSize::a4, CertificateOrientation::portrait, 10, 10, 210, 297},
        PageCase{"letterPortrait", CertificatePaperSize::letter, CertificateOrientation::portrait, 1, 1, 215.9, 279.4},
        PageCase{"customLandscape", CertificatePaperSize::custom, CertificateOrientation::landscape, 100, 200, 200, 100},
        PageCase{"customPortrait", CertificatePaperSize::custom, CertificateOrientation::portrait, 100, 200, 100, 200}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CertificatePageConfig, PointsAndJson)
{
    const CertificatePageConfig letter{CertificatePaperSize::letter, CertificateOrientation::portrait, 297, 210};
    // 215.9 mm is 8.5 inches, and 8.5 times 72 is 612; in the same way 279.4 mm is 11 inches and
    // gives 792.
    EXPECT_NEAR(letter.widthPt(), 612, 1e-9);
    EXPECT_NEAR(letter.heightPt(), 792, 1e-9);
    const CertificatePageConfig a4;
    EXPECT_NEAR(a4.widthPt(), 841.89, 0.005);
    EXPECT_NEAR(a4.heightPt(), 595.28, 0.005);

    EXPECT_EQ(keysOf(a4.toJson()), (std::vector<std::string>{"paperSize", "orientation", "customWidthMm", "customHeightMm"}));
    const CertificatePageConfig custom{CertificatePaperSize::custom, CertificateOrientation::portrait, 100.5, 80};
    EXPECT_EQ(CertificatePageConfig::fromJson(custom.toJson()), custom);
    // Names are matched by case, so "Portrait" is not recognised and the default, landscape, is
    // used. The comparison with a default page would fail if it had been read as portrait.
    const auto capitals = CertificatePageConfig::fromJson(Json::parse(R"({"paperSize":"A4","orientation":"Portrait"})"));
    EXPECT_EQ(capitals, CertificatePageConfig{});
    EXPECT_THROW(CertificatePageConfig::fromJson(Json::parse(R"({"customWidthMm":"100"})")), VordaError);
}

// Holds one filled element and one that is nearly bare, so the round trip covers set and unset
// optional fields inside the list as well.
CertificateTemplate sampleTemplate()
{
    CertificateTemplate t;
    t.id = QStringLiteral("tmpl_1");
    t.name = QStringLiteral("Wisuda");
    t.description = QStringLiteral("desc");
    t.pageConfig = {CertificatePaperSize::letter, CertificateOrientation::portrait, 297, 210};
    t.backgroundColorHex = QStringLiteral("#FAFCF9");
    t.backgroundImagePath = QStringLiteral("/bg.png");
    t.backgroundImageBytes = QByteArray("\x01\x02\x03\x04", 4);
    t.elements = {everyFieldSet(), CertificateElement{}.copyWith({.id = QStringLiteral("el_2")})};
    t.createdAt = QDateTime(QDate(2026, 3, 1), QTime(8, 30, 15, 123));
    // Five milliseconds need leading zeros in the text form; written as .5 they would come back as
    // 500.
    t.updatedAt = QDateTime(QDate(2026, 3, 2), QTime(9, 0, 0, 5));
    return t;
}

TEST(CertificateTemplateJson, KeyOrderDatesAndRoundTrip)
{
    const CertificateTemplate t = sampleTemplate();
    const Json j = t.toJson();
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"id", "name", "description", "pageConfig", "backgroundColorHex",
                                                   "backgroundImagePath", "backgroundImageBase64", "elements",
                                                   "createdAt", "updatedAt"}));
    // Written as local time with three digits of milliseconds and without a zone suffix.
    EXPECT_EQ(j["createdAt"], "2026-03-01T08:30:15.123");
    EXPECT_EQ(CertificateTemplate::fromJson(Json::parse(j.dump())), t);

    // Clearing the background removes the picture in both of its forms, path and bytes, but keeps
    // the colour.
    const Json cleared = t.copyWith({.clearBackground = true}).toJson();
    EXPECT_TRUE(cleared["backgroundImagePath"].is_null());
    EXPECT_TRUE(cleared["backgroundImageBase64"].is_null());
    EXPECT_EQ(cleared["backgroundColorHex"], "#FAFCF9");
}

TEST(CertificateTemplateJson, EmptyObjectGivesTheDefaults)
{
    // Missing dates are filled with the current time, so the test can only set a lower limit, with
    // one millisecond of slack.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    const CertificateTemplate t = CertificateTemplate::fromJson(Json::object());
    EXPECT_FALSE(t.id.isEmpty());
    EXPECT_EQ(t.name, u"Template Sertifikat");
    EXPECT_EQ(t.pageConfig, CertificatePageConfig{});
    EXPECT_EQ(t.backgroundColorHex, u"FFFFFF");
    EXPECT_TRUE(t.elements.isEmpty());
    EXPECT_GE(t.createdAt, before);
    EXPECT_GE(t.updatedAt, before);
}

TEST(CertificateTemplateJson, TolerantReadsAndStructuralFailures)
{
    const auto read = [](const char* s) { return CertificateTemplate::fromJson(Json::parse(s)); };
    // A page configuration of the wrong kind is replaced by the default page, in contrast to the
    // element list below.
    EXPECT_EQ(read(R"({"pageConfig":"a4"})").pageConfig, CertificatePageConfig{});
    EXPECT_FALSE(read(R"({"backgroundImageBase64":"%%"})").backgroundImageBytes);
    const QDateTime zoned = read(R"({"createdAt":"2026-03-01T08:30:15.123456Z"})").createdAt;
    // The microseconds are cut to 123 milliseconds. QDateTime compares moments in time, so a UTC
    // value equals the local one, and the next check is needed to prove that the result was
    // converted to local time.
    EXPECT_EQ(zoned, QDateTime(QDate(2026, 3, 1), QTime(8, 30, 15, 123), Qt::UTC));
    EXPECT_EQ(zoned.timeSpec(), Qt::LocalTime);
    // A date that cannot be read becomes the current time, hence the limit of five seconds back.
    EXPECT_GE(read(R"({"createdAt":"yesterday"})").createdAt, QDateTime::currentDateTime().addSecs(-5));

    // An element list that is not an array, or that holds something other than objects, is an
    // error, because a default would silently drop content. The error raised inside one element
    // also fails the whole template.
    EXPECT_THROW(read(R"({"elements":{}})"), VordaError);
    EXPECT_THROW(read(R"({"elements":[1]})"), VordaError);
    EXPECT_THROW(read(R"({"elements":[{"x":"10"}]})"), VordaError);
    // Null is treated like a missing list and not as the wrong kind.
    EXPECT_NO_THROW(read(R"({"elements":null})"));
}

TEST(CertificateTemplate, VariableNamesAreDistinctAndSortedByCharacterCode)
{
    CertificateTemplate t;
    // Names come from braces in text and in QR patterns, and from the variable name of variable
    // and photo elements. Nama occurs three times, once with spaces around it, and is listed once,
    // so names are trimmed before they are compared. The braces that hold only spaces yield
    // nothing.
    t.elements = {
        CertificateElement{}.copyWith({.text = QStringLiteral("{Nama} lulus {Tanggal} {  }")}),
        CertificateElement{}.copyWith(
            {.type = CertificateElementType::variable, .text = QStringLiteral("{Nama}"), .variableName = QStringLiteral(" Nama ")}),
        CertificateElement{}.copyWith(
            {.type = CertificateElementType::qrCode, .qrPattern = QStringLiteral("https://x/{Nomor_Sertifikat}")}),
        CertificateElement{}.copyWith({.type = CertificateElementType::imageVariable, .variableName = QStringLiteral("Foto")}),
        // The variable name of a plain text element is not a variable.
        CertificateElement{}.copyWith({.variableName = QStringLiteral("Ignored")}),
    };
    EXPECT_EQ(t.variableNames(), (QStringList{u"Foto"_qs, u"Nama"_qs, u"Nomor_Sertifikat"_qs, u"Tanggal"_qs}));

    // Case matters, so nama is a name of its own and sorts after Tanggal, because small letters
    // have higher character codes than capitals.
    t.elements.append(CertificateElement{}.copyWith({.text = QStringLiteral("{nama}")}));
    // An image element contributes its variable name too. A blank one is trimmed to an empty
    // string and is listed, coming first, unlike blank braces in a text.
    t.elements.append(
        CertificateElement{}.copyWith({.type = CertificateElementType::image, .variableName = QStringLiteral("   ")}));
    EXPECT_EQ(t.variableNames(),
              (QStringList{QString(), u"Foto"_qs, u"Nama"_qs, u"Nomor_Sertifikat"_qs, u"Tanggal"_qs, u"nama"_qs}));
}

TEST(CertificateExportConfig, FreshValuesAndCopyWith)
{
    const CertificateExportConfig c;
    EXPECT_EQ(c.exportMode, CertificateExportMode::singlePdf);
    EXPECT_EQ(c.outputFileName, u"Sertifikat_Gabungan.pdf");
    EXPECT_EQ(c.fileNamePattern, u"Sertifikat_{Nama}.pdf");
    const auto changed = c.copyWith({.exportMode = CertificateExportMode::zipArchive, .outputDirectory = u"/o"_qs});
    EXPECT_EQ(changed.exportMode, CertificateExportMode::zipArchive);
    EXPECT_EQ(changed.outputDirectory, u"/o");
    // A field not named in the call has to keep its value.
    EXPECT_EQ(changed.fileNamePattern, c.fileNamePattern);
}

} // namespace
} // namespace vorda
