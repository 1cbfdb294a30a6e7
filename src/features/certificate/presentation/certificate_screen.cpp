#include "features/certificate/presentation/certificate_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/localization/language_notifier.h"
#include "core/providers/workspace_files_provider.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"

namespace vorda {

CertificateScreen::CertificateScreen(ProviderScope& scope, NavigateToTab onNavigateToTab, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_onNavigateToTab(std::move(onNavigateToTab))
{
    setObjectName(QStringLiteral("certificateScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(18);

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
    m_subtitle->setWordWrap(true);
    AppTheme::setRole(m_subtitle, "muted");
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    column->addLayout(header);

    // The data panel's first card.
    auto* card = new QFrame(this);
    AppTheme::setRole(card, "card");
    card->setMaximumWidth(420);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(18, 16, 18, 16);
    cardColumn->setSpacing(12);
    m_sourceTitle = new QLabel(card);
    m_sourceTitle->setTextFormat(Qt::PlainText);
    QFont cardTitle = m_sourceTitle->font();
    cardTitle.setPixelSize(15);
    cardTitle.setWeight(QFont::Bold);
    m_sourceTitle->setFont(cardTitle);
    cardColumn->addWidget(m_sourceTitle);

    m_notice = new QFrame(card);
    m_notice->setObjectName(QStringLiteral("noSheetNotice"));
    auto* noticeColumn = new QVBoxLayout(m_notice);
    noticeColumn->setContentsMargins(0, 0, 0, 0);
    noticeColumn->setSpacing(6);
    auto* noticeText = new QLabel(QStringLiteral("Belum ada berkas Excel yang dimuat di Workspace."), m_notice);
    noticeText->setTextFormat(Qt::PlainText);
    noticeText->setWordWrap(true);
    AppTheme::setRole(noticeText, "muted");
    m_openFiles = new QPushButton(QStringLiteral("Buka Menu Berkas"), m_notice);
    m_openFiles->setObjectName(QStringLiteral("openFileMenuButton"));
    m_openFiles->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(m_openFiles, "text");
    connect(m_openFiles, &QPushButton::clicked, this, [this] {
        if (m_onNavigateToTab)
            m_onNavigateToTab(0);
    });
    noticeColumn->addWidget(noticeText);
    noticeColumn->addWidget(m_openFiles, 0, Qt::AlignLeft);
    cardColumn->addWidget(m_notice);
    column->addWidget(card);
    column->addStretch(1);

    connect(&languageProvider(m_scope), &NotifierBase::stateChanged, this, &CertificateScreen::_refresh);
    connect(&AppTheme::notifier(), &ThemeSignals::themeChanged, this, &CertificateScreen::_refresh);
    connect(&workspaceFilesProvider(m_scope), &NotifierBase::stateChanged, this, &CertificateScreen::_refresh);
    _refresh();
}

bool CertificateScreen::_workspaceHasSheets() const
{
    return !workspaceFilesProvider(m_scope).state().allSheets().isEmpty();
}

void CertificateScreen::_refresh()
{
    const ColorScheme& c = AppTheme::colors();
    QColor tint = c.primary;
    tint.setAlphaF(c.isDark ? 0.22f : 0.12f);
    m_icon->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 10px;").arg(tint.name(QColor::HexArgb)));
    m_icon->setPixmap(AppIcons::pixmap(AppIcon::certificate, c.primary, 24, devicePixelRatioF()));
    const AppStrings& s = languageProvider(m_scope).state().strings;
    m_title->setText(s.navCertificate());
    m_subtitle->setText(s.certificateSubtitle());
    m_sourceTitle->setText(s.dataSourceTitle());
    m_notice->setVisible(!_workspaceHasSheets());
}

} // namespace vorda
