#include "ui/board/board.h"

#include <algorithm>
#include <cmath>

#include <QAbstractSlider>
#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneWheelEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

#include "ui/board/board_controls.h"
#include "ui/board/card_grips.h"
#include "ui/board/mini_map.h"
#include "ui/board/placeholder_panel.h"
#include "ui/board/resizable_card.h"
#include "ui/board/zoom.h"
#include "ui/widgets/theme.h"

namespace qv {

namespace {

constexpr int kWheelSettleMs = 150;
// How long the panels must stay unchanged before their pictures are drawn again: typing a
// number changes a panel at every key, and its picture is only needed by the next zoom.
constexpr int kPictureQuietMs = 200;
constexpr double kDragThreshold = 5;
constexpr int kOverlayMargin = 15;
constexpr double kGridStep = 20;
// Beyond this the view offsets stop: far enough to be endless, near enough for whole-pixel
// scroll positions.
constexpr double kMaxOffset = 1e8;
// How far the scroll range reaches past what is visible before it is moved along.
constexpr double kSceneSlack = 1e5;
constexpr double kSelectedZ = 1e6;

// The panels are kept as screen-sized pictures in Qt's pixmap cache (see ResizableCard). Its
// default of 10 MB holds less than one screen of six cards at zoom 1, and a cache that evicts
// on every frame makes panning slower than no cache at all.
void makeRoomForCardPictures(const QScreen* screen) {
    constexpr int kFloorKb = 64 * 1024;
    constexpr int kCeilingKb = 160 * 1024;
    int wantedKb = kFloorKb;
    if (screen) {
        const QSize px = screen->size() * screen->devicePixelRatio();
        wantedKb = std::clamp(int(3.0 * px.width() * px.height() * 4 / 1024), kFloorKb, kCeilingKb);
    }
    if (QPixmapCache::cacheLimit() < wantedKb)
        QPixmapCache::setCacheLimit(wantedKb);
}

const QColor kBackground = themeColor(ThemeColor::BoardBackground);
const QColor kGridDot = themeColor(ThemeColor::BoardGridDot);

} // namespace

Board::Board(QWidget* parent) : QGraphicsView(parent) {
    setLayoutDirection(Qt::LeftToRight);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bars only carry the view's offset; they must never move it on their own
    // (a wheel or key the scene leaves unused).
    horizontalScrollBar()->setEnabled(false);
    verticalScrollBar()->setEnabled(false);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setDragMode(QGraphicsView::NoDrag);
    // No cached background: drawing it is a fill and a few dots into a picture that is kept
    // (see drawBackground), where Qt's cache is a screen-sized pixmap made anew after every
    // zoom.
    setCacheMode(QGraphicsView::CacheNone);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                   QPainter::SmoothPixmapTransform);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setAttribute(Qt::WA_AcceptTouchEvents, false);

    auto* scene = new QGraphicsScene(this);
    // Six items that move all the time: an index would only be rebuilt on every frame.
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    setScene(scene);

    m_wheelCommit.setSingleShot(true);
    m_wheelCommit.setInterval(kWheelSettleMs);
    connect(&m_wheelCommit, &QTimer::timeout, this, &Board::commitView);
    m_idleStep.setSingleShot(true);
    m_idleStep.setInterval(0);
    connect(&m_idleStep, &QTimer::timeout, this, &Board::idleStep);
    m_pictureQuiet.setSingleShot(true);
    m_pictureQuiet.setInterval(kPictureQuietMs);
    connect(&m_pictureQuiet, &QTimer::timeout, this, [this] {
        m_picturesDue = true;
        m_idleStep.start();
    });

    m_controls = new BoardControls(this);
    m_controls->setObjectName(QStringLiteral("boardControls"));
    connect(m_controls, &BoardControls::zoomInRequested, this, &Board::zoomIn);
    connect(m_controls, &BoardControls::zoomOutRequested, this, &Board::zoomOut);
    connect(m_controls, &BoardControls::fitRequested, this, &Board::fitToCards);

    m_miniMap = new MiniMap(this);
    m_miniMap->setObjectName(QStringLiteral("boardMiniMap"));
    connect(m_miniMap, &MiniMap::panRequested, this, [this](QPointF boardDelta) {
        applyUserView(m_view.pannedBy(-boardDelta * m_view.zoom));
    });
    connect(m_miniMap, &MiniMap::panFinished, this, &Board::commitView);
    connect(m_miniMap, &MiniMap::zoomRequested, this, [this](double factor) {
        const QPointF centre(viewport()->width() / 2.0, viewport()->height() / 2.0);
        zoomStep(m_view.zoomedAround(centre, m_view.zoom * factor));
    });

    applyView(ViewState::fromViewport(defaultBoardViewport()));
}

Board::~Board() {
    // Cards go before the scene so their panels are gone while the board still exists.
    for (ResizableCard* c : m_cards)
        delete c;
    m_cards.clear();
}

void Board::setPanelFactory(PanelFactory factory) {
    m_factory = std::move(factory);
}

void Board::buildCardsProgressively() {
    m_buildProgressively = true;
}

void Board::reveal(ResizableCard* card) {
    card->show();
    // What showing the panel asks for (its layout, its repaint) is done before the frame that
    // first shows it, so that frame draws it once and whole.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QWidget* host = card->panel() ? card->panel()->parentWidget() : nullptr)
        QCoreApplication::sendPostedEvents(host, QEvent::UpdateRequest);
}

void Board::buildPanel(ResizableCard* card, bool show) {
    card->setPanel(makePanel(fromBoardCards({card->card()}).front()));
    card->hide();
    // Laid out before it is first painted: a panel is never shown before its layout is.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (show)
        reveal(card);
    card->setZooming(m_zoomGesture, pixelScale());
    pictureStale();
}

void Board::buildCardInView() {
    // The view the board opens with (or has): the card most in it is made at once unless a
    // card already made is in it.
    const QSizeF size(viewport()->size());
    const ViewState view =
        m_viewOpened ? m_view : openingView(m_layoutViewport, firstLookBounds(), size);
    const QRectF seen = view.visibleBoardRect(size);
    ResizableCard* best = nullptr;
    double bestArea = 0;
    for (ResizableCard* c : m_cards) {
        const QRectF part = c->boardRect().intersected(seen);
        const double area = part.isValid() ? part.width() * part.height() : 0;
        if (c->isVisible() && area > 0)
            return;
        if (!c->isVisible() && (!best || area > bestArea)) {
            best = c;
            bestArea = area;
        }
    }
    if (best) {
        if (best->built())
            reveal(best);
        else
            buildPanel(best);
    }
    // The others while the workspace is read, or on the frames after the first.
    if (std::any_of(m_cards.begin(), m_cards.end(),
                    [](const ResizableCard* c) { return !c->isVisible(); }))
        m_idleStep.start();
}

// ---- layout in and out -------------------------------------------------------------------

void Board::setBoardLayout(const BoardLayout& layout) {
    m_hasLayout = true;
    m_layoutViewport = layout.viewport;
    // The user is holding a grip: the store's list waits; the resize hands over its own list.
    if (m_gesture == Gesture::Resize)
        return;
    // Our own list coming back, or only the viewport changed: the cards already are this list.
    if (layout.nodes != m_sourceNodes || m_cards.size() != layout.nodes.size())
        rebuild(layout.nodes);
    maybeOpenView();
    buildCardInView();
}

void Board::showResetLayout(const BoardLayout& layout) {
    setBoardLayout(layout);
    if (m_gesture == Gesture::Resize)
        return;
    if (layout.viewport && isUsableViewport(*layout.viewport)) {
        m_wheelCommit.stop();
        setZoomGesture(false);
        m_viewDirty = false;
        m_viewOpened = true;
        applyView(ViewState::fromViewport(*layout.viewport));
    }
}

void Board::showWorkspaceLayout(const BoardLayout& layout, WorkspaceView view) {
    if (m_gesture != Gesture::None)
        cancelGesture();
    m_wheelCommit.stop();
    setZoomGesture(false);
    m_viewDirty = false;
    // The view belongs to the workspace: open this one where it was left. A unit just made
    // has no view of its own yet, and the clerk who made it keeps looking where they were.
    if (view == WorkspaceView::Stored || !m_viewOpened)
        m_viewOpened = false;
    setBoardLayout(layout);
    invalidatePictures();
}

void Board::invalidatePictures() {
    // Pictures of the previous workspace's panels must never be shown beside the new ones:
    // drop the cards' cached pictures, the background cache and anything painted so far.
    for (ResizableCard* card : m_cards)
        card->dropPicture();
    resetCachedContent();
    if (scene())
        scene()->update();
    viewport()->update();
}

QWidget* Board::makePanel(const BoardNode& node) const {
    QWidget* panel = m_factory ? m_factory(node) : nullptr;
    if (!panel)
        panel = new PlaceholderPanel(QString::fromStdString(cardTitle(node)));
    return panel;
}

void Board::rebuild(const std::vector<BoardNode>& nodes) {
    if (m_gesture == Gesture::CardMove || m_gesture == Gesture::CardPress)
        cancelGesture();

    std::vector<BoardCard> fresh = toBoardCards(nodes);
    std::vector<ResizableCard*> old = m_cards;
    std::vector<ResizableCard*> next;
    next.reserve(fresh.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        // A card that keeps its id and type keeps its panel, with its scroll position and focus.
        auto it = std::find_if(old.begin(), old.end(), [&](ResizableCard* c) {
            return c && c->card().id == fresh[i].id && c->card().type == fresh[i].type;
        });
        if (it != old.end()) {
            (*it)->setCard(fresh[i]);
            next.push_back(*it);
            *it = nullptr;
        } else {
            auto* card =
                new ResizableCard(fresh[i], m_buildProgressively ? nullptr : makePanel(nodes[i]));
            card->setPictureStaleHandler([this] { pictureStale(); });
            card->setZooming(m_zoomGesture, pixelScale());
            scene()->addItem(card);
            next.push_back(card);
            pictureStale();
        }
    }
    for (ResizableCard* gone : old) {
        if (!gone)
            continue;
        if (gone == m_hovered)
            m_hovered = nullptr;
        if (gone == m_gestureCard)
            m_gestureCard = nullptr;
        delete gone;
    }
    m_cards = std::move(next);
    m_sourceNodes = nodes;
    if (!m_selectedId.empty() &&
        std::none_of(m_cards.begin(), m_cards.end(),
                     [&](const ResizableCard* c) { return c->card().id == m_selectedId; }))
        m_selectedId.clear();
    restack();
    refreshOverlays();
    m_buildProgressively = false;
}

void Board::handOver() {
    m_sourceNodes = fromBoardCards(cards());
    refreshOverlays();
    Q_EMIT nodesChanged(m_sourceNodes);
}

std::vector<BoardCard> Board::cards() const {
    std::vector<BoardCard> out;
    out.reserve(m_cards.size());
    for (const ResizableCard* c : m_cards)
        out.push_back(c->card());
    return out;
}

const ResizableCard* Board::cardItem(std::string_view id) const {
    for (const ResizableCard* c : m_cards) {
        if (c->card().id == id)
            return c;
    }
    return nullptr;
}

void Board::restack() {
    for (std::size_t i = 0; i < m_cards.size(); ++i) {
        ResizableCard* c = m_cards[i];
        const bool selected = !m_selectedId.empty() && c->card().id == m_selectedId;
        c->setZValue(selected ? kSelectedZ : double(i));
    }
}

void Board::bringToTop(ResizableCard* card) {
    // The node list is the drawing order: the card last moved or resized goes last, so that it
    // still lies above the others after a restart, when no card is selected.
    auto it = std::find(m_cards.begin(), m_cards.end(), card);
    if (it == m_cards.end() || it + 1 == m_cards.end())
        return;
    m_cards.erase(it);
    m_cards.push_back(card);
    restack();
}

void Board::select(ResizableCard* card) {
    if (card->card().id == m_selectedId)
        return;
    m_selectedId = card->card().id;
    restack();
}

void Board::clearSelection() {
    if (m_selectedId.empty())
        return;
    m_selectedId.clear();
    restack();
}

// ---- the view ----------------------------------------------------------------------------

void Board::applyView(ViewState v) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y))
        return;
    v.zoom = clampZoom(v.zoom);
    v.x = std::clamp(v.x, -kMaxOffset, kMaxOffset);
    v.y = std::clamp(v.y, -kMaxOffset, kMaxOffset);
    const bool zoomChanged = !m_zoomApplied || v.zoom != m_view.zoom;
    m_view = v;
    if (zoomChanged) {
        setTransform(QTransform::fromScale(v.zoom, v.zoom));
        m_zoomApplied = true;
    }
    // QGraphicsView places the scene through its scroll bars: the offset is the scroll value,
    // which needs a scene rectangle reaching past everything visible.
    const QRectF visible = m_view.visibleBoardRect(QSizeF(viewport()->size()));
    if (!m_sceneRect.contains(visible.adjusted(-kSceneSlack / 4, -kSceneSlack / 4, kSceneSlack / 4,
                                               kSceneSlack / 4))) {
        m_sceneRect = visible.adjusted(-kSceneSlack, -kSceneSlack, kSceneSlack, kSceneSlack);
        setSceneRect(m_sceneRect);
    }
    horizontalScrollBar()->setValue(int(std::lround(-v.x)));
    verticalScrollBar()->setValue(int(std::lround(-v.y)));
    refreshOverlays();
}

void Board::applyUserView(const ViewState& view) {
    const ViewState before = m_view;
    applyView(view);
    if (!(m_view == before))
        m_viewDirty = true;
}

void Board::zoomStep(const ViewState& view) {
    setZoomGesture(true);
    applyUserView(view);
    m_wheelCommit.start();
}

void Board::setZoomGesture(bool on, Sharpen sharpen) {
    if (on == m_zoomGesture)
        return;
    m_zoomGesture = on;
    m_stepAfterPaint = false;
    if (on) {
        // Pictures are drawn at the scale the gesture starts from, of panels laid out as they
        // now are (a card just resized lays its panel out when the loop comes round).
        m_idleStep.stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const double scale = pixelScale();
        for (ResizableCard* c : m_cards)
            c->setZooming(true, scale);
        return;
    }
    if (sharpen == Sharpen::AtOnce || !isVisible()) {
        for (ResizableCard* c : m_cards)
            c->setZooming(false);
        pictureStale();
        return;
    }
    // Drawing all six panels at the new scale in one frame is what made a zoom stutter: one
    // card per frame, the ones in view first, keeps every frame short. The gesture's last
    // frame (all pictures) comes first.
    m_stepAfterPaint = true;
    viewport()->update();
}

double Board::pixelScale() const {
    return m_view.zoom * viewport()->devicePixelRatioF();
}

void Board::pictureStale() {
    m_picturesDue = false;
    m_pictureQuiet.start();
}

ResizableCard* Board::nextIdleCard(bool (*wanted)(const ResizableCard*, double)) const {
    // The card with the most of it in view first; those out of view after.
    const QRectF view(viewport()->rect());
    const double scale = pixelScale();
    ResizableCard* best = nullptr;
    double bestArea = -1;
    for (ResizableCard* c : m_cards) {
        if (!wanted(c, scale))
            continue;
        const QRectF seen = screenRect(c).intersected(view);
        const double area = seen.isValid() ? seen.width() * seen.height() : 0;
        if (area > bestArea) {
            best = c;
            bestArea = area;
        }
    }
    return best;
}

void Board::idleStep() {
    if (m_zoomGesture)
        return;
    // Cards not shown yet come first. While the workspace is still being read the board is
    // not on screen: their panels are made meanwhile and kept hidden. Once it is, one card
    // is shown per frame, the ones most in view first.
    if (!isVisible()) {
        if (ResizableCard* c =
                nextIdleCard([](const ResizableCard* card, double) { return !card->built(); })) {
            buildPanel(c, false);
            m_idleStep.start();
        }
        return;
    }
    if (ResizableCard* c =
            nextIdleCard([](const ResizableCard* card, double) { return !card->isVisible(); })) {
        if (!c->built())
            buildPanel(c, false);
        reveal(c);
        if (screenRect(c).intersects(QRectF(viewport()->rect())))
            m_stepAfterPaint = true;
        else
            m_idleStep.start();
        return;
    }
    if (ResizableCard* c =
            nextIdleCard([](const ResizableCard* card, double) { return card->showsPicture(); })) {
        const bool inView = isVisible() && screenRect(c).intersects(QRectF(viewport()->rect()));
        c->setZooming(false);
        if (c->pictureWanted(pixelScale()))
            pictureStale(); // drawn at another scale: drawn again once all is quiet
        // The next card once this one has been painted, so each frame draws one panel.
        if (inView)
            m_stepAfterPaint = true;
        else
            m_idleStep.start();
        return;
    }
    if (!m_picturesDue)
        return;
    if (ResizableCard* c = nextIdleCard(
            [](const ResizableCard* card, double scale) { return card->pictureWanted(scale); })) {
        c->refreshPicture(pixelScale());
        m_idleStep.start();
        return;
    }
    m_picturesDue = false;
}

void Board::commitView() {
    m_wheelCommit.stop();
    setZoomGesture(false, Sharpen::CardByCard);
    if (!m_viewDirty)
        return;
    m_viewDirty = false;
    Q_EMIT viewportChanged(m_view.toViewport());
}

void Board::setView(const BoardViewport& view) {
    if (!isUsableViewport(view))
        return;
    m_viewOpened = true;
    applyView(ViewState::fromViewport(view));
}

void Board::zoomIn() {
    if (!canZoomIn(m_view.zoom))
        return;
    const QPointF centre(viewport()->width() / 2.0, viewport()->height() / 2.0);
    setZoomGesture(true);
    applyUserView(zoomInStep(m_view, centre));
    commitView();
}

void Board::zoomOut() {
    if (!canZoomOut(m_view.zoom))
        return;
    const QPointF centre(viewport()->width() / 2.0, viewport()->height() / 2.0);
    setZoomGesture(true);
    applyUserView(zoomOutStep(m_view, centre));
    commitView();
}

void Board::fitToCards() {
    if (m_cards.empty())
        return;
    setZoomGesture(true);
    applyUserView(fitView(cardsBounds(), QSizeF(viewport()->size())));
    commitView();
}

QRectF Board::cardsBounds() const {
    QRectF r;
    for (const ResizableCard* c : m_cards)
        r = r.isValid() ? r.united(c->boardRect()) : c->boardRect();
    return r;
}

QRectF Board::firstLookBounds() const {
    // The two cards a clerk starts with: whom to pay, and what.
    QRectF r;
    for (const ResizableCard* c : m_cards) {
        const std::string& type = c->card().type;
        if (type == "roster" || type == "salary-input")
            r = r.isValid() ? r.united(c->boardRect()) : c->boardRect();
    }
    return r.isValid() ? r : cardsBounds();
}

void Board::maybeOpenView() {
    if (m_viewOpened || !m_hasLayout || !isVisible() || viewport()->size().isEmpty())
        return;
    m_viewOpened = true;
    applyView(openingView(m_layoutViewport, firstLookBounds(), QSizeF(viewport()->size())));
}

QPointF Board::boardToViewport(QPointF boardPoint) const {
    return viewportTransform().map(boardPoint);
}

void Board::refreshOverlays() {
    m_controls->setZoom(m_view.zoom);
    std::vector<QRectF> rects;
    rects.reserve(m_cards.size());
    for (const ResizableCard* c : m_cards)
        rects.push_back(c->boardRect());
    m_miniMap->setContent(std::move(rects), m_view.visibleBoardRect(QSizeF(viewport()->size())));
}

void Board::placeOverlays() {
    const QRect vp = viewport()->geometry();
    m_controls->adjustSize();
    m_controls->move(vp.left() + kOverlayMargin,
                     vp.bottom() + 1 - kOverlayMargin - m_controls->height());
    m_miniMap->move(vp.right() + 1 - kOverlayMargin - m_miniMap->width(),
                    vp.bottom() + 1 - kOverlayMargin - m_miniMap->height());
    m_controls->raise();
    m_miniMap->raise();
}

// ---- pointer -----------------------------------------------------------------------------

QRectF Board::screenRect(const ResizableCard* card) const {
    return viewportTransform().mapRect(card->boardRect());
}

Board::Hit Board::hitTest(QPointF p) const {
    std::vector<ResizableCard*> order = m_cards;
    std::sort(order.begin(), order.end(), [](const ResizableCard* a, const ResizableCard* b) {
        return a->zValue() > b->zValue();
    });
    for (ResizableCard* c : order) {
        if (!c->isVisible())
            continue; // its panel is still to be made
        const QRectF r = screenRect(c);
        if (!inGripReach(r, p))
            continue;
        if (const Qt::Edges e = gripAt(r, p))
            return {c, e};
        if (r.contains(p))
            return {c, {}};
    }
    return {};
}

bool Board::pressLandsOnSlider(const ResizableCard* card, QPointF p) const {
    QGraphicsProxyWidget* proxy = card->proxy();
    const QPointF local = proxy->mapFromScene(mapToScene(p.toPoint()));
    QWidget* w = proxy->widget()->childAt(local.toPoint());
    for (; w; w = w->parentWidget()) {
        if (qobject_cast<QAbstractSlider*>(w))
            return true;
    }
    return false;
}

void Board::beginPan(QMouseEvent* event) {
    m_gesture = Gesture::Pan;
    m_gestureButton = event->button();
    m_pan.beginDrag(event->position());
    refreshCursor(event->position());
    event->accept();
}

void Board::mousePressEvent(QMouseEvent* event) {
    handlePress(event, false);
}

void Board::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click is a second press like any other; it never zooms.
    handlePress(event, true);
}

void Board::handlePress(QMouseEvent* event, bool doubleClick) {
    const QPointF p = event->position();
    if (m_gesture != Gesture::None) {
        // Another button during a gesture: the gesture's button keeps its meaning.
        event->accept();
        return;
    }
    if (m_pan.spaceMode() || event->button() == Qt::MiddleButton) {
        beginPan(event);
        return;
    }
    const Hit hit = hitTest(p);
    if (event->button() != Qt::LeftButton) {
        // Context menus and the like belong to the panel under the pointer, and so does the
        // release of that button, wherever it happens.
        if (hit.card && !hit.edges) {
            m_gesture = Gesture::PassThrough;
            m_gestureButton = event->button();
            m_gestureCard = hit.card;
            if (doubleClick)
                QGraphicsView::mouseDoubleClickEvent(event);
            else
                QGraphicsView::mousePressEvent(event);
        }
        event->accept();
        return;
    }
    if (hit.card && hit.edges) {
        select(hit.card);
        m_gesture = Gesture::Resize;
        m_gestureButton = Qt::LeftButton;
        m_gestureCard = hit.card;
        m_pressPos = p;
        m_startRect = hit.card->boardRect();
        m_gripEdges = hit.edges;
        event->accept();
        return;
    }
    if (hit.card) {
        select(hit.card);
        m_gesture = pressLandsOnSlider(hit.card, p) ? Gesture::PassThrough : Gesture::CardPress;
        m_gestureButton = Qt::LeftButton;
        m_gestureCard = hit.card;
        m_pressPos = p;
        m_startRect = hit.card->boardRect();
        if (doubleClick)
            QGraphicsView::mouseDoubleClickEvent(event);
        else
            QGraphicsView::mousePressEvent(event);
        event->accept();
        return;
    }
    // Empty board: the selection goes, and so does the focus of any field on a card, the way a
    // click beside a form field leaves the field.
    clearSelection();
    if (scene()->focusItem())
        scene()->setFocusItem(nullptr);
    setFocus(Qt::MouseFocusReason);
    if (event->modifiers() & Qt::ControlModifier) {
        event->accept();
        return;
    }
    beginPan(event);
}

void Board::startCardMove() {
    // The panel saw the press; end it off the panel so that the button under it is not clicked
    // and a text field stops selecting.
    const QPointF far(-1e6, -1e6);
    QMouseEvent release(QEvent::MouseButtonRelease, far, mapToGlobal(far.toPoint()), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QGraphicsView::mouseReleaseEvent(&release);
    m_gesture = Gesture::CardMove;
}

void Board::cancelGesture() {
    if (m_gesture == Gesture::Pan) {
        if (m_pan.endDrag())
            commitView();
    }
    m_gesture = Gesture::None;
    m_gestureButton = Qt::NoButton;
    m_gestureCard = nullptr;
}

void Board::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    switch (m_gesture) {
    case Gesture::Pan: {
        const QPointF d = m_pan.dragTo(p);
        if (!d.isNull())
            applyUserView(m_view.pannedBy(d));
        event->accept();
        return;
    }
    case Gesture::CardPress:
        if (!m_gestureCard) {
            m_gesture = Gesture::None;
            break;
        }
        if (std::hypot(p.x() - m_pressPos.x(), p.y() - m_pressPos.y()) <= kDragThreshold) {
            QGraphicsView::mouseMoveEvent(event);
            return;
        }
        startCardMove();
        [[fallthrough]];
    case Gesture::CardMove:
        if (m_gestureCard) {
            const QPointF d = (p - m_pressPos) / m_view.zoom;
            m_gestureCard->moveTo({m_startRect.x() + d.x(), m_startRect.y() + d.y()});
            refreshOverlays();
        }
        event->accept();
        return;
    case Gesture::Resize:
        if (m_gestureCard) {
            const QPointF d = (p - m_pressPos) / m_view.zoom;
            m_gestureCard->setCardRect(resizedCardRect(m_startRect, m_gripEdges, d));
            refreshOverlays();
        }
        event->accept();
        return;
    case Gesture::PassThrough:
        QGraphicsView::mouseMoveEvent(event);
        return;
    case Gesture::None:
        break;
    }
    if (!m_pan.spaceMode()) {
        dropOverrideCursor();
        QGraphicsView::mouseMoveEvent(event);
    }
    updateHover(p);
    refreshCursor(p);
}

void Board::mouseReleaseEvent(QMouseEvent* event) {
    if (m_gesture == Gesture::None || event->button() != m_gestureButton) {
        if (m_gesture == Gesture::None && hitTest(event->position()).card)
            QGraphicsView::mouseReleaseEvent(event);
        event->accept();
        return;
    }
    const Gesture ended = m_gesture;
    m_gesture = Gesture::None;
    m_gestureButton = Qt::NoButton;
    ResizableCard* card = m_gestureCard;
    m_gestureCard = nullptr;
    switch (ended) {
    case Gesture::Pan:
        if (m_pan.endDrag())
            commitView();
        break;
    case Gesture::CardPress:
    case Gesture::PassThrough:
        QGraphicsView::mouseReleaseEvent(event);
        break;
    case Gesture::CardMove:
    case Gesture::Resize:
        if (card) {
            bringToTop(card);
            handOver();
        }
        break;
    case Gesture::None:
        break;
    }
    event->accept();
    refreshCursor(event->position());
}

bool Board::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Leave:
        updateHover(QPointF(-1e9, -1e9));
        break;
    case QEvent::NativeGesture: {
        auto* g = static_cast<QNativeGestureEvent*>(event);
        if (g->gestureType() == Qt::ZoomNativeGesture) {
            const QPointF p = viewport()->mapFromGlobal(g->globalPosition());
            if (!hitTest(p).card)
                zoomStep(m_view.zoomedAround(p, m_view.zoom * (1 + g->value())));
            event->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QGraphicsView::viewportEvent(event);
}

void Board::wheelEvent(QWheelEvent* event) {
    event->accept();
    const QPointF p = event->position();
    const Hit hit = hitTest(p);
    if (hit.card && screenRect(hit.card).contains(p)) {
        // The panel scrolls; the board never moves under a card. Sent to the scene directly
        // because the view's own fallback would scroll the view.
        QGraphicsSceneWheelEvent w(QEvent::GraphicsSceneWheel);
        w.setWidget(viewport());
        w.setScenePos(mapToScene(p.toPoint()));
        w.setScreenPos(event->globalPosition().toPoint());
        w.setButtons(event->buttons());
        w.setModifiers(event->modifiers());
        const bool horizontal =
            std::abs(event->angleDelta().x()) > std::abs(event->angleDelta().y());
        w.setDelta(horizontal ? event->angleDelta().x() : event->angleDelta().y());
        w.setPixelDelta(event->pixelDelta());
        w.setOrientation(horizontal ? Qt::Horizontal : Qt::Vertical);
        w.setPhase(event->phase());
        w.setInverted(event->isInverted());
        w.setAccepted(false);
        QCoreApplication::sendEvent(scene(), &w);
        return;
    }
    const WheelIntent intent = interpretWheel(event->angleDelta(), event->pixelDelta(),
                                              event->modifiers() & Qt::ControlModifier,
                                              event->modifiers() & Qt::ShiftModifier);
    switch (intent.kind) {
    case WheelIntent::Kind::Pan:
        applyUserView(m_view.pannedBy(intent.pan));
        break;
    case WheelIntent::Kind::Zoom:
        zoomStep(m_view.zoomedAround(p, m_view.zoom * intent.factor));
        return;
    case WheelIntent::Kind::None:
        return;
    }
    m_wheelCommit.start();
}

// ---- hover and pointer shape -------------------------------------------------------------

void Board::updateHover(QPointF p) {
    ResizableCard* over = nullptr;
    const Hit hit = hitTest(p);
    if (hit.card && screenRect(hit.card).contains(p))
        over = hit.card;
    if (over == m_hovered)
        return;
    if (m_hovered)
        m_hovered->setHovered(false);
    m_hovered = over;
    if (m_hovered)
        m_hovered->setHovered(true);
}

void Board::setOverrideCursor(Qt::CursorShape shape) {
    if (!m_cursorOverridden || viewport()->cursor().shape() != shape)
        viewport()->setCursor(shape);
    m_cursorOverridden = true;
}

void Board::dropOverrideCursor() {
    if (!m_cursorOverridden)
        return;
    m_cursorOverridden = false;
    viewport()->unsetCursor();
}

void Board::refreshCursor(std::optional<QPointF> p) {
    if (const auto panCursor = m_pan.cursor()) {
        setOverrideCursor(*panCursor);
        return;
    }
    if (m_gesture == Gesture::Resize) {
        setOverrideCursor(cursorForGrip(m_gripEdges));
        return;
    }
    if (p && m_gesture == Gesture::None) {
        if (const Hit hit = hitTest(*p); hit.edges) {
            setOverrideCursor(cursorForGrip(hit.edges));
            return;
        }
    }
    dropOverrideCursor();
}

// ---- keyboard ----------------------------------------------------------------------------

bool Board::focusInEditableText() const {
    QGraphicsItem* item = scene()->focusItem();
    if (!item || !item->isWidget())
        return false;
    auto* proxy = qgraphicsitem_cast<QGraphicsProxyWidget*>(item);
    if (!proxy || !proxy->widget())
        return false;
    return isEditableText(proxy->widget()->focusWidget());
}

void Board::sendKeyToScene(QKeyEvent* event) {
    // Only the scene gets keys: the view's own arrow and page keys would move the view
    // without anyone hearing of it.
    event->ignore();
    if (scene())
        QCoreApplication::sendEvent(scene(), event);
}

void Board::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space &&
        m_pan.spacePressed(focusInEditableText(), event->isAutoRepeat()) ==
            PanHelper::Verdict::Swallow) {
        event->accept();
        refreshCursor(std::nullopt);
        return;
    }
    sendKeyToScene(event);
}

void Board::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space &&
        m_pan.spaceReleased(event->isAutoRepeat()) == PanHelper::Verdict::Swallow) {
        event->accept();
        refreshCursor(viewport()->mapFromGlobal(QCursor::pos()));
        return;
    }
    sendKeyToScene(event);
}

void Board::endSpaceMode() {
    if (!m_pan.spaceMode())
        return;
    m_pan.endSpaceMode();
    refreshCursor(std::nullopt);
}

void Board::focusOutEvent(QFocusEvent* event) {
    // The release of Space may never reach us now; a mode that outlives the focus would leave
    // the cards unusable.
    endSpaceMode();
    QGraphicsView::focusOutEvent(event);
}

void Board::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        endSpaceMode();
    QGraphicsView::changeEvent(event);
}

// ---- life cycle --------------------------------------------------------------------------

void Board::showEvent(QShowEvent* event) {
    QGraphicsView::showEvent(event);
    makeRoomForCardPictures(screen());
    placeOverlays();
    maybeOpenView();
}

void Board::hideEvent(QHideEvent* event) {
    endSpaceMode();
    QGraphicsView::hideEvent(event);
}

void Board::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    placeOverlays();
    if (m_viewOpened)
        applyView(m_view);
    else
        maybeOpenView();
}

void Board::paintEvent(QPaintEvent* event) {
    m_exposed = event->region();
    QGraphicsView::paintEvent(event);
    m_exposed = QRegion();
    const bool unbuilt = std::any_of(m_cards.begin(), m_cards.end(),
                                     [](const ResizableCard* c) { return !c->isVisible(); });
    if (m_stepAfterPaint || (unbuilt && !m_zoomGesture)) {
        m_stepAfterPaint = false;
        m_idleStep.start();
    }
}

void Board::drawBackground(QPainter* painter, const QRectF& rect) {
    const QTransform world = painter->worldTransform();
    // One dot every 20 board units, one device pixel each at any zoom.
    const QRectF scene = rect.intersected(world.inverted().mapRect(QRectF(viewport()->rect())));
    const auto cols = std::size_t(scene.width() / kGridStep) + 2;
    const auto rows = std::size_t(scene.height() / kGridStep) + 2;
    if (cols * rows > 2'000'000 || world.type() > QTransform::TxScale) {
        painter->fillRect(rect, kBackground);
        return;
    }
    // Made as pictures in device pixels and copied in place, one for each part of the view
    // that is being painted. Drawn with the painter, the fill under the zoom's scale and
    // every dot (a span of its own) went through the raster engine's span blending, which
    // hands large batches to worker threads and waits for them.
    const QRect area = world.mapRect(rect).toAlignedRect();
    const QRegion parts = m_exposed.isEmpty() ? QRegion(area) : m_exposed.intersected(area);
    painter->save();
    painter->resetTransform();
    for (const QRect& part : parts)
        drawBackgroundPart(painter, world, part);
    painter->restore();
}

void Board::drawBackgroundPart(QPainter* painter, const QTransform& world, const QRect& target) {
    if (target.isEmpty())
        return;
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    // The same memory every time: fresh pages for a screen of pixels cost more than painting.
    const QSize pixels = target.size() * ratio;
    if (m_backgroundPicture.width() < pixels.width() ||
        m_backgroundPicture.height() < pixels.height())
        m_backgroundPicture =
            QImage(pixels.expandedTo(m_backgroundPicture.size()), QImage::Format_RGB32);
    QImage& picture = m_backgroundPicture;
    picture.setDevicePixelRatio(ratio);
    for (int y = 0; y < pixels.height(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(picture.scanLine(y)), pixels.width(),
                    kBackground.rgb());
    const auto over = [](int dot, int ground, int alpha) {
        return (dot * alpha + ground * (255 - alpha) + 127) / 255;
    };
    const int alpha = kGridDot.alpha();
    const QRgb dot = qRgb(over(kGridDot.red(), kBackground.red(), alpha),
                          over(kGridDot.green(), kBackground.green(), alpha),
                          over(kGridDot.blue(), kBackground.blue(), alpha));
    // The grid points whose pixel falls inside the part (a dot lands on the pixel nearest
    // to its point).
    const QRectF scene = world.inverted().mapRect(QRectF(target).adjusted(-1, -1, 1, 1));
    const double left = std::floor(scene.left() / kGridStep) * kGridStep;
    const double top = std::floor(scene.top() / kGridStep) * kGridStep;
    const QTransform toPixels = world * QTransform::fromTranslate(-target.left(), -target.top()) *
                                QTransform::fromScale(ratio, ratio);
    for (double y = top; y <= scene.bottom(); y += kGridStep) {
        for (double x = left; x <= scene.right(); x += kGridStep) {
            const QPointF p = toPixels.map(QPointF(x, y));
            const int px = int(std::floor(p.x() + 0.5));
            const int py = int(std::floor(p.y() + 0.5));
            if (px >= 0 && py >= 0 && px < pixels.width() && py < pixels.height())
                reinterpret_cast<QRgb*>(picture.scanLine(py))[px] = dot;
        }
    }
    painter->drawImage(QRectF(target), picture, QRectF(QPoint(0, 0), pixels));
}

} // namespace qv
