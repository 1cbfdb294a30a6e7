/*
 * Shows a certificate page in a scrollable view and turns mouse input into edits of its elements.
 * The notifier holds the design: _render reads its state, sets the scale in page pixels per
 * millimetre and updates one scene item per element id. Presses and drags go the other way,
 * through the item callbacks back to the notifier, whose stateChanged signal leads to the next
 * _render. The view's magnification is a separate transform on top of that scale and never touches
 * the design. In large designs a paint budget shared by the items lets one paint draw only part of
 * them, and timed batches draw the rest. A drag opens a gesture on the notifier, which _endPress
 * or the destructor must close.
 */
#include "features/certificate/presentation/widgets/designer/certificate_canvas.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScrollBar>
#include <QSet>
#include <QStyleOptionGraphicsItem>
#include <QTimer>
#include <QWheelEvent>

#include "features/certificate/models/certificate_placeholders.h"
#include "features/certificate/providers/certificate_provider.h"

namespace vorda {

namespace cc = certificate_canvas;

namespace {

const QColor kAccent(0x10, 0x7C, 0x41);
// Converts wheel notches to the pixel unit that touchpads report, so both can feed the same
// magnification step.
constexpr double kWheelPxPerNotch = 50;
// QPixmapCache counts its limit in KiB, so this is 98304 KiB, or 96 MiB.
constexpr int kPixmapCacheKiB = 96 * 1024;

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// Background colour, background picture (cover) and grid of the page; it
// clips the elements at the page edge.
class PageItem final : public QGraphicsItem {
public:
    // The elements are child items, so this flag cuts them off at the page edge when drawn. Hit
    // testing on a press repeats the check by hand.
    PageItem() { setFlag(ItemClipsChildrenToShape); }

    QSizeF size;
    void setSize(const QSizeF& value)
    {
        if (value == size)
            return;
        // Must run before size changes, because boundingRect reads size and the scene has to drop
        // the item from its old area first. Nothing here repaints for a changed colour, picture or
        // grid; _render calls update for that.
        prepareGeometryChange();
        size = value;
    }
    QColor background = Qt::white;
    std::optional<QByteArray> pictureBytes;
    std::optional<QString> picturePath;
    bool showGrid = true;
    _GridPainter grid;

    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), size); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const QRectF page = boundingRect();
        painter->fillRect(page, background);
        // The file is looked up on every drawing, as it may come and go.
        const QImage picture = certificateCanvasPicture(pictureBytes, picturePath);
        // A null picture leaves the plain background colour.
        if (!picture.isNull())
            paintCertificatePicture(*painter, picture, page, CertificateBoxFit::cover);
        // Drawn after the picture so that it stays visible on it. The elements are children and
        // therefore still paint over the grid.
        if (showGrid)
            grid.paint(*painter, size);
    }
};

// The page's 1 px border, above the elements.
class BorderItem final : public QGraphicsItem {
public:
    explicit BorderItem(QGraphicsItem* parent)
        : QGraphicsItem(parent)
    {
        setAcceptedMouseButtons(Qt::NoButton);
        // Elements use their index in the paint order as z value, so this stays above any
        // realistic number of them.
        setZValue(1e9);
    }
    QSizeF size;
    void setSize(const QSizeF& value)
    {
        if (value == size)
            return;
        prepareGeometryChange();
        size = value;
    }
    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), size); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        painter->setPen(QPen(withAlpha(QColor(0x80, 0x80, 0x80), 0.30), 1));
        painter->setBrush(Qt::NoBrush);
        // A pen is centred on its path, so half a pixel of inset keeps the line inside the page,
        // which clips its children. For a 100 px page the path runs from 0.5 to 99.5 and the line
        // covers 0 to 100.
        painter->drawRect(boundingRect().adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// The drop shadow, drawn once per page size into a pixmap: a graphics effect
// on the page would render the whole page again on every drag step.
class ShadowItem final : public QGraphicsItem {
public:
    static constexpr int kBlur = 24;
    static constexpr int kSpread = 2;
    static constexpr int kOffsetY = 10;

    ShadowItem()
    {
        setAcceptedMouseButtons(Qt::NoButton);
        // The page is also a top-level item and keeps the default z of 0, so the shadow lies
        // beneath it.
        setZValue(-1);
    }
    void setPageSize(const QSizeF& size)
    {
        if (size == m_size)
            return;
        prepareGeometryChange();
        m_size = size;
        const int pad = kBlur + kSpread;
        // The image holds the page plus 26 px on each side: a 400 x 300 page gives 452 x 352.
        // Fractional page sizes are rounded up so that the outer rings are not cut off.
        QImage image(QSize(int(std::ceil(size.width())) + 2 * pad, int(std::ceil(size.height())) + 2 * pad),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Stacked rings of falling alpha stand in for a Gaussian blur.
        for (int i = kBlur; i >= 0; --i) {
            // Runs from 0 for the outermost ring to 1 for the one nearest the page.
            const double t = 1.0 - double(i) / kBlur;
            // The rings are filled and overlap, so their alphas add up towards the page. The
            // innermost gives 255 * 0.18 / 6 = 7.65, rounded to 8; at i = 12 it is 2; from i = 18
            // outwards it rounds to 0, so the visible shadow starts about 19 px from the page
            // edge.
            p.setBrush(QColor(0, 0, 0, int(std::lround(255 * 0.18 * t * t / (kBlur / 4.0)))));
            // At most 2 + 24 = 26, equal to pad, so the largest ring starts exactly at the image's
            // corner.
            const double grow = kSpread + i;
            p.drawRoundedRect(QRectF(pad - grow, pad - grow, size.width() + 2 * grow, size.height() + 2 * grow),
                              grow, grow);
        }
        p.end();
        m_pixmap = QPixmap::fromImage(image);
    }
    QRectF boundingRect() const override
    {
        const int pad = kBlur + kSpread;
        // The downward offset is applied here and not in the pixmap. paint draws at this
        // rectangle's top left, (-26, -16), so bounds and picture stay aligned.
        return QRectF(-pad, -pad + kOffsetY, m_size.width() + 2 * pad, m_size.height() + 2 * pad);
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        painter->drawPixmap(boundingRect().topLeft(), m_pixmap);
    }

private:
    QSizeF m_size;
    QPixmap m_pixmap;
};

// The pixmap has 32 device pixels at a ratio of 2, so the draw callbacks work in a 16 x 16
// coordinate space.
QIcon menuIcon(const std::function<void(QPainter&)>& draw)
{
    QPixmap pixmap(32, 32);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return QIcon(pixmap);
}

QIcon lineIcon(const QColor& color, const std::function<void(QPainterPath&)>& shape)
{
    return menuIcon([&](QPainter& p) {
        QPainterPath path;
        shape(path);
        p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    });
}

QIcon padlockIcon(const QColor& color, bool open)
{
    return lineIcon(color, [open](QPainterPath& path) {
        path.addRoundedRect(QRectF(3, 7, 10, 7), 1.5, 1.5);
        path.moveTo(5, 7);
        path.lineTo(5, 5);
        // Qt counts angles counterclockwise, so the negative sweep goes from the left point (5, 5)
        // over the top to (11, 5). The closed lock then runs down to the body at (11, 7); the open
        // one leaves that leg short.
        path.arcTo(QRectF(5, 2, 6, 6), 180, -180);
        if (!open)
            path.lineTo(11, 7);
    });
}

} // namespace

// ---- grid ----

void _GridPainter::paint(QPainter& painter, const QSizeF& pagePx) const
{
    painter.save();
    // Thin straight lines would blur with antialiasing. It comes back on below for the round
    // centre mark, and restore returns the caller's own settings.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(withAlpha(QColor(0x80, 0x80, 0x80), 0.12), 0.6));
    for (const double x : cc::gridLinePositions(pagePx.width(), scale))
        painter.drawLine(QPointF(x, 0), QPointF(x, pagePx.height()));
    for (const double y : cc::gridLinePositions(pagePx.height(), scale))
        painter.drawLine(QPointF(0, y), QPointF(pagePx.width(), y));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(QColor(0x60, 0x7D, 0x8B), 0.25));
    painter.drawEllipse(QPointF(pagePx.width() / 2, pagePx.height() / 2), 3, 3);
    painter.restore();
}

// ---- element frame ----

CertificateElementWidget::CertificateElementWidget()
{
    // Moving an item keeps its cached pixels; only a content change repaints.
    setCacheMode(DeviceCoordinateCache);
}

// Each handle reports its movement in page pixels. Dividing by scale gives millimetres, 8 px at
// scale 4 being 2 mm, and resizeDelta turns the corner's movement into changes of position and
// size. The lambdas read scale when called, so the handles need no rebuilding after a zoom.
void CertificateElementWidget::_buildHandles()
{
    using H = cc::ResizeHandle;
    m_handles = {
        _buildResizeHandle(H::topLeft, [this](double dx, double dy) {
            const cc::ResizeDelta d = cc::resizeDelta(H::topLeft, dx / scale, dy / scale);
            if (onResize)
                onResize(d.dx, d.dy, d.dw, d.dh);
        }),
        _buildResizeHandle(H::topRight, [this](double dx, double dy) {
            const cc::ResizeDelta d = cc::resizeDelta(H::topRight, dx / scale, dy / scale);
            if (onResize)
                onResize(d.dx, d.dy, d.dw, d.dh);
        }),
        _buildResizeHandle(H::bottomLeft, [this](double dx, double dy) {
            const cc::ResizeDelta d = cc::resizeDelta(H::bottomLeft, dx / scale, dy / scale);
            if (onResize)
                onResize(d.dx, d.dy, d.dw, d.dh);
        }),
        _buildResizeHandle(H::bottomRight, [this](double dx, double dy) {
            const cc::ResizeDelta d = cc::resizeDelta(H::bottomRight, dx / scale, dy / scale);
            if (onResize)
                onResize(d.dx, d.dy, d.dw, d.dh);
        }, /*isPrimary=*/true),
    };
}

CertificateResizeHandleItem* CertificateElementWidget::_buildResizeHandle(cc::ResizeHandle corner,
                                                                          std::function<void(double, double)> report,
                                                                          bool isPrimary)
{
    // As a child of this element the handle is deleted with it, moves with it and is clipped with
    // it at the page edge.
    auto* handle = new CertificateResizeHandleItem(corner, isPrimary, this);
    handle->report = std::move(report);
    // Stays hidden until _placeHandles has given it a side length and a position.
    handle->setVisible(false);
    return handle;
}

std::optional<QString> CertificateElementWidget::_lookupValue(const CertificateRowValues& row, const QString& name)
{
    return certificate_placeholders::_lookupValue(row, name);
}

CertificateElementDisplay CertificateElementWidget::display() const
{
    return certificateElementDisplay(element, rowData, excelDirectory);
}

// Brings the item in line with the element and repaints only when something other than its
// position changed. The position is set first, before any early return, so a drag step that only
// moves the element keeps its cached pixels.
void CertificateElementWidget::setFrame(const CertificateElement& next, bool selected, double nextScale,
                                        const std::optional<CertificateRowValues>& row,
                                        const std::optional<QString>& directory)
{
    setPos(next.x * nextScale, next.y * nextScale);
    const QSizeF size(cc::framePx(next.width, nextScale), cc::framePx(next.height, nextScale));
    // Compared in place: copies of thousands of elements on every change cost more than the drag step.
    const bool samePlace = next.x == element.x && next.y == element.y;
    // When the place is unchanged a direct comparison is enough. Otherwise a copy is given the old
    // x and y, so the second comparison tells whether anything besides the position differs.
    bool sameElement = samePlace && next == element;
    if (!samePlace) {
        CertificateElement placed = next;
        placed.x = element.x;
        placed.y = element.y;
        sameElement = placed == element;
    }
    const bool sameContent = sameElement && selected == isSelected && nextScale == scale && row == rowData
        && directory == excelDirectory && size == m_size;
    // The stored element takes the new position even when the content is the same; otherwise the
    // next call would compare against an outdated place.
    if (!samePlace || !sameElement)
        element = next;
    // Pictures named by a path must be looked up whenever drawn (the file may
    // come or go), so those items skip the pixel cache; the decoded picture
    // itself stays cached by path and file time.
    const CacheMode mode = _cacheModeFor(next);
    if (cacheMode() != mode)
        setCacheMode(mode);
    if (sameContent)
        return;
    // The old size must still be in m_size here, because boundingRect is derived from it.
    if (size != m_size)
        prepareGeometryChange();
    m_size = size;
    isSelected = selected;
    scale = nextScale;
    rowData = row;
    excelDirectory = directory;
    // Comes after the assignments because it reads the size, the scale, the selection and the
    // element's lock.
    _placeHandles();
    update();
}

// Waiting items go uncached as well, since their outline is only a placeholder. Both setFrame and
// setWaiting choose the mode through here, so neither undoes the other's choice.
QGraphicsItem::CacheMode CertificateElementWidget::_cacheModeFor(const CertificateElement& e) const
{
    const bool readsFiles = e.imagePath || e.type == CertificateElementType::imageVariable;
    return readsFiles || m_waiting ? NoCache : DeviceCoordinateCache;
}

// Ending the wait restores the cache mode that suits the element and asks for a repaint, which
// then draws the real content if the budget allows it.
void CertificateElementWidget::setWaiting(bool waiting)
{
    if (waiting == m_waiting)
        return;
    m_waiting = waiting;
    setCacheMode(_cacheModeFor(element));
    update();
}

void CertificateElementWidget::_placeHandles()
{
    const double side = cc::handleSidePx(scale);
    // A locked element can be selected but shows no handles, so it cannot be resized by dragging.
    const bool shown = isSelected && !element.isLocked;
    // Made on the first selection: thousands of elements need no idle handles.
    if (m_handles.isEmpty()) {
        if (!shown)
            return;
        _buildHandles();
    }
    for (CertificateResizeHandleItem* handle : std::as_const(m_handles)) {
        handle->setSide(side);
        handle->setVisible(shown);
        const bool right = handle->corner == cc::ResizeHandle::topRight || handle->corner == cc::ResizeHandle::bottomRight;
        const bool bottom = handle->corner == cc::ResizeHandle::bottomLeft || handle->corner == cc::ResizeHandle::bottomRight;
        // Handles lie inside the frame: with a width of 100 and a side of 10 the right ones start
        // at x = 90. They need placing again whenever the size or the scale changes.
        handle->setPos(right ? m_size.width() - side : 0, bottom ? m_size.height() - side : 0);
    }
}

QRectF CertificateElementWidget::boundingRect() const
{
    // The selection outline is 1.5 px wide and centred on the frame's edge, so it reaches 0.75 px
    // outside. The extra pixel keeps moves from leaving traces of it.
    return QRectF(QPointF(0, 0), m_size).adjusted(-1, -1, 1, 1);
}

// Resets the count and the time for one view paint. Designs with no more than m_splitAbove items
// are not split and draw in full.
void _PaintBudget::startTurn(qsizetype itemCount)
{
    m_splits = itemCount > m_splitAbove;
    m_drawn = 0;
    m_spentNs = 0;
    m_inTurn = true;
}

// The first item of a turn is let through whatever it costs, so each turn that needs drawing makes
// progress. After that the time spent so far decides, and one slow item can still overrun the
// limit. Outside a turn there is no limit, so drawing that does not come from paintEvent is
// complete.
bool _PaintBudget::allows()
{
    if (!m_splits || !m_inTurn || m_drawn == 0 || double(m_spentNs) / 1e6 < m_turnMs) {
        ++m_drawn;
        return true;
    }
    return false;
}

void CertificateElementWidget::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // A waiting item is tested first and does not call allows, so it does not count as drawn. Its
    // id goes to the budget, from which paintEvent collects it for a later batch.
    if (budget && (m_waiting || !budget->allows())) {
        budget->defer(element.id);
        painter->save();
        painter->setPen(QPen(withAlpha(element.color(), 0.25), 1));
        painter->setBrush(Qt::NoBrush);
        // This outline may end up in the item's pixel cache, so the real content appears only
        // after the update that _drawWaitingBatch requests.
        painter->drawRect(QRectF(QPointF(0.5, 0.5), m_size - QSizeF(1, 1)));
        painter->restore();
        return;
    }
    QElapsedTimer drawing;
    drawing.start();
    paintCertificateElementContent(*painter, element, display(), m_size, scale);
    if (isSelected) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(kAccent, 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(QPointF(0, 0), m_size));
        painter->restore();
    }
    // Only real drawing is charged to the turn; the placeholder outlines above are not.
    if (budget)
        budget->spend(drawing.nsecsElapsed());
}

// ---- handle ----

CertificateResizeHandleItem::CertificateResizeHandleItem(cc::ResizeHandle corner, bool isPrimary, QGraphicsItem* parent)
    : QGraphicsItem(parent)
    , corner(corner)
    , isPrimary(isPrimary)
{
    setZValue(1);
}

void CertificateResizeHandleItem::setSide(double value)
{
    if (value == side)
        return;
    prepareGeometryChange();
    side = value;
}

QRectF CertificateResizeHandleItem::boundingRect() const
{
    // The margin of 4 px makes room for the shadow, which is shifted down by 1 px, and for half
    // the pen's width.
    return QRectF(-4, -4, side + 8, side + 8);
}

void CertificateResizeHandleItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, side, side);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 64));
    painter->drawRoundedRect(square.translated(0, 1), 2, 2);
    painter->setPen(QPen(kAccent, isPrimary ? 1.5 : 1.2));
    painter->setBrush(isPrimary ? kAccent : QColor(Qt::white));
    painter->drawRoundedRect(square, 2, 2);
    painter->restore();
}

// ---- canvas ----

CertificateCanvas::CertificateCanvas(CertificateNotifier& notifier, std::optional<CertificateRowValues> row,
                                     QWidget* parent)
    : QGraphicsView(parent)
    , rowData(std::move(row))
    , m_notifier(notifier)
{
    setObjectName(QStringLiteral("certificateCanvas"));
    // Items keep their pixels in the shared pixmap cache; a design of
    // thousands of elements outgrows its default 10 MB, and every evicted
    // item would be drawn again on the next paint.
    QPixmapCache::setCacheLimit(std::max(QPixmapCache::cacheLimit(), kPixmapCacheKiB));
    m_scene = new QGraphicsScene(this);
    setScene(m_scene);
    setFrameShape(QFrame::NoFrame);
    setAlignment(Qt::AlignCenter);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // setTransform then keeps the scene point under the cursor in place, so the wheel zooms
    // towards the pointer where there is room to scroll.
    setTransformationAnchor(AnchorUnderMouse);
    setViewportUpdateMode(SmartViewportUpdate);
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundBrush(Qt::NoBrush);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QGraphicsView { background: transparent; }"));

    auto* shadow = new ShadowItem;
    m_shadow = shadow;
    m_scene->addItem(shadow);
    auto* page = new PageItem;
    m_page = page;
    m_scene->addItem(page);
    // The border is a child of the page, and the scene owns the page and the shadow. The raw
    // pointers kept here are therefore valid as long as the scene is.
    m_border = new BorderItem(page);

    connect(&m_notifier, &NotifierBase::stateChanged, this, [this] {
        // A canvas on a hidden page (the generator's preview while designing)
        // follows no edit: it catches up when shown.
        if (m_refresh.dueNow(this))
            _render();
    });
    // Does the first _render, which uses the page, the border and the shadow without checking
    // them, so this must stay behind their creation.
    _updateScale();
}

// A canvas destroyed in the middle of a drag would otherwise leave the notifier's gesture open.
CertificateCanvas::~CertificateCanvas()
{
    if (m_press.gestureOpen)
        m_notifier.endGesture();
}

void CertificateCanvas::setRowData(std::optional<CertificateRowValues> row)
{
    rowData = std::move(row);
    _render();
}

// The order is that of the m_items container and not the paint order.
QList<CertificateElementWidget*> CertificateCanvas::elementItems() const
{
    return m_items.values();
}

double CertificateCanvas::_pageWidthMm() const
{
    return m_notifier.state().template_.pageConfig.widthMm();
}

double CertificateCanvas::_pageHeightMm() const
{
    return m_notifier.state().template_.pageConfig.heightMm();
}

// Changes only the view's transform; the page scale and the item sizes stay as they are. The
// transform is replaced, not multiplied, so the value is absolute.
void CertificateCanvas::setMagnification(double value)
{
    const double next = std::clamp(value, cc::kMinMagnification, cc::kMaxMagnification);
    // std::clamp returns a NaN unchanged, as all its comparisons are false, so the check works
    // after clamping too. The old magnification then stays.
    if (std::isnan(next))
        return;
    m_magnification = next;
    setTransform(QTransform::fromScale(next, next));
}

// Goes from millimetres to page pixels by m_scale and from there through the view's transform, so
// the result includes the current magnification and scrolling.
QPoint CertificateCanvas::viewportPointForMm(double xMm, double yMm) const
{
    return mapFromScene(m_page->mapToScene(QPointF(xMm * m_scale, yMm * m_scale)));
}

void CertificateCanvas::_updateScale()
{
    const QSize available = maximumViewportSize();
    m_fitScale = cc::fitScale(available.width(), available.height(), _pageWidthMm(), _pageHeightMm());
    _render();
}

void CertificateCanvas::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    _updateScale();
}

void CertificateCanvas::showEvent(QShowEvent* event)
{
    QGraphicsView::showEvent(event);
    // True when a state change arrived while the canvas was hidden and its rendering was put off.
    if (m_refresh.takeStale())
        _render();
}

// Makes the scene match the notifier's state and can be called at any time. Items are reused by
// element id, so callbacks, caches and handles survive an edit; only new ids create items and only
// vanished ids delete them.
void CertificateCanvas::_render()
{
    // This pass covers every change so far, so the stale mark is cleared and showEvent does not
    // render again for nothing.
    m_refresh.takeStale();
    const CertificateDesignerState& state = m_notifier.state();
    const CertificateTemplate& tmpl = state.template_;
    const double pageW = tmpl.pageConfig.widthMm();
    const double pageH = tmpl.pageConfig.heightMm();
    // This is the viewport size without regard to visible scroll bars. Using the current viewport
    // size could make the scale change each time a bar appears.
    const QSize available = maximumViewportSize();
    m_fitScale = cc::fitScale(available.width(), available.height(), pageW, pageH);
    // With a fit of 3 px per mm and a zoom level of 1.5 the scale is 4.5, so a page 200 mm wide
    // becomes 900 px.
    m_scale = m_fitScale * state.zoomLevel;
    const QSizeF pagePx(pageW * m_scale, pageH * m_scale);

    auto* page = static_cast<PageItem*>(m_page);
    // Has to be worked out before the assignments below overwrite the page's old values.
    const bool pageChanged = page->size != pagePx || page->background != tmpl.backgroundColor()
        || page->pictureBytes != tmpl.backgroundImageBytes || page->picturePath != tmpl.backgroundImagePath
        || page->showGrid != state.showGrid || page->grid.shouldRepaint(_GridPainter(m_scale));
    page->setSize(pagePx);
    page->background = tmpl.backgroundColor();
    page->pictureBytes = tmpl.backgroundImageBytes;
    page->picturePath = tmpl.backgroundImagePath;
    page->showGrid = state.showGrid;
    page->grid = _GridPainter(m_scale);
    if (pageChanged)
        page->update();
    auto* border = static_cast<BorderItem*>(m_border);
    border->setSize(pagePx);
    static_cast<ShadowItem*>(m_shadow)->setPageSize(pagePx);
    // A fixed scene rectangle keeps an element that hangs over the page edge from enlarging the
    // scrollable area.
    const QRectF sceneBounds = QRectF(QPointF(0, 0), pagePx).adjusted(-kViewMarginPx, -kViewMarginPx, kViewMarginPx,
                                                                     kViewMarginPx);
    if (sceneRect() != sceneBounds)
        setSceneRect(sceneBounds);

    const std::optional<QString> directory = m_notifier.currentExcelDirectory();
    QSet<QString> seen;
    qsizetype created = 0;
    const QList<qsizetype> order = cc::paintOrderIndices(tmpl.elements);
    for (qsizetype i = 0; i < order.size(); ++i) {
        const CertificateElement& e = tmpl.elements[order[i]];
        if (seen.contains(e.id))
            continue; // a repeated id is drawn once, as the first of them
        seen.insert(e.id);
        CertificateElementWidget* item = m_items.value(e.id);
        if (!item) {
            item = new CertificateElementWidget;
            // The budget belongs to the canvas and is shared by its items, so they draw from one
            // time allowance per paint.
            item->budget = &m_budget;
            // Past the first few of a large load, items wait for their turn
            // without drawing even an outline into a cache of their own.
            item->setWaiting(++created > m_budget.splitAbove());
            item->setParentItem(m_page);
            // The callbacks keep the id and not the element, because e refers to state that is
            // replaced by later edits.
            const QString id = e.id;
            item->onSelect = [this, id] { m_notifier.selectElement(id); };
            item->onDrag = [this, id](double dx, double dy) { _drag(id, dx, dy); };
            item->onResize = [this, id](double dx, double dy, double dw, double dh) {
                _resize(id, {dx, dy, dw, dh});
            };
            item->onContextMenu = [this, id](QPoint global) {
                if (const auto current = _currentElement(id))
                    _showElementContextMenu(*current, global);
            };
            m_items.insert(e.id, item);
        }
        // Later entries in the paint order lie on top: the third gets z value 2.
        item->setZValue(double(i));
        item->setVisible(e.isVisible);
        item->setFrame(e, state.selectedElementId == e.id, m_scale, rowData, directory);
    }
    // Deleting a graphics item also takes it out of the scene and deletes its handles. erase
    // already returns the next position, so the iterator advances only when nothing was removed.
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (!seen.contains(it.key())) {
            delete it.value();
            it = m_items.erase(it);
        } else {
            ++it;
        }
    }
}

// The budget's turn must enclose the base class's painting, since the items ask for their share
// while it runs. Ids left over from earlier paints are merged with the new ones, and
// m_deferredPending keeps a second timer from starting while one is due.
void CertificateCanvas::paintEvent(QPaintEvent* event)
{
    m_budget.startTurn(m_items.size());
    QGraphicsView::paintEvent(event);
    m_budget.endTurn();
    m_awaitingPaint = false;
    m_lastDrawn = m_budget.drawn();
    m_waiting.unite(m_budget.takeDeferred());
    if (m_waiting.isEmpty() || m_deferredPending)
        return;
    // The items left out draw in later paints, after the event loop's turn.
    m_deferredPending = true;
    QTimer::singleShot(0, this, &CertificateCanvas::_drawWaitingBatch);
}

// Releases one batch of the waiting items and puts the others back into m_waiting. The paint that
// the batch causes collects them again and starts the next timer. Ids whose items have been
// deleted meanwhile simply drop out.
void CertificateCanvas::_drawWaitingBatch()
{
    m_deferredPending = false;
    // A batch of neighbours, about twice what the last paint drew: the next
    // paint then covers a small part of the page and copies few kept pixels.
    QList<CertificateElementWidget*> waiting;
    waiting.reserve(m_waiting.size());
    for (const QString& id : std::as_const(m_waiting))
        if (CertificateElementWidget* item = m_items.value(id))
            waiting.append(item);
    m_waiting.clear();
    std::sort(waiting.begin(), waiting.end(), [](const CertificateElementWidget* a, const CertificateElementWidget* b) {
        // Sorts by row first, then from left to right: an item at y = 10, x = 50 comes before one
        // at y = 20, x = 5.
        return std::pair(a->pos().y(), a->pos().x()) < std::pair(b->pos().y(), b->pos().x());
    });
    // If the last paint drew 5 items the batch is 16; if it drew 40 it is 80.
    const qsizetype batch = std::max<qsizetype>(16, 2 * qsizetype(m_lastDrawn));
    for (qsizetype i = 0; i < waiting.size(); ++i) {
        if (i >= batch) {
            m_waiting.insert(waiting[i]->element.id);
            continue;
        }
        // setWaiting asks for the repaint itself. Items that were merely over the budget are not
        // waiting and need an explicit update.
        if (waiting[i]->isWaiting())
            waiting[i]->setWaiting(false);
        else
            waiting[i]->update();
        m_awaitingPaint = m_awaitingPaint || waiting[i]->isVisible();
    }
    // A batch of hidden items causes no paint, and without a paint nothing would start the next
    // batch, so it goes on at once. Each call takes at least 16 items off the list, so this ends.
    if (!m_awaitingPaint && !m_waiting.isEmpty())
        _drawWaitingBatch();
}

// Returns a copy, so the caller can pass a changed version to the notifier while the state it came
// from is replaced.
std::optional<CertificateElement> CertificateCanvas::_currentElement(const QString& id) const
{
    for (const CertificateElement& e : m_notifier.state().template_.elements)
        if (e.id == id)
            return e;
    return std::nullopt;
}

// The movement is added to the element's current position in the state, so the steps of one drag
// build on each other. An element that is gone is ignored.
void CertificateCanvas::_drag(const QString& id, double dxMm, double dyMm)
{
    const auto current = _currentElement(id);
    if (!current)
        return;
    m_notifier.updateElement(cc::moved(*current, dxMm, dyMm, _pageWidthMm(), _pageHeightMm()));
}

void CertificateCanvas::_resize(const QString& id, const cc::ResizeDelta& delta)
{
    const auto current = _currentElement(id);
    if (!current)
        return;
    m_notifier.updateElement(cc::resized(*current, delta, _pageWidthMm(), _pageHeightMm()));
}

// popup does not block: the actions run later, when one is chosen. Centring and locking work on
// the copy of the element taken when the menu opened, while the other actions pass only its id.
QMenu* CertificateCanvas::_showElementContextMenu(const CertificateElement& element, const QPoint& globalPos)
{
    const double pageW = _pageWidthMm();
    const double pageH = _pageHeightMm();
    const int count = int(m_notifier.state().template_.elements.size());
    const QString id = element.id;
    const QColor ink = palette().color(QPalette::Text);
    const QColor red(0xD3, 0x2F, 0x2F);

    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("certificateElementMenu"));
    // The menu deletes itself on closing, so the returned pointer is of use only while it is open.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* centreH = menu->addAction(lineIcon(ink, [](QPainterPath& p) {
        p.moveTo(8, 2);
        p.lineTo(8, 14);
        p.addRect(QRectF(4, 4, 8, 3));
        p.addRect(QRectF(2, 9, 12, 3));
    }), QStringLiteral("Rata Tengah Kertas"));
    // The data key identifies the action independently of its translated or changing label.
    centreH->setData(QStringLiteral("center_h"));
    connect(centreH, &QAction::triggered, this,
            [this, element, pageW] { m_notifier.updateElement(cc::centredHorizontally(element, pageW)); });
    QAction* centreV = menu->addAction(lineIcon(ink, [](QPainterPath& p) {
        p.moveTo(2, 8);
        p.lineTo(14, 8);
        p.addRect(QRectF(4, 4, 3, 8));
        p.addRect(QRectF(9, 2, 3, 12));
    }), QStringLiteral("Tengah Vertikal"));
    centreV->setData(QStringLiteral("center_v"));
    connect(centreV, &QAction::triggered, this,
            [this, element, pageH] { m_notifier.updateElement(cc::centredVertically(element, pageH)); });
    menu->addSeparator();
    QAction* duplicate = menu->addAction(lineIcon(ink, [](QPainterPath& p) {
        p.addRoundedRect(QRectF(5, 5, 8, 8), 1.5, 1.5);
        p.moveTo(3, 10);
        p.lineTo(3, 3);
        // Qt shows the text after the tab in the shortcut column; this alone does not set up a
        // shortcut.
        p.lineTo(10, 3);
    }), QStringLiteral("Duplikasi\tCtrl+D"));
    duplicate->setData(QStringLiteral("duplicate"));
    connect(duplicate, &QAction::triggered, this, [this, id] { m_notifier.duplicateElement(id); });
    // Icon and label show what the action will do, so a locked element gets the open padlock.
    QAction* lock = menu->addAction(element.isLocked ? padlockIcon(QColor(0xF5, 0x9E, 0x0B), true) : padlockIcon(ink, false),
                                    element.isLocked ? QStringLiteral("Buka Kunci") : QStringLiteral("Kunci Elemen"));
    lock->setData(QStringLiteral("lock"));
    connect(lock, &QAction::triggered, this,
            [this, element] { m_notifier.updateElement(element.copyWith({.isLocked = !element.isLocked})); });
    QAction* front = menu->addAction(lineIcon(ink, [](QPainterPath& p) {
        p.addRect(QRectF(2, 2, 8, 8));
        p.addRect(QRectF(6, 6, 8, 8));
    }), QStringLiteral("Bawa ke Depan"));
    front->setData(QStringLiteral("bring_front"));
    // Index 0 is the back and the last index the front: with 5 elements this passes 4.
    connect(front, &QAction::triggered, this, [this, id, count] { m_notifier.reorderElement(id, count - 1); });
    QAction* back = menu->addAction(lineIcon(ink, [](QPainterPath& p) {
        p.addRect(QRectF(6, 6, 8, 8));
        p.moveTo(10, 2);
        p.lineTo(2, 2);
        p.lineTo(2, 10);
    }), QStringLiteral("Kirim ke Belakang"));
    back->setData(QStringLiteral("send_back"));
    connect(back, &QAction::triggered, this, [this, id] { m_notifier.reorderElement(id, 0); });
    menu->addSeparator();
    QAction* remove = menu->addAction(lineIcon(red, [](QPainterPath& p) {
        p.moveTo(3, 4);
        p.lineTo(13, 4);
        p.moveTo(6, 4);
        p.lineTo(6, 2);
        p.lineTo(10, 2);
        p.lineTo(10, 4);
        p.addRoundedRect(QRectF(4, 5, 8, 9), 1, 1);
    }), QStringLiteral("Hapus\tDel"));
    remove->setData(QStringLiteral("delete"));
    connect(remove, &QAction::triggered, this, [this, id] { m_notifier.deleteElement(id); });
    menu->popup(globalPos);
    return menu;
}

void CertificateCanvas::wheelEvent(QWheelEvent* event)
{
    // Qt's positive delta is the wheel turned away from the user: zoom in.
    const double delta = !event->pixelDelta().isNull() ? -double(event->pixelDelta().y())
                                                        : -event->angleDelta().y() / 120.0 * kWheelPxPerNotch;
    setMagnification(cc::magnifiedBy(m_magnification, delta));
    event->accept();
}

void CertificateCanvas::keyPressEvent(QKeyEvent* event)
{
    // The arrows belong to the designer's nudge (which takes only the first
    // press of a held key); the view must not scroll on them, repeats included.
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // An item that edits text in place still gets its caret keys.
        if (m_scene->focusItem())
            QApplication::sendEvent(m_scene, event);
        event->accept();
        return;
    default:
        QGraphicsView::keyPressEvent(event);
    }
}

// The canvas looks the same with and without the focus, so taking it (on
// the press that starts a drag) must not repaint the whole view as a widget
// does; the scene still learns of it. No item takes the focus or text input.
void CertificateCanvas::focusInEvent(QFocusEvent* event)
{
    QApplication::sendEvent(m_scene, event);
}

void CertificateCanvas::focusOutEvent(QFocusEvent* event)
{
    QApplication::sendEvent(m_scene, event);
}

// Finds what lies under the pointer and, for the left button, records it in m_press for the move
// and release handlers. For these two buttons the base class is not called, so the scene's own
// mouse handling takes no part.
void CertificateCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // A press can arrive while an earlier one is still open, such as a right click during a left
    // drag; its gesture must be closed first.
    _endPress();
    Press press;
    press.startViewPos = press.lastViewPos = event->position().toPoint();
    press.lastScenePos = mapToScene(press.startViewPos);
    CertificateElementWidget* frame = nullptr;
    // Topmost first; hidden items are not listed, so a click goes through an
    // invisible element to what lies below it.
    for (QGraphicsItem* item : items(press.startViewPos)) {
        if (auto* handle = qgraphicsitem_cast<CertificateResizeHandleItem*>(item); handle && handle->isVisible()) {
            // Handles are created only by _buildResizeHandle with the element as parent, so the
            // cast holds.
            frame = static_cast<CertificateElementWidget*>(handle->parentItem());
            press.on = PressOn::handle;
            press.corner = handle->corner;
            break;
        }
        if (auto* element = qgraphicsitem_cast<CertificateElementWidget*>(item)) {
            // The page clips its elements: a part outside the page is not there.
            if (!m_page->contains(m_page->mapFromScene(press.lastScenePos)))
                continue;
            frame = element;
            press.on = PressOn::element;
            break;
        }
        if (item == m_page) {
            press.on = PressOn::page;
            break;
        }
    }
    if (frame)
        press.id = frame->element.id;

    if (event->button() == Qt::RightButton) {
        // A right click selects the element before its menu opens. On a handle or the bare page it
        // does nothing.
        if (frame && press.on == PressOn::element) {
            frame->onSelect();
            if (frame->onContextMenu)
                frame->onContextMenu(event->globalPosition().toPoint());
        }
        event->accept();
        return;
    }
    if (press.on == PressOn::element) {
        // Dragging a locked element scrolls the view, though the press still selects it.
        press.pans = frame->element.isLocked;
        // Skipping an element that is already selected avoids a needless state change at the start
        // of each drag.
        if (m_notifier.state().selectedElementId != press.id)
            frame->onSelect();
    } else if (press.on == PressOn::page || press.on == PressOn::nothing) {
        press.pans = true;
    }
    m_press = press;
    event->accept();
}

void CertificateCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (m_press.on == PressOn::nothing && !m_press.pans) {
        QGraphicsView::mouseMoveEvent(event);
        return;
    }
    const QPoint viewPos = event->position().toPoint();
    if (!m_press.moved) {
        // The distance is the sum of both axes, so a move of (6, 5) counts as 11. The last
        // positions stay at the press point until the threshold is passed, so the first step
        // carries the whole distance and the element does not lag behind the pointer.
        if ((viewPos - m_press.startViewPos).manhattanLength() < QApplication::startDragDistance())
            return;
        m_press.moved = true;
    }
    if (m_press.pans) {
        const QPoint delta = viewPos - m_press.lastViewPos;
        // The scroll value falls as the pointer moves right, so the page follows the hand. This
        // uses viewport pixels, the unit of the scroll bars.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - delta.y());
        m_press.lastViewPos = viewPos;
        event->accept();
        return;
    }
    // Scene units are page pixels at scale s: the magnification is already out.
    const QPointF scenePos = mapToScene(viewPos);
    // At magnification 2 a move of 20 viewport pixels is 10 here; with m_scale 4 that is 2.5 mm.
    const QPointF delta = scenePos - m_press.lastScenePos;
    m_press.lastScenePos = scenePos;
    m_press.lastViewPos = viewPos;
    CertificateElementWidget* frame = m_items.value(m_press.id);
    // The element may have been deleted during the drag, so it is looked up again at each step and
    // the press ends if it is gone.
    if (!frame || !_currentElement(m_press.id)) {
        _endPress();
        return;
    }
    // Opened only once something really moves, so a plain click leaves no gesture. All later steps
    // of the drag fall within this one.
    if (!m_press.gestureOpen) {
        m_notifier.beginGesture();
        m_press.gestureOpen = true;
    }
    if (m_press.on == PressOn::handle) {
        for (CertificateResizeHandleItem* handle : frame->handles())
            if (handle->corner == m_press.corner && handle->report)
                handle->report(delta.x(), delta.y());
    } else if (frame->onDrag) {
        frame->onDrag(delta.x() / m_scale, delta.y() / m_scale);
    }
    event->accept();
}

void CertificateCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QGraphicsView::mouseReleaseEvent(event);
        return;
    }
    // Only a click on the bare page clears the selection. Scrolling by dragging keeps it, as does
    // a click beside the page.
    if (!m_press.moved && m_press.on == PressOn::page)
        m_notifier.selectElement(std::nullopt);
    _endPress();
    event->accept();
}

void CertificateCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click is two clicks here; the second press starts afresh.
    mousePressEvent(event);
}

// Can be called with no press open. Resetting m_press also clears gestureOpen, so a gesture is
// ended only once.
void CertificateCanvas::_endPress()
{
    if (m_press.gestureOpen)
        m_notifier.endGesture();
    m_press = Press{};
}

} // namespace vorda
