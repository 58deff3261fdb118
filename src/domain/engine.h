#pragma once

#include <optional>
#include <span>
#include <vector>

#include "domain/money.h"
#include "domain/monthly_record.h"

namespace qv {

struct RateBracket {
    std::optional<double> upTo; // inclusive upper bound in yuan; none for the last bracket
    double rate = 0;            // percent / 100, for showing and for the records handed out
    double quick = 0;           // quick deduction, yuan
    int percent = 0;            // the rate in whole per-cent: what the tax products use
};

const std::vector<RateBracket>& annualRateTable();
const std::vector<RateBracket>& monthlyRateTable();
// First bracket whose upTo ≥ amount; above every bound, the last bracket.
const RateBracket& findBracket(std::span<const RateBracket> table, double amountYuan);

// amount × percent / 100, to the nearest fen, an exact half upward. Whole numbers
// throughout: in double precision 0.35 lies below 35/100, so an exact half fen such as
// 900000.10 × 0.35 = 315000.035 would round down.
inline Fen ratePercentOf(Fen amount, int percent) {
    const Fen product = amount * percent + 50;
    const Fen q = product / 100;
    return product % 100 < 0 ? q - 1 : q; // floor, also for a negative amount
}

// The monthly-table bracket of a separately taxed bonus of bonusFen: the first whose
// bound, times 12, holds the bonus. The same bracket findBracket picks for bonus ÷ 12,
// decided in whole fen.
const RateBracket& findBonusBracketFen(Fen bonusFen);

// An annual bracket with its bound and quick deduction in fen, so the engine compares and
// subtracts whole numbers. A bound of b yuan holds exactly the taxable amounts of at most
// 100·b fen: the same bracket findBracket picks from the yuan figure.
struct FenBracket {
    Fen upTo; // inclusive
    const RateBracket* bracket;
    Fen quick;
};
const FenBracket& findAnnualBracketFen(Fen taxable);

inline constexpr Fen kBasicDeductionPerMonthFen = 500000;
// An employee withheld by this unit in every month of the previous tax year, on wages of at
// most 60000 there, takes the whole year's basic deduction from January (announcement 2020
// No. 19): the tax withheld then matches what the settlement would ask instead of being
// refunded after the year.
inline constexpr Fen kFullYearBasicDeductionFen = 6000000;

struct ScheduleInput {
    int hireMonth = 1;
    std::optional<int> leaveMonth;
    bool isFirstTime = false;
    YearRecords months;
    bool rule60k = false; // the full year's basic deduction from the first month
};

struct MonthResult {
    int month = 0;
    double cumIncome = 0;
    double cumFreeIncome = 0;
    double cumBasicDeduction = 0;
    double cumSocialDeduct = 0;
    double cumSpecialAddl = 0;
    double cumOtherDeduct = 0;
    double cumTaxable = 0;
    double thisMonthTax = 0;
    double cumTax = 0;
    int employmentMonthsUsed = 0;
    double rate = 0;
    double quickDeduction = 0;
    double salary = 0;
    double freeIncome = 0;
    double socialDeduct = 0;
    double specialAddl = 0;
    double otherDeduct = 0;
    double taxReduction = 0;
    double treatyReduction = 0;
    // The month's record entered the cumulative sums: what was withheld on its payslip
    // belongs to this schedule. False before hiring and after
    // leaving, except for a month paid after leaving.
    bool counted = false;
    // A payment after leaving, taxed with the year's cumulative figures.
    bool paidAfterLeaving = false;
    // The cumulative basic deduction is the whole year's 60000 ("6万元减除").
    bool fullYearDeduction = false;
    bool operator==(const MonthResult&) const = default;
};

using Schedule = std::vector<MonthResult>;

Schedule computeWithholdingSchedule(const ScheduleInput& input);
// Same computation over borrowed records, so a cache can run it without copying a year.
Schedule computeWithholdingSchedule(int hireMonth, std::optional<int> leaveMonth, bool isFirstTime,
                                    std::span<const MonthlyRecord> months, bool rule60k = false);
// Same, into an existing schedule whose storage is reused.
void computeWithholdingSchedule(int hireMonth, std::optional<int> leaveMonth, bool isFirstTime,
                                std::span<const MonthlyRecord> months, Schedule& out,
                                bool rule60k = false);

class JsonWriter;
// The MonthResult fields as one object by their names, amounts as numbers.
void writeMonthResult(JsonWriter& w, const MonthResult& r);

} // namespace qv
