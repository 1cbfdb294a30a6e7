#pragma once

class QWidget;

namespace vorda {

// Keeps `bar` centred at the bottom of its parent window as the window
// resizes, from `minWidth` up to 640 pixels wide. Call it once the bar's
// contents are in place.
void keepAtWindowBottom(QWidget* bar, int minWidth);

} // namespace vorda
