#pragma once

#include <optional>

#include <Qt>

#include "features/certificate/models/certificate_element.h"

namespace vorda {

struct CertificateDesignerState;

// What one key press in the designer does, decided without a window.
struct CertificateDesignerKeyDecision {
    enum class Action { ignore, leaveField, deleteElement, undo, redo, duplicate, saveDialog, save, clearSelection, move };
    Action action = Action::ignore;
    std::optional<CertificateElement> moved; // for move: the element after the step

    bool handled() const { return action != Action::ignore; }
};

// The designer's key rules in their order. Repeats of a held key are ignored,
// so a held arrow moves once.
CertificateDesignerKeyDecision decideCertificateDesignerKey(int key, Qt::KeyboardModifiers modifiers, bool isAutoRepeat,
                                                            bool isTyping, const CertificateDesignerState& state);

} // namespace vorda
