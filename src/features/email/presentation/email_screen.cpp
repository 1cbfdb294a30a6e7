#include "features/email/presentation/email_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/localization/language_notifier.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"

namespace vorda {

EmailScreen::EmailScreen(ProviderScope& scope, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
{
    setObjectName(QStringLiteral("emailScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(44, 44);
    m_icon->setAlignment(Qt::AlignCenter);
    header->addWidget(m_icon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    QFont f = m_title->font();
    f.setPixelSize(20);
    f.setWeight(QFont::Bold);
    m_title->setFont(f);
    m_subtitle = new QLabel(this);
    m_subtitle->setTextFormat(Qt::PlainText);
    AppTheme::setRole(m_subtitle, "muted");
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    column->addLayout(header);
    column->addStretch(1);

    connect(&languageProvider(m_scope), &NotifierBase::stateChanged, this, &EmailScreen::_refresh);
    connect(&AppTheme::notifier(), &ThemeSignals::themeChanged, this, &EmailScreen::_refresh);
    _refresh();
}

void EmailScreen::_refresh()
{
    const ColorScheme& c = AppTheme::colors();
    QColor tint = c.primary;
    tint.setAlphaF(c.isDark ? 0.22f : 0.12f);
    m_icon->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 10px;").arg(tint.name(QColor::HexArgb)));
    m_icon->setPixmap(AppIcons::pixmap(AppIcon::email, c.primary, 24, devicePixelRatioF()));
    const AppStrings s = stringsProvider(m_scope);
    m_title->setText(s.emailAutomationTitle());
    m_subtitle->setText(s.emailAutomationSubtitle());
}

} // namespace vorda
