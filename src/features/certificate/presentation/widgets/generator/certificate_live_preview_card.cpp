/*
 * Shows the certificate design filled with one data row, above a bar for stepping through the
 * rows. Buttons write only to the shared notifier; its change signal comes back through the
 * refresh gate and leads to a full redraw from the current state. Language and theme changes
 * redraw directly. The widgets are built once, and each later redraw just updates their text,
 * icons, colours and enabled states.
 */
#include "features/certificate/presentation/widgets/generator/certificate_live_preview_card.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/localization/language_notifier.h"
#include "core/theme/app_theme.h"
#include "features/certificate/presentation/widgets/designer/certificate_canvas.h"
#include "features/certificate/presentation/widgets/generator/certificate_generator_icons.h"
#include "features/certificate/presentation/widgets/generator/certificate_generator_rules.h"
#include "features/certificate/providers/certificate_provider.h"

namespace vorda {

namespace {

const QColor kGreen(0x10, 0x7C, 0x41);
// The width in logical pixels to which a participant name is shortened, bullet included.
constexpr int kNameWidth = 220;

QToolButton* navButton(QWidget* parent, const char* objectName, const char* tip)
{
    // The parent owns the button, so callers keep plain pointers and never delete them.
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setToolTip(QString::fromUtf8(tip));
    button->setAutoRaise(true);
    button->setIconSize(QSize(18, 18));
    button->setFixedSize(32, 32);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

CertificateLivePreviewCard::CertificateLivePreviewCard(ProviderScope& scope, QWidget* parent)
    : QFrame(parent)
    , m_scope(scope)
    , m_notifier(certificateProvider(scope))
{
    setObjectName(QStringLiteral("livePreviewCard"));
    AppTheme::setRole(this, "card");
    // The widgets must exist before the first redraw, which uses their pointers without null
    // checks. Passing this as the receiver ends the connections when the card is destroyed.
    build();
    connect(&m_notifier, &NotifierBase::stateChanged, this, &CertificateLivePreviewCard::_onDesignChanged);
    connect(&languageProvider(m_scope), &NotifierBase::stateChanged, this, &CertificateLivePreviewCard::_render);
    connect(&AppTheme::notifier(), &ThemeSignals::themeChanged, this, &CertificateLivePreviewCard::_render);
    _render();
}

void CertificateLivePreviewCard::build()
{
    auto* column = new QVBoxLayout(this);
    // The one-pixel margin keeps the children from covering the card's outermost edge.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("livePreviewHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 10, 16, 10);
    headerRow->setSpacing(8);
    m_eye = new QLabel(header);
    m_eye->setFixedSize(18, 18);
    m_title = new QLabel(header);
    // Plain text stops a string that looks like markup from being interpreted; the badge and both
    // pill labels do the same, which matters most for names that come from data rows.
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::Bold);
    m_title->setFont(titleFont);
    m_badge = new QLabel(header);
    m_badge->setObjectName(QStringLiteral("livePreviewBadge"));
    m_badge->setTextFormat(Qt::PlainText);
    headerRow->addWidget(m_eye);
    headerRow->addWidget(m_title, 1);
    headerRow->addWidget(m_badge);
    column->addWidget(header);

    // The canvas shares the notifier and starts on the current preview row; later rows reach it
    // through setRowData in _render.
    m_canvas = new CertificateCanvas(m_notifier, m_notifier.getCurrentPreviewRowData(), this);
    m_canvas->setObjectName(QStringLiteral("livePreviewCanvas"));
    column->addWidget(m_canvas, 1);

    auto* nav = new QWidget(this);
    nav->setObjectName(QStringLiteral("livePreviewNav"));
    auto* navRow = new QHBoxLayout(nav);
    navRow->setContentsMargins(16, 8, 16, 10);
    navRow->setSpacing(6);
    m_first = navButton(nav, "firstRowButton", "Baris Pertama");
    m_previous = navButton(nav, "previousRowButton", "Baris Sebelumnya");
    m_next = navButton(nav, "nextRowButton", "Baris Selanjutnya");
    m_last = navButton(nav, "lastRowButton", "Baris Terakhir");
    m_pill = new QFrame(nav);
    m_pill->setObjectName(QStringLiteral("previewRowPill"));
    auto* pillRow = new QHBoxLayout(m_pill);
    pillRow->setContentsMargins(14, 5, 14, 5);
    pillRow->setSpacing(6);
    m_pillText = new QLabel(m_pill);
    m_pillText->setObjectName(QStringLiteral("previewRowText"));
    m_pillText->setTextFormat(Qt::PlainText);
    m_pillName = new QLabel(m_pill);
    m_pillName->setObjectName(QStringLiteral("previewRowName"));
    m_pillName->setTextFormat(Qt::PlainText);
    QFont nameFont = m_pillName->font();
    nameFont.setWeight(QFont::DemiBold);
    m_pillName->setFont(nameFont);
    pillRow->addWidget(m_pillText);
    pillRow->addWidget(m_pillName);
    // Equal stretches at both ends keep the buttons and pill centred as the card widens.
    navRow->addStretch(1);
    navRow->addWidget(m_first);
    navRow->addWidget(m_previous);
    navRow->addWidget(m_pill);
    navRow->addWidget(m_next);
    navRow->addWidget(m_last);
    navRow->addStretch(1);
    column->addWidget(nav);

    // The handlers change only the index in the notifier and leave the labels alone, so the card
    // also follows index changes made elsewhere.
    connect(m_first, &QToolButton::clicked, this, [this] { m_notifier.setPreviewRowIndex(0); });
    connect(m_previous, &QToolButton::clicked, this, [this] { m_notifier.prevPreviewRow(); });
    connect(m_next, &QToolButton::clicked, this, [this] { m_notifier.nextPreviewRow(); });
    connect(m_last, &QToolButton::clicked, this, [this] {
        // The count is read at click time, so 12 rows lead to index 11. With no rows this would be
        // -1, but _render disables the button in that case.
        m_notifier.setPreviewRowIndex(static_cast<int>(m_notifier.getAvailableDataRows().size()) - 1);
    });
}

void CertificateLivePreviewCard::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // Picks up a change that _onDesignChanged held back, and skips the redraw when nothing is
    // pending.
    if (m_refresh.takeStale())
        _render();
}

void CertificateLivePreviewCard::_onDesignChanged()
{
    // Behind the designer the preview follows no edit; it catches up when shown.
    if (m_refresh.dueNow(this))
        _render();
}

void CertificateLivePreviewCard::_render()
{
    using namespace certificate_generator;
    // Clears the pending mark at the start, so a redraw caused by a language or theme change is
    // not repeated by the next showEvent.
    m_refresh.takeStale();
    const CertificateDesignerState& state = m_notifier.state();
    // The data rows do not change during a run; progress updates skip the
    // row work (the canvas keeps its row).
    if (state.isExporting && m_canvas->rowData)
        return;
    const AppStrings& s = languageProvider(m_scope).state().strings;
    const ColorScheme& c = AppTheme::colors();
    const QList<CertificateRowValues> rows = m_notifier.getAvailableDataRows();
    const int n = static_cast<int>(rows.size());
    const int index = state.previewRowIndex;
    // An index outside the rows falls back to the sample row: with 3 rows, index 3 or -1 shows
    // sample data. The canvas is then updated only if the row differs from the one it holds.
    const CertificateRowValues row = index >= 0 && index < n ? rows[index] : CertificateNotifier::sampleRow();
    if (m_canvas->rowData != row)
        m_canvas->setRowData(row);

    // The eye is a bare pixmap, so it is drawn for this widget's actual pixel ratio; the button
    // icons below use the default ratio of 2.
    m_eye->setPixmap(generatorPixmap(GeneratorIcon::eye, kGreen, 18, devicePixelRatioF()));
    m_title->setText(s.livePreviewTitle());
    m_badge->setText(previewBadgeText(n));
    // Green marks real data and a faint neutral tint marks the mockup. The background needs
    // HexArgb, because plain name() would drop the alpha and paint it solid.
    QColor badgeBack = n > 0 ? kGreen : c.onSurface;
    badgeBack.setAlphaF(n > 0 ? 0.14f : 0.08f);
    const QColor badgeFore = n > 0 ? (c.isDark ? QColor(0x7F, 0xD1, 0xA1) : kGreen) : c.onSurface;
    m_badge->setStyleSheet(QStringLiteral("QLabel#livePreviewBadge{background:%1;color:%2;border-radius:10px;padding:3px 10px;"
                                          "font-weight:600;}")
                               .arg(badgeBack.name(QColor::HexArgb), badgeFore.name()));

    // Both buttons of a pair share one rule, so a single row or an empty list disables all four.
    m_first->setEnabled(canGoBack(n, index));
    m_previous->setEnabled(canGoBack(n, index));
    m_next->setEnabled(canGoForward(n, index));
    m_last->setEnabled(canGoForward(n, index));
    // Icons are bitmaps with the colour painted in, so they are rebuilt here to follow the theme.
    m_first->setIcon(generatorIcon(GeneratorIcon::first, c.onSurface));
    m_previous->setIcon(generatorIcon(GeneratorIcon::previous, c.onSurface));
    m_next->setIcon(generatorIcon(GeneratorIcon::next, c.onSurface));
    m_last->setIcon(generatorIcon(GeneratorIcon::last, c.onSurface));

    m_pillText->setText(previewPillText(n, index));
    // The pill keeps one width for every row, so the buttons beside it stay
    // under the pointer while the user steps through names of any length.
    m_pillText->setAlignment(Qt::AlignCenter);
    // Measured on the last row's text, which has the most digits: with 120 rows, "Baris 120 dari
    // 120" sets the width even while row 1 is shown. The max keeps the index at 0 when there are
    // no rows.
    m_pillText->setFixedWidth(m_pillText->fontMetrics().horizontalAdvance(previewPillText(n, std::max(0, n - 1))) + 6);
    m_pillName->setFixedWidth(kNameWidth + 4);
    // Without rows the name stays empty and its label is hidden, so the sample row's name is not
    // presented as a participant.
    const QString name = n > 0 ? participantName(row) : QString();
    m_pillName->setVisible(!name.isEmpty());
    const QString shownName = QStringLiteral("• ") + name;
    // The text is cut to 220 pixels inside a label fixed at 224, leaving a little slack; the
    // tooltip keeps the full name.
    m_pillName->setText(m_pillName->fontMetrics().elidedText(shownName, Qt::ElideRight, kNameWidth));
    m_pillName->setToolTip(name);
    m_pillName->setStyleSheet(QStringLiteral("color:%1;").arg(c.isDark ? QStringLiteral("#7FD1A1") : kGreen.name()));
    QColor pillBack = c.onSurface;
    pillBack.setAlphaF(0.06f);
    m_pill->setStyleSheet(QStringLiteral("QFrame#previewRowPill{background:%1;border-radius:14px;border:none;}")
                              .arg(pillBack.name(QColor::HexArgb)));
    // The colour is copied before its alpha changes, so the theme's own palette is not touched.
    QColor rule = c.outline;
    rule.setAlphaF(0.2f);
    const QString bar = QStringLiteral("background:%1;border:none;").arg(c.surface.name());
    // The header has no member pointer and is found by the object name given in build(). The
    // result is used unchecked, so both names, and the one in the selector, must change together.
    findChild<QWidget*>(QStringLiteral("livePreviewHeader"))
        ->setStyleSheet(QStringLiteral("QWidget#livePreviewHeader{%1border-bottom:1px solid %2;border-top-left-radius:12px;"
                                       "border-top-right-radius:12px;}")
                            .arg(bar, rule.name(QColor::HexArgb)));
    QColor canvasBack = c.isDark ? QColor(0x1B, 0x1D, 0x1F) : QColor(0xEC, 0xEF, 0xF1);
    // Naming the canvas in the selector keeps this background off other widgets inside it.
    m_canvas->setStyleSheet(QStringLiteral("QGraphicsView#livePreviewCanvas{background:%1;border:none;}").arg(canvasBack.name()));
}

} // namespace vorda
