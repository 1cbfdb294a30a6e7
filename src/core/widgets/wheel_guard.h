#pragma once

#include <QObject>

class QWidget;

namespace vorda {

// Scrolling a long page must never change a setting: a wheel over a value
// control (drop-down, spin box, slider) that has no keyboard focus goes on to
// the page around it. A control the user focused by click, Tab or shortcut
// keeps its wheel behaviour; such controls never take focus by the wheel, and
// the focus a window hands its first control on opening does not count.
class WheelGuard final : public QObject {
    Q_OBJECT
public:
    // Installs the one guard on the running application; later calls do nothing.
    static void install();
    // Drop-downs, spin boxes and sliders other than scroll bars.
    static bool isValueControl(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace vorda
