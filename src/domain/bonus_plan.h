#pragma once

#include <optional>
#include <vector>

#include "domain/bonus.h"

namespace qv {

// A stretch of separately taxed bonuses just above a monthly-table edge (times 12) where the
// single quick deduction cannot make up for the higher rate on the whole bonus: every
// amount in (from, to] leaves the employee no more after tax than the edge itself.
struct BonusTrapZone {
    Fen from = 0; // the edge, itself outside the zone
    Fen to = 0;   // the largest amount that still keeps no more than the edge does
};

// The zones above each monthly-table edge, lowest first. Worked out from the table rather
// than written down, so a change of rates or deductions moves them with it. The edges are
// the only places the after-tax amount drops: inside a bracket it never falls as the bonus
// grows (a fen of rounding may leave it equal, which is no zone).
const std::vector<BonusTrapZone>& bonusTrapZones();

// The zone a bonus taxed on its own falls in, if any.
std::optional<BonusTrapZone> findBonusTrapZone(Fen bonusFen);

// Advice to pay the zone's edge instead: only when the edge, taxed the best way the program
// knows (the best split included), leaves the employee afterTaxGain (at least a fen) more
// after tax than the bonus itself taxed the best way. Measured against separate taxation
// alone the advice would contradict the recommendation whenever merging or splitting is
// cheaper, and following it would cost the employee money.
struct BonusTrapAdvice {
    BonusTrapZone zone;
    Fen payInstead = 0;
    Fen afterTaxGain = 0;
};
std::optional<BonusTrapAdvice> findBonusTrap(const AnnualWageBasis& basis, Fen bonusFen);
std::optional<BonusTrapAdvice> findBonusTrap(const Schedule& schedule, double bonus);

// Part of the bonus paid as the one-off annual bonus, the rest with the wages.
struct BestBonusSplit {
    Fen separate = 0; // taxed on its own
    Fen merged = 0;   // added to the year's comprehensive income
    Fen totalTax = 0; // the year's wage tax and the bonus's tax together
    Fen savings = 0;  // against the better of "all separate" and "all merged"; never negative
};

// The year's tax when `separate` of the bonus is taxed on its own and the rest is merged,
// on the same footing as the comparison: separate = bonus and separate = 0 give its two
// totals.
Fen splitBonusTotalTax(const AnnualWageBasis& basis, Fen bonusFen, Fen separateFen);

// The total is piecewise linear in the separate part but for rounding to the fen, so only
// the ends of its pieces and the fen around them need trying: none or all of it separate,
// the monthly-table edges (times 12), the separate parts that bring the merged taxable
// income onto an annual-table edge (0 included, where unused deduction runs out), and the
// one where the annual tax first exceeds the year's reductions (below it the merged part
// costs nothing). On equal totals the larger separate part wins: the payroll keeps more of
// the bonus in its usual place. A split that saves nothing over the better whole method is
// no split: then the result is that method itself (all separate on a tie) with savings 0.
BestBonusSplit findBestBonusSplit(const AnnualWageBasis& basis, Fen bonusFen);
BestBonusSplit findBestBonusSplit(const Schedule& schedule, double bonus);

// {"trapZone": null | {"from", "to", "payInstead", "afterTaxGain"}, "bestSplit": {"separate",
// "merged", "totalTax", "savings"}}, amounts in yuan.
void writeBonusPlan(JsonWriter& w, const std::optional<BonusTrapAdvice>& trap,
                    const BestBonusSplit& split);

} // namespace qv
