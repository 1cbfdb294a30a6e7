/*
 * Builds the cards that show and edit where a merge is written, which extra steps it applies and
 * how its result looks. Each constructor lays out the widgets, and connects signals where there is
 * something to edit; refresh() then fills them from MergePageInputs. Edits go one way: a handler
 * takes the notifier's current config, changes its own fields and passes the result to
 * updateConfig(), without changing a widget itself. The handlers reach the notifier through a
 * pointer that refresh() stores, and do nothing while it is null. The preview card only displays.
 */
#include "features/merge/presentation/merge_output_cards.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/providers/workspace_files_provider.h"
#include "core/utils/file_dialogs.h"
#include "core/widgets/data_table_preview_widget.h"
#include "core/widgets/elided_combo_box.h"
#include "core/widgets/mnemonic_text.h"
#include "core/widgets/page_icons.h"
#include "core/widgets/page_style.h"
#include "features/merge/presentation/merge_icons.h"
#include "features/merge/providers/merge_two_sheets_provider.h"

namespace vorda {

namespace {

// Item data of the two fixed target entries. The other entries carry a file path in the same
// place, so these markers must stay distinct from any path.
const QString kNewExcel = QStringLiteral("__new_excel__");
const QString kNewCsv = QStringLiteral("__new_csv__");
// The default names serve as placeholders and are also stored when a field is emptied, so an empty
// field shows the name that is really in the config.
const QString kDefaultFileName = QStringLiteral("Merged_Master_Data");
const QString kDefaultSheetName = QStringLiteral("Merged_Result");

// Creates the label and hands it back through the reference, so that refresh() can set its text
// later. The field comes from the caller and gets the new box as its parent, which from then on
// deletes it. Hiding the returned box hides label and field together.
QWidget* fieldColumn(QWidget* parent, QLabel*& label, const char* labelName, QWidget* field)
{
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    label = mergeLabel(box, labelName, "fieldLabel");
    v->addWidget(label);
    field->setParent(box);
    v->addWidget(field);
    return box;
}

// Turns the config into the item data that the target box should select.
QString shownTarget(const MergeConfig& config, const QList<ParsedFileModel>& files)
{
    switch (config.destinationType) {
    case MergeDestinationType::csvFile:
        return kNewCsv;
    case MergeDestinationType::existingExcelFile:
        // A stored path counts only while the workspace still lists that file; otherwise the
        // choice falls back to the new Excel entry, which refresh() adds every time.
        for (const ParsedFileModel& f : files)
            if (f.filePath == config.targetExistingFilePath)
                return config.targetExistingFilePath;
        return kNewExcel;
    case MergeDestinationType::newExcelFile:
        break;
    }
    return kNewExcel;
}

} // namespace

// ---- DestinationCard ----

DestinationCard::DestinationCard(QLineEdit* sheetNameField, QLineEdit* fileNameField, QWidget* parent)
    : QWidget(parent)
    , m_sheetName(sheetNameField)
    , m_fileName(fileNameField)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new CollapsibleCard("destinationCard", false, this);
    outer->addWidget(m_card);
    auto* v = new QVBoxLayout(m_card->body());
    v->setContentsMargins(22, 4, 22, 20);
    v->setSpacing(14);

    m_target = new ElidedComboBox;
    m_target->setObjectName(QStringLiteral("targetBox"));
    m_target->setIconSize(QSize(18, 18));
    v->addWidget(fieldColumn(m_card->body(), m_targetLabel, "targetLabel", m_target));

    auto* names = new QHBoxLayout;
    names->setSpacing(14);
    m_sheetName->setObjectName(QStringLiteral("sheetNameField"));
    m_sheetName->setPlaceholderText(kDefaultSheetName);
    names->addWidget(fieldColumn(m_card->body(), m_sheetNameLabel, "sheetNameLabel", m_sheetName), 1);
    m_fileName->setObjectName(QStringLiteral("fileNameField"));
    m_fileName->setPlaceholderText(kDefaultFileName);
    m_fileNameBox = fieldColumn(m_card->body(), m_fileNameLabel, "fileNameLabel", m_fileName);
    names->addWidget(m_fileNameBox, 1);
    v->addLayout(names);

    m_folderBox = new QWidget(m_card->body());
    auto* folderColumn = new QVBoxLayout(m_folderBox);
    folderColumn->setContentsMargins(0, 0, 0, 0);
    folderColumn->setSpacing(6);
    m_folderLabel = mergeLabel(m_folderBox, "folderLabel", "fieldLabel");
    folderColumn->addWidget(m_folderLabel);
    auto* folderRow = new QHBoxLayout;
    folderRow->setSpacing(10);
    m_folder = new QLineEdit(m_folderBox);
    m_folder->setObjectName(QStringLiteral("folderField"));
    // The path changes only through the folder dialog, but can still be selected and copied.
    m_folder->setReadOnly(true);
    folderRow->addWidget(m_folder, 1);
    m_pickFolder = new QPushButton(m_folderBox);
    m_pickFolder->setObjectName(QStringLiteral("pickFolderButton"));
    m_pickFolder->setProperty("role", QStringLiteral("outline"));
    m_pickFolder->setCursor(Qt::PointingHandCursor);
    folderRow->addWidget(m_pickFolder);
    folderColumn->addLayout(folderRow);
    v->addWidget(m_folderBox);

    // activated comes from a choice by the user and not from setCurrentIndex(), so filling the box
    // in refresh() cannot write back to the config.
    connect(m_target, &QComboBox::activated, this, [this](int index) {
        if (!m_notifier || index < 0)
            return;
        const QString value = m_target->itemData(index).toString();
        MergeConfig config = m_notifier->state().config;
        if (value == kNewExcel) {
            config.destinationType = MergeDestinationType::newExcelFile;
            // The path is cleared along with the type, so that a new file never carries the path
            // of an earlier target.
            config.targetExistingFilePath.clear();
        } else if (value == kNewCsv) {
            config.destinationType = MergeDestinationType::csvFile;
            config.targetExistingFilePath.clear();
        } else {
            config.destinationType = MergeDestinationType::existingExcelFile;
            config.targetExistingFilePath = value;
        }
        m_notifier->updateConfig(config);
    });
    // textEdited fires for typing but not for setText(), so text set by the program does not come
    // back as an edit.
    connect(m_sheetName, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!m_notifier)
            return;
        // "  Q1 " is stored as "Q1", and a field of blanks as the default name. The field itself
        // keeps what was typed, so the cursor does not jump.
        const QString trimmed = text.trimmed();
        m_notifier->updateConfig(
            m_notifier->state().config.copyWith({.targetSheetName = trimmed.isEmpty() ? kDefaultSheetName : trimmed}));
    });
    connect(m_fileName, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!m_notifier)
            return;
        const QString trimmed = text.trimmed();
        m_notifier->updateConfig(
            m_notifier->state().config.copyWith({.outputFileName = trimmed.isEmpty() ? kDefaultFileName : trimmed}));
    });
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on after its
    // Task object is gone.
    connect(m_pickFolder, &QPushButton::clicked, this, [this] { pickFolder(); });
}

// Describes the target in one line for the card header. With no file name and the default sheet
// name it gives "Excel (.xlsx) • Sheet: Merged_Result • Merged_Master_Data.xlsx".
QString DestinationCard::summaryLine(const MergePageInputs& in)
{
    const MergeConfig& config = in.state.config;
    const QString file = config.outputFileName.isEmpty() ? kDefaultFileName : config.outputFileName;
    switch (config.destinationType) {
    case MergeDestinationType::csvFile:
        return QStringLiteral("CSV (") + file + QStringLiteral(".csv)");
    case MergeDestinationType::existingExcelFile: {
        // Stands in for the file name when the target path is not among the workspace files.
        QString name = QStringLiteral("Excel");
        for (const ParsedFileModel& f : in.workspace.files) {
            if (f.filePath == config.targetExistingFilePath) {
                name = f.fileName;
                break;
            }
        }
        return in.strings.insertSheetTo(name);
    }
    case MergeDestinationType::newExcelFile:
        break;
    }
    return QStringLiteral("Excel (.xlsx) • Sheet: ") + config.targetSheetName + QStringLiteral(" • ") + file
           + QStringLiteral(".xlsx");
}

// Redraws the card from the inputs, but leaves the text of the two name fields alone, since they
// may be in the middle of an edit.
void DestinationCard::refresh(const MergePageInputs& in)
{
    // This address is kept after the call, so the notifier must live as long as the handlers can
    // use it.
    m_notifier = &in.notifier;
    const AppStrings& s = in.strings;
    const MergeConfig& config = in.state.config;
    const PageColors c = pageColors();
    // Rendered again at each refresh, so the icon follows the pixel ratio of the screen the card
    // is on.
    m_card->setIcon(mergeIconPixmap(MergeIcon::Save, c.primary, 24, devicePixelRatioF()));
    m_card->setTexts(s.destinationCardHeader(), summaryLine(in));
    m_targetLabel->setText(s.targetFileOutputLabel());
    m_sheetNameLabel->setText(s.targetSheetNameLabel());
    m_fileNameLabel->setText(s.outputFileNameLabel());
    m_folderLabel->setText(s.outputFolderLabel());
    m_pickFolder->setText(mnemonicSafe(s.pickFolder()));
    m_pickFolder->setIcon(pageIcon(PageIcon::Folder, c.outlineButtonText));
    {
        // Clearing and refilling changes the current index several times; listeners must not see
        // those passing states. The inner scope ends the blocking as soon as the selection is
        // right.
        const QSignalBlocker blocker(m_target);
        m_target->clear();
        m_target->addItem(pageIcon(PageIcon::Add, QColor(0x10, 0x7C, 0x41)), s.newExcelOption(), kNewExcel);
        m_target->addItem(pageIcon(PageIcon::Document, QColor(0x19, 0x76, 0xD2)), s.newCsvOption(), kNewCsv);
        for (const ParsedFileModel& f : in.workspace.files) {
            // Lower-casing lets "Report.XLSX" match, while "data.xls" and "data.csv" are not
            // offered as targets.
            if (f.fileName.toLower().endsWith(QLatin1String(".xlsx")))
                m_target->addItem(pageIcon(PageIcon::Table, c.primary), s.insertSheetTo(f.fileName), f.filePath);
        }
        // Selected by item data, as positions shift with the workspace files, and only after all
        // entries are in.
        m_target->setCurrentIndex(m_target->findData(shownTarget(config, in.workspace.files)));
    }
    // An existing workbook already settles file name and folder, so both are hidden; the sheet
    // name still applies and stays.
    const bool existing = config.destinationType == MergeDestinationType::existingExcelFile;
    m_fileNameBox->setVisible(!existing);
    m_folderBox->setVisible(!existing);
    m_folder->setText(config.outputDirectory);
}

// Lets the user pick the output folder without blocking the page. The config changes only if a
// folder is chosen and the card still exists; the field itself is updated by the next refresh().
QCoro::Task<void> DestinationCard::pickFolder()
{
    if (!m_notifier)
        co_return;
    // The card can be deleted while the dialog is open. This pointer lives in the coroutine and
    // turns null when that happens.
    QPointer<DestinationCard> self(this);
    // A local copy, so that nothing has to be read through this after the wait.
    MergeTwoSheetsNotifier* notifier = m_notifier;
    const QString start = notifier->state().config.outputDirectory;
    // named, not built inside the co_await: g++ 12 destroys such temporaries twice
    const std::optional<QString> initial = start.isEmpty() ? std::nullopt : std::optional<QString>(start);
    std::optional<QString> chosen;
    try {
        QCoro::Task<std::optional<QString>> picking = FileDialogs::pickOutputDirectory(initial);
        chosen = co_await std::move(picking);
    } catch (const std::exception&) {
        // A picker that throws std::exception ends like a cancelled one: the folder stays as it
        // was.
        co_return;
    }
    if (!self || !chosen)
        co_return;
    // the settings of this moment, not those the card was drawn with
    notifier->updateConfig(notifier->state().config.copyWith({.outputDirectory = *chosen}));
}

// ---- AdvancedSettingsCard ----

AdvancedSettingsCard::AdvancedSettingsCard(QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new CollapsibleCard("advancedCard", false, this);
    outer->addWidget(m_card);
    auto* v = new QVBoxLayout(m_card->body());
    v->setContentsMargins(22, 4, 22, 20);
    v->setSpacing(12);
    // The boxes get no text here; refresh() sets it, so a change of language needs no rebuilding.
    m_sourceFile = new QCheckBox(m_card->body());
    m_sourceFile->setObjectName(QStringLiteral("sourceFileBox"));
    m_sourceSheet = new QCheckBox(m_card->body());
    m_sourceSheet->setObjectName(QStringLiteral("sourceSheetBox"));
    auto* divider = new QFrame(m_card->body());
    divider->setObjectName(QStringLiteral("cardDivider"));
    divider->setFixedHeight(1);
    m_duplicates = new QCheckBox(m_card->body());
    m_duplicates->setObjectName(QStringLiteral("duplicatesBox"));
    m_ruleRow = new QWidget(m_card->body());
    auto* rule = new QHBoxLayout(m_ruleRow);
    // The left margin indents the row beneath the duplicates box that it depends on.
    rule->setContentsMargins(28, 0, 0, 0);
    rule->setSpacing(8);
    m_ruleLabel = mergeLabel(m_ruleRow, "ruleLabel", "muted");
    m_keepFirst = chipButton(m_ruleRow, QString(), false);
    m_keepFirst->setObjectName(QStringLiteral("keepFirstChip"));
    m_keepLast = chipButton(m_ruleRow, QString(), false);
    m_keepLast->setObjectName(QStringLiteral("keepLastChip"));
    rule->addWidget(m_ruleLabel);
    rule->addWidget(m_keepFirst);
    rule->addWidget(m_keepLast);
    rule->addStretch(1);
    m_blankRows = new QCheckBox(m_card->body());
    m_blankRows->setObjectName(QStringLiteral("blankRowsBox"));
    // The order in this list is the order on screen. The element type is spelled out because the
    // pointers are of different classes and none could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{m_sourceFile, m_sourceSheet, divider, m_duplicates, m_ruleRow, m_blankRows})
        v->addWidget(w);

    // One handler serves all the boxes, with a pointer to member naming the config field to set.
    // It listens to clicked and not toggled, because setChecked() in refresh() also emits toggled
    // and would write back.
    const auto bind = [this](QCheckBox* box, bool MergeConfig::*field) {
        connect(box, &QCheckBox::clicked, this, [this, field](bool on) {
            if (!m_notifier)
                return;
            // Starts from the config at the time of the click, so changes made elsewhere since the
            // last refresh are kept.
            MergeConfig config = m_notifier->state().config;
            config.*field = on;
            m_notifier->updateConfig(config);
        });
    };
    bind(m_sourceFile, &MergeConfig::addSourceFileColumn);
    bind(m_sourceSheet, &MergeConfig::addSourceSheetColumn);
    bind(m_duplicates, &MergeConfig::removeDuplicates);
    bind(m_blankRows, &MergeConfig::skipEmptyRows);
    // The lambda keeps only the pointer to the rule text, so callers must pass string literals,
    // which live as long as the program. The texts must match those that refresh() compares with.
    const auto rulePick = [this](QPushButton* chip, const char* rule) {
        connect(chip, &QPushButton::clicked, this, [this, rule] {
            if (m_notifier)
                m_notifier->updateConfig(
                    m_notifier->state().config.copyWith({.keepDuplicateRule = QString::fromLatin1(rule)}));
        });
    };
    rulePick(m_keepFirst, "first");
    rulePick(m_keepLast, "last");
}

void AdvancedSettingsCard::refresh(const MergePageInputs& in)
{
    m_notifier = &in.notifier;
    const AppStrings& s = in.strings;
    const MergeConfig& config = in.state.config;
    const PageColors c = pageColors();
    // The subtitle is spelled out here and not fetched from the strings; every language other than
    // id gets the English one.
    const bool id = s.language == AppLanguage::id;
    m_card->setIcon(mergeIconPixmap(MergeIcon::Tune, c.primary, 24, devicePixelRatioF()));
    m_card->setTexts(s.advancedOptionsTitle(), id ? QStringLiteral("Audit sumber berkas, deduplikasi data & abaikan baris kosong")
                                                  : QStringLiteral("Source file audit, data deduplication & blank row filters"));
    m_sourceFile->setText(mnemonicSafe(s.addSourceFileColumn()));
    m_sourceSheet->setText(mnemonicSafe(s.addSourceSheetColumn()));
    m_duplicates->setText(mnemonicSafe(s.autoRemoveDuplicates()));
    m_ruleLabel->setText(s.duplicateRuleLabel());
    m_keepFirst->setText(mnemonicSafe(s.keepFirst()));
    m_keepLast->setText(mnemonicSafe(s.keepLast()));
    m_blankRows->setText(mnemonicSafe(s.skipBlankRows()));
    m_sourceFile->setChecked(config.addSourceFileColumn);
    m_sourceSheet->setChecked(config.addSourceSheetColumn);
    m_duplicates->setChecked(config.removeDuplicates);
    m_blankRows->setChecked(config.skipEmptyRows);
    // Hiding the row leaves the stored rule untouched, so the earlier choice is back when
    // duplicates are removed again.
    m_ruleRow->setVisible(config.removeDuplicates);
    // Both states come from the same stored text, so at most one chip is set as checked.
    m_keepFirst->setChecked(config.keepDuplicateRule == QLatin1String("first"));
    m_keepLast->setChecked(config.keepDuplicateRule == QLatin1String("last"));
}

// ---- LivePreviewCard ----

LivePreviewCard::LivePreviewCard(QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new CollapsibleCard("livePreviewCard", true, this);
    outer->addWidget(m_card);
    auto* v = new QVBoxLayout(m_card->body());
    v->setContentsMargins(18, 0, 18, 16);
    v->setSpacing(10);
    m_preview = new DataTablePreviewWidget(m_card->body());
    m_preview->setObjectName(QStringLiteral("mergePreview"));
    v->addWidget(m_preview);
    auto* note = new QHBoxLayout;
    note->setSpacing(8);
    m_noteIcon = new QLabel(m_card->body());
    // The same 18 units as the icons that refresh() draws into it.
    m_noteIcon->setFixedSize(18, 18);
    note->addWidget(m_noteIcon, 0, Qt::AlignTop);
    m_note = mergeLabel(m_card->body(), "previewNote", "muted");
    m_note->setWordWrap(true);
    note->addWidget(m_note, 1);
    v->addLayout(note);
}

// Shows the current preview table with its counts and a note that suits the merge mode. Without a
// preview it returns early and leaves everything as last drawn, title included.
void LivePreviewCard::refresh(const MergePageInputs& in)
{
    const AppStrings& s = in.strings;
    const PageColors c = pageColors();
    if (!in.state.previewTable)
        return;
    const TableData& table = *in.state.previewTable;
    // Adds up the rows of all loaded sheets: sheets of 1200 and 300 rows give 1500, however many
    // rows the preview has.
    qint64 sourceRows = 0;
    for (const TableData& t : in.state.loadedSheetsData)
        sourceRows += t.rowCount();
    m_card->setIcon(mergeIconPixmap(MergeIcon::Eye, c.primary, 24, devicePixelRatioF()));
    m_card->setTexts(s.livePreviewHeader(), s.livePreviewStats(table.rowCount(), table.headers.size(), sourceRows));
    // the table widget is filled again only for a new preview
    if (m_shownRows != table.rows.constData() || m_shownName != table.name || m_shownCount != table.rowCount()
        || m_preview->tableData().headers != table.headers) {
        // New rows are noticed by the address of their storage, which avoids comparing cells; an
        // unmodified copy of a Qt list keeps that address. It is only compared and never read
        // through, since the storage may be gone by then. All three values must be stored together
        // with the refill, or the next refresh would fill the table again.
        m_shownRows = table.rows.constData();
        m_shownName = table.name;
        m_shownCount = table.rowCount();
        m_preview->setTableData(table, 10);
    }
    const bool join = in.state.config.mode == MergeMode::horizontalJoin;
    const QColor green(0x10, 0x7C, 0x41);
    // On a dark page lighter(160) multiplies the brightness of the green by 1.6, from 124 to about
    // 198 of 255, so that it stands out.
    m_noteIcon->setPixmap(join ? mergeIconPixmap(MergeIcon::Info, c.dark ? green.lighter(160) : green, 18, devicePixelRatioF())
                               : mergeIconPixmap(MergeIcon::Palette, c.mutedText, 18, devicePixelRatioF()));
    m_note->setText(join ? s.joinPreviewNote() : s.appendPreviewNote());
    // The empty style sheet takes away the green left over from join mode.
    m_note->setStyleSheet(join ? QStringLiteral("QLabel{color:%1;}").arg(css(c.dark ? green.lighter(160) : green)) : QString());
}

} // namespace vorda
