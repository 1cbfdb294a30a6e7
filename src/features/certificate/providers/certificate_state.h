#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "core/providers/workspace_files_provider.h"
#include "features/certificate/models/certificate_export_config.h"
#include "features/certificate/models/certificate_row_values.h"
#include "features/certificate/models/certificate_template.h"
#include "features/certificate/services/certificate_pdf_service.h"

namespace vorda {

// Variable name to column name, in the order the mappings were made.
using CertificateVariableMappings = CertificateRowValues;

// The one state of the certificate page, designer and generator alike.
struct CertificateDesignerState {
    static constexpr int kMaxUndoSteps = 25;
    static constexpr double kMinZoom = 0.4;
    static constexpr double kMaxZoom = 2.5;
    static constexpr int kMaxHeaderRow = 100;

    CertificateTemplate template_; // "template" is a keyword
    std::optional<QString> selectedElementId;
    double zoomLevel = 1.0;
    bool showGrid = true;
    QList<CertificateTemplate> undoStack; // oldest first
    QList<CertificateTemplate> redoStack; // most recently undone last
    QList<CertificateTemplate> savedTemplates;
    bool isLoading = false;
    int activeTab = 0; // 0 designer, 1 generator
    std::optional<SheetReference> selectedSheetRef;
    int headerRow = 1;
    CertificateVariableMappings variableMappings;
    int previewRowIndex = 0;
    CertificateExportConfig exportConfig;
    bool isExporting = false;
    double exportProgress = 0;
    QString exportStatusMessage;
    std::optional<CertificatePdfResult> exportResult;
    bool isPreset = true;
    bool showLayersPanel = true;
    bool showPropertiesPanel = true;

    struct Changes {
        std::optional<CertificateTemplate> template_ = std::nullopt;
        std::optional<QString> selectedElementId = std::nullopt;
        bool clearSelectedElement = false;
        std::optional<double> zoomLevel = std::nullopt;
        std::optional<bool> showGrid = std::nullopt;
        std::optional<QList<CertificateTemplate>> undoStack = std::nullopt;
        std::optional<QList<CertificateTemplate>> redoStack = std::nullopt;
        std::optional<QList<CertificateTemplate>> savedTemplates = std::nullopt;
        std::optional<bool> isLoading = std::nullopt;
        std::optional<int> activeTab = std::nullopt;
        std::optional<SheetReference> selectedSheetRef = std::nullopt;
        bool clearSelectedSheet = false;
        std::optional<int> headerRow = std::nullopt;
        std::optional<CertificateVariableMappings> variableMappings = std::nullopt;
        std::optional<int> previewRowIndex = std::nullopt;
        std::optional<CertificateExportConfig> exportConfig = std::nullopt;
        std::optional<bool> isExporting = std::nullopt;
        std::optional<double> exportProgress = std::nullopt;
        std::optional<QString> exportStatusMessage = std::nullopt;
        std::optional<CertificatePdfResult> exportResult = std::nullopt;
        bool clearExportResult = false;
        std::optional<bool> isPreset = std::nullopt;
        std::optional<bool> showLayersPanel = std::nullopt;
        std::optional<bool> showPropertiesPanel = std::nullopt;
    };
    // The three clear flags win over a given value of their field.
    CertificateDesignerState copyWith(Changes changes) const;

    // A fresh first preset, its first element selected, everything else at rest.
    static CertificateDesignerState initial();

    // None when nothing is selected or no element has the selected id.
    std::optional<CertificateElement> selectedElement() const;
    bool isSavedTemplate() const;
    bool shouldShowSaveDialog() const { return isPreset || !isSavedTemplate(); }
    bool canUndo() const { return !undoStack.isEmpty(); }
    bool canRedo() const { return !redoStack.isEmpty(); }
};

} // namespace vorda
