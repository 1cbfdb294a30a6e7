/*
 * Pins a bar to the bottom centre of its parent, once at the call and again after each resize of
 * the parent, through an event filter that the bar owns.
 */
#include "core/widgets/bottom_bar.h"

#include <QEvent>
#include <QWidget>

namespace vorda {

namespace {

// Lives as a child of the bar, so the window stops being watched with it.
class BottomPlacer final : public QObject {
public:
    BottomPlacer(QWidget* bar, int minWidth)
        : QObject(bar)
        , m_bar(bar)
        , m_minWidth(minWidth)
    {
    }

    void place()
    {
        auto* window = m_bar->parentWidget();
        // minWidth wins over the other two bounds: a window 500 wide allows 452, but a minWidth of
        // 480 keeps the bar at 480.
        m_bar->setFixedWidth(qMax(m_minWidth, qMin(640, window->width() - 48)));
        // The height has to be settled before the move, which measures up from the window's bottom
        // edge.
        m_bar->adjustSize();
        m_bar->move((window->width() - m_bar->width()) / 2, window->height() - m_bar->height() - 24);
        m_bar->raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_bar->parent() && event->type() == QEvent::Resize)
            place();
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_bar;
    int m_minWidth;
};

} // namespace

void keepAtWindowBottom(QWidget* bar, int minWidth)
{
    auto* placer = new BottomPlacer(bar, minWidth);
    bar->parentWidget()->installEventFilter(placer);
    placer->place();
}

} // namespace vorda
