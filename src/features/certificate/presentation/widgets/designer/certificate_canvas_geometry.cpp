/*
 * Pure arithmetic for placing, moving and resizing elements on a page: numbers and element copies
 * go in, new values come out, and no state is kept between calls. One scale in pixels per
 * millimetre links page and screen. Moves and resizes work in millimetres, so a pointer movement
 * must be divided by the scale before it gets here.
 */
#include "features/certificate/presentation/widgets/designer/certificate_canvas_geometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vorda::certificate_canvas {

double fitScale(double availableWidthPx, double availableHeightPx, double pageWidthMm, double pageHeightMm)
{
    // Takes 32 px off each side. A 297 × 210 mm page in 1000 × 700 px gives 936 / 297 = 3.15
    // across and 636 / 210 = 3.03 down, so the height decides.
    const double across = (availableWidthPx - 64) / pageWidthMm;
    const double down = (availableHeightPx - 64) / pageHeightMm;
    double f = 0;
    if (std::isnan(across))
        f = down;
    else if (std::isnan(down))
        f = across;
    else
        f = std::min(across, down);
    if (std::isnan(f))
        f = kMinFitScale;
    return std::clamp(f, kMinFitScale, kMaxFitScale);
}

double handleSidePx(double scale)
{
    return std::clamp(scale * 8 / 3, 8.0, 14.0);
}

double framePx(double mm, double scale)
{
    const double px = mm * scale;
    return std::isnan(px) ? 1.0 : std::clamp(px, 1.0, 10000.0);
}

double magnifiedBy(double magnification, double deltaPx)
{
    // The exponential makes equal movements multiply: +100 px gives 0.61 times the value, and −100
    // px brings it back unless a limit cut in.
    const double next = magnification * std::exp(-deltaPx / 200);
    if (std::isnan(next))
        return std::clamp(magnification, kMinMagnification, kMaxMagnification);
    return std::clamp(next, kMinMagnification, kMaxMagnification);
}

double clampRange(double value, double low, double high)
{
    // std::clamp is undefined when low exceeds high; here an 80 mm element on a 60 mm side gives
    // the range 0…−20 and lands on 0.
    return std::max(low, std::min(value, high));
}

QList<CertificateElement> paintOrder(const QList<CertificateElement>& elements)
{
    QList<CertificateElement> order;
    order.reserve(elements.size());
    for (const qsizetype i : paintOrderIndices(elements))
        order.append(elements[i]);
    return order;
}

QList<qsizetype> paintOrderIndices(const QList<CertificateElement>& elements)
{
    QList<qsizetype> order(elements.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&elements](qsizetype a, qsizetype b) { return elements[a].zIndex < elements[b].zIndex; });
    return order;
}

CertificateElement moved(const CertificateElement& element, double dxMm, double dyMm, double pageWidthMm,
                         double pageHeightMm)
{
    return element.copyWith({
        .x = clampRange(element.x + dxMm, 0, pageWidthMm - element.width),
        .y = clampRange(element.y + dyMm, 0, pageHeightMm - element.height),
    });
}

ResizeDelta resizeDelta(ResizeHandle handle, double dxMm, double dyMm)
{
    switch (handle) {
    case ResizeHandle::topLeft:
        // The opposite corner stays put: a left edge dragged 5 mm right adds 5 to x and takes 5
        // off the width.
        return {dxMm, dyMm, -dxMm, -dyMm};
    case ResizeHandle::topRight:
        return {0, dyMm, dxMm, -dyMm};
    case ResizeHandle::bottomLeft:
        return {dxMm, 0, -dxMm, dyMm};
    case ResizeHandle::bottomRight:
        break;
    }
    return {0, 0, dxMm, dyMm};
}

CertificateElement resized(const CertificateElement& element, const ResizeDelta& delta, double pageWidthMm,
                           double pageHeightMm)
{
    const double width = clampRange(element.width + delta.dw, kMinElementWidthMm, pageWidthMm - element.x);
    const double height = clampRange(element.height + delta.dh, kMinElementHeightMm, pageHeightMm - element.y);
    // The range for the position depends on the limited width, so the size has to be settled
    // first.
    return element.copyWith({
        .x = clampRange(element.x + delta.dx, 0, pageWidthMm - width),
        .y = clampRange(element.y + delta.dy, 0, pageHeightMm - height),
        .width = width,
        .height = height,
    });
}

CertificateElement centredHorizontally(const CertificateElement& element, double pageWidthMm)
{
    return element.copyWith({.x = (pageWidthMm - element.width) / 2});
}

CertificateElement centredVertically(const CertificateElement& element, double pageHeightMm)
{
    return element.copyWith({.y = (pageHeightMm - element.height) / 2});
}

QList<double> gridLinePositions(double extentPx, double scale)
{
    QList<double> lines;
    const double step = kGridStepMm * scale;
    // Written as negations so that NaN is refused too; a step of 0 would keep the loop below from
    // ending.
    if (!(step > 0) || !(extentPx > 0))
        return lines;
    for (int i = 0; i * step < extentPx; ++i)
        lines.append(i * step);
    return lines;
}

} // namespace vorda::certificate_canvas
