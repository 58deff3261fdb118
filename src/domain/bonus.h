#pragma once

#include <string>
#include <vector>

#include "domain/engine.h"

namespace qv {

struct SeparateBonusTax {
    double tax = 0;
    double rate = 0.03;
    double quick = 0;
    double monthlyAvg = 0;
};

enum class BonusMethod { Separate, Merge };

struct BonusComparison {
    double bonus = 0;
    double separateTax = 0;
    double separateRate = 0.03;
    double separateQuick = 0;
    double monthlyAvg = 0;
    double wageTaxableOnly = 0;
    double unusedAnnualDeduction = 0;
    double taxableWithBonus = 0;
    double annualTaxWithoutBonus = 0;
    double annualTaxWithBonus = 0;
    double mergeIncrementalTax = 0;
    BonusMethod recommended = BonusMethod::Separate;
    double taxDelta = 0;
    double savings = 0;
};

inline constexpr Fen kAnnualBasicDeductionFen = 6000000;

SeparateBonusTax separateBonusTax(double bonus);
double annualTaxOnTaxable(double taxable);
BonusComparison compareBonusTaxation(const Schedule& schedule, double bonus);
std::vector<std::string> explainBonusComparison(const BonusComparison& c);
std::string formatRatePercent(double rate);
// "separate" / "merge"
const char* bonusMethodName(BonusMethod m);
Json bonusComparisonToJson(const BonusComparison& c);

} // namespace qv
