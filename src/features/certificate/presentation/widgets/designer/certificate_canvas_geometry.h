#pragma once

#include <QList>

#include "features/certificate/models/certificate_element.h"

// The canvas's arithmetic, kept apart from the items so it can be checked
// without a window. Sizes in millimetres unless named px.
namespace vorda::certificate_canvas {

inline constexpr double kMinFitScale = 1.2;
inline constexpr double kMaxFitScale = 5.0;
inline constexpr double kMinMagnification = 0.6;
inline constexpr double kMaxMagnification = 2.5;
inline constexpr double kMinElementWidthMm = 10;
inline constexpr double kMinElementHeightMm = 4;
inline constexpr double kGridStepMm = 10;

enum class ResizeHandle { topLeft, topRight, bottomLeft, bottomRight };

struct ResizeDelta {
    double dx = 0;
    double dy = 0;
    double dw = 0;
    double dh = 0;
    bool operator==(const ResizeDelta&) const = default;
};

// Pixels per millimetre that keep 32 px free on every side, clamped to
// 1.2…5.0; a quotient that is not a number gives way to the other one.
double fitScale(double availableWidthPx, double availableHeightPx, double pageWidthMm, double pageHeightMm);
double handleSidePx(double scale);
// A frame side in pixels, kept within 1…10000.
double framePx(double mm, double scale);
// The view's own magnification after a wheel movement of deltaPx.
double magnifiedBy(double magnification, double deltaPx);

// Clamp that tolerates an empty range (an element larger than the page):
// the lower bound wins, so the element is pinned to the top-left edge.
double clampRange(double value, double low, double high);

// Ascending zIndex, equal ones in list order; the list itself is untouched.
QList<CertificateElement> paintOrder(const QList<CertificateElement>& elements);
// The same order as positions in the list, without copying the elements.
QList<qsizetype> paintOrderIndices(const QList<CertificateElement>& elements);

CertificateElement moved(const CertificateElement& element, double dxMm, double dyMm, double pageWidthMm,
                         double pageHeightMm);
ResizeDelta resizeDelta(ResizeHandle handle, double dxMm, double dyMm);
CertificateElement resized(const CertificateElement& element, const ResizeDelta& delta, double pageWidthMm,
                           double pageHeightMm);
// Not clamped: a wide element may end up left of the page.
CertificateElement centredHorizontally(const CertificateElement& element, double pageWidthMm);
CertificateElement centredVertically(const CertificateElement& element, double pageHeightMm);

// Positions of grid lines across one page side of extentPx pixels.
QList<double> gridLinePositions(double extentPx, double scale);

} // namespace vorda::certificate_canvas
