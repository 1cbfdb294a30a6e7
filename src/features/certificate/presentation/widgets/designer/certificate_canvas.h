#pragma once

#include <functional>
#include <optional>

#include <QGraphicsItem>
#include <QGraphicsView>
#include <QHash>
#include <QPointer>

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

    // Takes the new values; repaints only when something shown changed.
    void setFrame(const CertificateElement& element, bool selected, double scale,
                  const std::optional<CertificateRowValues>& row, const std::optional<QString>& excelDirectory);
    QSizeF framePx() const { return m_size; }
    CertificateElementDisplay display() const;
    // Empty until the element is first selected.
    QList<CertificateResizeHandleItem*> handles() const { return m_handles; }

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

    QSizeF m_size;
    QList<CertificateResizeHandleItem*> m_handles;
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
    double m_fitScale = certificate_canvas::kMinFitScale;
    double m_scale = certificate_canvas::kMinFitScale;
    double m_magnification = 1;
    Press m_press;
};

} // namespace vorda
