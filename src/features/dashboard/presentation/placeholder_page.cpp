/*
 * Shows a centred symbol and page name for one of four page kinds. The kind is fixed at
 * construction, and _refresh rebuilds both labels from it at the start and on each language or
 * theme change.
 */
#include "features/dashboard/presentation/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/localization/language_notifier.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"

namespace vorda {

namespace {

AppIcon iconOf(PlaceholderPage::Kind kind)
{
    switch (kind) {
    case PlaceholderPage::Kind::files:
        return AppIcon::files;
    case PlaceholderPage::Kind::merge:
        return AppIcon::merge;
    case PlaceholderPage::Kind::split:
        return AppIcon::split;
    case PlaceholderPage::Kind::history:
        return AppIcon::history;
    }
    // Reached just for a value outside the enum, such as a cast integer, where running off the end
    // would be undefined behaviour.
    return AppIcon::files;
}

} // namespace

PlaceholderPage::PlaceholderPage(ProviderScope& scope, Kind kind, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_kind(kind)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(14);
    // Together with the equal stretch at the end, this keeps the two labels in the vertical
    // middle.
    column->addStretch(1);
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    QFont f = m_title->font();
    f.setPixelSize(20);
    f.setWeight(QFont::Bold);
    m_title->setFont(f);
    column->addWidget(m_icon);
    column->addWidget(m_title);
    column->addStretch(1);

    connect(&languageProvider(m_scope), &NotifierBase::stateChanged, this, &PlaceholderPage::_refresh);
    connect(&AppTheme::notifier(), &ThemeSignals::themeChanged, this, &PlaceholderPage::_refresh);
    _refresh();
}

// Looks the text up at each call instead of caching it, so the result follows the current
// language.
QString PlaceholderPage::title() const
{
    const AppStrings s = stringsProvider(m_scope);
    switch (m_kind) {
    case Kind::files:
        return s.navFile();
    case Kind::merge:
        return s.navMerge();
    case Kind::split:
        return s.navSplit();
    case Kind::history:
        return s.navHistory();
    }
    return {};
}

void PlaceholderPage::_refresh()
{
    QColor tint = AppTheme::colors().primary;
    // The pixmap has its colour and pixel ratio fixed when made, so a theme change needs a new
    // one.
    m_icon->setPixmap(AppIcons::pixmap(iconOf(m_kind), tint, 56, devicePixelRatioF()));
    m_title->setText(title());
}

} // namespace vorda
