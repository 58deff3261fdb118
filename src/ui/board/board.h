#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QGraphicsView>
#include <QImage>
#include <QRegion>
#include <QTimer>

#include "domain/board_layout.h"
#include "ui/board/board_cards.h"
#include "ui/board/pan_helper.h"
#include "ui/board/view_state.h"

namespace qv {

class BoardControls;
class MiniMap;
class ResizableCard;

// The main area: an endless plane with the six panel cards, panned and zoomed by the user.
//
// The board keeps its own list of cards. It takes the store's layout through setBoardLayout()
// and tells the store about the user's changes only when a gesture ends: nodesChanged() after a
// move or resize (updateBoardNodes), viewportChanged() after a pan or zoom (updateBoardViewport,
// 150 ms after the last wheel step). Nothing of an ongoing drag reaches the store.
class Board final : public QGraphicsView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Board)
public:
    // Makes the content of a card; nullptr stands for "no panel of its own" and gives a
    // placeholder with the card's title. The board owns what it returns.
    using PanelFactory = std::function<QWidget*(const BoardNode&)>;

    explicit Board(QWidget* parent = nullptr);
    ~Board() override;

    void setPanelFactory(PanelFactory factory);
    // The cards of the next layout are made and shown progressively: the one most in view at
    // once, the others' panels on the loop's quiet moments while the board is not on screen
    // yet (start-up reads the workspace meanwhile), and once it is, one card shown per frame,
    // each whole. Start-up paints the first card without waiting for all of them.
    void buildCardsProgressively();

    // The store's layout. A node list other than the one the board last handed over rebuilds
    // the cards (panels of cards that keep their id and type stay), except while a resize is
    // in progress. The view stays where it is once the board has been shown; before that the
    // layout's viewport (or a fit) becomes the opening view.
    void setBoardLayout(const BoardLayout& layout);
    // The same after "恢复默认布局", and the view moves to the layout's viewport when it has one.
    void showResetLayout(const BoardLayout& layout);
    // Another workspace is shown: its cards, and its stored view (or a readable first view when
    // it has none) as soon as the board is on screen, or with Keep the view as it is (a unit
    // just created); every cached picture of the previous one is dropped.
    enum class WorkspaceView { Stored, Keep };
    void showWorkspaceLayout(const BoardLayout& layout, WorkspaceView view = WorkspaceView::Stored);

    BoardViewport currentView() const { return m_view.toViewport(); }
    // Moves the view without reporting it (zoom brought into the limits).
    void setView(const BoardViewport& view);
    // The three controls; each reports the new view.
    void zoomIn();
    void zoomOut();
    void fitToCards();

    std::vector<BoardCard> cards() const;
    const ResizableCard* cardItem(std::string_view id) const;
    const std::string& selectedCardId() const { return m_selectedId; }
    bool spacePanMode() const { return m_pan.spaceMode(); }
    bool resizeInProgress() const { return m_gesture == Gesture::Resize; }
    // Where a board point is drawn, in viewport pixels.
    QPointF boardToViewport(QPointF boardPoint) const;

Q_SIGNALS:
    void nodesChanged(std::vector<qv::BoardNode> nodes);
    void viewportChanged(qv::BoardViewport viewport);

protected:
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void drawBackgroundPart(QPainter* painter, const QTransform& world, const QRect& target);

    // The background's picture, kept from one redraw to the next (see drawBackground).
    QImage m_backgroundPicture;
    // What the paint event being handled covers, in the viewport's pixels.
    QRegion m_exposed;
    enum class Gesture {
        None,
        CardPress,   // left button down on a card, not yet past the drag threshold
        CardMove,    // the card follows the pointer
        PassThrough, // a press the panel handles alone (its scroll bars)
        Resize,
        Pan,
    };
    struct Hit {
        ResizableCard* card = nullptr;
        Qt::Edges edges;
    };

    void rebuild(const std::vector<BoardNode>& nodes);
    QWidget* makePanel(const BoardNode& node) const;
    void restack();
    void bringToTop(ResizableCard* card);
    void select(ResizableCard* card);
    void clearSelection();

    Hit hitTest(QPointF viewportPos) const;
    QRectF screenRect(const ResizableCard* card) const;
    bool pressLandsOnSlider(const ResizableCard* card, QPointF viewportPos) const;
    void handlePress(QMouseEvent* event, bool doubleClick);
    void beginPan(QMouseEvent* event);
    void startCardMove();
    void cancelGesture();
    void handOver();

    void applyView(ViewState view);
    void applyUserView(const ViewState& view);
    void commitView();
    void zoomStep(const ViewState& view);
    // Off at once, or (after a gesture) card by card on the frames that follow.
    enum class Sharpen { AtOnce, CardByCard };
    void setZoomGesture(bool on, Sharpen sharpen = Sharpen::AtOnce);
    double pixelScale() const;
    void pictureStale();
    void idleStep();
    ResizableCard* nextIdleCard(bool (*wanted)(const ResizableCard*, double)) const;
    void buildPanel(ResizableCard* card, bool show = true);
    void reveal(ResizableCard* card);
    void buildCardInView();
    void maybeOpenView();
    QRectF cardsBounds() const;
    QRectF firstLookBounds() const;
    void refreshOverlays();
    void placeOverlays();
    void invalidatePictures();

    void updateHover(QPointF viewportPos);
    void refreshCursor(std::optional<QPointF> viewportPos);
    void setOverrideCursor(Qt::CursorShape shape);
    void dropOverrideCursor();
    bool focusInEditableText() const;
    void endSpaceMode();
    void sendKeyToScene(QKeyEvent* event);

    PanelFactory m_factory;
    std::vector<ResizableCard*> m_cards;  // in drawing order
    std::vector<BoardNode> m_sourceNodes; // the list the cards were last built from or handed over
    bool m_hasLayout = false;
    std::optional<BoardViewport> m_layoutViewport;
    bool m_viewOpened = false;
    std::string m_selectedId;
    ResizableCard* m_hovered = nullptr;

    ViewState m_view;
    bool m_zoomApplied = false;
    QRectF m_sceneRect;
    bool m_viewDirty = false;
    bool m_zoomGesture = false;
    QTimer m_wheelCommit;
    // The work of quiet moments, one card per step: sharpening cards after a zoom, then
    // drawing again the pictures that no longer show their panel.
    QTimer m_idleStep;
    QTimer m_pictureQuiet; // the panels have stopped changing for a moment
    bool m_picturesDue = false;
    bool m_buildProgressively = false;
    bool m_stepAfterPaint = false;

    PanHelper m_pan;
    Gesture m_gesture = Gesture::None;
    Qt::MouseButton m_gestureButton = Qt::NoButton;
    ResizableCard* m_gestureCard = nullptr;
    QPointF m_pressPos;
    QRectF m_startRect;
    Qt::Edges m_gripEdges;
    bool m_cursorOverridden = false;

    BoardControls* m_controls = nullptr;
    MiniMap* m_miniMap = nullptr;
};

} // namespace qv
