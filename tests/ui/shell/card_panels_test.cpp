// Every card type of the board shows the program's own panel for it.
#include "shell_fixture.h"

#include <map>

#include "domain/card_types.h"
#include "ui/board/resizable_card.h"

using namespace qv;
using qv::shelltest::ShellTest;

namespace {

class CardPanels : public ShellTest {};

TEST_F(CardPanels, EachDefaultCardShowsItsOwnPanel) {
    const std::map<CardKind, const char*> panelClass{
        {CardKind::Roster, "qv::RosterPanel"},
        {CardKind::SalaryEntry, "qv::SalaryEntryPanel"},
        {CardKind::TaxSummary, "qv::TaxSummaryPanel"},
        {CardKind::BonusOptimizer, "qv::BonusOptimizerPanel"},
        {CardKind::Insights, "qv::InsightsPanel"},
        {CardKind::AllStaffTax, "qv::AllStaffTaxPanel"},
        {CardKind::NonWage, "qv::NonWagePanel"},
    };
    ASSERT_EQ(panelClass.size(), kCardTypeCount) << "a new card type needs its row here";
    m_realPanels = true;
    startShell();
    addUnit(QStringLiteral("星河科技"));
    const Board* board = mainBoard();
    ASSERT_EQ(board->cards().size(), defaultBoardNodes().size());
    for (const CardType& row : kCardTypes) {
        const ResizableCard* card = board->cardItem(row.nodeId);
        ASSERT_NE(card, nullptr) << row.type;
        ASSERT_NE(card->panel(), nullptr) << row.type;
        EXPECT_STREQ(card->panel()->metaObject()->className(), panelClass.at(row.kind)) << row.type;
    }
}

// A unit whose board was stored before 劳务报酬等扣缴 existed opens with its six cards where
// the clerk left them and the new card beside them.
TEST_F(CardPanels, AnOlderStoredBoardGainsTheNewCardAndKeepsItsOwn) {
    m_realPanels = true;
    startShell();
    addUnit(QStringLiteral("星河科技"));
    const std::string workspaceId = m_store->workspace()->id;
    stopShell();

    std::vector<BoardNode> older = defaultBoardNodes();
    older.pop_back();
    ASSERT_EQ(older.back().type, "all-staff-tax");
    older[0].position = {-520.5, 1500}; // the roster moved down where the new card would go
    openDatabase()->saveLayout(workspaceId, BoardLayout{older, BoardViewport{10, 20, 0.5}});

    startShell();
    const Board* board = mainBoard();
    ASSERT_EQ(board->cards().size(), kCardTypeCount);
    const std::vector<BoardNode>& shown = m_store->boardLayout().nodes;
    ASSERT_EQ(shown.size(), kCardTypeCount);
    for (std::size_t i = 0; i < older.size(); ++i)
        EXPECT_EQ(shown[i], older[i]) << older[i].type;
    const ResizableCard* card = board->cardItem(cardType(CardKind::NonWage).nodeId);
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->panel(), nullptr);
    EXPECT_STREQ(card->panel()->metaObject()->className(), "qv::NonWagePanel");
    // Under the moved roster (1500 + 1010), at its left edge: it covers no card.
    EXPECT_EQ(shown.back().position, (BoardPosition{-520.5, 1500 + 1010 + 40}));
    // Completed once, the layout is stored so, and the next start shows the same.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const auto saved = openDatabase()->loadWorkspace(workspaceId);
            return saved && saved->boardLayout.nodes.size() == kCardTypeCount;
        },
        5000));
}

} // namespace
