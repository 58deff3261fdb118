#include "ui/board/resizable_card.h"
#include "ui/widgets/theme.h"

#include <algorithm>
#include <cmath>

#include <QGraphicsProxyWidget>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>
#include <QWidget>

namespace qv {

namespace {

constexpr double kRadius = 24;
// Room around the card for the shadow and the hover glow.
constexpr double kShadowReach = 22;
constexpr double kShadowDrop = 6;
constexpr int kShadowLayers = 7;
// The shadow picture: a rounded card with its shadow around it, cut into nine pieces when
// drawn. Its corner pieces are this many board units square.
constexpr double kPatch = kShadowReach + kRadius;
constexpr int kShadowScale = 2; // drawn at twice the size so zoom 2 stays smooth

QPainterPath roundedPath(const QRectF& r, double radius) {
    QPainterPath p;
    p.addRoundedRect(r, radius, radius);
    return p;
}

// A soft shadow from stacked translucent outlines, drawn once into a picture: a blur or even
// the outlines themselves would cost several full-card fills on every frame.
// The shade's alpha is that of its innermost outline.
QImage makeShadow(const QColor& shade) {
    const int peakAlpha = shade.alpha();
    const double side = 2 * kPatch + 2;
    QImage img(int(side * kShadowScale), int(side * kShadowScale),
               QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kShadowScale, kShadowScale);
    p.setPen(Qt::NoPen);
    const QRectF card(kShadowReach, kShadowReach, side - 2 * kShadowReach, side - 2 * kShadowReach);
    for (int i = kShadowLayers; i >= 1; --i) {
        const double spread = kShadowReach * i / kShadowLayers;
        QColor c = shade;
        c.setAlpha(peakAlpha * (kShadowLayers + 1 - i) / kShadowLayers);
        p.setBrush(c);
        p.drawPath(roundedPath(card.adjusted(-spread, -spread, spread, spread), kRadius + spread));
    }
    // Nothing under the card itself: its fill is slightly translucent and would show the
    // stacked shade as bands along its edges.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setBrush(Qt::SolidPattern); // only its coverage counts
    p.drawPath(roundedPath(card, kRadius));
    return img;
}

const QImage& restingShadow() {
    static const QImage img = makeShadow(themeColor(ThemeColor::CardShadow));
    return img;
}

const QImage& hoverGlow() {
    static const QImage img = makeShadow(themeColor(ThemeColor::CardShadowHover));
    return img;
}

// Draws the eight border pieces of `img` around `outer`; the middle lies under the card.
void drawNinePatch(QPainter* painter, const QRectF& outer, const QImage& img) {
    const double s = kShadowScale;
    const double m = kPatch;
    const double srcSide = img.width() / s;
    const double xs[] = {outer.left(), outer.left() + m, outer.right() - m, outer.right()};
    const double ys[] = {outer.top(), outer.top() + m, outer.bottom() - m, outer.bottom()};
    const double sx[] = {0, m, srcSide - m, srcSide};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (row == 1 && col == 1)
                continue;
            const QRectF target(QPointF(xs[col], ys[row]), QPointF(xs[col + 1], ys[row + 1]));
            if (target.width() <= 0 || target.height() <= 0)
                continue;
            const QRectF source(QPointF(sx[col] * s, sx[row] * s),
                                QPointF(sx[col + 1] * s, sx[row + 1] * s));
            painter->drawImage(target, img, source);
        }
    }
}

} // namespace

ResizableCard::ResizableCard(BoardCard card, QWidget* panel) : m_card(std::move(card)) {
    setAcceptedMouseButtons(Qt::NoButton);
    setFlag(ItemUsesExtendedStyleOption, true);

    // The panel sits in a host without a layout so that a panel whose content would like to be
    // bigger than the card is clipped to the card instead of stretching it.
    m_host = new QWidget;
    m_host->setAttribute(Qt::WA_TranslucentBackground);
    m_host->setAutoFillBackground(false);
    m_panel = panel;
    m_panel->setParent(m_host);

    m_proxy = new QGraphicsProxyWidget(this);
    m_proxy->setWidget(m_host);
    m_proxy->setMinimumSize(0, 0);
    m_proxy->setPos(0, 0);
    m_panel->show();

    // Panning moves the panel's picture, it does not change it: keep it as a pixmap at screen
    // resolution so a pan only copies it. Zooming redraws it, and a panel that repaints part of
    // itself redraws just that part.
    m_proxy->setCacheMode(DeviceCoordinateCache);
    // The card's own shadow and gradient too: whenever part of a panel repaints, the card
    // under that part is drawn again, and an antialiased gradient fill costs far more than
    // copying the same pixels.
    setCacheMode(DeviceCoordinateCache);

    setPos(m_card.position.x, m_card.position.y);
    applySize();
}

ResizableCard::~ResizableCard() = default; // the proxy (a child item) deletes the host and panel

void ResizableCard::applySize() {
    prepareGeometryChange();
    const QSizeF s(m_card.width, m_card.height);
    m_proxy->resize(s);
    m_host->resize(s.toSize());
    m_panel->setGeometry(0, 0, int(m_card.width), int(m_card.height));
}

void ResizableCard::setCard(const BoardCard& card) {
    const bool resized = card.width != m_card.width || card.height != m_card.height;
    m_card = card;
    setPos(m_card.position.x, m_card.position.y);
    if (resized)
        applySize();
    update();
}

void ResizableCard::moveTo(BoardPosition position) {
    m_card.position = position;
    setPos(position.x, position.y);
}

void ResizableCard::setCardRect(const QRectF& r) {
    m_card.position = {r.x(), r.y()};
    setPos(r.topLeft());
    if (r.width() != m_card.width || r.height() != m_card.height) {
        m_card.width = r.width();
        m_card.height = r.height();
        applySize();
    }
}

QRectF ResizableCard::boardRect() const {
    return {m_card.position.x, m_card.position.y, m_card.width, m_card.height};
}

void ResizableCard::setZooming(bool zooming) {
    if (!zooming) {
        m_proxy->setCacheMode(DeviceCoordinateCache);
        setCacheMode(DeviceCoordinateCache);
        return;
    }
    // Every frame of a zoom is at another scale: a picture of the card would be made and
    // thrown away each time.
    setCacheMode(NoCache);
    // The picture is at most 2048 pixels on its longer side: a card of 4000 × 4000 would
    // otherwise hold 64 MB for a gesture that lasts a moment.
    constexpr double kLongestSide = 2048;
    const double shrink = std::min(1.0, kLongestSide / std::max(m_card.width, m_card.height));
    m_proxy->setCacheMode(ItemCoordinateCache, QSize(int(std::ceil(m_card.width * shrink)),
                                                     int(std::ceil(m_card.height * shrink))));
}

void ResizableCard::dropPicture() {
    const auto mode = m_proxy->cacheMode();
    m_proxy->setCacheMode(NoCache);
    m_proxy->setCacheMode(mode);
    m_proxy->update();
    update();
}

void ResizableCard::setHovered(bool hovered) {
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    update();
}

QRectF ResizableCard::boundingRect() const {
    return QRectF(0, 0, m_card.width, m_card.height)
        .adjusted(-kShadowReach, -kShadowReach, kShadowReach, kShadowReach + kShadowDrop);
}

QPainterPath ResizableCard::shape() const {
    // The shadow is decoration: it must not catch the pointer.
    QPainterPath p;
    p.addRect(0, 0, m_card.width, m_card.height);
    return p;
}

void ResizableCard::paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
                          QWidget* widget) {
    Q_UNUSED(option);
    Q_UNUSED(widget);
    const QRectF r(0, 0, m_card.width, m_card.height);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);

    const double drop = m_hovered ? 0 : kShadowDrop;
    drawNinePatch(
        painter, r.adjusted(-kShadowReach, -kShadowReach + drop, kShadowReach, kShadowReach + drop),
        m_hovered ? hoverGlow() : restingShadow());

    QLinearGradient fill(r.topLeft(), r.bottomRight());
    fill.setColorAt(0, themeColor(ThemeColor::CardFillTop));
    fill.setColorAt(1, themeColor(ThemeColor::CardFillBottom));
    painter->setBrush(fill);
    painter->setPen(m_hovered ? QPen(themeColor(ThemeColor::CardEdgeHover), 1.5)
                              : QPen(themeColor(ThemeColor::CardEdge), 1));
    painter->drawPath(roundedPath(r, kRadius));
}

} // namespace qv
