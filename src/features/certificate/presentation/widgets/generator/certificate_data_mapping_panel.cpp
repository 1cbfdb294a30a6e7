/*
 * Lets the user choose the source sheet, connect template variables to its columns and set up and
 * start an export. The widgets are created once in build(); after that _render() and its three
 * parts copy the state of the notifier, the workspace files, the language and the theme into them.
 * User input takes the other way: the handlers only write to the notifier, and its change signal
 * brings the new state back through _onDesignChanged(). _handleExport() is a coroutine that asks
 * for a folder if none is set, opens the progress dialog and waits for the run. It shares
 * m_runInFlight with the render methods, which keep the export button disabled while the flag is
 * set.
 */
#include "features/certificate/presentation/widgets/generator/certificate_data_mapping_panel.h"

#include <algorithm>
#include <exception>

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/localization/language_notifier.h"
#include "core/providers/workspace_files_provider.h"
#include "core/theme/app_theme.h"
#include "core/utils/file_dialogs.h"
#include "core/widgets/elided_combo_box.h"
#include "core/widgets/mnemonic_text.h"
#include "features/certificate/presentation/widgets/generator/certificate_export_dialog.h"
#include "features/certificate/presentation/widgets/generator/certificate_generator_icons.h"
#include "features/certificate/presentation/widgets/generator/certificate_generator_rules.h"
#include "features/certificate/providers/certificate_provider.h"

namespace vorda {

const QString CertificateDataMappingPanel::exportFolderTitle = QStringLiteral("Pilih Folder Tujuan Ekspor");

namespace {

// Chip tones by variable kind: green for text, blue for a photo, purple for a QR code. Green is
// also the export button's background.
const QColor kGreen(0x10, 0x7C, 0x41);
const QColor kBlue(0x19, 0x76, 0xD2);
const QColor kPurple(0x7B, 0x1F, 0xA2);
// In pixels. The icon (14), the side margins (8 + 8) and the spacing (5) take 35 of it, and
// _renderMappings() sets 40 aside for them when it cuts the name.
constexpr int kChipWidth = 150;

// Both texts are UTF-8 literals and are read with QString::fromUtf8().
struct ModeEntry {
    CertificateExportMode mode;
    const char* title;
    const char* subtitle;
};

// The index in this table is also the button's id in m_modes and its place in m_modeButtons. A
// further mode therefore needs a larger array in the header, new loop limits in build() and
// _renderExportSettings(), and a wider id check in the idClicked handler.
const ModeEntry kModes[3] = {
    {CertificateExportMode::singlePdf, "1 Berkas PDF Gabungan (Semua Halaman)",
     "Semua peserta dirangkum dalam 1 berkas PDF multi-halaman. Praktis untuk dicetak."},
    {CertificateExportMode::individualFolder, "Berkas PDF Terpisah dalam Satu Folder",
     "Setiap peserta memiliki berkas PDF mandiri dengan nama file terformat otomatis."},
    {CertificateExportMode::zipArchive, "Arsip ZIP Berkas PDF",
     "Seluruh berkas PDF individual peserta dikompresi langsung ke dalam 1 berkas .zip."},
};

// The format is fixed because a QLabel left to itself guesses it: a variable or sheet named
// "<b>x</b>" would be shown as bold text instead of as typed.
QLabel* plainLabel(QWidget* parent, const QString& text = {})
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* fieldLabel(QWidget* parent)
{
    QLabel* label = plainLabel(parent);
    QFont f = label->font();
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    return label;
}

} // namespace

// The order of the body counts: build() creates the widgets that every render method reads, so it
// comes before the connections and before the first _render(). The scope and the notifier are held
// by reference and must outlive the panel. onNavigateToTab may be empty.
CertificateDataMappingPanel::CertificateDataMappingPanel(ProviderScope& scope, NavigateToTab onNavigateToTab, QWidget* parent)
    : QScrollArea(parent)
    , m_scope(scope)
    , m_notifier(certificateProvider(scope))
    , m_onNavigateToTab(std::move(onNavigateToTab))
{
    setObjectName(QStringLiteral("dataMappingPanel"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // Without this bar, content wider than the view could not be scrolled to. The combo boxes,
    // chips and the folder label below therefore limit the width they ask for.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    build();
    // Only the notifier's signal passes the hidden-page check. Changes of files, language or theme
    // go straight to _render(), even while the panel is hidden.
    connect(&m_notifier, &NotifierBase::stateChanged, this, &CertificateDataMappingPanel::_onDesignChanged);
    connect(&workspaceFilesProvider(m_scope), &NotifierBase::stateChanged, this, &CertificateDataMappingPanel::_render);
    connect(&languageProvider(m_scope), &NotifierBase::stateChanged, this, &CertificateDataMappingPanel::_render);
    connect(&AppTheme::notifier(), &ThemeSignals::themeChanged, this, &CertificateDataMappingPanel::_render);
    _render();
}

// Returns the card and hands its title label back through title, which must not be null; the
// caller puts the label into the card's layout. The parent is widget(), the scroll area's content,
// so setWidget() has to have run before.
QFrame* CertificateDataMappingPanel::_card(QLabel** title)
{
    auto* card = new QFrame(widget());
    AppTheme::setRole(card, "card");
    *title = plainLabel(card);
    QFont f = (*title)->font();
    f.setPixelSize(15);
    f.setWeight(QFont::Bold);
    (*title)->setFont(f);
    return card;
}

// Runs once, from the constructor. Labels and buttons created here without a text get it from the
// render methods, which also follow the language; the texts given here stay as they are.
void CertificateDataMappingPanel::build()
{
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("dataMappingContent"));
    // Takes ownership of the content and makes widget() return it, which _card() relies on a few
    // lines further down.
    setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 12, 0);
    column->setSpacing(14);

    // Card 1: data source.
    QFrame* source = _card(&m_sourceTitle);
    auto* sourceColumn = new QVBoxLayout(source);
    sourceColumn->setContentsMargins(18, 16, 18, 16);
    sourceColumn->setSpacing(10);
    sourceColumn->addWidget(m_sourceTitle);
    m_notice = new QFrame(source);
    m_notice->setObjectName(QStringLiteral("noSheetNotice"));
    auto* noticeColumn = new QVBoxLayout(m_notice);
    noticeColumn->setContentsMargins(0, 0, 0, 0);
    noticeColumn->setSpacing(6);
    QLabel* noticeText = plainLabel(m_notice, QStringLiteral("Belum ada berkas Excel yang dimuat di Workspace."));
    noticeText->setWordWrap(true);
    AppTheme::setRole(noticeText, "muted");
    m_openFiles = new QPushButton(QStringLiteral("Buka Menu Berkas"), m_notice);
    m_openFiles->setObjectName(QStringLiteral("openFileMenuButton"));
    m_openFiles->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(m_openFiles, "text");
    connect(m_openFiles, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a panel built without a callback ignores the
        // click.
        if (m_onNavigateToTab)
            m_onNavigateToTab(0);
    });
    noticeColumn->addWidget(noticeText);
    noticeColumn->addWidget(m_openFiles, 0, Qt::AlignLeft);
    sourceColumn->addWidget(m_notice);

    m_sourceFields = new QWidget(source);
    auto* fields = new QVBoxLayout(m_sourceFields);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(6);
    m_sheetLabel = fieldLabel(m_sourceFields);
    // The panel is narrower than "file ➔ sheet": the shown name ends in "…".
    m_sheet = new ElidedComboBox(m_sourceFields);
    m_sheet->setObjectName(QStringLiteral("sourceSheetCombo"));
    // The width hint follows the ten characters set below and not the longest entry, so a long
    // file or sheet name cannot push the panel beyond the view.
    m_sheet->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_sheet->setMinimumContentsLength(10);
    // activated is sent for a choice by the user and not for setCurrentIndex(), so a render cannot
    // write back into the notifier. The index leads to an id in m_sheetIds and the id to a freshly
    // read record; if that sheet has gone in the meantime, the loop finds nothing and the
    // selection stays.
    connect(m_sheet, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= m_sheetIds.size())
            return;
        for (const SheetReference& sheet : workspaceFilesProvider(m_scope).state().allSheets()) {
            if (sheet.id() == m_sheetIds[index]) {
                m_notifier.setSelectedSheet(sheet);
                return;
            }
        }
    });
    fields->addWidget(m_sheetLabel);
    fields->addWidget(m_sheet);
    auto* halves = new QHBoxLayout;
    halves->setSpacing(12);
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    m_headerRowLabel = fieldLabel(m_sourceFields);
    // The state is read into the field only here. No render method writes to it again, so a
    // half-typed number and the cursor survive the renders that the typing itself sets off.
    m_headerRow = new QLineEdit(QString::number(m_notifier.state().headerRow), m_sourceFields);
    m_headerRow->setObjectName(QStringLiteral("headerRowField"));
    // Each edit that reads as a whole number; the notifier clamps it and the
    // field keeps what was typed.
    connect(m_headerRow, &QLineEdit::textEdited, this, [this](const QString& text) {
        // " 3 " reads as 3 and is passed on; "3a" or an emptied field leaves ok false, and the
        // notifier keeps the row it had.
        bool ok = false;
        const int row = text.trimmed().toInt(&ok);
        if (ok)
            m_notifier.setHeaderRow(row);
    });
    left->addWidget(m_headerRowLabel);
    left->addWidget(m_headerRow);
    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    m_totalLabel = fieldLabel(m_sourceFields);
    m_rowCount = plainLabel(m_sourceFields);
    m_rowCount->setObjectName(QStringLiteral("rowCountBox"));
    m_rowCount->setContentsMargins(10, 0, 10, 0);
    right->addWidget(m_totalLabel);
    right->addWidget(m_rowCount);
    halves->addLayout(left, 1);
    halves->addLayout(right, 1);
    fields->addLayout(halves);
    sourceColumn->addWidget(m_sourceFields);
    column->addWidget(source);

    // Card 2: variable mapping.
    QFrame* mapping = _card(&m_mappingTitle);
    auto* mappingColumn = new QVBoxLayout(mapping);
    mappingColumn->setContentsMargins(18, 16, 18, 16);
    mappingColumn->setSpacing(10);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(m_mappingTitle, 1);
    m_autoMap = new QPushButton(QStringLiteral("Auto-Map"), mapping);
    m_autoMap->setObjectName(QStringLiteral("autoMapButton"));
    AppTheme::setRole(m_autoMap, "text");
    connect(m_autoMap, &QPushButton::clicked, this, [this] { m_notifier.autoMapVariables(); });
    titleRow->addWidget(m_autoMap);
    mappingColumn->addLayout(titleRow);
    m_mappingDesc = plainLabel(mapping);
    m_mappingDesc->setWordWrap(true);
    AppTheme::setRole(m_mappingDesc, "muted");
    mappingColumn->addWidget(m_mappingDesc);
    m_noVariables = plainLabel(mapping, QStringLiteral("Template ini belum memiliki variabel dinamis {Nama}. Beralih ke tab "
                                                       "Desain Template untuk menambahkan elemen Variabel."));
    m_noVariables->setObjectName(QStringLiteral("noVariablesNotice"));
    m_noVariables->setWordWrap(true);
    m_noVariables->setContentsMargins(12, 10, 12, 10);
    mappingColumn->addWidget(m_noVariables);
    // Stays empty here; _renderMappings() adds one row per variable and hides the whole box when
    // there are none.
    m_rowsBox = new QWidget(mapping);
    m_rowsLayout = new QVBoxLayout(m_rowsBox);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(8);
    mappingColumn->addWidget(m_rowsBox);
    column->addWidget(mapping);

    // Card 3: export settings.
    QFrame* exportCard = _card(&m_exportTitle);
    auto* exportColumn = new QVBoxLayout(exportCard);
    exportColumn->setContentsMargins(18, 16, 18, 16);
    exportColumn->setSpacing(8);
    exportColumn->addWidget(m_exportTitle);
    m_modeLabel = fieldLabel(exportCard);
    exportColumn->addWidget(m_modeLabel);
    m_modes = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        m_modeButtons[i] = new QRadioButton(QString::fromUtf8(kModes[i].title), exportCard);
        m_modeButtons[i]->setObjectName(QStringLiteral("exportMode_") + name(kModes[i].mode));
        // The id is the index in kModes, which idClicked hands back below. The group is exclusive
        // by default, so checking one button unchecks the others.
        m_modes->addButton(m_modeButtons[i], i);
        QLabel* subtitle = plainLabel(exportCard, QString::fromUtf8(kModes[i].subtitle));
        subtitle->setWordWrap(true);
        subtitle->setContentsMargins(26, 0, 0, 4);
        AppTheme::setRole(subtitle, "muted");
        exportColumn->addWidget(m_modeButtons[i]);
        exportColumn->addWidget(subtitle);
    }
    // idClicked follows a click, not the setChecked() in _renderExportSettings(), so showing the
    // stored mode does not store it again.
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) {
        if (id < 0 || id > 2)
            return;
        m_notifier.setExportConfig(m_notifier.state().exportConfig.copyWith({.exportMode = kModes[id].mode}));
    });
    // Label and field share one box so that a single setVisible() hides both for the mode that
    // writes one combined PDF.
    m_patternBox = new QWidget(exportCard);
    m_patternBox->setObjectName(QStringLiteral("fileNamePatternBox"));
    auto* patternColumn = new QVBoxLayout(m_patternBox);
    patternColumn->setContentsMargins(0, 4, 0, 0);
    patternColumn->setSpacing(6);
    m_patternLabel = fieldLabel(m_patternBox);
    // Like the header row, the pattern is taken from the state once and then left to the user;
    // later renders change only its placeholder.
    m_pattern = new QLineEdit(m_notifier.state().exportConfig.fileNamePattern, m_patternBox);
    m_pattern->setObjectName(QStringLiteral("fileNamePatternField"));
    connect(m_pattern, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_notifier.setExportConfig(m_notifier.state().exportConfig.copyWith({.fileNamePattern = text}));
    });
    patternColumn->addWidget(m_patternLabel);
    patternColumn->addWidget(m_pattern);
    exportColumn->addWidget(m_patternBox);
    m_outputLabel = fieldLabel(exportCard);
    exportColumn->addWidget(m_outputLabel);
    auto* outputRow = new QHBoxLayout;
    outputRow->setSpacing(8);
    m_outputBox = plainLabel(exportCard);
    m_outputBox->setObjectName(QStringLiteral("outputDirectoryBox"));
    m_outputBox->setContentsMargins(10, 0, 10, 0);
    // Ignored keeps the length of the path out of the layout. The label takes the width left
    // beside the button, and _renderExportSettings() cuts the path to fit it.
    m_outputBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_chooseFolder = new QPushButton(exportCard);
    m_chooseFolder->setObjectName(QStringLiteral("chooseOutputFolderButton"));
    AppTheme::setRole(m_chooseFolder, "outlined");
    connect(m_chooseFolder, &QPushButton::clicked, this, [this] { _chooseFolder(); });
    outputRow->addWidget(m_outputBox, 1);
    outputRow->addWidget(m_chooseFolder);
    exportColumn->addLayout(outputRow);
    column->addWidget(exportCard);

    m_exportButton = new QPushButton(content);
    m_exportButton->setObjectName(QStringLiteral("exportCertificatesButton"));
    m_exportButton->setCursor(Qt::PointingHandCursor);
    m_exportButton->setMinimumHeight(42);
    m_exportButton->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:8px;"
                                                 "font-weight:700;padding:8px 16px;}"
                                                 "QPushButton:disabled{background:rgba(16,124,65,0.35);color:rgba(255,255,255,0.8);}")
                                      .arg(kGreen.name()));
    m_exportButton->setIcon(generatorIcon(GeneratorIcon::pdf, Qt::white, 18));
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. The coroutine must therefore guard itself against the panel's end.
    connect(m_exportButton, &QPushButton::clicked, this, [this] { _handleExport(); });
    column->addWidget(m_exportButton);
    column->addStretch(1);
}

// The other half of the deferral in _onDesignChanged(): one render on show makes up for however
// many changes were met while hidden.
void CertificateDataMappingPanel::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    if (m_refresh.takeStale())
        _render();
}

void CertificateDataMappingPanel::_onDesignChanged()
{
    // Behind the designer the panel follows no edit (each drag step would
    // work out every variable of the design); it catches up when shown.
    if (m_refresh.dueNow(this))
        _render();
}

void CertificateDataMappingPanel::_render()
{
    // A render brings the panel up to date whichever signal asked for it, so the pending mark is
    // dropped here; otherwise the next show would render a second time for nothing.
    m_refresh.takeStale();
    // Progress updates change nothing here; the rows are not worked out
    // again for each of them.
    if (m_notifier.state().isExporting && m_runInFlight) {
        // Language and theme changes met at this point are put off together with the rest. The
        // _render() at the end of _handleExport() brings them in, because m_runInFlight is false
        // by then.
        m_exportButton->setEnabled(false);
        return;
    }
    _renderSource();
    _renderMappings();
    _renderExportSettings();
}

// Shows either the notice or the source fields, depending on whether the workspace has sheets, and
// ends with the row count, which also decides whether the export button is enabled.
void CertificateDataMappingPanel::_renderSource()
{
    const AppStrings& s = languageProvider(m_scope).state().strings;
    const bool en = languageProvider(m_scope).state().language == AppLanguage::en;
    const CertificateDesignerState& state = m_notifier.state();
    m_sourceTitle->setText(s.dataSourceTitle());
    const QList<SheetReference> sheets = workspaceFilesProvider(m_scope).state().allSheets();
    m_notice->setVisible(sheets.isEmpty());
    m_sourceFields->setVisible(!sheets.isEmpty());
    m_sheetLabel->setText(s.selectSourceSheetLabel());
    m_headerRowLabel->setText(s.headerRowInputLabel());
    m_totalLabel->setText(QStringLiteral("Total Data Peserta"));

    // The sheet records are new on every read: they are matched by id.
    QStringList ids;
    // Runs parallel to ids: entry i of both belongs to combo item i.
    QStringList names;
    for (const SheetReference& sheet : sheets) {
        ids.append(sheet.id());
        names.append(sheet.displayName());
    }
    if (ids != m_sheetIds || m_sheet->count() != names.size()) {
        // Clearing and refilling can move the current index, and the blocker keeps those steps
        // from being reported as changes. The list is rebuilt only if the ids differ from the last
        // render, so an ordinary design edit leaves it alone.
        const QSignalBlocker block(m_sheet);
        m_sheet->clear();
        const QFontMetrics fm(m_sheet->font());
        for (qsizetype i = 0; i < names.size(); ++i) {
            // The item text is cut at 340 pixels; the tool tip set on the next line carries the
            // whole name.
            m_sheet->addItem(fm.elidedText(names[i], Qt::ElideRight, 340));
            m_sheet->setItemData(static_cast<int>(i), names[i], Qt::ToolTipRole);
        }
        m_sheetIds = ids;
    }
    m_sheet->setPlaceholderText(en ? QStringLiteral("Select Sheet") : QStringLiteral("Pilih Sheet"));
    // The index is -1 both when no sheet is selected and when the selected id is not in the list,
    // as indexOf() returns -1 too. A combo box at -1 shows its placeholder.
    const int selected = state.selectedSheetRef ? static_cast<int>(m_sheetIds.indexOf(state.selectedSheetRef->id())) : -1;
    if (m_sheet->currentIndex() != selected) {
        const QSignalBlocker block(m_sheet);
        m_sheet->setCurrentIndex(selected);
    }

    const int n = static_cast<int>(m_notifier.getAvailableDataRows().size());
    m_rowCount->setText(QString::number(n) + QStringLiteral(" Baris Peserta"));
    // Gives the read-only count the height of the header row field beside it.
    m_rowCount->setFixedHeight(m_headerRow->sizeHint().height());
    const ColorScheme& c = AppTheme::colors();
    m_rowCount->setStyleSheet(QStringLiteral("QLabel#rowCountBox{background:%1;border:1px solid %2;border-radius:6px;"
                                             "font-weight:600;color:%3;}")
                                  .arg(AppTheme::current().fieldFill.name(), AppTheme::current().fieldBorder.name(), c.onSurface.name()));
    // A button takes "&" in its text as a shortcut mark, hence the detour through mnemonicSafe().
    m_exportButton->setText(mnemonicSafe(s.exportCertificatesButton()));
    // Busy has two sources. m_runInFlight already covers the folder choice before the run starts,
    // and isExportRunning() covers a run known to the notifier that this panel did not begin.
    m_exportButton->setEnabled(certificate_generator::canStartExport(n, m_runInFlight || m_notifier.isExportRunning()));
}

// Item 0 stands for "not connected" and carries an empty string; the columns follow, so column i
// sits at item i + 1. For the columns "Nama" and "Kelas" the combo has three items, with "Kelas"
// at 2. The current index is not restored here: _renderMappings() sets it afterwards.
void CertificateDataMappingPanel::_fillColumns(QComboBox* combo, const QStringList& columns)
{
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItem(QStringLiteral("-- Tidak Terhubung --"), QString());
    QColor grey = AppTheme::colors().onSurface;
    grey.setAlphaF(0.5f);
    combo->setItemData(0, grey, Qt::ForegroundRole);
    for (const QString& column : columns)
        combo->addItem(column, column);
}

// Works in two passes. If the list of names has changed, the first removes and creates rows until
// m_rows matches it; the second goes over every row and refreshes its columns, selection and chip.
// Rows of names that stay are kept, so their combo boxes are not recreated by an edit elsewhere in
// the design.
void CertificateDataMappingPanel::_renderMappings()
{
    using namespace certificate_generator;
    const AppStrings& s = languageProvider(m_scope).state().strings;
    const CertificateDesignerState& state = m_notifier.state();
    m_mappingTitle->setText(s.variableMappingTitle());
    m_mappingDesc->setText(s.variableMappingDesc());
    // Without a sheet there are no columns to match the variables with.
    m_autoMap->setEnabled(state.selectedSheetRef.has_value());
    const ColorScheme& c = AppTheme::colors();
    QColor greyBack = c.onSurface;
    greyBack.setAlphaF(0.06f);
    m_noVariables->setStyleSheet(QStringLiteral("QLabel#noVariablesNotice{background:%1;border-radius:8px;}")
                                     .arg(greyBack.name(QColor::HexArgb)));

    const QStringList variables = state.template_.variableNames();
    const QStringList columns = m_notifier.columnList();
    m_noVariables->setVisible(variables.isEmpty());
    m_rowsBox->setVisible(!variables.isEmpty());

    // Rows are kept per variable; only the rows of vanished names go.
    if (variables != m_variables) {
        for (auto it = m_rows.begin(); it != m_rows.end();) {
            if (!variables.contains(it.key())) {
                // The row is hidden at once because deleteLater() waits for the event loop. A
                // direct delete would be dangerous: this render may have been set off by a signal
                // from a combo box inside the row.
                it->row->hide();
                it->row->deleteLater();
                // erase() returns the next valid iterator; stepping on from the erased one would
                // be undefined.
                it = m_rows.erase(it);
            } else {
                ++it;
            }
        }
        for (const QString& v : variables) {
            if (m_rows.contains(v))
                continue;
            VariableRow r;
            r.row = new QWidget(m_rowsBox);
            r.row->setObjectName(QStringLiteral("variableRow_") + v);
            auto* line = new QHBoxLayout(r.row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(8);
            r.chip = new QFrame(r.row);
            r.chip->setObjectName(QStringLiteral("variableChip"));
            r.chip->setFixedWidth(kChipWidth);
            auto* chipRow = new QHBoxLayout(r.chip);
            chipRow->setContentsMargins(8, 5, 8, 5);
            chipRow->setSpacing(5);
            r.chipIcon = new QLabel(r.chip);
            r.chipIcon->setFixedSize(14, 14);
            r.chipText = plainLabel(r.chip);
            r.chipText->setObjectName(QStringLiteral("variableChipText"));
            chipRow->addWidget(r.chipIcon);
            chipRow->addWidget(r.chipText, 1);
            auto* arrow = new QLabel(r.row);
            arrow->setObjectName(QStringLiteral("variableArrow"));
            arrow->setFixedSize(16, 16);
            r.columns = new QComboBox(r.row);
            r.columns->setObjectName(QStringLiteral("variableColumnCombo"));
            r.columns->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            r.columns->setMinimumContentsLength(6);
            r.columns->setPlaceholderText(QStringLiteral("Pilih Kolom Excel..."));
            // Filled at once, so the second pass finds the expected number of items and fills a
            // new row again only if the columns have changed as well.
            _fillColumns(r.columns, columns);
            // The name and the combo pointer are captured by value, since v and r belong to the
            // loop and are gone when the signal comes. Choosing item 0 passes an empty string to
            // the notifier.
            connect(r.columns, &QComboBox::activated, this, [this, v, combo = r.columns](int index) {
                m_notifier.setVariableMapping(v, combo->itemData(index).toString());
            });
            line->addWidget(r.chip);
            line->addWidget(arrow);
            line->addWidget(r.columns, 1);
            m_rows.insert(v, r);
        }
        // The loop runs over variables and not over m_rows, because a QHash has no dependable
        // order.
        for (const QString& v : variables)
            m_rowsLayout->addWidget(m_rows[v].row); // re-adding keeps the list order
        m_variables = variables;
    }
    // Has to be worked out before the next line overwrites m_columns; afterwards the two lists
    // would be equal every time.
    const bool columnsChanged = columns != m_columns;
    m_columns = columns;
    QColor arrowColor = c.onSurface;
    arrowColor.setAlphaF(0.45f);
    for (const QString& v : variables) {
        // A reference, not a copy. The refill test after it adds 1 for the fixed first item: four
        // columns make five items.
        VariableRow& r = m_rows[v];
        if (columnsChanged || r.columns->count() != columns.size() + 1)
            _fillColumns(r.columns, columns);
        const std::optional<QString> mapped = state.variableMappings.value(v);
        // The + 1 steps over the fixed first item: with the columns A, B and C and a mapping to B,
        // indexOf() gives 1 and the combo goes to item 2. A variable without a mapping, or one
        // mapped to a column this sheet lacks, gets -1 and shows the placeholder, not item 0.
        const int index = mapped && columns.contains(*mapped) ? static_cast<int>(columns.indexOf(*mapped)) + 1 : -1;
        if (r.columns->currentIndex() != index) {
            const QSignalBlocker block(r.columns);
            r.columns->setCurrentIndex(index);
        }
        // Tone and icon start out as those of a text variable, so the text case below has nothing
        // to do.
        QColor tone = kGreen;
        GeneratorIcon icon = GeneratorIcon::text;
        switch (variableKind(state.template_, v)) {
        case VariableKind::photo:
            tone = kBlue;
            icon = GeneratorIcon::photo;
            break;
        case VariableKind::qr:
            tone = kPurple;
            icon = GeneratorIcon::qr;
            break;
        case VariableKind::text:
            break;
        }
        QColor back = tone;
        // A dark theme gets a stronger tint behind the chip and, on the next line, a lighter tone
        // for the text and icon: lighter(170) raises the colour's brightness by the factor 1.7.
        back.setAlphaF(c.isDark ? 0.25f : 0.12f);
        const QColor fore = c.isDark ? tone.lighter(170) : tone;
        r.chip->setStyleSheet(QStringLiteral("QFrame#variableChip{background:%1;border-radius:6px;border:none;}"
                                             "QLabel{color:%2;font-weight:600;background:transparent;}")
                                  .arg(back.name(QColor::HexArgb), fore.name()));
        // Drawn for the device pixel ratio, so 14 logical pixels stay sharp on a scaled screen.
        r.chipIcon->setPixmap(generatorPixmap(icon, fore, 14, devicePixelRatioF()));
        const QString text = QLatin1Char('{') + v + QLatin1Char('}');
        // Leaves 150 - 40 = 110 pixels for the name with its braces; the tool tip shows it in
        // full.
        r.chipText->setText(r.chipText->fontMetrics().elidedText(text, Qt::ElideRight, kChipWidth - 40));
        r.chip->setToolTip(text);
        r.chip->setProperty("variableKind", static_cast<int>(variableKind(state.template_, v)));
        if (auto* arrow = r.row->findChild<QLabel*>(QStringLiteral("variableArrow")))
            arrow->setPixmap(generatorPixmap(GeneratorIcon::arrow, arrowColor, 16, devicePixelRatioF()));
        // Repeated on every render because _fillColumns() is skipped while the columns stay the
        // same, and the entry would then keep the grey of the previous theme.
        r.columns->setItemData(0, arrowColor, Qt::ForegroundRole);
    }
}

void CertificateDataMappingPanel::_renderExportSettings()
{
    const AppStrings& s = languageProvider(m_scope).state().strings;
    const CertificateExportConfig& config = m_notifier.state().exportConfig;
    m_exportTitle->setText(s.exportConfigTitle());
    m_modeLabel->setText(s.exportMode());
    for (int i = 0; i < 3; ++i) {
        // The button is found by its mode, and the check is set only if it is missing.
        if (kModes[i].mode == config.exportMode && !m_modeButtons[i]->isChecked())
            m_modeButtons[i]->setChecked(true);
    }
    // The pattern names the individual files, so it is shown for the folder and the ZIP mode and
    // hidden for the single PDF.
    m_patternBox->setVisible(config.exportMode != CertificateExportMode::singlePdf);
    m_patternLabel->setText(s.fileNamePattern());
    m_pattern->setPlaceholderText(s.fileNamePatternHint());
    m_outputLabel->setText(s.outputDestination());
    m_chooseFolder->setText(mnemonicSafe(s.chooseFolder()));
    const ColorScheme& c = AppTheme::colors();
    QColor grey = c.onSurface;
    grey.setAlphaF(0.5f);
    const bool none = config.outputDirectory.isEmpty();
    const QString shown = none ? QStringLiteral("Belum dipilih (Klik tombol di samping)") : config.outputDirectory;
    // Cutting in the middle keeps the start of the path and the last folder readable. The 20 are
    // the label's two side margins of 10, so a label 300 wide gives the path 280 pixels; the floor
    // of 60 covers a label that has not been laid out yet.
    m_outputBox->setText(m_outputBox->fontMetrics().elidedText(shown, Qt::ElideMiddle, std::max(60, m_outputBox->width() - 20)));
    m_outputBox->setToolTip(none ? QString() : config.outputDirectory);
    // The taller of the two neighbours decides, so the box lines up with the button beside it.
    m_outputBox->setFixedHeight(std::max(m_pattern->sizeHint().height(), m_chooseFolder->sizeHint().height()));
    m_outputBox->setStyleSheet(QStringLiteral("QLabel#outputDirectoryBox{background:%1;border:1px solid %2;border-radius:6px;color:%3;}")
                                   .arg(AppTheme::current().fieldFill.name(), AppTheme::current().fieldBorder.name(), none ? grey.name(QColor::HexArgb) : c.onSurface.name()));
}

// Every way of getting no folder ends in nullopt: no backend, a picker that throws, a cancel or an
// empty path. Callers need just one test. Nothing after the co_await touches a member, so the
// coroutine can finish even if the panel has been destroyed meanwhile.
QCoro::Task<std::optional<QString>> CertificateDataMappingPanel::_pickFolder()
{
    // The shared pointer is held in the coroutine frame, which keeps the backend alive while the
    // picker is open.
    const std::shared_ptr<DialogBackend> backend = FileDialogs::dialogBackend();
    if (!backend)
        co_return std::nullopt;
    std::optional<QString> chosen;
    try {
        chosen = co_await backend->chooseFolder(exportFolderTitle, std::nullopt);
    } catch (const std::exception&) {
        co_return std::nullopt; // a picker that cannot open counts as cancelled
    }
    if (chosen && chosen->isEmpty())
        chosen.reset();
    co_return chosen;
}

QCoro::Task<void> CertificateDataMappingPanel::_chooseFolder()
{
    // The panel can be destroyed while the picker is open, so the guard is taken before the
    // co_await and tested before m_notifier is used. A cancelled choice leaves the stored folder
    // as it was.
    QPointer<CertificateDataMappingPanel> self(this);
    const std::optional<QString> folder = co_await _pickFolder();
    if (!self || !folder)
        co_return;
    m_notifier.setExportConfig(m_notifier.state().exportConfig.copyWith({.outputDirectory = *folder}));
}

// The steps are: block further runs, get a folder, open the dialog, start the run and wait for it.
// Each exit that leaves the panel alive after the flag is set must clear the flag and render, or
// the export button stays disabled.
QCoro::Task<void> CertificateDataMappingPanel::_handleExport()
{
    if (m_runInFlight)
        co_return;
    QPointer<CertificateDataMappingPanel> self(this);
    CertificateNotifier& notifier = m_notifier;
    // Set before the first co_await. The event loop goes on while the picker is open, and a second
    // click would otherwise get past the test above.
    m_runInFlight = true;
    m_exportButton->setEnabled(false);
    // The picker appears only while no folder is stored; later exports go to the one already
    // chosen.
    if (notifier.state().exportConfig.outputDirectory.isEmpty()) {
        const std::optional<QString> folder = co_await _pickFolder();
        if (!self)
            co_return;
        if (!folder) {
            // The flag is cleared before _render(), because _renderSource() reads it to decide
            // whether the button may be enabled again.
            m_runInFlight = false;
            _render();
            co_return;
        }
        notifier.setExportConfig(notifier.state().exportConfig.copyWith({.outputDirectory = *folder}));
    }
    // The panel may have been hidden while the picker was open, for example by a change of page.
    // The run is then dropped, but a folder chosen just before stays stored.
    if (!isVisible()) {
        m_runInFlight = false;
        _render();
        co_return;
    }
    // The top-level window is the parent, so the modal dialog blocks the whole window and not just
    // the panel. It deletes itself on close, which also turns the QPointer in m_dialog null.
    auto* dialog = new CertificateExportDialog(m_scope, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    // open() returns at once, unlike exec(). The dialog is therefore already listening when
    // startExport() makes its first state change.
    dialog->open();
    // Awaited only to know when the run has returned: until then no second
    // run may start, even after a cancel has closed the progress view.
    QCoro::Task<CertificatePdfResult> run = notifier.startExport();
    // The value is not used here: the dialog reads the outcome from exportResult in the notifier's
    // state.
    const CertificatePdfResult result = co_await std::move(run);
    Q_UNUSED(result);
    if (!self)
        co_return;
    m_runInFlight = false;
    _render();
}

} // namespace vorda
