/*
 * Shows saved templates on the first tab and built-in presets on the second, and lets the user
 * open, import, export or delete them. The constructor builds both pages once; after that _render
 * follows the notifier's state and refills the saved cards when the list changes. Opening a
 * template or using a preset hands it to the notifier and closes the dialog. Export, import and
 * delete are coroutines that may finish after the dialog is gone, since it is deleted on close, so
 * they hold a QPointer and test it before touching the dialog again.
 */
#include "features/certificate/presentation/widgets/presets/certificate_preset_picker_dialog.h"

#include <QButtonGroup>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/utils/file_dialogs.h"
#include "core/utils/vorda_error.h"
#include "core/widgets/mnemonic_text.h"
#include "core/widgets/notice.h"
#include "features/certificate/models/certificate_preset.h"
#include "features/certificate/presentation/widgets/designer/certificate_panel_rules.h"
#include "features/certificate/presentation/widgets/designer/certificate_studio_icons.h"
#include "features/certificate/providers/certificate_provider.h"
#include "features/certificate/services/certificate_storage_service.h"

namespace vorda {

namespace rules = certificate_panels;

namespace {

// The same green is written out as #107C41 in the tab strip's style sheet, and kErrorRed as
// #C62828 in the delete button's, so a colour change has to be made in both places.
const QColor kAccent(0x10, 0x7C, 0x41);
const QColor kErrorRed(0xC6, 0x28, 0x28);

// Gives the colour as #AARRGGBB with the alpha first, a form Qt style sheets read: kAccent at
// alpha 1.0 becomes #ff107c41. The colour is taken by value, so the caller's own keeps its alpha.
QString rgba(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color.name(QColor::HexArgb);
}

// Size and weight go on the QFont and only the colour goes through the style sheet, so
// fontMetrics() matches the label at once; _savedCard needs that to shorten a name. The theme's
// text colour is read when the label is made and is not followed later.
QLabel* textLabel(const QString& text, int px, bool bold, double alpha, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Template names are shown through this label. Left to guess the format, QLabel would render a
    // name that looks like HTML as HTML.
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(px);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    label->setFont(f);
    QColor c = AppTheme::colors().onSurface;
    c.setAlphaF(static_cast<float>(alpha));
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(c.name(QColor::HexArgb)));
    return label;
}

// side has to be larger than iconSize to leave a tinted border around the icon; the callers use 42
// with 24, 44 with 22 and 50 with 28.
QLabel* tile(StudioIcon icon, int side, int iconSize, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(side, side);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(studioPixmap(icon, kAccent, iconSize));
    label->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;").arg(rgba(kAccent, 0.12)));
    return label;
}

QPushButton* tonalButton(const QString& text, const char* objectName, QWidget* parent)
{
    // QPushButton reads an ampersand as the mark of a shortcut key, so the text goes through
    // mnemonicSafe first.
    auto* button = new QPushButton(mnemonicSafe(text), parent);
    button->setObjectName(QLatin1String(objectName));
    button->setCursor(Qt::PointingHandCursor);
    // The accent is too dark to read on a dark tint.
    const QString ink = AppTheme::colors().isDark ? QStringLiteral("#5FD39A") : kAccent.name();
    // %1 is the resting tint, %2 the hover tint and %3 the text colour, although %3 comes before
    // %2 in the sheet, so keep the arguments in number order. Hover is the stronger tint: 0.22
    // against 0.14 in the light theme, 0.4 against 0.28 in the dark one.
    button->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%3;border:none;border-radius:8px;"
                                         "padding:6px 14px;font-size:12px;font-weight:bold;}"
                                         "QPushButton:hover{background:%2;}")
                              .arg(rgba(kAccent, AppTheme::colors().isDark ? 0.28 : 0.14),
                                   rgba(kAccent, AppTheme::colors().isDark ? 0.4 : 0.22), ink));
    return button;
}

// A card that reports a click anywhere outside its buttons.
class PresetCard final : public QFrame {
public:
    // A plain callback, because the class has no Q_OBJECT and so cannot declare a signal. It may
    // be left empty; the release handler tests it before the call.
    std::function<void()> onTap;

protected:
    // A left release counts only while it is still inside the card, so pressing and dragging off
    // cancels the tap. The button on the card takes its own mouse events and does not fire onTap
    // as well. The base call after onTap needs the card to exist still, which holds because
    // accept() only schedules the dialog's deletion.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
        QFrame::mouseReleaseEvent(event);
    }
};

// Kept out of the coroutine: g++ 12 cannot keep a string literal's storage
// in a braced list inside a co_await.
QString importTitle()
{
    return QStringLiteral("Pilih Berkas Template (.cert_template)");
}

// Both letter cases are listed because a file dialog may match patterns case-sensitively. Files
// ending in .json are offered too.
QStringList importFilters()
{
    return {QStringLiteral("Template (*.cert_template *.CERT_TEMPLATE *.json *.JSON)")};
}

// Returns a sheet with one gap left to fill: the first argument puts the text %1 back where %1
// stood, while the two colours go in for good. The caller then adds the object name, so .arg with
// savedCard gives a sheet for QFrame#savedCard. Without that name the border would also appear on
// the labels inside, as QLabel is a QFrame.
QString cardStyle()
{
    const ColorScheme& c = AppTheme::colors();
    return QStringLiteral("QFrame#%1{background:%2;border:1px solid %3;border-radius:10px;}")
        .arg(QStringLiteral("%1"), AppTheme::current().cardColor.name(), rgba(c.outline, c.isDark ? 0.6 : 0.9));
}

} // namespace

// The order of the steps matters. The saved page is added before the presets page, because a
// page's index is also its tab id and _render casts page 0 to the inner stack. setCurrentTab uses
// the pages and both buttons, so it comes after the builders.
CertificatePresetPickerDialog::CertificatePresetPickerDialog(ProviderScope& scope, QWidget* parent)
    : QDialog(parent)
    , m_scope(scope)
    , m_notifier(certificateProvider(scope))
{
    setObjectName(QStringLiteral("presetPickerDialog"));
    // Accept, reject and the window's close button all delete the dialog, so it has to be created
    // with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Koleksi & Pilihan Template"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 14);
    column->setSpacing(14);

    auto* title = new QHBoxLayout;
    title->setSpacing(12);
    title->addWidget(tile(StudioIcon::cards, 42, 24, this));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(textLabel(QStringLiteral("Koleksi & Pilihan Template"), 17, true, 1.0, this));
    titles->addWidget(textLabel(QStringLiteral("Pilih template tersimpan atau gunakan preset siap pakai"), 12, false, 0.6, this));
    title->addLayout(titles, 1);
    column->addLayout(title);

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("pickerContent"));
    // A fixed size keeps the dialog steady when the tabs hold different numbers of cards; both
    // card lists sit in scroll areas.
    content->setFixedSize(680, 460);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(16);
    auto* strip = new QFrame(content);
    strip->setObjectName(QStringLiteral("tabStrip"));
    strip->setStyleSheet(QStringLiteral("QFrame#tabStrip{background:%1;border-radius:10px;}"
                                        "QToolButton{border:none;border-radius:8px;padding:8px 14px;font-size:13px;color:%2;}"
                                        "QToolButton:checked{background:#107C41;color:white;font-weight:bold;}")
                             .arg(rgba(AppTheme::colors().onSurface, 0.05), rgba(AppTheme::colors().onSurface, 0.7)));
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(4, 4, 4, 4);
    stripRow->setSpacing(4);
    // QButtonGroup is exclusive by default, so checking one tab unchecks the other. The ids 0 and
    // 1 equal the page indexes, which lets idClicked feed setCurrentTab directly.
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < 2; ++i) {
        m_tabs[i] = new QToolButton(strip);
        m_tabs[i]->setObjectName(i == 0 ? QStringLiteral("savedTab") : QStringLiteral("presetsTab"));
        m_tabs[i]->setCheckable(true);
        m_tabs[i]->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_tabs[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_tabs[i]->setCursor(Qt::PointingHandCursor);
        group->addButton(m_tabs[i], i);
        stripRow->addWidget(m_tabs[i]);
    }
    // idClicked reports clicks and not setChecked, so setCurrentTab can check a button without
    // being called again.
    connect(group, &QButtonGroup::idClicked, this, &CertificatePresetPickerDialog::setCurrentTab);
    body->addWidget(strip);
    m_pages = new QStackedWidget(content);
    body->addWidget(m_pages, 1);
    column->addWidget(content);

    _buildSavedTemplatesTab();
    _buildPresetsTab();

    auto* actions = new QHBoxLayout;
    auto* import = new QPushButton(studioIcon(StudioIcon::upload, AppTheme::colors().onSurface),
                                   QStringLiteral("Impor File (.cert_template)"), this);
    import->setObjectName(QStringLiteral("importButton"));
    AppTheme::setRole(import, "outlined");
    connect(import, &QPushButton::clicked, this, [this] { _importFile(); });
    actions->addWidget(import);
    actions->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Tutup"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    AppTheme::setRole(close, "text");
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(close);
    column->addLayout(actions);

    // With nothing saved yet, the dialog opens on the presets instead of an empty page.
    setCurrentTab(m_notifier.state().savedTemplates.isEmpty() ? 1 : 0);
    connect(&m_notifier, &NotifierBase::stateChanged, this, &CertificatePresetPickerDialog::_render);
    // The signal tells only of later changes, so the first fill is done by hand.
    _render();
}

int CertificatePresetPickerDialog::currentTab() const
{
    return m_pages->currentIndex();
}

// tab must be 0 or 1, as it indexes m_tabs without a check. The icons are drawn anew on each
// switch because a finished icon does not follow the :checked text colour: white goes on the green
// tab, the theme's text colour on the other.
void CertificatePresetPickerDialog::setCurrentTab(int tab)
{
    m_pages->setCurrentIndex(tab);
    m_tabs[tab]->setChecked(true);
    const QColor ink = AppTheme::colors().onSurface;
    m_tabs[0]->setIcon(studioIcon(StudioIcon::folder, tab == 0 ? QColor(Qt::white) : ink));
    m_tabs[1]->setIcon(studioIcon(StudioIcon::sparkle, tab == 1 ? QColor(Qt::white) : ink));
}

// The page is itself a stack, with the empty hint at index 0 and the scrolling list at index 1.
// _render picks between them by number, so the order of the two addWidget calls has to stay.
void CertificatePresetPickerDialog::_buildSavedTemplatesTab()
{
    auto* page = new QStackedWidget(m_pages);
    page->setObjectName(QStringLiteral("savedPage"));
    m_savedEmpty = new QWidget(page);
    m_savedEmpty->setObjectName(QStringLiteral("savedEmpty"));
    auto* empty = new QVBoxLayout(m_savedEmpty);
    empty->addStretch(1);
    auto* folder = new QLabel(m_savedEmpty);
    QColor faint = AppTheme::colors().onSurface;
    faint.setAlphaF(0.3f);
    folder->setPixmap(studioPixmap(StudioIcon::folder, faint, 54));
    empty->addWidget(folder, 0, Qt::AlignHCenter);
    empty->addWidget(textLabel(QStringLiteral("Belum Ada Template Tersimpan"), 15, true, 1.0, m_savedEmpty), 0,
                     Qt::AlignHCenter);
    QLabel* hint = textLabel(QStringLiteral("Anda dapat menyimpan template kustom kapan saja melalui tombol \"Simpan\" di "
                                            "toolbar designer. Template yang disimpan akan muncul di sini."),
                             12, false, 0.65, m_savedEmpty);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    hint->setFixedWidth(380);
    empty->addWidget(hint, 0, Qt::AlignHCenter);
    auto* toPresets = tonalButton(QStringLiteral("Lihat Preset Bawaan"), "showPresetsButton", m_savedEmpty);
    toPresets->setIcon(studioIcon(StudioIcon::sparkle, kAccent));
    connect(toPresets, &QPushButton::clicked, this, [this] { setCurrentTab(1); });
    empty->addWidget(toPresets, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    page->addWidget(m_savedEmpty);

    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_savedList = new QWidget(scroll);
    m_savedList->setObjectName(QStringLiteral("savedList"));
    m_savedColumn = new QVBoxLayout(m_savedList);
    m_savedColumn->setContentsMargins(0, 0, 6, 0);
    m_savedColumn->setSpacing(8);
    // The stretch pushes the cards to the top and stays the last item. _render inserts in front of
    // it and includes it in its count.
    m_savedColumn->addStretch(1);
    scroll->setWidget(m_savedList);
    page->addWidget(scroll);
    m_pages->addWidget(page);
}

// Each handler captures its own copy of tmpl, because the reference points into the notifier's
// saved list, which can be replaced while the card is on screen. A card is not updated in place:
// _render discards it and builds another.
QWidget* CertificatePresetPickerDialog::_savedCard(const CertificateTemplate& tmpl, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("savedCard"));
    card->setStyleSheet(cardStyle().arg(QStringLiteral("savedCard")));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 10, 10);
    row->setSpacing(12);
    row->addWidget(tile(StudioIcon::document, 44, 22, card));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    QLabel* name = textLabel(tmpl.name, 13, true, 1.0, card);
    name->setObjectName(QStringLiteral("cardName"));
    name->setMinimumWidth(1);
    // The visible name is cut to 420 pixels and the tooltip keeps it whole. The minimum width of 1
    // lets the layout narrow the label instead of widening the card.
    name->setText(name->fontMetrics().elidedText(tmpl.name, Qt::ElideRight, 420));
    name->setToolTip(tmpl.name);
    lines->addWidget(name);
    QLabel* summary = textLabel(rules::templateSummary(tmpl), 11, false, 0.7, card);
    summary->setObjectName(QStringLiteral("cardSummary"));
    lines->addWidget(summary);
    QLabel* saved = textLabel(rules::savedAtText(tmpl.updatedAt), 10, false, 0.5, card);
    saved->setObjectName(QStringLiteral("cardSavedAt"));
    lines->addWidget(saved);
    row->addLayout(lines, 1);
    auto* open = tonalButton(QStringLiteral("Buka"), "openButton", card);
    connect(open, &QPushButton::clicked, this, [this, tmpl] { _openTemplate(tmpl); });
    row->addWidget(open);
    auto* more = new QToolButton(card);
    more->setObjectName(QStringLiteral("cardMenuButton"));
    more->setToolTip(QStringLiteral("Opsi Template"));
    more->setIcon(studioIcon(StudioIcon::dots, AppTheme::colors().onSurface));
    more->setAutoRaise(true);
    // Hides the small arrow Qt draws on a tool button with a menu, since the dots already show
    // that there is one.
    more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator{image:none;width:0;}"));
    more->setPopupMode(QToolButton::InstantPopup);
    // setMenu does not take ownership, so the button is made the parent and the menu goes away
    // with its card.
    auto* menu = new QMenu(more);
    QAction* exportAction = menu->addAction(studioIcon(StudioIcon::download, AppTheme::colors().onSurface),
                                            QStringLiteral("Ekspor ke File (.cert_template)"));
    // The data names the action apart from its visible text; the handlers connected below do not
    // read it.
    exportAction->setData(QStringLiteral("export"));
    QAction* deleteAction = menu->addAction(studioIcon(StudioIcon::bin, kErrorRed), QStringLiteral("Hapus Template"));
    deleteAction->setData(QStringLiteral("delete"));
    connect(exportAction, &QAction::triggered, this, [this, tmpl] { _exportTemplate(tmpl); });
    connect(deleteAction, &QAction::triggered, this, [this, tmpl] { _confirmDelete(tmpl); });
    more->setMenu(menu);
    row->addWidget(more);
    return card;
}

// The preset cards are made once here, and _render later touches only the count on the tab. The
// handlers capture preset by value, because they run long after the loop's reference is gone.
void CertificatePresetPickerDialog::_buildPresetsTab()
{
    auto* scroll = new QScrollArea(m_pages);
    scroll->setObjectName(QStringLiteral("presetsPage"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_presetList = new QWidget(scroll);
    auto* column = new QVBoxLayout(m_presetList);
    column->setContentsMargins(0, 0, 6, 0);
    column->setSpacing(10);
    for (const CertificatePreset& preset : CertificatePreset::presets()) {
        // PresetCard declares no constructor that takes a parent, so the parent is set as a second
        // step.
        auto* card = new PresetCard;
        card->setParent(m_presetList);
        card->setObjectName(QStringLiteral("presetCard"));
        card->setCursor(Qt::PointingHandCursor);
        card->setStyleSheet(cardStyle().arg(QStringLiteral("presetCard")));
        card->onTap = [this, preset] { _usePreset(preset); };
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(12);
        row->addWidget(tile(StudioIcon::badge, 50, 28, card));
        auto* lines = new QVBoxLayout;
        lines->setSpacing(4);
        auto* top = new QHBoxLayout;
        top->setSpacing(8);
        QLabel* name = textLabel(preset.name, 13, true, 1.0, card);
        name->setObjectName(QStringLiteral("presetName"));
        top->addWidget(name);
        QLabel* category = textLabel(preset.category, 10, false, 0.7, card);
        // This replaces the whole sheet set by textLabel, so the text colour has to be given again
        // beside the background.
        category->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:8px;padding:1px 8px;")
                                    .arg(rgba(AppTheme::colors().onSurface, 0.7),
                                         AppTheme::colors().surfaceContainerHighest.name()));
        top->addWidget(category);
        top->addStretch(1);
        lines->addLayout(top);
        QLabel* description = textLabel(preset.description, 11, false, 0.65, card);
        description->setWordWrap(true);
        lines->addWidget(description);
        row->addLayout(lines, 1);
        auto* use = tonalButton(QStringLiteral("Gunakan"), "useButton", card);
        connect(use, &QPushButton::clicked, this, [this, preset] { _usePreset(preset); });
        row->addWidget(use);
        column->addWidget(card);
    }
    column->addStretch(1);
    scroll->setWidget(m_presetList);
    m_pages->addWidget(scroll);
}

// Runs on every state change the notifier reports, including those that leave the saved list
// alone. The tab counts and the choice between hint and list are refreshed each time, as they cost
// little.
void CertificatePresetPickerDialog::_render()
{
    const QList<CertificateTemplate>& saved = m_notifier.state().savedTemplates;
    m_tabs[0]->setText(QStringLiteral("Template Saya (%1)").arg(saved.size()));
    m_tabs[1]->setText(QStringLiteral("Preset Bawaan (%1)").arg(CertificatePreset::presets().size()));
    // The cast holds because _buildSavedTemplatesTab runs first and adds a QStackedWidget as page
    // 0.
    auto* page = static_cast<QStackedWidget*>(m_pages->widget(0));
    page->setCurrentIndex(saved.isEmpty() ? 0 : 1);

    // Cards are rebuilt only when the list itself changed.
    QStringList keys;
    for (const CertificateTemplate& t : saved)
        keys.append(t.id + u'|' + t.name + u'|' + t.updatedAt.toString(Qt::ISODateWithMs)
                    + u'|' + QString::number(t.elements.size()));
    // Each template gives one line of id, name, save time and element count, so a change that
    // leaves all four alone does not show up on the cards.
    const QString key = keys.join(u'\n');
    // The extra 1 is the trailing stretch: three cards make four items. With nothing saved at
    // first, the unset property and the joined key are both empty and only the stretch is there,
    // so it returns with nothing to build.
    if (m_savedList->property("cardsKey").toString() == key && m_savedColumn->count() == saved.size() + 1)
        return;
    m_savedList->setProperty("cardsKey", key);
    // Takes items from the front until only the stretch is left. hide() removes the old card from
    // view at once, while deleteLater() waits for the event loop, as a click handler owned by that
    // card may still be running. takeAt hands over the layout item, and deleting it leaves the
    // widget alone.
    while (m_savedColumn->count() > 1) {
        QLayoutItem* item = m_savedColumn->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (qsizetype i = 0; i < saved.size(); ++i)
        m_savedColumn->insertWidget(static_cast<int>(i), _savedCard(saved[i], m_savedList));
}

// A template over the element limit is refused before anything is loaded, and the dialog stays
// open for another choice. Otherwise it is loaded, the dialog closes and a notice confirms it.
// tmpl can still be read after accept(), because the card that holds it is deleted only later.
void CertificatePresetPickerDialog::_openTemplate(const CertificateTemplate& tmpl)
{
    // The success notice goes on the parent window, since this dialog is closing by the time it
    // appears.
    QWidget* context = parentWidget() ? parentWidget() : this;
    // A design stored before the element limit existed would stall the designer.
    if (const QString tooMany = CertificateStorageService::elementLimitError(tmpl); !tooMany.isEmpty()) {
        showNotice(this, QStringLiteral("Template tidak dapat dibuka: ") + tooMany, kErrorRed);
        return;
    }
    m_notifier.loadTemplate(tmpl);
    accept();
    showNotice(context, QStringLiteral("Template \"") + tmpl.name + QStringLiteral("\" dimuat ke designer."), kAccent,
               2000);
}

// A tap on a preset card and a click on its button both end here. Unlike _openTemplate, this makes
// no element limit check and shows no notice.
void CertificatePresetPickerDialog::_usePreset(const CertificatePreset& preset)
{
    m_notifier.loadPreset(preset);
    accept();
}

// tmpl is taken by value because the coroutine is suspended while a folder is picked. A reference
// to the card's copy would dangle if the cards were rebuilt or the dialog closed in the meantime.
QCoro::Task<void> CertificatePresetPickerDialog::_exportTemplate(CertificateTemplate tmpl)
{
    QPointer<CertificatePresetPickerDialog> self(this);
    try {
        // No value means no folder was chosen, which ends the export without a notice. Nothing is
        // written either if the dialog was closed during the pick.
        const std::optional<QString> folder = co_await FileDialogs::pickOutputDirectory();
        if (!folder || !self)
            co_return;
        const QString path = QDir(*folder).filePath(rules::exportFileName(tmpl.name, QStringLiteral(".cert_template")));
        // The card's own template, not the one open in the designer.
        CertificateStorageService writer;
        // The writer and tmpl live in the coroutine's own frame, so a write already started does
        // not depend on the dialog. If the dialog closes during it, only the notice is dropped.
        co_await writer.exportTemplateToFile(tmpl, path);
        if (self)
            showNotice(this, QStringLiteral("Berhasil diekspor ke ") + path);
    } catch (const VordaError& error) {
        if (self)
            showNotice(this, error.sentence(), kErrorRed);
    }
}

// open() returns at once, so the answer arrives through the button signals and not as a result
// here. The box deletes itself on close, and the returned pointer is good only until then.
QDialog* CertificatePresetPickerDialog::_confirmDelete(const CertificateTemplate& tmpl)
{
    auto* confirm = new QDialog(this);
    confirm->setObjectName(QStringLiteral("deleteConfirmDialog"));
    confirm->setAttribute(Qt::WA_DeleteOnClose);
    confirm->setWindowTitle(QStringLiteral("Hapus Template?"));
    auto* column = new QVBoxLayout(confirm);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(12);
    column->addWidget(textLabel(QStringLiteral("Hapus Template?"), 16, true, 1.0, confirm));
    QLabel* text = textLabel(QStringLiteral("Apakah Anda yakin ingin menghapus template \"") + tmpl.name
                                 + QStringLiteral("\"?"),
                             13, false, 0.85, confirm);
    text->setWordWrap(true);
    text->setFixedWidth(360);
    column->addWidget(text);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* no = new QPushButton(QStringLiteral("Batal"), confirm);
    no->setObjectName(QStringLiteral("cancelButton"));
    AppTheme::setRole(no, "text");
    connect(no, &QPushButton::clicked, confirm, &QDialog::reject);
    actions->addWidget(no);
    auto* yes = new QPushButton(QStringLiteral("Hapus"), confirm);
    yes->setObjectName(QStringLiteral("deleteButton"));
    yes->setStyleSheet(QStringLiteral("QPushButton{background:#C62828;color:white;border:none;border-radius:8px;"
                                      "padding:7px 16px;font-weight:600;}"));
    // Copied because the handler runs after this call has returned, when the tmpl reference may no
    // longer be valid.
    const QString id = tmpl.id;
    const QString name = tmpl.name;
    connect(yes, &QPushButton::clicked, this, [this, confirm, id, name] {
        confirm->accept();
        // This lambda captures nothing and takes what it needs as parameters. A coroutine copies
        // its parameters into its frame, but captures stay in the lambda object, here a temporary
        // that is gone while the delete is still waiting. The notifier is a plain pointer and has
        // to outlive the delete. Only a failure shows a notice.
        [](QPointer<CertificatePresetPickerDialog> self, CertificateNotifier* notifier, QString id,
           QString name) -> QCoro::Task<void> {
            const bool deleted = co_await notifier->deleteSavedTemplate(id);
            if (self && !deleted)
                showNotice(self, QStringLiteral("Gagal menghapus template \"") + name + u'"', kErrorRed);
        }(QPointer<CertificatePresetPickerDialog>(this), &m_notifier, id, name);
    });
    actions->addWidget(yes);
    column->addLayout(actions);
    confirm->open();
    return confirm;
}

// Errors arrive in two ways: the file picker throws VordaError, caught below, while a failed
// import comes back as text in outcome.error. The dialog closes only on success, so after a
// failure the user can try another file.
QCoro::Task<void> CertificatePresetPickerDialog::_importFile()
{
    QPointer<CertificatePresetPickerDialog> self(this);
    QStringList files;
    try {
        // The shared_ptr is kept in the coroutine's frame and holds the backend alive while its
        // dialog is open. Without a backend the list stays empty and the check below ends the
        // import quietly.
        if (std::shared_ptr<DialogBackend> backend = FileDialogs::dialogBackend())
            files = co_await backend->openFiles(importTitle(), importFilters());
    } catch (const VordaError& error) {
        if (self)
            showNotice(this, error.sentence(), kErrorRed);
        co_return;
    }
    // self is tested first because m_notifier is reached through this, which may be gone after the
    // wait. Only the first file of the list is imported.
    if (!self || files.isEmpty() || files.first().isEmpty())
        co_return;
    const CertificateStorageService::ImportOutcome outcome = co_await m_notifier.importTemplateFile(files.first());
    if (!self)
        co_return;
    if (outcome.tmpl) {
        QWidget* context = parentWidget() ? parentWidget() : this;
        accept();
        showNotice(context, QStringLiteral("Template berhasil diimpor dan dibuka!"), kAccent, 4000);
    } else {
        showNotice(this, outcome.error, kErrorRed, 4000);
    }
}

} // namespace vorda
