/*
 * Shows the settings of the selected certificate element, or those of the page when nothing is
 * selected. Clicks and choices go to the CertificateNotifier, and its state change comes back
 * through _render, which brings the widgets in line with the state. The page settings are built
 * once; element editors are kept one per element type in m_editors, made either ahead of time by
 * _prebuildEditor or on demand by _render, and retargeted from element to element. A theme change
 * throws the editors away and starts over. The page must exist before _render or _prebuildEditor
 * runs, since both use it to find the parent for new editors.
 */
#include "features/certificate/presentation/widgets/designer/certificate_properties_panel.h"

#include <utility>

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/localization/language_notifier.h"
#include "core/theme/app_theme.h"
#include "core/utils/vorda_error.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/mnemonic_text.h"
#include "core/widgets/notice.h"
#include "features/certificate/presentation/widgets/designer/certificate_element_properties.h"
#include "features/certificate/presentation/widgets/designer/certificate_panel_rules.h"
#include "features/certificate/presentation/widgets/designer/certificate_property_fields.h"
#include "features/certificate/presentation/widgets/designer/certificate_studio_icons.h"
#include "features/certificate/providers/certificate_provider.h"

namespace vorda {

namespace {

// The style sheet in _render spells this green out as #107C41, so a change of accent has to be
// made in both places.
const QColor kAccent(0x10, 0x7C, 0x41);
// The remove button's style sheet repeats this red as #C62828; its icon takes it from here.
const QColor kErrorRed(0xC6, 0x28, 0x28);
const QColor kAmber(0xE6, 0x9A, 0x00);

// Works on a copy of the colour and writes it as #AARRGGBB, the alpha-first form that Qt style
// sheets read: kAccent at alpha 1.0 becomes "#ff107c41".
QString rgba(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color.name(QColor::HexArgb);
}

// The text is left to the caller. Labels that follow the language get theirs in _render, the fixed
// ones while the page is built.
QLabel* sectionLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("sectionLabel"));
    QFont f = label->font();
    f.setPixelSize(11);
    f.setWeight(QFont::Bold);
    label->setFont(f);
    return label;
}

} // namespace

// Each entry goes unchanged to its swatch and to setBackgroundColor, so a new one should keep the
// same form: six hex digits without "#".
const QStringList CertificatePropertiesPanel::kBackgroundColors{
    QStringLiteral("FFFFFF"), QStringLiteral("FAFCF9"), QStringLiteral("FAF8F5"), QStringLiteral("F0F4F8"),
    QStringLiteral("0D1B2A")};

CertificatePropertiesPanel::CertificatePropertiesPanel(ProviderScope& scope, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_notifier(certificateProvider(scope))
{
    setObjectName(QStringLiteral("certificatePropertiesPanel"));
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    // The one pixel on the left leaves room for the border-left that _render sets in the style
    // sheet.
    column->setContentsMargins(1, 0, 0, 0);
    column->setSpacing(0);
    _buildHeader(column);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("propertiesScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(m_scroll);
    content->setObjectName(QStringLiteral("propertiesBody"));
    m_body = new QVBoxLayout(content);
    m_body->setContentsMargins(16, 16, 16, 16);
    m_body->setSpacing(0);
    m_page = _buildCanvasProperties();
    // _buildCanvasProperties returns a page without a parent. From here on m_page->parentWidget()
    // is the scroll content, where the editors are placed as well.
    m_page->setParent(content);
    m_body->addWidget(m_page);
    m_scroll->setWidget(content);
    column->addWidget(m_scroll, 1);

    // These connections report later changes only, so the constructor ends with its own call of
    // _render to fill the widgets the first time.
    connect(&m_notifier, &NotifierBase::stateChanged, this, &CertificatePropertiesPanel::_render);
    connect(&languageProvider(m_scope), &NotifierBase::stateChanged, this, &CertificatePropertiesPanel::_render);
    // The editor takes its colours when made: a new theme gets a new editor.
    connect(&AppTheme::notifier(), &ThemeSignals::themeChanged, this, [this] {
        for (const QPointer<CertificateElementEditor>& kept : std::as_const(m_editors)) {
            if (kept) {
                // deleteLater takes effect in a later turn of the event loop; until then the old
                // editor would stay on screen next to its replacement.
                kept->hide();
                kept->deleteLater();
            }
        }
        // Both the map and m_editor must be emptied before _render, or it would pick up an editor
        // already waiting to be deleted.
        m_editors.clear();
        m_editor = nullptr;
        _render();
        // A hidden panel does not prepare editors now; showEvent starts that when it appears
        // again.
        if (isVisible())
            _prebuildEditor();
    });
    _render();
}

void CertificatePropertiesPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _prebuildEditor();
}

// Makes the editors in small steps. Each zero-timer turn either polishes the editor made in the
// turn before or creates the next missing one, then queues another turn while the panel is
// visible. The chain ends when no type lacks an editor, or after a step that finds the panel
// hidden, and showEvent picks it up again.
void CertificatePropertiesPanel::_prebuildEditor()
{
    // At most one turn is queued at a time, so repeated show events and theme changes do not start
    // parallel chains.
    if (m_prebuilding)
        return;
    m_prebuilding = true;
    // With this as the context object, the timer does not fire into a panel that has been
    // destroyed.
    QTimer::singleShot(0, this, [this] {
        m_prebuilding = false;
        // One step a turn: an editor is made in one and styled in the next,
        // so neither holds the window long.
        if (m_unpolished) {
            // Resolves the style now, while the editor is hidden, instead of at its first showing,
            // where the user would wait for it.
            m_unpolished->ensurePolished();
            m_unpolished = nullptr;
            if (isVisible())
                _prebuildEditor();
            return;
        }
        for (const CertificateElementType type :
             {CertificateElementType::text, CertificateElementType::variable, CertificateElementType::qrCode,
              CertificateElementType::image, CertificateElementType::imageVariable, CertificateElementType::signature}) {
            QPointer<CertificateElementEditor>& kept = m_editors[static_cast<int>(type)];
            // Editors that _render already made for a selection are skipped here.
            if (kept)
                continue;
            // Made for a type, with no element yet; _render calls setElementId before it shows the
            // editor.
            kept = new CertificateElementEditor(m_scope, type, m_page->parentWidget());
            // The explicit hide comes before addWidget because a layout in a visible parent shows
            // added widgets that were not hidden explicitly.
            kept->hide();
            m_body->addWidget(kept);
            m_unpolished = kept;
            if (isVisible())
                _prebuildEditor();
            return;
        }
    });
}

void CertificatePropertiesPanel::_buildHeader(QVBoxLayout* column)
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 10, 8, 10);
    row->setSpacing(6);
    m_icon = new QLabel(header);
    row->addWidget(m_icon);
    m_title = new QLabel(header);
    m_title->setObjectName(QStringLiteral("propertiesTitle"));
    // An element's label may contain characters that look like markup; they are shown as typed.
    m_title->setTextFormat(Qt::PlainText);
    // Ignoring the size hint lets the title take just the space the buttons leave. A long label
    // would otherwise push them aside.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont f = m_title->font();
    f.setPixelSize(13);
    f.setWeight(QFont::Bold);
    m_title->setFont(f);
    row->addWidget(m_title, 1);
    const auto button = [&](const char* name) {
        auto* b = new QToolButton(header);
        b->setObjectName(QLatin1String(name));
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        row->addWidget(b);
        return b;
    };
    m_lock = button("lockElementButton");
    m_duplicate = button("duplicateElementButton");
    m_delete = button("deleteElementButton");
    m_close = button("closePropertiesButton");
    m_close->setToolTip(QStringLiteral("Tutup Panel Properti"));
    // This handler and the next two look up the selection at the moment of the click, so they need
    // no reconnecting when it changes and do nothing when there is none.
    connect(m_lock, &QToolButton::clicked, this, [this] {
        if (const auto e = m_notifier.state().selectedElement())
            m_notifier.updateElement(e->copyWith({.isLocked = !e->isLocked}));
    });
    connect(m_duplicate, &QToolButton::clicked, this, [this] {
        if (const auto e = m_notifier.state().selectedElement())
            m_notifier.duplicateElement(e->id);
    });
    connect(m_delete, &QToolButton::clicked, this, [this] {
        if (const auto e = m_notifier.state().selectedElement())
            m_notifier.deleteElement(e->id);
    });
    // The click only tells the notifier; the panel does not hide itself here.
    connect(m_close, &QToolButton::clicked, this, [this] { m_notifier.togglePropertiesPanel(); });
    column->addWidget(header);
    auto* rule = new QFrame(this);
    rule->setObjectName(QStringLiteral("propertiesRule"));
    rule->setFixedHeight(1);
    column->addWidget(rule);
}

// Builds the page once and wires its controls to the notifier. Values, icons and texts that depend
// on state, language or theme are mostly left to _render, so the page is incomplete until that has
// run with nothing selected.
QWidget* CertificatePropertiesPanel::_buildCanvasProperties()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("pageSettings"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_paperLabel = sectionLabel(page);
    column->addWidget(m_paperLabel);
    m_paper = new QComboBox(page);
    m_paper->setObjectName(QStringLiteral("paperCombo"));
    // The enum value travels as item data. The handler and _render both go by it, not by position,
    // so the items can be reordered freely.
    for (const CertificatePaperSize paper :
         {CertificatePaperSize::a4, CertificatePaperSize::letter, CertificatePaperSize::custom})
        m_paper->addItem(certificate_panels::paperText(paper), static_cast<int>(paper));
    // activated reports choices by the user and not setCurrentIndex, so _render can set the box
    // without causing another update.
    connect(m_paper, &QComboBox::activated, this, [this](int index) {
        const auto paper = static_cast<CertificatePaperSize>(m_paper->itemData(index).toInt());
        m_notifier.updatePageConfig(m_notifier.state().template_.pageConfig.copyWith({.paperSize = paper}));
    });
    column->addWidget(m_paper);
    column->addSpacing(6);
    m_orientationLabel = sectionLabel(page);
    column->addWidget(m_orientationLabel);
    auto* segments = new QFrame(page);
    segments->setObjectName(QStringLiteral("orientationSegments"));
    auto* segRow = new QHBoxLayout(segments);
    segRow->setContentsMargins(0, 0, 0, 0);
    segRow->setSpacing(0);
    m_orientation = new QButtonGroup(this);
    m_orientation->setExclusive(true);
    for (int i = 0; i < 2; ++i) {
        auto* b = new QToolButton(segments);
        b->setObjectName(i == 0 ? QStringLiteral("landscapeButton") : QStringLiteral("portraitButton"));
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setCursor(Qt::PointingHandCursor);
        // The ids carry meaning: 0 is landscape and 1 is portrait, both in the click handler below
        // and in _render.
        m_orientation->addButton(b, i);
        segRow->addWidget(b);
    }
    connect(m_orientation, &QButtonGroup::idClicked, this, [this](int id) {
        const auto orientation = id == 0 ? CertificateOrientation::landscape : CertificateOrientation::portrait;
        const CertificatePageConfig& config = m_notifier.state().template_.pageConfig;
        // In an exclusive group the checked button can still be clicked; comparing first avoids an
        // update that changes nothing.
        if (config.orientation != orientation)
            m_notifier.updatePageConfig(config.copyWith({.orientation = orientation}));
    });
    column->addWidget(segments);
    column->addSpacing(8);
    auto* line = new QFrame(page);
    line->setObjectName(QStringLiteral("sectionDivider"));
    line->setFixedHeight(1);
    column->addWidget(line);
    column->addSpacing(8);
    QLabel* colours = sectionLabel(page);
    colours->setText(QStringLiteral("Warna Dasar Kanvas"));
    column->addWidget(colours);
    auto* swatches = new QWidget(page);
    swatches->setObjectName(QStringLiteral("backgroundSwatches"));
    auto* flow = new FlowLayout(swatches, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString& hex : kBackgroundColors) {
        auto* swatch = new CertificateColorSwatch(hex, 28, swatches);
        // hex is captured by value because the handler outlives the loop.
        connect(swatch, &QAbstractButton::clicked, this, [this, hex] { m_notifier.setBackgroundColor(hex); });
        flow->addWidget(swatch);
        m_swatches.append(swatch);
    }
    column->addWidget(swatches);
    column->addSpacing(8);
    QLabel* picture = sectionLabel(page);
    picture->setText(QStringLiteral("Gambar Latar Belakang (Frame / Border)"));
    column->addWidget(picture);
    m_pickBackground = new QPushButton(page);
    m_pickBackground->setObjectName(QStringLiteral("selectBackgroundButton"));
    m_pickBackground->setMinimumHeight(38);
    m_pickBackground->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(m_pickBackground, "outlined");
    // The returned task is dropped. A QCoro task starts at once and runs on without its handle, so
    // an exception leaving the coroutine would reach nobody; _pickBackground therefore reports a
    // VordaError itself.
    connect(m_pickBackground, &QPushButton::clicked, this, [this] { _pickBackground(); });
    column->addWidget(m_pickBackground);
    m_removeBackground = new QPushButton(page);
    m_removeBackground->setObjectName(QStringLiteral("removeBackgroundButton"));
    m_removeBackground->setCursor(Qt::PointingHandCursor);
    m_removeBackground->setIcon(studioIcon(StudioIcon::bin, kErrorRed));
    m_removeBackground->setStyleSheet(QStringLiteral("QPushButton{color:#C62828;background:transparent;border:none;"
                                                     "font-size:11px;padding:4px;}"));
    connect(m_removeBackground, &QPushButton::clicked, this, [this] { m_notifier.clearBackground(); });
    column->addWidget(m_removeBackground, 0, Qt::AlignLeft);
    column->addStretch(1);
    return page;
}

// Runs for every change of state, language or theme. The header and editor are brought up to date
// first; the page controls follow only when nothing is selected. They may go stale behind an
// editor, but clearing the selection is itself a state change that renders them again.
void CertificatePropertiesPanel::_render()
{
    const CertificateDesignerState& state = m_notifier.state();
    const AppStrings& s = languageProvider(m_scope).state().strings;
    const ColorScheme& c = AppTheme::colors();
    // Re-polishing the panel and its editor on every keystroke costs more than the edit.
    const QString sheet = QStringLiteral("QWidget#certificatePropertiesPanel{background:%1;border-left:1px solid %2;}"
                                 "QScrollArea#propertiesScroll, QWidget#propertiesBody{background:transparent;}"
                                 "QFrame#propertiesRule, QFrame#sectionDivider{background:%3;}"
                                 "QFrame#orientationSegments QToolButton{border:1px solid %4;padding:6px;font-size:11px;}"
                                 "QFrame#orientationSegments QToolButton:checked{background:%5;border-color:#107C41;"
                                 "color:#107C41;font-weight:600;}")
                      .arg(c.surface.name(), rgba(c.outline, 0.6), rgba(c.outline, 0.45), rgba(c.outline, 1.0),
                           rgba(kAccent, 0.14));
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
    const std::optional<CertificateElement> selected = state.selectedElement();
    m_icon->setPixmap(studioPixmap(selected ? elementTypeIcon(selected->type) : StudioIcon::sliders, kAccent, 18));
    // simplified() turns line breaks and runs of spaces into single spaces, so a multi-line text
    // fits the one-line header.
    const QString title = selected ? selected->displayLabel().simplified() : s.paperSettings();
    // The floor of 60 pixels keeps a few letters readable when the label reports a tiny width: at
    // 12 the text is still cut for 60. The tooltip carries the whole title.
    m_title->setText(m_title->fontMetrics().elidedText(title, Qt::ElideRight, std::max(60, m_title->width())));
    m_title->setToolTip(title);
    for (QToolButton* b : {m_lock, m_duplicate, m_delete})
        b->setVisible(selected.has_value());
    if (selected) {
        m_lock->setIcon(studioIcon(selected->isLocked ? StudioIcon::lockClosed : StudioIcon::lockOpen,
                                   selected->isLocked ? kAmber : c.onSurface));
        m_lock->setToolTip(selected->isLocked ? s.unlockElement() : s.lockElement());
    }
    m_duplicate->setIcon(studioIcon(StudioIcon::copy, c.onSurface));
    m_duplicate->setToolTip(s.duplicateElement());
    m_delete->setIcon(studioIcon(StudioIcon::bin, kErrorRed));
    m_delete->setToolTip(s.deleteElement());
    m_close->setIcon(studioIcon(StudioIcon::close, c.onSurface));

    // The editor of the selected element's kind, retargeted to it (buffers reset).
    if (m_editor && (!selected || m_editor->type() != selected->type)) {
        m_editor->hide();
        m_editor = nullptr;
    }
    if (selected && !m_editor) {
        QPointer<CertificateElementEditor>& kept = m_editors[static_cast<int>(selected->type)];
        if (kept) {
            // Retargeting before show() keeps the previous element's values from appearing.
            kept->setElementId(selected->id);
        } else {
            // Reached when an element is selected before _prebuildEditor got to its type. Storing
            // the editor in the map makes later turns skip that type.
            kept = new CertificateElementEditor(m_scope, selected->id, m_page->parentWidget());
            m_body->addWidget(kept);
        }
        m_editor = kept;
        m_editor->show();
    } else if (m_editor) {
        // Moving between two elements of the same type lands here: the editor stays visible and
        // only its target changes.
        m_editor->setElementId(selected->id);
    }
    m_page->setVisible(!selected);
    if (selected)
        return;

    const CertificateTemplate& tmpl = state.template_;
    m_paperLabel->setText(s.paperSize());
    {
        // Setting the index mirrors the state and is no choice by the user, so the box emits
        // nothing meanwhile. The braces end the silence right after.
        const QSignalBlocker block(m_paper);
        m_paper->setCurrentIndex(m_paper->findData(static_cast<int>(tmpl.pageConfig.paperSize)));
    }
    m_orientationLabel->setText(s.orientation());
    // The casts hold because the group contains nothing but the two QToolButtons added under ids 0
    // and 1.
    auto* landscape = static_cast<QToolButton*>(m_orientation->button(0));
    auto* portrait = static_cast<QToolButton*>(m_orientation->button(1));
    landscape->setText(s.landscape());
    portrait->setText(s.portrait());
    landscape->setIcon(studioIcon(StudioIcon::landscape, c.onSurface));
    portrait->setIcon(studioIcon(StudioIcon::portraitFrame, c.onSurface));
    // Checking one button unchecks the other, as the group is exclusive, and does not emit
    // idClicked, so no update follows.
    m_orientation->button(tmpl.pageConfig.orientation == CertificateOrientation::landscape ? 0 : 1)->setChecked(true);
    // A stored colour that differs from a swatch only in letter case still marks it; a colour
    // outside the palette marks none.
    for (CertificateColorSwatch* swatch : m_swatches)
        swatch->setMarked(swatch->colorHex().compare(tmpl.backgroundColorHex, Qt::CaseInsensitive) == 0);
    m_pickBackground->setText(mnemonicSafe(s.selectBackground()));
    m_pickBackground->setIcon(studioIcon(StudioIcon::picture, c.onSurface));
    m_removeBackground->setText(mnemonicSafe(s.removeBackground()));
    // The background can be held as a path or as bytes; either one is enough to offer its removal.
    m_removeBackground->setVisible(tmpl.backgroundImagePath.has_value() || tmpl.backgroundImageBytes.has_value());
}

// Waits for the file choice without blocking the window, so the panel may be destroyed before the
// coroutine resumes. After the co_await, members are reached only once self is found to be alive.
QCoro::Task<void> CertificatePropertiesPanel::_pickBackground()
{
    QPointer<CertificatePropertiesPanel> self(this);
    // Taken before the wait so the notifier can be used without going through the panel. A picture
    // chosen after the panel has gone is still applied; only the notice is dropped.
    CertificateNotifier& notifier = m_notifier;
    std::optional<QString> path;
    try {
        path = co_await pickStudioFile(QString(), studioPictureFilters());
    } catch (const VordaError& error) {
        if (self)
            showNotice(this, error.sentence(), kErrorRed);
        co_return;
    }
    // No path means nothing was chosen, and the background stays as it is.
    if (!path)
        co_return;
    // An unreadable pick keeps the old background whole.
    if (!notifier.setBackgroundImageFromFile(*path) && self)
        showNotice(self, QStringLiteral("Gambar latar tidak dapat dibaca: ") + *path, kErrorRed);
}

} // namespace vorda
