/*
 * Builds and refreshes the property panel for one certificate element, with lettered sections
 * chosen by the element's type. The constructors build the widgets with blank captions, and
 * render() then fills in captions and values from the notifier's state. User input goes the other
 * way: a control's callback sends a set of changes through _update, which applies them to the
 * element looked up by m_id and hands the result to the notifier. Text and number fields go
 * through _typed first, so that a run of keystrokes is bracketed by beginTyping and endTyping.
 * Member pointers of sections that were not built must stay null, because render() and
 * setElementId use them to tell which sections exist. The file and folder dialogs are coroutines
 * that can outlive the editor, so they guard their way back to it.
 */
#include "features/certificate/presentation/widgets/designer/certificate_element_properties.h"

#include <algorithm>
#include <cmath>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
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
#include "features/certificate/providers/certificate_provider.h"

namespace vorda {

namespace rules = certificate_panels;

namespace {

// The style sheets below also spell this green out as #107C41, and kErrorRed as #C62828, so a
// change of shade has to be made in both places.
const QColor kAccent(0x10, 0x7C, 0x41);
const QColor kErrorRed(0xC6, 0x28, 0x28);
// Tints the background and border of the photo status card when the photo was not found;
// kDeepAmber colours that card's icon and status line.
const QColor kAmber(0xE6, 0x9A, 0x00);
const QColor kDeepAmber(0x9A, 0x5B, 0x00);

QString rgba(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color.name(QColor::HexArgb);
}

// The button starts without text; the caller or render() sets it. The icon is drawn in the theme
// colour that holds at this moment, and the object name is what style rules and lookups can
// address.
QPushButton* outlinedButton(StudioIcon icon, const char* objectName, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setIcon(studioIcon(icon, AppTheme::colors().onSurface));
    button->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(button, "outlined");
    return button;
}

// The px argument sets the font size of the caption, 10 under the photo controls and 11 in the
// image and signature sections. The parent owns the button.
QPushButton* redTextButton(const char* objectName, QWidget* parent, int px)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setIcon(studioIcon(StudioIcon::close, kErrorRed));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton{color:#C62828;background:transparent;border:none;font-size:%1px;"
                                         "padding:2px 4px;text-align:left;}")
                              .arg(px));
    return button;
}

// A line one pixel high that _section puts above the typography and geometry sections.
QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("sectionDivider"));
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(rgba(AppTheme::colors().outline, 0.6)));
    return line;
}

} // namespace

// The families offered in the font list, in display order. An element may use another one;
// render() then puts that family in front of these.
const QStringList CertificateElementEditor::kFontFamilies{
    QStringLiteral("Montserrat"), QStringLiteral("Roboto"),    QStringLiteral("Playfair Display"),
    QStringLiteral("Cinzel"),     QStringLiteral("Open Sans"), QStringLiteral("Lato"),
    QStringLiteral("Merriweather"), QStringLiteral("Times New Roman")};

// Hex values without a leading #, the same form that is written to the element's colorHex when a
// swatch is clicked. render() compares them without regard to case.
const QStringList CertificateElementEditor::kTextColors{
    QStringLiteral("000000"), QStringLiteral("1A1A1A"), QStringLiteral("107C41"), QStringLiteral("1B365D"),
    QStringLiteral("0D47A1"), QStringLiteral("C5A059"), QStringLiteral("B8860B"), QStringLiteral("800020"),
    QStringLiteral("4A4A4A"), QStringLiteral("FFFFFF")};

// The element's type is read once, here, and decides which sections are built. An id that matches
// no element falls back to the text layout, and render() then leaves the fields blank until
// setElementId names an existing element.
CertificateElementEditor::CertificateElementEditor(ProviderScope& scope, QString elementId, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_notifier(certificateProvider(scope))
    , m_id(std::move(elementId))
{
    const std::optional<CertificateElement> e = _element();
    m_type = e ? e->type : CertificateElementType::text;
    _build();
}

// Builds the sections for a type before any element is chosen. The element comes later through
// setElementId, which should be given one of this same type.
CertificateElementEditor::CertificateElementEditor(ProviderScope& scope, CertificateElementType type, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_notifier(certificateProvider(scope))
    , m_type(type)
{
    _build();
}

// The order of the calls is the order on screen. Geometry comes last for every type, and the
// stretch after it keeps the sections at the top when the panel is taller than they are. render()
// must run after all of them, since it fills the labels that the build steps leave empty.
void CertificateElementEditor::_build()
{
    setObjectName(QStringLiteral("elementEditor"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(14);
    switch (m_type) {
    case CertificateElementType::text:
        _buildText(false);
        _buildTypography();
        break;
    case CertificateElementType::variable:
        _buildVariable();
        _buildTypography();
        break;
    case CertificateElementType::image:
        _buildImage();
        break;
    case CertificateElementType::imageVariable:
        _buildPhoto();
        break;
    case CertificateElementType::signature:
        // The signature's text and its picture are edited side by side, so this type gets the
        // sections A, F, G and H.
        _buildText(true);
        _buildSignatureImage();
        _buildTypography();
        break;
    case CertificateElementType::qrCode:
        _buildQr();
        break;
    }
    _buildGeometry();
    m_column->addStretch(1);
    render();
}

// Reads back the letters stored by _section, in build order. A QR element gives C and H, a
// variable gives B, G and H.
QStringList CertificateElementEditor::sections() const
{
    QStringList letters;
    for (QWidget* s : m_sections)
        letters.append(s->property("section").toString());
    return letters;
}

// Searches the current template each time and returns a copy, so changing the result does not
// change the state; edits have to go through _update. The result is empty once the element has
// been removed, and callers must expect that even inside a click handler.
std::optional<CertificateElement> CertificateElementEditor::_element() const
{
    for (const CertificateElement& e : m_notifier.state().template_.elements)
        if (e.id == m_id)
            return e;
    return std::nullopt;
}

// The key joins element and field, such as "<id>/text" or "<id>/geometry2", so typing in one field
// is told apart from typing in another. m_typing is raised just around the update, because _update
// would otherwise end the typing that was begun one line earlier.
void CertificateElementEditor::_typed(const QString& field, CertificateElement::Changes changes)
{
    m_notifier.beginTyping(m_id + u'/' + field);
    m_typing = true;
    _update(std::move(changes));
    m_typing = false;
}

// Installed on the text and number editors. Leaving a field closes the typing run, so returning to
// it later starts a new one. The event is passed on to the base class, so the editor still handles
// its own loss of focus.
bool CertificateElementEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut)
        m_notifier.endTyping();
    return QWidget::eventFilter(watched, event);
}

void CertificateElementEditor::_update(CertificateElement::Changes changes)
{
    // Any other control of the editor is an action of its own, not part of the typing.
    if (!m_typing)
        m_notifier.endTyping();
    // The changes are laid over the element as it stands now, not over a copy kept from an earlier
    // render, so edits made elsewhere in the meantime are kept. If the element no longer exists,
    // the change is dropped.
    if (const std::optional<CertificateElement> e = _element())
        m_notifier.updateElement(e->copyWith(std::move(changes)));
}

// Creates the section's widget and its vertical layout before any content is added; _label and the
// casts to QVBoxLayout elsewhere depend on that layout being there.
QWidget* CertificateElementEditor::_section(const char* letter)
{
    // Only G and H get a line above them, and only when something stands before them. A text
    // element is laid out as A, line, G, line, H, and a picture as E, line, H.
    if (!m_sections.isEmpty() && (*letter == 'G' || *letter == 'H'))
        m_column->addWidget(divider(this));
    auto* section = new QWidget(this);
    section->setObjectName(QStringLiteral("section") + QLatin1String(letter));
    section->setProperty("section", QLatin1String(letter));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_sections.append(section);
    m_column->addWidget(section);
    return section;
}

// Adds itself to the parent's layout, so the parent must already have one, and the place of the
// call decides the label's place in the section. Plain text format keeps characters such as < from
// being read as markup.
QLabel* CertificateElementEditor::_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("sectionLabel"));
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(11);
    f.setWeight(QFont::Bold);
    label->setFont(f);
    parent->layout()->addWidget(label);
    return label;
}

// The text is stored exactly as typed, with its spaces. The "text-" prefix of the field key is
// repeated in setElementId and has to stay the same in both places.
void CertificateElementEditor::_buildText(bool signature)
{
    QWidget* s = _section("A");
    m_textLabel = _label(QString(), s);
    m_textField = new CertificatePropertyTextField(QStringLiteral("text-") + m_id, signature ? 2 : 3, false,
                                                   [this](const QString& text) { _typed(QStringLiteral("text"), {.text = text}); }, s);
    m_textField->editor()->installEventFilter(this);
    s->layout()->addWidget(m_textField);
}

// One input writes two properties: the name, trimmed, and the element's text, which wraps the raw
// input in braces. Typing " Nama " stores the variable "Nama" and the text "{ Nama }". The braces
// given to setAffixes are not part of the input, which is why the callback adds its own.
void CertificateElementEditor::_buildVariable()
{
    QWidget* s = _section("B");
    m_variableLabel = _label(QString(), s);
    m_variableField = new CertificatePropertyTextField(
        QStringLiteral("var-") + m_id, 1, true,
        [this](const QString& input) {
            _typed(QStringLiteral("variable"), {.text = u'{' + input + u'}', .variableName = input.trimmed()});
        },
        s);
    m_variableField->setAffixes(QStringLiteral("{ "), QStringLiteral(" }"));
    m_variableField->editor()->installEventFilter(this);
    s->layout()->addWidget(m_variableField);
}

// Offers three ways to set the pattern: typing it, adding a variable with a chip, or replacing it
// whole with a preset. The preview card below shows what the pattern gives for the current preview
// row.
void CertificateElementEditor::_buildQr()
{
    QWidget* s = _section("C");
    m_qrLabel = _label(QString(), s);
    m_qrField = new CertificatePropertyTextField(QStringLiteral("qr-") + m_id, 1, true,
                                                 [this](const QString& input) { _typed(QStringLiteral("qr"), {.qrPattern = input.trimmed()}); }, s);
    m_qrField->setHint(rules::verificationPresetPattern());
    m_qrField->editor()->installEventFilter(this);
    s->layout()->addWidget(m_qrField);
    m_insertCaption = new QLabel(s);
    m_insertCaption->setStyleSheet(QStringLiteral("font-size:10px;font-weight:600;color:%1;")
                                       .arg(rgba(AppTheme::colors().onSurface, 0.7)));
    s->layout()->addWidget(m_insertCaption);
    m_qrChips = new QWidget(s);
    m_qrChips->setObjectName(QStringLiteral("qrVariableChips"));
    // Constructing the layout with the widget as parent also installs it, so render() can reach it
    // through layout() when it adds the chips.
    new FlowLayout(m_qrChips, 4);
    m_qrChips->layout()->setContentsMargins(0, 0, 0, 0);
    s->layout()->addWidget(m_qrChips);
    auto* presets = new QWidget(s);
    presets->setObjectName(QStringLiteral("qrPatternPresets"));
    auto* flow = new FlowLayout(presets, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString& pattern : {rules::verificationPresetPattern(), QStringLiteral("{Nomor_Sertifikat}")}) {
        // A push button reads & in its text as a shortcut mark, so the caption goes through
        // mnemonicSafe. The click below sends the untouched pattern.
        auto* chip = new QPushButton(mnemonicSafe(pattern), presets);
        chip->setObjectName(QStringLiteral("qrPresetChip"));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(QStringLiteral("QPushButton{font-size:9px;border:1px solid %1;border-radius:8px;"
                                           "padding:2px 8px;background:transparent;color:%2;}")
                                .arg(rgba(AppTheme::colors().outline, 1.0), rgba(AppTheme::colors().onSurface, 0.8)));
        // A preset overwrites the existing pattern, unlike the variable chips, which append to it.
        // The pattern is captured by value because the loop's list is gone by the time of a click.
        connect(chip, &QPushButton::clicked, this, [this, pattern] { _update({.qrPattern = pattern}); });
        flow->addWidget(chip);
    }
    s->layout()->addWidget(presets);
    auto* card = new QFrame(s);
    card->setObjectName(QStringLiteral("qrPreviewCard"));
    card->setStyleSheet(QStringLiteral("QFrame#qrPreviewCard{background:%1;border:1px solid %2;border-radius:8px;}")
                            .arg(rgba(kAccent, 0.07), rgba(kAccent, 0.6)));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(10, 8, 10, 8);
    cardColumn->setSpacing(4);
    auto* captionRow = new QHBoxLayout;
    captionRow->setSpacing(6);
    auto* icon = new QLabel(card);
    icon->setPixmap(studioPixmap(StudioIcon::qr, kAccent, 12));
    captionRow->addWidget(icon);
    m_qrPreviewCaption = new QLabel(card);
    m_qrPreviewCaption->setStyleSheet(QStringLiteral("font-size:10px;font-weight:bold;color:#107C41;background:transparent;"));
    captionRow->addWidget(m_qrPreviewCaption, 1);
    cardColumn->addLayout(captionRow);
    m_qrPreview = new QLabel(card);
    m_qrPreview->setObjectName(QStringLiteral("qrPreviewText"));
    // The preview can hold values from the data row. Without this format QLabel would guess
    // whether the string is rich text and could swallow parts that look like tags.
    m_qrPreview->setTextFormat(Qt::PlainText);
    m_qrPreview->setWordWrap(true);
    m_qrPreview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_qrPreview->setStyleSheet(QStringLiteral("font-family:monospace;font-size:11px;font-weight:500;background:transparent;"));
    cardColumn->addWidget(m_qrPreview);
    s->layout()->addWidget(card);
}

// Covers the column that names the photo, the folder to look in, the fit, the spare picture and a
// status card. Unlike the variable section, its field writes variableName alone and leaves the
// element's text as it is.
void CertificateElementEditor::_buildPhoto()
{
    QWidget* s = _section("D");
    m_photoLabel = _label(QString(), s);
    m_photoField = new CertificatePropertyTextField(
        QStringLiteral("imgvar-") + m_id, 1, true,
        [this](const QString& input) { _typed(QStringLiteral("photo"), {.variableName = input.trimmed()}); }, s);
    m_photoField->setAffixes(QStringLiteral("{ "), QStringLiteral(" }"));
    m_photoField->setHint(QStringLiteral("Foto / KolomG"));
    m_photoField->editor()->installEventFilter(this);
    s->layout()->addWidget(m_photoField);
    m_photoChips = new QWidget(s);
    m_photoChips->setObjectName(QStringLiteral("photoNameChips"));
    new FlowLayout(m_photoChips, 4);
    m_photoChips->layout()->setContentsMargins(0, 0, 0, 0);
    s->layout()->addWidget(m_photoChips);
    m_photoDirLabel = _label(QString(), s);
    auto* hint = new QLabel(QStringLiteral("Jika kolom Excel hanya memuat nama file (cth: kelvaro.png), foto dicari di folder ini."), s);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("font-size:10px;color:%1;").arg(rgba(AppTheme::colors().onSurface, 0.7)));
    s->layout()->addWidget(hint);
    auto* box = new QFrame(s);
    box->setObjectName(QStringLiteral("folderBox"));
    box->setStyleSheet(QStringLiteral("QFrame#folderBox{background:%1;border:1px solid %2;border-radius:8px;}")
                           .arg(rgba(AppTheme::colors().onSurface, 0.04), rgba(AppTheme::colors().outline, 1.0)));
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(10, 8, 10, 8);
    m_folderText = new QLabel(box);
    m_folderText->setObjectName(QStringLiteral("folderText"));
    m_folderText->setTextFormat(Qt::PlainText);
    m_folderText->setWordWrap(true);
    m_folderText->setStyleSheet(QStringLiteral("font-size:11px;font-weight:500;background:transparent;"));
    boxColumn->addWidget(m_folderText);
    auto* boxRow = new QHBoxLayout;
    m_folderButton = outlinedButton(StudioIcon::folder, "chooseFolderButton", box);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on after its
    // Task object is gone. The coroutine must therefore look after its own lifetime checks.
    connect(m_folderButton, &QPushButton::clicked, this, [this] { _pickFolder(); });
    boxRow->addWidget(m_folderButton);
    m_folderReset = new QToolButton(box);
    m_folderReset->setObjectName(QStringLiteral("resetFolderButton"));
    m_folderReset->setToolTip(QStringLiteral("Reset ke Folder Excel"));
    m_folderReset->setIcon(studioIcon(StudioIcon::refresh, AppTheme::colors().onSurface));
    m_folderReset->setAutoRaise(true);
    // Removing the folder needs a flag of its own, because other controls also send changes with
    // imageDirectory unset and must not clear it by doing so.
    connect(m_folderReset, &QToolButton::clicked, this, [this] { _update({.clearImageDirectory = true}); });
    boxRow->addWidget(m_folderReset);
    boxRow->addStretch(1);
    boxColumn->addLayout(boxRow);
    s->layout()->addWidget(box);
    m_fitLabel = _label(QString(), s);
    m_fit = _fitCombo(s);
    m_fallbackLabel = _label(QString(), s);
    m_pickImage = outlinedButton(StudioIcon::upload, "pickImageButton", s);
    connect(m_pickImage, &QPushButton::clicked, this, [this] { _pickImage(); });
    s->layout()->addWidget(m_pickImage);
    m_clearImage = redTextButton("clearImageButton", s, 10);
    m_clearImage->setText(QStringLiteral("Hapus Gambar Cadangan"));
    connect(m_clearImage, &QPushButton::clicked, this, [this] { _update({.clearImage = true}); });
    s->layout()->addWidget(m_clearImage);
    m_statusCard = new QFrame(s);
    m_statusCard->setObjectName(QStringLiteral("photoStatusCard"));
    auto* cardRow = new QHBoxLayout(m_statusCard);
    cardRow->setContentsMargins(10, 8, 10, 8);
    cardRow->setSpacing(8);
    m_statusIcon = new QLabel(m_statusCard);
    cardRow->addWidget(m_statusIcon, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    m_statusTitle = new QLabel(m_statusCard);
    m_statusTitle->setObjectName(QStringLiteral("photoStatusTitle"));
    m_statusTitle->setTextFormat(Qt::PlainText);
    m_statusTitle->setWordWrap(true);
    m_statusText = new QLabel(m_statusCard);
    m_statusText->setObjectName(QStringLiteral("photoStatusText"));
    m_statusText->setTextFormat(Qt::PlainText);
    m_statusText->setWordWrap(true);
    lines->addWidget(m_statusTitle);
    lines->addWidget(m_statusText);
    cardRow->addLayout(lines, 1);
    s->layout()->addWidget(m_statusCard);
    m_switchType = outlinedButton(StudioIcon::swap, "switchTypeButton", s);
    m_switchType->setText(QStringLiteral("Ubah ke Logo / Gambar Statis"));
    // Sends just the new type, so the column name stays in the element and is still there if the
    // user switches back to a dynamic photo.
    connect(m_switchType, &QPushButton::clicked, this, [this] { _update({.type = CertificateElementType::image}); });
    s->layout()->addWidget(m_switchType);
}

// m_pickImage, m_clearImage and m_switchType are shared with the photo section. That works because
// an editor builds one of the two, never both; render() picks the caption by type.
void CertificateElementEditor::_buildImage()
{
    QWidget* s = _section("E");
    m_pickImage = outlinedButton(StudioIcon::upload, "pickImageButton", s);
    m_pickImage->setMinimumHeight(38);
    connect(m_pickImage, &QPushButton::clicked, this, [this] { _pickImage(); });
    s->layout()->addWidget(m_pickImage);
    m_clearImage = redTextButton("clearImageButton", s, 11);
    m_clearImage->setText(QStringLiteral("Hapus Gambar Terpasang"));
    connect(m_clearImage, &QPushButton::clicked, this, [this] { _update({.clearImage = true}); });
    s->layout()->addWidget(m_clearImage);
    m_fitLabel = _label(QString(), s);
    m_fit = _fitCombo(s);
    m_switchType = outlinedButton(StudioIcon::swap, "switchTypeButton", s);
    m_switchType->setText(QStringLiteral("Ubah ke Foto Dinamis (Excel)"));
    // A photo element needs a column name to look up, so an empty one becomes "Foto" on the
    // switch. A name left from earlier, such as "KolomG", is kept.
    connect(m_switchType, &QPushButton::clicked, this, [this] {
        const std::optional<CertificateElement> e = _element();
        if (e)
            _update({.type = CertificateElementType::imageVariable,
                     .variableName = e->variableName.isEmpty() ? QStringLiteral("Foto") : e->variableName});
    });
    s->layout()->addWidget(m_switchType);
}

// Has no fit list and no type switch, so m_fit stays unset for signatures and render() has to test
// it before use.
void CertificateElementEditor::_buildSignatureImage()
{
    QWidget* s = _section("F");
    m_pickImage = outlinedButton(StudioIcon::upload, "pickImageButton", s);
    m_pickImage->setMinimumHeight(38);
    connect(m_pickImage, &QPushButton::clicked, this, [this] { _pickImage(); });
    s->layout()->addWidget(m_pickImage);
    m_clearImage = redTextButton("clearImageButton", s, 11);
    m_clearImage->setText(QStringLiteral("Hapus Gambar Terpasang"));
    connect(m_clearImage, &QPushButton::clicked, this, [this] { _update({.clearImage = true}); });
    s->layout()->addWidget(m_clearImage);
}

// The stored value lives in the item data and the visible text is filled in by _renderFit, so
// changing the language does not affect what is saved. The activated signal comes from a user's
// choice, not from setCurrentIndex; choosing the second entry sends "cover".
QComboBox* CertificateElementEditor::_fitCombo(QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("imageFitCombo"));
    for (const char* fit : {"contain", "cover", "fill"})
        combo->addItem(QString(), QLatin1String(fit));
    connect(combo, &QComboBox::activated, this,
            [this, combo](int index) { _update({.imageFit = combo->itemData(index).toString()}); });
    parent->layout()->addWidget(combo);
    return combo;
}

void CertificateElementEditor::_buildTypography()
{
    QWidget* s = _section("G");
    m_fontLabel = _label(QString(), s);
    m_font = new QComboBox(s);
    m_font->setObjectName(QStringLiteral("fontCombo"));
    // Listens to activated rather than currentIndexChanged, so refilling the list in render() does
    // not count as choosing a font.
    connect(m_font, &QComboBox::activated, this,
            [this](int index) { _update({.fontFamily = m_font->itemText(index)}); });
    s->layout()->addWidget(m_font);
    auto* sizeRow = new QHBoxLayout;
    m_sizeLabel = new QLabel(s);
    m_sizeLabel->setStyleSheet(QStringLiteral("font-size:11px;font-weight:bold;"));
    sizeRow->addWidget(m_sizeLabel);
    sizeRow->addStretch(1);
    m_sizeText = new QLabel(s);
    m_sizeText->setObjectName(QStringLiteral("fontSizeText"));
    m_sizeText->setStyleSheet(QStringLiteral("font-size:11px;font-weight:bold;"));
    sizeRow->addWidget(m_sizeText);
    // QWidget::layout() returns a plain QLayout, which has no addLayout. The cast holds because
    // _section gives every section a QVBoxLayout.
    static_cast<QVBoxLayout*>(s->layout())->addLayout(sizeRow);
    m_size = new QSlider(Qt::Horizontal, s);
    m_size->setObjectName(QStringLiteral("fontSizeSlider"));
    // render() clamps to the same 8 and 72 before it moves the handle, so the two ranges must be
    // changed together.
    m_size->setRange(8, 72);
    m_size->setSingleStep(1);
    m_size->setPageStep(4);
    m_size->setStyleSheet(QStringLiteral("QSlider::sub-page:horizontal{background:#107C41;border-radius:2px;}"
                                         "QSlider::groove:horizontal{height:4px;background:%1;border-radius:2px;}"
                                         "QSlider::handle:horizontal{background:#107C41;width:14px;margin:-5px 0;"
                                         "border-radius:7px;}")
                              .arg(rgba(AppTheme::colors().onSurface, 0.15)));
    // valueChanged fires for the mouse, the keyboard and also for setValue in code. render()
    // therefore has to block the slider's signals when it moves the handle, or showing an element
    // would edit it.
    connect(m_size, &QSlider::valueChanged, this, [this](int value) { _update({.fontSize = double(value)}); });
    // One drag of the handle is one undo step.
    connect(m_size, &QSlider::sliderPressed, this, [this] { m_notifier.beginGesture(); });
    connect(m_size, &QSlider::sliderReleased, this, [this] { m_notifier.endGesture(); });
    s->layout()->addWidget(m_size);

    auto* styleRow = new QHBoxLayout;
    styleRow->setSpacing(8);
    const QString segment = QStringLiteral(
        "QToolButton{border:1px solid %1;padding:4px 8px;background:transparent;}"
        "QToolButton:checked{background:%2;border-color:#107C41;}")
                                .arg(rgba(AppTheme::colors().outline, 1.0), rgba(kAccent, 0.18));
    auto* styles = new QFrame(s);
    auto* stylesRow = new QHBoxLayout(styles);
    stylesRow->setContentsMargins(0, 0, 0, 0);
    stylesRow->setSpacing(0);
    m_bold = new QToolButton(styles);
    m_bold->setObjectName(QStringLiteral("boldButton"));
    m_italic = new QToolButton(styles);
    m_italic->setObjectName(QStringLiteral("italicButton"));
    for (QToolButton* b : {m_bold, m_italic}) {
        b->setCheckable(true);
        b->setStyleSheet(segment);
        b->setCursor(Qt::PointingHandCursor);
        stylesRow->addWidget(b);
        // The comparison is made here, while b is the current button, and the handler captures its
        // plain result.
        const bool bold = b == m_bold;
        connect(b, &QToolButton::clicked, this, [this, bold] {
            const std::optional<CertificateElement> e = _element();
            if (!e)
                return;
            // The next style is worked out from the element's stored flags, not from the buttons'
            // checked state, which Qt has already flipped by the time of the click. Both flags are
            // sent because pressStyle returns them as a pair.
            const rules::TextStyle next = rules::pressStyle({e->isBold, e->isItalic}, bold);
            _update({.isBold = next.bold, .isItalic = next.italic});
        });
    }
    m_bold->setIcon(studioIcon(StudioIcon::bold, AppTheme::colors().onSurface));
    m_italic->setIcon(studioIcon(StudioIcon::italic, AppTheme::colors().onSurface));
    styleRow->addWidget(styles);
    auto* aligns = new QFrame(s);
    auto* alignsRow = new QHBoxLayout(aligns);
    alignsRow->setContentsMargins(0, 0, 0, 0);
    alignsRow->setSpacing(0);
    m_align = new QButtonGroup(this);
    m_align->setExclusive(true);
    const StudioIcon alignIcons[] = {StudioIcon::alignLeft, StudioIcon::alignCenter, StudioIcon::alignRight};
    const char* alignNames[] = {"alignLeftButton", "alignCenterButton", "alignRightButton"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QToolButton(aligns);
        b->setObjectName(QLatin1String(alignNames[i]));
        b->setCheckable(true);
        b->setStyleSheet(segment);
        b->setIcon(studioIcon(alignIcons[i], AppTheme::colors().onSurface));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setCursor(Qt::PointingHandCursor);
        // The button's index is its id, and the id is cast straight to CertificateTextAlign on a
        // click and back again in render(). The order of the two arrays above must therefore match
        // the enum's values: the second button, centre, has id 1.
        m_align->addButton(b, i);
        alignsRow->addWidget(b);
    }
    connect(m_align, &QButtonGroup::idClicked, this,
            [this](int id) { _update({.textAlign = static_cast<CertificateTextAlign>(id)}); });
    styleRow->addWidget(aligns, 1);
    static_cast<QVBoxLayout*>(s->layout())->addLayout(styleRow);

    auto* shrinkRow = new QHBoxLayout;
    auto* shrinkText = new QVBoxLayout;
    shrinkText->setSpacing(0);
    m_autoShrinkTitle = new QLabel(s);
    m_autoShrinkTitle->setStyleSheet(QStringLiteral("font-size:12px;"));
    shrinkText->addWidget(m_autoShrinkTitle);
    auto* subtitle = new QLabel(QStringLiteral("Kecilkan font jika nama terlalu panjang"), s);
    subtitle->setStyleSheet(QStringLiteral("font-size:10px;color:%1;").arg(rgba(AppTheme::colors().onSurface, 0.6)));
    shrinkText->addWidget(subtitle);
    shrinkRow->addLayout(shrinkText, 1);
    m_autoShrink = new QCheckBox(s);
    m_autoShrink->setObjectName(QStringLiteral("autoShrinkSwitch"));
    m_autoShrink->setStyleSheet(QStringLiteral("QCheckBox::indicator:checked{background:#107C41;border:1px solid #107C41;"
                                               "border-radius:3px;}"));
    // Uses clicked, which setChecked does not emit, so render() can set the box without writing to
    // the element.
    connect(m_autoShrink, &QCheckBox::clicked, this, [this](bool on) { _update({.autoShrink = on}); });
    shrinkRow->addWidget(m_autoShrink);
    static_cast<QVBoxLayout*>(s->layout())->addLayout(shrinkRow);

    m_colorLabel = _label(QString(), s);
    auto* swatches = new QWidget(s);
    swatches->setObjectName(QStringLiteral("textColorSwatches"));
    auto* flow = new FlowLayout(swatches, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString& hex : kTextColors) {
        auto* swatch = new CertificateColorSwatch(hex, 24, swatches);
        // The swatch's hex goes to the element as it stands in the list. The swatches are also
        // kept in m_colors so that render() can move the mark without building them again.
        connect(swatch, &QAbstractButton::clicked, this, [this, hex] { _update({.colorHex = hex}); });
        flow->addWidget(swatch);
        m_colors.append(swatch);
    }
    s->layout()->addWidget(swatches);
}

void CertificateElementEditor::_buildGeometry()
{
    QWidget* s = _section("H");
    m_geometryLabel = _label(QString(), s);
    const char* labels[] = {"X", "Y", "W", "H"};
    QHBoxLayout* row = nullptr;
    for (int i = 0; i < 4; ++i) {
        // Starts a new row at index 0 and 2, which puts X and Y on the first line and W and H on
        // the second.
        if (i % 2 == 0) {
            row = new QHBoxLayout;
            row->setSpacing(10);
            static_cast<QVBoxLayout*>(s->layout())->addLayout(row);
        }
        m_fields[i] = new CertificateNumberField(
            QLatin1String(labels[i]),
            [this, i](double mm) {
                // The chained condition selects one member of the changes to assign to, so the
                // other three stay unset and are not touched. For i = 2 the value goes to the
                // width and the typing key is "geometry2". The index order here must match the
                // value arrays in setElementId and render().
                CertificateElement::Changes c;
                (i == 0 ? c.x : i == 1 ? c.y : i == 2 ? c.width : c.height) = mm;
                _typed(QStringLiteral("geometry%1").arg(i), std::move(c));
            },
            s);
        m_fields[i]->edit()->installEventFilter(this);
        row->addWidget(m_fields[i], 1);
    }
    auto* centre = new QHBoxLayout;
    centre->setSpacing(10);
    m_centreH = outlinedButton(StudioIcon::centreH, "centreHorizontalButton", s);
    m_centreH->setText(QStringLiteral("Rata Tengah"));
    m_centreV = outlinedButton(StudioIcon::centreV, "centreVerticalButton", s);
    m_centreV->setText(QStringLiteral("Tengah Vertikal"));
    for (QPushButton* b : {m_centreH, m_centreV}) {
        b->setStyleSheet(QStringLiteral("font-size:10px;"));
        const bool horizontal = b == m_centreH;
        connect(b, &QPushButton::clicked, this, [this, horizontal] {
            const std::optional<CertificateElement> e = _element();
            if (!e)
                return;
            // Element and page are read at the time of the click, so the result follows the latest
            // size and page settings. One axis is changed, x for the horizontal button and y for
            // the vertical one.
            const double v = rules::centredPosition(*e, m_notifier.state().template_.pageConfig, horizontal);
            _update(horizontal ? CertificateElement::Changes{.x = v} : CertificateElement::Changes{.y = v});
        });
        centre->addWidget(b, 1);
    }
    static_cast<QVBoxLayout*>(s->layout())->addLayout(centre);
}

// The photo section has its own wording in two languages, while the picture section takes its
// texts from AppStrings.
void CertificateElementEditor::_renderFit(QComboBox* combo, const CertificateElement& e, bool english)
{
    const AppStrings& s = languageProvider(m_scope).state().strings;
    const bool photo = m_type == CertificateElementType::imageVariable;
    // The texts are assigned by position, so they must keep the order in which _fitCombo added its
    // entries: contain, cover, fill.
    const QString texts[3] = {
        photo ? (english ? QStringLiteral("Maintain Ratio (Contain)") : QStringLiteral("Proporsional (Contain)"))
              : s.imageFitContain(),
        photo ? (english ? QStringLiteral("Cover & Crop") : QStringLiteral("Penuhi Kotak (Cover)")) : s.imageFitCover(),
        photo ? (english ? QStringLiteral("Stretch Fill") : QStringLiteral("Tarik Penuh (Fill)")) : s.imageFitFill()};
    for (int i = 0; i < 3; ++i)
        combo->setItemText(i, texts[i]);
    const QSignalBlocker block(combo);
    // The entry is found by its stored value, not by its text. findData returns -1 for a value
    // outside the three, which leaves the list with nothing selected.
    combo->setCurrentIndex(combo->findData(rules::shownImageFit(e.imageFit)));
}

// Points the existing widgets at another element instead of building new ones. The sections are
// not rebuilt, so the new element should have the type the editor was made for. Repeating the
// current id is just a refresh.
void CertificateElementEditor::setElementId(const QString& elementId)
{
    if (elementId == m_id) {
        render();
        return;
    }
    // Must come before m_id changes, so that typing begun on the old element is closed and does
    // not run on into the new one.
    m_notifier.endTyping();
    m_id = elementId;
    const std::optional<CertificateElement> found = _element();
    // Resets the fields with the new element's key and values. The field callbacks read m_id when
    // they run, so input made after this point goes to the new element. If the id is unknown, the
    // fields keep what they showed.
    if (found) {
        if (m_textField)
            m_textField->reset(QStringLiteral("text-") + m_id, found->text);
        if (m_variableField)
            m_variableField->reset(QStringLiteral("var-") + m_id, found->variableName);
        if (m_qrField)
            m_qrField->reset(QStringLiteral("qr-") + m_id, found->qrPattern);
        if (m_photoField)
            m_photoField->reset(QStringLiteral("imgvar-") + m_id, found->variableName);
        const double values[4] = {found->x, found->y, found->width, found->height};
        for (int i = 0; i < 4; ++i)
            m_fields[i]->reset(values[i]);
    }
    render();
}

// Copies the state into the widgets and can be called as often as needed. It must not write back,
// so signals that also fire on changes in code are blocked along the way. When the element is gone
// it returns at once and leaves the panel as it was.
void CertificateElementEditor::render()
{
    const std::optional<CertificateElement> found = _element();
    if (!found)
        return;
    const CertificateElement& e = *found;
    const CertificateDesignerState& state = m_notifier.state();
    const AppStrings& s = languageProvider(m_scope).state().strings;
    const bool english = s.language == AppLanguage::en;
    const CertificateRowValues row = m_notifier.getCurrentPreviewRowData();
    // Columns are offered as names only while a sheet is selected; without one, the suggestions
    // come from the template alone.
    const QStringList names = rules::suggestedVariableNames(
        state.template_, state.selectedSheetRef ? m_notifier.columnList() : QStringList());
    // Either source counts as a picture, so the clear button also appears for an element that
    // carries bytes without a path.
    const bool hasImage = e.imagePath.has_value() || e.imageBytes.has_value();

    if (m_textField) {
        m_textLabel->setText(s.textLabel());
        m_textField->setValue(e.text);
    }
    if (m_variableField) {
        m_variableLabel->setText(s.variableBinding());
        m_variableField->setValue(e.variableName);
    }
    // Chips follow the suggested names; rebuilt only when those change.
    const auto chips = [&](QWidget* holder, int limit, bool qr) {
        // The comparison is made after the cut, so with a limit of 8 a change to the ninth name
        // rebuilds nothing. On the first run the property is unset and reads as an empty list,
        // which matches when there are no names.
        const QStringList shown = names.mid(0, limit);
        if (holder->property("names").toStringList() == shown)
            return;
        holder->setProperty("names", shown);
        // Searching for direct QWidget children leaves the layout object itself alone. The old
        // chips are hidden at once but deleted later from the event loop, so a chip whose own
        // click led to this render is not destroyed while its signal is still being handled.
        for (QWidget* old : holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            old->hide();
            old->deleteLater();
        }
        for (const QString& name : shown) {
            auto* chip = new QPushButton(mnemonicSafe(qr ? QStringLiteral("+ {") + name + u'}' : name), holder);
            chip->setObjectName(qr ? QStringLiteral("qrVariableChip") : QStringLiteral("photoNameChip"));
            chip->setCursor(Qt::PointingHandCursor);
            chip->setStyleSheet(
                qr ? QStringLiteral("QPushButton{font-size:10px;font-weight:bold;color:#107C41;background:%1;"
                                    "border:1px solid %2;border-radius:8px;padding:2px 7px;}")
                         .arg(rgba(kAccent, 0.1), rgba(kAccent, 0.3))
                   : QStringLiteral("QPushButton{font-size:10px;background:%1;border:1px solid %2;border-radius:8px;"
                                    "padding:2px 7px;color:%3;}")
                         .arg(AppTheme::current().cardColor.name(), rgba(AppTheme::colors().outline, 1.0),
                              AppTheme::colors().onSurface.name()));
            // The element is read again at the click, because the pattern may have changed since
            // the chip was made. A QR chip appends: "ID-" with the chip for Nama becomes
            // "ID-{Nama}". A photo chip replaces the column name instead.
            connect(chip, &QPushButton::clicked, this, [this, name, qr] {
                const std::optional<CertificateElement> el = _element();
                if (!el)
                    return;
                if (qr)
                    _update({.qrPattern = el->qrPattern + u'{' + name + u'}'});
                else
                    _update({.variableName = name});
            });
            holder->layout()->addWidget(chip);
            // Qt does not show a child by itself when it is added to a parent that is already
            // visible, as the panel is on later renders.
            chip->show();
        }
    };
    if (m_qrField) {
        m_qrLabel->setText(s.qrContentPattern());
        m_qrField->setValue(e.qrPattern);
        m_insertCaption->setText(s.insertVariable());
        chips(m_qrChips, 8, true);
        m_qrPreviewCaption->setText(s.qrPreviewValue());
        const QString preview = rules::qrPreviewText(e, row);
        // An empty preview is replaced by a hint, so the card does not look broken while the
        // pattern has no content.
        m_qrPreview->setText(preview.isEmpty() ? QStringLiteral("(Pola belum memuat teks/variabel)") : preview);
    }
    if (m_photoField) {
        m_photoLabel->setText(s.photoColumnVariable());
        m_photoField->setValue(e.variableName);
        chips(m_photoChips, 6, false);
        m_photoDirLabel->setText(s.photoDirectory());
        const std::optional<QString> excel = m_notifier.currentExcelDirectory();
        // The element's own folder wins if it is not empty, then the folder of the Excel file with
        // a suffix that says so, then a general text when neither is known.
        m_folderText->setText(e.imageDirectory && !e.imageDirectory->isEmpty() ? *e.imageDirectory
                              : excel ? *excel + QStringLiteral(" (Folder Excel)")
                                      : QStringLiteral("Folder Berkas Excel (Otomatis)"));
        m_folderButton->setText(english ? QStringLiteral("Choose Folder") : QStringLiteral("Pilih Folder"));
        // Tests for presence, not content: a folder stored as an empty string shows the Excel
        // folder above but can still be reset.
        m_folderReset->setVisible(e.imageDirectory.has_value());
        m_fitLabel->setText(english ? QStringLiteral("Image Fit") : QStringLiteral("Kesesuaian Gambar (Fit)"));
        m_fallbackLabel->setText(s.fallbackImage());
        m_pickImage->setText(e.imagePath ? QStringLiteral("Ganti Gambar Cadangan") : QStringLiteral("Unggah Cadangan (Opsional)"));
        // Looks the photo up for the current preview row, with the Excel folder as a possible
        // place to search. The single found flag then drives the card's tint, border, icon and
        // text colour, so these always agree.
        const rules::PhotoStatus status = rules::photoStatus(e, row, excel);
        const QColor tone = status.found ? kAccent : kAmber;
        m_statusCard->setStyleSheet(QStringLiteral("QFrame#photoStatusCard{background:%1;border:1px solid %2;border-radius:8px;}"
                                                   "QLabel{background:transparent;}")
                                        .arg(rgba(tone, 0.1), rgba(tone, status.found ? 0.3 : 0.4)));
        m_statusIcon->setPixmap(studioPixmap(status.found ? StudioIcon::check : StudioIcon::info,
                                             status.found ? kAccent : kDeepAmber, 16));
        m_statusTitle->setText(status.title);
        m_statusTitle->setStyleSheet(QStringLiteral("font-size:11px;font-weight:bold;"));
        m_statusText->setText(status.status);
        m_statusText->setStyleSheet(QStringLiteral("font-size:10px;color:%1;").arg((status.found ? kAccent : kDeepAmber).name()));
    }
    if (m_type == CertificateElementType::image) {
        m_pickImage->setText(e.imagePath ? QStringLiteral("Ganti Berkas Gambar") : QStringLiteral("Unggah Gambar (PNG/JPG)"));
        m_fitLabel->setText(s.imageFitLabel());
    } else if (m_type == CertificateElementType::signature) {
        m_pickImage->setText(e.imagePath ? QStringLiteral("Ganti Gambar Tanda Tangan")
                                         : QStringLiteral("Unggah Tanda Tangan (PNG)"));
    }
    if (m_clearImage)
        m_clearImage->setVisible(hasImage);
    if (m_fit)
        _renderFit(m_fit, e, english);
    if (m_font) {
        m_fontLabel->setText(s.fontFamily());
        // A family outside the list goes to the front, so "Arial" would give nine entries with
        // Arial first and selected. Without this, indexOf would return -1 and the list would show
        // no font at all.
        QStringList families = kFontFamilies;
        if (!families.contains(e.fontFamily))
            families.prepend(e.fontFamily);
        QStringList current;
        for (int i = 0; i < m_font->count(); ++i)
            current.append(m_font->itemText(i));
        const QSignalBlocker block(m_font);
        // Refills the list only when it differs, so an ordinary render does not throw away the
        // entries.
        if (current != families) {
            m_font->clear();
            m_font->addItems(families);
        }
        m_font->setCurrentIndex(families.indexOf(e.fontFamily));
        m_sizeLabel->setText(s.fontSize());
        m_sizeText->setText(QString::number(std::llround(e.fontSize)) + QStringLiteral(" pt"));
        {
            // Without the blocker the slider would write its rounded, clamped value back. A size
            // of 90 shows as "90 pt" with the handle at 72, and 12.5 shows as 13, while the
            // element keeps 90 and 12.5.
            const QSignalBlocker blockSize(m_size);
            m_size->setValue(static_cast<int>(std::clamp(std::round(e.fontSize), 8.0, 72.0)));
        }
        // These buttons need no blocker, because their handlers listen for clicks and setChecked
        // does not count as one.
        m_bold->setChecked(e.isBold);
        m_italic->setChecked(e.isItalic);
        m_align->button(static_cast<int>(e.textAlign))->setChecked(true);
        m_autoShrinkTitle->setText(s.autoShrink());
        m_autoShrink->setChecked(e.autoShrink);
        m_colorLabel->setText(s.textColor());
        // A colour that is not among the swatches leaves all of them unmarked.
        for (CertificateColorSwatch* swatch : m_colors)
            swatch->setMarked(swatch->colorHex().compare(e.colorHex, Qt::CaseInsensitive) == 0);
    }
    m_geometryLabel->setText(s.positionAndSize());
    // Same order as the fields built in _buildGeometry: x, y, width, height. Every type has this
    // section, so the fields are used without a null check.
    const double values[4] = {e.x, e.y, e.width, e.height};
    for (int i = 0; i < 4; ++i)
        m_fields[i]->setValue(values[i]);
}

// Applies the picked file to the element that was shown when the dialog opened, even if the editor
// has moved on to another one since.
QCoro::Task<void> CertificateElementEditor::_pickImage()
{
    // After co_await the editor may have been deleted, so everything needed later is copied into
    // locals first: the id by value and the notifier by reference. self becomes null when the
    // editor goes, and this may be used only after testing it.
    QPointer<CertificateElementEditor> self(this);
    const QString id = m_id;
    CertificateNotifier& notifier = m_notifier;
    std::optional<QString> path;
    try {
        path = co_await pickStudioFile(QString(), studioPictureFilters());
    } catch (const VordaError& error) {
        if (self)
            showNotice(this, error.sentence(), kErrorRed);
        co_return;
    }
    // Closing the dialog without a choice gives no path, and the element stays as it is.
    if (!path)
        co_return;
    // The pick still applies when the editor went away meanwhile.
    if (!notifier.setElementImageFromFile(id, *path) && self)
        showNotice(self, QStringLiteral("Gambar tidak dapat dibaca: ") + *path, kErrorRed);
}

// Unlike _pickImage, this ends in _update, which works on whatever m_id is at that moment. The id
// from the start is kept so that the folder cannot end up in a different element.
QCoro::Task<void> CertificateElementEditor::_pickFolder()
{
    QPointer<CertificateElementEditor> self(this);
    const QString id = m_id;
    // The shared pointer is held in the coroutine and keeps the backend alive while the dialog is
    // open. Without a backend the button does nothing.
    std::shared_ptr<DialogBackend> backend = FileDialogs::dialogBackend();
    if (!backend)
        co_return;
    std::optional<QString> folder;
    try {
        folder = co_await backend->chooseFolder(QString(), std::nullopt);
    } catch (const VordaError& error) {
        if (self)
            showNotice(this, error.sentence(), kErrorRed);
        co_return;
    }
    // Dropped when the editor went on to another element meanwhile.
    if (self && m_id == id && folder && !folder->isEmpty())
        _update({.imageDirectory = *folder});
}

} // namespace vorda
