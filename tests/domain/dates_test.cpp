#include <gtest/gtest.h>

#include "domain/dates.h"

using namespace qv;

TEST(ParseDateText, AcceptedAndRefusedForms) {
    const DateParts march5{2025, 3, 5};
    for (const char* text : {"2025-3-5", "2025/03/05", "2025.3.5", "2025年3月5日", "2025 年 3 月 5",
                             "2025年03月05", "  2025-03-05\t",
                             "\xE3\x80\x80"
                             "2025/3-5"
                             "\xE3\x80\x80",
                             "2025年3月5 日"})
        EXPECT_EQ(parseDateText(std::string_view(text)), march5) << text;
    for (const char* text : {"2025年3月", "25-3-5", "2025-3-5 10:00", "", "   ", "2025-003-05",
                             "20251-3-5", "abc", "2025_3_5", "２０２５-3-5"})
        EXPECT_EQ(parseDateText(std::string_view(text)), std::nullopt) << text;
    EXPECT_EQ(parseDateText(OptText{}), std::nullopt);
}

TEST(ParseDateText, OutOfRangePartsAreClamped) {
    struct Case {
        const char* text;
        const char* iso;
    };
    const Case cases[] = {
        {"2100-12-31", "2100-12-31"}, {"2101-01-01", "2100-01-01"}, {"2024-02-30", "2024-02-29"},
        {"2023-02-30", "2023-02-28"}, {"2025-13-01", "2025-12-01"}, {"1960-05-01", "1970-05-01"},
        {"2025-00-00", "2025-01-01"}, {"2000-2-29", "2000-02-29"},  {"1900-2-29", "1970-02-28"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatIsoDate(parseDateText(std::string_view(c.text))), c.iso) << c.text;
    EXPECT_EQ(formatIsoDate(std::nullopt), "");
}

TEST(DateTexts, ChineseFormAndMonthOfDate) {
    EXPECT_EQ(formatChineseDate("2025-03-01"), "2025年3月1日");
    EXPECT_EQ(formatChineseDate("hello"), "—");
    EXPECT_EQ(formatChineseDate(std::nullopt), "—");
    EXPECT_EQ(monthOfDate("2025-07-15"), 7);
    EXPECT_EQ(monthOfDate("x-13"), 1);
    EXPECT_EQ(monthOfDate("x-11-40"), 11);
    EXPECT_EQ(monthOfDate("9"), 9);
    EXPECT_EQ(monthOfDate(std::nullopt), 1);
    EXPECT_EQ(monthOfDate(""), 1);
}

TEST(DeriveEmploymentPeriod, TaxYear2025) {
    struct Case {
        const char* hire;
        const char* leave;
        bool flag;
        EmploymentPeriod expected;
    };
    const Case cases[] = {
        {"2024-06-01", nullptr, true, {1, std::nullopt, false, false}},
        {"2025-06-15", nullptr, true, {6, std::nullopt, true, true}},
        {"2025-01-10", nullptr, false, {1, std::nullopt, false, true}},
        {"2026-01-01", nullptr, false, {13, std::nullopt, false, false}},
        {"2020-01-01", "2024-12-31", false, {13, std::nullopt, false, false}},
        {"2020-01-01", "2025-06-30", false, {1, 6, false, false}},
        {"2025-03-01", "2026-02-01", true, {3, std::nullopt, true, true}},
        {"2025-08-01", "2025-05-31", false, {8, 5, false, true}},
        {nullptr, nullptr, true, {1, std::nullopt, false, false}},
        {"not a date", "2025-11-11", true, {1, 11, false, false}},
        {"2025-07-01", "2024-01-01", true, {13, std::nullopt, false, false}},
    };
    for (const auto& c : cases) {
        const OptText hire = c.hire ? OptText(c.hire) : std::nullopt;
        const OptText leave = c.leave ? OptText(c.leave) : std::nullopt;
        EXPECT_EQ(deriveEmploymentPeriod(hire, leave, 2025, c.flag), c.expected)
            << (c.hire ? c.hire : "-") << " / " << (c.leave ? c.leave : "-");
    }
}

TEST(MonthsClearedByDate, HireAndLeaveInTaxYear2025) {
    const std::vector<int> all{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(monthsClearedByDate(DateKind::Hire, "2025-04-01", 2025, std::nullopt),
              (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(monthsClearedByDate(DateKind::Hire, "2024-04-01", 2025, std::nullopt).empty());
    EXPECT_EQ(monthsClearedByDate(DateKind::Hire, "2026-01-01", 2025, std::nullopt), all);
    EXPECT_EQ(monthsClearedByDate(DateKind::Hire, "2025-04-01", 2025, "2024-12-01"), all);
    EXPECT_EQ(monthsClearedByDate(DateKind::Leave, "2025-09-10", 2025, "2020-01-01"),
              (std::vector<int>{10, 11, 12}));
    EXPECT_TRUE(monthsClearedByDate(DateKind::Leave, "2025-12-01", 2025, "2020-01-01").empty());
    EXPECT_TRUE(monthsClearedByDate(DateKind::Leave, "2026-03-01", 2025, "2020-01-01").empty());
    EXPECT_EQ(monthsClearedByDate(DateKind::Leave, "2024-03-01", 2025, "2020-01-01"), all);
}

TEST(IsStillEmployedAtYearEnd, LeavingOnNewYearsEveEndsEmployment) {
    EXPECT_TRUE(isStillEmployedAtYearEnd(std::nullopt, 2025));
    EXPECT_TRUE(isStillEmployedAtYearEnd("2026-01-01", 2025));
    EXPECT_FALSE(isStillEmployedAtYearEnd("2025-12-31", 2025));
    EXPECT_TRUE(isStillEmployedAtYearEnd("soon", 2025));
    EXPECT_EQ(firstDayOfYear(2025), "2025-01-01");
}
