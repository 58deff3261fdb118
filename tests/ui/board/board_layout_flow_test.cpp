// How layouts reach the board and leave it: reading rules for sizes and missing panels, the
// opening view, workspace switches, the reset to the default, and the store's own list coming
// back.
#include <QGraphicsProxyWidget>
#include <QTest>

#include "board_fixture.h"
#include "ui/board/placeholder_panel.h"
#include "ui/board/resizable_card.h"

namespace qv::test {
namespace {

using BoardLayoutFlow = BoardTest;

TEST_F(BoardLayoutFlow, AStoredCardOfWidth100Shows220Wide) {
    open({{makeNode("a", "roster", 0, 0, 100, 180)}, BoardViewport{0, 0, 0.5}});
    const ResizableCard* c = board->cardItem("a");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->proxy()->size(), QSizeF(220, 220));
    EXPECT_EQ(c->panel()->size(), QSize(220, 220));
    EXPECT_EQ(screenRectOf("a").size(), QSizeF(110, 110));

    drag(centreOf("a"), centreOf("a") + QPoint(20, 0));
    ASSERT_EQ(nodeReports.size(), 1u);
    EXPECT_EQ(nodeReports[0][0].width, 220);
    EXPECT_EQ(nodeReports[0][0].height, 220);
}

TEST_F(BoardLayoutFlow, ResetShowsTheSixDefaultCardsAndTheDefaultView) {
    BoardLayout moved = builtInDefaultLayout();
    moved.nodes[0].position = {5000, 5000};
    moved.nodes.erase(moved.nodes.begin() + 3);
    moved.viewport = BoardViewport{-20, 30, 1.5};
    open(moved);
    drag(QPoint(5, 5), QPoint(60, 40));
    viewReports.clear();

    board->showResetLayout(builtInDefaultLayout());
    EXPECT_EQ(board->cards(), toBoardCards(defaultBoardNodes()));
    EXPECT_EQ(board->currentView(), (BoardViewport{340, 126, 0.488}));
    EXPECT_TRUE(viewReports.empty());
    EXPECT_TRUE(nodeReports.empty());

    // A saved default without a viewport leaves the view where it is.
    board->setView({1, 2, 0.75});
    BoardLayout noView{defaultBoardNodes(), std::nullopt};
    noView.nodes[1].position = {0, 0};
    board->showResetLayout(noView);
    EXPECT_EQ(board->currentView(), (BoardViewport{1, 2, 0.75}));
    EXPECT_EQ(board->cards()[1].position, (BoardPosition{0, 0}));
}

TEST_F(BoardLayoutFlow, ABareArrayLayoutOpensReadableOnTheRosterAndTheSalaryCard) {
    const BoardLayout layout = readStoredLayout(std::string(
        R"([{"id":"node_roster","type":"roster","position":{"x":-800,"y":-300},"width":739,"height":1010,"data":{}},)"
        R"({"id":"node_salary","type":"salary-input","position":{"x":0,"y":100},"width":"wide","height":842,"data":{}}])"));
    ASSERT_FALSE(layout.viewport);
    open(layout);
    ASSERT_EQ(board->cards().size(), defaultBoardNodes().size());
    const BoardViewport view = board->currentView();
    EXPECT_NEAR(view.zoom, 12.0 / 13, 1e-9);
    const QRectF roster = screenRectOf("node_roster");
    EXPECT_NEAR(roster.left(), 24, 1); // the view's offsets are whole pixels
    EXPECT_NEAR(roster.top(), 24, 1);
    EXPECT_LT(screenRectOf("node_salary").left(), board->viewport()->width());
    EXPECT_TRUE(viewReports.empty()) << "opening is not a pan";
}

TEST_F(BoardLayoutFlow, TheCardLastMovedStaysOnTopAfterARestart) {
    // The salary card lies over the roster's right edge, as after widening the roster.
    const BoardLayout stored{{makeNode("node_roster", "roster", 0, 0, 600, 400),
                              makeNode("node_salary", "salary-input", 450, 50, 500, 400)},
                             BoardViewport{10, 10, 1}};
    open(stored);
    const QPoint overlap = board->boardToViewport({500, 200}).toPoint();
    EXPECT_EQ(board->itemAt(overlap)->topLevelItem(), board->cardItem("node_salary"));

    // The roster is moved a little: it comes on top and goes last in the stored order.
    drag(board->boardToViewport({100, 300}).toPoint(),
         board->boardToViewport({110, 300}).toPoint());
    ASSERT_EQ(nodeReports.size(), 1u);
    ASSERT_EQ(nodeReports[0].size(), 2u);
    EXPECT_EQ(nodeReports[0].back().id, "node_roster");
    const QPoint overlapNow = board->boardToViewport({500, 200}).toPoint();
    EXPECT_EQ(board->itemAt(overlapNow)->topLevelItem(), board->cardItem("node_roster"));

    // The text the store writes, read back by a new board (a restart) that selects nothing.
    const BoardLayout reread =
        readStoredLayout(writeLayoutText(BoardLayout{nodeReports[0], BoardViewport{10, 10, 1}}));
    TearDown();
    panels.clear();
    SetUp();
    open(reread);
    EXPECT_EQ(board->selectedCardId(), "");
    EXPECT_EQ(board->itemAt(overlapNow)->topLevelItem(), board->cardItem("node_roster"));
}

TEST_F(BoardLayoutFlow, ALayoutLackingATypeGetsItBackAtItsDefaultPlace) {
    BoardLayout stored = builtInDefaultLayout();
    stored.nodes.erase(stored.nodes.begin() + 4); // insights
    const BoardLayout read = readStoredLayout(writeLayoutText(stored));
    open(read);
    const BoardCard insights = card("node_insights");
    EXPECT_EQ(insights.position, (BoardPosition{2064, 474}));
    EXPECT_EQ(insights.width, 472);
    EXPECT_EQ(insights.height, 520);

    // The next move hands over the completed list, the returned panel included.
    drag(centreOf("node_roster"), centreOf("node_roster") + QPoint(0, 40));
    ASSERT_EQ(nodeReports.size(), 1u);
    ASSERT_EQ(nodeReports[0].size(), defaultBoardNodes().size());
    const auto insightsNode =
        std::find_if(nodeReports[0].begin(), nodeReports[0].end(),
                     [](const BoardNode& n) { return n.id == "node_insights"; });
    ASSERT_NE(insightsNode, nodeReports[0].end());
    EXPECT_EQ(*insightsNode, defaultBoardNodes()[4]);
}

TEST_F(BoardLayoutFlow, AWorkspaceSwitchKeepsTheViewAndReusesPanels) {
    BoardLayout first{
        {makeNode("a", "roster", 0, 0, 400, 300), makeNode("b", "insights", 500, 0, 400, 300)},
        BoardViewport{10, 10, 1}};
    open(first);
    drag(QPoint(1100, 700), QPoint(1050, 690));
    const BoardViewport view = board->currentView();
    ASSERT_EQ(view, (BoardViewport{-40, 0, 1}));
    QWidget* panelA = board->cardItem("a")->panel();
    const int made = panelsMade;

    BoardLayout second{
        {makeNode("a", "roster", 300, 300, 500, 400), makeNode("c", "custom", 0, 0, 300, 300)},
        BoardViewport{999, 999, 0.3}};
    board->setBoardLayout(second);
    EXPECT_EQ(board->currentView(), view) << "the view stays across a switch";
    EXPECT_EQ(cardPos("a"), QPointF(300, 300));
    EXPECT_EQ(card("a").width, 500);
    EXPECT_EQ(board->cardItem("a")->panel(), panelA) << "same panel, new place";
    EXPECT_EQ(board->cardItem("b"), nullptr);
    EXPECT_EQ(panelsMade, made + 1);

    // The new workspace's stored view is replaced by the current one at the next pan.
    drag(QPoint(1100, 700), QPoint(1110, 700));
    ASSERT_FALSE(viewReports.empty());
    EXPECT_EQ(viewReports.back(), (BoardViewport{-30, 0, 1}));
}

TEST_F(BoardLayoutFlow, OwnListOrAViewportChangeLeavesPanelsAndFocusAlone) {
    open({{makeNode("a", "roster", 100, 100, 400, 300),
           makeNode("b", "salary-input", 600, 150, 400, 300)},
          BoardViewport{0, 0, 1}});
    drag(centreOf("b"), centreOf("b") + QPoint(10, 10));
    ASSERT_EQ(nodeReports.size(), 1u);
    TestPanel& tp = panels["a"];
    QTest::mouseClick(board->viewport(), Qt::LeftButton, {}, centreOf(tp.edit));
    QTest::keyClick(board.get(), Qt::Key_X);
    ASSERT_TRUE(tp.edit->hasFocus());
    const int made = panelsMade;

    board->setBoardLayout({nodeReports[0], BoardViewport{0, 0, 1}});
    board->setBoardLayout({nodeReports[0], BoardViewport{-300, 7, 0.9}});
    EXPECT_EQ(panelsMade, made);
    EXPECT_TRUE(tp.edit->hasFocus());
    EXPECT_EQ(tp.edit->text(), QStringLiteral("x"));
    EXPECT_EQ(board->currentView(), (BoardViewport{0, 0, 1}));
}

TEST_F(BoardLayoutFlow, StoredZoomOutsideTheLimitsIsBroughtIn) {
    open({{makeNode("a", "roster", 0, 0, 400, 300)}, BoardViewport{12, 34, 5}});
    EXPECT_EQ(board->currentView(), (BoardViewport{12, 34, 2}));

    // A finite but absurd offset from a damaged file must not overflow the view's whole-pixel
    // scroll position; the view stops far out and stays usable.
    board->showResetLayout(
        {{makeNode("a", "roster", 0, 0, 400, 300)}, BoardViewport{1e300, -1e300, 1}});
    EXPECT_EQ(board->currentView(), (BoardViewport{1e8, -1e8, 1}));
    board->fitToCards();
    EXPECT_TRUE(board->viewport()->rect().contains(centreOf("a")));
}

TEST_F(BoardLayoutFlow, ANodeOfAnotherTypeGetsAPlaceholderOf360) {
    board->setPanelFactory({});
    BoardNode odd = makeNode("x", "timeline", 0, 0, 0, 0, "时间线");
    odd.width = std::numeric_limits<double>::quiet_NaN();
    odd.height = std::numeric_limits<double>::quiet_NaN();
    open({{odd}, BoardViewport{0, 0, 1}});
    EXPECT_EQ(card("x").width, 360);
    EXPECT_EQ(card("x").height, 360);
    auto* placeholder = qobject_cast<PlaceholderPanel*>(board->cardItem("x")->panel());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->title(), QStringLiteral("时间线"));
}

} // namespace
} // namespace qv::test
