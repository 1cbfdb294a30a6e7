#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QGraphicsItem>
#include <QGraphicsView>
#include <QHash>
#include <QPointer>
#include <QSet>

#include "core/widgets/hidden_page_refresh.h"
#include "features/certificate/models/certificate_row_values.h"
#include "features/certificate/models/certificate_template.h"
#include "features/certificate/presentation/widgets/designer/certificate_canvas_geometry.h"
#include "features/certificate/presentation/widgets/designer/certificate_element_content.h"

class QMenu;

namespace vorda {

class CertificateNotifier;
struct CertificateDesignerState;

// The page's 10 mm grid and centre dot.
class _GridPainter {
public:
    explicit _GridPainter(double scale = 1)
        : scale(scale)
    {
    }
    void paint(QPainter& painter, const QSizeF& pagePx) const;
    bool shouldRepaint(const _GridPainter& previous) const { return previous.scale != scale; }

    double scale;
};

class CertificateResizeHandleItem;

// Shares one viewport paint among the items that must draw anew. Once the
// turn's drawing time is spent an item shows its outline and draws on a
// later turn, so the first paint of thousands of elements never holds the
// window; a design small enough draws whole at once.
class _PaintBudget {
public:
    static constexpr double kTurnMs = 15;
    static constexpr qsizetype kSplitAbove = 50;

    void setLimits(double turnMs, qsizetype splitAbove)
    {
        m_turnMs = turnMs;
        m_splitAbove = splitAbove;
    }
    qsizetype splitAbove() const { return m_splitAbove; }
    void startTurn(qsizetype itemCount);
    void endTurn() { m_inTurn = false; }
    // Whether one more item may draw now; the first of a turn always may.
    bool allows();
    void spend(qint64 nsecs) { m_spentNs += nsecs; }
    void defer(const QString& id) { m_deferred.insert(id); }
    QSet<QString> takeDeferred() { return std::exchange(m_deferred, {}); }
    bool hasDeferred() const { return !m_deferred.isEmpty(); }
    int drawn() const { return m_drawn; }

private:
    double m_turnMs = kTurnMs;
    qsizetype m_splitAbove = kSplitAbove;
    bool m_inTurn = false;
    bool m_splits = false;
    int m_drawn = 0;
    qint64 m_spentNs = 0; // by the items' own drawing: blits of kept pixels are not counted
    QSet<QString> m_deferred;
};

// The frame of one element on the canvas: its content, the selection frame
// and, when unlocked and selected, the four corner handles. Pointer input
// reaches it through the canvas, which calls the callbacks.
class CertificateElementWidget final : public QGraphicsItem {
public:
    enum { Type = UserType + 1 };

    CertificateElementWidget();

    CertificateElement element;
    bool isSelected = false;
    double scale = 1;
    std::optional<CertificateRowValues> rowData;
    std::optional<QString> excelDirectory;
    std::function<void()> onSelect;
    std::function<void(double, double)> onDrag;
    std::function<void(double, double, double, double)> onResize;
    std::function<void(QPoint)> onContextMenu;
    _PaintBudget* budget = nullptr; // the canvas's, when on one

    // Takes the new values; repaints only when something shown changed.
    void setFrame(const CertificateElement& element, bool selected, double scale,
                  const std::optional<CertificateRowValues>& row, const std::optional<QString>& excelDirectory);
    QSizeF framePx() const { return m_size; }
    CertificateElementDisplay display() const;
    // Empty until the element is first selected.
    QList<CertificateResizeHandleItem*> handles() const { return m_handles; }
    // An item of a large design waits, showing its outline and keeping no
    // pixels, until the canvas gives it a turn to draw.
    bool isWaiting() const { return m_waiting; }
    void setWaiting(bool waiting);

    static std::optional<QString> _lookupValue(const CertificateRowValues& row, const QString& name);

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    CertificateResizeHandleItem* _buildResizeHandle(certificate_canvas::ResizeHandle corner,
                                                    std::function<void(double, double)> report,
                                                    bool isPrimary = false);
    void _placeHandles();
    void _buildHandles();

    CacheMode _cacheModeFor(const CertificateElement& e) const;

    QSizeF m_size;
    QList<CertificateResizeHandleItem*> m_handles;
    bool m_waiting = false;
};

// One corner handle: a square of the handle side with a 4 px margin that
// also takes the pointer.
class CertificateResizeHandleItem final : public QGraphicsItem {
public:
    enum { Type = UserType + 2 };

    CertificateResizeHandleItem(certificate_canvas::ResizeHandle corner, bool isPrimary, QGraphicsItem* parent);

    certificate_canvas::ResizeHandle corner;
    bool isPrimary;
    double side = 8;
    std::function<void(double, double)> report; // movement in pixels
    void setSide(double value);

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
};

// The design canvas: the page at s = fit scale × zoom inside a view with its
// own magnification, one item per element id updated in place.
class CertificateCanvas final : public QGraphicsView {
    Q_OBJECT
public:
    static constexpr double kViewMarginPx = 32;

    CertificateCanvas(CertificateNotifier& notifier, std::optional<CertificateRowValues> rowData = std::nullopt,
                      QWidget* parent = nullptr);
    ~CertificateCanvas() override;

    std::optional<CertificateRowValues> rowData;
    void setRowData(std::optional<CertificateRowValues> row);

    double fitScale() const { return m_fitScale; }
    double scale() const { return m_scale; }
    double magnification() const { return m_magnification; }
    void setMagnification(double value);

    CertificateElementWidget* elementItem(const QString& id) const { return m_items.value(id); }
    QList<CertificateElementWidget*> elementItems() const;
    QGraphicsItem* pageItem() const { return m_page; }
    // Whether items left out of a paint still wait for their turn to draw.
    bool hasDeferredDraws() const
    {
        return m_deferredPending || m_awaitingPaint || !m_waiting.isEmpty() || m_budget.hasDeferred();
    }
    // The time one paint gives the items drawing anew, and the item count from
    // which it applies (tests make it small to see the later turns).
    void _setDrawBudget(double turnMs, qsizetype splitAbove) { m_budget.setLimits(turnMs, splitAbove); }
    // The scene point of a page position in millimetres, in viewport pixels.
    QPoint viewportPointForMm(double xMm, double yMm) const;

    // Opens the menu of an element at a global position; returns it (it
    // deletes itself when closed).
    QMenu* _showElementContextMenu(const CertificateElement& element, const QPoint& globalPos);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    enum class PressOn { nothing, page, element, handle };
    struct Press {
        PressOn on = PressOn::nothing;
        QString id;
        certificate_canvas::ResizeHandle corner = certificate_canvas::ResizeHandle::bottomRight;
        bool pans = false;
        QPoint startViewPos;
        QPoint lastViewPos;
        QPointF lastScenePos;
        bool moved = false;
        bool gestureOpen = false;
    };

    void _render();
    void _drawWaitingBatch();
    void _updateScale();
    double _pageWidthMm() const;
    double _pageHeightMm() const;
    std::optional<CertificateElement> _currentElement(const QString& id) const;
    void _drag(const QString& id, double dxMm, double dyMm);
    void _resize(const QString& id, const certificate_canvas::ResizeDelta& delta);
    void _endPress();

    CertificateNotifier& m_notifier;
    QGraphicsScene* m_scene = nullptr;
    QGraphicsItem* m_shadow = nullptr;
    QGraphicsItem* m_page = nullptr;
    QGraphicsItem* m_border = nullptr;
    QHash<QString, CertificateElementWidget*> m_items;
    _PaintBudget m_budget;
    QSet<QString> m_waiting; // left out of a paint, not asked to draw yet
    int m_lastDrawn = 0;
    bool m_deferredPending = false;
    bool m_awaitingPaint = false;
    HiddenPageRefresh m_refresh; // edits met while hidden wait for the show
    double m_fitScale = certificate_canvas::kMinFitScale;
    double m_scale = certificate_canvas::kMinFitScale;
    double m_magnification = 1;
    Press m_press;
};

} // namespace vorda
