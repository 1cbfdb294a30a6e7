#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <zip.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include "certificate_state_test_support.h"
#include "core/services/excel/zip_archive.h"
#include "core/utils/vorda_error.h"
#include "features/certificate/services/certificate_pptx_service.h"

namespace vorda {
namespace {

using test::qs;
using CertificateScopeTest = test::CertificateScopeTest;

// The package read back with libzip and pugixml, independently of the writer.
struct Package {
    QStringList names; // in archive order
    QHash<QString, QByteArray> parts;
    QHash<QString, int> methods;

    explicit Package(const QByteArray& bytes)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
        zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
        if (!archive) {
            ADD_FAILURE() << "not a ZIP archive";
            if (source)
                zip_source_free(source);
            return;
        }
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            zip_stat_index(archive, zip_uint64_t(i), 0, &st);
            const QString name = QString::fromUtf8(st.name);
            names.append(name);
            methods.insert(name, st.comp_method);
            QByteArray data(qsizetype(st.size), '\0');
            zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
            zip_fread(file, data.data(), st.size);
            zip_fclose(file);
            parts.insert(name, data);
        }
        zip_close(archive);
    }

    pugi::xml_document xml(const QString& name) const
    {
        pugi::xml_document doc;
        const QByteArray& bytes = parts[name];
        const auto result = doc.load_buffer(bytes.constData(), std::size_t(bytes.size()));
        EXPECT_TRUE(result) << name.toStdString() << ": " << result.description();
        return doc;
    }
};

QString attr(const pugi::xml_node& node, const char* name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

std::vector<pugi::xml_node> all(const pugi::xml_node& root, const char* name)
{
    std::vector<pugi::xml_node> found;
    for (const auto& hit : root.select_nodes((std::string("//") + name).c_str()))
        found.push_back(hit.node());
    return found;
}

QString relsPartOf(const QString& part)
{
    const QFileInfo info(part);
    const QString folder = info.path() == QStringLiteral(".") ? QString() : info.path() + QLatin1Char('/');
    return folder + QStringLiteral("_rels/") + info.fileName() + QStringLiteral(".rels");
}

QString resolveTarget(const QString& relsPart, const QString& target)
{
    // "a/_rels/b.xml.rels" describes "a/b.xml"; targets are relative to "a/".
    QString base = QFileInfo(relsPart).path();
    base = QFileInfo(base).path();
    if (base == QStringLiteral("."))
        base.clear();
    return QDir::cleanPath(base.isEmpty() ? target : base + QLatin1Char('/') + target);
}

CertificateElement elementOf(const char* id, CertificateElementType type)
{
    CertificateElement e;
    e.id = qs(id);
    e.type = type;
    e.x = 20;
    e.y = 30;
    e.width = 100;
    e.height = 16;
    return e;
}

CertificateTemplate richTemplate()
{
    CertificateTemplate t;
    t.id = qs("t");
    t.name = qs("Juara & <Umum>");
    t.updatedAt = QDateTime(QDate(2026, 3, 2), QTime(10, 30, 15, 250), QTimeZone::utc());
    t.backgroundImageBytes = test::pngBytes(30, 20);
    CertificateElement title = elementOf("el_title", CertificateElementType::text);
    title.text = qs("SERTIFIKAT PENGHARGAAN");
    title.fontSize = 28.125;
    title.isBold = true;
    CertificateElement hidden = elementOf("el_hidden", CertificateElementType::image);
    hidden.isVisible = false;
    hidden.imageBytes = test::pngBytes(5, 5);
    CertificateElement name = elementOf("el_name", CertificateElementType::variable);
    name.variableName = qs("Nama");
    name.colorHex = qs("#80ff0000");
    CertificateElement logo = elementOf("el-1", CertificateElementType::image);
    logo.imageBytes = test::pngBytes(8, 8);
    CertificateElement logo2 = elementOf("el_1", CertificateElementType::image);
    logo2.imageBytes = test::pngBytes(9, 9);
    t.elements = {title, hidden, name, logo, logo2};
    return t;
}

const QStringList kFixedOrder = {
    qs("[Content_Types].xml"), qs("_rels/.rels"), qs("docProps/core.xml"), qs("docProps/app.xml"),
    qs("ppt/presentation.xml"), qs("ppt/_rels/presentation.xml.rels"), qs("ppt/presProps.xml"), qs("ppt/viewProps.xml"),
    qs("ppt/tableStyles.xml"), qs("ppt/slides/slide1.xml"), qs("ppt/slides/_rels/slide1.xml.rels"),
    qs("ppt/slideLayouts/slideLayout1.xml"), qs("ppt/slideLayouts/_rels/slideLayout1.xml.rels"),
    qs("ppt/slideMasters/slideMaster1.xml"), qs("ppt/slideMasters/_rels/slideMaster1.xml.rels"), qs("ppt/theme/theme1.xml"),
};

class PptxStructureTest : public ::testing::TestWithParam<std::pair<const char*, std::function<CertificateTemplate()>>> {};

TEST_P(PptxStructureTest, EveryPartIsWellFormedTypedAndReachable)
{
    const Package pkg(CertificatePptxService::exportToPptx(GetParam().second()));
    ASSERT_GE(pkg.names.size(), kFixedOrder.size());
    EXPECT_EQ(pkg.names.mid(0, kFixedOrder.size()), kFixedOrder);
    for (const QString& name : pkg.names.mid(kFixedOrder.size()))
        EXPECT_TRUE(name.startsWith(qs("ppt/media/"))) << name.toStdString();

    // Content types: Default by extension or an Override for every part.
    const auto types = pkg.xml(qs("[Content_Types].xml"));
    std::set<QString> defaults, overrides;
    for (const auto& d : all(types, "Default"))
        defaults.insert(attr(d, "Extension"));
    for (const auto& o : all(types, "Override"))
        overrides.insert(attr(o, "PartName"));
    for (const QString& name : pkg.names) {
        if (name == qs("[Content_Types].xml"))
            continue;
        EXPECT_TRUE(overrides.count(QLatin1Char('/') + name) || defaults.count(QFileInfo(name).suffix()))
            << "no content type for " << name.toStdString();
    }

    for (const QString& name : pkg.names) {
        if (name.startsWith(qs("ppt/media/")))
            continue;
        EXPECT_EQ(pkg.methods[name], ZIP_CM_DEFLATE) << name.toStdString();
        EXPECT_TRUE(pkg.parts[name].startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"));
        const auto doc = pkg.xml(name);
        if (!name.endsWith(qs(".rels")))
            continue;
        std::set<QString> ids;
        for (const auto& rel : all(doc, "Relationship")) {
            EXPECT_TRUE(ids.insert(attr(rel, "Id")).second) << "duplicate id in " << name.toStdString();
            const QString target = resolveTarget(name, attr(rel, "Target"));
            EXPECT_TRUE(pkg.parts.contains(target)) << name.toStdString() << " -> " << target.toStdString();
        }
    }
    // Every media part is used by the slide.
    const auto slideRels = pkg.xml(qs("ppt/slides/_rels/slide1.xml.rels"));
    std::set<QString> targets;
    for (const auto& rel : all(slideRels, "Relationship"))
        targets.insert(resolveTarget(qs("ppt/slides/_rels/slide1.xml.rels"), attr(rel, "Target")));
    for (const QString& name : pkg.names.mid(kFixedOrder.size()))
        EXPECT_TRUE(targets.count(name)) << name.toStdString();

    // Shape ids unique; every r:embed names a relationship of the slide.
    const auto slide = pkg.xml(qs("ppt/slides/slide1.xml"));
    std::set<QString> shapeIds;
    for (const auto& c : all(slide, "p:cNvPr"))
        EXPECT_TRUE(shapeIds.insert(attr(c, "id")).second);
    std::set<QString> relIds;
    for (const auto& rel : all(slideRels, "Relationship"))
        relIds.insert(attr(rel, "Id"));
    for (const auto& blip : all(slide, "a:blip"))
        EXPECT_TRUE(relIds.count(attr(blip, "r:embed")));
    EXPECT_EQ(relsPartOf(qs("ppt/slides/slide1.xml")), qs("ppt/slides/_rels/slide1.xml.rels"));
}

INSTANTIATE_TEST_SUITE_P(Pptx, PptxStructureTest,
                         ::testing::Values(std::make_pair("Rich", &richTemplate),
                                           std::make_pair("Empty", [] { return CertificateTemplate{}; })),
                         [](const auto& info) { return std::string(info.param.first); });

TEST(PptxExport, WritesTheDesignWithItsExactNumbersNamesAndColours)
{
    const Package pkg(CertificatePptxService::exportToPptx(richTemplate()));
    EXPECT_EQ(pkg.names.mid(kFixedOrder.size()),
              (QStringList{qs("ppt/media/bg_image.png"), qs("ppt/media/img_el_hidden.png"), qs("ppt/media/img_el_1.png"),
                           qs("ppt/media/img_el_1_2.png")}));
    EXPECT_EQ(pkg.parts[qs("ppt/media/img_el_1.png")], test::pngBytes(8, 8));
    EXPECT_EQ(pkg.parts[qs("ppt/media/img_el_1_2.png")], test::pngBytes(9, 9));

    const auto core = pkg.xml(qs("docProps/core.xml"));
    EXPECT_STREQ(core.select_node("//dc:title").node().child_value(), "Juara & <Umum>");
    EXPECT_STREQ(core.select_node("//dcterms:created").node().child_value(), "2026-03-02T10:30:15.250Z");

    const auto presentation = pkg.xml(qs("ppt/presentation.xml"));
    const auto size = presentation.select_node("//p:sldSz").node();
    EXPECT_EQ(attr(size, "cx"), qs("10692000"));
    EXPECT_EQ(attr(size, "cy"), qs("7560000"));

    const auto slide = pkg.xml(qs("ppt/slides/slide1.xml"));
    EXPECT_EQ(attr(slide.select_node("//p:bg//a:blip").node(), "r:embed"), qs("rId2"));
    // The hidden picture takes no shape number, but keeps its media.
    std::vector<QString> ids;
    for (const auto& c : all(slide, "p:cNvPr"))
        ids.push_back(attr(c, "id"));
    EXPECT_EQ(ids, (std::vector<QString>{qs("1"), qs("2"), qs("3"), qs("4"), qs("5")}));
    const auto shapes = slide.select_nodes("//p:spTree/*[self::p:sp or self::p:pic]");
    ASSERT_EQ(shapes.size(), 4u);
    const auto title = shapes[0].node();
    EXPECT_EQ(attr(title.select_node(".//a:off").node(), "x"), qs("720000"));
    EXPECT_EQ(attr(title.select_node(".//a:off").node(), "y"), qs("1080000"));
    EXPECT_EQ(attr(title.select_node(".//a:ext").node(), "cx"), qs("3600000"));
    EXPECT_EQ(attr(title.select_node(".//a:rPr").node(), "sz"), qs("2813"));
    EXPECT_EQ(attr(title.select_node(".//a:rPr").node(), "b"), qs("1"));
    EXPECT_STREQ(title.select_node(".//a:t").node().child_value(), "SERTIFIKAT PENGHARGAAN");
    // An 8-digit colour: its last six digits, the first two as alpha.
    const auto nameColor = shapes[1].node().select_node(".//a:rPr//a:srgbClr").node();
    EXPECT_EQ(attr(nameColor, "val"), qs("FF0000"));
    EXPECT_EQ(attr(nameColor.child("a:alpha"), "val"), qs("50196"));
    EXPECT_STREQ(shapes[1].node().select_node(".//a:t").node().child_value(), "{Nama}");
    EXPECT_STREQ(shapes[2].node().name(), "p:pic");
    EXPECT_EQ(attr(shapes[2].node().select_node(".//a:blip").node(), "r:embed"), qs("rId4"));
    EXPECT_EQ(attr(shapes[3].node().select_node(".//a:blip").node(), "r:embed"), qs("rId5"));
}

struct TextBoxCase {
    const char* name;
    std::function<CertificateElement()> element;
    std::vector<const char*> paragraphs; // the a:t of each paragraph, "" for none
    const char* color = "1A1A1A";
    const char* algn = "ctr";
};

void PrintTo(const TextBoxCase& c, std::ostream* os)
{
    *os << c.name;
}

class PptxTextBoxTest : public ::testing::TestWithParam<TextBoxCase> {};

TEST_P(PptxTextBoxTest, WritesOneParagraphPerLine)
{
    const TextBoxCase& c = GetParam();
    CertificateTemplate t;
    t.elements = {c.element()};
    const Package pkg(CertificatePptxService::exportToPptx(t));
    const auto slide = pkg.xml(qs("ppt/slides/slide1.xml"));
    const auto sp = slide.select_node("//p:sp").node();
    ASSERT_TRUE(sp);
    EXPECT_EQ(attr(sp.select_node(".//p:cNvSpPr").node(), "txBox"), qs("1"));
    const auto paragraphs = sp.select_nodes(".//a:p");
    ASSERT_EQ(paragraphs.size(), c.paragraphs.size());
    for (std::size_t i = 0; i < c.paragraphs.size(); ++i) {
        const auto p = paragraphs[i].node();
        EXPECT_EQ(attr(p.child("a:pPr"), "algn"), qs(c.algn));
        EXPECT_TRUE(p.child("a:endParaRPr"));
        const auto run = p.child("a:r");
        if (*c.paragraphs[i] == '\0') {
            EXPECT_FALSE(run);
            continue;
        }
        EXPECT_STREQ(run.child("a:t").child_value(), c.paragraphs[i]);
        EXPECT_EQ(attr(run.select_node(".//a:srgbClr").node(), "val"), qs(c.color));
    }
    EXPECT_FALSE(slide.select_node("//p:pic"));
}

CertificateElement withText(CertificateElementType type, const char* text)
{
    CertificateElement e = elementOf("e", type);
    e.text = QString::fromUtf8(text);
    return e;
}

INSTANTIATE_TEST_SUITE_P(
    Pptx, PptxTextBoxTest,
    ::testing::Values(
        TextBoxCase{"ImageWithoutBytes", [] { return withText(CertificateElementType::image, ""); }, {"[Logo/Gambar]"}},
        TextBoxCase{"QrWithoutPattern", [] { return withText(CertificateElementType::qrCode, ""); }, {"[QR Code]"}},
        TextBoxCase{"PhotoWithoutBytes",
                    [] {
                        CertificateElement e = withText(CertificateElementType::imageVariable, "");
                        e.variableName = qs("Foto_Peserta");
                        return e;
                    },
                    {"{Foto_Peserta (Foto)}"}},
        TextBoxCase{"ThreeLinesWithAnEmptyMiddle",
                    [] {
                        CertificateElement e = withText(CertificateElementType::text, "Satu\n\nTiga");
                        e.textAlign = CertificateTextAlign::right;
                        return e;
                    },
                    {"Satu", "", "Tiga"}, "1A1A1A", "r"},
        TextBoxCase{"EmptyText", [] { return withText(CertificateElementType::signature, ""); }, {""}},
        TextBoxCase{"MarkupAndControlCharacters",
                    [] {
                        CertificateElement e = withText(CertificateElementType::text, "A&B <c> \"d\" 'e'\x01\vF");
                        e.textAlign = CertificateTextAlign::left;
                        return e;
                    },
                    {"A&B <c> \"d\" 'e'", "F"}, "1A1A1A", "l"},
        TextBoxCase{"ABadColourTakesTheFallback",
                    [] {
                        CertificateElement e = withText(CertificateElementType::text, "X");
                        e.colorHex = qs("12\"/><a:x y=\"");
                        return e;
                    },
                    {"X"}},
        TextBoxCase{"AnUndecodablePictureIsNotCarried",
                    [] {
                        CertificateElement e = withText(CertificateElementType::image, "");
                        e.imageBytes = QByteArray("\x89PNG\r\n\x1a\nnot really");
                        return e;
                    },
                    {"[Logo/Gambar]"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PptxExport, AnEmptyDesignHasOnlyTheLayoutRelationshipAndASolidBackground)
{
    CertificateTemplate t;
    t.backgroundColorHex = qs("#fafcf9");
    t.backgroundImagePath = qs("/nowhere/latar.png");
    t.pageConfig = t.pageConfig.copyWith({.paperSize = CertificatePaperSize::letter});
    CertificateElement hidden = elementOf("hidden", CertificateElementType::text);
    hidden.isVisible = false;
    t.elements = {hidden};
    const Package pkg(CertificatePptxService::exportToPptx(t));
    EXPECT_EQ(pkg.names, kFixedOrder);
    const auto rels = pkg.xml(qs("ppt/slides/_rels/slide1.xml.rels"));
    ASSERT_EQ(all(rels, "Relationship").size(), 1u);
    EXPECT_EQ(attr(all(rels, "Relationship")[0], "Id"), qs("rId1"));
    const auto slide = pkg.xml(qs("ppt/slides/slide1.xml"));
    EXPECT_EQ(attr(slide.select_node("//p:bg//a:srgbClr").node(), "val"), qs("FAFCF9"));
    EXPECT_EQ(all(slide, "p:cNvPr").size(), 1u);
    const auto presentation = pkg.xml(qs("ppt/presentation.xml"));
    const auto size = presentation.select_node("//p:sldSz").node();
    EXPECT_EQ(attr(size, "cx"), qs("10058400"));
    EXPECT_EQ(attr(size, "cy"), qs("7772400"));
}

TEST(PptxExport, ALocalFileThatIsNoPictureStaysOutOfThePackage)
{
    test::TempDir dir;
    const QString secret = dir.write(qs("kunci.txt"), "-----BEGIN PRIVATE KEY-----");
    const QString picture = dir.write(qs("logo.png"), test::pngBytes(6, 6));
    CertificateTemplate t;
    t.backgroundImagePath = secret;
    CertificateElement a = elementOf("a", CertificateElementType::signature);
    a.imagePath = secret;
    a.text = qs("Tanda");
    CertificateElement b = elementOf("b", CertificateElementType::image);
    b.imagePath = picture;
    t.elements = {a, b};
    const QByteArray bytes = CertificatePptxService::exportToPptx(t);
    const Package pkg(bytes);
    EXPECT_EQ(pkg.names.mid(kFixedOrder.size()), QStringList{qs("ppt/media/img_b.png")});
    EXPECT_FALSE(bytes.contains("PRIVATE KEY"));
    const auto slide = pkg.xml(qs("ppt/slides/slide1.xml"));
    EXPECT_STREQ(slide.select_node("//p:sp//a:t").node().child_value(), "Tanda");
}

TEST(PptxExport, ShapeNamesAreCutAndNeverEmpty)
{
    EXPECT_EQ(CertificatePptxService::_safeShapeName(QString(60, QLatin1Char('x')), 2), QString(50, QLatin1Char('x')) + qs("..."));
    EXPECT_EQ(CertificatePptxService::_safeShapeName(qs("\t\t"), 7), qs("Shape 7"));
    EXPECT_EQ(CertificatePptxService::_safeShapeName(qs(" a\r\n\tb "), 3), qs("a b"));
    EXPECT_EQ(CertificatePptxService::_safeShapeName(qs("<&>"), 3), qs("&lt;&amp;&gt;"));
}

TEST_F(CertificateScopeTest, TheNotifierWritesTheCurrentDesignOrSaysWhyNot)
{
    CertificateNotifier& n = notifier();
    n.updateTemplateName(qs("Belum Disimpan"));
    const QString path = m_dir.file(qs("keluar/desain.pptx"));
    test::await(n.exportToPptx(path));
    const Package pkg(test::readAll(path));
    EXPECT_STREQ(pkg.xml(qs("docProps/core.xml")).select_node("//dc:title").node().child_value(), "Belum Disimpan");
    EXPECT_TRUE(n.state().savedTemplates.isEmpty());

    m_dir.write(qs("berkas"), "x");
    try {
        test::await(n.exportToPptx(m_dir.file(qs("berkas/desain.pptx"))));
        ADD_FAILURE() << "no error";
    } catch (const VordaError& error) {
        EXPECT_TRUE(error.sentence().startsWith(qs("Gagal mengekspor ke PowerPoint: "))) << error.sentence().toStdString();
    }
}

// ---- an independent reader: LibreOffice Impress, then poppler ----

QString run(const QString& program, const QStringList& arguments, int timeoutMs = 30000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(PptxPeer, LibreOfficeShowsTheSlideSizeTextsPictureAndBackground)
{
    const QString soffice = QStandardPaths::findExecutable(qs("soffice"));
    if (soffice.isEmpty() || QStandardPaths::findExecutable(qs("pdftotext")).isEmpty())
        GTEST_SKIP() << "soffice (libreoffice-impress-nogui) or poppler-utils missing";
    QTemporaryDir dir;
    CertificateTemplate t = richTemplate();
    t.backgroundImageBytes.reset();
    t.backgroundColorHex = qs("1B365D");
    t.elements[0].colorHex = qs("FFFFFF");
    t.elements[0].width = 257;
    t.elements[2].y = 80;
    const QString pptx = QDir(dir.path()).filePath(qs("sertifikat.pptx"));
    {
        QFile file(pptx);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(CertificatePptxService::exportToPptx(t));
    }
    QProcess convert;
    convert.start(soffice, {qs("--headless"), qs("--norestore"),
                            qs("-env:UserInstallation=file://") + QDir(dir.path()).filePath(qs("profile")), qs("--convert-to"),
                            qs("pdf"), qs("--outdir"), dir.path(), pptx});
    ASSERT_TRUE(convert.waitForFinished(180000));
    // The exit code is not trusted: the file must be there.
    const QString pdf = QDir(dir.path()).filePath(qs("sertifikat.pdf"));
    ASSERT_TRUE(QFileInfo(pdf).isFile()) << convert.readAllStandardError().toStdString();

    const QString info = run(qs("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(qs("Page size:\\s+(841\\.\\d+|842) x 595(\\.\\d+)? pts")))) << info.toStdString();
    const QString text = run(qs("pdftotext"), {qs("-layout"), pdf, qs("-")});
    EXPECT_TRUE(text.contains(qs("SERTIFIKAT PENGHARGAAN"))) << text.toStdString();
    EXPECT_TRUE(text.contains(qs("{Nama}"))) << text.toStdString();
    const QString images = run(qs("pdfimages"), {qs("-list"), pdf});
    EXPECT_GE(images.count(QLatin1Char('\n')), 4) << images.toStdString(); // header lines plus the two logos

    const QString png = QDir(dir.path()).filePath(qs("halaman"));
    run(qs("pdftoppm"), {qs("-r"), qs("20"), qs("-png"), qs("-singlefile"), pdf, png});
    const QImage page(png + qs(".png"));
    ASSERT_FALSE(page.isNull());
    const QColor corner = page.pixelColor(page.width() - 2, page.height() - 2);
    EXPECT_NEAR(corner.red(), 0x1B, 3);
    EXPECT_NEAR(corner.green(), 0x36, 3);
    EXPECT_NEAR(corner.blue(), 0x5D, 3);
}

} // namespace
} // namespace vorda
