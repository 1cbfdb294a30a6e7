// Pictures of the designer on preset 1 (light and dark, without and with a
// data row) into the build folder; zbar-tools reads the QR code off them.
#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>

#include "certificate_studio_test_support.h"
#include "core/theme/app_theme.h"
#include "pdf_peers.h"

namespace vorda {
namespace {

using test::qs;

class CertificateScreenshotTest : public test::CertificatePageTest {
protected:
    // The applied theme outlives the fixture, so the light one is put back for the tests that run
    // after it.
    void TearDown() override { AppTheme::apply(AppTheme::light()); }

    // Saves the whole window, not just the canvas. The checks are EXPECTs, so the path is returned
    // even when the save failed.
    QString shoot(const QString& name)
    {
        // Runs the event loop for 50 ms so that repaints pending after a theme or row change reach
        // the picture.
        QTest::qWait(50);
        const QString dir = qs(VORDA_SCREENSHOT_DIR);
        EXPECT_TRUE(QDir().mkpath(dir));
        const QString path = dir + u'/' + name;
        EXPECT_TRUE(window()->grab().save(path)) << path.toStdString();
        return path;
    }
    // Strips the newline that zbarimg puts after the payload. A picture with no readable code
    // gives an empty string, which fails the comparison.
    static QString decodeQr(const QString& png)
    {
        int exit = -1;
        return test::runTool(qs("zbarimg"), {qs("--raw"), qs("-q"), png}, &exit).trimmed();
    }
};

TEST_F(CertificateScreenshotTest, PresetOneLightAndDarkWithAScannableQrCode)
{
    const bool zbar = test::hasTool(qs("zbarimg"));
    for (const bool dark : {false, true}) {
        AppTheme::apply(dark ? AppTheme::dark() : AppTheme::light());
        const QString theme = dark ? qs("dark") : qs("light");
        // The light pass leaves the sample row set; without this reset the dark plain picture
        // would show data instead of placeholders.
        canvas->setRowData(std::nullopt);
        const QString plain = shoot(qs("certificate_designer_%1.png").arg(theme));
        canvas->setRowData(CertificateNotifier::sampleRow());
        const QString filled = shoot(qs("certificate_designer_row_%1.png").arg(theme));
        EXPECT_EQ(canvas->elementItem(qs("el_name"))->display().text, qs("Rizal Mahendra, S.Kom"));
        if (!zbar)
            continue;
        EXPECT_EQ(decodeQr(plain), qs("https://verifikasi.example.org/{Nomor_Sertifikat}"));
        // The sample row's number replaces {Nomor_Sertifikat}, while the plain picture above keeps
        // the placeholder as it stands.
        EXPECT_EQ(decodeQr(filled), qs("https://verifikasi.example.org/089/VDA/III/2026"));
    }
    // Skipping comes last so that the pictures are saved and the text is checked even without the
    // tool.
    if (!zbar)
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed: the QR codes were not read";
}

// One element of every kind, for looking at placeholders, opacity and the
// signature fallback.
TEST_F(CertificateScreenshotTest, EveryElementKind)
{
    CertificateNotifier& n = notifier();
    n.newTemplate();
    // Counted before anything is added, so the final check holds whatever a new template already
    // contains.
    const qsizetype fresh = n.state().template_.elements.size();
    const auto add = [&](CertificateElementType type, double x, double y, double w, double h,
                         CertificateElement::Changes changes) {
        n.addElement(type);
        // Relies on addElement leaving the new element selected; the copy then takes the caller's
        // changes and the geometry.
        CertificateElement e = *n.state().selectedElement();
        changes.x = x;
        changes.y = y;
        changes.width = w;
        changes.height = h;
        n.updateElement(e.copyWith(std::move(changes)));
    };
    add(CertificateElementType::text, 20, 20, 120, 30,
        {.text = qs("Teks panjang yang dipendekkan otomatis agar muat di dalam kotaknya sendiri"), .fontSize = 20});
    add(CertificateElementType::variable, 160, 20, 110, 30, {.variableName = qs("Nama"), .fontSize = 24});
    add(CertificateElementType::image, 20, 70, 60, 45, {});
    add(CertificateElementType::imageVariable, 100, 70, 45, 55, {.variableName = qs("Foto")});
    add(CertificateElementType::signature, 165, 70, 60, 30, {.text = QString()});
    add(CertificateElementType::image, 20, 130, 60, 45, {.imageBytes = test::pngBytes(40, 30), .opacity = 0.3});
    add(CertificateElementType::qrCode, 240, 70, 35, 35, {.qrPattern = qs("{Nomor_Sertifikat}")});
    // A QR code holds at most 2953 bytes, so 3000 letters cannot be encoded.
    add(CertificateElementType::qrCode, 240, 130, 35, 35, {.qrPattern = QString(3000, u'x')});
    n.selectElement(std::nullopt);
    EXPECT_EQ(canvas->elementItems().size(), fresh + 8);
    shoot(qs("certificate_elements_light.png"));
}

} // namespace
} // namespace vorda
