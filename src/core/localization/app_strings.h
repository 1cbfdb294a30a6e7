/*
 * Offers the interface texts by name for one language, so that pages need no language tests of
 * their own. A caller makes an object for a language and calls the method for the text it wants;
 * methods with two versions ask isIndonesian(), which reads the language field at that moment. The
 * text methods are const and return a QString by value, so a text stays valid after the object is
 * gone. Numbers and names come in as arguments, and it is the caller who picks the text that fits
 * the situation.
 */
#pragma once

#include <QString>

#include "core/localization/app_language.h"

namespace vorda {

// The interface texts of one language. Each member builds its text anew;
// numbers are written in plain decimal, never grouped by the locale.
class AppStrings {
public:
    // Explicit, so a language is not silently turned into an AppStrings where one is expected.
    // Without an argument the texts are Indonesian.
    explicit AppStrings(AppLanguage language = AppLanguage::id);

    // Public and writable: assigning another language changes what later calls return, but a
    // QString already handed out keeps its old words. Widgets that show one have to ask again
    // after a switch.
    AppLanguage language;

    // Window shell
    QString darkMode() const;
    // Counterpart of showMenu(). Neither knows whether the menu is open, so the caller chooses by
    // its own state.
    QString hideMenu() const;
    QString languageTitle() const;
    // Paired with darkMode() in the same way; the object holds no theme.
    QString lightMode() const;
    QString navCertificate() const;
    QString navEmail() const;
    QString navFile() const;
    QString navHistory() const;
    QString navMerge() const;
    QString navSplit() const;
    QString showMenu() const;

    // File manager page
    QString addFile() const;
    QString browseFiles() const;
    QString deleteThisFile() const;
    QString dropZoneSubtitle() const;
    // For a list that already has files, while dropZoneTitleInitial() is for an empty one. The
    // caller decides which, as no count is passed.
    QString dropZoneTitleAdditional() const;
    QString dropZoneTitleInitial() const;
    // The number comes first here, while loadedFilesHeader() puts it in brackets at the end.
    QString fileCountLabel(qint64 count) const;
    // size is a finished text with its unit. The two counts have the same type, so the compiler
    // does not notice when sheets and rows are swapped.
    QString fileDetails(const QString& size, qint64 sheets, qint64 rows) const;
    // Speaks of "this file" without naming it, so it has to be shown next to the entry it is
    // about.
    QString fileNoLongerExists() const;
    QString fileManagerSubtitle() const;
    // A count of 0 is written out as "(0)", not left away.
    QString loadedFilesHeader(qint64 count) const;
    QString readyCalloutSubtitle() const;
    QString readyCalloutTitle() const;
    // Rows come before columns. bestHeaderDetectedBadge() also takes two numbers, but there the
    // first is a row's position, not a count of rows.
    QString sheetDimensions(qint64 rows, qint64 columns) const;
    // The name stands last and without quotes; an empty one leaves the text ending in a space.
    QString sheetTooltip(const QString& sheetName) const;
    QString sheetsDetected(qint64 count) const;

    // History page
    QString allFilterCount(qint64 count) const;
    QString certificateFilterCount(qint64 count) const;
    QString clearAll() const;
    // The longer wording of clearAll(), for a place where "all" would not say what is cleared.
    QString clearAllHistory() const;
    QString clearHistoryDialogDesc() const;
    // The title of the question whose body is clearHistoryDialogDesc(); the two are separate texts
    // and should be shown together.
    QString clearHistoryDialogTitle() const;
    QString deleteFromHistoryTooltip() const;
    QString historySubtitle() const;
    QString historyTitle() const;
    // Gives one text for both languages, so a label made from it does not change on a language
    // switch. The same holds for splitFilterCount().
    QString mergeFilterCount(qint64 count) const;
    QString noHistoryDefault() const;
    // For a filter or search without a match. Using it for a history with no entries would blame a
    // filter that may not be set.
    QString noHistoryFiltered() const;
    QString noHistoryTitle() const;
    QString openFolderInExplorer() const;
    QString openOutputFile() const;
    QString searchHistoryHint() const;
    // The filter counts are printed as given and not checked against the number in
    // allFilterCount(), so the caller takes them all from the same list.
    QString sendEmailFilterCount(qint64 count) const;
    QString splitFilterCount(qint64 count) const;

    // Source sheet and header row (Merge, its add-sheet dialog, Split, mail merge)
    QString bestHeaderDetectedBadge(qint64 row, qint64 columns) const;
    // Takes the column count alone and names no row; 0 gives "✅ Valid Header (0 Columns)", because
    // the text does not judge the number.
    QString headerValidBadge(qint64 columns) const;
    // The field holds another row than the one detection found.
    QString headerRowDiffersFromDetected(qint64 fieldRow, qint64 detectedRow) const;
    // Same form as the filter counts: 3 gives "Manage Files (3)" or "Kelola Berkas (3)".
    QString manageFilesBadge(qint64 count) const;
    // row is where the headers were found, not the row that looks empty, which is row 1 by the
    // wording.
    QString row1LooksEmptyOrBanner(qint64 row) const;
    // Brackets included, so it can follow a sheet name directly: 340 gives "(340 rows)".
    QString rowCountBadge(qint64 rows) const;
    QString sheetCountBadge(qint64 sheets) const;
    // Row numbers count from 1, as in the sentence about row 1 above: 3 gives "Use Row 3".
    QString useRowAsHeader(qint64 row) const;

    // Merge page
    QString addSheet() const;
    QString addSourceFileColumn() const;
    QString addSourceSheetColumn() const;
    QString advancedOptionsTitle() const;
    // The name and the count differ in type, so the compiler rejects them in the wrong order,
    // unlike the texts that take two numbers.
    QString allSheetsInFile(const QString& fileName, qint64 count) const;
    QString appendPreviewNote() const;
    QString autoRemoveDuplicates() const;
    QString batchConsolidationDesc() const;
    QString batchConsolidationHeader() const;
    QString clearSources() const;
    QString commonColumnsCount(qint64 count) const;
    QString currentlySelectedSheetsInfo(qint64 count) const;
    QString destinationCardHeader() const;
    QString dragDropMergeOverlay() const;
    QString duplicateRuleLabel() const;
    QString executeJoin() const;
    // Why the merge button is disabled, or which sources a run leaves out.
    QString mergeNeedsTwoSheets() const;
    QString mergeNeedsKeyColumns() const;
    QString mergeSourcesLoading() const;
    // Takes one text, so several source names have to be joined, with their separators, before the
    // call.
    QString mergeSourcesUnreadable(const QString& names) const;
    QString executeMergeCount(qint64 count) const;
    QString fileDropdownLabel() const;
    QString headerRowLabel(qint64 row) const;
    QString insertSheetTo(const QString& fileName) const;
    QString joinPreviewNote() const;
    QString keepFirst() const;
    QString keepLast() const;
    QString keyColumnLabel() const;
    QString livePreviewHeader() const;
    // Three numbers of one type in the order rows, columns, source rows; a mix-up compiles and
    // shows only on screen.
    QString livePreviewStats(qint64 rows, qint64 columns, qint64 sourceRows) const;
    QString mergeSubtitle() const;
    QString mergedSheetsListHeader(qint64 count) const;
    QString modeAppendSubtitle() const;
    QString modeAppendTitle() const;
    QString modeBatchSubtitle() const;
    QString modeBatchTitle() const;
    QString modeJoinSubtitle() const;
    QString modeJoinTitle() const;
    QString newCsvOption() const;
    QString newExcelOption() const;
    QString noSheetsSelectedSubtitle() const;
    QString noSheetsSelectedTitle() const;
    QString openMergeResultInEditor() const;
    QString outputFileNameLabel() const;
    QString pickFolder() const;
    QString processingMerge() const;
    // Sheets come first and rows second, as in fileDetails().
    QString readyToMergeSummary(qint64 sheets, qint64 rows) const;
    QString removeSheetTooltip() const;
    QString resetSelection() const;
    QString selectAllSheetsInWorkspace(qint64 count) const;
    QString selectExcelFileHint() const;
    QString selectKeyColumnHint() const;
    QString targetFileOutputLabel() const;
    QString targetSheetNameLabel() const;
    QString uniqueColumnsCount(qint64 count) const;
    QString visualHeaderComparatorTitle() const;

    // Merge: add-sheet dialog
    QString addButton() const;
    QString addNSheets(qint64 count) const;
    QString addSheetDialogTitle() const;
    QString cancel() const;
    QString deselectAllSheets() const;
    QString selectAllSheets() const;
    QString stepHeaderRow() const;
    QString stepSelectFile() const;
    QString stepSelectSheet() const;

    // Merge: join setup panel
    QString antiJoinDesc() const;
    QString antiJoinTitle() const;
    // A whole number: a fraction such as 0.87 passed here is cut to 0 on conversion, so the score
    // has to be scaled to percent before.
    QString autoMatchScoreBadge(qint64 percent) const;
    QString fullOuterJoinDesc() const;
    QString fullOuterJoinTitle() const;
    QString innerJoinDesc() const;
    QString innerJoinTitle() const;
    QString joinSettingsHeader() const;
    QString joinTypeTitle() const;
    QString leftJoinDesc() const;
    QString leftJoinTitle() const;
    QString lookupTableBadge() const;
    QString lookupTableTitle() const;
    QString primaryTableBadge() const;
    QString primaryTableTitle() const;
    QString selectColumnsFromSheet2() const;
    QString swapSheetsTooltip() const;

    // Split page
    QString allColumns() const;
    QString analyzingHeader() const;
    QString archiveOrMasterFileNameLabel() const;
    QString categoryRowCount(qint64 rows) const;
    // percent is a text, so rounding and the decimal sign are settled by the caller.
    QString categoryRowPercent(qint64 rows, const QString& percent) const;
    QString categorySplitHeader() const;
    QString columnSelectionTitle() const;
    QString customRowsPerFileLabel() const;
    QString deselectAll() const;
    QString detectedCategoriesHeader(qint64 count) const;
    QString dropSplitColumnSubtitle() const;
    QString dropSplitColumnTitle() const;
    QString emptyColumnName() const;
    // Files first, then the total of rows. Both are qint64, so the order is up to the caller.
    QString estimatedFilesResult(qint64 files, qint64 totalRows) const;
    QString executeChunkCount(qint64 rows) const;
    QString executeExtractMinTwoSheets() const;
    QString executeExtractSheets(qint64 count) const;
    QString executeSplitCategories(qint64 count) const;
    QString extractWorkbookSheetsDesc() const;
    QString extractWorkbookSheetsHeader() const;
    QString filePrefixLabel() const;
    QString modeCategorySplitSubtitle() const;
    QString modeCategorySplitTitle() const;
    QString modeRowCountSplitSubtitle() const;
    QString modeRowCountSplitTitle() const;
    QString modeWorkbookSplitSubtitle() const;
    QString modeWorkbookSplitTitle() const;
    QString noExcelFilesUploadedSubtitle() const;
    QString noExcelFilesUploadedTitle() const;
    QString onlyOneColumn() const;
    QString openEditor() const;
    QString openFileMenuUpload() const;
    QString openSplitResultInEditor() const;
    QString outputFolderLabel() const;
    QString pickButton() const;
    QString presetRowCapacityTitle() const;
    QString presetRowsPerFile(qint64 rows) const;
    QString primarySplitColumnHint() const;
    QString primarySplitColumnLabel() const;
    QString processingSplit() const;
    QString removeDuplicatesBeforeSplit() const;
    QString rowCountChunkDesc() const;
    QString rowCountChunkHeader() const;
    QString rowsSuffix() const;
    QString searchCategoryHint() const;
    QString secondarySplitColumnHint() const;
    QString secondarySplitColumnLabel() const;
    QString selectAll() const;
    QString selectFileFirstHint() const;
    QString selectIncludedColumns() const;
    QString selectMinTwoSheetsWarning() const;
    QString selectSheetHint() const;
    QString selectSheetToEstimate() const;
    QString selectSheetsToExtract(qint64 count) const;
    QString selectSourceFileHint() const;
    QString selectSourceFileLabel() const;
    QString separateCsvOption() const;
    QString separateXlsxOption() const;
    QString singleSheetWorkbookDisabled() const;
    QString singleSheetWorkbookWarningDesc() const;
    QString singleSheetWorkbookWarningTitle() const;
    QString singleWorkbookOption() const;
    QString skipBlankRows() const;
    QString smartDetectHeaderButton() const;
    QString splitOutputFormatHeader() const;
    QString splitOutputFormatLabel() const;
    QString splitSimulationAccordionTitle() const;
    QString splitSimulationCategoryNote() const;
    QString splitSimulationRowCountNote(qint64 rows) const;
    QString splitSimulationSheetsNote() const;
    QString splitSourcePickerTitle() const;
    QString splitSubtitle() const;
    QString splitTitle() const;
    QString zipCsvOption() const;
    QString zipXlsxOption() const;

    // Sheet editor dialog
    QString addColumnButton() const;
    QString addRowButton() const;
    QString closeEditorTooltip() const;
    QString closeWithoutSaving() const;
    QString columnWidthCustomAll() const;
    QString columnWidthDefault() const;
    QString columnWidthExtraWide() const;
    QString columnWidthMenu() const;
    QString columnWidthNarrow() const;
    QString columnWidthWide() const;
    QString editorEditedBadge() const;
    QString exportAsButton() const;
    QString formulaBarHint() const;
    QString saveAndClose() const;
    QString saveChangesConfirmDesc() const;
    QString saveChangesConfirmTitle() const;
    QString saveChangesSuccess() const;
    QString saveFileButton() const;
    QString showCalculatedValueTooltip() const;
    QString showRawFormulaTooltip() const;

    // Mail merge: composer
    QString activeBadge() const;
    QString addAttachmentButton() const;
    QString attachmentsAttachedForAll(qint64 count) const;
    QString attachmentsSectionTitle() const;
    QString bodyEditorTabEdit() const;
    QString bodyEditorTabPreview() const;
    QString bodyFieldLabel() const;
    QString bodyHint() const;
    QString ccLabel() const;
    QString dynamicAttachmentOption() const;
    QString dynamicColumnFieldLabel() const;
    QString dynamicColumnMode() const;
    QString dynamicFolderHint() const;
    QString dynamicFolderLabel() const;
    QString dynamicFolderMode() const;
    QString dynamicPatternFieldLabel() const;
    QString formatBoldTooltip() const;
    QString formatBoxTooltip() const;
    QString formatBreakTooltip() const;
    QString formatButtonTooltip() const;
    QString formatHeadingTooltip() const;
    QString formatItalicTooltip() const;
    QString formatLinkTooltip() const;
    QString formatListTooltip() const;
    QString formatTableTooltip() const;
    QString formatUnderlineTooltip() const;
    QString hideCcBccLabel() const;
    QString insertStarterTemplate() const;
    QString insertVariableHeader() const;
    QString noAttachmentSelected() const;
    QString showCcBccLabel() const;
    QString staticAttachmentOption() const;
    QString subjectHint() const;
    QString subjectLabel() const;
    QString targetFieldBody() const;
    QString targetFieldSubject() const;

    // Mail merge: SMTP settings dialog and app-password guide
    QString appPasswordGuide() const;
    QString doneButton() const;
    QString senderEmailLabel() const;
    QString senderNameLabel() const;
    QString smtpDialogTitle() const;
    QString smtpHostLabel() const;
    QString smtpPasswordLabel() const;
    QString smtpPasswordSessionOnlyNote() const;
    QString smtpPortLabel() const;
    QString smtpProviderSelectLabel() const;
    QString smtpUsernameLabel() const;
    QString testConnection() const;
    QString understood() const;

    // Mail merge: row filter dialog
    QString enableFilterSwitch() const;
    QString filterColumnLabel() const;
    QString filterDialogSubtitle() const;
    QString filterDialogTitle() const;
    QString filterOperatorLabel() const;
    QString filterValueLabel() const;
    QString saveAndApply() const;

    // Mail merge: status write-back dialog
    QString enableWritebackSwitch() const;
    QString saveSettingsButton() const;
    QString statusColumnNameLabel() const;
    QString writebackDialogSubtitle() const;
    QString writebackDialogTitle() const;
    QString writebackModeExisting() const;
    QString writebackModeNew() const;

    // Mail merge: presets dialogs
    QString deleteDraftButton() const;
    QString draftNameLabel() const;
    QString draftsManagerTitle() const;
    QString loadDraftButton() const;
    QString saveDraftDesc() const;
    QString saveDraftTitle() const;
    QString saveThisPreset() const;

    // Mail merge: toolbar, recipients, preview, delivery log and send controls
    QString attachmentsPreview() const;
    QString clearButton() const;
    QString clearFormNew() const;
    QString downloadReportCsv() const;
    QString downloadReportExcel() const;
    QString downloadReportTooltip() const;
    QString emailAutomationSubtitle() const;
    QString emailAutomationTitle() const;
    QString emailSubjectPreview() const;
    QString emptyRecipientsSubtitle() const;
    QString emptyRecipientsTitle() const;
    QString fastDelayOption() const;
    // detail is ready-made text; describing the filter in the right language is the caller's work.
    QString filterPillActive(const QString& detail) const;
    QString filterPillInactive() const;
    QString fromLabel() const;
    QString hidePanelTooltip() const;
    QString livePreviewTab() const;
    QString logTabLabel(qint64 count) const;
    QString newTemplateDesc() const;
    QString newTemplateTitle() const;
    QString noDeliveryLogs() const;
    QString openFolder() const;
    QString openPreview() const;
    QString pauseButton() const;
    QString pickExcelFileButton() const;
    QString presetInUse() const;
    QString presetListLabel(qint64 count) const;
    QString presetsAndDrafts() const;
    QString previewPanel() const;
    QString readyToSendCount(qint64 count) const;
    // The index comes before the total, and swapping them still compiles.
    QString recipientCount(qint64 index, qint64 total) const;
    QString resumeButton() const;
    QString safeDelayOption() const;
    QString searchRecipientHint() const;
    QString selectEmailColumnHint() const;
    QString selectFileHint() const;
    QString sendDelayLabel() const;
    // The time arrives as text, so its format and time zone are chosen before the call.
    QString sentAtTime(const QString& time) const;
    QString smtpReady() const;
    QString smtpSetup() const;
    QString startEmailBlastButton(qint64 count) const;
    QString statusExcelSaved(const QString& fileName) const;
    QString statusPending() const;
    QString statusPillActive(const QString& columnName) const;
    QString statusPillInactive() const;
    QString statusSending() const;
    QString statusSkipped() const;
    QString templateMenuTooltip() const;
    QString templatesAndPresets() const;
    QString toLabel() const;
    QString waitingQueue() const;

    // Status words (History page, mail merge)
    QString statusFailed() const;
    // Shared by the history page and the mail merge, so a change of wording shows in both.
    QString statusSuccess() const;

    // Certificate pages
    QString addImage() const;
    QString addQrCode() const;
    QString addSignature() const;
    QString addText() const;
    QString addVariable() const;
    QString autoShrink() const;
    QString cancelExport() const;
    QString certificateSubtitle() const;
    QString chooseFolder() const;
    QString dataSourceTitle() const;
    QString deleteElement() const;
    QString duplicateElement() const;
    QString dynamicPhoto() const;
    QString exportCertificatesButton() const;
    QString exportConfigTitle() const;
    QString exportMode() const;
    QString exportSuccessCount(qint64 count) const;
    QString exportSuccessTitle() const;
    QString exportTemplateJson() const;
    QString exportToPptx() const;
    QString fallbackImage() const;
    QString fileNamePattern() const;
    QString fileNamePatternHint() const;
    QString fontFamily() const;
    QString fontSize() const;
    QString generatingCertificates() const;
    QString imageFitContain() const;
    QString imageFitCover() const;
    QString imageFitFill() const;
    QString imageFitLabel() const;
    QString importFromPptx() const;
    QString importTemplateJson() const;
    QString insertVariable() const;
    QString landscape() const;
    QString layers() const;
    QString livePreviewTitle() const;
    QString lockElement() const;
    QString newTemplate() const;
    QString orientation() const;
    QString outputDestination() const;
    QString paperSettings() const;
    QString paperSize() const;
    QString photoColumnVariable() const;
    QString photoDirectory() const;
    QString portrait() const;
    QString positionAndSize() const;
    QString pptxExportSuccess() const;
    QString pptxImportSuccess() const;
    QString qrContentPattern() const;
    QString qrPreviewValue() const;
    QString removeBackground() const;
    QString selectBackground() const;
    QString tabDataAndExport() const;
    QString tabTemplateDesigner() const;
    QString templatePresets() const;
    QString textColor() const;
    QString textLabel() const;
    QString toggleGrid() const;
    QString unlockElement() const;
    QString variableBinding() const;
    QString variableMappingDesc() const;
    QString variableMappingTitle() const;
    QString zoomIn() const;
    QString zoomOut() const;

    // Source texts (Split page, certificate generator)
    QString headerRowInputLabel() const;
    // Its text says "Select Sheet" without "source", although the name has it.
    QString selectSourceSheetLabel() const;

private:
    // The comparison uses AppLanguage's conversion to its enum value. What is not id takes the
    // English branch, so a third language would read as English until the methods that ask here
    // are given a version for it.
    bool isIndonesian() const { return language == AppLanguage::id; }
};

} // namespace vorda
