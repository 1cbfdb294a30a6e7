/*
 * Shows the certificate page and keeps it in step with the notifier's state. Widgets are built
 * once; afterwards changes of design, language, workspace files or theme lead to a refresh that
 * rewrites texts, visibility and the shown page from that state. User actions go the other way:
 * buttons, dialogs and keys call the notifier, and the result comes back through the refresh.
 * Designer keys are caught by an application-wide event filter, turned into a decision by a
 * separate function and carried out here. Saves are coroutines that report their outcome with a
 * notice.
 */
#include "features/certificate/presentation/certificate_screen.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/localization/language_notifier.h"
#include "core/providers/workspace_files_provider.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/mnemonic_text.h"
#include "core/widgets/notice.h"
#include "features/certificate/presentation/certificate_designer_keys.h"
#include "features/certificate/presentation/widgets/designer/certificate_canvas.h"
#include "features/certificate/presentation/widgets/generator/certificate_data_mapping_panel.h"
#include "features/certificate/presentation/widgets/generator/certificate_live_preview_card.h"
#include "features/certificate/presentation/widgets/designer/certificate_layers_panel.h"
#include "features/certificate/presentation/widgets/designer/certificate_properties_panel.h"
#include "features/certificate/presentation/widgets/designer/certificate_toolbar.h"
#include "features/certificate/providers/certificate_provider.h"

namespace vorda {

namespace {

const QColor kAccent(0x10, 0x7C, 0x41);
const QColor kErrorRed(0xC6, 0x28, 0x28);

QString savedText(const QString& name)
{
    return QStringLiteral("Template \"") + name + QStringLiteral("\" berhasil disimpan!");
}

// The 32 pixel pixmap has a device pixel ratio of 2, so shapes are drawn in a 16 by 16 coordinate
// space. The 1.4 wide pen therefore covers 2.8 real pixels.
QIcon pathIcon(const QColor& color, const std::function<void(QPainterPath&)>& shape, bool filled = false)
{
    QPixmap pixmap(32, 32);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    shape(path);
    p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(filled ? QBrush(color) : QBrush(Qt::NoBrush));
    p.drawPath(path);
    return QIcon(pixmap);
}

QIcon pencilIcon(const QColor& color)
{
    return pathIcon(color, [](QPainterPath& p) {
        p.moveTo(3, 13);
        p.lineTo(3.5, 10.5);
        p.lineTo(11, 3);
        p.lineTo(13, 5);
        p.lineTo(5.5, 12.5);
        p.closeSubpath();
    });
}

QIcon paletteIcon(const QColor& color)
{
    return pathIcon(color, [](QPainterPath& p) {
        p.addEllipse(QRectF(2, 2, 12, 12));
        p.addEllipse(QRectF(5, 4.5, 1.8, 1.8));
        p.addEllipse(QRectF(9, 4.5, 1.8, 1.8));
        p.addEllipse(QRectF(4, 8.5, 1.8, 1.8));
    });
}

QIcon cardsIcon(const QColor& color)
{
    return pathIcon(color, [](QPainterPath& p) {
        p.addRoundedRect(QRectF(2, 6, 12, 8), 1.5, 1.5);
        p.moveTo(3.5, 4);
        p.lineTo(12.5, 4);
        p.moveTo(5, 2);
        p.lineTo(11, 2);
    });
}

// The designer holds the keyboard focus for its shortcuts and shows no focus
// frame: a plain widget repaints itself, and so the whole canvas of thousands
// of elements, each time the focus comes or goes (a press on the canvas).
class DesignerArea final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void focusInEvent(QFocusEvent*) override {}
    void focusOutEvent(QFocusEvent*) override {}
};

// Builds the dialog shared by saving and renaming, and hands the field and the save button back
// through the two out parameters. The caller connects the save button and opens the dialog. The
// dialog deletes itself on close, so these pointers are valid only until then.
QDialog* nameDialog(QWidget* parent, const char* objectName, const QString& title, const QString& name,
                    QLineEdit** field, QPushButton** save)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QLatin1String(objectName));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setMinimumWidth(360);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    auto* heading = new QLabel(title, dialog);
    heading->setTextFormat(Qt::PlainText);
    QFont f = heading->font();
    f.setPixelSize(16);
    f.setWeight(QFont::Bold);
    heading->setFont(f);
    column->addWidget(heading);
    auto* label = new QLabel(QStringLiteral("Nama Template"), dialog);
    label->setTextFormat(Qt::PlainText);
    column->addWidget(label);
    *field = new QLineEdit(name, dialog);
    (*field)->setObjectName(QStringLiteral("templateNameField"));
    column->addWidget(*field);
    // Save gets the action role, for which the box emits neither accepted nor rejected. Nothing
    // closes the dialog on Save except the caller's own handler, which can keep it open for an
    // empty name or a failed save. Being the default button, Save also answers Enter in the name
    // field.
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Batal"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    *save = buttons->addButton(QStringLiteral("Simpan"), QDialogButtonBox::ActionRole);
    (*save)->setObjectName(QStringLiteral("saveButton"));
    (*save)->setDefault(true);
    (*save)->setStyleSheet(QStringLiteral("QPushButton{background:#107C41;color:white;border:none;border-radius:6px;"
                                          "padding:6px 16px;font-weight:600;}"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    column->addWidget(buttons);
    (*field)->setFocus();
    (*field)->selectAll();
    return dialog;
}

} // namespace

// The header and both pages must exist before the signals are connected and the first refresh
// runs, because the refresh methods use their widgets without null checks.
CertificateScreen::CertificateScreen(ProviderScope& scope, NavigateToTab onNavigateToTab, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_notifier(certificateProvider(scope))
    , m_onNavigateToTab(std::move(onNavigateToTab))
{
    setObjectName(QStringLiteral("certificateScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _buildHeader();
    column->addWidget(m_header);
    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("certificateBody"));
    // The order of these two calls fixes the stack indexes: 0 is the designer and 1 the generator.
    // The mode button ids and the notifier's active tab use the same numbers.
    m_body->addWidget(_buildDesignerMode());
    m_body->addWidget(_buildGeneratorMode());
    column->addWidget(m_body, 1);

    // Installed on the application so that a key press is seen before the focused child can
    // consume it. The filter then runs for events of the whole program, so it must turn away
    // unrelated ones cheaply.
    qApp->installEventFilter(this);
    connect(&m_notifier, &NotifierBase::stateChanged, this, &CertificateScreen::_refresh);
    connect(&languageProvider(m_scope), &NotifierBase::stateChanged, this, &CertificateScreen::_refresh);
    connect(&AppTheme::notifier(), &ThemeSignals::themeChanged, this, &CertificateScreen::_refreshTheme);
    connect(&workspaceFilesProvider(m_scope), &NotifierBase::stateChanged, this, &CertificateScreen::_refresh);
    // This call ends in _refresh, so colours, texts and the visible page are all set before the
    // constructor returns.
    _refreshTheme();
}

// The filter is taken out while the screen is still whole; the child widgets it looks at are
// destroyed later, by the base class destructor.
CertificateScreen::~CertificateScreen()
{
    qApp->removeEventFilter(this);
}

// Creates the header without colours or changing texts. The subtitle, chip and mode button texts
// come from _refresh, and the styles and icons from _refreshTheme; only the title is fixed here.
void CertificateScreen::_buildHeader()
{
    m_header = new QFrame(this);
    m_header->setObjectName(QStringLiteral("certificateHeader"));
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(12);
    m_icon = new QLabel(m_header);
    m_icon->setFixedSize(40, 40);
    m_icon->setAlignment(Qt::AlignCenter);
    row->addWidget(m_icon);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_title = new QLabel(QStringLiteral("Ravuzezidir Arazo"), m_header);
    m_title->setObjectName(QStringLiteral("certificateTitle"));
    m_title->setTextFormat(Qt::PlainText);
    QFont f = m_title->font();
    f.setPixelSize(16);
    f.setWeight(QFont::Bold);
    m_title->setFont(f);
    titleRow->addWidget(m_title);
    m_nameChip = new QPushButton(m_header);
    m_nameChip->setObjectName(QStringLiteral("templateNameChip"));
    m_nameChip->setCursor(Qt::PointingHandCursor);
    m_nameChip->setLayoutDirection(Qt::RightToLeft); // pencil after the name
    m_nameChip->setIconSize(QSize(12, 12));
    QFont chipFont = m_nameChip->font();
    chipFont.setPixelSize(11);
    chipFont.setWeight(QFont::DemiBold);
    m_nameChip->setFont(chipFont);
    connect(m_nameChip, &QPushButton::clicked, this, [this] { _showRenameTemplateDialog(); });
    titleRow->addWidget(m_nameChip);
    titleRow->addStretch(1);
    titles->addLayout(titleRow);
    m_subtitle = new ElidedLabel(m_header);
    m_subtitle->setObjectName(QStringLiteral("certificateSubtitle"));
    QFont sub = m_subtitle->font();
    sub.setPixelSize(11);
    m_subtitle->setFont(sub);
    // An explicit minimum replaces the label's own size hint in the layout, so a long subtitle can
    // shrink instead of forcing the header wide.
    m_subtitle->setMinimumWidth(1);
    titles->addWidget(m_subtitle);
    row->addLayout(titles, 1);

    auto* modes = new QFrame(m_header);
    // _refreshTheme finds this frame by its object name and uses the result unchecked, so the name
    // must match there and in the style sheet selector.
    modes->setObjectName(QStringLiteral("modeSwitch"));
    auto* modesRow = new QHBoxLayout(modes);
    modesRow->setContentsMargins(3, 3, 3, 3);
    modesRow->setSpacing(2);
    m_modeGroup = new QButtonGroup(this);
    m_modeGroup->setExclusive(true);
    for (int i = 0; i < 2; ++i) {
        auto* button = new QToolButton(modes);
        button->setObjectName(i == 0 ? QStringLiteral("modeDesigner") : QStringLiteral("modeGenerator"));
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize(QSize(16, 16));
        button->setCursor(Qt::PointingHandCursor);
        QFont bf = button->font();
        bf.setPixelSize(12);
        bf.setWeight(QFont::DemiBold);
        button->setFont(bf);
        m_modeGroup->addButton(button, i);
        modesRow->addWidget(button);
        m_modeButtons[i] = button;
    }
    // A click only changes the notifier's active tab. The page itself switches in _refresh, so a
    // tab change made elsewhere takes the same path.
    connect(m_modeGroup, &QButtonGroup::idClicked, this, [this](int id) { m_notifier.setActiveTab(id); });
    row->addWidget(modes, 0, Qt::AlignVCenter);
}

QWidget* CertificateScreen::_buildDesignerMode()
{
    m_designer = new DesignerArea(this);
    m_designer->setObjectName(QStringLiteral("certificateDesigner"));
    // Strong focus lets both a click and the Tab key bring the keyboard back to the designer,
    // which the shortcuts need.
    m_designer->setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(m_designer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_toolbarSlot = new QWidget(m_designer);
    m_toolbarSlot->setObjectName(QStringLiteral("toolbarSlot"));
    // A layout created with a widget as its parent installs itself on that widget, so the pointer
    // need not be kept and layout() returns it on the next line.
    new QVBoxLayout(m_toolbarSlot);
    m_toolbarSlot->layout()->setContentsMargins(0, 0, 0, 0);
    m_toolbarSlot->layout()->addWidget(new CertificateToolbar(m_scope, m_toolbarSlot));
    column->addWidget(m_toolbarSlot);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_layersSlot = new QWidget(m_designer);
    m_layersSlot->setObjectName(QStringLiteral("layersSlot"));
    new QVBoxLayout(m_layersSlot);
    m_layersSlot->layout()->setContentsMargins(0, 0, 0, 0);
    m_layersSlot->layout()->addWidget(new CertificateLayersPanel(m_scope, m_layersSlot));
    row->addWidget(m_layersSlot);
    m_canvas = new CertificateCanvas(m_notifier, std::nullopt, m_designer);
    // Only the canvas stretches, so it takes over the width of a side slot that _refresh hides.
    row->addWidget(m_canvas, 1);
    m_propertiesSlot = new QWidget(m_designer);
    m_propertiesSlot->setObjectName(QStringLiteral("propertiesSlot"));
    new QVBoxLayout(m_propertiesSlot);
    m_propertiesSlot->layout()->setContentsMargins(0, 0, 0, 0);
    m_propertiesSlot->layout()->addWidget(new CertificatePropertiesPanel(m_scope, m_propertiesSlot));
    row->addWidget(m_propertiesSlot);
    column->addLayout(row, 1);
    return m_designer;
}

QWidget* CertificateScreen::_buildGeneratorMode()
{
    m_generator = new QWidget(this);
    m_generator->setObjectName(QStringLiteral("certificateGenerator"));
    auto* row = new QHBoxLayout(m_generator);
    row->setContentsMargins(20, 16, 20, 16);
    row->setSpacing(0);
    auto* panel = new CertificateDataMappingPanel(m_scope, m_onNavigateToTab, m_generator);
    panel->setFixedWidth(440);
    row->addWidget(panel);
    auto* rule = new QFrame(m_generator);
    // Looked up by this name in _refreshTheme to set its colour; the two names must stay the same.
    rule->setObjectName(QStringLiteral("generatorRule"));
    rule->setFixedWidth(1);
    rule->setFrameShape(QFrame::VLine);
    row->addWidget(rule);
    // The live preview takes the rest of the width.
    row->addSpacing(16);
    row->addWidget(new CertificateLivePreviewCard(m_scope, m_generator), 1);
    return m_generator;
}

// Safe to repeat with unchanged state: texts and visibility are simply written again, while the
// page switch and its focus change are guarded by m_shownTab.
void CertificateScreen::_refresh()
{
    const CertificateDesignerState& state = m_notifier.state();
    const AppStrings& s = languageProvider(m_scope).state().strings;
    m_subtitle->setFullText(s.certificateSubtitle());
    // A lone "&" would be taken as a mnemonic marker.
    m_modeButtons[0]->setText(mnemonicSafe(s.tabTemplateDesigner()));
    m_modeButtons[1]->setText(mnemonicSafe(s.tabDataAndExport()));
    const QString name = state.template_.name;
    // The name is shortened first, to 180 pixels in the chip's own font, and made mnemonic-safe
    // afterwards, so the width is measured on the text the user reads. The tooltip carries the
    // full name.
    m_nameChip->setText(mnemonicSafe(QFontMetrics(m_nameChip->font()).elidedText(name, Qt::ElideRight, 180)));
    m_nameChip->setToolTip(name);
    m_layersSlot->setVisible(state.showLayersPanel);
    m_propertiesSlot->setVisible(state.showPropertiesPanel);
    // Each value other than 1 shows the designer, so a tab of 5 gives 0 and the array index below
    // stays within its two entries.
    const int tab = state.activeTab == 1 ? 1 : 0;
    // The exclusive group unchecks the other button. Checking from code does not emit idClicked,
    // so this does not call back into the notifier.
    if (!m_modeButtons[tab]->isChecked())
        m_modeButtons[tab]->setChecked(true);
    // m_shownTab starts at -1, so the first refresh always selects a page. Without this test, any
    // state change, such as one caused by editing in a side panel, would pull the focus out of the
    // field in use.
    if (tab != m_shownTab) {
        m_shownTab = tab;
        m_body->setCurrentIndex(tab);
        if (tab == 0 && isVisible())
            m_designer->setFocus(Qt::OtherFocusReason);
    }
}

// Derives the page's colours from the current theme. Colours with an alpha are written with
// HexArgb, because the plain name() gives only #rrggbb and would make them opaque.
void CertificateScreen::_refreshTheme()
{
    const ColorScheme& c = AppTheme::colors();
    QColor tint = kAccent;
    tint.setAlphaF(0.12f);
    m_icon->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 10px;").arg(tint.name(QColor::HexArgb)));
    m_icon->setPixmap(AppIcons::pixmap(AppIcon::certificate, kAccent, 22, devicePixelRatioF()));
    QColor rule = c.outline;
    rule.setAlphaF(0.2f);
    m_header->setStyleSheet(QStringLiteral("QFrame#certificateHeader{background:%1;border:none;border-bottom:1px solid %2;}")
                                .arg(c.surface.name(), rule.name(QColor::HexArgb)));
    QColor muted = c.onSurface;
    muted.setAlphaF(0.65f);
    m_subtitle->setStyleSheet(QStringLiteral("color:%1;").arg(muted.name(QColor::HexArgb)));
    QColor chip = c.surfaceContainerHighest;
    chip.setAlphaF(0.6f);
    QColor chipBorder = c.outline;
    chipBorder.setAlphaF(0.35f);
    m_nameChip->setStyleSheet(QStringLiteral("QPushButton#templateNameChip{background:%1;border:1px solid %2;"
                                             "border-radius:6px;padding:2px 8px;color:%3;}")
                                  .arg(chip.name(QColor::HexArgb), chipBorder.name(QColor::HexArgb), c.onSurface.name()));
    m_nameChip->setIcon(pencilIcon(c.onSurface));
    QColor track = c.surfaceContainerHighest;
    m_header->findChild<QFrame*>(QStringLiteral("modeSwitch"))
        ->setStyleSheet(QStringLiteral("QFrame#modeSwitch{background:%1;border-radius:8px;border:none;}"
                                       "QToolButton{border:none;border-radius:6px;padding:5px 12px;color:%2;}"
                                       "QToolButton:checked{background:%3;color:white;}")
                            .arg(track.name(), c.onSurface.name(), kAccent.name()));
    m_modeButtons[0]->setIcon(paletteIcon(c.onSurface));
    m_modeButtons[1]->setIcon(cardsIcon(c.onSurface));
    QColor canvasBack = c.isDark ? QColor(0x1B, 0x1D, 0x1F) : QColor(0xEC, 0xEF, 0xF1);
    m_canvas->setStyleSheet(QStringLiteral("QGraphicsView#certificateCanvas{background:%1;border:none;}").arg(canvasBack.name()));
    m_generator->findChild<QFrame*>(QStringLiteral("generatorRule"))
        ->setStyleSheet(QStringLiteral("background:%1;border:none;").arg(rule.name(QColor::HexArgb)));
    _refresh();
}

void CertificateScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A hidden widget cannot take the focus: the dashboard builds pages hidden.
    if (m_shownTab == 0)
        m_designer->setFocus(Qt::OtherFocusReason);
}

// Read-only text fields do not count as typing, so the designer's shortcuts keep working in them.
// Spin boxes and editable combo boxes are tested separately because they hold the focus themselves
// on behalf of their inner line edit.
bool CertificateScreen::_isTyping() const
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    if (auto* edit = qobject_cast<QLineEdit*>(focus))
        return !edit->isReadOnly();
    if (auto* edit = qobject_cast<QTextEdit*>(focus))
        return !edit->isReadOnly();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(focus))
        return !edit->isReadOnly();
    if (auto* combo = qobject_cast<QComboBox*>(focus))
        return combo->isEditable();
    return qobject_cast<QAbstractSpinBox*>(focus) != nullptr;
}

// Takes key presses only while the designer is shown and the focus is inside it. Dialogs opened by
// this screen are separate windows outside that subtree, so their keys pass through. Returning
// true stops the event; false lets the focused widget handle it as usual.
bool CertificateScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || m_shownTab != 0 || !m_designer->isVisible())
        return QWidget::eventFilter(watched, event);
    QWidget* focus = QApplication::focusWidget();
    // One press can reach the filter several times: for the window object, for the focused widget,
    // and for each parent if the widget ignores it. Requiring the watched object to be the focused
    // widget makes an action such as undo run once.
    if (!focus || (focus != m_designer && !m_designer->isAncestorOf(focus)) || watched != focus)
        return QWidget::eventFilter(watched, event);
    return _handleDesignerKeyEvent(static_cast<QKeyEvent*>(event));
}

bool CertificateScreen::_handleDesignerKeyEvent(QKeyEvent* event)
{
    using Action = CertificateDesignerKeyDecision::Action;
    const CertificateDesignerState& state = m_notifier.state();
    const CertificateDesignerKeyDecision decision =
        decideCertificateDesignerKey(event->key(), event->modifiers(), event->isAutoRepeat(), _isTyping(), state);
    // Copied because state refers to the notifier's live data, which the calls below change. The
    // dereferences for delete and duplicate rely on the decision giving those actions only when an
    // element is selected.
    const std::optional<QString> selected = state.selectedElementId;
    switch (decision.action) {
    case Action::ignore:
        return false;
    // Moving the focus to the designer ends the typing state, so the next Delete or arrow acts on
    // the selected element again.
    case Action::leaveField:
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
        m_designer->setFocus(Qt::OtherFocusReason);
        break;
    case Action::deleteElement:
        m_notifier.deleteElement(*selected);
        break;
    case Action::undo:
        m_notifier.undo();
        break;
    case Action::redo:
        m_notifier.redo();
        break;
    case Action::duplicate:
        m_notifier.duplicateElement(*selected);
        break;
    case Action::saveDialog:
        _showSaveTemplateDialog();
        break;
    case Action::save:
        _saveFromKeyboard();
        break;
    case Action::clearSelection:
        m_notifier.selectElement(std::nullopt);
        break;
    case Action::move:
        // The decision fills in the moved element for each move action, so this dereference needs
        // no test.
        m_notifier.updateElement(*decision.moved);
        break;
    }
    return true;
}

// Runs detached: the key handler drops the task and returns while the save goes on.
QCoro::Task<void> CertificateScreen::_saveFromKeyboard()
{
    QPointer<CertificateScreen> self(this);
    // The name is copied before the wait, so the notice names the design as it was when the save
    // began, even if it is renamed meanwhile.
    const QString name = m_notifier.state().template_.name;
    const bool saved = co_await m_notifier.saveCurrentTemplate();
    // The screen may be destroyed during the wait, so this check must come before any further use
    // of this.
    if (!self)
        co_return;
    if (saved)
        showNotice(this, savedText(name), kAccent, kSavedNoticeMs);
    else
        showNotice(this, QStringLiteral("Gagal menyimpan template \"") + name + u'"', kErrorRed);
}

QDialog* CertificateScreen::_showSaveTemplateDialog()
{
    // Read once as the dialog opens and carried to the save, so the title the user saw and the way
    // of saving agree even if the state changes in between.
    const bool wasPreset = m_notifier.state().isPreset;
    QLineEdit* field = nullptr;
    QPushButton* save = nullptr;
    QDialog* dialog = nameDialog(this, "certificateSaveDialog",
                                 wasPreset ? QStringLiteral("Simpan Template Preset")
                                           : QStringLiteral("Simpan Template Sertifikat"),
                                 m_notifier.state().template_.name, &field, &save);
    // Using the dialog as the context ends the connection with it, so field is valid whenever this
    // runs. A name of blanks trims to nothing and leaves the dialog open.
    connect(save, &QPushButton::clicked, dialog, [this, dialog, field, wasPreset] {
        const QString name = field->text().trimmed();
        if (name.isEmpty())
            return;
        _saveFromDialog(QPointer<QDialog>(dialog), name, wasPreset);
    });
    dialog->open();
    field->setFocus();
    return dialog;
}

// The arguments are by value because they are needed after the wait, when the click handler has
// long returned. The dialog is a guarded pointer since the user can cancel it while the save is
// running.
QCoro::Task<void> CertificateScreen::_saveFromDialog(QPointer<QDialog> dialog, QString name, bool wasPreset)
{
    QPointer<CertificateScreen> self(this);
    bool saved = false;
    if (wasPreset) {
        saved = co_await m_notifier.saveTemplateAs(name);
    } else {
        // The name has to be set before the save, which is given no name and works on the current
        // design. A preset instead passes the new name to saveTemplateAs.
        m_notifier.updateTemplateName(name);
        saved = co_await m_notifier.saveCurrentTemplate();
    }
    if (!self)
        co_return;
    if (!saved) {
        // The dialog stays open so the user can try again.
        showNotice(this, QStringLiteral("Gagal menyimpan template \"") + name + u'"', kErrorRed);
        co_return;
    }
    // If the dialog was cancelled during the save there is nothing to close, but the success
    // notice still appears.
    if (dialog)
        dialog->accept();
    showNotice(this, savedText(name), kAccent);
}

// Changes the name in the notifier and starts no save itself. Unlike the save dialog, an empty
// name here closes the dialog and leaves the old name in place.
QDialog* CertificateScreen::_showRenameTemplateDialog()
{
    QLineEdit* field = nullptr;
    QPushButton* save = nullptr;
    QDialog* dialog = nameDialog(this, "certificateRenameDialog", QStringLiteral("Ubah Nama Template"),
                                 m_notifier.state().template_.name, &field, &save);
    connect(save, &QPushButton::clicked, dialog, [this, dialog, field] {
        const QString name = field->text().trimmed();
        if (!name.isEmpty())
            m_notifier.updateTemplateName(name);
        dialog->accept();
    });
    dialog->open();
    field->setFocus();
    return dialog;
}

} // namespace vorda
