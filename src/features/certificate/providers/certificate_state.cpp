/*
 * Builds and queries the certificate page's state as plain values. copyWith takes the current
 * state and a set of optional changes and returns a new state, while the one it is called on stays
 * as it was. initial gives the starting state from the first preset, and the two queries relate
 * the current template to the selected id and to the saved list.
 */
#include "features/certificate/providers/certificate_state.h"

#include <algorithm>
#include <utility>

#include "features/certificate/models/certificate_preset.h"

namespace vorda {

// Starts from a full copy and overwrites just the fields whose optional holds a value, so an empty
// Changes gives an equal state. Changes comes by value, which is why its lists and templates can
// be moved out.
CertificateDesignerState CertificateDesignerState::copyWith(Changes changes) const
{
    CertificateDesignerState next = *this;
    if (changes.template_)
        next.template_ = std::move(*changes.template_);
    // An empty optional already means "leave as it is", so deselecting needs a flag of its own.
    if (changes.clearSelectedElement)
        next.selectedElementId.reset();
    else if (changes.selectedElementId)
        next.selectedElementId = std::move(changes.selectedElementId);
    if (changes.zoomLevel)
        next.zoomLevel = *changes.zoomLevel;
    if (changes.showGrid)
        next.showGrid = *changes.showGrid;
    if (changes.undoStack)
        next.undoStack = std::move(*changes.undoStack);
    if (changes.redoStack)
        next.redoStack = std::move(*changes.redoStack);
    if (changes.savedTemplates)
        next.savedTemplates = std::move(*changes.savedTemplates);
    if (changes.isLoading)
        next.isLoading = *changes.isLoading;
    if (changes.activeTab)
        next.activeTab = *changes.activeTab;
    if (changes.clearSelectedSheet)
        next.selectedSheetRef.reset();
    else if (changes.selectedSheetRef)
        next.selectedSheetRef = std::move(changes.selectedSheetRef);
    if (changes.headerRow)
        next.headerRow = *changes.headerRow;
    if (changes.variableMappings)
        next.variableMappings = std::move(*changes.variableMappings);
    if (changes.previewRowIndex)
        next.previewRowIndex = *changes.previewRowIndex;
    if (changes.exportConfig)
        next.exportConfig = std::move(*changes.exportConfig);
    if (changes.isExporting)
        next.isExporting = *changes.isExporting;
    if (changes.exportProgress)
        next.exportProgress = *changes.exportProgress;
    if (changes.exportStatusMessage)
        next.exportStatusMessage = std::move(*changes.exportStatusMessage);
    if (changes.clearExportResult)
        next.exportResult.reset();
    else if (changes.exportResult)
        next.exportResult = std::move(changes.exportResult);
    if (changes.isPreset)
        next.isPreset = *changes.isPreset;
    if (changes.showLayersPanel)
        next.showLayersPanel = *changes.showLayersPanel;
    if (changes.showPropertiesPanel)
        next.showPropertiesPanel = *changes.showPropertiesPanel;
    return next;
}

CertificateDesignerState CertificateDesignerState::initial()
{
    CertificateDesignerState state;
    // first() needs a non-empty list, so at least one preset must exist.
    state.template_ = CertificatePreset::presets().first().builder();
    if (!state.template_.elements.isEmpty())
        state.selectedElementId = state.template_.elements.first().id;
    return state;
}

// Gives a copy: editing it does not touch template_.
std::optional<CertificateElement> CertificateDesignerState::selectedElement() const
{
    if (!selectedElementId)
        return std::nullopt;
    for (const auto& element : template_.elements) {
        if (element.id == *selectedElementId)
            return element;
    }
    return std::nullopt;
}

// Compares ids alone, so a template edited after saving still counts as saved.
bool CertificateDesignerState::isSavedTemplate() const
{
    return std::any_of(savedTemplates.begin(), savedTemplates.end(),
                       [this](const CertificateTemplate& saved) { return saved.id == template_.id; });
}

} // namespace vorda
