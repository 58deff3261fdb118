#include "ui/board/mini_map.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include "ui/board/zoom.h"
#include "ui/widgets/theme.h"

using namespace Qt::StringLiterals;

namespace qv {

namespace {
constexpr double kBorder = 5;
constexpr double kRadius = 11;
} // namespace

MiniMapFrame miniMapFrame(const QRectF& content, QSizeF size) {
    const double w = std::max(1.0, size.width() - 2 * kBorder);
    const double h = std::max(1.0, size.height() - 2 * kBorder);
    const double cw = std::max(1.0, content.width());
    const double ch = std::max(1.0, content.height());
    const double scale = std::max(cw / w, ch / h);
    const QPointF centre = content.isValid() ? content.center() : QPointF();
    return {centre - QPointF(size.width(), size.height()) / 2 * scale, scale};
}

MiniMap::MiniMap(QWidget* parent) : QWidget(parent) {
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::OpenHandCursor);
    setAccessibleName(u"小地图"_s);
    setToolTip(u"拖动平移视图，滚轮缩放"_s);
}

void MiniMap::setContent(std::vector<QRectF> cards, const QRectF& view) {
    m_cards = std::move(cards);
    m_view = view;
    update();
}

MiniMapFrame MiniMap::frame() const {
    QRectF content = m_view;
    for (const QRectF& c : m_cards)
        content = content.isValid() ? content.united(c) : c;
    return miniMapFrame(content, size());
}

void MiniMap::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(box, kRadius, kRadius);

    p.setPen(Qt::NoPen);
    p.setBrush(themeColor(ThemeColor::MiniMapFill));
    p.drawPath(outline);

    p.save();
    p.setClipPath(outline);
    const MiniMapFrame f = frame();
    p.setBrush(themeColor(ThemeColor::MiniMapCard));
    for (const QRectF& c : m_cards)
        p.drawRoundedRect(f.toWidget(c), 2, 2);

    QPainterPath outside;
    outside.addRect(rect());
    QPainterPath inView;
    inView.addRect(f.toWidget(m_view));
    p.setBrush(themeColor(ThemeColor::MiniMapShade));
    p.drawPath(outside.subtracted(inView));
    p.restore();

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(themeColor(ThemeColor::MiniMapBorder), 1));
    p.drawPath(outline);
}

void MiniMap::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_dragging = true;
    m_last = event->position();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void MiniMap::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging)
        return;
    const QPointF d = event->position() - m_last;
    m_last = event->position();
    if (!d.isNull())
        Q_EMIT panRequested(d * frame().scale);
    event->accept();
}

void MiniMap::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    setCursor(Qt::OpenHandCursor);
    Q_EMIT panFinished();
    event->accept();
}

void MiniMap::wheelEvent(QWheelEvent* event) {
    const WheelIntent w = interpretWheel(event->angleDelta(), event->pixelDelta(), true, false);
    if (w.kind == WheelIntent::Kind::Zoom)
        Q_EMIT zoomRequested(w.factor);
    event->accept();
}

} // namespace qv
