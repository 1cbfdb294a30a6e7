// Pictures of the generator mode with a sheet chosen (light and dark) into
// the build folder, for looking at.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QPushButton>

#include "certificate_studio_test_support.h"
#include "core/theme/app_theme.h"
#include "features/certificate/presentation/widgets/generator/certificate_data_mapping_panel.h"

namespace vorda {
namespace {

using test::qs;

class GeneratorScreenshotTest : public test::CertificatePageTest {
protected:
    // The theme is applied through a static call and outlives the test object, so light mode is
    // put back here for later tests, however the body ended.
    void TearDown() override { AppTheme::apply(AppTheme::light()); }
};

TEST_F(GeneratorScreenshotTest, ThreeCardsBesideTheFilledPreviewLightAndDark)
{
    const QString csv = m_dir.file(qs("peserta.csv"));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Nama,Nomor Sertifikat,Predikat\nAnindya Larasati,101/VDA/2026,Sangat Baik\n"
               "Bima Prakoso,102/VDA/2026,Baik\nCitra Maharani,103/VDA/2026,Memuaskan\n");
    file.close();
    test::await(workspaceFilesProvider(m_scope).addFiles({csv}, false));
    CertificateNotifier& n = certificateProvider(m_scope);
    n.setActiveTab(1);
    auto* combo = screen->findChild<CertificateDataMappingPanel*>()->findChild<QComboBox*>(qs("sourceSheetCombo"));
    ASSERT_TRUE(test::waitUntil([&] { return combo->isVisible(); }));
    combo->setCurrentIndex(0);
    // Qt emits activated only for a choice made by the user, so setting the index from code has to
    // be followed by the signal sent by hand.
    emit combo->activated(0);
    n.nextPreviewRow();
    n.setExportConfig(n.state().exportConfig.copyWith({.outputDirectory = qs("/home/pengguna/Dokumen/Sertifikat")}));
    m_window->resize(1440, 900);
    const QString dir = qs(VORDA_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    for (const bool dark : {false, true}) {
        AppTheme::apply(dark ? AppTheme::dark() : AppTheme::light());
        // Runs the event loop for a moment so the widgets can repaint in the new theme before the
        // window is grabbed.
        QTest::qWait(80);
        const QString path = dir + qs("/certificate_generator_%1.png").arg(dark ? qs("dark") : qs("light"));
        EXPECT_TRUE(window()->grab().save(path)) << path.toStdString();
    }
    AppTheme::apply(AppTheme::light());

    // The dialog's success view after a real run into a temporary folder.
    auto* panel = screen->findChild<CertificateDataMappingPanel*>();
    // The folder set for the pictures is replaced before the click, so the real run writes into
    // the temporary folder.
    n.setExportConfig(n.state().exportConfig.copyWith({.outputDirectory = m_dir.path()}));
    QTest::mouseClick(panel->exportButton(), Qt::LeftButton);
    // Both conditions are needed: the dialog exists while the run is still going, and the success
    // view is there only once the run has ended. The null check also has to come first because the
    // dialog is created late.
    ASSERT_TRUE(test::waitUntil([&] { return panel->exportDialog() && !panel->isRunInFlight(); }, 20000));
    QTest::qWait(50);
    EXPECT_TRUE(panel->exportDialog()->grab().save(dir + qs("/certificate_export_dialog_success.png")));
    panel->exportDialog()->accept();
}

} // namespace
} // namespace vorda
