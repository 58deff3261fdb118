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

} // namespace
