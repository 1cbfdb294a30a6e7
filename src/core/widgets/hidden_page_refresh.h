#pragma once

#include <QWidget>

#include <utility>

// A page behind another one in a shown window need not rebuild its widgets on
// every outside change: it notes that it is out of date and rebuilds once when
// it is shown. A page whose window is not shown (built, not yet on screen)
// still rebuilds at once, so it is right whenever it is looked at.
class HiddenPageRefresh {
public:
    // True when `page` should rebuild now; otherwise marks it out of date.
    bool dueNow(const QWidget* page)
    {
        if (page->isVisible() || !page->window()->isVisible())
            return true;
        m_stale = true;
        return false;
    }

    // True once after a rebuild was skipped; call from the page's showEvent.
    bool takeStale() { return std::exchange(m_stale, false); }

private:
    bool m_stale = false;
};
