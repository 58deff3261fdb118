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
// bonus ÷ 12 as the separate taxation's line shows it: two decimals, or as many more as it
// takes for the figure shown to lie in the row the bonus is taxed by (144000.01 ÷ 12 is
// 12000.0008, not the 12000.00 of the 10 % row).
std::string formatBonusMonthlyAverage(Fen bonusFen);
// A bonus as the comparison counts it: negative, infinite or NaN entries are no bonus.
Fen bonusFenOf(double bonusYuan);
// In fen, so that the plans built on the comparison add and compare the very figures it
// shows.
Fen separateBonusTaxFen(Fen bonusFen);
Fen annualTaxFen(Fen taxable);

// The wages' side of the annual view. taxable keeps its sign: a negative figure is
// deduction left unused, which a merged bonus fills first.
struct AnnualWageBasis {
    Fen taxable = 0;
    Fen reductions = 0; // the year's tax reductions, taken off the annual tax
};
AnnualWageBasis annualWageBasis(const Schedule& schedule);
// The annual tax on a (signed) taxable income less the reductions, never below 0: the one
// formula behind both totals of the comparison and every split between them.
Fen annualTaxAfterReductionsFen(Fen taxable, Fen reductions);
double annualTaxOnTaxable(double taxable);
BonusComparison compareBonusTaxation(const Schedule& schedule, double bonus);
std::vector<std::string> explainBonusComparison(const BonusComparison& c);
std::string formatRatePercent(double rate);
// "separate" / "merge"
const char* bonusMethodName(BonusMethod m);
class JsonWriter;
// The comparison's fields as one object by their names, the method by bonusMethodName.
void writeBonusComparison(JsonWriter& w, const BonusComparison& c);

} // namespace qv
