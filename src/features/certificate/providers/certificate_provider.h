#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoroTask>

#include "core/providers/notifier.h"
#include "features/certificate/models/certificate_preset.h"
#include "features/certificate/providers/certificate_state.h"
#include "features/certificate/services/certificate_storage_service.h"

namespace vorda {

class CertificatePdfService;
class ProviderScope;

// The only place that changes the certificate page's state. Editing actions
// take an undo snapshot of the whole template first (its own state change);
// view, selection, rename, save and generator actions take none.
class CertificateNotifier final : public Notifier<CertificateDesignerState> {
    Q_OBJECT
public:
    // Starts reading the saved templates without waiting.
    explicit CertificateNotifier(ProviderScope& scope);
    ~CertificateNotifier() override;

    // ---- editing (undoable) ----
    // Replaces the element with the same id in its place; an unknown id
    // changes nothing but still takes the snapshot.
    void updateElement(const CertificateElement& element);
    // A new element of the type's defaults, on top of the others, selected.
    // A missing variableName becomes "Nama" for a variable element.
    void addElement(CertificateElementType type, std::optional<QString> variableName = std::nullopt);
    // A copy 5 mm right and down, kept on the page, on top, selected. Unknown id: nothing.
    void duplicateElement(const QString& id);
    // Removes every element with the id (locked ones too).
    void deleteElement(const QString& id);
    // Moves the element to newIndex (counted without it) and numbers zIndex by
    // list position. An unknown id or an index outside the list changes nothing.
    void reorderElement(const QString& id, int newIndex);
    void updatePageConfig(const CertificatePageConfig& config);
    // Given values replace their fields; none leaves a field as it was. Bytes
    // that do not decode as a picture change nothing and give false.
    bool setBackgroundImage(std::optional<QByteArray> bytes, std::optional<QString> path);
    void setBackgroundColor(const QString& colorHex);
    void clearBackground();
    void newTemplate();
    void loadPreset(const CertificatePreset& preset);
    void loadTemplate(const CertificateTemplate& tmpl);

    // Pictures the user picks: false, with nothing changed, when the file
    // cannot be read or does not decode as a picture.
    bool setBackgroundImageFromFile(const QString& path);
    bool setElementImageFromFile(const QString& elementId, const QString& path);
    // The bytes of a picture file, or none when it is no regular file, is too
    // large, cannot be read or does not decode.
    static std::optional<QByteArray> readPictureFile(const QString& path);

    // A drag, resize or slider gesture: between the two calls only the first
    // updateElement takes a snapshot, so the whole gesture is one undo step.
    void beginGesture();
    void endGesture();
    // Typing: the keystrokes in one field (any key naming it) are one undo
    // step until endTyping (the field lost focus), another field is typed in,
    // or another action or gesture comes.
    void beginTyping(const QString& fieldKey);
    void endTyping();

    void undo();
    void redo();

    // The design differs (dates aside) from what was last opened, made or
    // saved: closing the window should offer to save it.
    bool hasUnsavedDesign() const;

    // ---- selection and view ----
    void selectElement(std::optional<QString> id);
    void setZoom(double value);
    void zoomIn();
    void zoomOut();
    void zoomFit();
    void toggleGrid();
    void toggleLayersPanel();
    void togglePropertiesPanel();
    void setActiveTab(int tab);

    // ---- data mapping ----
    // Preview row back to 0; then maps the variables when a sheet was given.
    void setSelectedSheet(std::optional<SheetReference> sheet);
    void setHeaderRow(int row);
    // The data rows below the header row of the chosen sheet, with the mapped
    // variables appended; worked out afresh on every call.
    QList<CertificateRowValues> getAvailableDataRows() const;
    // The preview row, or the sample row when there is none at that index.
    CertificateRowValues getCurrentPreviewRowData() const;
    void setPreviewRowIndex(int index);
    void nextPreviewRow();
    void prevPreviewRow();
    // An empty column removes the variable's mapping.
    void setVariableMapping(const QString& variable, const QString& column);
    void autoMapVariables();
    void setExportConfig(const CertificateExportConfig& config);
    // The folder of the chosen sheet's workbook; none without a sheet.
    std::optional<QString> currentExcelDirectory() const;
    // The non-empty header cells of the chosen sheet, else its column names.
    QStringList columnList() const;
    static CertificateRowValues sampleRow();

    // ---- export run ----
    // Renders every data row through a PDF service of this run's own; a
    // successful run is recorded in the history. While an earlier run has not
    // returned, a new one is refused with a failed result and no state change.
    QCoro::Task<CertificatePdfResult> startExport();
    // Asks the running export to stop between two rows; the state shows the
    // cancel at once and the run's own result when it returns.
    void cancelExport();
    bool isExportRunning() const { return m_runService != nullptr; }

    // ---- template store ----
    QCoro::Task<void> _loadSavedTemplates();
    // Stores the current template, then marks it saved, then reloads the list.
    // False when the store could not be written (the list is reloaded anyway).
    QCoro::Task<bool> saveCurrentTemplate();
    // Stores a copy under a new id and the trimmed name (or the current one)
    // and makes it current; no undo snapshot. False when the store write failed.
    QCoro::Task<bool> saveTemplateAs(QString name);
    // A blank trimmed name changes nothing; nothing is stored.
    void updateTemplateName(const QString& name);
    QCoro::Task<bool> deleteSavedTemplate(QString id);
    // False, with the designer and store unchanged, for a file that is not a template.
    QCoro::Task<bool> importTemplateFromFile(QString path);
    // The same, with the readable cause of a refusal in the outcome.
    QCoro::Task<CertificateStorageService::ImportOutcome> importTemplateFile(QString path);
    // Raises VordaError when the file cannot be written.
    QCoro::Task<void> exportTemplateToFile(QString path);

    // ---- PowerPoint ----
    // Writes the current design, unsaved edits included, as a one-slide
    // presentation, replacing the file. Raises VordaError with
    // "Gagal mengekspor ke PowerPoint: " and the reason. Changes no state.
    QCoro::Task<void> exportToPptx(QString path);
    // Reads slide 1 of a presentation into a new design, opens it and saves
    // it. False when no file exists there; raises VordaError
    // "Gagal membaca berkas PowerPoint." for a file that cannot be read as
    // one, with the designer and the store unchanged.
    QCoro::Task<bool> importFromPptx(QString path);

private:
    // Takes a snapshot; inside a gesture only once. Its own state change.
    void _pushUndoState(bool partOfGesture = false);
    CertificateTemplate _touched(CertificateTemplate tmpl) const;
    QDateTime _now() const;
    QString _newElementId() const;
    int _nextZIndex() const;
    void _markClean() { m_baseline = state().template_; }
    QCoro::Task<void> _recordExport(CertificatePdfResult result, CertificateTemplate tmpl, CertificateExportMode mode);

    ProviderScope& m_scope;
    CertificateStorageService m_storage;
    std::shared_ptr<CertificatePdfService> m_runService; // the running export's own, else null
    bool m_runCancelled = false;
    bool m_gestureOpen = false;
    bool m_gestureSnapshotTaken = false;
    QString m_typingKey; // the field of the open typing burst, else empty
    CertificateTemplate m_baseline; // the design as last opened, made or saved
};

CertificateNotifier& certificateProvider(ProviderScope& scope);

} // namespace vorda
