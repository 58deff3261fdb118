#include "calc.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "domain/bonus.h"
#include "domain/dates.h"
#include "domain/json_text.h"
#include "domain/text_util.h"
#include "exchange/name_order.h"
#include "exchange/salary_csv.h"
#include "platform/platform.h"

namespace qv::calc {

namespace {

// Terminal columns of a UTF-8 text: CJK and other wide characters take two.
std::size_t displayWidth(std::string_view s) {
    std::size_t w = 0;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++w;
            ++i;
        } else if (c < 0xE0) {
            ++w;
            i += 2;
        } else if (c < 0xF0) {
            w += 2;
            i += 3;
        } else {
            w += 2;
            i += 4;
        }
    }
    return w;
}

std::string padLeft(const std::string& s, std::size_t width) {
    const std::size_t w = displayWidth(s);
    return w >= width ? s : std::string(width - w, ' ') + s;
}

std::string padRight(const std::string& s, std::size_t width) {
    const std::size_t w = displayWidth(s);
    return w >= width ? s : s + std::string(width - w, ' ');
}

std::optional<double> payrollDifference(const std::optional<double>& withheld, double due) {
    if (!withheld || !std::isfinite(*withheld))
        return std::nullopt;
    return fromFen(toFen(*withheld) - toFen(std::isfinite(due) ? due : 0));
}

std::string signedAmount(double v) {
    return (v > 0 ? "+" : "") + formatAmount(v);
}

Json roundedTwoDecimals(double v) {
    return jsonNumber(fromFen(toFen(v)));
}

struct EmployeeResult {
    std::string name;
    std::string hireDate;
    YearRecords records;
    Schedule schedule;
    BonusComparison bonus;
    std::vector<std::string> explanation;
};

std::vector<EmployeeResult> computeAll(const SalaryImport& import, const CalcOptions& o) {
    std::vector<const SalaryImportEntry*> entries;
    for (const auto& e : import.byEmployeeName())
        entries.push_back(&e);
    std::stable_sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) {
        return compareNames(a->name, b->name) < 0;
    });

    const OptText hire = o.hireDate ? o.hireDate : OptText(firstDayOfYear(o.year));
    const OptText leave = o.leaveDate;
    const EmploymentPeriod period = deriveEmploymentPeriod(hire, leave, o.year, o.firstTime);

    std::vector<EmployeeResult> results;
    for (const auto* entry : entries) {
        EmployeeResult r;
        r.name = entry->name;
        r.hireDate = *hire;
        r.records = emptyYear();
        for (const auto& [month, partial] : entry->months)
            if (month >= 1 && month <= kMonthsPerYear)
                r.records[static_cast<std::size_t>(month - 1)] =
                    mergePartialRecord(r.records[static_cast<std::size_t>(month - 1)], partial);
        r.schedule = computeWithholdingSchedule(
            {period.hireMonth, period.leaveMonth, period.isFirstTime, r.records});
        r.bonus = compareBonusTaxation(r.schedule, entry->bonus.value_or(0));
        r.explanation = explainBonusComparison(r.bonus);
        results.push_back(std::move(r));
    }
    return results;
}

std::string renderText(const std::vector<EmployeeResult>& results, const CalcOptions& o) {
    std::ostringstream out;
    out << "税款所属年度：" << o.year << "　员工 " << results.size() << " 人\n";
    const std::vector<std::pair<const char*, std::size_t>> columns{
        {"月份", 5},        {"工资", 12},     {"累计应纳税所得", 16}, {"税率", 5},
        {"本期应预扣", 12}, {"累计预扣", 12}, {"工资单差异", 12},
    };
    for (const auto& r : results) {
        out << "\n" << r.name << "（入职 " << r.hireDate;
        if (o.leaveDate)
            out << "，离职 " << *o.leaveDate;
        if (o.firstTime)
            out << "，首次取得工资薪金";
        out << "）\n";
        std::string header;
        for (std::size_t i = 0; i < columns.size(); ++i)
            header += (i == 0 ? padRight(columns[i].first, columns[i].second)
                              : padLeft(columns[i].first, columns[i].second));
        out << header << "\n";
        for (const MonthResult& m : r.schedule) {
            const auto& rec = r.records[static_cast<std::size_t>(m.month - 1)];
            const auto diff = payrollDifference(rec.payrollTaxWithheld, m.thisMonthTax);
            out << padRight(std::to_string(m.month) + "月", columns[0].second)
                << padLeft(formatAmount(m.salary), columns[1].second)
                << padLeft(formatAmount(m.cumTaxable), columns[2].second)
                << padLeft(formatRatePercent(m.rate), columns[3].second)
                << padLeft(formatAmount(m.thisMonthTax), columns[4].second)
                << padLeft(formatAmount(m.cumTax), columns[5].second)
                << padLeft(diff ? signedAmount(*diff) : "—", columns[6].second) << "\n";
        }
        const bool separate = r.bonus.recommended == BonusMethod::Separate;
        out << "年终奖 " << formatAmount(r.bonus.bonus) << " 元：单独计税 "
            << formatAmount(r.bonus.annualTaxWithoutBonus + r.bonus.separateTax)
            << " 元，并入综合所得 " << formatAmount(r.bonus.annualTaxWithBonus) << " 元，推荐"
            << (separate ? "「单独计税」" : "「并入综合所得」") << "\n";
        for (const auto& line : r.explanation)
            out << "  · " << line << "\n";
    }
    return out.str();
}

std::string renderJson(const std::vector<EmployeeResult>& results,
                       const std::vector<std::string>& messages, const CalcOptions& o) {
    Json doc = Json::object();
    doc["year"] = o.year;
    Json employees = Json::array();
    for (const auto& r : results) {
        Json e = Json::object();
        e["name"] = r.name;
        Json schedule = Json::array();
        Json diffs = Json::array();
        for (const MonthResult& m : r.schedule) {
            schedule.push_back(monthResultToJson(m));
            const auto d = payrollDifference(
                r.records[static_cast<std::size_t>(m.month - 1)].payrollTaxWithheld,
                m.thisMonthTax);
            diffs.push_back(d ? jsonNumber(*d) : Json(nullptr));
        }
        e["schedule"] = std::move(schedule);
        e["payrollDifferences"] = std::move(diffs);
        Json bonus = bonusComparisonToJson(r.bonus);
        bonus["monthlyAvg"] = roundedTwoDecimals(r.bonus.monthlyAvg); // the only unrounded field
        e["bonus"] = std::move(bonus);
        e["explanation"] = r.explanation;
        employees.push_back(std::move(e));
    }
    doc["employees"] = std::move(employees);
    doc["messages"] = messages;
    return dumpJson(doc) + "\n";
}

std::optional<int> parseYear(const std::string& s) {
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v < 1970 || v > 2100)
        return std::nullopt;
    return v;
}

} // namespace

std::string usageText() {
    return "用法：quorvane-calc 文件.csv [--year 年度] [--hire YYYY-MM-DD] [--leave YYYY-MM-DD] "
           "[--first-time] [--json]\n";
}

std::optional<std::string> parseArguments(const std::vector<std::string>& args, int currentYear,
                                          CalcOptions& o) {
    o = CalcOptions{};
    o.year = currentYear;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](const char* what) -> std::optional<std::string> {
            if (i + 1 >= args.size())
                return std::nullopt;
            (void)what;
            return args[++i];
        };
        if (a == "--json") {
            o.json = true;
        } else if (a == "--first-time") {
            o.firstTime = true;
        } else if (a == "--year") {
            auto v = value("year");
            auto y = v ? parseYear(*v) : std::nullopt;
            if (!y)
                return "年度无效：须为 1970–2100 之间的四位年份";
            o.year = *y;
        } else if (a == "--hire" || a == "--leave") {
            auto v = value("date");
            if (!v || !parseDateText(*v))
                return std::string(a == "--hire" ? "入职" : "离职") + "日期无效：" +
                       (v ? *v : std::string("（缺少日期）"));
            (a == "--hire" ? o.hireDate : o.leaveDate) = formatIsoDate(parseDateText(*v));
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return "未知选项：" + a;
        } else if (o.file.empty()) {
            o.file = a;
        } else {
            return "只能指定一个文件";
        }
    }
    if (o.file.empty())
        return "缺少工资 CSV 文件";
    return std::nullopt;
}

CalcOutput runCalculatorOnText(const std::string& bytes, const CalcOptions& o) {
    CalcOutput result;
    if (!isValidUtf8(bytes)) {
        result.exitCode = 2;
        result.err = "文件不是 UTF-8 编码，无法读取：" + o.file +
                     "\n请在表格软件中另存为“CSV UTF-8”后重试。\n";
        return result;
    }
    const ParsedSalaryCsv parsed = parseSalaryCsv(bytes);
    for (const auto& m : parsed.messages)
        result.err += m + "\n";
    if (parsed.rows.empty()) {
        result.exitCode = 2;
        result.err += "文件中没有可用的数据行：" + o.file + "\n";
        return result;
    }
    const auto results = computeAll(groupImportRowsByName(parsed.rows), o);
    result.out = o.json ? renderJson(results, parsed.messages, o) : renderText(results, o);
    return result;
}

CalcOutput runCalculator(const CalcOptions& o) {
    // The name arrives as UTF-8 on every system; Windows needs it widened to open "工资 表/".
    std::ifstream in(platform::pathFromUtf8(o.file), std::ios::binary);
    std::ostringstream buf;
    if (in)
        buf << in.rdbuf();
    if (!in || in.bad()) {
        CalcOutput r;
        r.exitCode = 2;
        r.err = "无法读取文件：" + o.file + "\n";
        return r;
    }
    return runCalculatorOnText(buf.str(), o);
}

} // namespace qv::calc
