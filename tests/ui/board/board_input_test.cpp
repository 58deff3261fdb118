// Mouse, wheel and keyboard on the real view: what moves the cards, what moves the view, and
// when either is reported.
#include <cmath>

#include <QGraphicsProxyWidget>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "board_fixture.h"
#include "ui/board/board_controls.h"
#include "ui/board/mini_map.h"
#include "ui/board/resizable_card.h"
#include "widget_test_support.h"

namespace qv::test {
namespace {

// Two cards side by side at zoom 1 with the board origin at the view's corner, so board units
// and pixels coincide unless a test zooms.
BoardLayout twoCards(BoardViewport view = {0, 0, 1}) {
    return {{makeNode("a", "roster", 100, 100, 400, 300, "员工花名册"),
             makeNode("b", "salary-input", 600, 150, 400, 300, "月度工资录入")},
            view};
}

const QPoint kEmpty(1100, 700);

using BoardInput = BoardTest;

TEST_F(BoardInput, MoveReportsPositionWithFractionsOnlyOnRelease) {
    open(twoCards({10, 20, 0.488}));
    const QPointF start = cardPos("a");
    // The header strip of the card: no widget of the panel there.
    const QPoint from = toViewport(start + QPointF(200, 20));
    const QPoint to = from + QPoint(50, 33);

    press(from);
    for (int i = 1; i <= 5; ++i)
        moveTo(from + (to - from) * i / 5);
    EXPECT_TRUE(nodeReports.empty()) << "a drag in progress stays on the board";
    release(to);

    ASSERT_EQ(nodeReports.size(), 1u);
    const std::vector<BoardNode>& nodes = nodeReports[0];
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[1].id, "a") << "the card moved last goes last: it lies on top";
    EXPECT_DOUBLE_EQ(nodes[1].position.x, start.x() + 50 / 0.488);
    EXPECT_DOUBLE_EQ(nodes[1].position.y, start.y() + 33 / 0.488);
    EXPECT_NE(nodes[1].position.x, std::round(nodes[1].position.x)) << "fractions are kept";
    EXPECT_EQ(nodes[0].position, (BoardPosition{600, 150}));
    EXPECT_TRUE(viewReports.empty());
    EXPECT_EQ(board->selectedCardId(), "a");

    // The store hands the same list back: the cards and their panels stay as they are.
    const ResizableCard* before = board->cardItem("a");
    const int made = panelsMade;
    board->setBoardLayout({nodes, BoardViewport{10, 20, 0.488}});
    EXPECT_EQ(board->cardItem("a"), before);
    EXPECT_EQ(panelsMade, made);
}

TEST_F(BoardInput, FivePixelsIsAClickBeyondThatAMove) {
    open(twoCards());
    struct Case {
        QPoint by;
        bool moves;
    };
    const Case cases[] = {{{3, 0}, false}, {{3, 4}, false}, {{4, 4}, true}, {{0, -30}, true}};
    for (const Case& c : cases) {
        TestPanel& tp = panels["a"];
        const int clicks = tp.clicks;
        const QPointF pos = cardPos("a");
        const std::size_t reports = nodeReports.size();
        const QPoint from = centreOf(tp.button);
        press(from);
        moveTo(from + c.by);
        EXPECT_FALSE(tp.button->isDown() && c.moves) << "a move lets go of the button";
        release(from + c.by);
        if (c.moves) {
            EXPECT_EQ(tp.clicks, clicks) << c.by.x() << "," << c.by.y();
            EXPECT_EQ(cardPos("a"), pos + QPointF(c.by));
            EXPECT_EQ(nodeReports.size(), reports + 1);
        } else {
            EXPECT_EQ(tp.clicks, clicks + 1) << c.by.x() << "," << c.by.y();
            EXPECT_EQ(cardPos("a"), pos);
            EXPECT_EQ(nodeReports.size(), reports);
        }
        EXPECT_FALSE(tp.button->isDown());
    }
}

TEST_F(BoardInput, DraggingAPanelsScrollBarScrollsInsteadOfMovingTheCard) {
    open(twoCards());
    QListWidget* list = panels["a"].list;
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    const QPointF pos = cardPos("a");
    // The handle sits at the top of the bar while the list shows its first rows.
    const QPoint handle = centreOf(bar) - QPoint(0, bar->height() / 2 - 20);
    drag(handle, handle + QPoint(0, 60));
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(cardPos("a"), pos);
    EXPECT_TRUE(nodeReports.empty());
}

TEST_F(BoardInput, PanningReportsOnlyTheViewport) {
    open(twoCards());
    drag(kEmpty, kEmpty + QPoint(100, -50));
    EXPECT_EQ(board->currentView(), (BoardViewport{100, -50, 1}));
    ASSERT_EQ(viewReports.size(), 1u);
    EXPECT_EQ(viewReports[0], board->currentView());
    EXPECT_TRUE(nodeReports.empty());

    // The middle button pans from over a card too; the card stays put.
    const QPointF a = cardPos("a");
    const QPoint overA = centreOf("a");
    drag(overA, overA + QPoint(-40, 10), Qt::MiddleButton);
    EXPECT_EQ(board->currentView(), (BoardViewport{60, -40, 1}));
    EXPECT_EQ(cardPos("a"), a);
    EXPECT_EQ(viewReports.size(), 2u);

    // Ctrl with a drag does not pan; a click without movement reports nothing.
    drag(kEmpty, kEmpty + QPoint(80, 80), Qt::LeftButton, Qt::ControlModifier);
    press(kEmpty);
    release(kEmpty);
    EXPECT_EQ(board->currentView(), (BoardViewport{60, -40, 1}));
    EXPECT_EQ(viewReports.size(), 2u);
    EXPECT_TRUE(nodeReports.empty());
}

TEST_F(BoardInput, SpaceTypesInAFieldAndPansEverywhereElse) {
    open(twoCards());
    TestPanel& tp = panels["a"];

    QTest::mouseClick(board->viewport(), Qt::LeftButton, {}, centreOf(tp.edit));
    ASSERT_TRUE(tp.edit->hasFocus());
    QTest::keyClick(board.get(), Qt::Key_A);
    QTest::keyClick(board.get(), Qt::Key_Space);
    QTest::keyClick(board.get(), Qt::Key_B);
    EXPECT_EQ(tp.edit->text(), QStringLiteral("a b"));
    EXPECT_FALSE(board->spacePanMode());

    QTest::mouseClick(board->viewport(), Qt::LeftButton, {}, centreOf(tp.button));
    ASSERT_EQ(tp.clicks, 1);
    ASSERT_TRUE(tp.button->hasFocus());
    QTest::keyPress(board.get(), Qt::Key_Space);
    EXPECT_TRUE(board->spacePanMode());
    EXPECT_FALSE(tp.button->isDown()) << "Space on a focused button must not press it";

    // In the mode a drag that starts over a card pans, and the card is neither moved nor
    // selected.
    const QPointF b = cardPos("b");
    const BoardViewport v = board->currentView();
    drag(centreOf("b"), centreOf("b") + QPoint(30, 20));
    EXPECT_EQ(cardPos("b"), b);
    EXPECT_EQ(board->selectedCardId(), "a");
    EXPECT_EQ(board->currentView(), (BoardViewport{v.x + 30, v.y + 20, 1}));
    EXPECT_EQ(viewReports.size(), 1u);
    EXPECT_TRUE(nodeReports.empty());

    QTest::keyRelease(board.get(), Qt::Key_Space);
    EXPECT_FALSE(board->spacePanMode());
    EXPECT_EQ(tp.clicks, 1) << "the release must not click the button either";

    // The mode also ends when the board loses the focus or is hidden.
    QTest::keyPress(board.get(), Qt::Key_Space);
    ASSERT_TRUE(board->spacePanMode());
    board->clearFocus();
    EXPECT_FALSE(board->spacePanMode());
    board->setFocus();
    QTest::keyPress(board.get(), Qt::Key_Space);
    ASSERT_TRUE(board->spacePanMode());
    board->hide();
    EXPECT_FALSE(board->spacePanMode());
}

TEST_F(BoardInput, WheelOverACardScrollsThePanelNeverTheBoard) {
    open(twoCards());
    QListWidget* list = panels["a"].list;
    const BoardViewport v = board->currentView();
    wheel(centreOf(list), QPoint(0, -120));
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
    wheel(centreOf(list), QPoint(0, 120), Qt::ControlModifier);
    QTest::qWait(250);
    EXPECT_EQ(board->currentView(), v);
    EXPECT_TRUE(viewReports.empty());
}

TEST_F(BoardInput, WheelOnEmptySpacePansByHalfTheMovement) {
    open(twoCards());
    wheel(kEmpty, QPoint(0, -120));
    EXPECT_EQ(board->currentView(), (BoardViewport{0, -50, 1}));
    wheel(kEmpty, QPoint(0, -120), Qt::ShiftModifier);
    EXPECT_EQ(board->currentView(), (BoardViewport{-50, -50, 1}));
    EXPECT_TRUE(viewReports.empty()) << "reported only once the wheel has settled";
    QTest::qWait(250);
    ASSERT_EQ(viewReports.size(), 1u);
    EXPECT_EQ(viewReports[0], (BoardViewport{-50, -50, 1}));
}

TEST_F(BoardInput, CtrlWheelZoomsAroundThePointerWithinTheLimits) {
    open(twoCards({37, -12, 1}));
    const ViewState before = ViewState::fromViewport(board->currentView());
    wheel(kEmpty, QPoint(0, 120), Qt::ControlModifier);
    const ViewState after = ViewState::fromViewport(board->currentView());
    EXPECT_DOUBLE_EQ(after.zoom, std::exp2(-0.002 * -100));
    EXPECT_NEAR(after.toBoard(kEmpty).x(), before.toBoard(kEmpty).x(), 1e-9);
    EXPECT_NEAR(after.toBoard(kEmpty).y(), before.toBoard(kEmpty).y(), 1e-9);

    for (int i = 0; i < 10; ++i)
        wheel(kEmpty, QPoint(0, 120), Qt::ControlModifier);
    EXPECT_EQ(board->currentView().zoom, 2.0);
    EXPECT_FALSE(test::child<QToolButton>(board.get(), "boardZoomIn")->isEnabled());
    EXPECT_TRUE(test::child<QToolButton>(board.get(), "boardZoomOut")->isEnabled());

    for (int i = 0; i < 30; ++i)
        wheel(kEmpty, QPoint(0, -120), Qt::ControlModifier);
    EXPECT_EQ(board->currentView().zoom, 0.25);
    EXPECT_FALSE(test::child<QToolButton>(board.get(), "boardZoomOut")->isEnabled());
    EXPECT_TRUE(test::child<QToolButton>(board.get(), "boardZoomIn")->isEnabled());

    EXPECT_TRUE(viewReports.empty());
    QTest::qWait(250);
    ASSERT_EQ(viewReports.size(), 1u) << "one burst of wheel steps, one report";
    EXPECT_EQ(viewReports[0], board->currentView());
}

TEST_F(BoardInput, ZoomButtonsStepAndStopAtTheLimits) {
    open(twoCards());
    QToolButton* in = test::child<QToolButton>(board.get(), "boardZoomIn");
    QToolButton* out = test::child<QToolButton>(board.get(), "boardZoomOut");

    board->setView({0, 0, 1.9});
    ASSERT_TRUE(in->isEnabled());
    QTest::mouseClick(in, Qt::LeftButton);
    EXPECT_EQ(board->currentView().zoom, 2.0);
    EXPECT_FALSE(in->isEnabled());
    ASSERT_EQ(viewReports.size(), 1u);

    board->setView({0, 0, 0.26});
    QTest::mouseClick(out, Qt::LeftButton);
    EXPECT_EQ(board->currentView().zoom, 0.25);
    EXPECT_FALSE(out->isEnabled());
    EXPECT_TRUE(in->isEnabled());
    EXPECT_EQ(viewReports.size(), 2u);

    // Zooming in from 1 keeps the view's centre in place.
    board->setView({0, 0, 1});
    const QPointF centre(board->viewport()->width() / 2.0, board->viewport()->height() / 2.0);
    const QPointF boardCentre = ViewState::fromViewport(board->currentView()).toBoard(centre);
    QTest::mouseClick(in, Qt::LeftButton);
    const ViewState z = ViewState::fromViewport(board->currentView());
    EXPECT_DOUBLE_EQ(z.zoom, 1.2);
    EXPECT_NEAR(z.toBoard(centre).x(), boardCentre.x(), 1e-9);
}

TEST_F(BoardInput, GripsResizeAtAnyZoomAndReportOnRelease) {
    open(twoCards());
    // Bottom-right corner.
    drag(QPoint(500, 400), QPoint(600, 450));
    EXPECT_EQ(card("a").width, 500);
    EXPECT_EQ(card("a").height, 350);
    EXPECT_EQ(cardPos("a"), QPointF(100, 100));
    ASSERT_EQ(nodeReports.size(), 1u);
    EXPECT_EQ(nodeReports[0][1].id, "a") << "the card resized goes last: it lies on top";
    EXPECT_EQ(nodeReports[0][1].width, 500);
    EXPECT_EQ(nodeReports[0][1].height, 350);

    // Left edge, grabbed 5 px outside the card: the right edge stays at 600.
    drag(QPoint(95, 250), QPoint(150, 250));
    EXPECT_EQ(cardPos("a"), QPointF(155, 100));
    EXPECT_EQ(card("a").width, 445);

    // Dragged far past the minimum.
    drag(QPoint(152, 250), QPoint(900, 250));
    EXPECT_EQ(card("a").width, 220);
    EXPECT_EQ(cardPos("a").x(), 380);

    // At zoom 0.25 the grip is still 6 px wide on screen: 5 px outside the right edge grabs it.
    board->setView({0, 0, 0.25});
    const QRectF r = screenRectOf("a");
    const QPoint grip(int(r.right() + 5), int(r.center().y()));
    const double width = card("a").width;
    press(grip);
    moveTo(grip + QPoint(10, 0));
    // A new list from the store while the grip is held waits: the resize wins.
    board->setBoardLayout({{makeNode("a", "roster", 0, 0, 300, 300)}, std::nullopt});
    EXPECT_TRUE(board->resizeInProgress());
    moveTo(grip + QPoint(20, 0));
    release(grip + QPoint(20, 0));
    EXPECT_EQ(card("a").width, width + 80);
    EXPECT_EQ(board->cards().size(), 2u);
    EXPECT_EQ(nodeReports.back()[1].width, width + 80);
    EXPECT_TRUE(viewReports.empty());
}

TEST_F(BoardInput, ASelectedCardIsDrawnOnTop) {
    BoardLayout overlapping{{makeNode("a", "roster", 100, 100, 400, 300),
                             makeNode("b", "salary-input", 300, 200, 400, 300)},
                            BoardViewport{0, 0, 1}};
    open(overlapping);
    const QPoint overlap(400, 320);
    const auto topAt = [&] {
        const ResizableCard* a = board->cardItem("a");
        const ResizableCard* b = board->cardItem("b");
        return a->zValue() > b->zValue() ? std::string("a") : std::string("b");
    };
    EXPECT_EQ(topAt(), "b") << "later in the list lies above";

    QTest::mouseClick(board->viewport(), Qt::LeftButton, {}, QPoint(150, 150));
    EXPECT_EQ(board->selectedCardId(), "a");
    EXPECT_EQ(topAt(), "a");
    // The overlap now belongs to a: a click there keeps a selected.
    QTest::mouseClick(board->viewport(), Qt::LeftButton, {}, overlap);
    EXPECT_EQ(board->selectedCardId(), "a");

    QTest::mouseClick(board->viewport(), Qt::LeftButton, {}, kEmpty);
    EXPECT_EQ(board->selectedCardId(), "");
    EXPECT_EQ(topAt(), "b");
    QTest::mouseClick(board->viewport(), Qt::LeftButton, {}, overlap);
    EXPECT_EQ(board->selectedCardId(), "b");
    EXPECT_TRUE(nodeReports.empty()) << "selection is not part of the layout";
}

TEST_F(BoardInput, MiniMapDragPansAndWheelZooms) {
    open(twoCards());
    auto* map = test::child<MiniMap>(board.get(), "boardMiniMap");
    const double scale = map->frame().scale;
    const QPoint c = map->rect().center();
    QTest::mousePress(map, Qt::LeftButton, {}, c);
    QTest::mouseMove(map, c + QPoint(10, 0));
    EXPECT_TRUE(viewReports.empty());
    QTest::mouseRelease(map, Qt::LeftButton, {}, c + QPoint(10, 0));
    // The visible area follows the pointer: the view's x goes the other way.
    EXPECT_NEAR(board->currentView().x, -10 * scale, 1e-9);
    ASSERT_EQ(viewReports.size(), 1u);

    QWheelEvent e(QPointF(c), QPointF(map->mapToGlobal(c)), QPoint(), QPoint(0, 120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(map, &e);
    EXPECT_DOUBLE_EQ(board->currentView().zoom, std::exp2(0.2));
    QTest::qWait(250);
    EXPECT_EQ(viewReports.size(), 2u);
}

TEST_F(BoardInput, WhatAPanelChangesShowsOnTheBoard) {
    // Cards are drawn from cached pictures; a panel that changes must not show a stale one,
    // neither at rest nor during a wheel zoom.
    open(twoCards());
    TestPanel& tp = panels["a"];
    const auto pictureOfEdit = [&] {
        const QPoint c = centreOf(tp.edit);
        const QRect r(c - QPoint(tp.edit->width() / 2 - 4, 8), QSize(tp.edit->width() - 8, 16));
        return board->viewport()->grab().toImage().copy(r);
    };
    const QImage before = pictureOfEdit();
    tp.edit->setText(QStringLiteral("8888888888"));
    QCoreApplication::processEvents();
    const QImage typed = pictureOfEdit();
    EXPECT_NE(typed, before);

    wheel(kEmpty, QPoint(0, 120), Qt::ControlModifier);
    wheel(kEmpty, QPoint(0, -120), Qt::ControlModifier);
    tp.edit->clear();
    QCoreApplication::processEvents();
    EXPECT_NE(pictureOfEdit(), typed) << "mid-zoom";
    QTest::qWait(250);
    EXPECT_EQ(pictureOfEdit(), before) << "settled at zoom 1 again, sharp and current";
}

TEST_F(BoardInput, DoubleClickOnEmptySpaceDoesNotZoom) {
    open(twoCards());
    QTest::mouseDClick(board->viewport(), Qt::LeftButton, {}, kEmpty);
    EXPECT_EQ(board->currentView(), (BoardViewport{0, 0, 1}));
    EXPECT_TRUE(viewReports.empty());
}

} // namespace
} // namespace qv::test
