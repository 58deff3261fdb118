#include "domain/bonus_plan.h"

#include "domain/json_text.h"

#include <algorithm>
#include <limits>

namespace qv {

namespace {

Fen afterSeparateTax(Fen bonusFen) {
    return bonusFen - separateBonusTaxFen(bonusFen);
}

std::vector<BonusTrapZone> deriveTrapZones() {
    std::vector<BonusTrapZone> zones;
    const auto& table = monthlyRateTable();
    for (std::size_t i = 0; i + 1 < table.size(); ++i) {
        if (!table[i].upTo)
            break;
        const Fen edge = toFen(*table[i].upTo) * 12;
        const Fen keptAtEdge = afterSeparateTax(edge);
        // The after-tax amount never falls within the next bracket, so the zone's top is
        // the last amount there that keeps no more than the edge: a search over fen, exact
        // where a formula would have to round (U − T(U) = E − T(E) may hold for two fen).
        Fen lo = edge; // keeps no more than the edge
        Fen hi = table[i + 1].upTo ? toFen(*table[i + 1].upTo) * 12 + 1
                                   : std::numeric_limits<Fen>::max() / 100; // keeps more
        while (hi - lo > 1) {
            const Fen mid = lo + (hi - lo) / 2;
            (afterSeparateTax(mid) <= keptAtEdge ? lo : hi) = mid;
        }
        if (lo > edge)
            zones.push_back({edge, lo});
    }
    return zones;
}

} // namespace

const std::vector<BonusTrapZone>& bonusTrapZones() {
    static const std::vector<BonusTrapZone> zones = deriveTrapZones();
    return zones;
}

std::optional<BonusTrapZone> findBonusTrapZone(Fen bonusFen) {
    for (const BonusTrapZone& z : bonusTrapZones()) {
        if (bonusFen > z.from && bonusFen <= z.to)
            return z;
    }
    return std::nullopt;
}

std::optional<BonusTrapAdvice> findBonusTrap(const AnnualWageBasis& basis, Fen bonusFen) {
    const std::optional<BonusTrapZone> zone = findBonusTrapZone(bonusFen);
    if (!zone)
        return std::nullopt;
    // The wages' own tax is the same either way, so what the employee keeps differs by the
    // bonus paid less the bonus's share of the best total.
    const Fen keptPayingEdge = zone->from - findBestBonusSplit(basis, zone->from).totalTax;
    const Fen keptPayingBonus = bonusFen - findBestBonusSplit(basis, bonusFen).totalTax;
    if (keptPayingEdge <= keptPayingBonus)
        return std::nullopt;
    return BonusTrapAdvice{*zone, zone->from, keptPayingEdge - keptPayingBonus};
}

std::optional<BonusTrapAdvice> findBonusTrap(const Schedule& schedule, double bonus) {
    return findBonusTrap(annualWageBasis(schedule), bonusFenOf(bonus));
}

Fen splitBonusTotalTax(const AnnualWageBasis& basis, Fen bonusFen, Fen separateFen) {
    return separateBonusTaxFen(separateFen) +
           annualTaxAfterReductionsFen(basis.taxable + (bonusFen - separateFen), basis.reductions);
}

BestBonusSplit findBestBonusSplit(const AnnualWageBasis& basis, Fen bonusFen) {
    bonusFen = std::max<Fen>(0, bonusFen);
    std::vector<Fen> candidates{0, bonusFen};
    for (const RateBracket& b : monthlyRateTable()) {
        if (b.upTo && toFen(*b.upTo) * 12 <= bonusFen)
            candidates.push_back(toFen(*b.upTo) * 12);
    }
    // The merged taxable income is basis.taxable + bonus − separate.
    const Fen mergedAtNone = basis.taxable + bonusFen;
    const auto separateFor = [&](Fen mergedTaxable) {
        const Fen s = mergedAtNone - mergedTaxable;
        if (s > 0 && s < bonusFen)
            candidates.push_back(s);
    };
    separateFor(0);
    for (const RateBracket& b : annualRateTable()) {
        if (b.upTo)
            separateFor(toFen(*b.upTo));
    }
    if (basis.reductions > 0 && mergedAtNone > 0 && annualTaxFen(mergedAtNone) > basis.reductions) {
        // The smallest merged taxable income whose annual tax exceeds the reductions.
        Fen lo = 0, hi = mergedAtNone; // tax(lo) ≤ reductions < tax(hi)
        while (hi - lo > 1) {
            const Fen mid = lo + (hi - lo) / 2;
            (annualTaxFen(mid) <= basis.reductions ? lo : hi) = mid;
        }
        // Fen rounding can stretch the last untaxed amount a few fen past where the rate
        // line meets the reductions; trying that point too lets a whole-yuan split win the
        // tie it would otherwise lose to an odd one.
        const FenBracket& br = findAnnualBracketFen(hi);
        const Fen line = (basis.reductions + br.quick) * 100;
        const Fen percent = br.bracket->percent;
        for (const Fen x : {lo, hi, line / percent, (line + percent - 1) / percent})
            separateFor(x);
    }

    // Each tax rounds its own product to the fen, so next to a break point the total can dip
    // a fen below the straight line through it. Where a piece is flat (the same rate on
    // both parts) the rounding repeats every 100 fen at most; where it slopes, by 3 per cent
    // a fen at least, the two roundings together (less than 2 fen apart) cannot make a
    // total equal to the lower end's further than 67 fen from it: the 100 fen on either side
    // of every break point hold the true minimum and the largest separate part reaching it.
    constexpr Fen kRoundingReach = 100;
    std::sort(candidates.begin(), candidates.end());
    BestBonusSplit best;
    best.totalTax = std::numeric_limits<Fen>::max();
    Fen tried = -1; // every separate part up to here has been tried
    for (const Fen c : candidates) {
        const Fen from = std::max(tried + 1, c - kRoundingReach);
        const Fen to = std::min(bonusFen, c + kRoundingReach);
        for (Fen s = from; s <= to; ++s) {
            const Fen total = splitBonusTotalTax(basis, bonusFen, s);
            if (total < best.totalTax || (total == best.totalTax && s > best.separate)) {
                best.separate = s;
                best.totalTax = total;
            }
        }
        tried = std::max(tried, to);
    }
    const Fen allSeparate = splitBonusTotalTax(basis, bonusFen, bonusFen);
    const Fen allMerged = splitBonusTotalTax(basis, bonusFen, 0);
    const Fen plainBest = std::min(allSeparate, allMerged);
    if (best.totalTax >= plainBest) {
        best.separate = allSeparate <= allMerged ? bonusFen : 0;
        best.totalTax = plainBest;
    }
    best.merged = bonusFen - best.separate;
    best.savings = plainBest - best.totalTax;
    return best;
}

BestBonusSplit findBestBonusSplit(const Schedule& schedule, double bonus) {
    return findBestBonusSplit(annualWageBasis(schedule), bonusFenOf(bonus));
}

void writeBonusPlan(JsonWriter& w, const std::optional<BonusTrapAdvice>& trap,
                    const BestBonusSplit& split) {
    w.beginObject();
    w.key("trapZone");
    if (trap) {
        w.beginObject();
        w.key("from").number(fromFen(trap->zone.from));
        w.key("to").number(fromFen(trap->zone.to));
        w.key("payInstead").number(fromFen(trap->payInstead));
        w.key("afterTaxGain").number(fromFen(trap->afterTaxGain));
        w.endObject();
    } else {
        w.null();
    }
    w.key("bestSplit").beginObject();
    w.key("separate").number(fromFen(split.separate));
    w.key("merged").number(fromFen(split.merged));
    w.key("totalTax").number(fromFen(split.totalTax));
    w.key("savings").number(fromFen(split.savings));
    w.endObject();
    w.endObject();
}

} // namespace qv
