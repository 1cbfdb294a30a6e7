// The cards between the source picker and the split button.
#include "features/split/presentation/split_screen.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QPointer>
#include <QTransform>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/localization/language_notifier.h"
#include "core/providers/provider_scope.h"
#include "core/utils/file_dialogs.h"
#include "core/widgets/data_table_preview_widget.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/mnemonic_text.h"
#include "core/widgets/page_icons.h"
#include "core/widgets/page_style.h"
#include "features/split/models/split_simulation.h"
#include "features/split/presentation/category_list_model.h"
#include "features/split/presentation/split_screen_parts.h"
#include "features/split/providers/split_provider.h"

namespace vorda {

using namespace split_ui;

namespace {

// Row counts offered as chips, in display order. A size outside this list, say 1500, can still be
// typed into the field and then leaves the chips unchecked.
constexpr int kPresets[] = {500, 1000, 2500, 5000, 10000, 25000};
// The order here is the order in the format dropdown. Each entry is stored there as its enum
// number and looked up by that number, so reordering this list doesn't change what a choice means.
constexpr SplitOutputMode kFormats[] = {SplitOutputMode::zipXlsx, SplitOutputMode::zipCsv, SplitOutputMode::separateXlsx,
                                        SplitOutputMode::separateCsv, SplitOutputMode::singleWorkbookMultiSheets};
constexpr int kCategoryListMaxHeight = 220;

// Hands the new icon and title back through the references, because the refresh methods set the
// text later and applyCardColors the pixmap. The card owns both widgets, while the returned row
// has no parent until the caller adds it to the card's layout.
QHBoxLayout* cardHeader(QWidget* card, QLabel*& icon, QLabel*& title, const char* titleName)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    icon = iconLabel(card);
    title = plainLabel(card, titleName, "sectionTitle");
    title->setWordWrap(true);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(title, 1);
    return row;
}

QPushButton* textButton(QWidget* parent, const char* name)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setProperty("role", QStringLiteral("text"));
    b->setProperty("compact", true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A click flips a checkable button before its clicked signal goes out, so handlers receive the new
// state. The refresh methods then set the state again from the config, which has the last word.
QPushButton* chip(QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QStringLiteral("splitChip"));
    b->setProperty("chip", true);
    b->setCheckable(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QVBoxLayout* cardLayout(QFrame* card)
{
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(12);
    return layout;
}

// An expandable card's title row: a chevron button that shows or hides the body.
QToolButton* toggleButton(QWidget* parent, QWidget* body, bool expanded)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("cardToggle"));
    b->setCheckable(true);
    b->setChecked(expanded);
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(18, 18));
    // The checked state was set before the connection below exists, so the starting visibility has
    // to be applied by hand.
    body->setVisible(expanded);
    // With body as the context object, Qt drops the connection when body is destroyed, and the
    // lambda can't run on a dead pointer.
    QObject::connect(b, &QToolButton::toggled, body, [body](bool on) { body->setVisible(on); });
    return b;
}

// Gives the dropdown text for a mode. The switch has no default, so a compiler that warns about
// unhandled enum values will point at a newly added mode. Until it gets its own case, such a mode
// would show the single workbook text.
QString formatText(const AppStrings& s, SplitOutputMode mode)
{
    switch (mode) {
    case SplitOutputMode::zipXlsx:
        return s.zipXlsxOption();
    case SplitOutputMode::zipCsv:
        return s.zipCsvOption();
    case SplitOutputMode::separateXlsx:
        return s.separateXlsxOption();
    case SplitOutputMode::separateCsv:
        return s.separateCsvOption();
    case SplitOutputMode::singleWorkbookMultiSheets:
        break;
    }
    return s.singleWorkbookOption();
}

// Rebuilds a chip row only when its labels change, so toggles keep focus.
template <class Make>
void syncChips(QWidget* box, FlowLayout* layout, QList<QPushButton*>& chips, QStringList& keys, const QStringList& wanted,
               Make make)
{
    // Equal labels leave the buttons in place. What make sets, such as text and click handlers,
    // therefore lives as long as the labels stay the same; callers set the checked state
    // themselves after this call.
    if (keys == wanted)
        return;
    for (QPushButton* c : chips) {
        layout->removeWidget(c);
        // The refresh may have been started by a click on this very chip, so it is deleted later
        // from the event loop, not in the middle of its own signal.
        c->deleteLater();
    }
    chips.clear();
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        QPushButton* c = chip(box);
        make(c, i);
        layout->addWidget(c);
        chips.append(c);
    }
    keys = wanted;
}

// Right when folded, down when open.
QIcon chevronIcon(bool expanded, const QColor& color, qreal dpr)
{
    QPixmap pm = pageIconPixmap(PageIcon::ChevronRight, color, 18, dpr);
    if (expanded) {
        pm = pm.transformed(QTransform().rotate(90), Qt::SmoothTransformation);
        // The ratio is set on the rotated copy so it keeps its logical size: a pixmap 36 device
        // pixels wide at ratio 2 takes up 18.
        pm.setDevicePixelRatio(dpr);
    }
    return QIcon(pm);
}

} // namespace

// ---- category section ----

QWidget* SplitScreen::_buildCategorySplitSection()
{
    // Builds the widgets once, with labels and buttons still empty; refreshCategorySection fills
    // them in. User choices go out to m_notifier, and the refresh shows the resulting SplitState,
    // so the handlers here don't change the category list themselves.
    QFrame* card = makeCard(m_content, "categorySection");
    m_categorySection = card;
    auto* layout = cardLayout(card);
    layout->addLayout(cardHeader(card, m_categoryIcon, m_categoryHeader, "categorySectionTitle"));

    auto* combos = new QHBoxLayout;
    combos->setSpacing(14);
    auto* primary = new QVBoxLayout;
    primary->setSpacing(6);
    m_primaryLabel = plainLabel(card, "primaryColumnLabel", "fieldLabel");
    m_primaryCombo = new QComboBox(card);
    m_primaryCombo->setObjectName(QStringLiteral("primaryColumnCombo"));
    // The width comes from the minimum length below, not from the longest header, so a long column
    // name can't stretch the card.
    m_primaryCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_primaryCombo->setMinimumContentsLength(10);
    primary->addWidget(m_primaryLabel);
    primary->addWidget(m_primaryCombo);
    combos->addLayout(primary, 1);
    auto* secondary = new QVBoxLayout;
    secondary->setSpacing(6);
    m_secondaryLabel = plainLabel(card, "secondaryColumnLabel", "fieldLabel");
    m_secondaryCombo = new QComboBox(card);
    m_secondaryCombo->setObjectName(QStringLiteral("secondaryColumnCombo"));
    m_secondaryCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_secondaryCombo->setMinimumContentsLength(10);
    secondary->addWidget(m_secondaryLabel);
    secondary->addWidget(m_secondaryCombo);
    combos->addLayout(secondary, 1);
    layout->addLayout(combos);
    // activated reports choices made by the user and not setCurrentIndex, so a refresh that moves
    // the selection doesn't call back into the notifier.
    connect(m_primaryCombo, &QComboBox::activated, this, [this](int index) {
        const QVariant header = m_primaryCombo->itemData(index);
        if (header.isValid())
            m_notifier.selectSplitColumn(header.toString());
    });
    connect(m_secondaryCombo, &QComboBox::activated, this, [this](int index) {
        const QVariant header = m_secondaryCombo->itemData(index);
        // The first entry, for splitting by one column, was added without data. Its invalid
        // variant becomes nullopt and clears the second column.
        m_notifier.setSecondarySplitColumn(header.isValid() ? std::optional<QString>(header.toString()) : std::nullopt);
    });

    m_categoryBody = new QWidget(card);
    auto* body = new QVBoxLayout(m_categoryBody);
    body->setContentsMargins(0, 4, 0, 0);
    body->setSpacing(10);
    auto* countRow = new QHBoxLayout;
    m_categoryCount = plainLabel(m_categoryBody, "categoryCountLabel");
    m_categoryCount->setStyleSheet(QStringLiteral("font-weight:700;"));
    m_categoryCount->setWordWrap(true);
    m_selectAllCategories = textButton(m_categoryBody, "selectAllCategoriesButton");
    m_deselectAllCategories = textButton(m_categoryBody, "deselectAllCategoriesButton");
    countRow->addWidget(m_categoryCount, 1);
    countRow->addWidget(m_selectAllCategories);
    countRow->addWidget(m_deselectAllCategories);
    body->addLayout(countRow);
    connect(m_selectAllCategories, &QPushButton::clicked, this, [this] { m_notifier.selectAllCategories(true); });
    connect(m_deselectAllCategories, &QPushButton::clicked, this, [this] { m_notifier.selectAllCategories(false); });

    m_categorySearch = new QLineEdit(m_categoryBody);
    m_categorySearch->setObjectName(QStringLiteral("categorySearch"));
    m_searchAction = m_categorySearch->addAction(QIcon(), QLineEdit::LeadingPosition);
    body->addWidget(m_categorySearch);
    // textChanged also fires for clear() in refreshCategorySection, which is how emptying the
    // hidden box resets the filter.
    connect(m_categorySearch, &QLineEdit::textChanged, this, [this](const QString& t) { categorySearchEdited(t); });

    m_categoryModel = new CategoryListModel(this);
    m_categoryFilter = new CategoryFilterModel(this);
    // The list shows the filter, not the model behind it, so an index coming from the view belongs
    // to the filter and is mapped back to the source before its data is read.
    m_categoryFilter->setSourceModel(m_categoryModel);
    m_categoryDelegate = new CategoryItemDelegate(this);
    m_categoryList = new QListView(m_categoryBody);
    m_categoryList->setObjectName(QStringLiteral("categoryList"));
    m_categoryList->setModel(m_categoryFilter);
    m_categoryList->setItemDelegate(m_categoryDelegate);
    // Lets the view measure one row and reuse the size, which matters with many categories. It
    // holds as long as the delegate gives its rows equal height.
    m_categoryList->setUniformItemSizes(true);
    m_categoryList->setMouseTracking(true);
    m_categoryList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A tick lives in the model as SelectedRole, so the view's own selection would be a second,
    // conflicting mark.
    m_categoryList->setSelectionMode(QAbstractItemView::NoSelection);
    m_categoryList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_categoryList->setMaximumHeight(kCategoryListMaxHeight);
    body->addWidget(m_categoryList);
    const auto toggle = [this](const QModelIndex& proxyIndex) {
        const QModelIndex i = m_categoryFilter->mapToSource(proxyIndex);
        if (!i.isValid())
            return;
        // Sends the opposite of the shown tick. The model isn't touched here; the new tick arrives
        // through setCategories on a refresh.
        m_notifier.toggleCategorySelection(i.data(Qt::DisplayRole).toString(),
                                           !i.data(CategoryListModel::SelectedRole).toBool());
    };
    connect(m_categoryList, &QListView::clicked, this, toggle);
    // Mouse clicks can emit activated as well as clicked, depending on the platform style. Without
    // the check on the pointer such a click would toggle the row twice and end where it began.
    connect(m_categoryList, &QListView::activated, this, [this, toggle](const QModelIndex& i) {
        // Enter and Space on the focused row tick it as a click would.
        if (!m_categoryList->underMouse())
            toggle(i);
    });
    layout->addWidget(m_categoryBody);
    return card;
}

// Brings the card in line with the state and the current language, and needs the widgets from the
// build method. With no table both combos are disabled and hold no headers, and with no categories
// it stops after hiding the body.
void SplitScreen::refreshCategorySection(const SplitState& st, const AppStrings& s)
{
    m_categoryHeader->setText(s.categorySplitHeader());
    m_primaryLabel->setText(s.primarySplitColumnLabel());
    m_secondaryLabel->setText(s.secondarySplitColumnLabel());
    const bool hasTable = st.currentTableData.has_value();
    const QStringList headers = hasTable ? st.currentTableData->headers : QStringList();
    {
        const QSignalBlocker block(m_primaryCombo);
        // The key covers the headers and the translated name for empty ones, so a new table or a
        // language change refills the combo, while other refreshes leave its items alone.
        const QStringList key = QStringList{s.emptyColumnName()} + headers;
        if (m_primaryCombo->property("itemsKey").toStringList() != key) {
            m_primaryCombo->clear();
            m_primaryCombo->setProperty("itemsKey", key);
            for (const QString& h : headers)
                m_primaryCombo->addItem(h.isEmpty() ? s.emptyColumnName() : h, h);
        }
        m_primaryCombo->setPlaceholderText(s.primarySplitColumnHint());
        // indexOf gives -1 when the chosen column isn't among the headers, which shows the
        // placeholder instead of an entry.
        m_primaryCombo->setCurrentIndex(int(headers.indexOf(st.config.splitColumnName)));
        m_primaryCombo->setEnabled(hasTable);
    }
    {
        const QSignalBlocker block(m_secondaryCombo);
        // The split column is part of the key because the second list leaves it out: changing the
        // first choice has to rebuild this one. With City, Month and Shop split by City, the
        // entries are the single-column text, Month and Shop.
        const QStringList key = QStringList{s.onlyOneColumn(), st.config.splitColumnName} + headers;
        if (m_secondaryCombo->property("itemsKey").toStringList() != key) {
            m_secondaryCombo->clear();
            m_secondaryCombo->setProperty("itemsKey", key);
            m_secondaryCombo->addItem(s.onlyOneColumn());
            m_secondaryCombo->setItemData(0, pageColors().mutedText, Qt::ForegroundRole);
            for (const QString& h : headers)
                if (h != st.config.splitColumnName)
                    m_secondaryCombo->addItem(h, h);
        }
        // The search starts at entry 1 because entry 0 has no header. In the list above a second
        // column of Shop gives index 2; no second column, or one missing from the list, keeps -1
        // and shows the placeholder.
        int current = -1;
        if (st.config.secondarySplitColumnName)
            for (int i = 1; i < m_secondaryCombo->count() && current < 0; ++i)
                if (m_secondaryCombo->itemData(i).toString() == *st.config.secondarySplitColumnName)
                    current = i;
        m_secondaryCombo->setPlaceholderText(s.secondarySplitColumnHint());
        m_secondaryCombo->setCurrentIndex(current);
        m_secondaryCombo->setEnabled(hasTable);
    }

    m_categoryBody->setVisible(!st.categories.isEmpty());
    if (st.categories.isEmpty())
        return;
    m_categoryCount->setText(s.detectedCategoriesHeader(st.categories.size()));
    m_selectAllCategories->setText(mnemonicSafe(s.selectAll()));
    m_deselectAllCategories->setText(mnemonicSafe(s.deselectAll()));
    const bool searchable = st.categories.size() > split_view::kSearchThreshold;
    // clear() runs categorySearchEdited at once, so the query and the filter are empty before the
    // row count is taken below.
    if (!searchable && !m_categorySearch->text().isEmpty())
        m_categorySearch->clear(); // a hidden box must not keep filtering
    m_categorySearch->setVisible(searchable);
    m_categorySearch->setPlaceholderText(s.searchCategoryHint());
    // The delegate needs these functions later, when it paints, so they hold their own copy of the
    // strings; s is a reference that may be gone by then.
    m_categoryDelegate->setTexts([s](qint64 rows, const QString& share) { return s.categoryRowPercent(rows, share); },
                                 [s](qint64 rows) { return s.categoryRowCount(rows); });
    // Has to come before the height below, which depends on how many of the new categories pass
    // the filter. Without a table the total is passed as 0.
    m_categoryModel->setCategories(st.categories, hasTable ? st.currentTableData->rowCount() : 0);
    const int rows = m_categoryFilter->rowCount();
    // Rows times row height plus 4 px, with room for one row when nothing matches. The 220 px cap
    // takes over once the rows need more than 216 px, and the list then scrolls.
    m_categoryList->setFixedHeight(std::min(kCategoryListMaxHeight, std::max(1, rows) * CategoryItemDelegate::kRowHeight + 4));
    m_categoryList->viewport()->update();
}

// Runs on typing and on clear(). The height is worked out again because the filter has just
// changed the number of rows, and a shorter result would leave a blank area.
void SplitScreen::categorySearchEdited(const QString& text)
{
    m_categorySearchQuery = text;
    m_categoryFilter->setQuery(text);
    const int rows = m_categoryFilter->rowCount();
    m_categoryList->setFixedHeight(std::min(kCategoryListMaxHeight, std::max(1, rows) * CategoryItemDelegate::kRowHeight + 4));
}

// ---- workbook sheets ----

QWidget* SplitScreen::_buildWorkbookSheetsSection()
{
    // Holds two faces of which refreshWorkbookSection shows at most one: a warning for a file with
    // fewer than two sheets, and the sheet chooser. The chips aren't made here, since their number
    // depends on the file.
    QFrame* card = makeCard(m_content, "workbookSection");
    m_workbookSection = card;
    auto* layout = cardLayout(card);
    layout->addLayout(cardHeader(card, m_workbookIcon, m_workbookHeader, "workbookSectionTitle"));
    m_workbookDesc = plainLabel(card, "workbookSectionDesc", "muted");
    m_workbookDesc->setWordWrap(true);
    layout->addWidget(m_workbookDesc);

    m_singleSheetWarning = new QFrame(card);
    m_singleSheetWarning->setObjectName(QStringLiteral("singleSheetWarning"));
    auto* warn = new QHBoxLayout(m_singleSheetWarning);
    warn->setContentsMargins(14, 12, 14, 12);
    warn->setSpacing(12);
    m_singleSheetIcon = iconLabel(m_singleSheetWarning, 22);
    warn->addWidget(m_singleSheetIcon, 0, Qt::AlignTop);
    auto* warnText = new QVBoxLayout;
    warnText->setSpacing(4);
    m_singleSheetTitle = plainLabel(m_singleSheetWarning, "singleSheetWarningTitle");
    m_singleSheetTitle->setStyleSheet(QStringLiteral("font-weight:700;"));
    m_singleSheetTitle->setWordWrap(true);
    m_singleSheetDesc = plainLabel(m_singleSheetWarning, "singleSheetWarningDesc");
    m_singleSheetDesc->setWordWrap(true);
    warnText->addWidget(m_singleSheetTitle);
    warnText->addWidget(m_singleSheetDesc);
    warn->addLayout(warnText, 1);
    layout->addWidget(m_singleSheetWarning);

    m_sheetChooser = new QWidget(card);
    auto* chooser = new QVBoxLayout(m_sheetChooser);
    chooser->setContentsMargins(0, 0, 0, 0);
    chooser->setSpacing(10);
    auto* row = new QHBoxLayout;
    m_sheetsAvailable = plainLabel(m_sheetChooser, "sheetsAvailableLabel");
    m_sheetsAvailable->setStyleSheet(QStringLiteral("font-weight:700;"));
    m_sheetsAvailable->setWordWrap(true);
    m_selectAllSheets = textButton(m_sheetChooser, "selectAllSheetsButton");
    m_deselectAllSheets = textButton(m_sheetChooser, "deselectAllSheetsButton");
    row->addWidget(m_sheetsAvailable, 1);
    row->addWidget(m_selectAllSheets);
    row->addWidget(m_deselectAllSheets);
    chooser->addLayout(row);
    connect(m_selectAllSheets, &QPushButton::clicked, this, [this] { m_notifier.selectAllSheets(true); });
    connect(m_deselectAllSheets, &QPushButton::clicked, this, [this] { m_notifier.selectAllSheets(false); });
    m_sheetChipBox = new QWidget(m_sheetChooser);
    m_sheetChipLayout = new FlowLayout(m_sheetChipBox, 8);
    chooser->addWidget(m_sheetChipBox);
    m_minTwoWarning = plainLabel(m_sheetChooser, "minTwoSheetsWarning");
    m_minTwoWarning->setWordWrap(true);
    chooser->addWidget(m_minTwoWarning);
    layout->addWidget(m_sheetChooser);
    return card;
}

// Without a file neither face is shown. One sheet shows the warning and ends the method early;
// three show the chooser and go on to the chips.
void SplitScreen::refreshWorkbookSection(const SplitState& st, const AppStrings& s)
{
    m_workbookHeader->setText(s.extractWorkbookSheetsHeader());
    m_workbookDesc->setText(s.extractWorkbookSheetsDesc());
    const qsizetype sheets = st.currentFile ? st.currentFile->sheets.size() : 0;
    m_singleSheetWarning->setVisible(st.currentFile && sheets < 2);
    m_sheetChooser->setVisible(st.currentFile && sheets >= 2);
    m_singleSheetTitle->setText(s.singleSheetWorkbookWarningTitle());
    m_singleSheetDesc->setText(s.singleSheetWorkbookWarningDesc());
    if (!st.currentFile || sheets < 2)
        return;
    m_sheetsAvailable->setText(s.selectSheetsToExtract(sheets));
    m_selectAllSheets->setText(mnemonicSafe(s.selectAll()));
    m_deselectAllSheets->setText(mnemonicSafe(s.deselectAll()));
    // The labels double as the rebuild key, so a change of sheet name or of the row count text
    // makes new chips.
    QStringList labels;
    for (const TableData& sheet : st.currentFile->sheets)
        labels.append(sheet.name + QLatin1Char(' ') + s.rowCountBadge(sheet.rowCount()));
    const QList<TableData> fileSheets = st.currentFile->sheets;
    syncChips(m_sheetChipBox, m_sheetChipLayout, m_sheetChips, m_sheetChipKeys, labels, [&](QPushButton* c, qsizetype i) {
        c->setText(mnemonicSafe(labels.at(i)));
        c->setIconSize(QSize(14, 14));
        // The click handler outlives this call, so it takes the name by value. The outer lambda
        // can capture by reference because syncChips runs it before returning.
        const QString name = fileSheets.at(i).name;
        connect(c, &QPushButton::clicked, this, [this, name](bool on) { m_notifier.toggleSheetSelection(name, on); });
    });
    const PageColors c = pageColors();
    // Chip i stands for sheet i, as syncChips made them in the same order. Checked state and icon
    // colour both come from the config.
    for (qsizetype i = 0; i < m_sheetChips.size(); ++i) {
        const bool on = st.config.selectedSheetNames.contains(fileSheets.at(i).name);
        const QSignalBlocker block(m_sheetChips.at(i));
        m_sheetChips.at(i)->setChecked(on);
        m_sheetChips.at(i)->setIcon(pageIcon(PageIcon::Table, on ? green(c) : c.mutedText));
    }
    m_minTwoWarning->setText(s.selectMinTwoSheetsWarning());
    m_minTwoWarning->setVisible(st.config.selectedSheetNames.size() < 2);
}

// ---- row count ----

QWidget* SplitScreen::_buildRowCountChunkSection()
{
    QFrame* card = makeCard(m_content, "rowCountSection");
    m_rowCountSection = card;
    auto* layout = cardLayout(card);
    layout->addLayout(cardHeader(card, m_rowCountIcon, m_rowCountHeader, "rowCountSectionTitle"));
    m_rowCountDesc = plainLabel(card, "rowCountSectionDesc", "muted");
    m_rowCountDesc->setWordWrap(true);
    layout->addWidget(m_rowCountDesc);
    m_presetTitle = plainLabel(card, "presetTitle", "fieldLabel");
    layout->addWidget(m_presetTitle);
    auto* presetBox = new QWidget(card);
    auto* presets = new FlowLayout(presetBox, 8);
    for (int value : kPresets) {
        QPushButton* c = chip(presetBox);
        c->setObjectName(QStringLiteral("presetChip"));
        c->setProperty("preset", value);
        presets->addWidget(c);
        m_presetChips.append(c);
        // setText doesn't emit textEdited, so the notifier is called directly and m_rowsTyped
        // stays as it was. The field is filled first because refreshSimulation reads its text, and
        // a refresh set off by the notifier then finds the new number.
        connect(c, &QPushButton::clicked, this, [this, value] {
            m_rowsPerChunkField->setText(QString::number(value));
            m_notifier.setRowsPerChunk(value);
        });
    }
    layout->addWidget(presetBox);

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    auto* field = new QVBoxLayout;
    field->setSpacing(6);
    m_rowsFieldLabel = plainLabel(card, "rowsPerChunkLabel", "fieldLabel");
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(8);
    m_rowsPerChunkField = new QLineEdit(QStringLiteral("1000"), card);
    m_rowsPerChunkField->setObjectName(QStringLiteral("rowsPerChunkField"));
    m_rowsPerChunkField->setPlaceholderText(QStringLiteral("1000"));
    m_rowsPerChunkField->setInputMethodHints(Qt::ImhDigitsOnly);
    m_rowsPerChunkField->setMaximumWidth(220);
    m_rowsSuffix = plainLabel(card, "rowsSuffix", "muted");
    fieldRow->addWidget(m_rowsPerChunkField);
    fieldRow->addWidget(m_rowsSuffix);
    field->addWidget(m_rowsFieldLabel);
    field->addLayout(fieldRow);
    row->addLayout(field);
    connect(m_rowsPerChunkField, &QLineEdit::textEdited, this, [this](const QString& t) { rowsPerChunkEdited(t); });
    m_estimateBox = new QFrame(card);
    m_estimateBox->setObjectName(QStringLiteral("estimateBox"));
    auto* est = new QHBoxLayout(m_estimateBox);
    est->setContentsMargins(14, 10, 14, 10);
    m_estimate = plainLabel(m_estimateBox, "estimateText");
    m_estimate->setWordWrap(true);
    est->addWidget(m_estimate);
    row->addWidget(m_estimateBox, 1, Qt::AlignBottom);
    layout->addLayout(row);
    return card;
}

void SplitScreen::refreshRowCountSection(const SplitState& st, const AppStrings& s)
{
    m_rowCountHeader->setText(s.rowCountChunkHeader());
    m_rowCountDesc->setText(s.rowCountChunkDesc());
    m_presetTitle->setText(s.presetRowCapacityTitle());
    for (QPushButton* c : m_presetChips) {
        const int value = c->property("preset").toInt();
        c->setText(mnemonicSafe(s.presetRowsPerFile(value)));
        const QSignalBlocker block(c);
        // With 2500 in the config the 2500 chip is checked and the rest are not; a custom 1500
        // checks none.
        c->setChecked(value == st.config.rowsPerChunk);
    }
    m_rowsFieldLabel->setText(s.customRowsPerFileLabel());
    m_rowsSuffix->setText(s.rowsSuffix());
    // No table and an empty table both count as 0 rows and show the hint instead of an estimate.
    const qint64 rows = st.currentTableData ? st.currentTableData->rowCount() : 0;
    m_estimate->setText(rows >= 1 ? s.estimatedFilesResult(split_view::estimatedFiles(rows, st.config.rowsPerChunk), rows)
                                  : s.selectSheetToEstimate());
}

// Passes on whole numbers above zero, so 250 goes to the notifier. For 0, or text that yields no
// number, the notifier isn't called and refresh() runs directly instead.
void SplitScreen::rowsPerChunkEdited(const QString& text)
{
    m_rowsTyped = true;
    const std::optional<qint64> n = split_view::wholeNumber(text);
    if (n && *n > 0)
        m_notifier.setRowsPerChunk(*n);
    else
        refresh(); // the preview follows the field even when the notifier ignores it
}

// ---- simulation ----

QWidget* SplitScreen::_buildSplitSimulationPreviewCard()
{
    m_simulationCard = makeCard(m_content, "simulationCard");
    auto* layout = cardLayout(m_simulationCard);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    m_simulationIcon = iconLabel(m_simulationCard);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_simulationTitle = plainLabel(m_simulationCard, "simulationTitle", "sectionTitle");
    m_simulationTitle->setWordWrap(true);
    m_simulationSubtitle = plainLabel(m_simulationCard, "simulationSubtitle", "muted");
    m_simulationSubtitle->setWordWrap(true);
    titles->addWidget(m_simulationTitle);
    titles->addWidget(m_simulationSubtitle);
    m_simulationBody = new QWidget(m_simulationCard);
    // Needs the body to exist first, as it sets its visibility. The card starts open, unlike the
    // column card.
    m_simulationToggle = toggleButton(m_simulationCard, m_simulationBody, true);
    m_simulationToggle->setObjectName(QStringLiteral("simulationToggle"));
    head->addWidget(m_simulationIcon, 0, Qt::AlignTop);
    head->addLayout(titles, 1);
    head->addWidget(m_simulationToggle, 0, Qt::AlignTop);
    layout->addLayout(head);
    auto* body = new QVBoxLayout(m_simulationBody);
    body->setContentsMargins(0, 4, 0, 0);
    body->setSpacing(10);
    m_simulationPreview = new DataTablePreviewWidget(m_simulationBody);
    m_simulationPreview->setObjectName(QStringLiteral("simulationPreview"));
    body->addWidget(m_simulationPreview);
    auto* noteBox = new QFrame(m_simulationBody);
    noteBox->setObjectName(QStringLiteral("simulationNoteBox"));
    auto* note = new QHBoxLayout(noteBox);
    note->setContentsMargins(14, 10, 14, 10);
    m_simulationNote = plainLabel(noteBox, "simulationNote");
    m_simulationNote->setWordWrap(true);
    note->addWidget(m_simulationNote);
    body->addWidget(noteBox);
    layout->addWidget(m_simulationBody);
    // The chevron is drawn in applyCardColors from the checked state, so opening or closing asks
    // for a recolour to turn it.
    connect(m_simulationToggle, &QToolButton::toggled, this, [this] { applyColors(); });
    return m_simulationCard;
}

// Updates the titles on each call, but the table only when its key differs from the last one
// drawn. When no simulation can be made, the method stops and the earlier table stays in the
// preview.
void SplitScreen::refreshSimulation(const SplitState& st, const AppStrings& s)
{
    const bool byRows = st.config.mode == SplitMode::byRowCount;
    // Takes the raw field text as well as the config value, because rowsPerChunkEdited doesn't
    // pass numbers of zero or less on to the config.
    const int chunk = split_view::previewChunkSize(m_rowsPerChunkField->text(), st.config.rowsPerChunk);
    m_simulationTitle->setText(s.splitSimulationAccordionTitle());
    m_simulationSubtitle->setText(
        byRows ? QStringLiteral("Simulasi pembagian baris per chunk (") + QString::number(chunk) + QStringLiteral(" baris/file)")
               : QStringLiteral("Simulasi pewarnaan baris per kategori (") + QString::number(st.categories.size())
                + QStringLiteral(" grup file/sheet)"));
    m_simulationNote->setText(byRows ? s.splitSimulationRowCountNote(chunk) : s.splitSimulationCategoryNote());
    const std::optional<TableData> simulated = split_view::generateSplitSimulationTableData(st, chunk);
    if (!simulated)
        return;
    // Redraw the preview only when what it shows changed: a toggle elsewhere keeps its scroll.
    QString key = simulated->name + QLatin1Char('\x1f') + simulated->headers.join(QLatin1Char('\x1f'))
        + QString::number(quintptr(simulated->rows.constData())) + QString::number(simulated->rowCount());
    // Colours belong to the key because regrouping can recolour rows while their data stays put.
    // The cells themselves enter through the address of the row buffer and the row count, which
    // spares a comparison of cells.
    for (auto it = simulated->rowHexColors->cbegin(); it != simulated->rowHexColors->cend(); ++it)
        key += it.value();
    if (key == m_simulationKey)
        return;
    m_simulationKey = key;
    m_simulationPreview->setTableData(*simulated, split_view::kShownRows,
                                      simulated->name + QStringLiteral(" • Simulasi Hasil Split"));
}

// ---- columns and cleanup ----

QWidget* SplitScreen::_buildColumnSelectionAndCleanupCard()
{
    // The body starts folded, since the toggle is made unchecked. Column chips follow in
    // refreshColumnCard, once the headers are known.
    m_columnCard = makeCard(m_content, "columnCard");
    auto* layout = cardLayout(m_columnCard);
    auto* head = new QHBoxLayout;
    m_columnTitle = plainLabel(m_columnCard, "columnCardTitle", "sectionTitle");
    m_columnTitle->setWordWrap(true);
    m_columnBody = new QWidget(m_columnCard);
    m_columnToggle = toggleButton(m_columnCard, m_columnBody, false);
    m_columnToggle->setObjectName(QStringLiteral("columnToggle"));
    head->addWidget(m_columnTitle, 1);
    head->addWidget(m_columnToggle);
    layout->addLayout(head);
    connect(m_columnToggle, &QToolButton::toggled, this, [this] { applyColors(); });

    auto* body = new QVBoxLayout(m_columnBody);
    body->setContentsMargins(0, 4, 0, 0);
    body->setSpacing(10);
    auto* row = new QHBoxLayout;
    m_includedLabel = plainLabel(m_columnBody, "includedColumnsLabel");
    m_includedLabel->setStyleSheet(QStringLiteral("font-weight:700;"));
    m_includedLabel->setWordWrap(true);
    m_allColumns = textButton(m_columnBody, "allColumnsButton");
    row->addWidget(m_includedLabel, 1);
    row->addWidget(m_allColumns);
    body->addLayout(row);
    connect(m_allColumns, &QPushButton::clicked, this, [this] { m_notifier.selectAllOutputColumns(); });
    m_columnChipBox = new QWidget(m_columnBody);
    m_columnChipLayout = new FlowLayout(m_columnChipBox, 8);
    body->addWidget(m_columnChipBox);

    // Adds one check box to the body, in call order, with an indented note below it if asked. The
    // subtitle is a pointer to a pointer so that nullptr can mean no note.
    const auto tile = [&](QCheckBox*& box, const char* name, QLabel** subtitle) {
        box = new QCheckBox(m_columnBody);
        box->setObjectName(QString::fromLatin1(name));
        box->setCursor(Qt::PointingHandCursor);
        body->addWidget(box);
        if (subtitle) {
            *subtitle = plainLabel(m_columnBody, "dropSplitColumnSubtitle", "muted");
            (*subtitle)->setWordWrap(true);
            (*subtitle)->setContentsMargins(28, 0, 0, 0);
            body->addWidget(*subtitle);
        }
    };
    tile(m_dropSplitColumn, "dropSplitColumnCheck", &m_dropSplitSubtitle);
    tile(m_removeDuplicates, "removeDuplicatesCheck", nullptr);
    tile(m_skipBlankRows, "skipBlankRowsCheck", nullptr);
    // toggled also fires for setChecked, unlike clicked, which is why refreshColumnCard blocks
    // these three boxes before setting them.
    connect(m_dropSplitColumn, &QCheckBox::toggled, this, [this](bool on) {
        // Copies the config as it is at the moment of the toggle, so earlier edits to other
        // options aren't overwritten with old values.
        m_notifier.updateConfig(m_notifier.state().config.copyWith({.dropSplitColumnFromOutput = on}));
    });
    connect(m_removeDuplicates, &QCheckBox::toggled, this, [this](bool on) {
        m_notifier.updateConfig(m_notifier.state().config.copyWith({.removeDuplicates = on}));
    });
    connect(m_skipBlankRows, &QCheckBox::toggled, this, [this](bool on) {
        m_notifier.updateConfig(m_notifier.state().config.copyWith({.skipEmptyRows = on}));
    });
    layout->addWidget(m_columnBody);
    return m_columnCard;
}

// Reads the headers straight from st.currentTableData, so it may be called only while a table is
// loaded.
void SplitScreen::refreshColumnCard(const SplitState& st, const AppStrings& s)
{
    m_columnTitle->setText(s.columnSelectionTitle());
    m_includedLabel->setText(s.selectIncludedColumns());
    m_allColumns->setText(mnemonicSafe(s.allColumns()));
    const QStringList headers = st.currentTableData->headers;
    syncChips(m_columnChipBox, m_columnChipLayout, m_columnChips, m_columnChipKeys, headers, [&](QPushButton* c, qsizetype i) {
        c->setText(mnemonicSafe(headers.at(i).isEmpty() ? s.emptyColumnName() : headers.at(i)));
        // Taken by value for the handler, and as the raw header: for an unnamed column the
        // notifier receives the empty string, not the text shown in its place.
        const QString header = headers.at(i);
        connect(c, &QPushButton::clicked, this, [this, header](bool on) { m_notifier.toggleOutputColumn(header, on); });
    });
    const QStringList& chosen = st.config.selectedOutputColumns;
    for (qsizetype i = 0; i < m_columnChips.size(); ++i) {
        const QSignalBlocker block(m_columnChips.at(i));
        // An empty selection means that no restriction was set, and the chips then show as
        // checked. With City and Month as headers, an empty list checks both and a list holding
        // Month checks Month alone.
        m_columnChips.at(i)->setChecked(chosen.isEmpty() || chosen.contains(headers.at(i)));
    }
    const bool byCategory = st.config.mode == SplitMode::byColumnValue;
    m_dropSplitColumn->setVisible(byCategory);
    m_dropSplitSubtitle->setVisible(byCategory);
    m_dropSplitColumn->setText(mnemonicSafe(s.dropSplitColumnTitle()));
    m_dropSplitSubtitle->setText(s.dropSplitColumnSubtitle());
    m_removeDuplicates->setText(mnemonicSafe(s.removeDuplicatesBeforeSplit()));
    m_skipBlankRows->setText(mnemonicSafe(s.skipBlankRows()));
    // These blockers last to the end of the method. Without them setChecked would run the toggled
    // handlers, which write to the config while it is still being shown.
    const QSignalBlocker b1(m_dropSplitColumn);
    const QSignalBlocker b2(m_removeDuplicates);
    const QSignalBlocker b3(m_skipBlankRows);
    m_dropSplitColumn->setChecked(st.config.dropSplitColumnFromOutput);
    m_removeDuplicates->setChecked(st.config.removeDuplicates);
    m_skipBlankRows->setChecked(st.config.skipEmptyRows);
}

// ---- output ----

QWidget* SplitScreen::_buildOutputFormatCard()
{
    QFrame* card = makeCard(m_content, "outputCard");
    auto* layout = cardLayout(card);
    layout->addLayout(cardHeader(card, m_outputIcon, m_outputHeader, "outputCardTitle"));
    m_formatLabel = plainLabel(card, "outputFormatLabel", "fieldLabel");
    m_formatCombo = new QComboBox(card);
    m_formatCombo->setObjectName(QStringLiteral("outputFormatCombo"));
    m_formatCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_formatCombo->setMinimumContentsLength(20);
    m_formatCombo->setIconSize(QSize(18, 18));
    // Entries start without text, which refreshOutputCard sets in the current language; the enum
    // number is what identifies them.
    for (SplitOutputMode mode : kFormats)
        m_formatCombo->addItem(QString(), int(mode));
    layout->addWidget(m_formatLabel);
    layout->addWidget(m_formatCombo);
    connect(m_formatCombo, &QComboBox::activated, this, [this](int index) {
        const auto mode = SplitOutputMode(m_formatCombo->itemData(index).toInt());
        m_notifier.updateConfig(m_notifier.state().config.copyWith({.outputMode = mode}));
    });

    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    auto* name = new QVBoxLayout;
    name->setSpacing(6);
    m_nameLabel = plainLabel(card, "outputNameLabel", "fieldLabel");
    m_fileNameField = new QLineEdit(QStringLiteral("Split_Output"), card);
    m_fileNameField->setObjectName(QStringLiteral("outputNameField"));
    m_fileNameField->setPlaceholderText(QStringLiteral("Split_Output"));
    name->addWidget(m_nameLabel);
    name->addWidget(m_fileNameField);
    row->addLayout(name, 2);
    connect(m_fileNameField, &QLineEdit::textEdited, this, [this](const QString& t) { outputNameEdited(t); });
    auto* folder = new QVBoxLayout;
    folder->setSpacing(6);
    m_folderLabel = plainLabel(card, "outputFolderLabel", "fieldLabel");
    auto* folderRow = new QHBoxLayout;
    folderRow->setSpacing(8);
    m_folderField = new QLineEdit(card);
    m_folderField->setObjectName(QStringLiteral("outputFolderField"));
    // The path can be changed through the picker but not by typing, so there is no half-typed
    // folder to handle.
    m_folderField->setReadOnly(true);
    m_pickFolder = new QPushButton(card);
    m_pickFolder->setObjectName(QStringLiteral("pickFolderButton"));
    m_pickFolder->setProperty("role", QStringLiteral("outline"));
    m_pickFolder->setCursor(Qt::PointingHandCursor);
    folderRow->addWidget(m_folderField, 1);
    folderRow->addWidget(m_pickFolder);
    folder->addWidget(m_folderLabel);
    folder->addLayout(folderRow);
    row->addLayout(folder, 3);
    layout->addLayout(row);
    connect(m_pickFolder, &QPushButton::clicked, this, [this] { pickFolder(); });
    return card;
}

void SplitScreen::refreshOutputCard(const SplitState& st, const AppStrings& s)
{
    m_outputHeader->setText(s.splitOutputFormatHeader());
    m_formatLabel->setText(s.splitOutputFormatLabel());
    const PageColors c = pageColors();
    // Goes by the stored mode, not the position. Both zip modes get the Files icon, the primary
    // colour and bold text; the others get muted icons of their own.
    for (int i = 0; i < m_formatCombo->count(); ++i) {
        const auto mode = SplitOutputMode(m_formatCombo->itemData(i).toInt());
        const bool zip = mode == SplitOutputMode::zipCsv || mode == SplitOutputMode::zipXlsx;
        m_formatCombo->setItemText(i, formatText(s, mode));
        const PageIcon icon = zip ? PageIcon::Files
            : mode == SplitOutputMode::singleWorkbookMultiSheets ? PageIcon::Tab
            : mode == SplitOutputMode::separateCsv ? PageIcon::Document : PageIcon::Folder;
        m_formatCombo->setItemIcon(i, pageIcon(icon, zip ? c.primary : c.mutedText));
        QFont f = m_formatCombo->font();
        f.setBold(zip);
        m_formatCombo->setItemData(i, f, Qt::FontRole);
    }
    {
        const QSignalBlocker block(m_formatCombo);
        m_formatCombo->setCurrentIndex(m_formatCombo->findData(int(st.config.outputMode)));
    }
    // The separate modes write loose files, so the typed name is labelled as a prefix; the other
    // modes label it as the name of the archive or workbook.
    const bool prefix = st.config.outputMode == SplitOutputMode::separateCsv || st.config.outputMode == SplitOutputMode::separateXlsx;
    m_nameLabel->setText(prefix ? s.filePrefixLabel() : s.archiveOrMasterFileNameLabel());
    m_folderLabel->setText(s.outputFolderLabel());
    // Setting a line edit moves its cursor, so equal text is left alone.
    if (m_folderField->text() != st.config.outputDirectory)
        m_folderField->setText(st.config.outputDirectory);
    m_pickFolder->setText(mnemonicSafe(s.pickButton()));
}

// Stores one typed name in two fields, so it still applies when the mode changes afterwards. Sales
// with spaces around it becomes Sales in both. Blank input leaves the prefix empty but gives the
// file name Split_Output, because a file can't go without one.
void SplitScreen::outputNameEdited(const QString& text)
{
    m_nameTyped = true;
    const QString t = text.trimmed();
    m_notifier.updateConfig(m_notifier.state().config.copyWith(
        {.filePrefix = t, .outputFileName = t.isEmpty() ? QStringLiteral("Split_Output") : t}));
}

QCoro::Task<void> SplitScreen::pickFolder()
{
    // The screen may be destroyed while the coroutine waits for the dialog. This pointer lives in
    // the coroutine and turns null then, so it has to be tested before m_notifier is used again.
    QPointer<SplitScreen> self(this);
    std::optional<QString> folder;
    try {
        folder = co_await FileDialogs::pickOutputDirectory(m_notifier.state().config.outputDirectory);
    } catch (...) {
        // A dialog that fails is treated like one that returns no folder, and the setting stays as
        // it was.
        co_return;
    }
    if (!self || !folder)
        co_return;
    m_notifier.setOutputDirectory(*folder);
}

// Draws the icons that need a colour of their own, since a style sheet can't tint a pixmap. The
// build methods have to run first, as this uses widgets from each card.
void SplitScreen::applyCardColors(const PageColors& c)
{
    const qreal dpr = devicePixelRatioF();
    m_categoryIcon->setPixmap(pageIconPixmap(PageIcon::Split, amber(c), 20, dpr));
    m_workbookIcon->setPixmap(pageIconPixmap(PageIcon::Tab, QColor(0x14, 0xB8, 0xA6), 20, dpr));
    m_rowCountIcon->setPixmap(pageIconPixmap(PageIcon::Rows, QColor(0x63, 0x66, 0xF1), 20, dpr));
    m_simulationIcon->setPixmap(pageIconPixmap(PageIcon::Table, c.primary, 20, dpr));
    m_outputIcon->setPixmap(pageIconPixmap(PageIcon::Files, c.primary, 20, dpr));
    m_singleSheetIcon->setPixmap(pageIconPixmap(PageIcon::Warning, amber(c), 22, dpr));
    m_searchAction->setIcon(pageIcon(PageIcon::Search, c.mutedText));
    m_pickFolder->setIcon(pageIcon(PageIcon::Folder, c.outlineButtonText));
    // The delegate isn't a widget and can't repaint by itself, so the viewport is told to redraw
    // after the switch.
    m_categoryDelegate->setDark(c.dark);
    m_categoryList->viewport()->update();
    m_simulationToggle->setIcon(chevronIcon(m_simulationToggle->isChecked(), c.mutedText, dpr));
    m_columnToggle->setIcon(chevronIcon(m_columnToggle->isChecked(), c.mutedText, dpr));
}

} // namespace vorda
