#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace vorda {

// A short message at the bottom of the window that holds `context`, gone
// after a few seconds. The text is shown as plain text.
void showNotice(QWidget* context, const QString& text, int durationMs = 4000);
// The same on a background of the caller's colour (success green, error red).
void showNotice(QWidget* context, const QString& text, const QColor& background, int durationMs = 4000);

} // namespace vorda
