#include "domain/bonus_plan.h"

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

std::optional<BonusTrapAdvice> findBonusTrap(Fen bonusFen) {
    for (const BonusTrapZone& z : bonusTrapZones()) {
        if (bonusFen > z.from && bonusFen <= z.to)
            return BonusTrapAdvice{z, z.from,
                                   afterSeparateTax(z.from) - afterSeparateTax(bonusFen)};
    }
    return std::nullopt;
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

    BestBonusSplit best;
    best.totalTax = std::numeric_limits<Fen>::max();
    for (const Fen s : candidates) {
        const Fen total = splitBonusTotalTax(basis, bonusFen, s);
        if (total < best.totalTax || (total == best.totalTax && s > best.separate)) {
            best.separate = s;
            best.totalTax = total;
        }
    }
    best.merged = bonusFen - best.separate;
    const Fen plainBest = std::min(splitBonusTotalTax(basis, bonusFen, bonusFen),
                                   splitBonusTotalTax(basis, bonusFen, 0));
    best.savings = plainBest - best.totalTax;
    return best;
}

BestBonusSplit findBestBonusSplit(const Schedule& schedule, double bonus) {
    return findBestBonusSplit(annualWageBasis(schedule), bonusFenOf(bonus));
}

Json bonusPlanToJson(const std::optional<BonusTrapAdvice>& trap, const BestBonusSplit& split) {
    const auto yuan = [](Fen f) { return jsonNumber(fromFen(f)); };
    Json j = Json::object();
    if (trap) {
        Json t = Json::object();
        t["from"] = yuan(trap->zone.from);
        t["to"] = yuan(trap->zone.to);
        t["payInstead"] = yuan(trap->payInstead);
        t["afterTaxGain"] = yuan(trap->afterTaxGain);
        j["trapZone"] = std::move(t);
    } else {
        j["trapZone"] = nullptr;
    }
    Json b = Json::object();
    b["separate"] = yuan(split.separate);
    b["merged"] = yuan(split.merged);
    b["totalTax"] = yuan(split.totalTax);
    b["savings"] = yuan(split.savings);
    j["bestSplit"] = std::move(b);
    return j;
}

} // namespace qv
