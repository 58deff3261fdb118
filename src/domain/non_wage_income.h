#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "domain/engine.h"
#include "domain/money.h"

namespace qv {

// The three items of comprehensive income a unit withholds on besides wages, each per
// payment (按次) with its own expenses and rate.
enum class NonWageCategory { Labour, Authorship, Royalty };
inline constexpr int kNonWageCategoryCount = 3;

// "劳务报酬所得", "稿酬所得", "特许权使用费所得".
std::string_view nonWageCategoryLabel(NonWageCategory category);
// The category a label names (also the short "劳务报酬", "稿酬", "特许权使用费").
std::optional<NonWageCategory> nonWageCategoryFromLabel(std::string_view label);

// One payment to a payee who is not on the payroll. Amounts in fen; a negative amount is
// read as 0. project: the clerk's mark that payments belong to one project; payments of one
// payee, category and project within one calendar month are one payment for the tax, an
// empty mark keeps a payment on its own.
struct NonWagePayment {
    std::string payee;
    int year = 0;
    int month = 1;
    NonWageCategory category = NonWageCategory::Labour;
    std::string project;
    Fen income = 0;
    Fen freeIncome = 0;   // 免税收入
    Fen donation = 0;     // 准予扣除的捐赠额
    Fen taxReduction = 0; // 减免税额
    std::string note;
    bool operator==(const NonWagePayment&) const = default;
};

// The withholding on one payment (按次), every step in fen.
struct NonWageWithholding {
    NonWageCategory category = NonWageCategory::Labour;
    Fen income = 0;
    Fen expenses = 0;     // 800 up to 4,000 of income, 20 % above
    Fen incomeAmount = 0; // 收入额: income less expenses, for authorship then × 70 %
    Fen freeIncome = 0;
    Fen donation = 0;
    Fen taxable = 0; // 应纳税所得额: the 收入额 less the tax-free part and the donation
    int percent = 20;
    Fen quick = 0;
    Fen tax = 0;           // before the reduction
    Fen reductionUsed = 0; // the reduction, up to the tax
    Fen withheld = 0;      // 应预扣预缴税额
    std::string explanation;
    bool operator==(const NonWageWithholding&) const = default;
};

// Income of one payment up to which expenses are 800 yuan; above it they are 20 %.
inline constexpr Fen kNonWageFlatExpenseLimitFen = 400000;
inline constexpr Fen kNonWageFlatExpenseFen = 80000;

NonWageWithholding computeNonWageWithholding(NonWageCategory category, Fen income,
                                             Fen freeIncome = 0, Fen donation = 0,
                                             Fen taxReduction = 0);
inline NonWageWithholding computeNonWageWithholding(const NonWagePayment& p) {
    return computeNonWageWithholding(p.category, p.income, p.freeIncome, p.donation,
                                     p.taxReduction);
}

// One payment for the tax: the payments it combines (indices into the list given, in their
// order) and the withholding on their sums.
struct CombinedNonWagePayment {
    std::vector<std::size_t> parts;
    NonWagePayment total; // the first part's payee, date, category, project and note
    NonWageWithholding withholding;
};

// Combines the payments of one payee, category and marked project in one month, then
// withholds on each combined payment. Ordered by each one's first part.
std::vector<CombinedNonWagePayment>
combineNonWagePayments(std::span<const NonWagePayment> payments);

// A student on an internship may be withheld by the cumulative method as for wages: the
// internship months bring 5,000 yuan each and the wage table applies. The payee's labour
// payments of one year are summed by month into the wage engine's records; firstMonth and
// lastMonth bound the internship in the year. Other categories and other years are left
// out.
Schedule internWithholdingSchedule(int year, int firstMonth, std::optional<int> lastMonth,
                                   std::span<const NonWagePayment> payments);

// An amount with thousands separators and two decimals: "3,000.00".
std::string formatGroupedFen(Fen fen);

} // namespace qv
