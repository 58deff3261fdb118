#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "domain/board_layout.h"
#include "domain/card_types.h"

using namespace qv;

TEST(BoardLayout, UnreadableOrMissingTextGivesTheDefaultNodesWithoutViewport) {
    for (const std::optional<std::string>& text :
         {std::optional<std::string>{}, std::optional<std::string>{"{not json"},
          std::optional<std::string>{"42"}, std::optional<std::string>{R"({"nodes":"x"})"}}) {
        const auto l = readStoredLayout(text);
        EXPECT_EQ(l.nodes, defaultBoardNodes());
        EXPECT_FALSE(l.viewport);
    }
}

TEST(BoardLayout, BareArrayIsCompletedAndHasNoViewport) {
    const auto l = readStoredLayout(
        R"([{"id":"a","type":"roster","position":{"x":1.5,"y":-2},"width":100,"height":180,"data":{"label":"x","employeeId":"e1"}}])");
    ASSERT_EQ(l.nodes.size(), defaultBoardNodes().size());
    EXPECT_EQ(l.nodes[0].id, "a");
    EXPECT_EQ(l.nodes[0].position, (BoardPosition{1.5, -2}));
    EXPECT_EQ(l.nodes[0].width, 100); // the board raises it to 220 when showing it
    EXPECT_EQ(l.nodes[0].data["employeeId"], "e1");
    EXPECT_EQ(l.nodes[1].type, "salary-input");
    EXPECT_FALSE(l.viewport);
}

TEST(BoardLayout, MissingTypeComesBackAtItsDefaultPlace) {
    std::vector<BoardNode> nodes = defaultBoardNodes();
    nodes.erase(nodes.begin() + 4); // insights
    const auto l = readStoredLayout(writeLayoutText({nodes, BoardViewport{1, 2, 0.5}}));
    ASSERT_EQ(l.nodes.size(), defaultBoardNodes().size());
    EXPECT_EQ(l.nodes.back().type, "insights");
    EXPECT_EQ(l.nodes.back().position, (BoardPosition{2064, 474}));
    EXPECT_EQ(l.nodes.back().width, 472);
    EXPECT_EQ(l.nodes.back().height, 520);
    EXPECT_EQ(l.viewport, (BoardViewport{1, 2, 0.5}));
    EXPECT_EQ(completeBoardNodes(defaultBoardNodes()), defaultBoardNodes());
}

TEST(BoardLayout, WrittenTextHasKeyOrderAndShortestNumbers) {
    BoardNode n = defaultBoardNodes()[0];
    n.position = {0.1 + 0.2, 10};
    const std::string text = writeLayoutText({{n}, BoardViewport{340, 126, 0.488}});
    EXPECT_EQ(
        text,
        R"({"nodes":[{"id":"node_roster","type":"roster","position":{"x":0.30000000000000004,"y":10},"width":811,"height":1010,"data":{"label":"员工花名册"}}],"viewport":{"x":340,"y":126,"zoom":0.488}})");
    EXPECT_EQ(writeLayoutText({{}, std::nullopt}), R"({"nodes":[]})");
    // Reading back is exact, fractions included.
    const auto back = readStoredLayout(text);
    EXPECT_EQ(back.nodes[0], n);
}

TEST(BoardLayout, OddMembersReadSafely) {
    const auto l = readStoredLayout(
        R"({"nodes":[{"type":"mystery","width":"wide","position":null,"data":[1]}],"viewport":{"x":"a","y":1,"zoom":2}})");
    ASSERT_EQ(l.nodes.size(), defaultBoardNodes().size() + 1);
    EXPECT_TRUE(std::isnan(l.nodes[0].width));
    EXPECT_TRUE(l.nodes[0].data.is_object());
    EXPECT_EQ(defaultPanelSizes("mystery").width, 360);
    EXPECT_EQ(defaultPanelSizes("bonus-optimizer").height, 535);
    ASSERT_TRUE(l.viewport);
    EXPECT_TRUE(std::isnan(l.viewport->x));
}

TEST(DefaultLayoutText, EmptyOrBrokenTextsAreIgnored) {
    EXPECT_FALSE(readDefaultLayoutText(std::nullopt));
    EXPECT_FALSE(readDefaultLayoutText("[]"));
    EXPECT_FALSE(readDefaultLayoutText(R"({"nodes":[]})"));
    EXPECT_FALSE(readDefaultLayoutText("nonsense"));
    const auto arr = readDefaultLayoutText(R"([{"id":"n","type":"insights"}])");
    ASSERT_TRUE(arr);
    EXPECT_EQ(arr->nodes.size(), defaultBoardNodes().size());
    EXPECT_FALSE(arr->viewport);
    const auto obj = readDefaultLayoutText(
        R"({"nodes":[{"id":"n","type":"insights"}],"viewport":{"x":5,"y":6,"zoom":1}})");
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->viewport, (BoardViewport{5, 6, 1}));
    EXPECT_EQ(builtInDefaultLayout().viewport, (BoardViewport{340, 126, 0.488}));
}

TEST(CardTypes, TypesAndDefaultNodesAreDistinctAndFoundAgain) {
    std::set<std::string_view> types;
    std::set<std::string_view> ids;
    for (const CardType& row : kCardTypes) {
        EXPECT_FALSE(row.type.empty());
        EXPECT_FALSE(row.title.empty()) << row.type;
        EXPECT_TRUE(types.insert(row.type).second) << row.type;
        EXPECT_TRUE(ids.insert(row.nodeId).second) << row.nodeId;
        EXPECT_EQ(cardKindOf(row.type), row.kind) << row.type;
        EXPECT_EQ(&cardType(row.kind), &row);
    }
    EXPECT_EQ(cardKindOf("mystery"), std::nullopt);
    EXPECT_EQ(cardKindOf(""), std::nullopt);
    EXPECT_EQ(defaultBoardNodes().size(), kCardTypeCount);
}

// Stored with every workspace and in the user's saved default: a change here would make
// older programs and older files disagree about the board.
TEST(CardTypes, TheBuiltInLayoutIsWrittenAsEver) {
    EXPECT_EQ(
        writeLayoutText(builtInDefaultLayout()),
        R"({"nodes":[)"
        R"({"id":"node_roster","type":"roster","position":{"x":-499,"y":-278},"width":811,"height":1010,"data":{"label":"员工花名册"}},)"
        R"({"id":"node_salary","type":"salary-input","position":{"x":351,"y":-275},"width":995,"height":842,"data":{"label":"月度工资录入"}},)"
        R"({"id":"node_tax","type":"tax-summary","position":{"x":1495,"y":-276},"width":740,"height":706,"data":{"label":"预扣税额汇总"}},)"
        R"({"id":"node_bonus","type":"bonus-optimizer","position":{"x":1569,"y":500},"width":418,"height":535,"data":{"label":"年终奖优化"}},)"
        R"({"id":"node_insights","type":"insights","position":{"x":2064,"y":474},"width":472,"height":520,"data":{"label":"智能解读"}},)"
        R"({"id":"node_all_staff_tax","type":"all-staff-tax","position":{"x":338,"y":636},"width":1164,"height":360,"data":{"label":"全员预扣汇总"}},)"
        R"({"id":"node_non_wage","type":"non-wage","position":{"x":-499,"y":1080},"width":1440,"height":760,"data":{"label":"劳务报酬等扣缴"}})"
        R"(],"viewport":{"x":340,"y":126,"zoom":0.488}})");
}

// A layout stored before a card existed keeps every card where it was; the new card takes
// its default place when that is free and otherwise a place under all of them.
TEST(BoardLayout, ACardNewerThanTheLayoutGetsAFreePlace) {
    std::vector<BoardNode> six = defaultBoardNodes();
    six.pop_back(); // a layout from before 劳务报酬等扣缴
    ASSERT_EQ(six.back().type, "all-staff-tax");

    const auto untouched = readStoredLayout(writeLayoutText({six, BoardViewport{1, 2, 0.5}}));
    ASSERT_EQ(untouched.nodes.size(), kCardTypeCount);
    EXPECT_TRUE(std::equal(six.begin(), six.end(), untouched.nodes.begin()));
    EXPECT_EQ(untouched.nodes.back(), defaultBoardNodes().back());

    // The clerk moved the all-staff table down where the new card would go, and widened it;
    // one card has a size that is no number (it shows at its default size).
    std::vector<BoardNode> arranged = six;
    arranged[5].position = {-300, 1200};
    arranged[5].width = 2000;
    arranged[4].height = std::numeric_limits<double>::quiet_NaN();
    const auto placed = readStoredLayout(writeLayoutText({arranged, std::nullopt}));
    ASSERT_EQ(placed.nodes.size(), kCardTypeCount);
    for (std::size_t i = 0; i < arranged.size(); ++i)
        EXPECT_EQ(placed.nodes[i], arranged[i]) << i;
    const BoardNode& card = placed.nodes.back();
    EXPECT_EQ(card.type, "non-wage");
    EXPECT_EQ(card.width, 1440);
    EXPECT_EQ(card.height, 760);
    // Under the lowest card (the moved table ends at 1200 + 360), at the leftmost edge.
    EXPECT_EQ(card.position, (BoardPosition{-499, 1200 + 360 + 40}));
}
