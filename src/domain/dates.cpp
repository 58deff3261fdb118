/*
 * Reads date text, writes it back, and works out from the hire and leave dates which months of a
 * tax year count as employment. Text goes through parseDateText, which tries the stored form, then
 * the separated one, then the Chinese one, and clamps what it read, so the code after it compares
 * real calendar dates. deriveEmploymentPeriod reduces two such dates to month numbers, and
 * monthsClearedByDate builds on those.
 */
#include "domain/dates.h"

#include <algorithm>
#include <cstdio>

#include "domain/text_util.h"

namespace qv {

namespace {

// A cursor over borrowed text, which must outlive it. A digits, literal or oneOf that fails leaves
// m_pos where it was.
class Scanner {
public:
    explicit Scanner(std::string_view s) : m_s(s) {}
    bool atEnd() const { return m_pos == m_s.size(); }
    void skipSpaces() {
        while (std::size_t n = whitespaceLengthAt(m_s.substr(m_pos)))
            m_pos += n;
    }
    // Reads between minDigits and maxDigits ASCII digits, and no more.
    std::optional<int> digits(std::size_t minDigits, std::size_t maxDigits) {
        std::size_t n = 0;
        int v = 0;
        while (m_pos + n < m_s.size() && m_s[m_pos + n] >= '0' && m_s[m_pos + n] <= '9') {
            // One digit too many fails the read instead of being left for the next step, so
            // "20250" is no year.
            if (n == maxDigits)
                return std::nullopt;
            v = v * 10 + (m_s[m_pos + n] - '0');
            ++n;
        }
        if (n < minDigits)
            return std::nullopt;
        m_pos += n;
        return v;
    }
    // Compares bytes, so a multi-byte character such as 年 is matched and passed as a whole; near
    // the end substr is shorter and simply differs.
    bool literal(std::string_view lit) {
        if (m_s.substr(m_pos, lit.size()) != lit)
            return false;
        m_pos += lit.size();
        return true;
    }
    bool oneOf(std::string_view chars) {
        if (atEnd() || chars.find(m_s[m_pos]) == std::string_view::npos)
            return false;
        ++m_pos;
        return true;
    }

private:
    std::string_view m_s;
    std::size_t m_pos = 0;
};

// 2025年3月5日, with blanks allowed around 年 and 月 and before 日; the 日 is optional.
std::optional<DateParts> readChineseForm(std::string_view s) {
    Scanner sc(s);
    auto y = sc.digits(4, 4);
    if (!y)
        return std::nullopt;
    sc.skipSpaces();
    if (!sc.literal("年"))
        return std::nullopt;
    sc.skipSpaces();
    auto m = sc.digits(1, 2);
    if (!m)
        return std::nullopt;
    sc.skipSpaces();
    if (!sc.literal("月"))
        return std::nullopt;
    sc.skipSpaces();
    auto d = sc.digits(1, 2);
    if (!d)
        return std::nullopt;
    sc.skipSpaces();
    // The result is ignored because 日 may be missing; atEnd then still refuses other text, as in
    // "2025年3月5号".
    sc.literal("日");
    if (!sc.atEnd())
        return std::nullopt;
    return DateParts{*y, *m, *d};
}

// 2025-3-5, 2025/03/05, 2025.3.5 and mixtures of the three separators.
std::optional<DateParts> readSeparatedForm(std::string_view s) {
    Scanner sc(s);
    auto y = sc.digits(4, 4);
    if (!y || !sc.oneOf("/.-"))
        return std::nullopt;
    auto m = sc.digits(1, 2);
    if (!m || !sc.oneOf("/.-"))
        return std::nullopt;
    auto d = sc.digits(1, 2);
    if (!d || !sc.atEnd())
        return std::nullopt;
    return DateParts{*y, *m, *d};
}

} // namespace

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Moving the month into range first keeps the table index within 0 to 11.
    month = std::clamp(month, 1, 12);
    if (month == 2) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    return kDays[month - 1];
}

// The day goes last because its limit depends on the clamped year and month: 2025-13-40 becomes
// 2025-12-31, and 2023-02-31 becomes 2023-02-28.
DateParts clampDate(DateParts d) {
    d.year = std::clamp(d.year, 1970, 2100);
    d.month = std::clamp(d.month, 1, 12);
    d.day = std::clamp(d.day, 1, daysInMonth(d.year, d.month));
    return d;
}

namespace {

// The stored form, 2025-03-05, read without the general scanner: every schedule
// computation reads two dates.
std::optional<DateParts> readStoredForm(std::string_view s) {
    // The length is tested first, so the fixed positions below are in range. A miss is no error:
    // parseDateText goes on to the other forms.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-')
        return std::nullopt;
    int v[8];
    int n = 0;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (s[i] < '0' || s[i] > '9')
            return std::nullopt;
        v[n++] = s[i] - '0';
    }
    return DateParts{v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5],
                     v[6] * 10 + v[7]};
}

} // namespace

// Empty for missing, blank or unreadable text. A readable but impossible date is clamped, not
// refused: "2025-02-30" gives 28 February.
std::optional<DateParts> parseDateText(const OptText& text) {
    if (!text || text->empty())
        return std::nullopt;
    if (auto stored = readStoredForm(*text))
        return clampDate(*stored);
    const std::string_view s = trimUnicode(*text);
    if (s.empty())
        return std::nullopt;
    auto parts = readSeparatedForm(s);
    if (!parts)
        parts = readChineseForm(s);
    if (!parts)
        return std::nullopt;
    return clampDate(*parts);
}

// Clamping keeps the year at four digits, so the ten characters fit buf and readStoredForm can
// read them back.
std::string formatIsoDate(const std::optional<DateParts>& d) {
    if (!d)
        return {};
    const DateParts c = clampDate(*d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
    return buf;
}

std::string formatChineseDate(const OptText& text) {
    const auto d = parseDateText(text);
    if (!d)
        return "—";
    return std::to_string(d->year) + "年" + std::to_string(d->month) + "月" +
           std::to_string(d->day) + "日";
}

// Text that is no full date still yields a month where it can: "2025-7" fails parseDateText, but
// the piece after its first dash gives 7. Next a number at the start is tried; values outside 1 to
// 12 are passed over, and January is the last resort.
int monthOfDate(const OptText& text) {
    if (!text || text->empty())
        return 1;
    if (auto d = parseDateText(text))
        return d->month;
    const std::string& s = *text;
    const auto dash = s.find('-');
    if (dash != std::string::npos) {
        const auto next = s.find('-', dash + 1);
        const auto second = std::string_view(s).substr(
            dash + 1, next == std::string::npos ? std::string::npos : next - dash - 1);
        if (auto v = leadingInteger(second); v && *v >= 1 && *v <= 12)
            return static_cast<int>(*v);
    }
    if (auto v = leadingInteger(s); v && *v >= 1 && *v <= 12)
        return static_cast<int>(*v);
    return 1;
}

// A hire date that is missing, unreadable or before taxYear keeps the default hireMonth 1,
// employed since January. isFirstTime is taken over only for a hire within taxYear.
EmploymentPeriod deriveEmploymentPeriod(const OptText& hireDate, const OptText& leaveDate,
                                        int taxYear, bool isFirstTime) {
    EmploymentPeriod p;
    if (const auto hire = parseDateText(hireDate)) {
        if (hire->year > taxYear) {
            p.hireMonth = 13;
        } else if (hire->year == taxYear) {
            p.hireMonth = hire->month;
            p.showFirstTimeOption = true;
            p.isFirstTime = isFirstTime;
        }
    }
    // Handled after the hire date so that leaving in an earlier year overrides it: for 2025, a
    // hire in March 2025 and a leave in 2024 turn hireMonth 3 into 13. A leave after taxYear sets
    // nothing.
    if (const auto leave = parseDateText(leaveDate)) {
        if (leave->year < taxYear) {
            p.hireMonth = 13;
            p.leaveMonth.reset();
            p.isFirstTime = false;
            p.showFirstTimeOption = false;
        } else if (leave->year == taxYear) {
            p.leaveMonth = leave->month;
        }
    }
    return p;
}

std::vector<int> monthsClearedByDate(DateKind kind, const OptText& proposed, int taxYear,
                                     const OptText& otherDate) {
    // The proposed date takes its own role and otherDate the other. The first-time flag does not
    // affect the months, so false will do.
    const EmploymentPeriod p = kind == DateKind::Hire
                                   ? deriveEmploymentPeriod(proposed, otherDate, taxYear, false)
                                   : deriveEmploymentPeriod(otherDate, proposed, taxYear, false);
    std::vector<int> months;
    // Adds nothing when from exceeds to, as for a hire in January (1 to 0) or a leave in December
    // (13 to 12).
    auto range = [&](int from, int to) {
        for (int m = from; m <= to; ++m)
            months.push_back(m);
    };
    if (kind == DateKind::Hire) {
        if (p.hireMonth >= 13)
            range(1, 12);
        else
            range(1, p.hireMonth - 1);
    } else {
        // 13 without a leave month means no employment in the year at all; with one, just the
        // months after it are emptied, so a leave in September gives 10, 11 and 12.
        if (p.hireMonth >= 13 && !p.leaveMonth)
            range(1, 12);
        else if (p.leaveMonth)
            range(*p.leaveMonth + 1, 12);
    }
    return months;
}

// A missing or unreadable leave date counts as still employed; leaving on 31 December of the year
// itself does not.
bool isStillEmployedAtYearEnd(const OptText& leaveDate, int year) {
    const auto leave = parseDateText(leaveDate);
    if (!leave)
        return true;
    return leave->year > year;
}

std::string firstDayOfYear(int year) {
    return formatIsoDate(DateParts{year, 1, 1});
}

} // namespace qv
