/*
 * Maps one key press and the current designer state to a single action, without touching any
 * widget or changing the state. The checks run from most to least restrictive: repeats, then
 * typing, then shortcuts, then arrow moves of an unlocked selection. The first match wins, so the
 * order of the tests is part of the behaviour. The caller carries out the action, and for a move
 * it receives a finished copy of the element.
 */
#include "features/certificate/presentation/certificate_designer_keys.h"

#include "features/certificate/presentation/widgets/designer/certificate_canvas_geometry.h"
#include "features/certificate/providers/certificate_state.h"

namespace vorda {

CertificateDesignerKeyDecision decideCertificateDesignerKey(int key, Qt::KeyboardModifiers modifiers, bool isAutoRepeat,
                                                            bool isTyping, const CertificateDesignerState& state)
{
    using Action = CertificateDesignerKeyDecision::Action;
    if (isAutoRepeat)
        return {};
    // This must precede the shortcuts: while a field is being edited, Delete, Ctrl+Z and the
    // arrows belong to the field, and Escape alone is taken.
    if (isTyping)
        return {key == Qt::Key_Escape ? Action::leaveField : Action::ignore, std::nullopt};
    const std::optional<CertificateElement> selected = state.selectedElement();
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    // The caller dereferences the selected id for this action, so it is given only with a
    // selection. Without one, Delete falls through to the ignore result below.
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && selected)
        return {Action::deleteElement, std::nullopt};
    if (ctrl && key == Qt::Key_Z && !shift)
        return {Action::undo, std::nullopt};
    if (ctrl && ((key == Qt::Key_Z && shift) || key == Qt::Key_Y))
        return {Action::redo, std::nullopt};
    if (ctrl && key == Qt::Key_D && selected)
        return {Action::duplicate, std::nullopt};
    if (ctrl && key == Qt::Key_S)
        return {state.shouldShowSaveDialog() ? Action::saveDialog : Action::save, std::nullopt};
    if (key == Qt::Key_Escape)
        return {Action::clearSelection, std::nullopt};
    // The lock matters only from here on, for the arrows; the actions above are decided without
    // it.
    if (!selected || selected->isLocked)
        return {};
    // Steps are in millimetres, like the page size. On a page 297 wide, an element 100 wide may
    // have x from 0 to 197, so Shift+Right at 195 aims for 200 and ends at 197.
    const double step = shift ? 5 : 1;
    const double pageW = state.template_.pageConfig.widthMm();
    const double pageH = state.template_.pageConfig.heightMm();
    const CertificateElement& e = *selected;
    // An element larger than the page has no valid range: it is pinned at 0.
    const auto x = [&](double value) {
        return e.copyWith({.x = certificate_canvas::clampRange(value, 0, pageW - e.width)});
    };
    const auto y = [&](double value) {
        return e.copyWith({.y = certificate_canvas::clampRange(value, 0, pageH - e.height)});
    };
    // An arrow at the page edge still gives a move, so the key counts as handled even though the
    // position stays the same.
    switch (key) {
    case Qt::Key_Left:
        return {Action::move, x(e.x - step)};
    case Qt::Key_Right:
        return {Action::move, x(e.x + step)};
    case Qt::Key_Up:
        return {Action::move, y(e.y - step)};
    case Qt::Key_Down:
        return {Action::move, y(e.y + step)};
    default:
        return {};
    }
}

} // namespace vorda
