/*
 * Checks the warnings for a year of deductions against the standards in force in that tax year.
 * Each case in the table starts from an empty year, enters its own amounts and compares the
 * complete list of warning texts, so a surplus or misplaced warning fails just as a missing one
 * does. Separate tests cover the fields of a single warning, the mask of counted months and the
 * choice of the standards row.
 */
#include <gtest/gtest.h>

#include <functional>

#include "domain/deduction_standards.h"

using namespace qv;

namespace {

struct StandardsCase {
    const char* name;
    int taxYear;
    std::function<void(YearRecords&)> fill;
    std::vector<std::string> expected; // the warnings' texts, in order
};

YearRecords every(std::function<void(MonthlyRecord&)> set) {
    YearRecords y = emptyYear();
    for (auto& r : y)
        set(r);
    return y;
}

std::vector<std::string> texts(const std::vector<DeductionWarning>& ws) {
    std::vector<std::string> out;
    for (const auto& w : ws)
        out.push_back(w.text);
    return out;
}

} // namespace

TEST(DeductionStandards, EachYearWarnsAgainstItsOwnStandards) {
    const std::vector<StandardsCase> cases = {
        {"at the standards nothing is said",
         2025,
         [](YearRecords& y) {
             for (auto& r : y) {
                 r.specialAddl = {4000, 400, 1000, 0, 3000, 2000, 1000};
                 // Twelve times 200 make exactly 2400, the yearly limit: reaching a limit is no
                 // excess.
                 r.other.commercialHealth = 200;
                 r.other.deferredPension = 1000;
             }
         },
         {}},
        {"elderly support above 3000",
         2025,
         [](YearRecords& y) { y[2].specialAddl.elderlySupport = 4000; },
         {"3月赡养老人 4000.00 元超过标准：每月最多 3000 元"}},
        {"before 2023 elderly support stops at 2000 and children at 1000",
         2022,
         [](YearRecords& y) {
             y[0].specialAddl.elderlySupport = 3000;
             y[0].specialAddl.childEducation = 2000; // two children: allowed
             // 1200 is made up neither of whole shares of 1000 nor of halves of 500, while
             // January's 2000 is two whole shares.
             y[1].specialAddl.childEducation = 1200;
         },
         {"1月赡养老人 3000.00 元超过标准：每月最多 2000 元",
          "2月子女教育 1200.00 元不合标准：每名子女每月 1000 元，父母分别扣除时各 500 元"}},
        {"from 2023 a parent's share is 1000 or 2000 per child",
         2023,
         [](YearRecords& y) {
             y[0].specialAddl.childEducation = 1000;
             y[1].specialAddl.childEducation = 1500;
             // 500 was a valid half share in 2022; from 2023 the half is 1000, so the same amount
             // draws a warning.
             y[2].specialAddl.infantCare = 500;
         },
         {"2月子女教育 1500.00 元不合标准：每名子女每月 2000 元，父母分别扣除时各 1000 元",
          "3月3岁以下婴幼儿照护 500.00 元不合标准：每名子女每月 2000 元，父母分别扣除时各 1000 "
          "元"}},
        {"infant care starts in 2022 at 1000",
         2021,
         [](YearRecords& y) { y[4].specialAddl.infantCare = 1000; },
         {"5月3岁以下婴幼儿照护 1000.00 元，2021 年尚无此项扣除"}},
        {"2022 infant care halves are 500",
         2022,
         [](YearRecords& y) {
             y[4].specialAddl.infantCare = 500;
             y[5].specialAddl.infantCare = 2000;
         },
         {}},
        {"loan interest and rent: each limit, and never both in one month",
         2025,
         [](YearRecords& y) {
             y[0].specialAddl.housingLoan = 1200;
             y[1].specialAddl.housingRent = 1800;
             // Each amount is within its own limit here, so only the combination in one month can
             // cause March's warning.
             y[2].specialAddl.housingLoan = 1000;
             y[2].specialAddl.housingRent = 1500;
         },
         {"1月住房贷款利息 1200.00 元超过标准：每月 1000 元",
          "2月住房租金 1800.00 元超过标准：每月最多 1500 元",
          "3月住房租金 1500.00 元与住房贷款利息 1000.00 元同月扣除：两项只能选其一"}},
        {"continuing education: 400 a month, one certificate month up to 400 + 3600",
         2025,
         [](YearRecords& y) {
             for (auto& r : y)
                 r.specialAddl.continuingEdu = 400;
             y[5].specialAddl.continuingEdu = 4000; // the certificate month
             // June's 4000 uses up the one-off 3600 on top of the monthly 400, so September is
             // held to 400 alone.
             y[8].specialAddl.continuingEdu = 3600; // a second one is not
         },
         {"9月继续教育 3600.00 元超过标准：每月 400 元，取得证书当年另可一次扣除 3600 元"}},
        {"a single month above 400 + 3600",
         2025,
         [](YearRecords& y) { y[0].specialAddl.continuingEdu = 4400; },
         {"1月继续教育 4400.00 元超过标准：每月 400 元，取得证书当年另可一次扣除 3600 元"}},
        {"personal pension 24000 a year: named once, where the total passes 12000",
         2025,
         [](YearRecords& y) {
             // The running total is 12000 in June, still allowed, and 14000 in July; August to
             // December are above the limit too but add no further warning.
             for (auto& r : y)
                 r.specialAddl.personalPension = 2000;
         },
         {"7月个人养老金累计 14000.00 元超过标准：每年最多 12000 元"}},
        {"personal pension before 2022",
         2021,
         [](YearRecords& y) { y[10].specialAddl.personalPension = 100; },
         {"11月个人养老金累计 100.00 元，2021 年尚无此项扣除"}},
        {"commercial health 2400 a year and deferred pension 1000 a month",
         2025,
         [](YearRecords& y) {
             // The yearly limit has no monthly part: 2400 in January alone passes, and one fen in
             // February carries the total to 2400.01.
             y[0].other.commercialHealth = 2400;
             y[1].other.commercialHealth = 0.01;
             y[3].other.deferredPension = 1000.01;
         },
         {"2月商业健康保险累计 2400.01 元超过标准：每年最多 2400 元",
          "4月税延养老保险 1000.01 元超过标准：每月最多 1000 元"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        YearRecords y = emptyYear();
        c.fill(y);
        EXPECT_EQ(texts(deductionWarnings(c.taxYear, y)), c.expected);
    }
}

TEST(DeductionStandards, AWarningNamesFieldMonthAndValue) {
    YearRecords y = emptyYear();
    y[6].specialAddl.elderlySupport = 4000;
    const auto ws = deductionWarnings(2025, y);
    ASSERT_EQ(ws.size(), 1u);
    EXPECT_EQ(ws[0].field, "elderlySupport");
    EXPECT_EQ(ws[0].label, "赡养老人");
    // Months are reported from 1 while records are indexed from 0, so y[6] is July.
    EXPECT_EQ(ws[0].month, 7);
    EXPECT_EQ(ws[0].value, 4000);
}

TEST(DeductionStandards, OnlyCountedMonthsAreRead) {
    YearRecords y = every([](MonthlyRecord& r) {
        r.specialAddl.elderlySupport = 4000;
        r.specialAddl.personalPension = 2000;
    });
    // Employed March to May: three months of 4000, and 6000 of pension stays within the year.
    const std::uint16_t marchToMay = 0b11100;
    // Bit 0 is January, so 0b11100 counts bits 2 to 4. Unmasked, the pension total of 24000 would
    // draw a warning of its own.
    const auto ws = deductionWarnings(2025, y, marchToMay);
    ASSERT_EQ(ws.size(), 3u);
    EXPECT_EQ(ws[0].month, 3);
    EXPECT_EQ(ws[2].month, 5);
    EXPECT_TRUE(deductionWarnings(2025, YearRecords(3)).empty());
}

TEST(DeductionStandards, RowsInForceByYear) {
    // A year before the first row takes that row, and a later year such as 2030 takes the latest
    // one.
    EXPECT_EQ(deductionStandardsFor(2018).fromYear, 2019);
    EXPECT_EQ(deductionStandardsFor(2022).fromYear, 2022);
    // Limits in the table are whole fen: 300000 is the 3000 yuan of the warning text.
    EXPECT_EQ(deductionStandardsFor(2030).elderlySupportMax, 300000);
    EXPECT_EQ(deductionStandardsFor(2021).personalPensionYear, 0);
}
