/*
 * Declares the page widget that holds the merge sections, takes a provider scope and a navigation
 * callback, and keeps a reference to the merge notifier. Work that may have to wait, such as
 * taking in dropped files or opening the result, is declared as coroutines, while layout, refresh
 * and colours are plain calls. Read accessors expose the inner widgets so that tests can inspect
 * them without searching the widget tree.
 */
#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QWidget>

#include <QCoroTask>

#include "core/localization/app_strings.h"
#include "core/models/parsed_file_model.h"
#include "core/widgets/hidden_page_refresh.h"
#include "features/merge/services/merge_key_matching.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace vorda {

// Forward declarations are enough for types held by pointer or reference. HiddenPageRefresh is a
// member by value, so its full header has to be included.
class AddSheetDialog;
class AdvancedSettingsCard;
class AppendSection;
class BatchSection;
class DestinationCard;
class ElidedLabel;
class JoinSetupPanel;
class LivePreviewCard;
class MergeDropArea;
class MergeTwoSheetsNotifier;
class ModeTab;
class ProviderScope;
class ResultCard;
class SpinnerWidget;

// The Merge page: mode tabs, the section of the chosen mode, the output
// settings, the live preview, the last result and the Merge button. All
// merge data lives in the merge notifier; the page keeps only its two name
// fields and whether files are being dragged over it.
class MergeScreen final : public QWidget {
    Q_OBJECT
public:
    // The scope is kept as a reference and must outlive the page, while the callback is kept by
    // value.
    MergeScreen(ProviderScope& scope, std::function<void(int)> onNavigateToTab, QWidget* parent = nullptr);
    ~MergeScreen() override;

    // Both helpers are static and work from their arguments, so they can be called without
    // building a page. The optional return leaves room for a call that yields no pair.
    static std::optional<merge_keys::KeyPair> _findBestMatchingKeys(const QStringList& headers1,
                                                                     const QStringList& headers2);
    static int _calculateSimilarity(const QString& a, const QString& b);
    // Shows the add-sheet dialog over the window of `context` and returns at once.
    static AddSheetDialog* _promptAddSheetDialog(QWidget* context, MergeTwoSheetsNotifier& notifier,
                                                 QList<ParsedFileModel> files, AppStrings strings);

    // What the page shows, for tests.
    bool isShowingEmptyPage() const;
    bool isDragging() const { return m_isDragging; }
    // The inline accessors hand out the member pointer itself. A caller must not delete the
    // widget, because the page would go on pointing at it.
    QPushButton* emptyPageButton() const { return m_emptyButton; }
    QWidget* emptyPage() const;
    QWidget* mainDropArea() const;
    QWidget* dragOverlay() const;
    QPushButton* manageFilesButton() const { return m_manageFiles; }
    QList<ModeTab*> modeTabs() const { return m_tabs; }
    ResultCard* resultCard() const { return m_resultCard; }
    QPushButton* openResultButton() const { return m_openResult; }
    AppendSection* appendSection() const { return m_append; }
    JoinSetupPanel* joinSection() const { return m_join; }
    BatchSection* batchSection() const { return m_batch; }
    DestinationCard* destinationCard() const { return m_destination; }
    AdvancedSettingsCard* advancedCard() const { return m_advanced; }
    LivePreviewCard* previewCard() const { return m_preview; }
    QLabel* formatChip() const { return m_formatChip; }
    // ElidedLabel is only declared in this header, so code that reads text from m_summary cannot
    // be written inline here.
    QString summaryText() const;
    QLabel* outputNameLabel() const { return m_outputName; }
    QPushButton* mergeButton() const { return m_mergeButton; }
    SpinnerWidget* mergeSpinner() const { return m_mergeSpinner; }
    QLineEdit* sheetNameField() const { return _sheetNameController; }
    QLineEdit* fileNameField() const { return _fileNameController; }

protected:
    // Qt sends a show event each time the page becomes visible, so whatever runs here must bear
    // being repeated.
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    QWidget* buildEmptyPage();
    QWidget* buildMainPage();
    void scheduleRefresh();
    void refresh();
    void applyColors();
    void setDragging(bool dragging);
    // The paths come by value because a coroutine can outlast its caller's list; a reference could
    // dangle after the first suspension.
    QCoro::Task<void> dropFiles(QStringList paths);
    // The coroutine does not keep the page alive, so members may be touched after a suspension
    // only while the page still exists.
    QCoro::Task<void> openResultInEditor();
    void syncNameFields();

    // Members are initialised in the order declared here. Keep m_scope above m_notifier if the
    // notifier is to be obtained through it.
    ProviderScope& m_scope;
    std::function<void(int)> m_onNavigateToTab;
    MergeTwoSheetsNotifier& m_notifier;

    // the page's own state
    QLineEdit* _sheetNameController = nullptr;
    // This is the line edit itself, so the text lives in the widget and not in a separate object.
    QLineEdit* _fileNameController = nullptr;
    bool m_isDragging = false;
    bool m_sheetNameTyped = false;
    bool m_fileNameTyped = false;

    bool m_refreshScheduled = false;
    // As a member by value it is destroyed before the QWidget base deletes the page's child
    // widgets.
    HiddenPageRefresh m_hiddenRefresh;
    // The widget pointers from here on start as null, so code that can run before the layout is
    // built has to allow for that.
    QStackedWidget* m_forms = nullptr;
    MergeDropArea* m_emptyDrop = nullptr;
    MergeDropArea* m_mainDrop = nullptr;
    QLabel* m_emptyBadge = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptySubtitle = nullptr;
    QPushButton* m_emptyButton = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_manageFiles = nullptr;
    QList<ModeTab*> m_tabs;
    QWidget* m_resultArea = nullptr;
    ResultCard* m_resultCard = nullptr;
    QPushButton* m_openResult = nullptr;
    AppendSection* m_append = nullptr;
    JoinSetupPanel* m_join = nullptr;
    BatchSection* m_batch = nullptr;
    DestinationCard* m_destination = nullptr;
    AdvancedSettingsCard* m_advanced = nullptr;
    LivePreviewCard* m_preview = nullptr;
    QWidget* m_actionBar = nullptr;
    QLabel* m_formatChip = nullptr;
    ElidedLabel* m_summary = nullptr;
    QLabel* m_outputName = nullptr;
    QPushButton* m_mergeButton = nullptr;
    SpinnerWidget* m_mergeSpinner = nullptr;
};

} // namespace vorda
