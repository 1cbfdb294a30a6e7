/*
 * Builds the page for sending mail to the rows of a spreadsheet and keeps it in step with
 * EmailState. The widgets are created once; after that _refresh rewrites their text, visibility
 * and enabled state from the notifier. A click calls the notifier, whose stateChanged signal
 * starts a short timer that leads back to _refresh, so a handler seldom touches another widget
 * itself. Texts being edited are the exception: they live in fields and controllers and take over
 * state only under set rules. After a refresh, a coroutine looks for the header row of the chosen
 * sheet and may select the source again with a better row.
 */
#include "features/email/presentation/email_screen.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/localization/language_notifier.h"
#include "core/providers/provider_scope.h"
#include "core/providers/workspace_files_provider.h"
#include "core/services/excel_service.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "core/utils/file_dialogs.h"
#include "core/widgets/elided_combo_box.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/mnemonic_text.h"
#include "core/widgets/notice.h"
#include "core/widgets/page_icons.h"
#include "core/widgets/page_style.h"
#include "features/email/presentation/email_screen_parts.h"
#include "features/email/providers/email_provider.h"
#include "features/email/services/email_service.h"
#include "features/email/widgets/delivery_log_model.h"
#include "features/email/widgets/html_email_renderer.h"
#include "features/email/widgets/tracked_text_field.h"
#include "features/excel_editor/presentation/excel_editor_dialog.h"

namespace vorda {

using namespace email_ui;

// The order matters: _build creates the widgets and layouts that the slots, fullSync, _applyStyle
// and _refresh write to, so it must come before any of them. The last two calls give the page its
// style and contents before it is first shown.
EmailScreen::EmailScreen(ProviderScope& scope, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
{
    setObjectName(QStringLiteral("emailScreen"));
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(16); // one refresh per frame, however many rows a run publishes
    connect(&m_refreshTimer, &QTimer::timeout, this, &EmailScreen::_refresh);

    _build();
    EmailNotifier& n = notifier();
    connect(&n, &NotifierBase::stateChanged, this, &EmailScreen::_scheduleRefresh);
    // Workspace changes pass through m_hiddenRefresh, while changes of mail state or language do
    // not. When dueNow answers no, nothing is scheduled here, and showEvent catches up through
    // takeStale on the same object.
    connect(&workspaceFilesProvider(m_scope), &NotifierBase::stateChanged, this, [this] {
        if (m_hiddenRefresh.dueNow(this))
            _scheduleRefresh();
    });
    connect(&languageProvider(m_scope), &NotifierBase::stateChanged, this, &EmailScreen::_scheduleRefresh);
    // Once the saved settings are in, every field shows them, not the defaults
    // the first frame copied in.
    const auto fullSync = [this] {
        // The copy from state to fields happens once per screen. A second run would replace
        // whatever has been typed since with the stored values.
        if (m_restoreSynced)
            return;
        m_restoreSynced = true;
        const EmailState& st = notifier().state();
        // The forced sync covers the template, filter and writeback texts but not the mail server
        // settings, so those six are copied here.
        _forceSyncControllersFromState(st);
        m_smtpHostController.text = st.smtpConfig.host;
        m_smtpPortController.text = QString::number(st.smtpConfig.port);
        m_smtpUsernameController.text = st.smtpConfig.username;
        m_smtpPasswordController.text = st.smtpConfig.password;
        m_senderNameController.text = st.smtpConfig.senderName;
        m_senderEmailController.text = st.smtpConfig.senderEmail;
        _scheduleRefresh();
    };
    connect(&n, &EmailNotifier::restoreFinished, this, fullSync);
    // If the restore ended before this screen was built, its signal has already gone by and the
    // connection above would wait for nothing, so the copy is made directly.
    if (!n.isRestoring())
        fullSync();
    // Colours are baked into the style sheet and into the icons drawn by _refresh, so a theme
    // change has to redo both. The style comes first, as in the first setup below.
    onThemeChanged(this, [this] {
        _applyStyle();
        _refresh();
    });
    _applyStyle();
    _refresh();
}

EmailScreen::~EmailScreen()
{
    // The screen owns this object and frees it by hand. A null pointer is fine here, since delete
    // then does nothing.
    delete m_smtpWidgets;
}

EmailNotifier& EmailScreen::notifier() const
{
    return emailProvider(m_scope);
}

AppStrings EmailScreen::strings() const
{
    return stringsProvider(m_scope);
}

// A timer that is already running is left alone, not restarted. Changes at 0, 5 and 12 ms
// therefore give one refresh at about 16 ms, and a steady stream of changes can't keep pushing it
// back.
void EmailScreen::_scheduleRefresh()
{
    if (!m_refreshTimer.isActive())
        m_refreshTimer.start();
}

// The refresh runs at once, not through the timer, so that a page marked stale while hidden
// doesn't first appear with its old contents.
void EmailScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_hiddenRefresh.takeStale())
        refreshNow();
}

// For clicks on tabs and toggles, where the answer should be immediate. A pending timer is dropped
// because this pass already covers the changes it was waiting to show.
void EmailScreen::refreshNow()
{
    m_refreshTimer.stop();
    _refresh();
}

// The column layout must be installed on the screen first, because _buildTopBar and
// _buildHeaderNotice add themselves through layout(). The order of these calls is also the order
// from top to bottom.
void EmailScreen::_build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _buildTopBar();
    _buildHeaderNotice();
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_composerScroll = new QScrollArea(this);
    m_composerScroll->setObjectName(QStringLiteral("emailComposerScroll"));
    m_composerScroll->setWidgetResizable(true);
    m_composerScroll->setFrameShape(QFrame::NoFrame);
    m_composerScroll->setWidget(_buildComposer());
    // The composer has the stretch and the side panel a fixed width, so hiding the panel hands all
    // its room to the composer.
    body->addWidget(m_composerScroll, 1);
    m_sideRule = new QFrame(this);
    m_sideRule->setObjectName(QStringLiteral("emailRule"));
    m_sideRule->setFixedWidth(1);
    body->addWidget(m_sideRule);
    body->addWidget(_buildSidePanel());
    column->addLayout(body, 1);
}

void EmailScreen::_buildTopBar()
{
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("emailTopBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(10);
    m_titleIcon = new QLabel(bar);
    m_titleIcon->setObjectName(QStringLiteral("emailTitleIcon"));
    m_titleIcon->setFixedSize(40, 40);
    m_titleIcon->setAlignment(Qt::AlignCenter);
    row->addWidget(m_titleIcon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_title = plainLabel(bar, QStringLiteral("emailTitle"));
    m_subtitle = plainLabel(bar, QStringLiteral("emailSubtitle"));
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    row->addLayout(titles);
    auto* separator = new QFrame(bar);
    separator->setObjectName(QStringLiteral("emailRule"));
    separator->setFixedSize(1, 28);
    row->addWidget(separator);

    m_pickFileButton = new QPushButton(bar);
    m_pickFileButton->setObjectName(QStringLiteral("emailPickFile"));
    // The returned task is dropped on purpose: a QCoro coroutine runs on after the slot has
    // returned, which is why _pickExcelFiles guards against the screen going away.
    connect(m_pickFileButton, &QPushButton::clicked, this, [this] { _pickExcelFiles(); });
    row->addWidget(m_pickFileButton);
    m_fileCombo = new ElidedComboBox(bar);
    m_fileCombo->setObjectName(QStringLiteral("emailFileCombo"));
    // The choosers give way first in a crowded bar (they cut their text with
    // an ellipsis), so the buttons and the title keep their size.
    m_fileCombo->setMinimumWidth(110);
    m_fileCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The activated signal fires only when the user picks a row, not on setCurrentIndex, so a
    // refresh can't select a source by accident. The path comes from m_fileComboPaths, which runs
    // parallel to the rows, because the visible name may be cut short.
    connect(m_fileCombo, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_fileComboPaths.size())
            _onFileChosen(m_fileComboPaths[index]);
    });
    row->addWidget(m_fileCombo);
    m_sheetCombo = new ElidedComboBox(bar);
    m_sheetCombo->setObjectName(QStringLiteral("emailSheetCombo"));
    m_sheetCombo->setMinimumWidth(100);
    m_sheetCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The row text also carries the row count, as in "Data  (120)", so the plain sheet name is
    // looked up by index in the parallel list.
    connect(m_sheetCombo, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_sheetComboNames.size())
            _onSheetChosen(m_sheetComboNames[index]);
    });
    row->addWidget(m_sheetCombo);
    m_editorButton = new QPushButton(bar);
    m_editorButton->setObjectName(QStringLiteral("emailEditorButton"));
    AppTheme::setRole(m_editorButton, "outlined");
    connect(m_editorButton, &QPushButton::clicked, this, &EmailScreen::_openEditor);
    row->addWidget(m_editorButton);
    m_emailColumnCombo = new ElidedComboBox(bar);
    m_emailColumnCombo->setObjectName(QStringLiteral("emailColumnCombo"));
    m_emailColumnCombo->setMinimumWidth(100);
    m_emailColumnCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The same parallel list is used here, since the visible text has an "@" in front of the
    // column name. The choice goes straight to the notifier; no source is selected again.
    connect(m_emailColumnCombo, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_emailComboColumns.size())
            notifier().setEmailColumn(m_emailComboColumns[index]);
    });
    row->addWidget(m_emailColumnCombo);
    // The stretch pushes the mail server and preview buttons to the right end of the bar.
    row->addStretch(1);
    m_smtpButton = new QPushButton(bar);
    m_smtpButton->setObjectName(QStringLiteral("emailSmtpButton"));
    AppTheme::setRole(m_smtpButton, "outlined");
    connect(m_smtpButton, &QPushButton::clicked, this, &EmailScreen::_showSmtpSettingsDialog);
    row->addWidget(m_smtpButton);
    m_previewToggle = new QPushButton(bar);
    m_previewToggle->setObjectName(QStringLiteral("emailPreviewToggle"));
    AppTheme::setRole(m_previewToggle, "outlined");
    // Panel visibility is a flag of the screen, not part of EmailState, so no stateChanged follows
    // and the refresh has to be asked for here. The same holds for the tab and close buttons of
    // the side panel.
    connect(m_previewToggle, &QPushButton::clicked, this, [this] {
        m_isSidePanelVisible = !m_isSidePanelVisible;
        refreshNow();
    });
    row->addWidget(m_previewToggle);
    layout()->addWidget(bar);
}

// Builds the strip that offers another header row. The frame sits in a holder whose layout adds
// the outer margins; _refreshTopBar decides when it shows.
void EmailScreen::_buildHeaderNotice()
{
    auto* holder = new QWidget(this);
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(20, 10, 20, 0);
    m_headerNotice = new QFrame(holder);
    m_headerNotice->setObjectName(QStringLiteral("emailHeaderNotice"));
    auto* row = new QHBoxLayout(m_headerNotice);
    row->setContentsMargins(12, 8, 12, 8);
    m_headerNoticeIcon = new QLabel(m_headerNotice);
    m_headerNoticeIcon->setText(QStringLiteral("✦"));
    m_headerNoticeIcon->setObjectName(QStringLiteral("emailHeaderNoticeIcon"));
    row->addWidget(m_headerNoticeIcon);
    m_headerNoticeText = plainLabel(m_headerNotice, QStringLiteral("emailHeaderNoticeText"));
    m_headerNoticeText->setWordWrap(true);
    row->addWidget(m_headerNoticeText, 1);
    m_headerNoticeButton = new QPushButton(m_headerNotice);
    m_headerNoticeButton->setObjectName(QStringLiteral("emailHeaderNoticeButton"));
    // Accepts the detected row. The controller is written along with the source, because
    // _headerRowValue reads the controller when the same sheet is picked again. With a detected
    // row 3, the text becomes "3" and the source keeps its file and sheet but gets headerRow 3,
    // which also makes the notice go away.
    connect(m_headerNoticeButton, &QPushButton::clicked, this, [this] {
        if (!m_headerDetection)
            return;
        const int row = m_headerDetection->headerRow;
        m_headerRowController.text = QString::number(row);
        const EmailState& st = notifier().state();
        if (st.selectedSource)
            notifier().selectSource(st.selectedSource->copyWith({.headerRow = row}));
    });
    row->addWidget(m_headerNoticeButton);
    outer->addWidget(m_headerNotice);
    layout()->addWidget(holder);
    // The holder is remembered as a property so that the refresh can hide it whole. Hiding just
    // the inner frame would leave the holder's 10 pixel top margin as a gap.
    m_headerNotice->setProperty("holder", QVariant::fromValue<QObject*>(holder));
}

QWidget* EmailScreen::_buildSidePanel()
{
    m_sidePanel = new QWidget(this);
    m_sidePanel->setObjectName(QStringLiteral("emailSidePanel"));
    // A fixed width keeps the panel from moving when the contents of its tabs change.
    m_sidePanel->setFixedWidth(420);
    auto* column = new QVBoxLayout(m_sidePanel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* tabs = new QFrame(m_sidePanel);
    tabs->setObjectName(QStringLiteral("emailSideTabs"));
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(8, 6, 8, 6);
    tabRow->setSpacing(4);
    m_previewTabHeader = tabButton(tabs, QStringLiteral("emailPreviewTab"));
    m_logTabHeader = tabButton(tabs, QStringLiteral("emailLogTab"));
    // The tab numbers are page indexes of m_sideStack: 0 is the preview and 1 the log. The checked
    // state of both headers is set again from m_sidePanelTab in _refreshSidePanel.
    connect(m_previewTabHeader, &QPushButton::clicked, this, [this] {
        m_sidePanelTab = 0;
        refreshNow();
    });
    connect(m_logTabHeader, &QPushButton::clicked, this, [this] {
        m_sidePanelTab = 1;
        refreshNow();
    });
    tabRow->addWidget(m_previewTabHeader, 1);
    tabRow->addWidget(m_logTabHeader, 1);
    m_hidePanelButton = iconButton(tabs, QStringLiteral("emailHidePanel"), PageIcon::Close);
    connect(m_hidePanelButton, &QToolButton::clicked, this, [this] {
        m_isSidePanelVisible = false;
        refreshNow();
    });
    tabRow->addWidget(m_hidePanelButton);
    column->addWidget(tabs);

    m_sideStack = new QStackedWidget(m_sidePanel);
    // These two pages must be added in this order, because m_sidePanelTab is passed to
    // setCurrentIndex as it is.
    m_sideStack->addWidget(_buildLivePreviewTab());
    m_sideStack->addWidget(_buildLogsTab());
    column->addWidget(m_sideStack, 1);
    // The action deck sits below the stack, not inside it, so the send controls stay in view
    // whichever tab is open.
    column->addWidget(_buildBottomActionDeck());
    return m_sidePanel;
}

QWidget* EmailScreen::_buildBottomActionDeck()
{
    auto* deck = new QFrame(m_sidePanel);
    deck->setObjectName(QStringLiteral("emailActionDeck"));
    auto* column = new QVBoxLayout(deck);
    column->setContentsMargins(14, 10, 14, 12);
    column->setSpacing(8);
    auto* first = new QHBoxLayout;
    m_delayLabel = plainLabel(deck, QStringLiteral("emailDelayLabel"));
    first->addWidget(m_delayLabel);
    m_delayCombo = new QComboBox(deck);
    // The seconds are stored as item data and the labels stay empty for now; _refreshActionDeck
    // fills them by position in the current language. Adding or moving a value here means changing
    // the labels there too.
    m_delayCombo->setObjectName(QStringLiteral("emailDelayCombo"));
    for (const int seconds : {0, 1, 2, 5})
        m_delayCombo->addItem(QString(), seconds);
    connect(m_delayCombo, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_delayCombo->itemData(index);
        // Item data that can't be read falls back to a delay of 2 seconds. The index alone would
        // be no use as a delay, since index 3 stands for 5 seconds.
        notifier().setDelaySeconds(value.isValid() ? value.toInt() : 2);
    });
    first->addWidget(m_delayCombo);
    first->addStretch(1);
    m_readyCount = plainLabel(deck, QStringLiteral("emailReadyCount"));
    first->addWidget(m_readyCount);
    column->addLayout(first);

    m_startButton = new QPushButton(deck);
    m_startButton->setObjectName(QStringLiteral("emailStartButton"));
    // The start button and the two run buttons share the height of 42, so the deck doesn't jump
    // when one set replaces the other.
    m_startButton->setFixedHeight(42);
    connect(m_startButton, &QPushButton::clicked, this, [this] { notifier().startSend(); });
    column->addWidget(m_startButton);
    m_runButtons = new QWidget(deck);
    auto* runRow = new QHBoxLayout(m_runButtons);
    runRow->setContentsMargins(0, 0, 0, 0);
    m_pauseButton = new QPushButton(m_runButtons);
    m_pauseButton->setObjectName(QStringLiteral("emailPauseButton"));
    AppTheme::setRole(m_pauseButton, "outlined");
    m_pauseButton->setFixedHeight(42);
    // One button serves both pausing and resuming. The state is read at the moment of the click,
    // so the action doesn't depend on a label that may be a frame old.
    connect(m_pauseButton, &QPushButton::clicked, this, [this] {
        if (notifier().state().progress.isPaused)
            notifier().resumeSend();
        else
            notifier().pauseSend();
    });
    m_cancelButton = new QPushButton(m_runButtons);
    m_cancelButton->setObjectName(QStringLiteral("emailCancelButton"));
    m_cancelButton->setProperty("role", QStringLiteral("danger"));
    m_cancelButton->setFixedHeight(42);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { notifier().stopSend(); });
    runRow->addWidget(m_pauseButton, 1);
    runRow->addWidget(m_cancelButton, 1);
    column->addWidget(m_runButtons);
    return deck;
}

// The single pass that brings the whole page up to date. It also stops the timer, so a direct call
// isn't followed by a needless second pass. Text is synced before the parts are refreshed, so that
// they find the fields already filled.
void EmailScreen::_refresh()
{
    m_refreshTimer.stop();
    const EmailState& st = notifier().state();
    const AppStrings s = strings();
    _syncControllersWithState(st);
    _refreshTopBar(st, s);
    _refreshToolbar(st, s);
    _refreshComposer(st, s);
    _refreshSidePanel(st, s);
    _refreshActionDeck(st, s);
    _refreshOpenDialogs();
    // The header check is put off to the next turn of the event loop, which keeps it out of this
    // pass. The flag allows one waiting check at a time, however many refreshes come in between,
    // and the source is read when the check fires, so it is the latest one.
    if (st.selectedSource && !m_detectionScheduled) {
        m_detectionScheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_detectionScheduled = false;
            _checkHeaderDetection(notifier().state().selectedSource);
        });
    }
}

// Runs on every refresh, so it must not overwrite what the user has typed. Values from state go
// only into texts that are empty or still hold their initial wording, and an empty state value
// clears nothing. To replace everything, use _forceSyncControllersFromState.
void EmailScreen::_syncControllersWithState(const EmailState& st)
{
    const auto ruleA = [](PageTextValue& value, const QString& state) {
        if (!state.isEmpty() && value.text.isEmpty())
            value.text = state;
    };
    // For texts that start with a default. If the text is still "GAGAL" and the state holds
    // "FAILED", the state wins; if the user has typed "ERROR", it stays.
    const auto ruleD = [](PageTextValue& value, const QString& state, const QString& initial) {
        if (!state.isEmpty() && value.text == initial)
            value.text = state;
    };
    // The generic parameter lets one rule serve different field classes, as long as they offer
    // text() and setWholeText().
    const auto fieldA = [](auto* field, const QString& state) {
        if (!state.isEmpty() && field->text().isEmpty())
            field->setWholeText(state);
    };
    ruleA(m_smtpHostController, st.smtpConfig.host);
    // The port is a number in the state, so it has no empty form to test; only the text is
    // checked.
    if (m_smtpPortController.text.isEmpty())
        m_smtpPortController.text = QString::number(st.smtpConfig.port);
    ruleA(m_smtpUsernameController, st.smtpConfig.username);
    ruleA(m_smtpPasswordController, st.smtpConfig.password);
    ruleA(m_senderNameController, st.smtpConfig.senderName);
    ruleA(m_senderEmailController, st.smtpConfig.senderEmail);

    const EmailTemplate& t = st.template_;
    // The default subject and body count as the fields' initial text: an
    // automatic template made for a newly chosen sheet must not hide behind them.
    const auto fieldD = [](auto* field, const QString& state, const QString& initial) {
        if (!state.isEmpty() && (field->text().isEmpty() || field->text() == initial))
            field->setWholeText(state);
    };
    // Subject and body take the state both when empty and when they still show the default,
    // whereas the copy fields below take it only when empty.
    fieldD(m_subjectField, t.subject, EmailTemplate::defaultSubject);
    fieldA(m_ccField, t.cc);
    fieldA(m_bccField, t.bcc);
    fieldD(m_bodyField, t.body, EmailTemplate::defaultBody);
    fieldA(m_dynamicFolderField, t.dynamicAttachmentFolder);
    // The file name pattern gives way only while it reads exactly "{ID}.pdf". Unlike subject and
    // body, an empty pattern is left empty.
    if (!t.dynamicAttachmentPattern.isEmpty() && m_dynamicPatternField->text() == QLatin1String("{ID}.pdf"))
        m_dynamicPatternField->setWholeText(t.dynamicAttachmentPattern);

    // The literals below must equal the texts these controllers start with. If the two drift
    // apart, ruleD no longer recognises an untouched text and the state never reaches it.
    ruleA(m_filterValueController, st.rowFilter.targetValue);
    ruleD(m_writebackColumnController, st.writebackConfig.newColumnName, QStringLiteral("Status_Kirim_Email"));
    ruleD(m_timestampColumnController, st.writebackConfig.timestampColumnName, QStringLiteral("Waktu_Kirim_Email"));
    ruleD(m_successTextController, st.writebackConfig.successText, QStringLiteral("TERKIRIM"));
    ruleD(m_failedPrefixController, st.writebackConfig.failedPrefix, QStringLiteral("GAGAL"));
}

// Overwrites without looking at what is there, empty values included, so typed text is lost. It
// belongs where a complete state has just been loaded, as in the constructor's one-time sync.
void EmailScreen::_forceSyncControllersFromState(const EmailState& st)
{
    const EmailTemplate& t = st.template_;
    m_subjectField->setWholeText(t.subject);
    m_ccField->setWholeText(t.cc);
    m_bccField->setWholeText(t.bcc);
    m_bodyField->setWholeText(t.body);
    m_dynamicFolderField->setWholeText(t.dynamicAttachmentFolder);
    m_dynamicPatternField->setWholeText(t.dynamicAttachmentPattern);
    m_filterValueController.text = st.rowFilter.targetValue;
    m_writebackColumnController.text = st.writebackConfig.newColumnName;
    m_timestampColumnController.text = st.writebackConfig.timestampColumnName;
    m_successTextController.text = st.writebackConfig.successText;
    m_failedPrefixController.text = st.writebackConfig.failedPrefix;
}

namespace {

// Finds the workspace entry behind the selected source by its path. The result is null when
// nothing is selected or the file has left the workspace. It points into ws.files, so it must not
// be kept once that list can change, for example across a co_await.
const ParsedFileModel* chosenFile(const WorkspaceFilesState& ws, const EmailState& st)
{
    if (!st.selectedSource)
        return nullptr;
    for (const ParsedFileModel& file : ws.files)
        if (file.filePath == st.selectedSource->filePath)
            return &file;
    return nullptr;
}

} // namespace

// The three choosers follow one pattern: rows are rebuilt only when their data differs from the
// list kept beside them, and the current index is then set on every pass. Signals are blocked for
// both steps, so nothing that listens for changes takes a repaint for a user's choice.
void EmailScreen::_refreshTopBar(const EmailState& st, const AppStrings& s)
{
    const PageColors c = pageColors();
    const bool id = (s.language == AppLanguage::id);
    // Either flag locks the choosers and the header notice button, so the source and the address
    // column can't be switched from here in the middle of a run.
    const bool runActive = st.isSendRunActive || st.progress.isRunning;
    m_title->setText(s.emailAutomationTitle());
    m_subtitle->setText(s.emailAutomationSubtitle());
    const WorkspaceFilesState& ws = workspaceFilesProvider(m_scope).state();
    const bool hasFiles = ws.hasFiles();
    // The pick button and the file chooser replace each other: the button shows while the
    // workspace is empty, the chooser once it holds a file.
    m_pickFileButton->setVisible(!hasFiles);
    m_pickFileButton->setText(mnemonicSafe(s.pickExcelFileButton()));
    m_pickFileButton->setIcon(pageIcon(PageIcon::Upload, c.onPrimary));
    m_fileCombo->setVisible(hasFiles);
    m_sheetCombo->setVisible(hasFiles);

    QStringList paths;
    for (const ParsedFileModel& file : ws.files)
        paths.append(file.filePath);
    // Without this comparison, each progress update during a run would clear and refill the list.
    if (paths != m_fileComboPaths) {
        const QSignalBlocker block(m_fileCombo);
        m_fileCombo->clear();
        for (const ParsedFileModel& file : ws.files) {
            const bool csv = file.fileName.endsWith(QLatin1String(".csv"));
            // Names are cut at 160 pixels, measured in the chooser's own font, so one long name
            // can't widen the bar.
            const QString name = QFontMetrics(m_fileCombo->font()).elidedText(file.fileName, Qt::ElideRight, 160);
            m_fileCombo->addItem(pageIcon(csv ? PageIcon::Document : PageIcon::Table, c.primary), name);
        }
        // The kept list is updated together with the rows, because the activated slot uses a row
        // number to index it.
        m_fileComboPaths = paths;
    }
    const ParsedFileModel* file = chosenFile(ws, st);
    m_fileCombo->setPlaceholderText(s.selectFileHint());
    {
        const QSignalBlocker block(m_fileCombo);
        // The search can't miss, since the file and the paths come from the same workspace list.
        // Without a file, -1 clears the choice and the placeholder shows.
        m_fileCombo->setCurrentIndex(file ? int(std::find(paths.begin(), paths.end(), file->filePath) - paths.begin())
                                          : -1);
    }
    m_fileCombo->setEnabled(!runActive);

    QStringList sheetNames;
    QList<int> sheetRows;
    if (file)
        for (const TableData& sheet : file->sheets) {
            sheetNames.append(sheet.name);
            sheetRows.append(int(sheet.rowCount()));
        }
    // Row counts are compared as well as names. If an edit takes a sheet from 10 to 12 rows, the
    // names stay equal but the label has to change from (10) to (12).
    if (sheetNames != m_sheetComboNames || sheetRows != m_sheetComboRows) {
        const QSignalBlocker block(m_sheetCombo);
        m_sheetCombo->clear();
        for (qsizetype i = 0; i < sheetNames.size(); ++i)
            m_sheetCombo->addItem(pageIcon(PageIcon::Tab, c.mutedText),
                                  sheetNames[i] + QStringLiteral("  (") + QString::number(sheetRows[i])
                                      + QStringLiteral(")"));
        m_sheetComboNames = sheetNames;
        m_sheetComboRows = sheetRows;
    }
    m_sheetCombo->setPlaceholderText(id ? QStringLiteral("Pilih Sheet...") : QStringLiteral("Select Sheet..."));
    {
        const QSignalBlocker block(m_sheetCombo);
        // A sheet name that isn't in the list gives -1 from indexOf, which looks the same as no
        // choice: the placeholder is shown.
        m_sheetCombo->setCurrentIndex(st.selectedSource ? int(sheetNames.indexOf(st.selectedSource->sheetName)) : -1);
    }
    m_sheetCombo->setEnabled(file != nullptr && !runActive);

    // The editor needs a file to open, so the button is hidden when the selected source is no
    // longer in the workspace, even if other files are.
    m_editorButton->setVisible(hasFiles && file != nullptr);
    m_editorButton->setText(id ? QStringLiteral("Buka Editor") : QStringLiteral("Open Editor"));
    m_editorButton->setToolTip(m_editorButton->text());
    m_editorButton->setIcon(pageIcon(PageIcon::Edit, c.primary));

    m_emailColumnCombo->setVisible(!st.availableColumns.isEmpty());
    if (st.availableColumns != m_emailComboColumns) {
        const QSignalBlocker block(m_emailColumnCombo);
        m_emailColumnCombo->clear();
        for (const QString& column : st.availableColumns)
            m_emailColumnCombo->addItem(QStringLiteral("@  ") + column);
        m_emailComboColumns = st.availableColumns;
    }
    m_emailColumnCombo->setPlaceholderText(s.selectEmailColumnHint());
    {
        const QSignalBlocker block(m_emailColumnCombo);
        // An empty column name is treated as no choice. A name that the current sheet doesn't have
        // also ends up as -1.
        m_emailColumnCombo->setCurrentIndex(
            st.selectedEmailColumn.isEmpty() ? -1 : int(st.availableColumns.indexOf(st.selectedEmailColumn)));
    }
    m_emailColumnCombo->setEnabled(!runActive);

    const bool ready = st.smtpConfig.isValid();
    m_smtpButton->setText(mnemonicSafe(ready ? s.smtpReady() : s.smtpSetup()));
    m_smtpButton->setIcon(pageIcon(ready ? PageIcon::Check : PageIcon::Warning,
                                   ready ? QColor(0x2E, 0x7D, 0x32) : QColor(0xF5, 0x7C, 0x00)));
    m_smtpButton->setProperty("smtpReady", ready);
    m_previewToggle->setText(mnemonicSafe(m_isSidePanelVisible ? QString(QStringLiteral("👁  ") + s.previewPanel())
                                                  : QString(QStringLiteral("⊘  ") + s.openPreview())));
    m_previewToggle->setProperty("active", m_isSidePanelVisible);
    // Qt doesn't look at property selectors again when a property changes. Unpolish and polish
    // make the [active="true"] rule of the style sheet take effect.
    m_previewToggle->style()->unpolish(m_previewToggle);
    m_previewToggle->style()->polish(m_previewToggle);

    // Header-row notice
    const bool showNotice = m_headerDetection && !m_headerDetection->isRow1Valid && st.selectedSource
        && st.selectedSource->headerRow == 1;
    // The notice needs three things: a detection that rejects row 1, a selected source, and a
    // source that still reads its header from row 1. Once row 3 is accepted, the last condition
    // fails and the holder is hidden along with its margins.
    if (auto* holder = qobject_cast<QWidget*>(m_headerNotice->property("holder").value<QObject*>()))
        holder->setVisible(showNotice);
    // The detected row may be read only inside this branch, since showNotice is what proves that
    // m_headerDetection holds a value.
    if (showNotice) {
        m_headerNoticeText->setText(s.row1LooksEmptyOrBanner(m_headerDetection->headerRow));
        m_headerNoticeButton->setText(mnemonicSafe(s.useRowAsHeader(m_headerDetection->headerRow)));
    }
    m_headerNoticeButton->setEnabled(!runActive);
}

// Keeps the tab headers current but fills only the page in view, as the log can be long. The
// buttons that open the panel or change the tab call refreshNow, so the other page is filled at
// the moment it appears.
void EmailScreen::_refreshSidePanel(const EmailState& st, const AppStrings& s)
{
    m_sideRule->setVisible(m_isSidePanelVisible);
    m_sidePanel->setVisible(m_isSidePanelVisible);
    m_previewTabHeader->setText(mnemonicSafe(QStringLiteral("👁  ") + s.livePreviewTab()));
    m_logTabHeader->setText(mnemonicSafe(QStringLiteral("☰  ") + s.logTabLabel(st.recipients.size())));
    m_previewTabHeader->setChecked(m_sidePanelTab == 0);
    m_logTabHeader->setChecked(m_sidePanelTab == 1);
    m_hidePanelButton->setToolTip(s.hidePanelTooltip());
    m_sideStack->setCurrentIndex(m_sidePanelTab);
    // With the panel hidden there is no need to build a preview or log that no one can see.
    if (!m_isSidePanelVisible)
        return;
    if (m_sidePanelTab == 0)
        _refreshLivePreview(st, s);
    else
        _refreshLogs(st, s);
}

// Updates the send controls. Apart from pausing, which changes just a label, the choice between
// start and run buttons rests on progress.isRunning.
void EmailScreen::_refreshActionDeck(const EmailState& st, const AppStrings& s)
{
    m_delayLabel->setText(s.sendDelayLabel());
    // Positions 0 to 3 stand for the delays 0, 1, 2 and 5 seconds, in the order
    // _buildBottomActionDeck added them.
    m_delayCombo->setItemText(0, s.fastDelayOption());
    m_delayCombo->setItemText(1, (s.language == AppLanguage::id) ? QStringLiteral("1 dtk") : QStringLiteral("1s"));
    m_delayCombo->setItemText(2, s.safeDelayOption());
    m_delayCombo->setItemText(3, (s.language == AppLanguage::id) ? QStringLiteral("5 dtk") : QStringLiteral("5s"));
    {
        const QSignalBlocker block(m_delayCombo);
        // The match is made on the stored seconds. A delay with no entry, such as 3, gives -1 and
        // an empty box, while the value in the state stays as it is.
        m_delayCombo->setCurrentIndex(m_delayCombo->findData(st.delaySeconds));
    }
    m_delayCombo->setEnabled(!st.progress.isRunning);
    // Every recipient that isn't skipped counts, whatever its other status. With 10 recipients of
    // which 3 are skipped, both the counter and the start button show 7.
    const auto ready = std::count_if(st.recipients.begin(), st.recipients.end(),
                                     [](const EmailRecipientItem& r) { return r.status != EmailSendStatus::skipped; });
    m_readyCount->setText(s.readyToSendCount(ready));
    const bool running = st.progress.isRunning;
    m_startButton->setVisible(!running);
    m_runButtons->setVisible(running);
    m_startButton->setText(mnemonicSafe(QStringLiteral("➤  ") + s.startEmailBlastButton(ready)));
    m_startButton->setEnabled(st.canStartSend());
    m_pauseButton->setText(mnemonicSafe(st.progress.isPaused ? QStringLiteral("▶  ") + s.resumeButton()
                                                : QStringLiteral("❚❚  ") + s.pauseButton()));
    m_cancelButton->setText(mnemonicSafe((s.language == AppLanguage::id) ? QStringLiteral("Batalkan") : QStringLiteral("Cancel")));
}

// Open dialogs get their refresh through stored callbacks. Dialog and callback are tested
// together, so a callback isn't run once its dialog pointer is null, and a dialog without a
// callback is passed over.
void EmailScreen::_refreshOpenDialogs()
{
    if (m_smtpDialog && m_refreshSmtpDialog)
        m_refreshSmtpDialog();
    if (m_writebackDialog && m_refreshWritebackDialog)
        m_refreshWritebackDialog();
    if (m_filterDialog && m_refreshFilterDialog)
        m_refreshFilterDialog();
}

// Reads the header row as typed, counting from 1. Spaces around it are ignored, so " 3 " gives 3,
// while an empty text or "abc" gives 1.
int EmailScreen::_headerRowValue() const
{
    bool ok = false;
    const int row = m_headerRowController.text.trimmed().toInt(&ok);
    return ok ? row : 1;
}

// Selects the file's first sheet, or the name "Sheet1" if the file lists none. A path that is no
// longer in the workspace changes nothing.
void EmailScreen::_onFileChosen(const QString& path)
{
    const WorkspaceFilesState& ws = workspaceFilesProvider(m_scope).state();
    for (const ParsedFileModel& file : ws.files) {
        if (file.filePath != path)
            continue;
        const QString sheet = file.sheets.isEmpty() ? QStringLiteral("Sheet1") : file.sheets.first().name;
        // Designated initializers must follow the order in which the struct declares its members,
        // so new ones can't be slotted in just anywhere.
        notifier().selectSource(SheetSourceConfig{.filePath = file.filePath,
                                                  .fileName = file.fileName,
                                                  .sheetName = sheet,
                                                  .headerRow = _headerRowForNewSource(file.filePath, sheet)});
        return;
    }
}

// Stays within the file that is already selected and changes only the sheet and its header row. If
// that file has left the workspace, the click has no effect.
void EmailScreen::_onSheetChosen(const QString& sheetName)
{
    const ParsedFileModel* file = chosenFile(workspaceFilesProvider(m_scope).state(), notifier().state());
    if (!file)
        return;
    notifier().selectSource(SheetSourceConfig{.filePath = file->filePath,
                                              .fileName = file->fileName,
                                              .sheetName = sheetName,
                                              .headerRow = _headerRowForNewSource(file->filePath, sheetName)});
}

// More than a lookup: for a new sheet it also resets the row text and marks the sheet for
// automatic detection. Picking the sheet that is already selected keeps the typed row. Moving from
// a sheet read from row 4 to another one starts that one at row 1, and _checkHeaderDetection may
// then raise it.
int EmailScreen::_headerRowForNewSource(const QString& filePath, const QString& sheetName)
{
    const EmailState& st = notifier().state();
    if (st.selectedSource && st.selectedSource->filePath == filePath && st.selectedSource->sheetName == sheetName)
        return _headerRowValue();
    // The row chosen for the last sheet says nothing about this one: it is
    // read from row 1 until its own detection, run again now, says otherwise.
    const QString key = filePath + QStringLiteral("_") + sheetName;
    m_headerRowController.text = QStringLiteral("1");
    // Only one sheet can be marked at a time. Choosing another before the first detection ends
    // replaces the mark, so the late result is no longer applied.
    m_applyDetectionFor = key;
    // Forgetting the last key forces a new check. Going from sheet A to B and back to A before B
    // was checked would otherwise find A's key still there, skip the check and leave A on row 1.
    if (m_lastDetectionKey == key)
        m_lastDetectionKey.reset();
    return 1;
}

void EmailScreen::_openEditor()
{
    const EmailState& st = notifier().state();
    const ParsedFileModel* file = chosenFile(workspaceFilesProvider(m_scope).state(), st);
    if (!file)
        return;
    // The editor opens on the first sheet unless the selected name is found in the file.
    int index = 0;
    for (qsizetype i = 0; i < file->sheets.size(); ++i)
        if (st.selectedSource && file->sheets[i].name == st.selectedSource->sheetName) {
            index = int(i);
            break;
        }
    ExcelEditorDialog::show(this, m_scope, *file, index);
}

// The screen may be destroyed while the file dialog is open, so a guarded pointer is tested after
// the wait. The scope is taken as a reference beforehand, so that no member is read through this
// afterwards. Cancelling gives an empty list and ends here.
QCoro::Task<void> EmailScreen::_pickExcelFiles()
{
    QPointer<EmailScreen> self(this);
    ProviderScope& scope = m_scope;
    const QStringList paths = co_await FileDialogs::pickSpreadsheetFiles();
    if (!self || paths.isEmpty())
        co_return;
    co_await workspaceFilesProvider(scope).addFiles(paths);
}

// Finds the header row of a sheet and, if the sheet was just picked here, applies it. The source
// is passed by value because the coroutine outlives the call that started it, and a reference
// could be left pointing at a state that has changed.
QCoro::Task<void> EmailScreen::_checkHeaderDetection(std::optional<SheetSourceConfig> source)
{
    if (!source)
        co_return;
    const QString key = source->filePath + QStringLiteral("_") + source->sheetName;
    // Each refresh asks for this check, so a sheet that equals the last key ends here. This also
    // stops a loop, because selecting the source again below leads to another refresh with the
    // same key.
    if (m_lastDetectionKey == key)
        co_return;
    // The key is stored before the wait, so refreshes that arrive while the file is being read
    // don't start a second read. It stays after a failed read too, so the same sheet isn't tried
    // again on every refresh.
    m_lastDetectionKey = key;
    QPointer<EmailScreen> self(this);
    ExcelService service;
    std::optional<HeaderDetectionResult> result;
    // A file that can't be read counts as no result. The earlier detection is then kept and the
    // source is left alone.
    try {
        result = co_await service.detectHeaderRow(source->filePath, source->sheetName);
    } catch (...) {
        result.reset();
    }
    // Reading can take longer than the screen lives, so no member may be touched before this test.
    if (!self)
        co_return;
    if (result)
        m_headerDetection = result;
    // Only a sheet marked by _headerRowForNewSource is changed automatically. For a source that
    // came in another way, such as a restored one, the detection just feeds the notice and the
    // user decides.
    if (result && m_applyDetectionFor == key) {
        m_applyDetectionFor.reset();
        const EmailState& st = notifier().state();
        // The selection may have moved on during the read. A header row other than 1 means a row
        // has been set in the meantime, and the detection must not override it.
        const bool stillChosen = st.selectedSource && st.selectedSource->filePath == source->filePath
            && st.selectedSource->sheetName == source->sheetName && st.selectedSource->headerRow == 1;
        // If row 1 holds a banner and the headings are in row 3, the text becomes "3" and the
        // source is selected again with row 3. If row 1 is valid, nothing needs to change.
        if (stillChosen && !result->isRow1Valid) {
            m_headerRowController.text = QString::number(result->headerRow);
            notifier().selectSource(st.selectedSource->copyWith({.headerRow = result->headerRow}));
        }
    }
    // The detection result is kept in the screen, not in EmailState, so no signal announces it.
    // Without this call the notice would wait for some other change.
    _scheduleRefresh();
}

} // namespace vorda

namespace vorda {

// Builds one style sheet for the page from the current theme colours. Its rules match object names
// and dynamic properties set where the widgets are built, so renaming either there without
// changing it here silently drops the style.
void EmailScreen::_applyStyle()
{
    const PageColors c = pageColors();
    const ColorScheme& scheme = AppTheme::colors();
    // The colour is taken by value, so setting its opacity leaves the shared base colour
    // untouched.
    const auto alpha = [](QColor color, double a) {
        color.setAlphaF(float(a));
        return css(color);
    };
    const QColor green(0x2E, 0x7D, 0x32);
    const QColor amber(0xFF, 0x8F, 0x00);
    const QColor amberDark(0xE6, 0x51, 0x00);
    const QColor teal(0x00, 0x89, 0x7B);
    const QColor red(0xD3, 0x2F, 0x2F);
    const QColor purple(0x7B, 0x1F, 0xA2);
    const QColor blue(0x19, 0x76, 0xD2);
    // In a dark theme the panel background is the surface colour with its brightness divided by
    // 1.15, so a value of 230 becomes 200. A light theme uses a fixed near-white.
    QColor lowest = scheme.isDark ? scheme.surface.darker(115) : QColor(0xF7, 0xF8, 0xFA);
    QString sheet = commonPageStyleSheet(c);
    // The first arg call fills %1 to %11 in one pass, and the second fills the lowest marker left,
    // %12, with teal. A new marker must keep the numbering without gaps, because values are
    // matched to markers in rising order.
    sheet += QStringLiteral(
                 "QWidget#emailScreen{background:%1;}"
                 "QFrame#emailTopBar{background:%2;border-bottom:1px solid %3;}"
                 "QFrame#emailRule{background:%3;border:none;}"
                 "QLabel#emailTitle{font-weight:700;font-size:16px;}"
                 "QLabel#emailSubtitle{color:%4;font-size:12px;}"
                 "QLabel#emailTitleIcon{background:%5;border-radius:10px;}"
                 "QWidget#emailComposer{background:%2;}"
                 "QWidget#emailSidePanel{background:%6;}"
                 "QFrame#emailSideTabs{background:%2;border-bottom:1px solid %3;}"
                 "QFrame#emailActionDeck{background:%2;border-top:1px solid %3;}"
                 "QFrame[emailCard=\"true\"]{background:%7;border:1px solid %3;border-radius:10px;}"
                 "QFrame#emailConfigToolbar{border-radius:12px;}"
                 "QLabel[emailFieldLabel=\"true\"]{font-weight:600;font-size:12px;}"
                 "QLabel[emailHint=\"true\"]{color:%4;font-size:12px;font-style:italic;}"
                 "QLabel[emailBadge=\"true\"]{background:%5;color:%8;border-radius:6px;padding:1px 6px;font-size:10px;"
                 "font-weight:700;}"
                 "QPushButton[emailChip=\"true\"]{background:%9;border:1px solid %3;border-radius:12px;padding:3px 10px;"
                 "font-weight:700;font-size:12px;color:%10;}"
                 "QPushButton[emailChip=\"true\"]:checked{background:%5;border-color:%8;color:%8;}"
                 "QPushButton[emailSegment=\"true\"],QPushButton[emailTab=\"true\"]{background:transparent;border:1px solid %3;"
                 "border-radius:8px;padding:5px 12px;color:%10;}"
                 "QPushButton[emailSegment=\"true\"]:checked,QPushButton[emailTab=\"true\"]:checked{background:%5;"
                 "border-color:%8;color:%8;font-weight:600;}"
                 "QPushButton[emailChoice=\"true\"]{text-align:left;padding:8px 12px;}"
                 "QToolButton[emailFormatButton=\"true\"]{min-width:28px;min-height:26px;border:1px solid %3;"
                 "border-radius:6px;font-weight:700;}"
                 "QToolButton[emailPill=\"true\"],QPushButton[emailPill=\"true\"]{background:%9;border:1px solid %3;"
                 "border-radius:14px;padding:5px 12px;color:%4;}"
                 "QToolButton[pillState=\"accent\"],QPushButton[pillState=\"accent\"]{background:%5;border-color:%8;"
                 "color:%8;font-weight:700;}"
                 "QPushButton[pillState=\"teal\"]{background:%11;border-color:%12;color:%12;font-weight:600;}"
                 "QLabel[pillState=\"accentText\"]{color:%8;font-weight:700;}"
                 "QLabel[pillState=\"mutedText\"]{color:%4;}")
                 .arg(css(c.pageBackground), css(scheme.surface), css(c.cardBorder), css(c.mutedText),
                      alpha(c.primary, c.dark ? 0.22 : 0.10), css(lowest), css(c.card), css(c.primary),
                      css(c.subtleFill), css(c.text), alpha(teal, 0.12))
                 .arg(css(teal));
    // Here nine values go in first and the muted text colour then takes %10. The pieces are filled
    // separately, so each one starts again at %1.
    sheet += QStringLiteral(
                 "QFrame#emailHeaderNotice{background:%1;border:1px solid %2;border-radius:8px;}"
                 "QLabel#emailHeaderNoticeText,QLabel#emailHeaderNoticeIcon{color:%3;font-size:12px;}"
                 "QFrame#emailPreviewNav{background:%4;border-radius:8px;}"
                 "QLabel#emailPreviewCounter{font-weight:700;font-size:12px;}"
                 "QFrame#emailSkipBox{background:%5;border:1px solid %6;border-radius:6px;}"
                 "QLabel#emailSkipText,QLabel#emailSkipIcon{color:%3;font-weight:600;font-size:11px;}"
                 "QFrame#emailMessageCard{background:%7;border:1px solid %8;border-radius:10px;}"
                 "QFrame#emailMessageHeader{background:%9;border-bottom:1px solid %8;border-top-left-radius:10px;"
                 "border-top-right-radius:10px;}"
                 "QLabel[emailPreviewLabel=\"true\"]{color:%10;font-weight:600;font-size:11px;}"
                 "QLabel[emailPreviewValue=\"true\"]{font-size:11px;}"
                 "QLabel#emailPreviewSubjectValue{font-weight:700;}"
                 "QLabel#emailPreviewBodyPlain{font-size:12px;}"
                 "QFrame#emailAttachmentBand{border-top:1px solid %8;border-bottom-left-radius:10px;"
                 "border-bottom-right-radius:10px;}")
                 .arg(alpha(amber, 0.12), alpha(amber, 0.6), css(amberDark), alpha(c.primary, 0.08),
                      alpha(amber, 0.15), alpha(amber, 0.4), css(scheme.surface), css(c.cardBorder),
                      alpha(scheme.surfaceContainerHighest, 0.2))
                 .arg(css(c.mutedText));
    // The pillState values found, missing and static choose the colours of the attachment band.
    // The band and its text are matched by separate rules, so the property has to be set on both.
    sheet += QStringLiteral(
                 "QFrame#emailAttachmentBand[pillState=\"found\"]{background:%1;}"
                 "QLabel#emailAttachmentBandText[pillState=\"found\"]{color:%2;font-weight:700;font-size:11px;}"
                 "QFrame#emailAttachmentBand[pillState=\"missing\"]{background:%3;}"
                 "QLabel#emailAttachmentBandText[pillState=\"missing\"]{color:%4;font-weight:700;font-size:11px;}"
                 "QFrame#emailAttachmentBand[pillState=\"static\"]{background:%5;}"
                 "QLabel#emailAttachmentBandText[pillState=\"static\"]{color:%6;font-weight:600;font-size:11px;}"
                 "QFrame#emailWritebackBox{background:%7;border:1px solid %8;border-radius:8px;}"
                 "QLabel#emailWritebackText,QLabel#emailWritebackIcon{color:%9;font-weight:600;font-size:11px;}"
                 "QLabel#emailNoLogs{color:%10;font-size:12px;font-style:normal;}")
                 .arg(alpha(purple, 0.08), css(purple), alpha(red, 0.08), css(red), alpha(scheme.surfaceContainerHighest, 0.3),
                      css(blue), alpha(green, 0.10), alpha(green, 0.30), css(green))
                 .arg(css(c.mutedText));
    // The text colours are the base colours with their brightness divided by 1.3, which keeps
    // small print readable on a tint of the same hue. Seven markers, seven values, so one arg call
    // is enough.
    sheet += QStringLiteral(
                 "QFrame#emailSmtpResult[pillState=\"success\"]{background:%1;border-radius:8px;}"
                 "QLabel#emailSmtpResultText[pillState=\"success\"],QFrame#emailSmtpResult[pillState=\"success\"] QLabel"
                 "{color:%2;font-size:11px;}"
                 "QFrame#emailSmtpResult[pillState=\"failure\"]{background:%3;border-radius:8px;}"
                 "QLabel#emailSmtpResultText[pillState=\"failure\"],QFrame#emailSmtpResult[pillState=\"failure\"] QLabel"
                 "{color:%4;font-size:11px;}"
                 "QLabel#emailGuideNumber{background:%5;color:white;border-radius:11px;font-weight:700;font-size:10px;}"
                 "QLabel#emailGuideStepTitle{font-weight:700;font-size:12px;}"
                 "QLabel#emailGuideStepText{font-size:11px;}"
                 "QPushButton#emailGuideLink{background:%6;border:1px solid %5;border-radius:6px;color:%5;"
                 "font-weight:600;text-decoration:underline;padding:4px 8px;}"
                 "QFrame#emailDraftCard[pillState=\"accent\"]{background:%6;border:1.5px solid %5;}"
                 "QPushButton#emailCancelButton{background:%7;color:white;border:none;border-radius:8px;}"
                 "QPushButton#emailStartButton{font-weight:700;}"
                 "QPushButton#emailPreviewToggle[active=\"true\"]{color:%5;border-color:%5;}")
                 .arg(alpha(green, 0.10), css(green.darker(130)), alpha(red, 0.10), css(red.darker(130)), css(c.primary),
                      alpha(c.primary, 0.08), css(red));
    // The pieces are joined first and set once, since Qt works out the styles of the whole widget
    // tree again on each call.
    setStyleSheet(sheet);
    // These icons have their colour drawn in, so the style sheet can't recolour them and they are
    // made anew here. The pixel ratio keeps the 22 pixel title icon sharp on scaled displays.
    m_titleIcon->setPixmap(pageIconPixmap(PageIcon::Email, c.primary, 22, devicePixelRatioF()));
    m_hidePanelButton->setIcon(pageIcon(PageIcon::Close, c.mutedText));
}

} // namespace vorda
