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

// Separate taxation of the annual bonus is announced through this tax year (announcement
// 2023 No. 30). Later years still get the comparison, since the rule may be extended, but
// with a note beside it.
inline constexpr int kSeparateBonusTaxLastYear = 2027;
// The note for a tax year after kSeparateBonusTaxLastYear; empty for earlier years.
std::string separateBonusTaxPolicyNote(int taxYear);

SeparateBonusTax separateBonusTax(double bonus);
double annualTaxOnTaxable(double taxable);
BonusComparison compareBonusTaxation(const Schedule& schedule, double bonus);
std::vector<std::string> explainBonusComparison(const BonusComparison& c);
std::string formatRatePercent(double rate);
// "separate" / "merge"
const char* bonusMethodName(BonusMethod m);
Json bonusComparisonToJson(const BonusComparison& c);

} // namespace qv
