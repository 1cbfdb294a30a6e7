/*
 * Shows the settings of a two-sheet join: a picker card for each sheet, a swap button, tiles for
 * the join type and chips for the columns taken from the second sheet. JoinSetupPanel::refresh
 * takes the page state, hands each card its source, key candidates and callbacks, and sets tiles
 * and chips from the stored config. User actions do not change the widgets' data directly; they go
 * to the notifier, and a later refresh shows the outcome. Handlers read the notifier's state when
 * they run, so they build on the latest config and not on the one last drawn. Keys that do not fit
 * the current headers are replaced by a write queued at the end of refresh.
 */
#include "features/merge/presentation/join_setup_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "core/providers/workspace_files_provider.h"
#include "core/services/excel_service.h"
#include "core/widgets/elided_combo_box.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/mnemonic_text.h"
#include "core/widgets/notice.h"
#include "core/widgets/page_icons.h"
#include "core/widgets/page_style.h"
#include "features/excel_editor/presentation/excel_editor_dialog.h"
#include "features/merge/presentation/merge_icons.h"
#include "features/merge/providers/merge_two_sheets_provider.h"

namespace vorda {

namespace {

// Green marks the primary card and workbook files, blue the second card, CSV files and the
// selected tile.
const QColor kGreen(0x10, 0x7C, 0x41);
const QColor kBlue(0x19, 0x76, 0xD2);

QComboBox* pickerBox(QWidget* parent, const char* name)
{
    auto* box = new ElidedComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setIconSize(QSize(16, 16));
    // The width comes from the 12-character minimum, not from the longest entry, so long names do
    // not stop two cards from fitting side by side.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(12);
    return box;
}

} // namespace

// ---- JoinTypeTile ----

JoinTypeTile::JoinTypeTile(JoinType type, QWidget* parent)
    : QAbstractButton(parent)
    , m_type(type)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(76);
    m_animation = highlightAnimation(this, m_highlight, 150);
}

void JoinTypeTile::setTexts(const QString& title, const QString& description)
{
    m_title = title;
    m_description = description;
    // paintEvent draws m_title and m_description itself; setText only gives the base button the
    // same title as its text.
    setText(title);
    update();
}

void JoinTypeTile::setSelected(bool selected)
{
    // The panel calls this on each refresh, so an unchanged value must not start the animation
    // again.
    if (selected == m_selected)
        return;
    m_selected = selected;
    moveHighlight(m_animation, m_highlight, selected, isVisible());
    update();
}

QSize JoinTypeTile::sizeHint() const
{
    return {180, 76};
}

void JoinTypeTile::paintEvent(QPaintEvent*)
{
    const PageColors c = pageColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The border grows to a width of 2 and is centred on its path, so half of it lies outside. The
    // inset of 1 keeps that half within the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor tint = kBlue;
    // m_highlight scales the tint over the base fill: in light mode a value of 0.5 gives an alpha
    // of 0.04, and 1 gives the full 0.08. The border widens with the same value but changes colour
    // in one step past 0.5.
    tint.setAlphaF(float((c.dark ? 0.2 : 0.08) * m_highlight));
    QColor border = m_highlight > 0.5 ? kBlue : c.cardBorder;
    p.setPen(QPen(border, 1.0 + m_highlight));
    p.setBrush(c.subtleFill);
    p.drawRoundedRect(box, 10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(box, 10, 10);
    // radio mark
    const QPointF mark(box.left() + 18, box.top() + 20);
    // The mark and the title colour follow m_selected and change at once, while tint and border
    // follow the animated value.
    p.setPen(QPen(m_selected ? kBlue : c.mutedText, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(mark, 7, 7);
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(mark, 3.6, 3.6);
    }
    QFont titleFont = font();
    titleFont.setPixelSize(13);
    titleFont.setWeight(QFont::Bold);
    p.setFont(titleFont);
    p.setPen(m_selected ? (c.dark ? kBlue.lighter(150) : kBlue) : c.text);
    // The text starts at 32 to clear the mark, whose circle ends at 18 + 7 = 25, and 10 stay free
    // on the right. A tile 180 wide has a box of 178 and so 136 for text.
    const QRectF text(box.left() + 32, box.top() + 10, box.width() - 42, box.height() - 18);
    const QFontMetricsF tm(titleFont);
    // The title keeps to one line and is cut with an ellipsis, so the description can start at a
    // fixed distance below it.
    p.drawText(QRectF(text.left(), text.top(), text.width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(m_title, Qt::ElideRight, text.width()));
    QFont small = font();
    small.setPixelSize(11);
    p.setFont(small);
    p.setPen(c.mutedText);
    // The height leaves room for two wrapped lines of the small font.
    p.drawText(QRectF(text.left(), text.top() + tm.height() + 3, text.width(), QFontMetricsF(small).lineSpacing() * 2 + 1),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_description);
}

// ---- SheetPickerCard ----

SheetPickerCard::SheetPickerCard(bool primary, QWidget* parent)
    : QFrame(parent)
    , m_primary(primary)
{
    setObjectName(QString::fromLatin1(primary ? "sheet1Card" : "sheet2Card"));
    setProperty("role", QStringLiteral("pickerCard"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 14, 16, 16);
    v->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    m_badge = mergeLabel(this, "pickerBadge");
    m_badge->setStyleSheet(QStringLiteral("QLabel{background:%1;color:white;border-radius:6px;padding:2px 8px;"
                                          "font-size:11px;font-weight:700;}")
                               .arg(css(primary ? kGreen : kBlue)));
    top->addWidget(m_badge);
    // the title gives way first, so two narrow cards still fit side by side
    m_title = new ElidedLabel(this);
    m_title->setObjectName(QStringLiteral("pickerTitle"));
    m_title->setStyleSheet(QStringLiteral("QLabel{font-weight:700;}"));
    top->addWidget(m_title, 1);
    m_detect = new QPushButton(this);
    m_detect->setObjectName(QStringLiteral("smartDetectButton"));
    m_detect->setProperty("role", QStringLiteral("text"));
    m_detect->setProperty("compact", true);
    m_detect->setCursor(Qt::PointingHandCursor);
    m_editor = new QPushButton(this);
    m_editor->setObjectName(QStringLiteral("openEditorButton"));
    m_editor->setProperty("role", QStringLiteral("text"));
    m_editor->setProperty("compact", true);
    m_editor->setCursor(Qt::PointingHandCursor);
    v->addLayout(top);
    // The actions sit under the title: beside it they left the title a few
    // letters when two cards share a 1280-pixel window.
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(4);
    actions->addWidget(m_detect);
    actions->addWidget(m_editor);
    actions->addStretch(1);
    v->addLayout(actions);

    m_fileLabel = mergeLabel(this, "fileLabel", "fieldLabel");
    m_fileBox = pickerBox(this, "fileBox");
    m_sheetLabel = mergeLabel(this, "sheetLabel", "fieldLabel");
    m_sheetBox = pickerBox(this, "sheetBox");
    m_keyLabel = mergeLabel(this, "keyLabel", "fieldLabel");
    m_keyBox = pickerBox(this, "keyBox");
    for (QWidget* w : {static_cast<QWidget*>(m_fileLabel), static_cast<QWidget*>(m_fileBox),
                       static_cast<QWidget*>(m_sheetLabel), static_cast<QWidget*>(m_sheetBox),
                       static_cast<QWidget*>(m_keyLabel), static_cast<QWidget*>(m_keyBox)})
        v->addWidget(w);

    // Choosing a file reports its first sheet with header row 1; a file without sheets reports
    // nothing. The card's own m_fileIndex is left alone here and is set by the next refresh.
    connect(m_fileBox, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= m_files.size() || m_files.at(index).sheets.isEmpty() || !m_inputs.onSource)
            return;
        const ParsedFileModel& file = m_files.at(index);
        m_inputs.onSource(SheetSourceConfig{file.filePath, file.fileName, file.sheets.first().name, 1});
    });
    // The sheet index refers to the file that refresh last settled on. The header row goes back to
    // 1, because the row of the previous sheet says nothing about this one.
    connect(m_sheetBox, &QComboBox::activated, this, [this](int index) {
        if (m_fileIndex < 0 || !m_inputs.onSource)
            return;
        const ParsedFileModel& file = m_files.at(m_fileIndex);
        if (index < 0 || index >= file.sheets.size())
            return;
        m_inputs.onSource(SheetSourceConfig{file.filePath, file.fileName, file.sheets.at(index).name, 1});
    });
    // The box lists the candidates in their order, so the index is good for both. The bounds check
    // covers an empty list.
    connect(m_keyBox, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_inputs.keyCandidates.size() && m_inputs.onKey)
            m_inputs.onKey(m_inputs.keyCandidates.at(index));
    });
    connect(m_detect, &QPushButton::clicked, this, [this] { detectHeader(); });
    // m_scope is null until the first refresh. The file is looked up by its path, and nothing
    // opens if the workspace no longer holds it. A sheet index of -1, for a file without sheets,
    // is passed on as 0.
    connect(m_editor, &QPushButton::clicked, this, [this] {
        if (m_fileIndex < 0 || !m_scope)
            return;
        // The workspace's record as it is now, not the copy of the last refresh.
        const QString path = m_files.at(m_fileIndex).filePath;
        for (const ParsedFileModel& file : workspaceFilesProvider(*m_scope).state().files)
            if (file.filePath == path) {
                ExcelEditorDialog::show(this, *m_scope, file, std::max(0, m_sheetIndex));
                return;
            }
    });
}

// Takes in new page data and fills the labels and boxes from it. The inputs, files and strings are
// copied because the click handlers use them after this call has returned. The scope is kept as a
// pointer only, so it must outlive the card's use of it.
void SheetPickerCard::refresh(const MergePageInputs& in, Inputs inputs)
{
    m_scope = &in.scope;
    m_inputs = std::move(inputs);
    m_files = in.workspace.files;
    m_strings = in.strings;
    const AppStrings& s = in.strings;
    m_badge->setText(m_primary ? s.primaryTableBadge() : s.lookupTableBadge());
    m_title->setFullText(m_primary ? s.primaryTableTitle() : s.lookupTableTitle());
    m_detect->setText(mnemonicSafe(s.smartDetectHeaderButton()));
    m_editor->setText(mnemonicSafe(s.openEditor()));
    m_fileLabel->setText(s.fileDropdownLabel());
    m_sheetLabel->setText(s.stepSelectSheet());
    m_keyLabel->setText(s.keyColumnLabel());
    m_fileBox->setPlaceholderText(s.selectExcelFileHint());
    m_sheetBox->setPlaceholderText(s.selectSheetHint());
    m_keyBox->setPlaceholderText(s.selectKeyColumnHint());

    // shown file and sheet
    m_fileIndex = m_files.isEmpty() ? -1 : 0;
    if (m_inputs.source) {
        for (int i = 0; i < m_files.size(); ++i) {
            if (m_files.at(i).filePath == m_inputs.source->filePath) {
                m_fileIndex = i;
                break;
            }
        }
    }
    // The same rule for sheets, by name: the source's sheet if the file has it, else the first
    // one, and -1 when there is no file or it has no sheets.
    m_sheetIndex = -1;
    if (m_fileIndex >= 0 && !m_files.at(m_fileIndex).sheets.isEmpty()) {
        m_sheetIndex = 0;
        if (m_inputs.source) {
            const auto& sheets = m_files.at(m_fileIndex).sheets;
            for (int i = 0; i < sheets.size(); ++i) {
                if (sheets.at(i).name == m_inputs.source->sheetName) {
                    m_sheetIndex = i;
                    break;
                }
            }
        }
    }

    const PageColors c = pageColors();
    {
        // Clearing and refilling moves the current index several times, and the blocker keeps
        // those steps from being signalled. Adding to an empty box can select the first entry by
        // itself, so the index is set last; -1 leaves the placeholder showing.
        const QSignalBlocker blocker(m_fileBox);
        m_fileBox->clear();
        for (const ParsedFileModel& file : m_files) {
            const bool csv = file.fileName.toLower().endsWith(QLatin1String(".csv"));
            m_fileBox->addItem(csv ? pageIcon(PageIcon::Document, kBlue) : pageIcon(PageIcon::Table, kGreen),
                               file.fileName + QStringLiteral(" (") + QString::number(file.sheets.size())
                                   + QStringLiteral(")"));
        }
        m_fileBox->setCurrentIndex(m_fileIndex);
    }
    {
        const QSignalBlocker blocker(m_sheetBox);
        m_sheetBox->clear();
        if (m_fileIndex >= 0) {
            for (const TableData& sheet : m_files.at(m_fileIndex).sheets)
                m_sheetBox->addItem(sheet.name + QStringLiteral("   ") + s.rowCountBadge(sheet.rowCount()));
        }
        m_sheetBox->setCurrentIndex(m_sheetIndex);
    }
    {
        const QSignalBlocker blocker(m_keyBox);
        m_keyBox->clear();
        const QIcon key = mergeIcon(MergeIcon::Key, c.mutedText);
        for (const QString& candidate : m_inputs.keyCandidates)
            m_keyBox->addItem(key, candidate);
        // A stored key that is not among the candidates shows the first candidate instead, and an
        // empty list leaves -1. This affects the display only; the key to be stored is picked in
        // JoinSetupPanel::refresh.
        int current = m_inputs.keyCandidates.indexOf(m_inputs.storedKey);
        if (current < 0 && !m_inputs.keyCandidates.isEmpty())
            current = 0;
        m_keyBox->setCurrentIndex(current);
    }
    // Detection needs a sheet to read, while the editor needs only a file.
    m_detect->setVisible(m_fileIndex >= 0 && m_sheetIndex >= 0);
    m_editor->setVisible(m_fileIndex >= 0);
}

// Reads the header row of the shown sheet and reports it through onSource, so the result reaches
// the config the same way as a choice made by hand.
QCoro::Task<void> SheetPickerCard::detectHeader()
{
    if (m_fileIndex < 0 || m_sheetIndex < 0)
        co_return;
    // The card can be refreshed or deleted while the service works. The file, sheet name, callback
    // and strings are therefore copied into the coroutine, and self tells afterwards whether the
    // card still exists.
    QPointer<SheetPickerCard> self(this);
    const ParsedFileModel file = m_files.at(m_fileIndex);
    const QString sheet = file.sheets.at(m_sheetIndex).name;
    const auto onSource = m_inputs.onSource;
    const AppStrings strings = m_strings;
    auto excel = std::make_shared<ExcelService>();
    HeaderDetectionResult result;
    try {
        result = co_await excel->detectHeaderRow(file.filePath, sheet);
    } catch (const std::exception&) {
        co_return; // nothing stored, no notice
    }
    // The result belongs to the file and sheet copied at the start, even if the card shows
    // something else by now. It is reported without asking for self, so it is stored although the
    // card may be gone; only the notice needs a visible card.
    if (onSource)
        onSource(SheetSourceConfig{file.filePath, file.fileName, sheet, result.headerRow});
    if (self && self->isVisible())
        showNotice(self, QStringLiteral("✨ ") + sheet + QStringLiteral(": ")
                             + strings.bestHeaderDetectedBadge(result.headerRow, result.headers.size()),
                   2000);
}

// ---- JoinSetupPanel ----

JoinSetupPanel::JoinSetupPanel(QWidget* parent)
    : QFrame(parent)
{
    const SectionCardTop top = sectionCardTop(this, "joinSection", "joinTitle", 14);
    auto* v = top.body;
    auto* titleRow = top.titleRow;
    m_icon = top.icon;
    m_title = top.title;
    m_badge = mergeLabel(this, "matchBadge", "badge");
    titleRow->addWidget(m_badge);
    v->addLayout(titleRow);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    m_card1 = new SheetPickerCard(true, this);
    m_card2 = new SheetPickerCard(false, this);
    m_swap = new QToolButton(this);
    m_swap->setObjectName(QStringLiteral("swapButton"));
    m_swap->setProperty("role", QStringLiteral("tonal"));
    m_swap->setFixedSize(40, 40);
    m_swap->setIconSize(QSize(20, 20));
    m_swap->setCursor(Qt::PointingHandCursor);
    // Both cards get the same stretch and the button none, so the cards share the remaining width
    // equally.
    cards->addWidget(m_card1, 1);
    cards->addWidget(m_swap, 0, Qt::AlignVCenter);
    cards->addWidget(m_card2, 1);
    v->addLayout(cards);

    m_typeTitle = mergeLabel(this, "joinTypeTitle");
    m_typeTitle->setStyleSheet(QStringLiteral("QLabel{font-weight:700;}"));
    v->addWidget(m_typeTitle);
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    // The order matters: refresh pairs the tiles by index with its arrays of titles and
    // descriptions. A type added or moved here needs the same change there.
    for (const JoinType type : {JoinType::leftJoin, JoinType::innerJoin, JoinType::fullOuterJoin, JoinType::antiJoin}) {
        auto* tile = new JoinTypeTile(type, this);
        tiles->addWidget(tile, 1);
        m_tiles.append(tile);
    }
    v->addLayout(tiles);

    m_columnsTitle = mergeLabel(this, "columnsTitle");
    m_columnsTitle->setWordWrap(true);
    m_columnsTitle->setStyleSheet(QStringLiteral("QLabel{font-weight:700;}"));
    v->addWidget(m_columnsTitle);
    m_chipsBox = new QWidget(this);
    m_chipsLayout = new FlowLayout(m_chipsBox, 8);
    m_chipsLayout->setContentsMargins(0, 0, 0, 0);
    v->addWidget(m_chipsBox);
}

void JoinSetupPanel::refresh(const MergePageInputs& in)
{
    const AppStrings& s = in.strings;
    const MergeConfig& config = in.state.config;
    const HorizontalJoinConfig& join = config.joinConfig;
    // The callbacks below outlive this call, so they capture the notifier's address by value and
    // nothing of in itself. The notifier has to live as long as they can be called.
    MergeTwoSheetsNotifier* notifier = &in.notifier;
    const PageColors c = pageColors();
    m_icon->setPixmap(mergeIconPixmap(MergeIcon::Join, c.primary, 24, devicePixelRatioF()));
    m_title->setText(s.joinSettingsHeader());
    m_typeTitle->setText(s.joinTypeTitle());
    m_columnsTitle->setText(s.selectColumnsFromSheet2());
    m_swap->setIcon(mergeIcon(MergeIcon::Swap, c.primary));
    m_swap->setToolTip(s.swapSheetsTooltip());

    const auto sheet1 = in.state.sheet1Data();
    const auto sheet2 = in.state.sheet2Data();
    const QStringList headers1 = sheet1 ? sheet1->headers : QStringList();
    const QStringList headers2 = sheet2 ? sheet2->headers : QStringList();
    // The search for matching keys runs only when the headers of either sheet differ from the last
    // time. m_pairInputs is empty at first, so the first refresh always searches, even with two
    // empty lists.
    if (!m_pairInputs || m_pairInputs->first != headers1 || m_pairInputs->second != headers2) {
        m_pairInputs = std::make_pair(headers1, headers2);
        m_pair = merge_keys::findBestMatchingKeys(headers1, headers2);
    }
    m_badge->setVisible(m_pair.has_value());
    if (m_pair)
        m_badge->setText(QStringLiteral("✨ ") + s.autoMatchScoreBadge(m_pair->score));

    const QList<SheetSourceConfig>& sources = config.sources;
    // The first source belongs to this card and the second to the other; a list too short gives no
    // source, and the card falls back to the first file. onKey changes one field of the config as
    // it stands at the time of the click, so other settings made since this refresh are kept.
    m_card1->refresh(in, SheetPickerCard::Inputs{
                             .source = sources.isEmpty() ? std::nullopt : std::optional(sources.at(0)),
                             .keyCandidates = headers1,
                             .storedKey = join.primaryKey1,
                             .onKey = [notifier](const QString& key) {
                                 notifier->updateJoinConfig(
                                     notifier->state().config.joinConfig.copyWith({.primaryKey1 = key}));
                             },
                             .onSource = [notifier](const SheetSourceConfig& source) { notifier->selectSource1(source); },
                         });
    m_card2->refresh(in, SheetPickerCard::Inputs{
                             .source = sources.size() < 2 ? std::nullopt : std::optional(sources.at(1)),
                             .keyCandidates = headers2,
                             .storedKey = join.primaryKey2,
                             .onKey = [notifier](const QString& key) {
                                 notifier->updateJoinConfig(
                                     notifier->state().config.joinConfig.copyWith({.primaryKey2 = key}));
                             },
                             .onSource = [notifier](const SheetSourceConfig& source) { notifier->selectSource2(source); },
                         });

    m_swap->setEnabled(sources.size() >= 2);
    // refresh runs many times and a lambda connection cannot be recognised as a duplicate. Without
    // the disconnect the handlers would pile up, and after two refreshes one click would swap
    // twice and so undo itself.
    disconnect(m_swap, &QToolButton::clicked, nullptr, nullptr);
    connect(m_swap, &QToolButton::clicked, this, [notifier] {
        // A copy from before the swap, because selectSource1 already replaces the first source.
        // Both sources and both keys below are taken from it.
        const MergeConfig now = notifier->state().config;
        if (now.sources.size() < 2)
            return;
        const SheetSourceConfig first = now.sources.at(0);
        const SheetSourceConfig second = now.sources.at(1);
        notifier->selectSource1(second);
        notifier->selectSource2(first);
        // The keys change sides with their sheets: ID and Code become Code and ID. They are
        // written after the sources, on top of the join config as the two calls above left it.
        notifier->updateJoinConfig(notifier->state().config.joinConfig.copyWith(
            {.primaryKey1 = now.joinConfig.primaryKey2, .primaryKey2 = now.joinConfig.primaryKey1}));
    });

    const QString titles[] = {s.leftJoinTitle(), s.innerJoinTitle(), s.fullOuterJoinTitle(), s.antiJoinTitle()};
    const QString descs[] = {s.leftJoinDesc(), s.innerJoinDesc(), s.fullOuterJoinDesc(), s.antiJoinDesc()};
    // The arrays follow the order in which the constructor made the tiles. The handler is
    // disconnected and connected anew for the same reason as that of the swap button.
    for (int i = 0; i < m_tiles.size(); ++i) {
        JoinTypeTile* tile = m_tiles.at(i);
        tile->setTexts(titles[i], descs[i]);
        tile->setSelected(tile->type() == join.joinType);
        disconnect(tile, &JoinTypeTile::clicked, nullptr, nullptr);
        const JoinType type = tile->type();
        connect(tile, &JoinTypeTile::clicked, this, [notifier, type] {
            notifier->updateJoinConfig(notifier->state().config.joinConfig.copyWith({.joinType = type}));
        });
    }

    // Sheet 2 columns
    const bool showColumns = sheet2 && !headers2.isEmpty() && join.joinType != JoinType::antiJoin;
    // An anti join keeps the rows without a match, so there is nothing to choose from the second
    // sheet and title and chips are hidden.
    m_columnsTitle->setVisible(showColumns);
    m_chipsBox->setVisible(showColumns);
    // The chips are rebuilt only for other headers; a mere change of selection keeps them and sets
    // their check marks below. With no headers m_chips stays empty and this branch just runs
    // through again.
    if (m_chipHeaders != headers2 || m_chips.isEmpty()) {
        clearLayoutLater(m_chipsLayout);
        m_chips.clear();
        m_chipHeaders = headers2;
        for (const QString& header : headers2) {
            auto* chip = chipButton(m_chipsBox, header, true);
            chip->setObjectName(QStringLiteral("columnChip"));
            // The raw header is kept as a property, so the selection can be compared with it
            // whatever the chip displays.
            chip->setProperty("header", header);
            m_chipsLayout->addWidget(chip);
            m_chips.append(chip);
            connect(chip, &QPushButton::clicked, this, [notifier, header](bool selected) {
                const HorizontalJoinConfig now = notifier->state().config.joinConfig;
                QStringList columns = now.selectedColumnsFromSheet2;
                // An empty stored list stands for all columns, so it is written out in full before
                // one is removed. With headers A, B, C and nothing stored, switching off B stores
                // A, C. Switching B on again appends it, giving A, C, B.
                if (columns.isEmpty()) {
                    if (const auto s2 = notifier->state().sheet2Data())
                        columns = s2->headers;
                }
                if (selected && !columns.contains(header))
                    columns.append(header);
                else if (!selected)
                    columns.removeAll(header);
                notifier->updateJoinConfig(now.copyWith({.selectedColumnsFromSheet2 = columns}));
            });
        }
    }
    for (QPushButton* chip : m_chips) {
        // The check marks are set from the config without sending signals; an empty list ticks
        // every chip, matching its meaning in the click handler.
        const QSignalBlocker blocker(chip);
        chip->setChecked(join.selectedColumnsFromSheet2.isEmpty() || join.selectedColumnsFromSheet2.contains(chip->property("header").toString()));
    }

    // automatic key choice, stored once the frame is drawn
    const auto pick = [&](const QString& stored, const QStringList& headers, const std::optional<QString>& paired) {
        // A stored key wins as long as the sheet has it, then the key of the best pair, then the
        // first header. With headers Name and ID and a stored Code, a pair on ID gives ID, no pair
        // gives Name, and a sheet without headers gives an empty string.
        if (headers.contains(stored))
            return stored;
        if (paired)
            return *paired;
        return headers.isEmpty() ? QString() : headers.first();
    };
    const QString key1 = pick(join.primaryKey1, headers1, m_pair ? std::optional(m_pair->key1) : std::nullopt);
    const QString key2 = pick(join.primaryKey2, headers2, m_pair ? std::optional(m_pair->key2) : std::nullopt);
    // An empty pick does not count as a change, so a sheet that has no headers causes no write by
    // itself. Once the picked keys are stored, the same pick returns them unchanged and the
    // writing stops.
    if (((!key1.isEmpty() && key1 != join.primaryKey1) || (!key2.isEmpty() && key2 != join.primaryKey2))
        && !m_writeBackScheduled) {
        // At most one write is pending; further refreshes before it runs do not queue another.
        m_writeBackScheduled = true;
        const HorizontalJoinConfig chosen = join.copyWith({.primaryKey1 = key1, .primaryKey2 = key2});
        // Updating the notifier from within refresh could bring a new refresh while this one is
        // still running, so the write waits for the event loop. With this as context it is dropped
        // if the panel is destroyed first.
        QTimer::singleShot(0, this, [this, notifier, chosen] {
            // Cleared before the update, so that a refresh caused by it can schedule a write of
            // its own.
            m_writeBackScheduled = false;
            notifier->updateJoinConfig(chosen);
        });
    }
}

} // namespace vorda
