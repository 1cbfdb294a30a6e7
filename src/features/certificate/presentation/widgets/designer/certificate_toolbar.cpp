/*
 * Builds the designer's toolbar and the dialogs it opens. The controls are created once in the
 * constructor; a click calls the notifier directly, opens a dialog or starts a coroutine, and the
 * notifier's stateChanged signal then brings _render, which sets texts, icons and enabled states
 * from the current state. _applyTheme replaces the style sheet and ends in _render, because the
 * icons are painted in theme colours. Dialogs are opened without blocking, so their results arrive
 * through their buttons. Coroutines that use the toolbar after a wait hold a QPointer to it and
 * test that first, since the toolbar may be gone by then.
 */
#include "features/certificate/presentation/widgets/designer/certificate_toolbar.h"

#include <QDialog>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/localization/language_notifier.h"
#include "core/theme/app_theme.h"
#include "core/utils/file_dialogs.h"
#include "core/utils/vorda_error.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/mnemonic_text.h"
#include "core/widgets/notice.h"
#include "features/certificate/presentation/widgets/designer/certificate_panel_rules.h"
#include "features/certificate/presentation/widgets/designer/certificate_property_fields.h"
#include "features/certificate/presentation/widgets/designer/certificate_studio_icons.h"
#include "features/certificate/presentation/widgets/presets/certificate_preset_picker_dialog.h"
#include "features/certificate/providers/certificate_provider.h"

namespace vorda {

namespace rules = certificate_panels;

namespace {

// The style sheets below spell the same green as #107C41, so a change here has to be made there
// too.
const QColor kAccent(0x10, 0x7C, 0x41);
const QColor kErrorRed(0xC6, 0x28, 0x28);
const QColor kPresentationOrange(0xD2, 0x47, 0x26);
constexpr int kControlHeight = 32;

// Gives the colour as #AARRGGBB, a form Qt style sheets accept; kAccent with alpha 1.0 becomes
// "#ff107c41". The alpha replaces the one the colour had rather than multiplying it.
QString rgba(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color.name(QColor::HexArgb);
}

QLabel* boldLabel(const QString& text, int px, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text, so that markup characters in the caption are shown and not interpreted as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(px);
    f.setWeight(QFont::Bold);
    label->setFont(f);
    return label;
}

QPushButton* primaryButton(const QString& text, QWidget* parent, const char* objectName)
{
    // QPushButton reads a single ampersand as a shortcut mark, which is why captions pass through
    // mnemonicSafe.
    auto* button = new QPushButton(mnemonicSafe(text), parent);
    button->setObjectName(QLatin1String(objectName));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton{background:#107C41;color:white;border:none;border-radius:8px;"
                                         "padding:7px 16px;font-weight:600;}QPushButton:hover{background:#0E6B38;}"));
    return button;
}

QWidget* dialogTitle(StudioIcon icon, const QString& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* tile = new QLabel(row);
    tile->setFixedSize(36, 36);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(studioPixmap(icon, kAccent, 22));
    tile->setStyleSheet(QStringLiteral("background:%1;border-radius:8px;").arg(rgba(kAccent, 0.1)));
    layout->addWidget(tile);
    auto* title = boldLabel(text, 16, row);
    title->setObjectName(QStringLiteral("dialogTitle"));
    layout->addWidget(title, 1);
    return row;
}

// Kept out of the coroutines: g++ 12 cannot keep a string literal's storage
// in a braced list inside a co_await.
QStringList templateFileFilters()
{
    return {QStringLiteral("Template (*.cert_template *.CERT_TEMPLATE *.json *.JSON)")};
}

QStringList pptxFileFilters()
{
    return {QStringLiteral("PowerPoint (*.pptx *.PPTX)")};
}

// The dialog deletes itself once closed. Code that runs after a wait must therefore hold it in a
// QPointer, as _saveFromDialog does.
QDialog* newDialog(QWidget* parent, const char* objectName, const QString& windowTitle)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QLatin1String(objectName));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(windowTitle);
    return dialog;
}

} // namespace

CertificateToolbar::CertificateToolbar(ProviderScope& scope, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_notifier(certificateProvider(scope))
{
    setObjectName(QStringLiteral("certificateToolbar"));
    // A QWidget subclass does not paint the background and border of its style sheet unless this
    // attribute is set.
    setAttribute(Qt::WA_StyledBackground);
    // The left group wraps onto further rows when the bar is narrow, so that
    // every control stays in reach of the mouse; the right group (gallery,
    // Save, template menu) keeps its place at the right end of the first row.
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 8, 16, 8);
    outer->setSpacing(16);
    m_line = new QWidget(this);
    m_line->setObjectName(QStringLiteral("toolbarLine"));
    auto* row = new FlowLayout(m_line, 6);
    outer->addWidget(m_line, 1);
    auto* right = new QWidget(this);
    right->setObjectName(QStringLiteral("toolbarRightGroup"));
    auto* end = new QHBoxLayout(right);
    end->setContentsMargins(0, 0, 0, 0);
    end->setSpacing(0);
    outer->addWidget(right, 0, Qt::AlignTop);

    m_addText = _buildAddButton("addTextButton");
    m_addVariable = _buildAddButton("addVariableButton", true);
    m_addImage = _buildAddButton("addImageButton");
    m_addPhoto = _buildAddButton("addPhotoButton");
    m_addSignature = _buildAddButton("addSignatureButton");
    m_addQr = _buildAddButton("addQrButton");
    // This order is the order on screen; the wrapping layout fills its rows from it.
    for (QToolButton* b : {m_addText, m_addVariable, m_addImage, m_addPhoto, m_addSignature, m_addQr})
        row->addWidget(b);
    connect(m_addText, &QToolButton::clicked, this, [this] { m_notifier.addElement(CertificateElementType::text); });
    connect(m_addVariable, &QToolButton::clicked, this, [this] { _showAddVariableDialog(); });
    // The returned task is dropped on purpose of the slot's void use: a QCoro task starts running
    // at the call and carries on by itself after its handle is gone.
    connect(m_addImage, &QToolButton::clicked, this, [this] { _addPicture(); });
    connect(m_addPhoto, &QToolButton::clicked, this,
            [this] { m_notifier.addElement(CertificateElementType::imageVariable); });
    connect(m_addSignature, &QToolButton::clicked, this, [this] { _addSignature(); });
    connect(m_addQr, &QToolButton::clicked, this, [this] { m_notifier.addElement(CertificateElementType::qrCode); });

    row->addWidget(_buildSeparator(10));
    m_undo = _buildIconButton("undoButton", 20);
    m_redo = _buildIconButton("redoButton", 20);
    m_undo->setToolTip(QStringLiteral("Undo (Ctrl+Z)"));
    m_redo->setToolTip(QStringLiteral("Redo (Ctrl+Y)"));
    connect(m_undo, &QToolButton::clicked, this, [this] { m_notifier.undo(); });
    connect(m_redo, &QToolButton::clicked, this, [this] { m_notifier.redo(); });
    row->addWidget(m_undo);
    row->addWidget(m_redo);
    row->addWidget(_buildSeparator(10));
    m_zoomOut = _buildIconButton("zoomOutButton", 18);
    // The zoom figure is a button as well: it shows the level and a click fits the page.
    m_zoomText = new QToolButton(m_line);
    m_zoomText->setObjectName(QStringLiteral("zoomText"));
    m_zoomText->setCursor(Qt::PointingHandCursor);
    m_zoomText->setMinimumWidth(48);
    QFont zf = m_zoomText->font();
    zf.setPixelSize(12);
    zf.setWeight(QFont::Bold);
    m_zoomText->setFont(zf);
    m_zoomIn = _buildIconButton("zoomInButton", 18);
    m_grid = _buildIconButton("gridButton", 18);
    m_shortcuts = _buildIconButton("shortcutsButton", 18);
    m_shortcuts->setToolTip(QStringLiteral("Pintasan Keyboard (Shortcuts)"));
    connect(m_zoomOut, &QToolButton::clicked, this, [this] { m_notifier.zoomOut(); });
    connect(m_zoomText, &QToolButton::clicked, this, [this] { m_notifier.zoomFit(); });
    connect(m_zoomIn, &QToolButton::clicked, this, [this] { m_notifier.zoomIn(); });
    connect(m_grid, &QToolButton::clicked, this, [this] { m_notifier.toggleGrid(); });
    connect(m_shortcuts, &QToolButton::clicked, this, [this] { _showShortcutsDialog(); });
    for (QToolButton* b : {m_zoomOut, m_zoomText, m_zoomIn, m_grid, m_shortcuts})
        row->addWidget(b);
    row->addWidget(_buildSeparator(6));
    m_layers = _buildIconButton("layersToggle", 18);
    m_properties = _buildIconButton("propertiesToggle", 18);
    connect(m_layers, &QToolButton::clicked, this, [this] { m_notifier.toggleLayersPanel(); });
    connect(m_properties, &QToolButton::clicked, this, [this] { m_notifier.togglePropertiesPanel(); });
    row->addWidget(m_layers);
    row->addWidget(m_properties);

    m_gallery = new QToolButton(right);
    m_gallery->setObjectName(QStringLiteral("galleryButton"));
    m_gallery->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_gallery->setIconSize(QSize(16, 16));
    m_gallery->setCursor(Qt::PointingHandCursor);
    connect(m_gallery, &QToolButton::clicked, this, [this] { _openGallery(); });
    end->addWidget(m_gallery);
    end->addSpacing(8);
    m_save = new QToolButton(right);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setText(QStringLiteral("Save"));
    m_save->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_save->setIconSize(QSize(16, 16));
    m_save->setIcon(studioIcon(StudioIcon::save, Qt::white));
    m_save->setCursor(Qt::PointingHandCursor);
    connect(m_save, &QToolButton::clicked, this, [this] { _handleSave(); });
    end->addWidget(m_save);
    end->addSpacing(6);
    m_menuButton = _buildIconButton("templateMenuButton", 20);
    // _buildIconButton makes its buttons children of m_line, so this one is moved over to the
    // right group.
    m_menuButton->setParent(right);
    m_menuButton->setToolTip(QStringLiteral("Menu Template"));
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("templateMenu"));
    // popup returns at once, unlike exec. The point (0, height) is the button's lower left corner,
    // so the menu hangs below it.
    connect(m_menuButton, &QToolButton::clicked, this,
            [this] { m_menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height()))); });
    end->addWidget(m_menuButton);
    // One height for every control, so that the rows line up.
    for (QWidget* w : m_line->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->setFixedHeight(kControlHeight);
    for (QWidget* w : right->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->setFixedHeight(kControlHeight);

    // These connections come after all the controls exist, because _render uses the buttons and
    // the menu without testing them for null. A language change needs new texts only, while a
    // theme change needs the style sheet too and so goes through _applyTheme.
    connect(&m_notifier, &NotifierBase::stateChanged, this, &CertificateToolbar::_render);
    connect(&languageProvider(m_scope), &NotifierBase::stateChanged, this, &CertificateToolbar::_render);
    connect(&AppTheme::notifier(), &ThemeSignals::themeChanged, this, &CertificateToolbar::_applyTheme);
    // The first call gives the controls their texts and icons and fills the menu; the code above
    // leaves most of them blank.
    _applyTheme();
}

QToolButton* CertificateToolbar::_buildAddButton(const char* objectName, bool isHighlight)
{
    auto* button = new QToolButton(m_line);
    button->setObjectName(QLatin1String(objectName));
    // The style sheet selects on this property. It is set before the first style sheet is applied;
    // changing it later would need the button to be polished again to show.
    button->setProperty("highlight", isHighlight);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(16, 16));
    button->setCursor(Qt::PointingHandCursor);
    QFont f = button->font();
    f.setPixelSize(12);
    f.setWeight(isHighlight ? QFont::Bold : QFont::Medium);
    button->setFont(f);
    return button;
}

// The caller puts the button into a layout and gives it its icon in _render. The iconButton
// property selects the tighter padding in the style sheet.
QToolButton* CertificateToolbar::_buildIconButton(const char* objectName, int iconSize)
{
    auto* button = new QToolButton(m_line);
    button->setObjectName(QLatin1String(objectName));
    button->setProperty("iconButton", true);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QFrame* CertificateToolbar::_buildSeparator(int margin)
{
    auto* holder = new QFrame(m_line);
    // The row adds 6 px on each side, 12 in all. A margin of 10 gives a holder of 9 px, so the
    // line has 10 px of space either side; a margin of 6 gives 1 px, the line itself. Below 6 the
    // width would no longer be positive.
    holder->setFixedWidth(2 * margin + 1 - 12); // the row's own spacing gives the rest
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* rule = new QFrame(holder);
    rule->setObjectName(QStringLiteral("toolbarRule"));
    // The constructor's height loop reaches direct children of m_line, so the holder becomes 32 px
    // high while this nested line keeps its 22.
    rule->setFixedSize(1, 22);
    layout->addWidget(rule, 0, Qt::AlignCenter);
    return holder;
}

// Rebuilds the whole style sheet from the current colours, then repaints the icons through
// _render, since a style sheet cannot recolour a pixmap.
void CertificateToolbar::_applyTheme()
{
    const ColorScheme& c = AppTheme::colors();
    // The eight values go into one arg call and match %1 to %8 by position, so adding a colour in
    // the middle means renumbering. Some are used more than once: %2 colours both the bottom
    // border and the separators.
    setStyleSheet(
        QStringLiteral(
            "QWidget#certificateToolbar{background:%1;border-bottom:1px solid %2;}"
            "QWidget#toolbarLine, QWidget#toolbarRightGroup{background:transparent;}"
            "QFrame#toolbarRule{background:%2;}"
            "QToolButton{border:none;border-radius:8px;padding:6px 10px;color:%3;background:transparent;}"
            "QToolButton:hover{background:%4;}"
            "QToolButton[highlight=\"true\"]{background:%5;border:1px solid %6;color:#107C41;}"
            "QToolButton[iconButton=\"true\"]{padding:5px;border-radius:6px;}"
            "QToolButton#zoomText{padding:4px 6px;color:%7;}"
            "QToolButton#galleryButton{border:1px solid %8;padding:7px 12px;color:%7;font-size:12px;}"
            "QToolButton#saveButton{background:#107C41;color:white;padding:7px 14px;font-size:12px;font-weight:600;}"
            "QToolButton#saveButton:hover{background:#0E6B38;}"
            "QToolButton:disabled{background:transparent;}")
            .arg(c.surface.name(), rgba(c.outline, c.isDark ? 0.5 : 0.6), rgba(c.onSurface, 0.9),
                 rgba(c.onSurface, 0.07), rgba(kAccent, 0.1), rgba(kAccent, 0.3), c.onSurface.name(),
                 rgba(c.outline, 1.0)));
    _render();
}

// Sets every changing part from the notifier, language and theme, without looking at what the
// controls showed before, so it can run any number of times. It must not change the notifier's
// state, or it would call itself again through stateChanged.
void CertificateToolbar::_render()
{
    const CertificateDesignerState& state = m_notifier.state();
    const AppStrings& s = languageProvider(m_scope).state().strings;
    const ColorScheme& c = AppTheme::colors();
    QColor icon = c.onSurface;
    icon.setAlphaF(0.8f);
    QColor off = c.onSurface;
    // Marks a toggle that is off. Such a button is merely drawn fainter and still takes clicks,
    // unlike undo and redo, which are disabled when there is nothing to do.
    off.setAlphaF(0.4f);
    const struct {
        QToolButton* button;
        StudioIcon icon;
        QString label;
    } adds[] = {{m_addText, StudioIcon::text, s.addText()},
                {m_addVariable, StudioIcon::braces, s.addVariable()},
                {m_addImage, StudioIcon::picture, s.addImage()},
                {m_addPhoto, StudioIcon::portrait, s.dynamicPhoto()},
                {m_addSignature, StudioIcon::pen, s.addSignature()},
                {m_addQr, StudioIcon::qr, s.addQrCode()}};
    for (const auto& add : adds) {
        // The button text is escaped because a tool button treats an ampersand as a shortcut mark;
        // the tooltip has no such marks and takes the label as it is.
        add.button->setText(mnemonicSafe(add.label));
        add.button->setToolTip(add.label);
        // The variable button gets the accent colour to go with its highlighted frame in the style
        // sheet.
        add.button->setIcon(studioIcon(add.icon, add.button == m_addVariable ? kAccent : icon));
    }
    m_undo->setIcon(studioIcon(StudioIcon::undo, c.onSurface));
    m_redo->setIcon(studioIcon(StudioIcon::redo, c.onSurface));
    m_undo->setEnabled(state.canUndo());
    m_redo->setEnabled(state.canRedo());
    m_zoomOut->setIcon(studioIcon(StudioIcon::minus, c.onSurface));
    m_zoomIn->setIcon(studioIcon(StudioIcon::plus, c.onSurface));
    m_zoomOut->setToolTip(s.zoomOut());
    m_zoomIn->setToolTip(s.zoomIn());
    m_zoomText->setText(rules::zoomText(state.zoomLevel));
    m_grid->setIcon(studioIcon(StudioIcon::grid, state.showGrid ? kAccent : off));
    m_grid->setToolTip(s.toggleGrid());
    m_shortcuts->setIcon(studioIcon(StudioIcon::keyboard, c.onSurface));
    m_layers->setIcon(studioIcon(StudioIcon::layers, state.showLayersPanel ? kAccent : off));
    m_layers->setToolTip(state.showLayersPanel ? QStringLiteral("Sembunyikan Panel Layer")
                                               : QStringLiteral("Tampilkan Panel Layer"));
    m_properties->setIcon(studioIcon(StudioIcon::sliders, state.showPropertiesPanel ? kAccent : off));
    m_properties->setToolTip(state.showPropertiesPanel ? QStringLiteral("Sembunyikan Panel Properti")
                                                       : QStringLiteral("Tampilkan Panel Properti"));
    m_gallery->setIcon(studioIcon(StudioIcon::cards, c.onSurface));
    // With three saved templates the caption reads "Template (3)"; with none it falls back to the
    // preset label.
    m_gallery->setText(mnemonicSafe(state.savedTemplates.isEmpty()
                           ? s.templatePresets()
                           : QStringLiteral("Template (%1)").arg(state.savedTemplates.size())));
    m_menuButton->setIcon(studioIcon(StudioIcon::dots, c.onSurface));

    // The entries are made once: a rebuild here could delete an action while it fires.
    if (m_menu->isEmpty()) {
        // Creates an entry with no caption and stores its key as the action's data. The same key
        // selects the caption and icon in the loop below and the command in _runMenuAction, so a
        // new entry needs all three places.
        const auto entry = [this](const char* value) {
            QAction* action = m_menu->addAction(QString());
            const QString v = QLatin1String(value);
            action->setData(v);
            connect(action, &QAction::triggered, this, [this, v] { _runMenuAction(v); });
        };
        for (const char* value : {"new", "manage", "save_as"})
            entry(value);
        m_menu->addSeparator();
        entry("export");
        entry("import");
        m_menu->addSeparator();
        entry("export_pptx");
        entry("import_pptx");
    }
    // Captions and icons are renewed on every pass so that they follow language and theme. The
    // separators are in this list too, but carry no data and so match no branch.
    for (QAction* action : m_menu->actions()) {
        const QString v = action->data().toString();
        if (v == u"new") {
            action->setIcon(studioIcon(StudioIcon::plus, c.onSurface));
            action->setText(mnemonicSafe(s.newTemplate()));
        } else if (v == u"manage") {
            action->setIcon(studioIcon(StudioIcon::folder, c.onSurface));
            action->setText(QStringLiteral("Buka Koleksi Template..."));
        } else if (v == u"save_as") {
            action->setIcon(studioIcon(StudioIcon::save, c.onSurface));
            action->setText(QStringLiteral("Simpan Sebagai Template Baru..."));
        } else if (v == u"export") {
            action->setIcon(studioIcon(StudioIcon::upload, c.onSurface));
            action->setText(mnemonicSafe(s.exportTemplateJson()));
        } else if (v == u"import") {
            action->setIcon(studioIcon(StudioIcon::download, c.onSurface));
            action->setText(mnemonicSafe(s.importTemplateJson()));
        } else if (v == u"export_pptx") {
            action->setIcon(studioIcon(StudioIcon::slides, kPresentationOrange));
            action->setText(mnemonicSafe(s.exportToPptx()));
        } else if (v == u"import_pptx") {
            action->setIcon(studioIcon(StudioIcon::download, kPresentationOrange));
            action->setText(mnemonicSafe(s.importFromPptx()));
        }
    }
}

// An invalid colour, as made by QColor(), selects the overload of showNotice without a colour,
// which leaves the look to the notice itself.
void CertificateToolbar::_notice(const QString& text, const QColor& color, int ms)
{
    if (color.isValid())
        showNotice(this, text, color, ms);
    else
        showNotice(this, text, ms);
}

void CertificateToolbar::_failure(const QString& text)
{
    showNotice(this, text, kErrorRed);
}

// The key is taken by value because a coroutine may outlive the slot that started it. An unknown
// key does nothing. Nothing here touches the toolbar after a wait, so no guard is needed at this
// level.
QCoro::Task<void> CertificateToolbar::_runMenuAction(QString value)
{
    if (value == u"new") {
        m_notifier.newTemplate();
    } else if (value == u"manage") {
        _openGallery();
    } else if (value == u"save_as") {
        _showSaveTemplateDialog(true);
    } else if (value == u"export") {
        co_await _exportTemplate();
    } else if (value == u"import") {
        co_await _importTemplate();
    } else if (value == u"export_pptx") {
        co_await _exportPptx();
    } else if (value == u"import_pptx") {
        co_await _importPptx();
    }
}

// Picks and reads the file first and adds the element afterwards, so a cancelled dialog or an
// unreadable picture leaves the design as it was.
QCoro::Task<void> CertificateToolbar::_addPicture()
{
    // Lives in the coroutine's frame and turns null if the toolbar is destroyed while the dialog
    // is open. Members, the notifier reference included, may be used after a wait only when it
    // still holds.
    QPointer<CertificateToolbar> self(this);
    std::optional<QString> path;
    try {
        path = co_await pickStudioFile(QString(), studioPictureFilters());
    } catch (const VordaError& error) {
        if (self)
            _failure(error.sentence());
        co_return;
    }
    if (!path || !self)
        co_return;
    const std::optional<QByteArray> bytes = CertificateNotifier::readPictureFile(*path);
    if (!bytes) {
        _failure(QStringLiteral("Gambar tidak dapat dibaca: ") + *path);
        co_return;
    }
    m_notifier.addElement(CertificateElementType::image);
    // The picture goes to whichever element is selected now, so this counts on addElement having
    // selected the new one. Path and bytes are set together in one update.
    if (const auto added = m_notifier.state().selectedElement())
        m_notifier.updateElement(added->copyWith({.imagePath = *path, .imageBytes = *bytes}));
}

// Unlike _addPicture, this adds the element even without a picture: cancelling, a picker error or
// an unreadable file all leave an empty signature in the design, and the unreadable file is also
// reported.
QCoro::Task<void> CertificateToolbar::_addSignature()
{
    QPointer<CertificateToolbar> self(this);
    std::optional<QString> path;
    try {
        path = co_await pickStudioFile(QString(), studioPictureFilters());
    } catch (const VordaError&) {
        // A failing picker is treated like a cancelled one, so the signature is still added below.
        path.reset();
    }
    if (!self)
        co_return;
    m_notifier.addElement(CertificateElementType::signature);
    if (!path)
        co_return;
    const std::optional<QByteArray> bytes = CertificateNotifier::readPictureFile(*path);
    if (!bytes) {
        _failure(QStringLiteral("Gambar tidak dapat dibaca: ") + *path);
        co_return;
    }
    // As in _addPicture, the selection after addElement decides which element receives the
    // picture. No wait lies between the two calls, so the user cannot select something else in the
    // meantime.
    if (const auto added = m_notifier.state().selectedElement())
        m_notifier.updateElement(added->copyWith({.imagePath = *path, .imageBytes = *bytes}));
}

// Saves straight away or, when the state asks for it, opens the save dialog and ends; in that case
// _saveFromDialog does the saving and shows the result.
QCoro::Task<void> CertificateToolbar::_handleSave()
{
    if (m_notifier.state().shouldShowSaveDialog()) {
        _showSaveTemplateDialog(false);
        co_return;
    }
    QPointer<CertificateToolbar> self(this);
    // Copied before the wait, so the notice names the template that was being saved even if the
    // state changes meanwhile.
    const QString name = m_notifier.state().template_.name;
    const bool saved = co_await m_notifier.saveCurrentTemplate();
    if (!self)
        co_return;
    if (!saved) {
        _failure(QStringLiteral("Gagal menyimpan template."));
        co_return;
    }
    // A window shows one notice at a time, so this one clears the others.
    _notice(QStringLiteral("Template \"") + name + QStringLiteral("\" berhasil disimpan!"), kAccent, kSavedNoticeMs);
}

// Serves two callers: the menu's save-as entry with forceNew set and _handleSave without it. The
// page summary is read once when the dialog is built. The button handlers run later and capture
// the widgets and flags, not the state reference used here.
QDialog* CertificateToolbar::_showSaveTemplateDialog(bool forceNew)
{
    const CertificateDesignerState& state = m_notifier.state();
    const bool preset = state.isPreset;
    const QString title = forceNew ? QStringLiteral("Simpan Sebagai Template Baru")
        : preset                   ? QStringLiteral("Simpan Template Preset")
                                   : QStringLiteral("Simpan Template Sertifikat");
    QDialog* dialog = newDialog(this, "toolbarSaveDialog", title);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(0);
    column->addWidget(dialogTitle(StudioIcon::save, title, dialog));
    column->addSpacing(16);
    auto* content = new QWidget(dialog);
    content->setFixedWidth(440);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(boldLabel(QStringLiteral("Nama Template:"), 13, content));
    body->addSpacing(8);
    // Saving as new suggests a changed name: "Piagam" becomes "Piagam (Salinan)". Otherwise the
    // current name is offered.
    auto* field = new QLineEdit(state.template_.name + (forceNew ? QStringLiteral(" (Salinan)") : QString()), content);
    field->setObjectName(QStringLiteral("templateNameField"));
    field->setPlaceholderText(QStringLiteral("Masukkan nama template..."));
    body->addWidget(field);
    body->addSpacing(12);
    auto* info = new QFrame(content);
    info->setObjectName(QStringLiteral("formatInfo"));
    info->setStyleSheet(QStringLiteral("QFrame#formatInfo{background:%1;border-radius:8px;}")
                            .arg(rgba(QColor(0x80, 0x80, 0x80), 0.08)));
    auto* infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(10, 10, 10, 10);
    infoRow->setSpacing(8);
    auto* infoIcon = new QLabel(info);
    infoIcon->setPixmap(studioPixmap(StudioIcon::info, kAccent, 16));
    infoRow->addWidget(infoIcon);
    const CertificatePageConfig& page = state.template_.pageConfig;
    auto* infoText = new QLabel(QStringLiteral("Format: ") + rules::paperText(page.paperSize) + QStringLiteral(" • ")
                                    + rules::orientationText(page.orientation) + QStringLiteral(" (")
                                    + QString::number(state.template_.elements.size()) + QStringLiteral(" elemen)"),
                                info);
    infoText->setObjectName(QStringLiteral("formatText"));
    infoText->setTextFormat(Qt::PlainText);
    infoText->setWordWrap(true);
    infoText->setStyleSheet(QStringLiteral("color:grey;font-size:11px;"));
    infoRow->addWidget(infoText, 1);
    body->addWidget(info);
    column->addWidget(content);
    column->addSpacing(18);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Batal"), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    AppTheme::setRole(cancel, "text");
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    actions->addWidget(cancel);
    // For save-as and for presets there is one save button, and it stores a new template. An
    // ordinary template gets two: one stores a new template, the other updates the current one.
    const bool simple = forceNew || preset;
    if (!simple) {
        auto* asNew = new QPushButton(QStringLiteral("Simpan Sebagai Baru"), dialog);
        asNew->setObjectName(QStringLiteral("saveAsNewButton"));
        AppTheme::setRole(asNew, "outlined");
        // The dialog is the connection's context, so the handler goes away with it. The dialog is
        // also a child of the toolbar, which keeps the captured this valid while the button
        // exists.
        connect(asNew, &QPushButton::clicked, dialog, [this, dialog, field] {
            const QString name = field->text().trimmed();
            // A name of blanks only is ignored: nothing is saved and the dialog stays open.
            if (!name.isEmpty())
                _saveFromDialog(QPointer<QDialog>(dialog), name, true, true);
        });
        actions->addWidget(asNew);
    }
    QPushButton* primary =
        primaryButton(simple ? QStringLiteral("Simpan") : QStringLiteral("Perbarui Template"), dialog, "saveButton");
    // Enter in the name field then triggers this button.
    primary->setDefault(true);
    // Passing simple as asNew ties the action to the caption: "Simpan" stores a new template,
    // "Perbarui Template" renames and saves the current one.
    connect(primary, &QPushButton::clicked, dialog, [this, dialog, field, simple] {
        const QString name = field->text().trimmed();
        if (!name.isEmpty())
            _saveFromDialog(QPointer<QDialog>(dialog), name, simple, false);
    });
    actions->addWidget(primary);
    column->addLayout(actions);
    // open shows the dialog modal to its window and returns at once. The name is then focused and
    // selected, so that typing replaces it.
    dialog->open();
    field->setFocus();
    field->selectAll();
    return dialog;
}

// Common end of both save buttons. The dialog comes as a QPointer because the user can close it
// during the save, and it deletes itself when closed.
QCoro::Task<void> CertificateToolbar::_saveFromDialog(QPointer<QDialog> dialog, QString name, bool asNew,
                                                      bool viaSaveAsNewButton)
{
    QPointer<CertificateToolbar> self(this);
    bool saved = false;
    if (asNew) {
        saved = co_await m_notifier.saveTemplateAs(name);
    } else {
        // saveCurrentTemplate takes no name, so the new one has to be in the state before it is
        // called.
        m_notifier.updateTemplateName(name);
        saved = co_await m_notifier.saveCurrentTemplate();
    }
    if (!self)
        co_return;
    if (!saved) {
        // The dialog stays open so the user can try again.
        _failure(QStringLiteral("Gagal menyimpan template."));
        co_return;
    }
    if (dialog)
        dialog->accept();
    // This flag affects the wording alone; whether a new template is stored was decided by asNew.
    if (viaSaveAsNewButton)
        _notice(QStringLiteral("Tersimpan sebagai template baru: \"") + name + u'"', kAccent);
    else
        _notice(QStringLiteral("Template \"") + name + QStringLiteral("\" berhasil disimpan!"), kAccent);
}

// The user chooses a folder and not a file; the file name is made from the template's name. That
// name is read after the picker returns, so it is the current one.
QCoro::Task<void> CertificateToolbar::_exportTemplate()
{
    QPointer<CertificateToolbar> self(this);
    try {
        const std::optional<QString> folder = co_await FileDialogs::pickOutputDirectory();
        if (!folder || !self)
            co_return;
        const QString path =
            QDir(*folder).filePath(rules::exportFileName(m_notifier.state().template_.name, QStringLiteral(".cert_template")));
        co_await m_notifier.exportTemplateToFile(path);
        // The invalid colour makes _notice use the default look, where the other success messages
        // are green.
        if (self)
            _notice(QStringLiteral("File template berhasil diekspor ke ") + path, QColor());
    } catch (const VordaError& error) {
        if (self)
            _failure(error.sentence());
    }
}

QCoro::Task<void> CertificateToolbar::_importTemplate()
{
    QPointer<CertificateToolbar> self(this);
    // A reference is enough, because the text is read before the first wait. The PowerPoint
    // methods copy the strings instead, since they need them afterwards.
    const AppStrings& s = languageProvider(m_scope).state().strings;
    std::optional<QString> path;
    try {
        path = co_await pickStudioFile(s.importTemplateJson(), templateFileFilters());
    } catch (const VordaError& error) {
        if (self)
            _failure(error.sentence());
        co_return;
    }
    if (!path || !self)
        co_return;
    const CertificateStorageService::ImportOutcome outcome = co_await m_notifier.importTemplateFile(*path);
    if (!self)
        co_return;
    // The outcome holds either a template or an error text, and the text is shown as it came.
    if (outcome.tmpl)
        _notice(QStringLiteral("Template berhasil diimpor!"), kAccent);
    else
        _failure(outcome.error);
}

// Follows the same path as _exportTemplate, with the other file ending and a translated success
// message.
QCoro::Task<void> CertificateToolbar::_exportPptx()
{
    QPointer<CertificateToolbar> self(this);
    // A copy, because the success message is taken from it after two waits, when the language
    // state may have been replaced.
    const AppStrings s = languageProvider(m_scope).state().strings;
    try {
        const std::optional<QString> folder = co_await FileDialogs::pickOutputDirectory();
        if (!folder || !self)
            co_return;
        const QString path = QDir(*folder).filePath(rules::exportFileName(m_notifier.state().template_.name, QStringLiteral(".pptx")));
        co_await m_notifier.exportToPptx(path);
        if (self)
            _notice(s.pptxExportSuccess() + QStringLiteral(": ") + path, kAccent);
    } catch (const VordaError& error) {
        if (self)
            _failure(error.sentence());
    }
}

// Cancelling ends silently, a false result gives a general message, and a VordaError from the
// picker or the import shows its own sentence.
QCoro::Task<void> CertificateToolbar::_importPptx()
{
    QPointer<CertificateToolbar> self(this);
    const AppStrings s = languageProvider(m_scope).state().strings;
    try {
        const std::optional<QString> path =
            co_await pickStudioFile(s.importFromPptx(), pptxFileFilters());
        if (!path || !self)
            co_return;
        const bool imported = co_await m_notifier.importFromPptx(*path);
        if (!self)
            co_return;
        if (imported)
            _notice(s.pptxImportSuccess(), kAccent);
        else
            _failure(QStringLiteral("Gagal membaca berkas PowerPoint."));
    } catch (const VordaError& error) {
        if (self)
            _failure(error.sentence());
    }
}

// Purely a list to read: no key is bound here, so a shortcut changed elsewhere has to be changed
// in these rows as well.
QDialog* CertificateToolbar::_showShortcutsDialog()
{
    QDialog* dialog = newDialog(this, "shortcutsDialog", QStringLiteral("Pintasan Keyboard & Aksi Cepat"));
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(4);
    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    auto* icon = new QLabel(dialog);
    icon->setPixmap(studioPixmap(StudioIcon::keyboard, kAccent, 20));
    title->addWidget(icon);
    // A QLabel without a buddy shows an ampersand as it is, so the title needs no escaping here.
    title->addWidget(boldLabel(QStringLiteral("Pintasan Keyboard & Aksi Cepat"), 16, dialog), 1);
    column->addLayout(title);
    column->addSpacing(12);
    static const char* const rows[][2] = {
        {"Del / Backspace", "Hapus elemen yang sedang dipilih"},
        {"Ctrl + D", "Duplikasi elemen terpilih"},
        {"Ctrl + Z", "Undo (Batalkan aksi terakhir)"},
        {"Ctrl + Y", "Redo (Ulangi aksi yang dibatalkan)"},
        {"Panah (↑ ↓ ← →)", "Nudge / Geser posisi elemen dengan presisi 1 mm"},
        {"Shift + Panah", "Geser posisi elemen cepat 5 mm"},
        {"Tarik Sudut Kotak", "Ubah Lebar (W) & Tinggi (H) langsung di kanvas"},
        {"Klik Kanan Elemen", "Menu konteks (Center, Lock, Bring to Front, Delete)"},
        {"Esc", "Batalkan seleksi elemen aktif"},
        {"Ctrl + S", "Simpan template sertifikat"},
    };
    for (const auto& r : rows) {
        auto* row = new QWidget(dialog);
        row->setObjectName(QStringLiteral("shortcutRow"));
        row->setFixedWidth(420);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        // The arrow signs are not Latin-1, so the table has to be decoded as UTF-8.
        auto* keys = new QLabel(QString::fromUtf8(r[0]), row);
        keys->setTextFormat(Qt::PlainText);
        keys->setStyleSheet(QStringLiteral("font-family:monospace;font-size:11px;font-weight:bold;background:%1;"
                                           "border:1px solid %2;border-radius:4px;padding:3px 6px;")
                                .arg(rgba(QColor(0x80, 0x80, 0x80), 0.15), rgba(QColor(0x80, 0x80, 0x80), 0.3)));
        layout->addWidget(keys);
        auto* text = new QLabel(QString::fromUtf8(r[1]), row);
        text->setTextFormat(Qt::PlainText);
        text->setStyleSheet(QStringLiteral("font-size:12px;"));
        text->setWordWrap(true);
        layout->addWidget(text, 1);
        column->addWidget(row);
    }
    column->addSpacing(12);
    auto* ok = primaryButton(QStringLiteral("Mengerti"), dialog, "okButton");
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    column->addWidget(ok, 0, Qt::AlignRight);
    dialog->open();
    return dialog;
}

// Asks for a column name and adds a variable element with it. The braces beside the field are
// plain labels: the name is passed on without them.
QDialog* CertificateToolbar::_showAddVariableDialog()
{
    QDialog* dialog = newDialog(this, "addVariableDialog", QStringLiteral("Tambah Variabel Excel"));
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(0);
    column->addWidget(dialogTitle(StudioIcon::braces, QStringLiteral("Tambah Variabel Excel"), dialog));
    column->addSpacing(14);
    auto* hint = new QLabel(QStringLiteral("Masukkan nama variabel placeholder (contoh: Nama, Nomor, Predikat, Tanggal, "
                                           "Instansi). Kolom ini nanti akan dihubungkan dengan kolom Excel."),
                            dialog);
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint->setFixedWidth(420);
    hint->setStyleSheet(QStringLiteral("font-size:13px;"));
    column->addWidget(hint);
    column->addSpacing(16);
    auto* caption = new QLabel(QStringLiteral("Nama Variabel"), dialog);
    caption->setStyleSheet(QStringLiteral("font-size:11px;font-weight:600;"));
    column->addWidget(caption);
    column->addSpacing(4);
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(4);
    fieldRow->addWidget(new QLabel(QStringLiteral("{ "), dialog));
    // Starts with a usable name, which is selected below, so the user can accept it with Enter or
    // type over it.
    auto* field = new QLineEdit(QStringLiteral("Nama"), dialog);
    field->setObjectName(QStringLiteral("variableNameField"));
    fieldRow->addWidget(field, 1);
    fieldRow->addWidget(new QLabel(QStringLiteral(" }"), dialog));
    column->addLayout(fieldRow);
    column->addSpacing(12);
    auto* chips = new QWidget(dialog);
    auto* flow = new FlowLayout(chips, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const char* name : {"Nama", "Nomor_Sertifikat", "Predikat", "Tanggal", "Instansi", "Jabatan"}) {
        auto* chip = new QPushButton(QLatin1String(name), chips);
        chip->setObjectName(QStringLiteral("variableChip"));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(QStringLiteral("QPushButton{font-size:11px;border:1px solid %1;border-radius:10px;"
                                           "padding:3px 10px;background:%2;color:#107C41;}")
                                .arg(rgba(kAccent, 0.3), rgba(kAccent, 0.08)));
        const QString label = QLatin1String(name);
        // A chip replaces the whole text and leaves the dialog open; the element is added when the
        // add button is pressed. The label is captured by value, as the loop variable is gone by
        // then.
        connect(chip, &QPushButton::clicked, field, [field, label] { field->setText(label); });
        flow->addWidget(chip);
    }
    column->addWidget(chips);
    column->addSpacing(18);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Batal"), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    AppTheme::setRole(cancel, "text");
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    actions->addWidget(cancel);
    auto* add = primaryButton(QStringLiteral("Tambah"), dialog, "addButton");
    add->setDefault(true);
    // A blank name adds nothing but still closes the dialog, whereas the save dialog stays open in
    // that case.
    connect(add, &QPushButton::clicked, dialog, [this, dialog, field] {
        const QString name = field->text().trimmed();
        if (!name.isEmpty())
            m_notifier.addElement(CertificateElementType::variable, name);
        dialog->accept();
    });
    actions->addWidget(add);
    column->addLayout(actions);
    dialog->open();
    field->setFocus();
    field->selectAll();
    return dialog;
}

// The gallery works on the same provider scope as the toolbar, so nothing is passed back here when
// it closes; only the focus is restored.
QDialog* CertificateToolbar::_openGallery()
{
    auto* dialog = new CertificatePresetPickerDialog(m_scope, this);
    // The closed gallery leaves the focus nowhere; the designer's keys (undo,
    // redo, delete) need it back.
    connect(dialog, &QDialog::finished, this, [this] {
        // Climbs from the toolbar's parent to the nearest ancestor with this object name. If the
        // designer's object name changes, the loop finds nothing and the focus is not given back.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            if (w->objectName() == QStringLiteral("certificateDesigner")) {
                w->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    });
    dialog->open();
    return dialog;
}

} // namespace vorda
