#include "core/widgets/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace vorda {

namespace {

QPointer<WheelGuard>& installed()
{
    static QPointer<WheelGuard> guard;
    return guard;
}

// A synthesized wheel event is not passed on to the parents by Qt, so it is
// handed to the nearest scrolling area by hand.
void forwardToPage(QWidget* control, const QWheelEvent& event)
{
    for (QWidget* w = control->parentWidget(); w; w = w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        if (!area)
            continue;
        QWidget* viewport = area->viewport();
        const QPointF at = viewport->mapFromGlobal(event.globalPosition());
        QWheelEvent copy(at, event.globalPosition(), event.pixelDelta(), event.angleDelta(), event.buttons(),
                         event.modifiers(), event.phase(), event.inverted(), event.source(), event.pointingDevice());
        QCoreApplication::sendEvent(viewport, &copy);
        return;
    }
}

// Set while the control holds a focus the user gave it.
constexpr const char* kChosenProperty = "vordaFocusChosen";

// Only a click, Tab or a shortcut counts: the focus Qt hands to the first
// control when a window opens is nobody's choice. A popup or another window
// taking the focus for a while leaves the choice as it was.
void noteFocus(QWidget* control, const QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    if (event->type() == QEvent::FocusIn) {
        if (reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
            || reason == Qt::ShortcutFocusReason)
            control->setProperty(kChosenProperty, true);
    } else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
        control->setProperty(kChosenProperty, false);
    }
}

} // namespace

void WheelGuard::install()
{
    if (installed() || !qApp)
        return;
    auto* guard = new WheelGuard(qApp);
    qApp->installEventFilter(guard);
    installed() = guard;
}

bool WheelGuard::isValueControl(const QWidget* widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    return qobject_cast<const QAbstractSlider*>(widget) && !qobject_cast<const QScrollBar*>(widget);
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Wheel && type != QEvent::Polish && type != QEvent::FocusIn && type != QEvent::FocusOut
        && type != QEvent::MouseButtonPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    if (type == QEvent::MouseButtonPress) {
        // A click on a control that already holds Qt's own focus sends no focus
        // event, yet it is the user's choice all the same.
        QWidget* control = isValueControl(widget) ? widget : widget->parentWidget();
        if (isValueControl(control))
            control->setProperty(kChosenProperty, true);
        return false;
    }
    if (type == QEvent::FocusIn || type == QEvent::FocusOut) {
        // An editable drop-down's line edit takes the focus for it.
        QWidget* control = isValueControl(widget) ? widget : widget->parentWidget();
        if (isValueControl(control))
            noteFocus(control, static_cast<QFocusEvent*>(event));
        return false;
    }
    if (!isValueControl(widget))
        return false;
    // Qt gives wheel focus before any filter sees the event.
    if ((widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
    if (type == QEvent::Polish || (widget->hasFocus() && widget->property(kChosenProperty).toBool()))
        return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (!wheel->spontaneous())
        forwardToPage(widget, *wheel);
    // Ignored and filtered: a real event goes on to the parents, the control never sees it.
    wheel->ignore();
    return true;
}

} // namespace vorda
