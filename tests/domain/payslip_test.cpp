#include <gtest/gtest.h>

#include "domain/bonus.h"
#include "domain/engine.h"
#include "domain/payslip.h"

using namespace qv;

namespace {

MonthlyRecord wage(double salary, double pension, double medical, double unemployment,
                   double housingFund) {
    MonthlyRecord r = emptyMonthlyRecord();
    r.salary = salary;
    r.social = {pension, medical, unemployment, housingFund};
    return r;
}

} // namespace

TEST(Payslip, FiguresOfATableOfEmployees) {
    // March of a year: the engine's month is the figure to fall back on.
    MonthlyRecord plain = wage(20000, 1600, 400, 100, 1200);
    MonthlyRecord withTax = plain;
    withTax.payrollTaxWithheld = 123.45;
    MonthlyRecord annuity = plain;
    annuity.other.enterpriseAnnuity = 300;
    annuity.other.commercialHealth = 200;
    MonthlyRecord small = wage(500, 400, 100, 10, 300); // takes more than it pays
    small.payrollTaxWithheld = 0.0;

    const std::vector<std::string> defaults = defaultPayslipDeductions();
    const std::vector<std::string> socialOnly = {"pension", "medical", "unemployment",
                                                 "housingFund"};
    const std::vector<std::string> withHealth = {"pension",           "medical",
                                                 "unemployment",      "housingFund",
                                                 "enterpriseAnnuity", "commercialHealth"};
    const std::vector<std::string> none;

    struct Case {
        const char* what;
        MonthlyRecord record;
        const std::vector<std::string>& keys;
        std::optional<double> bonus;
        PayslipTaxSource source;
        std::vector<std::string> lines; // deduction keys shown
        Fen deductionsWithoutTax;
        bool useEngineTax;
        Fen payrollTax;
    };
    const Case cases[] = {
        {"computed tax",
         plain,
         defaults,
         {},
         PayslipTaxSource::Computed,
         {"pension", "medical", "unemployment", "housingFund", "enterpriseAnnuity"},
         330000,
         true,
         0},
        {"payslip tax entered",
         withTax,
         defaults,
         {},
         PayslipTaxSource::Payroll,
         {"pension", "medical", "unemployment", "housingFund", "enterpriseAnnuity"},
         330000,
         false,
         12345},
        {"annuity in, health out",
         annuity,
         defaults,
         {},
         PayslipTaxSource::Computed,
         {"pension", "medical", "unemployment", "housingFund", "enterpriseAnnuity"},
         360000,
         true,
         0},
        {"health switched in",
         annuity,
         withHealth,
         {},
         PayslipTaxSource::Computed,
         {"pension", "medical", "unemployment", "housingFund", "enterpriseAnnuity",
          "commercialHealth"},
         380000,
         true,
         0},
        {"social only",
         annuity,
         socialOnly,
         {},
         PayslipTaxSource::Computed,
         {"pension", "medical", "unemployment", "housingFund"},
         330000,
         true,
         0},
        {"nothing but the tax", plain, none, {}, PayslipTaxSource::Computed, {}, 0, true, 0},
        {"separate bonus",
         withTax,
         defaults,
         36000.0,
         PayslipTaxSource::Payroll,
         {"pension", "medical", "unemployment", "housingFund", "enterpriseAnnuity"},
         330000,
         false,
         12345},
        {"negative net",
         small,
         defaults,
         {},
         PayslipTaxSource::Payroll,
         {"pension", "medical", "unemployment", "housingFund", "enterpriseAnnuity"},
         81000,
         false,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        YearRecords year = emptyYear();
        year[2] = c.record;
        const Schedule schedule = computeWithholdingSchedule(1, std::nullopt, false, year);
        const MonthResult& march = schedule[2];
        const Payslip p = computePayslip({&year[2], &march, c.keys, c.bonus});

        EXPECT_EQ(p.month, 3);
        EXPECT_EQ(p.gross, toFen(c.record.salary));
        std::vector<std::string> shown;
        Fen sum = 0;
        for (const PayslipLine& l : p.deductions) {
            shown.push_back(l.key);
            sum += l.amount;
        }
        EXPECT_EQ(shown, c.lines);
        EXPECT_EQ(sum, c.deductionsWithoutTax);
        EXPECT_EQ(p.taxSource, c.source);
        const Fen tax = c.useEngineTax ? toFen(march.thisMonthTax) : c.payrollTax;
        EXPECT_EQ(p.tax, tax);
        EXPECT_EQ(p.totalDeductions, c.deductionsWithoutTax + tax);
        EXPECT_EQ(p.net, p.gross - c.deductionsWithoutTax - tax);
        EXPECT_EQ(p.netNegative(), p.net < 0);
        if (c.bonus) {
            ASSERT_TRUE(p.bonus);
            EXPECT_EQ(p.bonus->amount, toFen(*c.bonus));
            EXPECT_EQ(p.bonus->tax, toFen(separateBonusTax(*c.bonus).tax));
            EXPECT_EQ(p.netTotal, p.net + p.bonus->amount - p.bonus->tax);
        } else {
            EXPECT_FALSE(p.bonus);
            EXPECT_EQ(p.netTotal, p.net);
        }
    }
}

TEST(Payslip, WorkedFiguresOfOneMonth) {
    // January, first month: 20000 − 3300 − 5000 = 11700 taxable at 3 % → 351.00 withheld.
    YearRecords year = emptyYear();
    year[0] = wage(20000, 1600, 400, 100, 1200);
    const Schedule schedule = computeWithholdingSchedule(1, std::nullopt, false, year);
    const std::vector<std::string> keys = defaultPayslipDeductions();
    const Payslip p = computePayslip({&year[0], &schedule[0], keys, 36000.0});
    EXPECT_EQ(p.gross, 2000000);
    EXPECT_EQ(p.tax, 35100);
    EXPECT_EQ(p.net, 2000000 - 330000 - 35100);
    ASSERT_TRUE(p.bonus);
    EXPECT_EQ(p.bonus->tax, 108000); // 36000 × 3 %
    EXPECT_EQ(p.netTotal, p.net + 3600000 - 108000);

    // A would-be negative net stays negative, flagged, never clipped to 0.
    year[1] = wage(300, 400, 0, 0, 0);
    const Schedule second = computeWithholdingSchedule(1, std::nullopt, false, year);
    const Payslip negative = computePayslip({&year[1], &second[1], keys, std::nullopt});
    EXPECT_EQ(negative.net, -10000);
    EXPECT_TRUE(negative.netNegative());
}

TEST(Payslip, WhoGetsASlipAndTheChoices) {
    YearRecords year = emptyYear();
    year[0] = wage(8000, 0, 0, 0, 0);
    year[5] = wage(8000, 0, 0, 0, 0);
    // Hired in March, left in April: January's record is not counted, May is empty.
    const Schedule s = computeWithholdingSchedule(3, 4, false, year);
    EXPECT_FALSE(hasPayslip(&year[0], &s[0], false));
    EXPECT_FALSE(hasPayslip(&year[4], &s[4], false));
    EXPECT_TRUE(hasPayslip(&year[4], &s[4], true));
    EXPECT_FALSE(hasPayslip(&year[5], &s[5], false)); // after leaving, not marked as paid then
    const Payslip uncounted = computePayslip({&year[0], &s[0], defaultPayslipDeductions(), {}});
    EXPECT_EQ(uncounted.gross, 0);
    EXPECT_EQ(uncounted.tax, 0);

    // Only fields of money the employee pays can be chosen; the rest and unknown keys drop.
    EXPECT_EQ(normalizePayslipDeductions({"childEducation", "donation", "pension", "salary",
                                          "nonsense", "pension", "commercialHealth"}),
              (std::vector<std::string>{"pension", "commercialHealth", "donation"}));
    const std::vector<std::string> choices = payslipDeductionChoices();
    EXPECT_EQ(choices.front(), "pension");
    EXPECT_EQ(std::count(choices.begin(), choices.end(), "personalPension"), 1);
    EXPECT_EQ(std::count(choices.begin(), choices.end(), "taxReduction"), 0);
    for (const char* allowance :
         {"officialTransport", "communication", "lawyerFees", "tibetAdditionalDeduction"})
        EXPECT_EQ(std::count(choices.begin(), choices.end(), allowance), 0) << allowance;
    EXPECT_EQ(std::count(choices.begin(), choices.end(), "otherDeduction"), 1);
    EXPECT_EQ(defaultPayslipDeductions(),
              (std::vector<std::string>{"pension", "medical", "unemployment", "housingFund",
                                        "enterpriseAnnuity"}));
}
