#pragma once

#include <functional>

class QDialog;
class QWidget;

namespace vorda {

class ProviderScope;

// Asked when the main window closes. False when the certificate design has
// no unsaved changes (the window may close). Otherwise opens the prompt
// "certificateClosePrompt" over `window` and gives true: saving (under the
// design's own name when it has never been saved) or discarding then calls
// `closeNow`; cancelling, or a save that fails, keeps the window open.
bool promptForUnsavedCertificate(ProviderScope& scope, QWidget* window, std::function<void()> closeNow);

} // namespace vorda
