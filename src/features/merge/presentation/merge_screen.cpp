/*
 * Builds the merge page and keeps it in step with the merge state, the workspace files, the
 * language and the theme. Two forms share a stack: a prompt shown while the workspace is empty,
 * and the full page with mode tabs, sections, output cards and an action bar. User actions go to
 * the notifier or the workspace provider, whose change signals lead to one scheduled refresh(),
 * which rewrites the widgets from the state. Each form sits in a drop area that shows an overlay
 * during a drag and hands dropped paths to the screen.
 */
#include "features/merge/presentation/merge_screen.h"

#include <algorithm>

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/localization/language_notifier.h"
#include "core/providers/provider_scope.h"
#include "core/providers/workspace_files_provider.h"
#include "core/services/excel_service.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/mnemonic_text.h"
#include "core/widgets/page_icons.h"
#include "core/widgets/page_style.h"
#include "core/widgets/result_card.h"
#include "core/widgets/spinner_widget.h"
#include "core/widgets/widget_helpers.h"
#include "features/excel_editor/presentation/excel_editor_dialog.h"
#include "features/merge/presentation/add_sheet_dialog.h"
#include "features/merge/presentation/join_setup_panel.h"
#include "features/merge/presentation/merge_icons.h"
#include "features/merge/presentation/merge_output_cards.h"
#include "features/merge/presentation/merge_page_widgets.h"
#include "features/merge/presentation/merge_source_sections.h"
#include "features/merge/providers/merge_two_sheets_provider.h"

namespace vorda {

namespace {

// Also stands in for an empty output name, both in the action bar and when syncNameFields compares
// the field with the settings.
const QString kDefaultFileName = QStringLiteral("Merged_Master_Data");
const QString kDefaultSheetName = QStringLiteral("Merged_Result");
const QStringList kDropExtensions = {QStringLiteral("xlsx"), QStringLiteral("xls"), QStringLiteral("csv")};

// The tinted layer with its centred box, shown while files are dragged over.
class DragOverlay final : public QWidget {
public:
    explicit DragOverlay(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("dragOverlay"));
        // The overlay covers the whole drop area, so mouse events have to pass through to the
        // widgets below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* v = new QVBoxLayout(this);
        v->addStretch(1);
        m_box = new QFrame(this);
        m_box->setObjectName(QStringLiteral("dragOverlayBox"));
        auto* box = new QVBoxLayout(m_box);
        box->setContentsMargins(36, 28, 36, 28);
        box->setSpacing(12);
        m_icon = new QLabel(m_box);
        m_icon->setAlignment(Qt::AlignCenter);
        box->addWidget(m_icon);
        m_text = mergeLabel(m_box, "dragOverlayText");
        m_text->setAlignment(Qt::AlignCenter);
        m_text->setWordWrap(true);
        m_text->setMaximumWidth(380);
        box->addWidget(m_text);
        v->addWidget(m_box, 0, Qt::AlignHCenter);
        v->addStretch(1);
        hide();
    }
    void setText(const QString& text) { m_text->setText(text); }
    QString text() const { return m_text->text(); }
    // The icon and the box style are made with fixed colors, so this has to run again after a
    // theme change. The tint needs no such call, because paintEvent reads the color each time.
    void applyColors()
    {
        const PageColors c = pageColors();
        m_icon->setPixmap(mergeIconPixmap(MergeIcon::Download, c.primary, 44, devicePixelRatioF()));
        m_box->setStyleSheet(QStringLiteral("QFrame#dragOverlayBox{background:%1;border:2px dashed %2;border-radius:16px;}"
                                            "QLabel{color:%3;font-size:15px;font-weight:700;}")
                                 .arg(css(c.card), css(c.primary), css(c.primary)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QColor tint = pageColors().primary;
        tint.setAlphaF(0.12f);
        p.fillRect(rect(), tint);
    }

private:
    QFrame* m_box = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
};

// Why the run is not possible, or which sources it leaves out; empty when nothing is amiss.
QString mergeButtonReason(const MergeTwoSheetsState& state, const AppStrings& strings)
{
    // The button already says that a merge is running, so no reason is given.
    if (state.isProcessing)
        return {};
    // While sources are still loading, a missing table does not mean that its sheet failed, so the
    // list of unreadable sheets below must not be built yet.
    if (state.isLoadingPreview)
        return state.canMerge() ? QString() : strings.mergeSourcesLoading();
    const MergeConfig& config = state.config;
    const QList<std::optional<TableData>> bySource = state.tablesBySource();
    // A join uses the first two sources only: with five sources two are checked, with one source
    // one. Unreadable sheets further down do not affect a join and are not named.
    const qsizetype used = config.mode == MergeMode::horizontalJoin ? std::min<qsizetype>(2, bySource.size())
                                                                    : bySource.size();
    QStringList unread;
    // An empty entry marks a source without a table. The same index is used in both lists, so
    // tablesBySource() must keep the order of config.sources and be no longer than it.
    for (qsizetype i = 0; i < used; ++i)
        if (!bySource.at(i))
            unread.append(config.sources.at(i).fileName + QStringLiteral(" ➔ ") + config.sources.at(i).sheetName);
    QStringList reasons;
    if (!unread.isEmpty())
        reasons.append(strings.mergeSourcesUnreadable(unread.join(QStringLiteral(", "))));
    // Unreadable sheets are reported even when a merge is possible, since the run leaves them out.
    // The reasons below are added only when it is not possible.
    if (!state.canMerge()) {
        // Too few tables comes first: asking for key columns makes sense only once there are two
        // tables to join.
        if (state.mergeTables().size() < 2)
            reasons.append(strings.mergeNeedsTwoSheets());
        else if (config.mode == MergeMode::horizontalJoin)
            reasons.append(strings.mergeNeedsKeyColumns());
    }
    return reasons.join(QLatin1Char('\n'));
}

} // namespace

// Hosts one form of the page and takes the files dragged onto it.
class MergeDropArea final : public QWidget {
public:
    MergeDropArea(QWidget* content, QWidget* parent)
        : QWidget(parent)
    {
        setAcceptDrops(true);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        // The content arrives without a parent, and the drop area becomes its owner here.
        content->setParent(this);
        v->addWidget(content);
        // Kept out of the layout so that it floats over the content; resizeEvent and setOverlay
        // give it its size.
        m_overlay = new DragOverlay(this);
    }
    DragOverlay* overlay() const { return m_overlay; }
    // Both callbacks may be empty and are checked before each call. MergeScreen sets them after
    // construction.
    std::function<void(bool)> onDragging;
    std::function<void(const QStringList&)> onDropped;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        m_overlay->setGeometry(rect());
    }
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        // Only the presence of URLs is checked here; extensions are filtered on the drop. A drag
        // of unsupported files therefore shows the overlay too, and its drop then does nothing.
        if (!event->mimeData()->hasUrls())
            return;
        // Qt sends the move, leave and drop events of a drag only to a widget that accepted its
        // enter event.
        event->acceptProposedAction();
        setOverlay(true);
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
    }
    void dragLeaveEvent(QDragLeaveEvent*) override { setOverlay(false); }
    void dropEvent(QDropEvent* event) override
    {
        // Qt sends no leave event after a drop, so the overlay has to be hidden here as well.
        setOverlay(false);
        const QStringList paths = acceptedDropPaths(event->mimeData()->urls(), kDropExtensions);
        event->acceptProposedAction();
        if (!paths.isEmpty() && onDropped)
            onDropped(paths);
    }

private:
    void setOverlay(bool shown)
    {
        // Sizes the overlay again before it is shown, so it does not depend on an earlier resize
        // event.
        m_overlay->setGeometry(rect());
        m_overlay->setVisible(shown);
        // Puts the overlay above the content, whatever the stacking order has become.
        if (shown)
            m_overlay->raise();
        if (onDragging)
            onDragging(shown);
    }
    DragOverlay* m_overlay = nullptr;
};

MergeScreen::MergeScreen(ProviderScope& scope, std::function<void(int)> onNavigateToTab, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_onNavigateToTab(std::move(onNavigateToTab))
    , m_notifier(mergeTwoSheetsProvider(scope))
{
    setObjectName(QStringLiteral("mergeScreen"));
    // Both fields must exist before buildLayout(), which passes them on to the DestinationCard.
    _sheetNameController = new QLineEdit(kDefaultSheetName, this);
    _fileNameController = new QLineEdit(kDefaultFileName, this);
    // textEdited is emitted for the user's edits but not for setText, so the writes in
    // syncNameFields do not count as typing.
    connect(_sheetNameController, &QLineEdit::textEdited, this, [this] { m_sheetNameTyped = true; });
    connect(_fileNameController, &QLineEdit::textEdited, this, [this] { m_fileNameTyped = true; });
    buildLayout();
    connect(&m_notifier, &NotifierBase::stateChanged, this, [this] { scheduleRefresh(); });
    // Workspace changes may arrive while the page is hidden. dueNow decides whether to refresh
    // now, and showEvent asks takeStale whether one is still owed.
    connect(&workspaceFilesProvider(m_scope), &NotifierBase::stateChanged, this, [this] {
        if (m_hiddenRefresh.dueNow(this))
            scheduleRefresh();
    });
    connect(&languageProvider(m_scope), &NotifierBase::stateChanged, this, [this] { scheduleRefresh(); });
    // The order matters to the user only as one repaint, but both calls are needed: the format
    // chip and the icon of the merge button get their theme colors in refresh(), not in
    // applyColors().
    onThemeChanged(this, [this] {
        applyColors();
        refresh();
    });
    // Fills the page before it is first shown, without waiting for a change signal.
    applyColors();
    refresh();
}

MergeScreen::~MergeScreen() = default;

std::optional<merge_keys::KeyPair> MergeScreen::_findBestMatchingKeys(const QStringList& headers1,
                                                                      const QStringList& headers2)
{
    return merge_keys::findBestMatchingKeys(headers1, headers2);
}

int MergeScreen::_calculateSimilarity(const QString& a, const QString& b)
{
    return merge_keys::calculateSimilarity(a, b);
}

// The file list is taken by value, so a later change in the workspace does not alter the list this
// dialog was given.
AddSheetDialog* MergeScreen::_promptAddSheetDialog(QWidget* context, MergeTwoSheetsNotifier& notifier,
                                                   QList<ParsedFileModel> files, AppStrings strings)
{
    return new AddSheetDialog(context->window(), notifier, std::move(files), strings);
}

void MergeScreen::buildLayout()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_forms = new QStackedWidget(this);
    outer->addWidget(m_forms);

    // The order of insertion fixes the page numbers: 0 is the empty form and 1 the main one.
    // refresh() and isShowingEmptyPage() rely on them.
    m_emptyDrop = new MergeDropArea(buildEmptyPage(), m_forms);
    m_forms->addWidget(m_emptyDrop);

    auto* main = new QWidget(m_forms);
    auto* mainLayout = new QVBoxLayout(main);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    // The drop area wraps the scrolling page only. The action bar is its sibling, so it stays in
    // view while the page scrolls and the overlay does not cover it.
    m_mainDrop = new MergeDropArea(buildMainPage(), main);
    mainLayout->addWidget(m_mainDrop, 1);

    m_actionBar = new QFrame(main);
    m_actionBar->setObjectName(QStringLiteral("actionBar"));
    auto* bar = new QHBoxLayout(m_actionBar);
    bar->setContentsMargins(32, 14, 32, 14);
    bar->setSpacing(14);
    m_formatChip = mergeLabel(m_actionBar, "formatChip");
    m_formatChip->setAlignment(Qt::AlignCenter);
    m_formatChip->setFixedHeight(32);
    m_formatChip->setMinimumWidth(56);
    bar->addWidget(m_formatChip);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_summary = new ElidedLabel(m_actionBar);
    m_summary->setObjectName(QStringLiteral("mergeSummary"));
    m_summary->setStyleSheet(QStringLiteral("QLabel{font-weight:700;font-size:14px;}"));
    m_outputName = mergeLabel(m_actionBar, "outputName", "muted");
    texts->addWidget(m_summary);
    texts->addWidget(m_outputName);
    bar->addLayout(texts, 1);
    m_mergeButton = new QPushButton(m_actionBar);
    m_mergeButton->setObjectName(QStringLiteral("mergeButton"));
    m_mergeButton->setProperty("role", QStringLiteral("primary"));
    m_mergeButton->setProperty("large", true);
    m_mergeButton->setCursor(Qt::PointingHandCursor);
    m_mergeButton->setIconSize(QSize(18, 18));
    m_mergeButton->setMinimumHeight(44);
    // The spinner lies inside the button, on top of its face at the left. refresh() starts the
    // running text with spaces so that the two do not overlap.
    auto* spinnerLayout = new QHBoxLayout(m_mergeButton);
    spinnerLayout->setContentsMargins(16, 0, 0, 0);
    m_mergeSpinner = new SpinnerWidget(m_mergeButton, 18);
    m_mergeSpinner->setColor(Qt::white);
    spinnerLayout->addWidget(m_mergeSpinner, 0, Qt::AlignVCenter);
    spinnerLayout->addStretch(1);
    m_mergeSpinner->hide();
    bar->addWidget(m_mergeButton);
    // The click only starts the run. The disabled button, the spinner and the result card follow
    // from the state in refresh().
    connect(m_mergeButton, &QPushButton::clicked, this, [this] { m_notifier.executeMerge(); });
    mainLayout->addWidget(m_actionBar);
    m_forms->addWidget(main);

    const auto dragging = [this](bool on) { setDragging(on); };
    const auto dropped = [this](const QStringList& paths) { dropFiles(paths); };
    // Both forms get the same handlers, so files can be dropped before the workspace holds any.
    for (MergeDropArea* area : {m_emptyDrop, m_mainDrop}) {
        area->onDragging = dragging;
        area->onDropped = dropped;
    }
}

QWidget* MergeScreen::buildEmptyPage()
{
    // Created without a parent; the MergeDropArea that receives the page adopts it.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("mergeEmptyPage"));
    auto* outer = new QVBoxLayout(page);
    outer->addStretch(1);
    auto* column = new QWidget(page);
    column->setMaximumWidth(540);
    auto* v = new QVBoxLayout(column);
    v->setSpacing(14);
    m_emptyBadge = new QLabel(column);
    m_emptyBadge->setObjectName(QStringLiteral("emptyBadge"));
    m_emptyBadge->setFixedSize(96, 96);
    m_emptyBadge->setAlignment(Qt::AlignCenter);
    v->addWidget(m_emptyBadge, 0, Qt::AlignHCenter);
    m_emptyTitle = mergeLabel(column, "emptyTitle");
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyTitle->setWordWrap(true);
    m_emptyTitle->setStyleSheet(QStringLiteral("QLabel{font-size:20px;font-weight:700;}"));
    v->addWidget(m_emptyTitle);
    m_emptySubtitle = mergeLabel(column, "emptySubtitle", "muted");
    m_emptySubtitle->setAlignment(Qt::AlignCenter);
    m_emptySubtitle->setWordWrap(true);
    v->addWidget(m_emptySubtitle);
    m_emptyButton = new QPushButton(column);
    m_emptyButton->setObjectName(QStringLiteral("openFileMenuButton"));
    m_emptyButton->setProperty("role", QStringLiteral("primary"));
    m_emptyButton->setCursor(Qt::PointingHandCursor);
    v->addSpacing(6);
    v->addWidget(m_emptyButton, 0, Qt::AlignHCenter);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    connect(m_emptyButton, &QPushButton::clicked, this, [this] {
        // The navigation callback may be empty, in which case the button does nothing. The manage
        // files button goes to the same tab.
        if (m_onNavigateToTab)
            m_onNavigateToTab(0);
    });
    return page;
}

QWidget* MergeScreen::buildMainPage()
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("mergeScroll"));
    // The content takes the width of the viewport, which fits with the horizontal scroll bar being
    // switched off below.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget(scroll);
    m_content->setObjectName(QStringLiteral("mergeContent"));
    scroll->setWidget(m_content);
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(32, 28, 32, 32);
    layout->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    m_title = mergeLabel(m_content, "pageTitle", "pageTitle");
    m_subtitle = mergeLabel(m_content, "pageSubtitle", "muted");
    m_subtitle->setWordWrap(true);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    m_manageFiles = new QPushButton(m_content);
    m_manageFiles->setObjectName(QStringLiteral("manageFilesButton"));
    m_manageFiles->setProperty("role", QStringLiteral("outline"));
    m_manageFiles->setCursor(Qt::PointingHandCursor);
    header->addWidget(m_manageFiles, 0, Qt::AlignVCenter);
    layout->addLayout(header);
    connect(m_manageFiles, &QPushButton::clicked, this, [this] {
        if (m_onNavigateToTab)
            m_onNavigateToTab(0);
    });

    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(12);
    // This order must match the titles and subtitles arrays in refresh(), which are read by tab
    // index. The selection is compared by mode and does not depend on it.
    for (const MergeMode mode : {MergeMode::append, MergeMode::horizontalJoin, MergeMode::batchConsolidation}) {
        auto* tab = new ModeTab(mode, m_content);
        tab->setObjectName(QStringLiteral("modeTab"));
        tabs->addWidget(tab, 1);
        m_tabs.append(tab);
        // A click changes the mode in the notifier only. The tab is highlighted by the refresh
        // that follows the change, so the tabs cannot disagree with the settings.
        connect(tab, &ModeTab::clicked, this, [this, mode] { m_notifier.setMergeMode(mode); });
    }
    layout->addLayout(tabs);

    m_resultArea = new QWidget(m_content);
    auto* result = new QVBoxLayout(m_resultArea);
    result->setContentsMargins(0, 0, 0, 0);
    result->setSpacing(10);
    // Starts with an empty result, hidden by refresh() until the state has one. The callback
    // clears the result in the state rather than in the card.
    m_resultCard = new ResultCard(ProcessResult{}, [this] { m_notifier.resetResult(); }, m_resultArea);
    result->addWidget(m_resultCard);
    m_openResult = new QPushButton(m_resultArea);
    m_openResult->setObjectName(QStringLiteral("openMergeResultButton"));
    m_openResult->setProperty("role", QStringLiteral("outline"));
    m_openResult->setCursor(Qt::PointingHandCursor);
    result->addWidget(m_openResult, 0, Qt::AlignLeft);
    layout->addWidget(m_resultArea);
    connect(m_openResult, &QPushButton::clicked, this, [this] { openResultInEditor(); });

    m_append = new AppendSection(m_content);
    // The files and strings are read at the moment of the click, so the dialog starts from the
    // current workspace and language.
    m_append->onAddSheet = [this] {
        _promptAddSheetDialog(this, m_notifier, workspaceFilesProvider(m_scope).state().files, stringsProvider(m_scope));
    };
    m_join = new JoinSetupPanel(m_content);
    m_batch = new BatchSection(m_content);
    m_destination = new DestinationCard(_sheetNameController, _fileNameController, m_content);
    m_advanced = new AdvancedSettingsCard(m_content);
    m_preview = new LivePreviewCard(m_content);
    // Fixes the order on the page. All three mode sections are in the layout at once, and
    // refresh() shows the one that belongs to the mode.
    for (QWidget* w : std::initializer_list<QWidget*>{m_append, m_join, m_batch, m_destination, m_advanced, m_preview})
        layout->addWidget(w);
    layout->addStretch(1);
    return scroll;
}

bool MergeScreen::isShowingEmptyPage() const
{
    return m_forms->currentIndex() == 0;
}

QWidget* MergeScreen::emptyPage() const
{
    return m_emptyDrop;
}

QWidget* MergeScreen::mainDropArea() const
{
    return m_mainDrop;
}

QWidget* MergeScreen::dragOverlay() const
{
    // Each form has its own overlay, so the one returned depends on the form on show.
    return (isShowingEmptyPage() ? m_emptyDrop : m_mainDrop)->overlay();
}

QString MergeScreen::summaryText() const
{
    return m_summary->fullText();
}

void MergeScreen::setDragging(bool dragging)
{
    m_isDragging = dragging;
}

void MergeScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Catches up on a workspace change that was put off while the page was hidden.
    if (m_hiddenRefresh.takeStale())
        refresh();
}

void MergeScreen::scheduleRefresh()
{
    // Several changes in one turn give one refresh: if a handler changes the state three times,
    // the first call sets the timer and the other two return here.
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    // One rebuild per turn of the event loop, after the handler that changed
    // the state has returned.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a change made while it runs can schedule another. Cleared
        // afterwards, that change would be lost. The timer has this screen as its context and does
        // not fire once the screen is gone.
        m_refreshScheduled = false;
        refresh();
    });
}

void MergeScreen::syncNameFields()
{
    const MergeConfig& config = m_notifier.state().config;
    const auto sync = [](QLineEdit* field, const QString& stored, const QString& fallback, bool typed) {
        const QString trimmed = field->text().trimmed();
        // Compares what the field stands for, not its raw text. An empty field counts as the
        // default name, so with Merged_Result stored it stays empty instead of being filled in,
        // and spaces around a matching name are left alone.
        const QString shown = trimmed.isEmpty() ? fallback : trimmed;
        // the user's own typing is never rewritten
        if (!typed && shown != stored)
            field->setText(stored);
    };
    // The typed flags are separate, so typing a file name does not stop the sheet name from
    // following the settings.
    sync(_sheetNameController, config.targetSheetName, kDefaultSheetName, m_sheetNameTyped);
    sync(_fileNameController, config.outputFileName, kDefaultFileName, m_fileNameTyped);
}

void MergeScreen::refresh()
{
    const WorkspaceFilesState& workspace = workspaceFilesProvider(m_scope).state();
    const MergeTwoSheetsState& state = m_notifier.state();
    // A local copy that the inputs below refer to, so the sections may use it only during their
    // refresh().
    const AppStrings strings = stringsProvider(m_scope);
    const PageColors c = pageColors();
    const MergeConfig& config = state.config;

    // Comes before the early return because the empty form accepts drops too and needs its text.
    for (MergeDropArea* area : {m_emptyDrop, m_mainDrop})
        area->overlay()->setText(strings.dragDropMergeOverlay());
    // the fields follow the settings in both forms, so a restore that ends
    // while the workspace is still empty reaches them too
    syncNameFields();

    if (!workspace.hasFiles()) {
        m_forms->setCurrentIndex(0);
        m_emptyTitle->setText(strings.noExcelFilesUploadedTitle());
        m_emptySubtitle->setText(strings.noExcelFilesUploadedSubtitle());
        m_emptyButton->setText(mnemonicSafe(strings.openFileMenuUpload()));
        // The main form keeps its old contents while hidden; it is filled again by the refresh
        // that brings it back.
        return;
    }
    m_forms->setCurrentIndex(1);
    const MergePageInputs in{m_scope, m_notifier, state, workspace, strings};

    m_title->setText(strings.navMerge());
    m_subtitle->setText(strings.mergeSubtitle());
    m_manageFiles->setText(mnemonicSafe(strings.manageFilesBadge(workspace.fileCount())));
    const QString titles[] = {strings.modeAppendTitle(), strings.modeJoinTitle(), strings.modeBatchTitle()};
    const QString subtitles[] = {strings.modeAppendSubtitle(), strings.modeJoinSubtitle(), strings.modeBatchSubtitle()};
    // The tab index picks the texts, so the arrays need an entry for each tab made in
    // buildMainPage().
    for (int i = 0; i < m_tabs.size(); ++i) {
        m_tabs[i]->setTexts(titles[i], subtitles[i]);
        m_tabs[i]->setSelected(m_tabs[i]->mode() == config.mode);
    }

    // Clearing the result in the state is enough to hide the card and its button together.
    m_resultArea->setVisible(state.lastResult.has_value());
    if (state.lastResult) {
        // refresh() also runs for changes unrelated to the result, and without this check each of
        // them would scroll the page back to the card. A second run with the same message and
        // files still counts as new if its duration differs.
        if (!(m_resultCard->result().message == state.lastResult->message
              && m_resultCard->result().outputFiles == state.lastResult->outputFiles
              && m_resultCard->result().duration == state.lastResult->duration)) {
            m_resultCard->setResult(*state.lastResult);
            // The card stands at the top while the user is at the button below.
            revealInScrollArea(m_resultArea);
        }
        // A failed run, or one without output files, leaves nothing to open. openResultInEditor()
        // checks the same conditions again.
        m_openResult->setVisible(state.lastResult->success && !state.lastResult->outputFiles.isEmpty());
        m_openResult->setText(mnemonicSafe(strings.openMergeResultInEditor()));
    }

    m_append->setVisible(config.mode == MergeMode::append);
    m_join->setVisible(config.mode == MergeMode::horizontalJoin);
    m_batch->setVisible(config.mode == MergeMode::batchConsolidation);
    // Only the visible section is brought up to date. The other two may hold old contents, but a
    // change of mode leads to a refresh that fills the new section.
    switch (config.mode) {
    case MergeMode::append:
        m_append->refresh(in);
        break;
    case MergeMode::horizontalJoin:
        m_join->refresh(in);
        break;
    case MergeMode::batchConsolidation:
        m_batch->refresh(in);
        break;
    }
    m_destination->refresh(in);
    m_advanced->refresh(in);
    // The card is hidden without a table, yet refreshed either way, so its refresh() must cope
    // with an empty previewTable.
    m_preview->setVisible(state.previewTable.has_value());
    m_preview->refresh(in);

    // action bar
    const bool csv = config.destinationType == MergeDestinationType::csvFile;
    const QString format = csv ? QStringLiteral("CSV") : QStringLiteral("XLSX");
    const bool ready = state.canMerge();
    // Green means the settings allow a merge, orange that something is missing. A running merge
    // does not change the color by itself.
    const QColor chipColor = ready ? QColor(0x10, 0x7C, 0x41) : QColor(0xE6, 0x7E, 0x00);
    QColor chipFill = chipColor;
    chipFill.setAlphaF(c.dark ? 0.22f : 0.12f);
    m_formatChip->setText(format);
    m_formatChip->setProperty("ready", ready);
    m_formatChip->setStyleSheet(QStringLiteral("QLabel{background:%1;color:%2;border:1px solid %2;border-radius:8px;"
                                               "padding:0 12px;font-weight:800;font-size:12px;}")
                                    .arg(css(chipFill), css(c.dark ? chipColor.lighter(150) : chipColor)));
    if (config.mode == MergeMode::horizontalJoin) {
        // The check also protects the access to the second source below, since a list may hold one
        // source or none.
        m_summary->setFullText(config.sources.size() < 2
                                   ? strings.noSheetsSelectedTitle()
                                   : config.sources.at(0).sheetName + QStringLiteral(" ⇄ ") + config.sources.at(1).sheetName);
    } else {
        // The row count comes from the preview table and is 0 while there is none.
        m_summary->setFullText(
            strings.readyToMergeSummary(config.sources.size(), state.previewTable ? state.previewTable->rowCount() : 0));
    }
    // An empty name falls back to the default, so the line reads Merged_Master_Data.xlsx or
    // Merged_Master_Data.csv.
    m_outputName->setText((config.outputFileName.isEmpty() ? kDefaultFileName : config.outputFileName)
                          + QLatin1Char('.') + format.toLower());
    // The second condition keeps a click from starting another merge while one is running.
    m_mergeButton->setEnabled(ready && !state.isProcessing);
    // Set for an enabled button as well, because a merge that is possible may still leave
    // unreadable sheets out.
    m_mergeButton->setToolTip(plainToolTip(mergeButtonReason(state, strings)));
    m_mergeSpinner->setVisible(state.isProcessing);
    const QColor onPrimary = c.dark ? QColor(Qt::black) : QColor(Qt::white);
    if (state.isProcessing) {
        m_mergeButton->setIcon(QIcon());
        // The leading spaces make room for the spinner, which is 18 wide and starts 16 from the
        // left edge. The icon is removed because it would take the same place.
        m_mergeButton->setText(mnemonicSafe(QStringLiteral("      ") + strings.processingMerge()));
    } else if (config.mode == MergeMode::horizontalJoin) {
        m_mergeButton->setIcon(mergeIcon(MergeIcon::Join, onPrimary));
        m_mergeButton->setText(mnemonicSafe(strings.executeJoin()));
    } else {
        m_mergeButton->setIcon(pageIcon(PageIcon::Merge, onPrimary));
        m_mergeButton->setText(mnemonicSafe(strings.executeMergeCount(config.sources.size())));
    }
}

// Paths are taken by value because a coroutine keeps its parameters in its frame. A reference to
// the list of the drop event could dangle once the coroutine is suspended. The caller drops the
// returned task and does not wait for it.
QCoro::Task<void> MergeScreen::dropFiles(QStringList paths)
{
    co_await workspaceFilesProvider(m_scope).addFiles(std::move(paths));
}

QCoro::Task<void> MergeScreen::openResultInEditor()
{
    // A reference into the notifier's state, which may change while the file is read. It is used
    // only before the co_await, and the path is copied for that reason.
    const auto& result = m_notifier.state().lastResult;
    if (!result || !result->success || result->outputFiles.isEmpty())
        co_return;
    // The screen may be destroyed while the file is read. The pointer then becomes null, and the
    // check below ends the coroutine before it touches a member.
    QPointer<MergeScreen> self(this);
    const QString path = result->outputFiles.first();
    // Held by the coroutine's frame, so the service lives until the read is over.
    auto excel = std::make_shared<ExcelService>();
    std::optional<ParsedFileModel> file;
    try {
        file = co_await excel->readFile(path);
    } catch (const std::exception&) {
        co_return; // nothing opens, no notice
    }
    // Also stops when the user has left the page in the meantime, so the editor does not open over
    // another one.
    if (!self || !self->isVisible())
        co_return;
    ExcelEditorDialog::show(this, m_scope, *file, 0);
}

// Sets one style sheet on the screen, which Qt applies to all its descendants, including those
// that the sections create later. Such a widget only needs the right object name or role.
void MergeScreen::applyColors()
{
    const PageColors c = pageColors();
    QColor green(0x10, 0x7C, 0x41);
    QColor blue(0x19, 0x76, 0xD2);
    QColor greenFill = green;
    greenFill.setAlphaF(c.dark ? 0.22f : 0.1f);
    QColor blueFill = blue;
    blueFill.setAlphaF(c.dark ? 0.22f : 0.1f);
    // The plain tones are too dark to read on a dark background, so the text is lightened there
    // while the fills use the same base color with more opacity.
    const QColor greenText = c.dark ? green.lighter(170) : green;
    const QColor blueText = c.dark ? blue.lighter(150) : blue;
    QColor chipChecked = c.primary;
    chipChecked.setAlphaF(c.dark ? 0.28f : 0.14f);
    QColor tonal = c.primary;
    tonal.setAlphaF(c.dark ? 0.24f : 0.12f);
    QColor emptyBadge = c.primary;
    emptyBadge.setAlphaF(c.dark ? 0.2f : 0.1f);
    // Each arg() belongs to the literal just before it, so the numbering starts again at %1 in
    // each piece. A new color must be added to the arguments of its own piece, in the order of its
    // markers.
    setStyleSheet(
        commonPageStyleSheet(c)
        + QStringLiteral("QWidget#mergeContent,QWidget#mergeEmptyPage{background:%1;}").arg(css(c.pageBackground))
        + QStringLiteral("QFrame#actionBar{background:%1;border-top:1px solid %2;}").arg(css(c.card), css(c.cardBorder))
        + QStringLiteral("QPushButton#mergeButton{padding:11px 26px;font-size:14px;}"
                         "QPushButton#mergeButton:disabled{background:%1;color:%2;}")
              .arg(css(c.subtleFill), css(c.mutedText))
        + QStringLiteral("QPushButton#cardHeader{background:transparent;border:none;text-align:left;border-radius:12px;}"
                         "QPushButton#cardHeader:hover{background:%1;}QWidget#cardBody{background:transparent;}")
              .arg(css(c.subtleFill))
        + QStringLiteral("QLabel[role=\"fieldLabel\"]{font-weight:600;font-size:12px;color:%1;}").arg(css(c.mutedText))
        + QStringLiteral("QComboBox,QLineEdit{background:%1;border:1px solid %2;border-radius:8px;padding:7px 10px;"
                         "color:%3;min-height:20px;}QComboBox:focus,QLineEdit:focus{border-color:%4;}"
                         "QLineEdit[readOnly=\"true\"]{background:%5;}"
                         "QComboBox QAbstractItemView{background:%1;color:%3;selection-background-color:%6;}"
                         "QCheckBox{color:%3;spacing:8px;}")
              .arg(css(c.inputFill), css(c.inputBorder), css(c.text), css(c.primary), css(c.subtleFill), css(chipChecked))
        + QStringLiteral("QPushButton[role=\"chip\"]{background:%1;color:%2;border:1px solid %3;border-radius:14px;"
                         "padding:5px 12px;font-weight:600;font-size:12px;}"
                         "QPushButton[role=\"chip\"]:checked{background:%4;color:%5;border-color:%5;}")
              .arg(css(c.subtleFill), css(c.text), css(c.cardBorder), css(chipChecked), css(c.primary))
        + QStringLiteral("QToolButton[role=\"tonal\"]{background:%1;border:none;border-radius:20px;}"
                         "QToolButton[role=\"tonal\"]:disabled{background:%2;}")
              .arg(css(tonal), css(c.subtleFill))
        + QStringLiteral("QPushButton[role=\"dangerText\"]{background:transparent;color:%1;border:none;padding:6px 10px;}"
                         "QPushButton[role=\"dangerText\"]:hover{background:%2;}")
              .arg(css(c.error), css(c.errorTint))
        + QStringLiteral("QFrame[role=\"pickerCard\"]{background:%1;border:1px solid %2;border-radius:12px;}")
              .arg(css(c.subtleFill), css(c.cardBorder))
        + QStringLiteral("QFrame#sourceEntry{background:%1;border:1px solid %2;border-radius:10px;}"
                         "QLabel#positionBadge{background:%3;color:%4;border-radius:14px;font-weight:700;}"
                         "QLabel[role=\"sheetChip\"]{background:%5;color:%6;border-radius:8px;padding:2px 8px;"
                         "font-weight:600;font-size:12px;}")
              .arg(css(c.subtleFill), css(c.cardBorder), css(c.primary), css(c.onPrimary), css(greenFill), css(greenText))
        + QStringLiteral("QFrame#noSourcesBox{border:1.5px dashed %1;border-radius:12px;background:transparent;}"
                         "QFrame#headerComparison,QFrame#batchInfo{background:%2;border:1px solid %1;border-radius:10px;}"
                         "QFrame#batchFileGroup{border:1px solid %1;border-radius:8px;background:%3;}")
              .arg(css(c.cardBorder), css(c.subtleFill), css(c.card))
        + QStringLiteral("QLabel[role=\"greenChip\"]{background:%1;color:%2;border-radius:12px;padding:4px 12px;font-weight:600;}"
                         "QLabel[role=\"blueChip\"]{background:%3;color:%4;border-radius:12px;padding:4px 12px;font-weight:600;}")
              .arg(css(greenFill), css(greenText), css(blueFill), css(blueText))
        + QStringLiteral("QLabel#emptyBadge{background:%1;border-radius:48px;}QFrame#cardDivider{background:%2;}")
              .arg(css(emptyBadge), css(c.cardBorder)));
    // Pixmaps and icons are drawn in a fixed color that the style sheet cannot change, so they are
    // made again for each theme.
    m_emptyBadge->setPixmap(mergeIconPixmap(MergeIcon::FolderOff, c.primary, 44, devicePixelRatioF()));
    m_emptyButton->setIcon(pageIcon(PageIcon::Upload, c.dark ? QColor(Qt::black) : QColor(Qt::white)));
    m_manageFiles->setIcon(pageIcon(PageIcon::Folder, c.outlineButtonText));
    m_openResult->setIcon(pageIcon(PageIcon::Edit, c.outlineButtonText));
    // Replaces the white set in buildLayout(), so that the spinner matches the text color of the
    // button in a dark theme.
    m_mergeSpinner->setColor(c.dark ? QColor(Qt::black) : QColor(Qt::white));
    for (MergeDropArea* area : {m_emptyDrop, m_mainDrop})
        area->overlay()->applyColors();
    // The tabs read the page colors each time they paint, so a repaint is enough.
    for (ModeTab* tab : m_tabs)
        tab->update();
}

} // namespace vorda
