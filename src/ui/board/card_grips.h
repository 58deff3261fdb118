#pragma once

#include <QPointF>
#include <QRectF>
#include <Qt>

namespace qv {

// Resize grips, measured in screen pixels so they keep their size at any zoom: a square at
// each corner and a band along each edge, both centred on the card's outline.
inline constexpr double kCornerGrip = 14;
inline constexpr double kEdgeBand = 12;

// Which edges a press at `p` grabs on a card drawn at `cardOnScreen`; empty when none.
Qt::Edges gripAt(const QRectF& cardOnScreen, QPointF p);
// True when `p` lies in the outline's grip margin, inside or out.
bool inGripReach(const QRectF& cardOnScreen, QPointF p);

Qt::CursorShape cursorForGrip(Qt::Edges edges);

// The card rectangle (board units) after dragging the grip `edges` by `boardDelta` from
// `start`. Sizes stay whole and within 220–4000 × 160–4000; a left or top grip keeps the
// opposite edge where it was.
QRectF resizedCardRect(const QRectF& start, Qt::Edges edges, QPointF boardDelta);

} // namespace qv
