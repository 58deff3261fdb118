#include "ui/board/card_grips.h"

#include <algorithm>
#include <cmath>

#include "ui/board/board_cards.h"

namespace qv {

namespace {
constexpr double kCornerHalf = kCornerGrip / 2;
constexpr double kBandHalf = kEdgeBand / 2;

bool near(double a, double b, double half) {
    return std::abs(a - b) <= half;
}
} // namespace

bool inGripReach(const QRectF& r, QPointF p) {
    const double m = std::max(kCornerHalf, kBandHalf);
    return r.adjusted(-m, -m, m, m).contains(p);
}

Qt::Edges gripAt(const QRectF& r, QPointF p) {
    const double l = r.left();
    const double t = r.top();
    const double rt = l + r.width();
    const double b = t + r.height();
    // Corners first: their squares overlap the ends of the edge bands.
    const bool cl = near(p.x(), l, kCornerHalf);
    const bool cr = near(p.x(), rt, kCornerHalf);
    const bool ct = near(p.y(), t, kCornerHalf);
    const bool cb = near(p.y(), b, kCornerHalf);
    if (ct && cl)
        return Qt::TopEdge | Qt::LeftEdge;
    if (ct && cr)
        return Qt::TopEdge | Qt::RightEdge;
    if (cb && cl)
        return Qt::BottomEdge | Qt::LeftEdge;
    if (cb && cr)
        return Qt::BottomEdge | Qt::RightEdge;
    const bool alongX = p.x() >= l && p.x() <= rt;
    const bool alongY = p.y() >= t && p.y() <= b;
    if (alongY && near(p.x(), l, kBandHalf))
        return Qt::LeftEdge;
    if (alongY && near(p.x(), rt, kBandHalf))
        return Qt::RightEdge;
    if (alongX && near(p.y(), t, kBandHalf))
        return Qt::TopEdge;
    if (alongX && near(p.y(), b, kBandHalf))
        return Qt::BottomEdge;
    return {};
}

Qt::CursorShape cursorForGrip(Qt::Edges e) {
    const bool h = e & (Qt::LeftEdge | Qt::RightEdge);
    const bool v = e & (Qt::TopEdge | Qt::BottomEdge);
    if (h && v) {
        const bool falling =
            (e & Qt::TopEdge && e & Qt::LeftEdge) || (e & Qt::BottomEdge && e & Qt::RightEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    if (h)
        return Qt::SizeHorCursor;
    if (v)
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

QRectF resizedCardRect(const QRectF& start, Qt::Edges edges, QPointF d) {
    const auto bound = [](double v, double lo) {
        return std::clamp(roundToWholeUnit(v), lo, kMaxCardSide);
    };
    double x = start.x();
    double y = start.y();
    double w = start.width();
    double h = start.height();
    if (edges & Qt::RightEdge) {
        w = bound(start.width() + d.x(), kMinCardWidth);
    } else if (edges & Qt::LeftEdge) {
        w = bound(start.width() - d.x(), kMinCardWidth);
        x = start.x() + start.width() - w;
    }
    if (edges & Qt::BottomEdge) {
        h = bound(start.height() + d.y(), kMinCardHeight);
    } else if (edges & Qt::TopEdge) {
        h = bound(start.height() - d.y(), kMinCardHeight);
        y = start.y() + start.height() - h;
    }
    return {x, y, w, h};
}

} // namespace qv
