#pragma once

#include <QPoint>
#include <QPointF>

#include "ui/board/view_state.h"

namespace qv {

// Zoom rules of the board, apart from the view they act on.
inline constexpr double kZoomStep = 1.2;

// One ordinary wheel notch (120 eighths of a degree) counts as 100 pixels of scrolling, the
// figure the zoom and pan speeds below were tuned for.
inline constexpr double kPixelsPerNotch = 100;

// 2^(−0.002 × dy): about 15 % per ordinary wheel notch, positive dy (scrolling down) zooms out.
double wheelZoomFactor(double dyPixels);

bool canZoomIn(double zoom);
bool canZoomOut(double zoom);
ViewState zoomInStep(const ViewState& view, QPointF anchor);
ViewState zoomOutStep(const ViewState& view, QPointF anchor);

// What a wheel turn over empty board space does.
struct WheelIntent {
    enum class Kind { None, Pan, Zoom };
    Kind kind = Kind::None;
    QPointF pan;       // screen pixels to add to the view's x and y
    double factor = 1; // for Zoom
};

// `angleDelta` and `pixelDelta` as Qt reports them (positive = away from the user); a
// touchpad's pixel delta is used when present. Ctrl zooms; otherwise the view moves by half
// the movement, sideways for a horizontal wheel or with Shift held.
WheelIntent interpretWheel(QPoint angleDelta, QPoint pixelDelta, bool ctrl, bool shift);

} // namespace qv
