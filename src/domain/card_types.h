#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace qv {

// The cards the board knows, one row each: the type name stored with every node, the id
// and label of its default node and its default place and size. The default layout lists
// the rows in this order, so the order is part of the stored form and rows are only added
// at the end. The panel a card shows is chosen in app/panel_factory.cpp by the same kind;
// a new card is its panel, a row here, a row there and its test.
enum class CardKind {
    Roster,
    SalaryEntry,
    TaxSummary,
    BonusOptimizer,
    Insights,
    AllStaffTax,
    NonWage
};

struct CardType {
    CardKind kind;
    std::string_view type;
    std::string_view nodeId;
    std::string_view title;
    double x;
    double y;
    double width;
    double height;
};

inline constexpr std::array kCardTypes{
    CardType{CardKind::Roster, "roster", "node_roster", "员工花名册", -499, -278, 811, 1010},
    CardType{CardKind::SalaryEntry, "salary-input", "node_salary", "月度工资录入", 351, -275, 995,
             842},
    CardType{CardKind::TaxSummary, "tax-summary", "node_tax", "预扣税额汇总", 1495, -276, 740, 706},
    CardType{CardKind::BonusOptimizer, "bonus-optimizer", "node_bonus", "年终奖优化", 1569, 500,
             418, 535},
    CardType{CardKind::Insights, "insights", "node_insights", "智能解读", 2064, 474, 472, 520},
    CardType{CardKind::AllStaffTax, "all-staff-tax", "node_all_staff_tax", "全员预扣汇总", 338, 636,
             1164, 360},
    CardType{CardKind::NonWage, "non-wage", "node_non_wage", "劳务报酬等扣缴", -499, 1080, 1440,
             760},
};

inline constexpr std::size_t kCardTypeCount = kCardTypes.size();

constexpr std::size_t cardIndex(CardKind kind) {
    return static_cast<std::size_t>(kind);
}

// Each row sits at its kind's index, so a kind reaches its row without a search.
constexpr bool cardRowsFollowTheirKinds() {
    for (std::size_t i = 0; i < kCardTypes.size(); ++i) {
        if (cardIndex(kCardTypes[i].kind) != i)
            return false;
    }
    return true;
}
static_assert(cardRowsFollowTheirKinds());

constexpr const CardType& cardType(CardKind kind) {
    return kCardTypes[cardIndex(kind)];
}

// None for a type this version does not know (a later version's card, a damaged layout).
constexpr std::optional<CardKind> cardKindOf(std::string_view type) {
    for (const CardType& row : kCardTypes) {
        if (row.type == type)
            return row.kind;
    }
    return std::nullopt;
}

} // namespace qv
