/*
 * Builds the split page once and from then on redraws it from shared state. User actions go to the
 * split notifier, whose stateChanged comes back to refresh(), which shows, hides and fills the
 * sections for the current mode; widgets are not the source of truth, apart from the header row
 * field. Each refresh also queues a check that detects the header row of the displayed sheet, once
 * per sheet. Flags for typed input keep restored settings and detection from overwriting what the
 * user entered. Detection and reading a result are coroutines, so the page may be gone when they
 * resume.
 */
#include "features/split/presentation/split_screen.h"

#include <algorithm>

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include "core/localization/language_notifier.h"
#include "core/providers/provider_scope.h"
#include "core/providers/workspace_files_provider.h"
#include "core/services/excel_service.h"
#include "core/widgets/elided_combo_box.h"
#include "core/widgets/header_row_check.h"
#include "core/widgets/mnemonic_text.h"
#include "core/widgets/notice.h"
#include "core/widgets/page_icons.h"
#include "core/widgets/page_style.h"
#include "core/widgets/result_card.h"
#include "core/widgets/widget_helpers.h"
#include "core/widgets/spinner_widget.h"
#include "features/excel_editor/presentation/excel_editor_dialog.h"
#include "features/split/models/split_simulation.h"
#include "features/split/presentation/split_mode_tab.h"
#include "features/split/presentation/split_screen_parts.h"
#include "features/split/providers/split_provider.h"

namespace vorda {

using namespace split_ui;

// The widgets are built before anything is connected or refreshed, because refresh() and
// applyColors() use them without null checks.
SplitScreen::SplitScreen(ProviderScope& scope, std::function<void(int)> onNavigateToTab, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_notifier(splitProvider(scope))
    , m_onNavigateToTab(std::move(onNavigateToTab))
{
    setObjectName(QStringLiteral("splitScreen"));
    build();
    connect(&m_notifier, &NotifierBase::stateChanged, this, [this] { refresh(); });
    // A change of the workspace files redraws the page only when m_hiddenRefresh says it is due;
    // showEvent asks the same object for a missed one and catches up.
    connect(&workspaceFilesProvider(m_scope), &NotifierBase::stateChanged, this, [this] {
        if (m_hiddenRefresh.dueNow(this))
            refresh();
    });
    connect(&languageProvider(m_scope), &NotifierBase::stateChanged, this, [this] { refresh(); });
    connect(&m_notifier, &SplitNotifier::restoreFinished, this, [this] { restoreFinished(); });
    onThemeChanged(this, [this] { applyColors(); });
    // A restore that ended before this page was made has already sent its signal, so its result is
    // taken over here. Both ways may be taken, as restoreFinished acts once.
    if (!m_notifier.isRestoring())
        restoreFinished();
    applyColors();
    // Needed for the case where the restore is still running and restoreFinished has not drawn the
    // page yet.
    refresh();
}

SplitScreen::~SplitScreen() = default;

// ---- frame ----

void SplitScreen::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);
    // The empty page has to be added first: refresh() switches the stack by number, 0 for this
    // page and 1 for the scrolling content.
    m_stack->addWidget(_buildEmptyPage());

    m_scroll = new QScrollArea(m_stack);
    m_scroll->setObjectName(QStringLiteral("splitScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget(m_scroll);
    m_content->setObjectName(QStringLiteral("splitContent"));
    m_scroll->setWidget(m_content);
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(32, 28, 32, 32);
    layout->setSpacing(18);
    // All sections are created up front, whatever the mode, and refresh() decides which of them
    // are visible. The result area stands near the top, far from the split button, which is why
    // refreshResult scrolls to it.
    layout->addWidget(_buildHeaderAndModeTabs());
    layout->addWidget(_buildResultArea());
    layout->addWidget(_buildSourcePickerCard());
    layout->addWidget(_buildCategorySplitSection());
    layout->addWidget(_buildRowCountChunkSection());
    layout->addWidget(_buildWorkbookSheetsSection());
    layout->addWidget(_buildSplitSimulationPreviewCard());
    layout->addWidget(_buildColumnSelectionAndCleanupCard());
    layout->addWidget(_buildOutputFormatCard());
    layout->addWidget(_buildSplitButton());
    layout->addStretch(1);
    m_stack->addWidget(m_scroll);
}

QWidget* SplitScreen::_buildEmptyPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("splitEmptyPage"));
    auto* outer = new QVBoxLayout(page);
    outer->addStretch(1);
    auto* block = new QWidget(page);
    block->setMaximumWidth(540);
    auto* layout = new QVBoxLayout(block);
    layout->setSpacing(14);
    m_emptyIcon = new QLabel(block);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_emptyIcon);
    m_emptyTitle = plainLabel(block, "splitEmptyTitle", "sectionTitle");
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyTitle->setWordWrap(true);
    layout->addWidget(m_emptyTitle);
    m_emptySubtitle = plainLabel(block, "splitEmptySubtitle", "muted");
    m_emptySubtitle->setAlignment(Qt::AlignCenter);
    m_emptySubtitle->setWordWrap(true);
    layout->addWidget(m_emptySubtitle);
    m_emptyButton = new QPushButton(block);
    m_emptyButton->setObjectName(QStringLiteral("splitEmptyUploadButton"));
    m_emptyButton->setProperty("role", QStringLiteral("primary"));
    m_emptyButton->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_emptyButton, 0, Qt::AlignHCenter);
    connect(m_emptyButton, &QPushButton::clicked, this, [this] {
        // The navigation callback is optional; without it the button does nothing.
        if (m_onNavigateToTab)
            m_onNavigateToTab(0);
    });
    outer->addWidget(block, 0, Qt::AlignHCenter);
    outer->addStretch(2);
    return page;
}

QWidget* SplitScreen::_buildHeaderAndModeTabs()
{
    auto* box = new QWidget(m_content);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    m_headerIcon = new QLabel(box);
    m_headerIcon->setFixedSize(46, 46);
    m_headerIcon->setAlignment(Qt::AlignCenter);
    header->addWidget(m_headerIcon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    m_title = plainLabel(box, "pageTitle", "pageTitle");
    m_title->setWordWrap(true);
    m_subtitle = plainLabel(box, "pageSubtitle", "muted");
    m_subtitle->setWordWrap(true);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    m_manageFiles = new QPushButton(box);
    m_manageFiles->setObjectName(QStringLiteral("manageFilesButton"));
    m_manageFiles->setProperty("role", QStringLiteral("outline"));
    m_manageFiles->setCursor(Qt::PointingHandCursor);
    header->addWidget(m_manageFiles, 0, Qt::AlignTop);
    connect(m_manageFiles, &QPushButton::clicked, this, [this] {
        if (m_onNavigateToTab)
            m_onNavigateToTab(0);
    });
    layout->addLayout(header);

    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(12);
    // This list, the one below and m_tabs share one index, and refreshHeader sets texts and
    // selection by the same numbers. A new order has to be made in all of them.
    const SplitModeTab::Picture pictures[] = {SplitModeTab::Picture::categories, SplitModeTab::Picture::rowBlocks,
                                              SplitModeTab::Picture::sheets};
    const SplitMode modes[] = {SplitMode::byColumnValue, SplitMode::byRowCount, SplitMode::byWorkbookSheets};
    for (int i = 0; i < 3; ++i) {
        auto* tab = new SplitModeTab(pictures[i], box);
        tab->setObjectName(QStringLiteral("splitModeTab_%1").arg(i));
        // A copy made in each turn of the loop, so the click handler keeps the mode of its own
        // tab.
        const SplitMode mode = modes[i];
        // The click just asks the notifier for the mode. The tab is raised when the changed state
        // comes back through refresh(), so tabs and state cannot disagree.
        connect(tab, &SplitModeTab::clicked, this, [this, mode] { m_notifier.setSplitMode(mode); });
        tabs->addWidget(tab, 1);
        m_tabs[std::size_t(i)] = tab;
    }
    layout->addLayout(tabs);
    return box;
}

QWidget* SplitScreen::_buildResultArea()
{
    m_resultArea = new QWidget(m_content);
    m_resultArea->setObjectName(QStringLiteral("splitResultArea"));
    auto* layout = new QVBoxLayout(m_resultArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // The card starts with an empty result, which is not seen: refreshResult hides the whole area
    // until there is a last result. Dismissing the card clears the result in the notifier, and the
    // next refresh hides the area.
    m_resultCard = new ResultCard(ProcessResult{}, [this] { m_notifier.resetResult(); }, m_resultArea);
    m_resultCard->setObjectName(QStringLiteral("splitResultCard"));
    layout->addWidget(m_resultCard);
    m_openResult = new QPushButton(m_resultArea);
    m_openResult->setObjectName(QStringLiteral("openSplitResultButton"));
    m_openResult->setProperty("role", QStringLiteral("tonal"));
    m_openResult->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_openResult, 0, Qt::AlignLeft);
    connect(m_openResult, &QPushButton::clicked, this, [this] { openResult(); });
    return m_resultArea;
}

QWidget* SplitScreen::_buildSourcePickerCard()
{
    QFrame* card = makeCard(m_content, "splitSourceCard");
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(14);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    m_sourceIcon = iconLabel(card);
    titleRow->addWidget(m_sourceIcon);
    m_sourceTitle = plainLabel(card, "splitSourceTitle", "sectionTitle");
    m_sourceTitle->setWordWrap(true);
    titleRow->addWidget(m_sourceTitle, 1);
    m_detectButton = new QPushButton(card);
    m_detectButton->setObjectName(QStringLiteral("smartDetectButton"));
    m_detectButton->setProperty("role", QStringLiteral("tonal"));
    m_detectButton->setProperty("compact", true);
    m_detectButton->setCursor(Qt::PointingHandCursor);
    // The layout inside the button just places the spinner at its left edge; the button goes on
    // painting its own text.
    auto* detectLayout = new QHBoxLayout(m_detectButton);
    detectLayout->setContentsMargins(8, 0, 0, 0);
    m_detectSpinner = new SpinnerWidget(m_detectButton, 14);
    m_detectSpinner->setObjectName(QStringLiteral("smartDetectSpinner"));
    detectLayout->addWidget(m_detectSpinner, 0, Qt::AlignLeft | Qt::AlignVCenter);
    detectLayout->addStretch(1);
    titleRow->addWidget(m_detectButton);
    connect(m_detectButton, &QPushButton::clicked, this, [this] { forcedDetection(); });
    m_editorButton = new QPushButton(card);
    m_editorButton->setObjectName(QStringLiteral("openEditorButton"));
    m_editorButton->setProperty("role", QStringLiteral("tonal"));
    m_editorButton->setProperty("compact", true);
    m_editorButton->setCursor(Qt::PointingHandCursor);
    titleRow->addWidget(m_editorButton);
    connect(m_editorButton, &QPushButton::clicked, this, [this] { openEditor(); });
    layout->addLayout(titleRow);

    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    auto* fileBox = new QVBoxLayout;
    fileBox->setSpacing(6);
    m_fileLabel = plainLabel(card, "splitFileLabel", "fieldLabel");
    m_fileCombo = new ElidedComboBox(card);
    m_fileCombo->setObjectName(QStringLiteral("splitFileCombo"));
    // setItemDelegate does not take ownership, so the combo box is also made the delegate's
    // parent.
    m_fileCombo->setItemDelegate(new BadgeItemDelegate(m_fileCombo));
    // Sizing by a minimum length keeps a long file name from widening the combo box, and with it
    // the card.
    m_fileCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_fileCombo->setMinimumContentsLength(12);
    fileBox->addWidget(m_fileLabel);
    fileBox->addWidget(m_fileCombo);
    row->addLayout(fileBox, 3);
    // activated comes from the user's choice alone. currentIndexChanged would also answer
    // setCurrentIndex, which refreshSourcePicker calls on each refresh.
    connect(m_fileCombo, &QComboBox::activated, this, [this](int index) { chooseFile(index); });

    // Label and combo box share one widget, so workbook mode hides both in one step.
    m_sheetBox = new QWidget(card);
    auto* sheetBox = new QVBoxLayout(m_sheetBox);
    sheetBox->setContentsMargins(0, 0, 0, 0);
    sheetBox->setSpacing(6);
    m_sheetLabel = plainLabel(m_sheetBox, "splitSheetLabel", "fieldLabel");
    m_sheetCombo = new ElidedComboBox(m_sheetBox);
    m_sheetCombo->setObjectName(QStringLiteral("splitSheetCombo"));
    m_sheetCombo->setItemDelegate(new BadgeItemDelegate(m_sheetCombo));
    m_sheetCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_sheetCombo->setMinimumContentsLength(8);
    sheetBox->addWidget(m_sheetLabel);
    sheetBox->addWidget(m_sheetCombo);
    row->addWidget(m_sheetBox, 2);
    connect(m_sheetCombo, &QComboBox::activated, this, [this](int index) { chooseSheet(index); });

    m_headerBox = new QWidget(card);
    m_headerBox->setFixedWidth(130);
    auto* headerBox = new QVBoxLayout(m_headerBox);
    headerBox->setContentsMargins(0, 0, 0, 0);
    headerBox->setSpacing(6);
    m_headerLabel = plainLabel(m_headerBox, "headerRowLabel", "fieldLabel");
    m_headerRowField = new QLineEdit(QStringLiteral("1"), m_headerBox);
    m_headerRowField->setObjectName(QStringLiteral("headerRowField"));
    m_headerRowField->setAlignment(Qt::AlignCenter);
    m_headerRowField->setPlaceholderText(QStringLiteral("1"));
    // A hint to on-screen keyboards, not a check: other characters can still be typed, and
    // headerRowNumber() copes with them.
    m_headerRowField->setInputMethodHints(Qt::ImhDigitsOnly);
    auto* fieldEnd = new QHBoxLayout(m_headerRowField);
    fieldEnd->setContentsMargins(0, 0, 8, 0);
    fieldEnd->addStretch(1);
    m_headerSpinner = new SpinnerWidget(m_headerRowField, 14);
    m_headerSpinner->setObjectName(QStringLiteral("headerRowSpinner"));
    m_headerTick = new QLabel(m_headerRowField);
    m_headerTick->setObjectName(QStringLiteral("headerValidTick"));
    m_headerTick->setFixedSize(16, 16);
    fieldEnd->addWidget(m_headerSpinner, 0, Qt::AlignVCenter);
    fieldEnd->addWidget(m_headerTick, 0, Qt::AlignVCenter);
    headerBox->addWidget(m_headerLabel);
    headerBox->addWidget(m_headerRowField);
    row->addWidget(m_headerBox, 0);
    // textEdited stays silent on setText, so rows written by refresh, detection or restore are not
    // taken for the user's typing and do not select the source again.
    connect(m_headerRowField, &QLineEdit::textEdited, this, [this] { headerRowEdited(); });
    layout->addLayout(row);

    // One frame serves all detection messages: running, a different row suggested, and row
    // confirmed. refreshSourcePicker picks the message, the icon and which of the two buttons is
    // shown.
    m_notice = new QFrame(card);
    m_notice->setObjectName(QStringLiteral("detectionNotice"));
    auto* notice = new QHBoxLayout(m_notice);
    notice->setContentsMargins(14, 10, 10, 10);
    notice->setSpacing(10);
    m_noticeSpinner = new SpinnerWidget(m_notice, 16);
    m_noticeIcon = iconLabel(m_notice, 18);
    m_noticeText = plainLabel(m_notice, "detectionNoticeText");
    m_noticeText->setWordWrap(true);
    m_useRowButton = new QPushButton(m_notice);
    m_useRowButton->setObjectName(QStringLiteral("useRowButton"));
    m_useRowButton->setProperty("role", QStringLiteral("warningFilled"));
    m_useRowButton->setProperty("compact", true);
    m_useRowButton->setCursor(Qt::PointingHandCursor);
    m_redetectButton = new QPushButton(m_notice);
    m_redetectButton->setObjectName(QStringLiteral("redetectButton"));
    m_redetectButton->setProperty("role", QStringLiteral("text"));
    m_redetectButton->setProperty("compact", true);
    m_redetectButton->setCursor(Qt::PointingHandCursor);
    notice->addWidget(m_noticeSpinner, 0, Qt::AlignVCenter);
    notice->addWidget(m_noticeIcon, 0, Qt::AlignVCenter);
    notice->addWidget(m_noticeText, 1);
    notice->addWidget(m_useRowButton, 0, Qt::AlignVCenter);
    notice->addWidget(m_redetectButton, 0, Qt::AlignVCenter);
    connect(m_useRowButton, &QPushButton::clicked, this, [this] { useDetectedRow(); });
    connect(m_redetectButton, &QPushButton::clicked, this, [this] { forcedDetection(); });
    layout->addWidget(m_notice);
    return card;
}

QWidget* SplitScreen::_buildSplitButton()
{
    m_splitButton = new QPushButton(m_content);
    m_splitButton->setObjectName(QStringLiteral("splitButton"));
    m_splitButton->setProperty("role", QStringLiteral("primary"));
    m_splitButton->setFixedHeight(52);
    m_splitButton->setIconSize(QSize(20, 20));
    m_splitButton->setCursor(Qt::PointingHandCursor);
    // The spinner sits at the left of the button, and refreshSplitButton takes the icon away while
    // it turns, so the two are not shown together.
    auto* inner = new QHBoxLayout(m_splitButton);
    inner->setContentsMargins(18, 0, 0, 0);
    m_splitSpinner = new SpinnerWidget(m_splitButton, 20);
    m_splitSpinner->setObjectName(QStringLiteral("splitSpinner"));
    m_splitSpinner->setColor(Qt::white);
    inner->addWidget(m_splitSpinner, 0, Qt::AlignVCenter);
    inner->addStretch(1);
    m_splitSpinner->hide();
    connect(m_splitButton, &QPushButton::clicked, this, [this] { runSplit(); });
    return m_splitButton;
}

// ---- derived values ----

std::optional<ParsedFileModel> SplitScreen::displayedFile() const
{
    const WorkspaceFilesState& ws = workspaceFilesProvider(m_scope).state();
    const SplitState& st = m_notifier.state();
    // The selected source decides, matched by file path. Without one, the first workspace file is
    // shown, so the page has something to offer before the user has chosen.
    if (st.selectedSource) {
        for (const ParsedFileModel& f : ws.files)
            if (f.filePath == st.selectedSource->filePath)
                return f;
        // The chosen file is no longer in the workspace. Falling back to the first file here would
        // show one file while the state still names another.
        return std::nullopt;
    }
    if (ws.files.isEmpty())
        return std::nullopt;
    return ws.files.first();
}

int SplitScreen::headerRowNumber() const
{
    // Text that is not a whole number, such as a field emptied while typing, counts as row 1.
    const std::optional<qint64> n = split_view::wholeNumber(m_headerRowField->text());
    if (!n)
        return 1;
    // Clamped before the narrowing cast, which would otherwise wrap: 3000000000 becomes 2147483647
    // and not a negative number. Zero and negative rows pass through unchanged.
    return int(std::clamp<qint64>(*n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QString SplitScreen::selectedSheetName() const
{
    // Follows displayedFile(): the source's sheet when there is a source, otherwise the first
    // sheet of the file shown, and an empty name when that file has no sheets.
    const SplitState& st = m_notifier.state();
    if (st.selectedSource)
        return st.selectedSource->sheetName;
    const std::optional<ParsedFileModel> file = displayedFile();
    if (file && !file->sheets.isEmpty())
        return file->sheets.first().name;
    return {};
}

// ---- refresh ----

void SplitScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_hiddenRefresh.takeStale())
        refresh();
}

// Brings the whole page in line with the providers. It runs often, so the costly steps guard
// themselves: combo boxes are filled again only when their key changes, the result card when the
// result differs, and the style sheet when the notice changes its kind.
void SplitScreen::refresh()
{
    const WorkspaceFilesState& ws = workspaceFilesProvider(m_scope).state();
    const AppStrings s = stringsProvider(m_scope);
    if (!ws.hasFiles()) {
        m_emptyTitle->setText(s.noExcelFilesUploadedTitle());
        m_emptySubtitle->setText(s.noExcelFilesUploadedSubtitle());
        m_emptyButton->setText(mnemonicSafe(s.openFileMenuUpload()));
        m_stack->setCurrentIndex(0);
        // The sections are left as they are, since none of them is on screen; the automatic check
        // is not queued either, as there is nothing to detect.
        return;
    }
    m_stack->setCurrentIndex(1);
    const SplitState& st = m_notifier.state();
    const SplitMode mode = st.config.mode;
    // Headers are known only once a table has been loaded. The column card depends on them in each
    // mode, the preview in the two modes that split a single sheet.
    const bool hasHeaders = st.currentTableData && !st.currentTableData->headers.isEmpty();
    refreshHeader(s);
    refreshResult(st, s);
    refreshSourcePicker(st, s);
    m_categorySection->setVisible(mode == SplitMode::byColumnValue);
    m_rowCountSection->setVisible(mode == SplitMode::byRowCount);
    m_workbookSection->setVisible(mode == SplitMode::byWorkbookSheets);
    if (mode == SplitMode::byColumnValue)
        refreshCategorySection(st, s);
    else if (mode == SplitMode::byRowCount)
        refreshRowCountSection(st, s);
    else
        refreshWorkbookSection(st, s);
    m_simulationCard->setVisible(mode != SplitMode::byWorkbookSheets && hasHeaders);
    // isVisibleTo asks whether the card would show if the content did. isVisible would be false
    // while the page itself is hidden, and the preview would then stay unfilled.
    if (m_simulationCard->isVisibleTo(m_content))
        refreshSimulation(st, s);
    m_columnCard->setVisible(hasHeaders);
    if (hasHeaders)
        refreshColumnCard(st, s);
    refreshOutputCard(st, s);
    refreshSplitButton(st, s);
    // Queued after each refresh, though a check itself refreshes the page; the remembered key in
    // _checkHeaderDetection ends that circle.
    scheduleAutomaticCheck();
}

void SplitScreen::refreshHeader(const AppStrings& s)
{
    m_title->setText(s.splitTitle());
    m_subtitle->setText(s.splitSubtitle());
    m_manageFiles->setText(mnemonicSafe(s.manageFilesBadge(workspaceFilesProvider(m_scope).state().fileCount())));
    m_tabs[0]->setTexts(s.modeCategorySplitTitle(), s.modeCategorySplitSubtitle());
    m_tabs[1]->setTexts(s.modeRowCountSplitTitle(), s.modeRowCountSplitSubtitle());
    m_tabs[2]->setTexts(s.modeWorkbookSplitTitle(), s.modeWorkbookSplitSubtitle());
    const SplitMode mode = m_notifier.state().config.mode;
    m_tabs[0]->setSelected(mode == SplitMode::byColumnValue);
    m_tabs[1]->setSelected(mode == SplitMode::byRowCount);
    m_tabs[2]->setSelected(mode == SplitMode::byWorkbookSheets);
}

void SplitScreen::refreshResult(const SplitState& st, const AppStrings& s)
{
    m_resultArea->setVisible(st.lastResult.has_value());
    if (!st.lastResult)
        return;
    // Without this comparison each refresh, even one caused by typing, would set the card again
    // and scroll the page back up to it.
    if (m_resultCard->result().message != st.lastResult->message
        || m_resultCard->result().outputFiles != st.lastResult->outputFiles
        || m_resultCard->result().success != st.lastResult->success) {
        m_resultCard->setResult(*st.lastResult);
        // The card stands at the top while the user is at the button below.
        revealInScrollArea(m_resultArea);
    }
    m_openResult->setText(mnemonicSafe(s.openSplitResultInEditor()));
    m_openResult->setVisible(st.lastResult->success && !st.lastResult->outputFiles.isEmpty());
}

void SplitScreen::refreshSourcePicker(const SplitState& st, const AppStrings& s)
{
    const WorkspaceFilesState& ws = workspaceFilesProvider(m_scope).state();
    const bool workbookMode = st.config.mode == SplitMode::byWorkbookSheets;
    const std::optional<ParsedFileModel> file = displayedFile();
    const bool hasSheets = file && !file->sheets.isEmpty();
    const PageColors c = pageColors();

    m_sourceTitle->setText(s.splitSourcePickerTitle());
    m_detectButton->setText(mnemonicSafe(s.smartDetectHeaderButton()));
    m_detectButton->setVisible(!workbookMode && hasSheets);
    // Disabled while a detection runs, so the button cannot start a second one on top of it.
    m_detectButton->setEnabled(!m_isDetectingHeader);
    m_detectSpinner->setVisible(m_isDetectingHeader);
    m_editorButton->setText(mnemonicSafe(s.openEditor()));
    m_editorButton->setVisible(file.has_value());

    m_fileLabel->setText(s.selectSourceFileLabel());
    // Lists what the items' texts are made from. The mode is part of it because the badges differ
    // in workbook mode, and a sample badge text stands for the language, so a switch of language
    // fills the list again.
    QStringList fileKey{QString::number(int(workbookMode)), s.sheetCountBadge(1)};
    for (const ParsedFileModel& f : ws.files)
        fileKey << f.filePath << f.fileName << QString::number(f.sheets.size());
    {
        // clear, addItem and setCurrentIndex would otherwise signal index changes in the middle of
        // a refresh.
        const QSignalBlocker block(m_fileCombo);
        // Rebuilt only when its items change, so an open list stays put.
        const bool rebuild = m_fileCombo->property("itemsKey").toStringList() != fileKey;
        if (rebuild) {
            m_fileCombo->clear();
            m_fileCombo->setProperty("itemsKey", fileKey);
        }
        // With an unchanged key the loop runs over an empty list, and just the current item is set
        // below. The items keep the order of ws.files, which chooseFile relies on.
        for (const ParsedFileModel& f : rebuild ? ws.files : QList<ParsedFileModel>{}) {
            const bool csv = f.fileName.toLower().endsWith(QStringLiteral(".csv"));
            m_fileCombo->addItem(pageIcon(csv ? PageIcon::Document : PageIcon::Table, c.mutedText), f.fileName);
            const int at = m_fileCombo->count() - 1;
            const qsizetype sheets = f.sheets.size();
            // Workbook mode needs at least two sheets, so a file with one gets the badge "(1 sheet
            // - min. 2)" in place of the usual count. It stays selectable; the split button
            // explains the rest.
            if (workbookMode && sheets < 2) {
                m_fileCombo->setItemData(at, QStringLiteral("(%1 sheet - min. 2)").arg(sheets), BadgeItemDelegate::BadgeRole);
                m_fileCombo->setItemData(at, QColor(0xEA, 0x58, 0x0C), BadgeItemDelegate::BadgeColorRole);
                m_fileCombo->setItemData(at, true, BadgeItemDelegate::BadgeBoldRole);
            } else {
                m_fileCombo->setItemData(at, s.sheetCountBadge(sheets), BadgeItemDelegate::BadgeRole);
            }
            m_fileCombo->setItemData(at, plainToolTipText(f.fileName), Qt::ToolTipRole);
        }
        // With no displayed file the index stays -1, which makes the combo box show its
        // placeholder.
        int current = -1;
        if (file)
            for (int i = 0; i < ws.files.size(); ++i)
                if (ws.files.at(i).filePath == file->filePath)
                    current = i;
        m_fileCombo->setPlaceholderText(s.selectSourceFileHint());
        m_fileCombo->setCurrentIndex(current);
    }

    m_sheetBox->setVisible(!workbookMode);
    m_headerBox->setVisible(!workbookMode);
    m_sheetLabel->setText(s.selectSourceSheetLabel());
    {
        const QSignalBlocker block(m_sheetCombo);
        // The path is included because two files can have sheets of the same names and sizes; the
        // sample badge again stands for the language.
        QStringList sheetKey{file ? file->filePath : QString(), s.rowCountBadge(1)};
        if (file)
            for (const TableData& sheet : file->sheets)
                sheetKey << sheet.name << QString::number(sheet.rowCount());
        if (m_sheetCombo->property("itemsKey").toStringList() != sheetKey) {
            m_sheetCombo->clear();
            m_sheetCombo->setProperty("itemsKey", sheetKey);
            if (file)
                for (const TableData& sheet : file->sheets) {
                    m_sheetCombo->addItem(pageIcon(PageIcon::Table, c.mutedText), sheet.name);
                    m_sheetCombo->setItemData(m_sheetCombo->count() - 1, s.rowCountBadge(sheet.rowCount()),
                                              BadgeItemDelegate::BadgeRole);
                }
        }
        int current = -1;
        if (file) {
            const QString wanted = selectedSheetName();
            for (int i = 0; i < file->sheets.size() && current < 0; ++i)
                if (file->sheets.at(i).name == wanted)
                    current = i;
            // A source naming a sheet the file does not have still shows the first sheet instead
            // of an empty box.
            if (current < 0 && !file->sheets.isEmpty())
                current = 0;
        }
        m_sheetCombo->setPlaceholderText(file ? s.selectSheetHint() : s.selectFileFirstHint());
        m_sheetCombo->setCurrentIndex(current);
        m_sheetCombo->setEnabled(hasSheets);
    }

    m_headerLabel->setText(s.headerRowInputLabel());
    // The field shows the row the selected source is read with, whoever set it.
    if (!workbookMode && st.selectedSource && st.selectedSource->headerRow != headerRowNumber())
        m_headerRowField->setText(QString::number(st.selectedSource->headerRow));
    // Read after the field may have been rewritten above, so the check judges the row now on
    // display.
    const int fieldRow = headerRowNumber();
    const HeaderRowCheck check = HeaderRowCheck::of(m_headerDetectionResult, fieldRow);
    m_headerSpinner->setVisible(m_isDetectingHeader);
    const bool valid = !m_isDetectingHeader && check.kind == HeaderRowCheck::Kind::valid;
    m_headerTick->setVisible(valid);
    // The dereference relies on the check reporting valid only when there is a detection result.
    if (valid)
        m_headerTick->setToolTip(s.headerValidBadge(nonEmptyHeaderCount(*m_headerDetectionResult)));

    // Exactly one notice, or none.
    const bool noticeShown = !workbookMode && hasSheets && (m_isDetectingHeader || m_headerDetectionResult);
    m_notice->setVisible(noticeShown);
    if (!noticeShown)
        return;
    m_noticeSpinner->setVisible(m_isDetectingHeader);
    m_noticeIcon->setVisible(!m_isDetectingHeader);
    // Both buttons are hidden first, and the branches below show just the one they need, so none
    // is left over from the message before.
    m_useRowButton->setVisible(false);
    m_redetectButton->setVisible(false);
    QString kind;
    if (m_isDetectingHeader) {
        kind = QStringLiteral("neutral");
        m_noticeText->setText(s.analyzingHeader());
    } else if (check.kind != HeaderRowCheck::Kind::valid) {
        kind = QStringLiteral("warning");
        m_noticeText->setText(check.text(*m_headerDetectionResult, fieldRow, s));
        m_useRowButton->setText(mnemonicSafe(s.useRowAsHeader(check.approvedRow)));
        m_useRowButton->setVisible(true);
    } else {
        kind = QStringLiteral("success");
        m_noticeText->setText(check.text(*m_headerDetectionResult, fieldRow, s));
        m_redetectButton->setText(mnemonicSafe(s.smartDetectHeaderButton()));
        m_redetectButton->setVisible(true);
    }
    // The kind feeds the style sheet and the notice icon, so a change has to be stored first and
    // then applied. The comparison avoids restyling the whole page on each refresh, and
    // applyColors does not call refresh, so there is no recursion.
    if (m_notice->property("kind").toString() != kind) {
        m_notice->setProperty("kind", kind);
        applyColors();
    }
}

void SplitScreen::refreshSplitButton(const SplitState& st, const AppStrings& s)
{
    const SplitConfig& config = st.config;
    QString label;
    // The order matters: processing hides every other label, and the file with fewer than two
    // sheets is tested before the general workbook case. There, 3 chosen sheets name the number,
    // while 0 or 1 asks for at least two. In category mode the label counts the ticked categories.
    if (st.isProcessing)
        label = s.processingSplit();
    else if (config.mode == SplitMode::byRowCount)
        label = s.executeChunkCount(config.rowsPerChunk);
    else if (config.mode == SplitMode::byWorkbookSheets && st.currentFile && st.currentFile->sheets.size() < 2)
        label = s.singleSheetWorkbookDisabled();
    else if (config.mode == SplitMode::byWorkbookSheets)
        label = config.selectedSheetNames.size() > 1 ? s.executeExtractSheets(config.selectedSheetNames.size())
                                                     : s.executeExtractMinTwoSheets();
    else
        label = s.executeSplitCategories(
            std::count_if(st.categories.begin(), st.categories.end(), [](const auto& c) { return c.isSelected; }));
    m_splitButton->setText(mnemonicSafe(label));
    // An empty explicit sheet list reads "select at least 2": the button agrees with its label.
    const bool noSheetsChosen = config.mode == SplitMode::byWorkbookSheets && config.selectedSheetNames.isEmpty();
    m_splitButton->setEnabled(st.canSplit() && !st.isProcessing && !noSheetsChosen);
    m_splitSpinner->setVisible(st.isProcessing);
    // The icon is removed while processing to leave its place to the spinner.
    m_splitButton->setIcon(st.isProcessing ? QIcon() : pageIcon(PageIcon::Split, pageColors().dark ? QColor(Qt::black) : QColor(Qt::white)));
}

void SplitScreen::restoreFinished()
{
    // The constructor and the notifier's signal can both lead here; a second run would put stored
    // values over what the user has entered since.
    if (m_restoreFilled)
        return;
    m_restoreFilled = true;
    // The fields show what the restored settings will split with, unless the user typed first.
    const SplitConfig& config = m_notifier.state().config;
    // The typed flags win over the restored settings, because the restore may finish after the
    // user has begun to fill in the fields.
    if (!m_nameTyped)
        m_fileNameField->setText(config.outputFileName);
    if (!m_rowsTyped)
        m_rowsPerChunkField->setText(QString::number(config.rowsPerChunk));
    // The stored header row was the user's choice: detection does not replace it.
    if (m_notifier.state().selectedSource)
        m_headerRowTyped = true;
    // Needed even when no field changed, as the restored source and mode may differ from what the
    // page shows.
    refresh();
}

// ---- actions ----

void SplitScreen::chooseFile(int index)
{
    const WorkspaceFilesState& ws = workspaceFilesProvider(m_scope).state();
    // The index counts the combo box's items, which were added in the order of ws.files. The range
    // check covers a list that has become shorter in the meantime.
    if (index < 0 || index >= ws.files.size())
        return;
    const ParsedFileModel& f = ws.files.at(index);
    // A source needs some sheet name, so a file without parsed sheets gets this default.
    const QString sheet = f.sheets.isEmpty() ? QStringLiteral("Sheet1") : f.sheets.first().name;
    // rowForNewSource() also resets the field and its typed flag. It runs while the arguments are
    // built, so both are reset before the notifier can trigger a refresh.
    m_notifier.selectSourceSheet(SheetSourceConfig{f.filePath, f.fileName, sheet, rowForNewSource()},
                                 SelectSourceOptions{.sourceFile = f});
}

int SplitScreen::rowForNewSource()
{
    // A row typed or detected for the last sheet says nothing about this one:
    // it starts at row 1 and its own detection sets the field.
    m_headerRowTyped = false;
    // setText does not raise textEdited, so this reset does not count as typing and does not set
    // the flag again.
    m_headerRowField->setText(QStringLiteral("1"));
    return 1;
}

void SplitScreen::chooseSheet(int index)
{
    const std::optional<ParsedFileModel> file = displayedFile();
    if (!file || index < 0 || index >= file->sheets.size())
        return;
    const QString sheet = file->sheets.at(index).name;
    const SplitState& st = m_notifier.state();
    // Choosing the sheet that is already selected is not a change of source, so the row in the
    // field is kept; any other sheet starts at row 1.
    const bool same
        = st.selectedSource && st.selectedSource->filePath == file->filePath && st.selectedSource->sheetName == sheet;
    const int row = same ? headerRowNumber() : rowForNewSource();
    m_notifier.selectSourceSheet(SheetSourceConfig{file->filePath, file->fileName, sheet, row},
                                 SelectSourceOptions{.sourceFile = *file});
}

void SplitScreen::headerRowEdited()
{
    // Set before the early return, so a row typed while no source is chosen is also respected:
    // automatic detection leaves it alone, and scheduleAutomaticCheck puts it into the source it
    // makes up.
    m_headerRowTyped = true;
    const SplitState& st = m_notifier.state();
    const std::optional<ParsedFileModel> file = displayedFile();
    if (!st.selectedSource || !file)
        return;
    // The source is selected again on each keystroke. Typing 12 into an empty field selects row 1
    // first and then row 12.
    m_notifier.selectSourceSheet(st.selectedSource->copyWith({.headerRow = headerRowNumber()}),
                                 SelectSourceOptions{.sourceFile = *file});
}

void SplitScreen::openEditor()
{
    const std::optional<ParsedFileModel> file = displayedFile();
    if (!file)
        return;
    // Sheet 0 is opened when there is no source or its sheet name is not found in the file.
    int index = 0;
    if (const auto& source = m_notifier.state().selectedSource)
        for (int i = 0; i < file->sheets.size(); ++i)
            if (file->sheets.at(i).name == source->sheetName) {
                index = i;
                break;
            }
    ExcelEditorDialog::show(this, m_scope, *file, index);
}

QCoro::Task<void> SplitScreen::openResult()
{
    const std::optional<ProcessResult>& result = m_notifier.state().lastResult;
    if (!result || !result->success || result->outputFiles.isEmpty())
        co_return;
    // Copied out before the coroutine suspends: result refers to the notifier's state, which may
    // be replaced while the file is being read.
    const QString path = result->outputFiles.first();
    // An archive is not something the editor can show, so the user is told its path instead.
    if (path.toLower().endsWith(QStringLiteral(".zip"))) {
        showNotice(this, QStringLiteral("File ZIP: ") + path);
        co_return;
    }
    // The page can be destroyed while the file is being read; the pointer then turns null, and no
    // member may be touched after the wait without testing it.
    QPointer<SplitScreen> self(this);
    std::optional<ParsedFileModel> file;
    try {
        const ExcelService service;
        file = co_await service.readFile(path);
    } catch (...) {
        co_return; // the editor simply does not open
    }
    if (self && file)
        ExcelEditorDialog::show(this, m_scope, *file, 0);
}

QCoro::Task<void> SplitScreen::runSplit()
{
    co_await m_notifier.executeSplit();
}

// ---- header detection ----

void SplitScreen::scheduleAutomaticCheck()
{
    // Several refreshes in a row share one queued check, since the timer fires when control is
    // back in the event loop.
    if (m_checkScheduled)
        return;
    m_checkScheduled = true;
    // After the frame is drawn, as the Part asks.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the work, because the check may refresh the page and that refresh has to
        // be able to queue the next one.
        m_checkScheduled = false;
        if (!workspaceFilesProvider(m_scope).state().hasFiles())
            return;
        // File and source are read again here and not captured when the check was queued, as they
        // may have changed since.
        const std::optional<ParsedFileModel> file = displayedFile();
        if (!file || file->sheets.isEmpty())
            return;
        const SplitState& st = m_notifier.state();
        // Before the user has chosen anything, the first sheet of the displayed file is checked,
        // so a row can be suggested without a click.
        const SheetSourceConfig source = st.selectedSource
            ? *st.selectedSource
            : SheetSourceConfig{file->filePath, file->fileName, file->sheets.first().name, headerRowNumber()};
        _checkHeaderDetection(source);
    });
}

// Detects the header row of one sheet and may select the source again with the row found. It takes
// the source by value because callers pass a local or a temporary that is gone by the time the
// coroutine resumes. With applyImmediately the user asked for it: the remembered key and the typed
// flag are ignored, and a notice reports the result.
QCoro::Task<void> SplitScreen::_checkHeaderDetection(SheetSourceConfig source, bool applyImmediately)
{
    const QString key = source.filePath + QLatin1Char('_') + source.sheetName;
    // Stops repeated automatic checks of the same sheet. Sheet Data of a.xlsx gives the key
    // "a.xlsx_Data"; going to another sheet replaces the key, so coming back checks again.
    if (!applyImmediately && m_lastDetectionKey == key)
        co_return;
    // Key and flag are set before refresh(), which queues another check; that check finds the same
    // key and ends at once.
    m_lastDetectionKey = key;
    m_isDetectingHeader = true;
    refresh();
    QPointer<SplitScreen> self(this);
    HeaderDetectionResult result;
    try {
        const ExcelService service;
        result = co_await service.detectHeaderRow(source.filePath, source.sheetName);
    } catch (...) {
        // A failed detection just stops the spinner. The key stays set, so the automatic check
        // does not try the same sheet over and over, while the detect button still can.
        if (self) {
            m_isDetectingHeader = false;
            refresh();
        }
        co_return;
    }
    if (!self)
        co_return;
    // Stored and shown even if the row is not applied below, so the notice can offer it with its
    // own button.
    m_headerDetectionResult = result;
    m_isDetectingHeader = false;
    refresh();
    if (!applyImmediately) {
        // A row the user typed for this source stays; so does one that already agrees.
        if (m_headerRowTyped || headerRowNumber() == approvedHeaderRow(result))
            co_return;
        // Never over a source restored at start or chosen since the detection began.
        const SplitState& st = m_notifier.state();
        if (m_notifier.isRestoring() || (st.selectedSource && st.selectedSource->id() != source.id()))
            co_return;
    }
    // A forced detection takes the best row found as it is, an automatic one the approved row, the
    // same row that the notice offers.
    const int row = applyImmediately ? result.headerRow : approvedHeaderRow(result);
    m_headerRowField->setText(QString::number(row));
    // Stands in without sheets if the file has left the workspace in the meantime, so the
    // selection still carries the right path and name.
    ParsedFileModel file(source.filePath, source.fileName, 0, {});
    for (const ParsedFileModel& f : workspaceFilesProvider(m_scope).state().files)
        if (f.filePath == source.filePath) {
            file = f;
            break;
        }
    m_notifier.selectSourceSheet(source.copyWith({.headerRow = row}), SelectSourceOptions{.sourceFile = file});
    if (applyImmediately) {
        const AppStrings s = stringsProvider(m_scope);
        showNotice(this,
                   QStringLiteral("✨ ") + source.sheetName + QStringLiteral(": ")
                       + s.bestHeaderDetectedBadge(result.headerRow, nonEmptyHeaderCount(result)),
                   2000);
    }
}

void SplitScreen::forcedDetection()
{
    const std::optional<ParsedFileModel> file = displayedFile();
    if (!file)
        return;
    // Passing true skips the check of the remembered key, so pressing the button again really
    // detects again, and the row found replaces a typed one.
    _checkHeaderDetection(SheetSourceConfig{file->filePath, file->fileName, selectedSheetName(), headerRowNumber()}, true);
}

void SplitScreen::useDetectedRow()
{
    const std::optional<ParsedFileModel> file = displayedFile();
    if (!m_headerDetectionResult || !file)
        return;
    // The same function the automatic check uses, so accepting the suggestion gives the row that
    // check would have applied.
    const int row = approvedHeaderRow(*m_headerDetectionResult);
    m_headerRowField->setText(QString::number(row));
    m_notifier.selectSourceSheet(SheetSourceConfig{file->filePath, file->fileName, selectedSheetName(), row},
                                 SelectSourceOptions{.sourceFile = *file});
}

// ---- colours ----

void SplitScreen::applyColors()
{
    const PageColors c = pageColors();
    setStyleSheet(splitPageStyleSheet(c));
    // Pixmaps are made for the screen's pixel ratio, so they stay sharp on high-density displays.
    const qreal dpr = devicePixelRatioF();
    QColor tint = c.primary;
    tint.setAlphaF(c.dark ? 0.2f : 0.1f);
    m_headerIcon->setStyleSheet(QStringLiteral("background:%1;border-radius:12px;").arg(css(tint)));
    m_headerIcon->setPixmap(pageIconPixmap(PageIcon::Split, c.primary, 26, dpr));
    m_emptyIcon->setPixmap(pageIconPixmap(PageIcon::Split, c.mutedText, 96, dpr));
    m_emptyButton->setIcon(pageIcon(PageIcon::Upload, c.dark ? QColor(Qt::black) : QColor(Qt::white)));
    m_manageFiles->setIcon(pageIcon(PageIcon::Folder, c.outlineButtonText));
    m_sourceIcon->setPixmap(pageIconPixmap(PageIcon::Table, c.primary, 20, dpr));
    m_editorButton->setIcon(pageIcon(PageIcon::Edit, c.primary));
    m_openResult->setIcon(pageIcon(PageIcon::Edit, c.primary));
    m_detectSpinner->setColor(c.primary);
    m_headerSpinner->setColor(c.primary);
    m_noticeSpinner->setColor(c.mutedText);
    m_headerTick->setPixmap(pageIconPixmap(PageIcon::Check, QColor(0x16, 0xA3, 0x4A), 16, dpr));
    // Read back from the notice, where refreshSourcePicker stores it before calling here. Kinds
    // other than "warning", the empty one at start included, get the green check mark; while
    // detection runs the icon is hidden anyway.
    const QString kind = m_notice->property("kind").toString();
    m_noticeIcon->setPixmap(pageIconPixmap(kind == QLatin1String("warning") ? PageIcon::Warning : PageIcon::Check,
                                           kind == QLatin1String("warning") ? amber(c) : green(c), 18, dpr));
    m_redetectButton->setIcon(pageIcon(PageIcon::Rows, green(c)));
    applyCardColors(c);
    m_splitButton->setIcon(pageIcon(PageIcon::Split, c.dark ? QColor(Qt::black) : QColor(Qt::white)));
    m_splitSpinner->setColor(c.dark ? QColor(Qt::black) : QColor(Qt::white));
}

} // namespace vorda
