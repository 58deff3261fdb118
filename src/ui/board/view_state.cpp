#include "ui/board/view_state.h"

#include <algorithm>
#include <cmath>

namespace qv {

ViewState ViewState::zoomedAround(QPointF anchor, double newZoom) const {
    const double z = clampZoom(newZoom);
    const QPointF boardPoint = toBoard(anchor);
    return {anchor.x() - boardPoint.x() * z, anchor.y() - boardPoint.y() * z, z};
}

double clampZoom(double zoom) {
    if (!std::isfinite(zoom))
        return 1;
    return std::clamp(zoom, kMinZoom, kMaxZoom);
}

bool isUsableViewport(const BoardViewport& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.zoom);
}

ViewState fitView(const QRectF& boardRect, QSizeF viewSize, double marginFraction) {
    if (boardRect.width() <= 0 || boardRect.height() <= 0 || viewSize.width() <= 0 ||
        viewSize.height() <= 0)
        return ViewState::fromViewport(defaultBoardViewport());
    const double usable = std::max(0.0, 1.0 - 2 * marginFraction);
    const double zoom = clampZoom(std::min(viewSize.width() * usable / boardRect.width(),
                                           viewSize.height() * usable / boardRect.height()));
    const QPointF c = boardRect.center();
    return {viewSize.width() / 2 - c.x() * zoom, viewSize.height() / 2 - c.y() * zoom, zoom};
}

ViewState readableView(const QRectF& focus, QSizeF viewSize) {
    constexpr double kMargin = 24;
    const double roomX = viewSize.width() - 2 * kMargin;
    const double roomY = viewSize.height() - 2 * kMargin;
    if (focus.width() <= 0 || focus.height() <= 0 || roomX <= 0 || roomY <= 0)
        return ViewState::fromViewport(defaultBoardViewport());
    const double fit = std::min(roomX / focus.width(), roomY / focus.height());
    const double zoom = clampZoom(std::max(std::min(fit, 1.0), kReadableZoom));
    auto offset = [&](double start, double length, double view, double room) {
        if (length * zoom <= room)
            return view / 2 - (start + length / 2) * zoom;
        return kMargin - start * zoom;
    };
    return {offset(focus.left(), focus.width(), viewSize.width(), roomX),
            offset(focus.top(), focus.height(), viewSize.height(), roomY), zoom};
}

ViewState openingView(const std::optional<BoardViewport>& stored, const QRectF& focus,
                      QSizeF viewSize) {
    if (stored && isUsableViewport(*stored))
        return {stored->x, stored->y, clampZoom(stored->zoom)};
    return readableView(focus, viewSize);
}

} // namespace qv
