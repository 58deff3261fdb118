#include "ui/board/resizable_card.h"
#include "ui/widgets/theme.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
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

// The picture is at most 2048 pixels on its longer side: a card of 4000 × 4000 would otherwise
// hold 64 MB for a gesture that lasts a moment.
constexpr double kLongestSide = 2048;
// A picture drawn at a scale this far from the view's is drawn again when there is time: it
// would show blurred (or needlessly large) in the next gesture.
constexpr double kRescaleRatio = 1.25;

} // namespace

// Qt's own proxy renders the panel over the bounding rectangle of everything that changed, so
// two fields far apart on a panel repaint every widget between them. Only the changed parts are
// rendered here: the painter's clip (set by the item cache or the view from the rectangles the
// panel marked dirty) limits which of the panel's widgets are painted at all.
class PanelProxy final : public QGraphicsProxyWidget {
public:
    using QGraphicsProxyWidget::QGraphicsProxyWidget;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
               QWidget* widget) override {
        QWidget* host = this->widget();
        if (!host || !host->isVisible() || !painter->hasClipping() ||
            painter->transform().type() > QTransform::TxScale ||
            (flags() & ItemClipsChildrenToShape)) {
            QGraphicsProxyWidget::paint(painter, option, widget);
            return;
        }
        const QRect exposed = (option->exposedRect & rect()).toAlignedRect();
        if (exposed.isEmpty())
            return;
        // The clip comes back in item units, rounded: widen each piece by a unit so no pixel
        // at an edge is left out (the clip itself still bounds what is drawn).
        QRegion region;
        for (const QRect& r : painter->clipRegion())
            region += r.adjusted(-1, -1, 1, 1);
        region &= exposed;
        if (region.isEmpty())
            return;
        host->render(painter, region.boundingRect().topLeft(), region);
    }
};

// Every repaint a panel asks for reaches its top level (the host in the proxy) as an update
// request, whether the proxy is drawn or not: the one place to learn that the picture is stale.
class PanelWatch final : public QObject {
public:
    explicit PanelWatch(ResizableCard* card) : m_card(card) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest)
            m_card->panelChanged();
        return QObject::eventFilter(watched, event);
    }

private:
    ResizableCard* m_card;
};

ResizableCard::ResizableCard(BoardCard card, QWidget* panel) : m_card(std::move(card)) {
    setAcceptedMouseButtons(Qt::NoButton);
    setFlag(ItemUsesExtendedStyleOption, true);
    // The card's own shadow and gradient are kept as a picture: whenever part of a panel
    // repaints, the card under that part is drawn again, and an antialiased gradient fill
    // costs far more than copying the same pixels.
    setCacheMode(DeviceCoordinateCache);
    setPos(m_card.position.x, m_card.position.y);
    if (panel)
        setPanel(panel);
    else
        setVisible(false); // a card without its panel yet is never shown half made
}

void ResizableCard::setPanel(QWidget* panel) {
    if (m_panel || !panel)
        return;
    // The panel sits in a host without a layout so that a panel whose content would like to be
    // bigger than the card is clipped to the card instead of stretching it.
    m_host = new QWidget;
    m_host->setAttribute(Qt::WA_TranslucentBackground);
    m_host->setAutoFillBackground(false);
    m_panel = panel;
    m_panel->setParent(m_host);

    m_proxy = new PanelProxy(this);
    m_proxy->setWidget(m_host);
    m_proxy->setMinimumSize(0, 0);
    m_proxy->setPos(0, 0);
    m_panel->show();
    m_watch = new PanelWatch(this);
    m_host->installEventFilter(m_watch);

    // Panning moves the panel's picture, it does not change it: keep it as a pixmap at screen
    // resolution so a pan only copies it. Zooming redraws it, and a panel that repaints part of
    // itself redraws just that part.
    m_proxy->setCacheMode(DeviceCoordinateCache);
    applySize();
    m_pictureStale = true;
    setVisible(true);
}

ResizableCard::~ResizableCard() {
    // The proxy (a child item) deletes the host and panel, which may still ask for repaints
    // on their way out.
    if (m_host)
        m_host->removeEventFilter(m_watch);
    delete m_watch;
}

void ResizableCard::applySize() {
    prepareGeometryChange();
    if (!m_panel)
        return;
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

void ResizableCard::setZooming(bool zooming, double pixelScale) {
    if (!m_panel)
        return;
    if (zooming) {
        // A repaint the panel asked for a moment ago may still wait in the queue.
        QCoreApplication::sendPostedEvents(m_host, QEvent::UpdateRequest);
        if (pictureStale())
            refreshPicture(pixelScale);
        if (m_showsPicture)
            return;
        m_showsPicture = true;
        // Every frame of a zoom is at another scale: a cached picture of the card would be
        // made and thrown away each time, and the panel drawn afresh at each step is what
        // made zooming slow. The proxy stays in place (focus, input) but is not drawn.
        setCacheMode(NoCache);
        m_proxy->setOpacity(0);
        update();
        return;
    }
    if (!m_showsPicture)
        return;
    m_showsPicture = false;
    m_proxy->setOpacity(1);
    setCacheMode(DeviceCoordinateCache);
    update();
}

bool ResizableCard::pictureWanted(double pixelScale) const {
    if (!m_panel)
        return false;
    if (pictureStale() || m_pictureHovered != m_hovered)
        return true;
    const QRectF bounds = boundingRect();
    const double wanted =
        std::min(pixelScale, kLongestSide / std::max(bounds.width(), bounds.height()));
    return m_pictureScale > wanted * kRescaleRatio || m_pictureScale * kRescaleRatio < wanted;
}

void ResizableCard::refreshPicture(double pixelScale) {
    if (!m_panel)
        return;
    const QRectF bounds = boundingRect();
    const double longest = std::max(bounds.width(), bounds.height());
    const double scale = std::min(pixelScale, kLongestSide / longest);
    const QSize pixels(int(std::ceil(bounds.width() * scale)),
                       int(std::ceil(bounds.height() * scale)));
    m_pictureStale = false;
    m_pictureScale = scale;
    m_pictureCard = QSizeF(m_card.width, m_card.height);
    m_pictureHovered = m_hovered;
    if (pixels.isEmpty()) {
        m_picture = QPixmap();
        return;
    }
    if (m_picture.size() != pixels)
        m_picture = QPixmap(pixels);
    m_picture.fill(Qt::transparent);
    QPainter p(&m_picture);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                     QPainter::SmoothPixmapTransform);
    p.scale(pixels.width() / bounds.width(), pixels.height() / bounds.height());
    p.translate(-bounds.topLeft());
    paintCard(&p, m_hovered);
    // Drawing the panel sends it paint events, never repaint requests of its own; any that
    // come anyway must not make the new picture stale at once.
    m_drawingPicture = true;
    m_host->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    m_drawingPicture = false;
}

void ResizableCard::panelChanged() {
    if (m_drawingPicture)
        return;
    m_pictureStale = true;
    // Mid-gesture the panel is drawn itself again: its picture would show what it was.
    setZooming(false);
    if (m_onPictureStale)
        m_onPictureStale();
}

void ResizableCard::dropPicture() {
    m_pictureStale = true;
    if (!m_panel)
        return;
    setZooming(false);
    const auto mode = m_proxy->cacheMode();
    m_proxy->setCacheMode(NoCache);
    m_proxy->setCacheMode(mode);
    m_proxy->update();
    update();
    if (m_onPictureStale)
        m_onPictureStale();
}

void ResizableCard::setHovered(bool hovered) {
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    update();
    // The picture shows the card as it looked: drawn again once the board is quiet.
    if (m_onPictureStale)
        m_onPictureStale();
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
    if (m_showsPicture && !m_picture.isNull()) {
        // Nearest pixels, for the moment a gesture lasts: a smooth scale of a whole card is
        // blended in bands handed to the raster engine's threads, and waking them costs more
        // than the drawing.
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter->drawPixmap(boundingRect(), m_picture, QRectF(m_picture.rect()));
        return;
    }
    paintCard(painter, m_hovered);
}

void ResizableCard::paintCard(QPainter* painter, bool hovered) const {
    const QRectF r(0, 0, m_card.width, m_card.height);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    const double drop = hovered ? 0 : kShadowDrop;
    const QRectF shadow =
        r.adjusted(-kShadowReach, -kShadowReach + drop, kShadowReach, kShadowReach + drop);
    QLinearGradient fill(r.topLeft(), r.bottomRight());
    fill.setColorAt(0, themeColor(ThemeColor::CardFillTop));
    fill.setColorAt(1, themeColor(ThemeColor::CardFillBottom));
    const QPen edge = hovered ? QPen(themeColor(ThemeColor::CardEdgeHover), 1.5)
                              : QPen(themeColor(ThemeColor::CardEdge), 1);
    const QPainterPath outline = roundedPath(r, kRadius);

    // In bands of a few dozen device rows: the raster engine hands a fill taller than that to
    // its worker threads and waits for them, which on a busy machine costs more than the
    // drawing (a card is drawn again whenever a zoom leaves it at a new scale).
    constexpr int kBandRows = 64;
    const QTransform& world = painter->worldTransform();
    const QRectF area = boundingRect();
    if (world.type() > QTransform::TxScale || world.m22() <= 0) {
        drawNinePatch(painter, shadow, hovered ? hoverGlow() : restingShadow());
        painter->setBrush(fill);
        painter->setPen(edge);
        painter->drawPath(outline);
        return;
    }
    // Band edges on whole device rows, so neighbouring bands neither overlap nor leave a gap.
    const double toRow = world.m22();
    const double rowShift = world.dy();
    const int firstRow = int(std::floor(area.top() * toRow + rowShift));
    const int lastRow = int(std::ceil(area.bottom() * toRow + rowShift));
    for (int row = firstRow; row < lastRow; row += kBandRows) {
        const double top = (row - rowShift) / toRow;
        const double bottom = (row + kBandRows - rowShift) / toRow;
        painter->save();
        painter->setClipRect(QRectF(area.left(), top, area.width(), bottom - top),
                             Qt::IntersectClip);
        drawNinePatch(painter, shadow, hovered ? hoverGlow() : restingShadow());
        painter->setBrush(fill);
        painter->setPen(edge);
        painter->drawPath(outline);
        painter->restore();
    }
}

} // namespace qv
