/*
 * Checks font registration, the desktop dark-mode probe and theme application, then renders small
 * widget trees offscreen and compares single pixels with expected colours. Registered fonts, the
 * probe and the applied theme outlive a single test, so tests that change the probe or theme put
 * it back before they end. The rendering tests take their theme and expected colours from a
 * LookCase, and ThemeLook applies that theme before the body and light afterwards.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/theme/font_provider.h"
#include "core/theme/system_color_scheme.h"

namespace vorda {
namespace {

TEST(FontProvider, RegistersTheInterfaceFamilyFromTheCompiledAssets)
{
    const QStringList families = FontProvider::registerFonts();
    // An empty list is read as a build without font assets, which skips the test rather than
    // failing it.
    if (families.isEmpty())
        GTEST_SKIP() << "no font files were compiled in (scripts/setup fetches them)";
    EXPECT_TRUE(families.contains(QStringLiteral("Plus Jakarta Sans")));
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Plus Jakarta Sans")));
    EXPECT_EQ(FontProvider::ensureInterfaceFont(), QStringLiteral("Plus Jakarta Sans"));
    EXPECT_EQ(AppTheme::light().fontFamily, QStringLiteral("Plus Jakarta Sans"));
    // A second call registers nothing again.
    EXPECT_EQ(FontProvider::registerFonts(), families);
}

TEST(FontProvider, ReadsACachedCopyFromAFolder)
{
    FontProvider::registerFonts();
    QFile bundled(QStringLiteral(":/assets/fonts/Cinzel_400Regular.ttf"));
    if (!bundled.exists())
        GTEST_SKIP() << "no font files were compiled in (scripts/setup fetches them)";
    QTemporaryDir cache;
    // QFile::copy refuses to overwrite, which is no obstacle in a fresh temporary folder.
    ASSERT_TRUE(bundled.copy(cache.filePath(QStringLiteral("Cinzel_400Regular.ttf"))));
    QFile junk(cache.filePath(QStringLiteral("broken.ttf")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a font");
    // Closing flushes the buffered bytes, so registerFolder finds the junk content on disk instead
    // of an empty file.
    junk.close();
    // The broken file is passed over; the good one is registered.
    EXPECT_EQ(FontProvider::registerFolder(cache.path()), QStringList{QStringLiteral("Cinzel")});
    // A folder that doesn't exist gives an empty list, the same result as one with nothing usable.
    EXPECT_TRUE(FontProvider::registerFolder(cache.filePath(QStringLiteral("missing"))).isEmpty());
}

TEST(SystemColorScheme, OffscreenIsLightAndAProbeReplacesTheDesktop)
{
    SystemColorScheme::setProbe({});
    EXPECT_FALSE(SystemColorScheme::prefersDark());
    SystemColorScheme::setProbe([] { return true; });
    EXPECT_TRUE(SystemColorScheme::prefersDark());
    // Clearing the probe also keeps its fixed dark answer from leaking into later tests.
    SystemColorScheme::setProbe({});
    EXPECT_FALSE(SystemColorScheme::prefersDark());
}

TEST(AppTheme, ApplyInstallsPaletteAndStyleAndTellsThePages)
{
    // The spy counts emissions from its construction on, so it has to exist before the first
    // apply.
    QSignalSpy changed(&AppTheme::notifier(), &ThemeSignals::themeChanged);
    const ThemeData dark = AppTheme::dark();
    AppTheme::apply(dark);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(AppTheme::isDarkActive());
    EXPECT_EQ(AppTheme::colors().primary, QColor(0x1E, 0x9B, 0x56));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), dark.pageBackground);
    EXPECT_EQ(qApp->styleSheet(), dark.styleSheet);

    // The count is cumulative, hence 2 after this call. Ending on light also leaves later tests a
    // light application.
    AppTheme::apply(AppTheme::light());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(AppTheme::isDarkActive());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0xF3, 0xF4, 0xF6));
}

// --- What the style sheet draws ---

struct LookCase {
    // Serves both as the printed value and as the test name suffix, so it must be unique and hold
    // only letters, digits or underscores.
    const char* name;
    bool dark;
    QColor page, card, cardBorder, primary;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in LookCase's namespace;
// without it, failures would print the struct's raw bytes.
std::ostream& operator<<(std::ostream& os, const LookCase& c)
{
    return os << c.name;
}

class ThemeLook : public ::testing::TestWithParam<LookCase> {
protected:
    void SetUp() override { AppTheme::apply(GetParam().dark ? AppTheme::dark() : AppTheme::light()); }
    // Runs even when an assertion ends the body early, so a failing dark case doesn't stay
    // applied.
    void TearDown() override { AppTheme::apply(AppTheme::light()); }

    // Returns the widget as drawn on screen. Callers index the image with widget coordinates,
    // which relies on a device pixel ratio of 1.
    static QImage render(QWidget& w)
    {
        w.ensurePolished();
        for (QWidget* child : w.findChildren<QWidget*>())
            child->ensurePolished();
        w.show();
        // Lets pending show and layout events run, so child geometry is final before the grab and
        // when callers read it afterwards.
        QCoreApplication::processEvents();
        return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

TEST_P(ThemeLook, CardsHaveTheirColourRoundedCornersAndAOnePixelBorder)
{
    const LookCase& c = GetParam();
    QWidget page;
    AppTheme::setRole(&page, "page");
    page.setAttribute(Qt::WA_StyledBackground);
    // With 20-pixel margins the card spans x 20 to 179 and y 20 to 99: the border is sampled at x
    // = 20, the fill at x = 21 and the centre at (99, 59).
    page.resize(200, 120);
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* card = new QFrame(&page);
    AppTheme::setRole(card, "card");
    layout->addWidget(card);

    const QImage shot = render(page);
    // Read after render, because the layout has placed the card by then.
    const QRect r = card->geometry();
    EXPECT_EQ(QColor(shot.pixel(r.center())), c.card);
    EXPECT_EQ(QColor(shot.pixel(r.left(), r.center().y())), c.cardBorder);
    EXPECT_EQ(QColor(shot.pixel(r.left() + 1, r.center().y())), c.card);
    // The corner lies outside the radius-12 curve, so the page shows through.
    EXPECT_EQ(QColor(shot.pixel(r.topLeft())), c.page);
    EXPECT_EQ(QColor(shot.pixel(5, 5)), c.page);
}

TEST_P(ThemeLook, PushButtonsAreFilledUnlessOutlinedOrText)
{
    const LookCase& c = GetParam();
    QWidget page;
    AppTheme::setRole(&page, "page");
    page.setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(&page);
    auto* filled = new QPushButton(QStringLiteral("A"), &page);
    auto* outlined = new QPushButton(QStringLiteral("B"), &page);
    AppTheme::setRole(outlined, "outlined");
    auto* text = new QPushButton(QStringLiteral("C"), &page);
    AppTheme::setRole(text, "text");
    for (QPushButton* b : {filled, outlined, text})
        layout->addWidget(b);
    const QImage shot = render(page);
    // Six pixels in from the left edge at mid-height misses both the border and the centred label,
    // leaving just the button's fill, or the page where there is none.
    const auto inside = [&](QPushButton* b) { return QColor(shot.pixel(b->geometry().left() + 6, b->geometry().center().y())); };
    EXPECT_EQ(inside(filled), c.primary);
    EXPECT_EQ(inside(outlined), c.page);
    EXPECT_EQ(inside(text), c.page);
    // 14 vertical padding around 14 px text: buttons are roomy.
    EXPECT_GE(filled->sizeHint().height(), 40);
}

// Runs each ThemeLook test once per case, with names ending in /Light or /Dark. The colours are
// literals, so changing a theme colour sampled here means updating them too.
INSTANTIATE_TEST_SUITE_P(Themes, ThemeLook,
                         ::testing::Values(LookCase{"Light", false, QColor(0xF3, 0xF4, 0xF6), QColor(0xFF, 0xFF, 0xFF),
                                                    QColor(0xE5, 0xE7, 0xEB), QColor(0x10, 0x7C, 0x41)},
                                           LookCase{"Dark", true, QColor(0x0F, 0x17, 0x2A), QColor(0x1E, 0x29, 0x3B),
                                                    QColor(0x33, 0x41, 0x55), QColor(0x1E, 0x9B, 0x56)}),
                         [](const ::testing::TestParamInfo<LookCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace vorda
