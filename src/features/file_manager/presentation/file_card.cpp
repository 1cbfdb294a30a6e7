/*
 * Shows one loaded file as a card, with a chip button for each of its sheets. The constructors
 * create the child widgets once and without file content; setFile then fills them from a record
 * and can be called again with another one. Clicks leave through the two callbacks, carrying the
 * index from the latest setFile. Chips are created on demand and afterwards only shown or hidden,
 * so a chip's place in the list stays its sheet index.
 */
#include "features/file_manager/presentation/file_card.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/localization/app_strings.h"
#include "core/utils/file_dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/page_icons.h"
#include "core/widgets/page_style.h"
#include "core/widgets/widget_helpers.h"

namespace vorda {

namespace {

// Used on light themes only; applyColors takes a paler blue and the page's primary colour on dark
// ones.
const QColor kWorkbookGreen(0x10, 0x7C, 0x41);
const QColor kCsvBlue(0x1E, 0x88, 0xE5);

// For labels that lie on a chip. Mouse events pass through to the button, so a press on the text
// or an icon still clicks the chip, and plain text keeps tags in a sheet name from being rendered.
QLabel* plainLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

SheetChip::SheetChip(QWidget* parent)
    : QPushButton(parent)
{
    // The page's style sheet selects the chip and its two text labels by object name, so a rename
    // here loses their styling there.
    setObjectName(QStringLiteral("sheetChip"));
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(6);
    m_tabIcon = plainLabel(this);
    m_tabIcon->setFixedSize(14, 14);
    m_name = plainLabel(this);
    m_name->setObjectName(QStringLiteral("sheetChipName"));
    m_dimensions = plainLabel(this);
    m_dimensions->setObjectName(QStringLiteral("sheetChipDims"));
    m_openIcon = plainLabel(this);
    m_openIcon->setFixedSize(12, 12);
    layout->addWidget(m_tabIcon);
    layout->addWidget(m_name);
    layout->addWidget(m_dimensions);
    layout->addWidget(m_openIcon);
    applyColors();
}

void SheetChip::setSheet(const TableData& sheet, const AppStrings& strings)
{
    m_name->setText(sheet.name);
    m_dimensions->setText(strings.sheetDimensions(sheet.rows.size(), sheet.headers.size()));
    // Qt tool tips guess between plain and rich text, and this one contains a name read from the
    // file.
    setToolTip(plainToolTip(strings.sheetTooltip(sheet.name)));
    // The size hint depends on the texts just set, so the parent layout must be told to ask for it
    // again.
    updateGeometry();
}

// QPushButton would measure its own text and icon, which are empty here. The layout adds 64 pixels
// to the two texts: 20 of margins, 26 of icons and 18 for three gaps.
QSize SheetChip::sizeHint() const
{
    return layout()->sizeHint();
}

QSize SheetChip::minimumSizeHint() const
{
    return layout()->minimumSize();
}

QString SheetChip::nameText() const { return m_name->text(); }
QString SheetChip::dimensionsText() const { return m_dimensions->text(); }

// Pixmaps keep the colour and pixel ratio they were drawn with, so they have to be made again when
// the theme changes.
void SheetChip::applyColors()
{
    const PageColors c = pageColors();
    m_tabIcon->setPixmap(pageIconPixmap(PageIcon::Tab, c.primary, 14, devicePixelRatioF()));
    m_openIcon->setPixmap(pageIconPixmap(PageIcon::OpenInNew, c.mutedText, 12, devicePixelRatioF()));
}

FileCard::FileCard(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("fileCard"));
    setProperty("role", QStringLiteral("card"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(18, 16, 14, 16);
    outer->setSpacing(12);

    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    m_kindIcon = new QLabel(this);
    m_kindIcon->setObjectName(QStringLiteral("fileKindIcon"));
    m_kindIcon->setFixedSize(44, 44);
    m_kindIcon->setAlignment(Qt::AlignCenter);
    top->addWidget(m_kindIcon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_name = new ElidedLabel(this);
    m_name->setObjectName(QStringLiteral("fileName"));
    QFont nameFont = m_name->font();
    nameFont.setBold(true);
    nameFont.setPixelSize(15);
    m_name->setFont(nameFont);
    texts->addWidget(m_name);
    m_details = new QLabel(this);
    m_details->setObjectName(QStringLiteral("fileDetails"));
    m_details->setTextFormat(Qt::PlainText);
    m_details->setProperty("role", QStringLiteral("muted"));
    texts->addWidget(m_details);
    m_missing = new QLabel(this);
    m_missing->setObjectName(QStringLiteral("fileMissingNotice"));
    m_missing->setTextFormat(Qt::PlainText);
    m_missing->setWordWrap(true);
    // Stays hidden until setFile has looked for the file; isMissing reads this flag instead of a
    // separate field.
    m_missing->hide();
    texts->addWidget(m_missing);
    // The stretch gives the texts the spare width and so keeps both buttons at the right edge.
    top->addLayout(texts, 1);
    m_editorButton = new QPushButton(this);
    m_editorButton->setObjectName(QStringLiteral("openEditorButton"));
    m_editorButton->setProperty("role", QStringLiteral("outline"));
    m_editorButton->setCursor(Qt::PointingHandCursor);
    m_editorButton->setIconSize(QSize(16, 16));
    top->addWidget(m_editorButton);
    m_removeButton = new QToolButton(this);
    m_removeButton->setObjectName(QStringLiteral("removeFileButton"));
    m_removeButton->setProperty("role", QStringLiteral("dangerIcon"));
    m_removeButton->setIconSize(QSize(18, 18));
    m_removeButton->setCursor(Qt::PointingHandCursor);
    top->addWidget(m_removeButton);
    outer->addLayout(top);

    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("cardDivider"));
    divider->setFixedHeight(1);
    outer->addWidget(divider);

    m_chipArea = new QWidget(this);
    m_chipLayout = new FlowLayout(m_chipArea, 8);
    outer->addWidget(m_chipArea);

    // m_index is read at the click, not captured, so a reused card reports the file it shows now.
    connect(m_editorButton, &QPushButton::clicked, this, [this] {
        if (onOpenEditor)
            onOpenEditor(m_index, 0);
    });
    connect(m_removeButton, &QToolButton::clicked, this, [this] {
        if (onRemove)
            onRemove(m_index);
    });
    applyColors();
}

void FileCard::setFile(const ParsedFileModel& file, int index, const AppStrings& strings)
{
    m_index = index;
    // Upper case counts too: REPORT.CSV is a CSV file. Any other ending is shown as a workbook.
    // This must be set before applyColors, which picks the icon and colour by it.
    m_isCsv = file.fileName.toLower().endsWith(QStringLiteral(".csv"));
    m_name->setFullText(file.fileName);
    m_details->setText(strings.fileDetails(FileDialogs::formatBytes(file.fileSizeBytes), file.sheets.size(),
                                           file.totalRows()));
    m_editorButton->setText(strings.language == AppLanguage::id ? QStringLiteral("Buka Editor")
                                                                 : QStringLiteral("Open Editor"));
    m_removeButton->setToolTip(strings.deleteThisFile());
    // The workspace keeps what it read; the card says when the file itself is gone.
    m_missing->setText(strings.fileNoLongerExists());
    // A file that has come back loses the notice in the same way.
    m_missing->setVisible(!QFileInfo::exists(file.filePath));

    // The pool grows but never shrinks. With 2 chips and a file of 5 sheets, chips 2, 3 and 4 are
    // added; a later file with 1 sheet shows chip 0 and hides the other four.
    while (m_chips.size() < file.sheets.size()) {
        auto* chip = new SheetChip(m_chipArea);
        // Taken before the append, so it equals the index the chip is about to get in m_chips.
        const int position = int(m_chips.size());
        connect(chip, &QPushButton::clicked, this, [this, position] {
            if (onOpenEditor)
                onOpenEditor(m_index, position);
        });
        m_chipLayout->addWidget(chip);
        m_chips.append(chip);
    }
    for (int i = 0; i < m_chips.size(); ++i) {
        const bool used = i < file.sheets.size();
        // A surplus chip keeps the text of an earlier file; hiding it is what takes that sheet off
        // the card.
        if (used)
            m_chips[i]->setSheet(file.sheets[i], strings);
        m_chips[i]->setVisible(used);
    }
    m_chipLayout->invalidate();
    applyColors();
}

QString FileCard::nameText() const { return m_name->fullText(); }
QString FileCard::detailsText() const { return m_details->text(); }
// isHidden looks at the label's own flag, whereas isVisible would also be false while the card or
// the page is off screen.
bool FileCard::isMissing() const { return !m_missing->isHidden(); }

QList<SheetChip*> FileCard::visibleChips() const
{
    QList<SheetChip*> chips;
    for (SheetChip* chip : m_chips)
        if (!chip->isHidden())
            chips.append(chip);
    return chips;
}

void FileCard::applyColors()
{
    const PageColors c = pageColors();
    const QColor kind = m_isCsv ? (c.dark ? QColor(0x64, 0xB5, 0xF6) : kCsvBlue) : (c.dark ? c.primary : kWorkbookGreen);
    QColor tint = kind;
    // The tile behind the icon is the kind colour at 18 percent opacity on dark themes and 10
    // percent on light ones.
    tint.setAlphaF(c.dark ? 0.18f : 0.1f);
    m_kindIcon->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;").arg(css(tint)));
    m_kindIcon->setPixmap(pageIconPixmap(m_isCsv ? PageIcon::Document : PageIcon::Table, kind, 24, devicePixelRatioF()));
    m_editorButton->setIcon(pageIcon(PageIcon::Edit, c.outlineButtonText));
    m_removeButton->setIcon(pageIcon(PageIcon::Close, c.error));
    m_missing->setStyleSheet(QStringLiteral("QLabel{color:%1;font-weight:600;}").arg(css(c.error)));
    for (SheetChip* chip : m_chips)
        chip->applyColors();
}

} // namespace vorda
