// The board's small pure pieces: card sizes in and out, grips, wheel meaning, view fitting and
// the space key rules.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "ui/board/board_cards.h"
#include "ui/board/card_grips.h"
#include "ui/board/mini_map.h"
#include "ui/board/pan_helper.h"
#include "ui/board/view_state.h"
#include "ui/board/zoom.h"

namespace qv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

BoardNode node(std::string type, double w, double h) {
    BoardNode n;
    n.id = "n";
    n.type = std::move(type);
    n.position = {12.25, -7.5};
    n.width = w;
    n.height = h;
    return n;
}

TEST(BoardCards, SizesReadFromStoredNodes) {
    struct Case {
        const char* what;
        std::string type;
        double w, h;
        double shownW, shownH;
    };
    const Case cases[] = {
        {"too narrow is raised to 220", "roster", 100, 500, 220, 500},
        {"a height the grips allowed is raised to 220 on reading", "roster", 500, 180, 500, 220},
        {"fractions round half up", "roster", 739.5, 1009.49, 740, 1009},
        {"non-numbers take the type's default", "salary-input", kNaN, kNaN, 995, 842},
        {"negative sizes", "roster", -5, 0, 220, 220},
        {"unknown type defaults to 360", "custom", kNaN, 400, 360, 400},
    };
    for (const Case& c : cases) {
        const auto cards = toBoardCards({node(c.type, c.w, c.h)});
        ASSERT_EQ(cards.size(), 1u);
        EXPECT_EQ(cards[0].width, c.shownW) << c.what;
        EXPECT_EQ(cards[0].height, c.shownH) << c.what;
        EXPECT_EQ(cards[0].position.x, 12.25) << c.what;
        EXPECT_EQ(cards[0].position.y, -7.5) << c.what;
    }
}

TEST(BoardCards, NodesWrittenFromCards) {
    BoardCard untyped{"a", "", {1.125, 2.5}, 300.5, kNaN, Json(nullptr)};
    BoardCard typed{
        "b", "bonus-optimizer", {-3, 4}, 418.4, 535, Json{{"label", "年终奖优化"}, {"old", 1}}};
    const auto nodes = fromBoardCards({untyped, typed});
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].type, "roster");
    EXPECT_EQ(nodes[0].position, (BoardPosition{1.125, 2.5}));
    EXPECT_EQ(nodes[0].width, 301);
    EXPECT_EQ(nodes[0].height, 1010) << "a lost height falls back to the roster's default";
    EXPECT_TRUE(nodes[0].data.is_object() && nodes[0].data.empty());
    EXPECT_EQ(nodes[1].width, 418);
    EXPECT_EQ(nodes[1].data, typed.data) << "keys older layouts carry stay";
}

TEST(CardGrips, HitZonesAroundTheOutline) {
    const QRectF r(100, 100, 300, 200); // right edge 400, bottom 300
    struct Case {
        QPointF p;
        Qt::Edges edges;
    };
    const Case cases[] = {
        {{100, 100}, Qt::TopEdge | Qt::LeftEdge},
        {{93, 107}, Qt::TopEdge | Qt::LeftEdge}, // 7 px out, 7 px in: still the corner
        {{92.5, 100}, {}},                       // beyond the corner square
        {{407, 307}, Qt::BottomEdge | Qt::RightEdge},
        {{400, 93}, Qt::TopEdge | Qt::RightEdge},
        {{100, 93}, Qt::TopEdge | Qt::LeftEdge},
        {{94, 200}, Qt::LeftEdge},  // 6 px outside the left edge
        {{106, 200}, Qt::LeftEdge}, // 6 px inside
        {{107, 200}, {}},           // inside the card, past the band
        {{250, 306}, Qt::BottomEdge},
        {{250, 95}, Qt::TopEdge},
        {{405, 200}, Qt::RightEdge},
        {{250, 200}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gripAt(r, c.p), c.edges) << c.p.x() << "," << c.p.y();
}

TEST(CardGrips, ResizeKeepsOppositeEdgeAndLimits) {
    const QRectF start(10.25, 20.5, 500, 400);
    struct Case {
        const char* what;
        Qt::Edges edges;
        QPointF d;
        QRectF expected;
    };
    const Case cases[] = {
        {"right grows", Qt::RightEdge, {100.4, 50}, {10.25, 20.5, 600, 400}},
        {"bottom-right both", Qt::BottomEdge | Qt::RightEdge, {-20, 30.6}, {10.25, 20.5, 480, 431}},
        {"left keeps the right edge", Qt::LeftEdge, {50, 0}, {60.25, 20.5, 450, 400}},
        {"left stops at 220", Qt::LeftEdge, {400, 0}, {290.25, 20.5, 220, 400}},
        {"top stops at 160", Qt::TopEdge, {0, 1000}, {10.25, 260.5, 500, 160}},
        {"width stops at 4000", Qt::RightEdge, {9000, 0}, {10.25, 20.5, 4000, 400}},
        {"top-left grows up and left",
         Qt::TopEdge | Qt::LeftEdge,
         {-10, -10},
         {0.25, 10.5, 510, 410}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resizedCardRect(start, c.edges, c.d), c.expected) << c.what;
}

TEST(WheelRules, PanAndZoomFromWheelInput) {
    struct Case {
        const char* what;
        QPoint angle, pixel;
        bool ctrl, shift;
        WheelIntent::Kind kind;
        QPointF pan;
        double factor;
    };
    using K = WheelIntent::Kind;
    const Case cases[] = {
        {"notch towards the user moves the view up by half of 100 px",
         {0, -120},
         {},
         false,
         false,
         K::Pan,
         {0, -50},
         1},
        {"notch away moves it down", {0, 120}, {}, false, false, K::Pan, {0, 50}, 1},
        {"Shift turns it sideways", {0, -120}, {}, false, true, K::Pan, {-50, 0}, 1},
        {"horizontal wheel", {-120, 0}, {}, false, false, K::Pan, {-50, 0}, 1},
        {"touchpad pixels win over angles", {0, -120}, {6, -30}, false, false, K::Pan, {3, -15}, 1},
        {"Ctrl zooms out towards the user",
         {0, -120},
         {},
         true,
         false,
         K::Zoom,
         {},
         std::exp2(-0.2)},
        {"Ctrl zooms in away from the user",
         {0, 120},
         {},
         true,
         false,
         K::Zoom,
         {},
         std::exp2(0.2)},
        {"Ctrl with touchpad pixels", {}, {0, 50}, true, false, K::Zoom, {}, std::exp2(0.1)},
        {"nothing moved", {}, {}, false, false, K::None, {}, 1},
    };
    for (const Case& c : cases) {
        const WheelIntent w = interpretWheel(c.angle, c.pixel, c.ctrl, c.shift);
        EXPECT_EQ(w.kind, c.kind) << c.what;
        EXPECT_EQ(w.pan, c.pan) << c.what;
        EXPECT_DOUBLE_EQ(w.factor, c.factor) << c.what;
    }
}

TEST(ViewState, ZoomKeepsTheAnchorAndStaysInLimits) {
    const ViewState v{340, 126, 0.488};
    const QPointF anchor(613, 401);
    for (double target : {0.9, 0.01, 7.0}) {
        const ViewState z = v.zoomedAround(anchor, target);
        EXPECT_EQ(z.zoom, clampZoom(target));
        const QPointF before = v.toBoard(anchor);
        const QPointF after = z.toBoard(anchor);
        EXPECT_NEAR(before.x(), after.x(), 1e-9);
        EXPECT_NEAR(before.y(), after.y(), 1e-9);
    }
    EXPECT_FALSE(canZoomIn(2.0));
    EXPECT_FALSE(canZoomOut(0.25));
    // Steps of 1.2 from 1 overshoot both limits (2.0736, 0.2243): they must stop exactly there.
    ViewState s{0, 0, 1};
    for (int i = 0; i < 4; ++i)
        s = zoomInStep(s, {});
    EXPECT_EQ(s.zoom, 2.0);
    for (int i = 0; i < 12; ++i)
        s = zoomOutStep(s, {});
    EXPECT_EQ(s.zoom, 0.25);
}

TEST(ViewState, FitLeavesTenPercentAndOpeningViewRules) {
    const QRectF cards(-499, -278, 3035, 1310);
    const QSizeF view(1200, 800);
    const ViewState f = fitView(cards, view);
    const QRectF shown = f.toScreen(cards);
    // The tighter direction gets exactly a tenth of the view on each side, the other more.
    EXPECT_NEAR(shown.left(), 120, 1e-9);
    EXPECT_NEAR(shown.right(), 1080, 1e-9);
    EXPECT_GE(shown.top(), 80 - 1e-9);
    EXPECT_NEAR(shown.center().y(), 400, 1e-9);

    // A tiny card would need a zoom beyond 2.
    EXPECT_EQ(fitView(QRectF(0, 0, 10, 10), view).zoom, 2.0);

    struct Case {
        const char* what;
        std::optional<BoardViewport> stored;
        ViewState expected;
    };
    const Case cases[] = {
        {"stored view used", BoardViewport{340, 126, 0.488}, {340, 126, 0.488}},
        {"zoom above 2 is brought to 2", BoardViewport{1, 2, 5}, {1, 2, 2}},
        {"zoom below 0.25 is brought to 0.25", BoardViewport{1, 2, 0.1}, {1, 2, 0.25}},
        {"NaN zoom: readable", BoardViewport{1, 2, kNaN}, readableView(cards, view)},
        {"NaN x: readable", BoardViewport{kNaN, 2, 1}, readableView(cards, view)},
        {"no viewport: readable", std::nullopt, readableView(cards, view)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(openingView(c.stored, cards, view), c.expected) << c.what;
}

TEST(ViewState, TheFirstViewIsReadableAndShowsTheRosterWhole) {
    // The roster and the salary entry card at their default places.
    const QRectF focus(-499, -278, 351 + 995 + 499, 1010);
    struct Case {
        const char* what;
        QSizeF view;
        double zoom;
        bool centred;
    };
    const Case cases[] = {
        {"1280 × 800 window: readable, roster at the left edge", {1280, 700}, 12.0 / 13, false},
        {"1600 × 1000 window: the same", {1600, 900}, 12.0 / 13, false},
        {"a wide screen fits both cards centred", {1800, 1000}, (1000 - 48) / 1010.0, true},
        {"a huge screen stops at zoom 1", {4000, 2400}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ViewState v = readableView(focus, c.view);
        EXPECT_NEAR(v.zoom, c.zoom, 1e-9);
        EXPECT_GE(v.zoom * 13, 12 - 1e-9);
        const QRectF shown = v.toScreen(focus);
        if (c.centred) {
            EXPECT_NEAR(shown.center().x(), c.view.width() / 2, 1e-6);
            EXPECT_NEAR(shown.center().y(), c.view.height() / 2, 1e-6);
        } else {
            EXPECT_NEAR(shown.left(), 24, 1e-6);
            EXPECT_NEAR(shown.top(), 24, 1e-6);
            EXPECT_LT(v.toScreen(QPointF(351, -275)).x(), c.view.width() - 200);
        }
    }
}

TEST(PanHelper, SpaceKeyRules) {
    {
        PanHelper p; // focus in a text field: Space types
        EXPECT_EQ(p.spacePressed(true, false), PanHelper::Verdict::PassOn);
        EXPECT_FALSE(p.spaceMode());
        EXPECT_EQ(p.spaceReleased(false), PanHelper::Verdict::PassOn);
    }
    {
        PanHelper p; // elsewhere: swallowed, mode on, repeats keep it, the release ends it
        EXPECT_EQ(p.spacePressed(false, false), PanHelper::Verdict::Swallow);
        EXPECT_TRUE(p.spaceMode());
        EXPECT_EQ(p.spaceReleased(true), PanHelper::Verdict::Swallow);
        EXPECT_EQ(p.spacePressed(false, true), PanHelper::Verdict::Swallow);
        EXPECT_TRUE(p.spaceMode());
        EXPECT_EQ(p.cursor(), Qt::OpenHandCursor);
        p.beginDrag({0, 0});
        EXPECT_EQ(p.cursor(), Qt::ClosedHandCursor);
        EXPECT_EQ(p.dragTo({3, 4}), QPointF(3, 4));
        EXPECT_TRUE(p.endDrag());
        EXPECT_EQ(p.spaceReleased(false), PanHelper::Verdict::Swallow);
        EXPECT_FALSE(p.spaceMode());
    }
    {
        PanHelper p; // an auto-repeated key-down alone starts nothing but is still swallowed
        EXPECT_EQ(p.spacePressed(false, true), PanHelper::Verdict::Swallow);
        EXPECT_FALSE(p.spaceMode());
    }
    {
        PanHelper p; // focus loss ends the mode; a later release is the key's own business
        p.spacePressed(false, false);
        p.endSpaceMode();
        EXPECT_FALSE(p.spaceMode());
        EXPECT_EQ(p.spaceReleased(false), PanHelper::Verdict::PassOn);
    }
}

TEST(MiniMap, FrameShowsEverythingWithABorder) {
    const QRectF content(-499, -278, 3035, 1310);
    const MiniMapFrame f = miniMapFrame(content, QSizeF(200, 150));
    const QRectF shown = f.toWidget(content);
    EXPECT_NEAR(shown.left(), 5, 1e-9);
    EXPECT_NEAR(shown.right(), 195, 1e-9);
    EXPECT_NEAR(shown.center().y(), 75, 1e-9);
    EXPECT_NEAR(f.toBoard(shown.topLeft()).x(), -499, 1e-9);
}

} // namespace
} // namespace qv
