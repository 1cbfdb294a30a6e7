// Pictures of the whole designer with a QR code selected, and of the gallery,
// light and dark, into the build folder.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QPixmap>

#include "certificate_studio_test_support.h"
#include "core/theme/app_theme.h"
#include "features/certificate/presentation/widgets/designer/certificate_toolbar.h"
#include "features/certificate/presentation/widgets/presets/certificate_preset_picker_dialog.h"

namespace vorda {
namespace {

using test::qs;

// Builds on the page fixture, so the pictures come from the real designer screen driven through
// its notifier. The test checks only that the designer has a QR code and that each picture could
// be written; nothing compares the pixels.
class StudioPanelsScreenshotTest : public test::CertificatePageTest {
protected:
    // The test ends on the dark theme, so the light one is put back here; otherwise whatever runs
    // next in the same process would start dark.
    void TearDown() override
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(top))
                top->close();
        AppTheme::apply(AppTheme::light());
    }
    // The wait lets pending layout and paint events run before the widget is grabbed. A failed
    // ASSERT leaves only this helper, so the test goes on to the next picture.
    static void save(QWidget* widget, const QString& name)
    {
        QTest::qWait(60);
        const QString dir = qs(VORDA_SCREENSHOT_DIR);
        ASSERT_TRUE(QDir().mkpath(dir));
        EXPECT_TRUE(widget->grab().save(dir + u'/' + name)) << name.toStdString();
    }
};

TEST_F(StudioPanelsScreenshotTest, DesignerWithQrSelectedAndGallery)
{
    CertificateNotifier& n = notifier();
    ASSERT_TRUE(test::await(n.saveTemplateAs(qs("Seminar Nasional Data 2026"))));
    ASSERT_TRUE(test::await(n.saveTemplateAs(qs("Pelatihan Analis Data"))));
    std::optional<QString> qr;
    // Keeps the id of the last QR element found; a template without one stops the test at the
    // ASSERT below.
    for (const CertificateElement& e : n.state().template_.elements)
        if (e.type == CertificateElementType::qrCode)
            qr = e.id;
    ASSERT_TRUE(qr);
    n.selectElement(qr);
    auto* toolbar = screen->findChild<CertificateToolbar*>();
    for (const bool dark : {false, true}) {
        AppTheme::apply(dark ? AppTheme::dark() : AppTheme::light());
        const QString theme = dark ? qs("dark") : qs("light");
        window()->resize(1440, 900);
        save(window(), qs("certificate_studio_qr_%1.png").arg(theme));
        QDialog* gallery = toolbar->_openGallery();
        save(gallery, qs("certificate_gallery_%1.png").arg(theme));
        // Two templates were saved above, so the gallery opens on the saved ones, tab 0; the
        // presets are tab 1.
        static_cast<CertificatePresetPickerDialog*>(gallery)->setCurrentTab(1);
        save(gallery, qs("certificate_gallery_presets_%1.png").arg(theme));
        gallery->close();
    }
}

} // namespace
} // namespace vorda
