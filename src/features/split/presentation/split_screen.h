/*
 * Declares a Qt page widget whose method bodies are divided between split_screen.cpp and
 * split_settings_cards.cpp. Builder methods return the widget for one part of the page, and
 * refresh methods bring those parts up to date, most of them from a SplitState and an AppStrings
 * handed in by const reference. User input has its own methods for choices and edited texts, while
 * header detection, opening a result, picking a folder and splitting are coroutines. The scope and
 * the notifier are held as references, so both must outlive the page.
 */
#pragma once

#include <array>
#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include "core/models/header_detection_result.h"
#include "core/models/sheet_source_config.h"
#include "core/widgets/hidden_page_refresh.h"
#include "features/split/models/split_config.h"

// Names are enough here because the class holds only pointers to these widgets; a source file that
// creates or calls one needs the full Qt header.
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vorda {

class AppStrings;
class CategoryFilterModel;
class CategoryItemDelegate;
class CategoryListModel;
class DataTablePreviewWidget;
class FlowLayout;
class ProviderScope;
class ResultCard;
class SpinnerWidget;
class SplitModeTab;
class SplitNotifier;
// Incomplete on purpose: std::optional of it may be named as a return type here, but code that
// defines or calls displayedFile() needs the full struct.
struct ParsedFileModel;
struct SplitState;

// The Split page: one sheet (or a workbook) of the workspace is cut by
// category, by row count or by sheets. Everything it splits lives in the
// split notifier; the page keeps only its three field texts, the category
// search and the header detection.
class SplitScreen final : public QWidget {
    Q_OBJECT
public:
    SplitScreen(ProviderScope& scope, std::function<void(int)> onNavigateToTab, QWidget* parent = nullptr);
    ~SplitScreen() override;

    // Page state, for tests.
    const QString& categorySearchQuery() const { return m_categorySearchQuery; }
    // Holds no value while there is no detection result, so test it before dereferencing. The
    // reference points into the page and changes with it.
    const std::optional<HeaderDetectionResult>& headerDetectionResult() const { return m_headerDetectionResult; }
    bool isDetectingHeader() const { return m_isDetectingHeader; }

protected:
    // Qt delivers this for every show, not just the first, and also when the window system
    // restores a minimised window, so work placed here must tolerate being repeated.
    void showEvent(QShowEvent* event) override;

private:
    // ---- frame (split_screen.cpp) ----
    void build();
    QWidget* _buildEmptyPage();
    QWidget* _buildHeaderAndModeTabs();
    QWidget* _buildResultArea();
    QWidget* _buildSourcePickerCard();
    QWidget* _buildSplitButton();
    void refresh();
    void applyColors();
    void refreshHeader(const AppStrings& s);
    void refreshResult(const SplitState& st, const AppStrings& s);
    void refreshSourcePicker(const SplitState& st, const AppStrings& s);
    void refreshSplitButton(const SplitState& st, const AppStrings& s);

    // Derived values of the Part, recomputed on every refresh.
    std::optional<ParsedFileModel> displayedFile() const;
    // Like its two neighbours this is const and the class has no mutable fields, so the result
    // cannot be cached in the page.
    int headerRowNumber() const;
    QString selectedSheetName() const;

    void scheduleAutomaticCheck();
    // The source is taken by value because a coroutine copies its parameters into its frame: a
    // reference could dangle once the caller has returned at the first suspension. Only the
    // parameters are kept this way, not the page itself, so the page must still exist when the
    // code resumes and touches members. A QCoro task starts running at the call, and dropping the
    // returned task does not cancel it.
    QCoro::Task<void> _checkHeaderDetection(SheetSourceConfig source, bool applyImmediately = false);
    void forcedDetection();
    void useDetectedRow();
    void chooseFile(int index);
    void chooseSheet(int index);
    void headerRowEdited();
    int rowForNewSource();
    void openEditor();
    QCoro::Task<void> openResult();
    // Without parameters, anything read from members after a co_await is the value at that moment,
    // not at the start. Whatever must stay fixed for the whole run has to be copied into a local
    // first.
    QCoro::Task<void> runSplit();
    void restoreFinished();

    // ---- cards (split_settings_cards.cpp) ----
    QWidget* _buildCategorySplitSection();
    QWidget* _buildWorkbookSheetsSection();
    QWidget* _buildRowCountChunkSection();
    QWidget* _buildSplitSimulationPreviewCard();
    QWidget* _buildColumnSelectionAndCleanupCard();
    QWidget* _buildOutputFormatCard();
    void refreshCategorySection(const SplitState& st, const AppStrings& s);
    void refreshWorkbookSection(const SplitState& st, const AppStrings& s);
    void refreshRowCountSection(const SplitState& st, const AppStrings& s);
    void refreshSimulation(const SplitState& st, const AppStrings& s);
    void refreshColumnCard(const SplitState& st, const AppStrings& s);
    void refreshOutputCard(const SplitState& st, const AppStrings& s);
    void categorySearchEdited(const QString& text);
    void rowsPerChunkEdited(const QString& text);
    void outputNameEdited(const QString& text);
    QCoro::Task<void> pickFolder();
    // The struct keyword in the parameter also declares PageColors, in namespace vorda, if no
    // earlier declaration is found.
    void applyCardColors(const struct PageColors& c);

    // Declared before m_notifier and therefore initialised first, so the notifier can be looked up
    // through it in the initialiser list.
    ProviderScope& m_scope;
    SplitNotifier& m_notifier;
    // Calling an empty std::function throws std::bad_function_call, so a page built without a
    // callback must not reach an unchecked call.
    std::function<void(int)> m_onNavigateToTab;

    // Page state.
    QString m_categorySearchQuery;
    std::optional<HeaderDetectionResult> m_headerDetectionResult;
    // Kept apart from the result, since an empty result alone cannot tell a running detection from
    // one that never started.
    bool m_isDetectingHeader = false;
    // With no value it compares unequal to every QString, even an empty one, so the first key
    // always counts as new.
    std::optional<QString> m_lastDetectionKey;
    // Each of the three texts has its own flag, so one can count as typed while the others do not.
    bool m_nameTyped = false;
    bool m_rowsTyped = false;
    // The header row was typed for the current source; choosing another file or sheet clears it.
    bool m_headerRowTyped = false;
    bool m_checkScheduled = false;
    HiddenPageRefresh m_hiddenRefresh;
    bool m_restoreFilled = false;

    QStackedWidget* m_stack = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;

    // Empty page.
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptySubtitle = nullptr;
    QPushButton* m_emptyButton = nullptr;

    // Header.
    QLabel* m_headerIcon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_manageFiles = nullptr;
    // The braces set all three pointers to null; without them they would be indeterminate. Valid
    // indexes are 0 to 2.
    std::array<SplitModeTab*, 3> m_tabs{};

    // Result.
    QWidget* m_resultArea = nullptr;
    ResultCard* m_resultCard = nullptr;
    QPushButton* m_openResult = nullptr;

    // Source picker.
    QLabel* m_sourceIcon = nullptr;
    QLabel* m_sourceTitle = nullptr;
    QPushButton* m_detectButton = nullptr;
    SpinnerWidget* m_detectSpinner = nullptr;
    QPushButton* m_editorButton = nullptr;
    QLabel* m_fileLabel = nullptr;
    // QComboBox emits currentIndexChanged for changes made by code too, with -1 when it is
    // cleared, whereas activated follows only a user's choice. Refilling it can therefore call
    // back into the page, depending on the signal connected.
    QComboBox* m_fileCombo = nullptr;
    QWidget* m_sheetBox = nullptr;
    QLabel* m_sheetLabel = nullptr;
    QComboBox* m_sheetCombo = nullptr;
    QWidget* m_headerBox = nullptr;
    QLabel* m_headerLabel = nullptr;
    QLineEdit* m_headerRowField = nullptr;
    SpinnerWidget* m_headerSpinner = nullptr;
    QLabel* m_headerTick = nullptr;
    QFrame* m_notice = nullptr;
    SpinnerWidget* m_noticeSpinner = nullptr;
    QLabel* m_noticeIcon = nullptr;
    QLabel* m_noticeText = nullptr;
    QPushButton* m_useRowButton = nullptr;
    QPushButton* m_redetectButton = nullptr;

    // Category section.
    QWidget* m_categorySection = nullptr;
    QLabel* m_categoryIcon = nullptr;
    QLabel* m_categoryHeader = nullptr;
    QLabel* m_primaryLabel = nullptr;
    QComboBox* m_primaryCombo = nullptr;
    QLabel* m_secondaryLabel = nullptr;
    QComboBox* m_secondaryCombo = nullptr;
    QWidget* m_categoryBody = nullptr;
    QLabel* m_categoryCount = nullptr;
    QPushButton* m_selectAllCategories = nullptr;
    QPushButton* m_deselectAllCategories = nullptr;
    QLineEdit* m_categorySearch = nullptr;
    // The lookup finds the global QAction already declared through the QWidget header; otherwise
    // this would declare a new class inside vorda.
    class QAction* m_searchAction = nullptr;
    QListView* m_categoryList = nullptr;
    // QListView takes ownership of neither its model nor its delegate, so these objects need
    // another owner, such as a QObject parent.
    CategoryListModel* m_categoryModel = nullptr;
    CategoryFilterModel* m_categoryFilter = nullptr;
    CategoryItemDelegate* m_categoryDelegate = nullptr;

    // Workbook section.
    QWidget* m_workbookSection = nullptr;
    QLabel* m_workbookIcon = nullptr;
    QLabel* m_workbookHeader = nullptr;
    QLabel* m_workbookDesc = nullptr;
    QFrame* m_singleSheetWarning = nullptr;
    QLabel* m_singleSheetIcon = nullptr;
    QLabel* m_singleSheetTitle = nullptr;
    QLabel* m_singleSheetDesc = nullptr;
    QWidget* m_sheetChooser = nullptr;
    QLabel* m_sheetsAvailable = nullptr;
    QPushButton* m_selectAllSheets = nullptr;
    QPushButton* m_deselectAllSheets = nullptr;
    QWidget* m_sheetChipBox = nullptr;
    FlowLayout* m_sheetChipLayout = nullptr;
    QList<QPushButton*> m_sheetChips;
    // QStringList equality depends on order: A, B differs from B, A, so a mere reordering already
    // counts as a change when lists are compared.
    QStringList m_sheetChipKeys;
    QLabel* m_minTwoWarning = nullptr;

    // Row-count section.
    QWidget* m_rowCountSection = nullptr;
    QLabel* m_rowCountIcon = nullptr;
    QLabel* m_rowCountHeader = nullptr;
    QLabel* m_rowCountDesc = nullptr;
    QLabel* m_presetTitle = nullptr;
    QList<QPushButton*> m_presetChips;
    QLabel* m_rowsFieldLabel = nullptr;
    // QLineEdit emits textEdited only for user input but textChanged for setText as well, a
    // difference that matters to m_rowsTyped.
    QLineEdit* m_rowsPerChunkField = nullptr;
    QLabel* m_rowsSuffix = nullptr;
    QFrame* m_estimateBox = nullptr;
    QLabel* m_estimate = nullptr;

    // Simulation card.
    QFrame* m_simulationCard = nullptr;
    QToolButton* m_simulationToggle = nullptr;
    QLabel* m_simulationIcon = nullptr;
    QLabel* m_simulationTitle = nullptr;
    QLabel* m_simulationSubtitle = nullptr;
    QWidget* m_simulationBody = nullptr;
    DataTablePreviewWidget* m_simulationPreview = nullptr;
    QLabel* m_simulationNote = nullptr;
    QString m_simulationKey;

    // Column card.
    QFrame* m_columnCard = nullptr;
    QToolButton* m_columnToggle = nullptr;
    QLabel* m_columnTitle = nullptr;
    QWidget* m_columnBody = nullptr;
    QLabel* m_includedLabel = nullptr;
    QPushButton* m_allColumns = nullptr;
    FlowLayout* m_columnChipLayout = nullptr;
    QWidget* m_columnChipBox = nullptr;
    QList<QPushButton*> m_columnChips;
    QStringList m_columnChipKeys;
    QCheckBox* m_dropSplitColumn = nullptr;
    QLabel* m_dropSplitSubtitle = nullptr;
    QCheckBox* m_removeDuplicates = nullptr;
    QCheckBox* m_skipBlankRows = nullptr;

    // Output card.
    QLabel* m_outputIcon = nullptr;
    QLabel* m_outputHeader = nullptr;
    QLabel* m_formatLabel = nullptr;
    QComboBox* m_formatCombo = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLineEdit* m_fileNameField = nullptr;
    QLabel* m_folderLabel = nullptr;
    QLineEdit* m_folderField = nullptr;
    QPushButton* m_pickFolder = nullptr;

    // Split button.
    QPushButton* m_splitButton = nullptr;
    SpinnerWidget* m_splitSpinner = nullptr;
};

} // namespace vorda
