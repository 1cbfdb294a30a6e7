/*
 * Builds the root window around a single dashboard and switches between light and dark with a
 * short cross-fade. The callback handed to the dashboard changes the mode, applies the theme and
 * then passes the new mode back to the dashboard. Closing can be held up by the certificate
 * prompt, whose callback sets a flag and closes the window again.
 */
#include "features/dashboard/presentation/vorda_app.h"

#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/theme/system_color_scheme.h"
#include "features/certificate/presentation/certificate_close_prompt.h"
#include "features/dashboard/presentation/dashboard_screen.h"

namespace vorda {

VordaApp::VordaApp(ProviderScope& scope, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_systemPrefersDark(SystemColorScheme::prefersDark())
{
    setObjectName(QStringLiteral("vordaApp"));
    setWindowTitle(QStringLiteral("Vorda 2026"));
    setMinimumSize(960, 640);
    resize(1280, 800);
    // The window is not visible yet, so this first call switches the theme at once, without a
    // fade, and before the dashboard is built.
    _applyTheme();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_dashboard = new DashboardScreen(scope, [this] { _toggleTheme(); }, m_themeMode == ThemeMode::dark, this);
    column->addWidget(m_dashboard);
}

VordaApp::~VordaApp() = default;

void VordaApp::closeEvent(QCloseEvent* event)
{
    // The flag lets the close() made by the callback pass; without it that second close would run
    // into the prompt again.
    if (!m_closeConfirmed && promptForUnsavedCertificate(m_scope, this, [this] {
            m_closeConfirmed = true;
            close();
        })) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

bool VordaApp::showsDark() const
{
    switch (m_themeMode) {
    case ThemeMode::system:
        return m_systemPrefersDark;
    case ThemeMode::light:
        return false;
    case ThemeMode::dark:
        return true;
    }
    return false;
}

void VordaApp::_toggleTheme()
{
    m_themeMode = m_themeMode == ThemeMode::dark ? ThemeMode::light : ThemeMode::dark;
    _applyTheme();
    m_dashboard->setIsDark(m_themeMode == ThemeMode::dark);
}

void VordaApp::_applyTheme()
{
    const bool dark = showsDark();
    // An empty optional never equals a bool, so the first call goes through. On a dark desktop,
    // going from system to dark stops here because the look stays the same.
    if (m_appliedDark == dark)
        return;
    m_appliedDark = dark;

    // Cross-fade: lay a picture of the old look over the window, switch
    // underneath, then fade the picture out.
    QLabel* shot = nullptr;
    if (isVisible() && width() > 0 && height() > 0) {
        shot = new QLabel(this);
        // The picture must be taken before AppTheme::apply, or it would already show the new
        // colours.
        shot->setPixmap(grab());
        shot->setGeometry(rect());
        shot->setAttribute(Qt::WA_TransparentForMouseEvents);
        shot->show();
        shot->raise();
    }
    AppTheme::apply(dark ? AppTheme::dark() : AppTheme::light());
    if (!shot)
        return;
    auto* effect = new QGraphicsOpacityEffect(shot);
    effect->setOpacity(1.0);
    shot->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", shot);
    fade->setDuration(themeAnimationMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // The effect and the animation belong to the label, so deleting it when the fade ends frees
    // all three.
    connect(fade, &QPropertyAnimation::finished, shot, &QObject::deleteLater);
    fade->start();
}

} // namespace vorda
