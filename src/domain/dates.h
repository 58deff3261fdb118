#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

using OptText = std::optional<std::string>;

struct DateParts {
    int year = 1970;
    int month = 1;
    int day = 1;
    bool operator==(const DateParts&) const = default;
};

// First and last employment month within one tax year; hireMonth 13 = none in the year.
struct EmploymentPeriod {
    int hireMonth = 1;
    std::optional<int> leaveMonth;
    bool isFirstTime = false;
    bool showFirstTimeOption = false;
    bool operator==(const EmploymentPeriod&) const = default;
};

enum class DateKind { Hire, Leave };

std::optional<DateParts> parseDateText(const OptText& text);
inline std::optional<DateParts> parseDateText(std::string_view text) {
    return parseDateText(OptText(std::string(text)));
}
inline std::optional<DateParts> parseDateText(const std::string& text) {
    return parseDateText(OptText(text));
}
inline std::optional<DateParts> parseDateText(const char* text) {
    return parseDateText(std::string_view(text));
}
int daysInMonth(int year, int month);
DateParts clampDate(DateParts d);
std::string formatIsoDate(const std::optional<DateParts>& d);
std::string formatChineseDate(const OptText& text);
int monthOfDate(const OptText& text);

EmploymentPeriod deriveEmploymentPeriod(const OptText& hireDate, const OptText& leaveDate,
                                        int taxYear, bool isFirstTime);

// Months (ascending, 1–12) whose records a newly confirmed hire or leave date empties.
std::vector<int> monthsClearedByDate(DateKind kind, const OptText& proposed, int taxYear,
                                     const OptText& otherDate);

bool isStillEmployedAtYearEnd(const OptText& leaveDate, int year);

// 1 January of the year in the stored form, the date a new employee starts with.
std::string firstDayOfYear(int year);

} // namespace qv
