#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "domain/engine.h"
#include "domain/money.h"
#include "domain/monthly_record.h"

namespace qv {

// The most a month (or a year) may deduct under the rules of one tax year. A deduction the
// year does not know yet has a limit of 0. Children and infants are counted per child, and
// parents may each take half, so a month's amount is a whole multiple of half the standard.
struct DeductionStandards {
    int fromYear = 0; // in force from this tax year until the next row's
    Fen childEducationPerChild = 0;
    Fen infantCarePerChild = 0;
    Fen elderlySupportMax = 0;
    Fen housingLoanMax = 0;
    Fen housingRentMax = 0;
    Fen continuingEduMonthly = 0;
    Fen continuingEduCertificate = 0; // once, in the year the certificate is obtained
    Fen personalPensionYear = 0;
    Fen commercialHealthYear = 0;
    Fen deferredPensionMonthly = 0;
};

// The row in force for taxYear; years before the first row take the first.
const DeductionStandards& deductionStandardsFor(int taxYear);

// One amount that goes beyond the standard. The program only warns: the clerk may hold
// papers it does not see (several children, a rent in another city), and the amount stays.
struct DeductionWarning {
    std::string_view field; // key of the amount field (kAmountFields)
    std::string_view label; // its Chinese label
    int month = 0;          // 1–12
    double value = 0;       // the month's amount; for a yearly limit the running total
    std::string text;       // "3月赡养老人 4000.00 元超过标准：每月最多 3000 元"
};

// Months 1–12 as bits (bit 0 = January): the months whose amounts count.
inline constexpr std::uint16_t kAllMonthsMask = 0x0FFF;

// The months whose records the schedule counted (employment and back pay), as bits.
std::uint16_t countedMonthsOf(const Schedule& schedule);

// The warnings of one employee's year, by month and then in field order. Only the months
// in countedMonths are read (a month outside employment deducts nothing); a record list
// that is not twelve long gives no warnings.
std::vector<DeductionWarning> deductionWarnings(int taxYear, std::span<const MonthlyRecord> months,
                                                std::uint16_t countedMonths = kAllMonthsMask);

} // namespace qv
