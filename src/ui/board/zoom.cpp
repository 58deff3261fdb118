#include "ui/board/zoom.h"

#include <cmath>

namespace qv {

namespace {
// Zoom levels reached by repeated steps are products of 1.2 and rarely land exactly on a limit.
constexpr double kLimitTolerance = 1e-9;
} // namespace

double wheelZoomFactor(double dyPixels) {
    return std::exp2(-0.002 * dyPixels);
}

bool canZoomIn(double zoom) {
    return zoom < kMaxZoom - kLimitTolerance;
}

bool canZoomOut(double zoom) {
    return zoom > kMinZoom + kLimitTolerance;
}

ViewState zoomInStep(const ViewState& view, QPointF anchor) {
    return view.zoomedAround(anchor, view.zoom * kZoomStep);
}

ViewState zoomOutStep(const ViewState& view, QPointF anchor) {
    return view.zoomedAround(anchor, view.zoom / kZoomStep);
}

WheelIntent interpretWheel(QPoint angleDelta, QPoint pixelDelta, bool ctrl, bool shift) {
    // Convert to "pixels scrolled", positive when the wheel turns towards the user.
    double dx = 0;
    double dy = 0;
    if (!pixelDelta.isNull()) {
        dx = -pixelDelta.x();
        dy = -pixelDelta.y();
    } else {
        dx = -angleDelta.x() * kPixelsPerNotch / 120.0;
        dy = -angleDelta.y() * kPixelsPerNotch / 120.0;
    }
    WheelIntent intent;
    if (ctrl) {
        if (dy == 0)
            return intent;
        intent.kind = WheelIntent::Kind::Zoom;
        intent.factor = wheelZoomFactor(dy);
        return intent;
    }
    if (shift && dx == 0) {
        dx = dy;
        dy = 0;
    }
    if (dx == 0 && dy == 0)
        return intent;
    intent.kind = WheelIntent::Kind::Pan;
    intent.pan = QPointF(-dx * 0.5, -dy * 0.5);
    return intent;
}

} // namespace qv
