/*
 * Declares the widget behind a mail-merge page, with its widget pointers, its view-only state and
 * the methods that tie them together. State enters as a const EmailState reference, which the
 * refresh methods take along with an AppStrings set, one method per region of the page. Slow work
 * such as picking files, detecting headers, exporting reports and handling drafts is declared as
 * QCoro tasks, so it can suspend while the page stays usable. Dialog field texts, tab positions
 * and header detection live in members here, which lets them persist between refreshes and between
 * openings of a dialog.
 */
#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

#include "core/models/header_detection_result.h"
#include "core/widgets/hidden_page_refresh.h"
#include "features/email/models/email_state.h"

// Forward declarations are enough here because the class holds these types only through pointers.
// Source files that call into them or convert between them need the real headers. They sit outside
// vorda because Qt's classes do; moved inside, they would name new, unrelated types.
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;

namespace vorda {

// These belong to vorda and must be declared within it. AppStrings stays incomplete even though
// strings() returns it by value, which is allowed for a declaration but not for a call or a
// definition.
class AppStrings;
class DeliveryLogModel;
class EmailNotifier;
class FlowLayout;
class HtmlEmailView;
class ProviderScope;
class TrackedLineEdit;
class TrackedTextEdit;
struct SmtpDialogWidgets;

// The text of a field that a dialog shows; it outlives the dialog.
struct PageTextValue {
    // Null unless given a value. The struct is an aggregate, so a member can be seeded with
    // braces, as m_headerRowController is with "1".
    QString text;
};

// The mail-merge page: source choice, composer, settings dialogs, live
// preview, delivery log and the send controls. It owns no mail-merge data:
// every edit goes to EmailNotifier at once, and every state change refreshes
// the widgets in place (coalesced to one refresh per frame).
class EmailScreen final : public QWidget {
    Q_OBJECT
public:
    // The scope is kept as a reference and not copied, so it has to outlive the page. The parent,
    // if given, owns the page in the usual Qt way.
    explicit EmailScreen(ProviderScope& scope, QWidget* parent = nullptr);
    // Members are destroyed before the QWidget base deletes the child widgets. A handler that runs
    // while the children are being torn down must therefore not read the strings, lists or
    // callbacks held here.
    ~EmailScreen() override;

    // Runs the pending refresh now (tests, and before a dialog opens).
    void refreshNow();

    // The field a column chip inserts into: "subject", "body", "cc" or "bcc".
    const QString& activeInsertTarget() const { return m_activeInsertTarget; }
    bool isSidePanelVisible() const { return m_isSidePanelVisible; }
    // Hands out a reference to the member, not a snapshot, so a later detection changes what the
    // caller sees. Copy it if it must stay stable. An empty optional means that no result is held.
    const std::optional<HeaderDetectionResult>& headerDetection() const { return m_headerDetection; }
    // The header row as text, which need not be a number; _headerRowValue() is the integer form.
    const QString& headerRowText() const { return m_headerRowController.text; }

    void _insertPlaceholderSmart(const QString& column);
    void _insertPlaceholderIntoSubject(const QString& column);
    void _insertPlaceholderIntoBody(const QString& column);
    void _insertPlaceholderIntoCc(const QString& column);
    void _insertPlaceholderIntoBcc(const QString& column);
    // Text is passed in two halves, one for each side of the insertion point. With the second left
    // out it is an empty string, which suits a snippet that has nothing to close.
    void _insertHtmlFormatting(const QString& before, const QString& after = {});
    void _applyStarterTemplate(const QString& key);
    void _forceSyncControllersFromState(const EmailState& state);

    void _showSmtpSettingsDialog();
    void _showGmailSmtpGuideDialog(QWidget* context, SmtpProviderType provider);
    void _showWritebackDialog();
    void _showRowFilterDialog();
    void _showResetConfirmationDialog();
    void _showSaveDraftDialog();
    void _showDraftsManagerDialog();

    // The texts of the formatting bar and the starter menu, as inserted.
    struct FormatSnippet {
        // All three fields are QStrings, so swapping two in a brace initialiser still compiles.
        // Keep the order name, before, after.
        QString objectName;
        QString before;
        QString after;
    };
    // Static, so the snippets can be read without building a page. The list is returned by value
    // and the caller may change its copy freely.
    static QList<FormatSnippet> formatSnippets();
    static QString starterTemplateText(const QString& key);
    // Placeholder web address of the link, action-button and invoice snippets.
    static const QString placeholderLink;

protected:
    // Qt can deliver this more than once in the page's life, since each hide and show cycle brings
    // another event. Work placed here has to bear repetition.
    void showEvent(QShowEvent* event) override;

private:
    // Const, yet returns a mutable notifier: the constness of the page does not extend through the
    // m_scope reference. Const methods can therefore still lead to state changes.
    EmailNotifier& notifier() const;
    AppStrings strings() const;

    // The widget pointers below are nullptr until the build step has created their widgets, so a
    // refresh must not run before it. Builders that return a QWidget leave its placement to their
    // caller, while the void ones have to place their own.
    void _build();
    void _buildTopBar();
    void _buildHeaderNotice();
    QWidget* _buildComposer();
    QWidget* _buildTopLeftConfigToolbar();
    QWidget* _buildSidePanel();
    QWidget* _buildLivePreviewTab();
    QWidget* _buildLogsTab();
    QWidget* _buildBottomActionDeck();
    void _applyStyle();

    void _scheduleRefresh();
    void _refresh();
    void _syncControllersWithState(const EmailState& state);
    // The region refreshers share one signature so that a single pass can hand the same state and
    // strings to all of them. Both arrive as references and are good for the call only; a lambda
    // that runs later needs its own copy.
    void _refreshTopBar(const EmailState& state, const AppStrings& s);
    void _refreshComposer(const EmailState& state, const AppStrings& s);
    void _refreshToolbar(const EmailState& state, const AppStrings& s);
    void _refreshSidePanel(const EmailState& state, const AppStrings& s);
    void _refreshLivePreview(const EmailState& state, const AppStrings& s);
    void _refreshLogs(const EmailState& state, const AppStrings& s);
    void _refreshActionDeck(const EmailState& state, const AppStrings& s);
    void _refreshOpenDialogs();

    void _onFileChosen(const QString& path);
    void _onSheetChosen(const QString& sheetName);
    void _openEditor();
    // A QCoro task starts running at the call and goes on even if the returned Task is dropped.
    // The page may be destroyed while the coroutine is suspended, so members are usable after a
    // co_await only if the page is known to exist still.
    QCoro::Task<void> _pickExcelFiles();
    QCoro::Task<void> _pickAttachment();
    QCoro::Task<void> _pickDynamicFolder();
    // The source is taken by value because the coroutine frame then keeps its own copy; a
    // reference could dangle after the first suspension. An empty optional stands for having no
    // source.
    QCoro::Task<void> _checkHeaderDetection(std::optional<SheetSourceConfig> source);
    QCoro::Task<void> _downloadReport(bool excel);
    void _openBrowserUrl(QWidget* context, const QString& address);
    // The title is copied into the coroutine frame. The QPointer turns null if the dialog is
    // deleted during the wait, so test it again after each co_await and before touching the
    // dialog.
    QCoro::Task<void> _saveDraftNamed(QString title, QPointer<QDialog> dialog, bool id);
    QCoro::Task<void> _useDraft(EmailDraftModel draft, QPointer<QDialog> dialog, bool id);
    QCoro::Task<void> _deleteDraftById(QString draftId, QPointer<QDialog> dialog);
    // Expects one of the four strings listed at activeInsertTarget(). The parameter is a plain
    // QString, so the compiler will not catch a misspelt target.
    void _setActiveInsertTarget(const QString& target);
    // Returns a bare int, which leaves no separate way to tell the caller that the text was not a
    // number.
    int _headerRowValue() const;
    int _headerRowForNewSource(const QString& filePath, const QString& sheetName);

    ProviderScope& m_scope;
    // Held by value, so it is destroyed with the page and cannot time out afterwards.
    QTimer m_refreshTimer;
    HiddenPageRefresh m_hiddenRefresh;
    bool m_restoreSynced = false;

    // Text values of the dialogs' fields (the composer's live in its widgets).
    PageTextValue m_smtpHostController;
    PageTextValue m_smtpPortController;
    PageTextValue m_smtpUsernameController;
    PageTextValue m_smtpPasswordController;
    PageTextValue m_senderNameController;
    PageTextValue m_senderEmailController;
    PageTextValue m_headerRowController{QStringLiteral("1")};
    PageTextValue m_filterValueController;
    // These four defaults are fixed Indonesian literals and do not follow the language of
    // AppStrings. They are only starting values for the fields.
    PageTextValue m_writebackColumnController{QStringLiteral("Status_Kirim_Email")};
    PageTextValue m_timestampColumnController{QStringLiteral("Waktu_Kirim_Email")};
    PageTextValue m_successTextController{QStringLiteral("TERKIRIM")};
    PageTextValue m_failedPrefixController{QStringLiteral("GAGAL")};

    QString m_activeInsertTarget = QStringLiteral("subject");
    int m_sidePanelTab = 0;
    bool m_isSidePanelVisible = true;
    bool m_isPasswordVisible = false;
    bool m_showCcBcc = false;
    int m_bodyEditorTab = 0;
    QString m_logSearchQuery;
    std::optional<HeaderDetectionResult> m_headerDetection;
    // Optional so that "nothing checked yet" differs from any key. An empty optional compares
    // unequal even to an empty QString, so the first comparison reports a change.
    std::optional<QString> m_lastDetectionKey;
    // The pair the user just chose: its detection sets the header row.
    std::optional<QString> m_applyDetectionFor;
    bool m_detectionScheduled = false;

    // Top bar
    QLabel* m_titleIcon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_pickFileButton = nullptr;
    QComboBox* m_fileCombo = nullptr;
    QComboBox* m_sheetCombo = nullptr;
    QPushButton* m_editorButton = nullptr;
    QComboBox* m_emailColumnCombo = nullptr;
    QPushButton* m_smtpButton = nullptr;
    QPushButton* m_previewToggle = nullptr;
    // Plain data kept beside the combo boxes. Qt does not update these lists when a combo's items
    // change, so code that alters the items has to keep the lists in step.
    QStringList m_fileComboPaths;
    QStringList m_sheetComboNames;
    QStringList m_emailComboColumns;
    QList<int> m_sheetComboRows;

    // Header-row notice
    QFrame* m_headerNotice = nullptr;
    QLabel* m_headerNoticeIcon = nullptr;
    QLabel* m_headerNoticeText = nullptr;
    QPushButton* m_headerNoticeButton = nullptr;

    // Composer
    QScrollArea* m_composerScroll = nullptr;
    QToolButton* m_presetsButton = nullptr;
    QPushButton* m_filterPill = nullptr;
    QPushButton* m_writebackPill = nullptr;
    QLabel* m_variableHeader = nullptr;
    QList<QPushButton*> m_targetChips; // subject, body, cc, bcc
    QWidget* m_columnChipsBox = nullptr;
    FlowLayout* m_columnChipsLayout = nullptr;
    // Raw pointers in a list do not clear themselves. When a chip is deleted, its entry has to go
    // too, or the next pass over the list reads a dead widget.
    QList<QPushButton*> m_columnChips;
    QStringList m_chipColumns;
    QLabel* m_noColumnsHint = nullptr;
    QLabel* m_subjectLabel = nullptr;
    TrackedLineEdit* m_subjectField = nullptr;
    QToolButton* m_subjectInsertButton = nullptr;
    QMenu* m_subjectInsertMenu = nullptr;
    QPushButton* m_ccToggle = nullptr;
    QLabel* m_ccActiveBadge = nullptr;
    QFrame* m_ccBox = nullptr;
    QLabel* m_ccLabel = nullptr;
    QLabel* m_bccLabel = nullptr;
    TrackedLineEdit* m_ccField = nullptr;
    TrackedLineEdit* m_bccField = nullptr;
    QLabel* m_bodyLabel = nullptr;
    QPushButton* m_editorTabButton = nullptr;
    QPushButton* m_previewTabButton = nullptr;
    QLabel* m_formatHtmlLabel = nullptr;
    QCheckBox* m_htmlSwitch = nullptr;
    QWidget* m_formatBar = nullptr;
    QList<QToolButton*> m_formatButtons;
    QToolButton* m_starterButton = nullptr;
    QMenu* m_starterMenu = nullptr;
    TrackedTextEdit* m_bodyField = nullptr;
    QFrame* m_bodyPreviewBox = nullptr;
    HtmlEmailView* m_bodyPreview = nullptr;
    QLabel* m_bodyPreviewEmpty = nullptr;
    QLabel* m_attachmentsTitle = nullptr;
    QPushButton* m_staticSegment = nullptr;
    QPushButton* m_dynamicSegment = nullptr;
    QWidget* m_staticSection = nullptr;
    QPushButton* m_addAttachmentButton = nullptr;
    QLabel* m_attachmentInfo = nullptr;
    QWidget* m_attachmentChipsBox = nullptr;
    FlowLayout* m_attachmentChipsLayout = nullptr;
    QStringList m_chipAttachments;
    QWidget* m_dynamicSection = nullptr;
    QPushButton* m_patternModeButton = nullptr;
    QPushButton* m_columnModeButton = nullptr;
    QWidget* m_patternRow = nullptr;
    QLabel* m_folderLabel = nullptr;
    TrackedLineEdit* m_dynamicFolderField = nullptr;
    QToolButton* m_folderButton = nullptr;
    QLabel* m_patternLabel = nullptr;
    TrackedLineEdit* m_dynamicPatternField = nullptr;
    QWidget* m_columnRow = nullptr;
    QLabel* m_dynamicColumnLabel = nullptr;
    QComboBox* m_dynamicColumnCombo = nullptr;
    QStringList m_dynamicComboColumns;

    // Side panel
    QFrame* m_sideRule = nullptr;
    QWidget* m_sidePanel = nullptr;
    QPushButton* m_previewTabHeader = nullptr;
    QPushButton* m_logTabHeader = nullptr;
    QToolButton* m_hidePanelButton = nullptr;
    // A stacked widget shows one page at a time and numbers its pages in the order they were
    // added. Adding them in another order changes what a given index shows.
    QStackedWidget* m_sideStack = nullptr;
    // Live preview
    QStackedWidget* m_previewStack = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptySubtitle = nullptr;
    QToolButton* m_firstButton = nullptr;
    QToolButton* m_prevButton = nullptr;
    QToolButton* m_nextButton = nullptr;
    QToolButton* m_lastButton = nullptr;
    QLabel* m_recipientCounter = nullptr;
    QFrame* m_skipBox = nullptr;
    QLabel* m_skipText = nullptr;
    QLabel* m_fromLabel = nullptr;
    QLabel* m_fromValue = nullptr;
    QLabel* m_toLabel = nullptr;
    QLabel* m_toValue = nullptr;
    QWidget* m_ccRow = nullptr;
    QLabel* m_ccValue = nullptr;
    QWidget* m_bccRow = nullptr;
    QLabel* m_bccValue = nullptr;
    QLabel* m_subjectPreviewLabel = nullptr;
    QLabel* m_subjectValue = nullptr;
    QLabel* m_previewBodyEmpty = nullptr;
    // A QLabel guesses its text format by default, so a plain body that resembles markup shows
    // literally only if the label is set to Qt::PlainText.
    QLabel* m_previewBodyPlain = nullptr;
    HtmlEmailView* m_previewBodyHtml = nullptr;
    QFrame* m_attachmentBand = nullptr;
    QLabel* m_attachmentBandText = nullptr;
    // Delivery log
    QLineEdit* m_logSearch = nullptr;
    QToolButton* m_reportButton = nullptr;
    QFrame* m_writebackBox = nullptr;
    QLabel* m_writebackText = nullptr;
    QToolButton* m_writebackFolderButton = nullptr;
    QListView* m_logList = nullptr;
    // A QListView does not take ownership of the model set on it, so the model's lifetime has to
    // come from a parent or an explicit delete.
    DeliveryLogModel* m_logModel = nullptr;
    QLabel* m_noLogs = nullptr;
    // Action deck
    QLabel* m_delayLabel = nullptr;
    QComboBox* m_delayCombo = nullptr;
    QLabel* m_readyCount = nullptr;
    QPushButton* m_startButton = nullptr;
    QWidget* m_runButtons = nullptr;
    QPushButton* m_pauseButton = nullptr;
    QPushButton* m_cancelButton = nullptr;

    // Open dialogs refresh with the state.
    QPointer<QDialog> m_smtpDialog;
    // Unlike the QPointers around it, this does not become null by itself. It has to be reset when
    // the dialog's widgets go away.
    SmtpDialogWidgets* m_smtpWidgets = nullptr;
    QPointer<QDialog> m_writebackDialog;
    QPointer<QDialog> m_filterDialog;
    QPointer<QDialog> m_draftsDialog;
    // Empty until assigned, and calling an empty std::function throws std::bad_function_call, so
    // check first. A callback that captures a dialog's widgets must not be called once that dialog
    // is gone; the matching QPointer tells whether it still exists.
    std::function<void()> m_refreshWritebackDialog;
    std::function<void()> m_refreshFilterDialog;
    std::function<void()> m_refreshDraftsDialog;
    std::function<void()> m_refreshSmtpDialog;
};

} // namespace vorda
