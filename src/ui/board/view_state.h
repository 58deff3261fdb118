#pragma once

#include <optional>

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "domain/board_layout.h"

namespace qv {

// The part of the plane in view: a board point p is drawn at p × zoom + (x, y) pixels from the
// top-left corner of the board area. Pure value; the Board applies it to its QGraphicsView.
struct ViewState {
    double x = 0;
    double y = 0;
    double zoom = 1;

    QPointF toScreen(QPointF board) const { return {board.x() * zoom + x, board.y() * zoom + y}; }
    QPointF toBoard(QPointF screen) const {
        return {(screen.x() - x) / zoom, (screen.y() - y) / zoom};
    }
    QRectF toScreen(const QRectF& board) const {
        return {toScreen(board.topLeft()), board.size() * zoom};
    }
    // The board rectangle a view of the given pixel size shows.
    QRectF visibleBoardRect(QSizeF viewSize) const { return {toBoard({0, 0}), viewSize / zoom}; }

    ViewState pannedBy(QPointF screenDelta) const {
        return {x + screenDelta.x(), y + screenDelta.y(), zoom};
    }
    // Changes the zoom (brought into the limits) so that the board point under `anchor` stays
    // under it.
    ViewState zoomedAround(QPointF anchor, double newZoom) const;

    BoardViewport toViewport() const { return {x, y, zoom}; }
    static ViewState fromViewport(const BoardViewport& v) { return {v.x, v.y, v.zoom}; }

    bool operator==(const ViewState&) const = default;
};

double clampZoom(double zoom);

// A stored viewport is used only when all three numbers are finite.
bool isUsableViewport(const BoardViewport& v);

// Centres `boardRect` in a view of `viewSize` pixels, leaving `marginFraction` of the view's
// width and height free on every side, at a zoom within the limits. An empty rectangle or
// view gives the built-in default view.
ViewState fitView(const QRectF& boardRect, QSizeF viewSize, double marginFraction = 0.1);

// The lowest zoom at which the panels' body text (13 px) is at least 12 px on the screen.
inline constexpr double kReadableZoom = 12.0 / 13.0;

// A first look a clerk can read: `focus` (the roster and the salary entry card) fitted into
// the view with a small margin, at no more than zoom 1 and never below kReadableZoom. Where the
// cards do not fit at that zoom their top-left corner stays in view, so the roster is whole
// and the salary entry card starts beside it; where they fit they are centred.
ViewState readableView(const QRectF& focus, QSizeF viewSize);

// The view the board opens with: the stored viewport when usable (zoom brought into the
// limits), otherwise readableView of `focus`.
ViewState openingView(const std::optional<BoardViewport>& stored, const QRectF& focus,
                      QSizeF viewSize);

} // namespace qv
