#include "calc.h"

#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "domain/bonus.h"
#include "domain/bonus_plan.h"
#include "domain/dates.h"
#include "domain/json_text.h"
#include "domain/non_wage_income.h"
#include "domain/settlement.h"
#include "domain/text_util.h"
#include "exchange/input_limits.h"
#include "exchange/name_order.h"
#include "exchange/non_wage_csv.h"
#include "exchange/salary_csv.h"
#if QUORVANE_SALARY_FILES
#include "exchange/payments_file.h"
#include "exchange/salary_file.h"
#endif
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

double roundedTwoDecimals(double v) {
    return fromFen(toFen(v));
}

struct EmployeeResult {
    std::string_view name;
    std::string_view hireDate;
    YearRecords records;
    Schedule schedule;
    BonusComparison bonus;
    std::vector<std::string> explanation;
    std::optional<BonusTrapAdvice> trap;
    BestBonusSplit bestSplit;
    AnnualSettlementEstimate settlement;
};

// Employees in pinyin order, each computed only when its turn to be written comes: a large
// file never holds more than one employee's results.
class Computation {
public:
    Computation(const SalaryImport& import, const CalcOptions& o)
        : m_hire(o.hireDate ? *o.hireDate : firstDayOfYear(o.year)), m_rule60k(o.rule60k) {
        m_entries.reserve(import.size());
        for (const auto& e : import.byEmployeeName())
            m_entries.push_back(&e);
        stableSortByName(m_entries,
                         [](const SalaryImportEntry* e) -> std::string_view { return e->name; });
        m_period = deriveEmploymentPeriod(OptText(m_hire), o.leaveDate, o.year, o.firstTime);
    }

    std::size_t size() const { return m_entries.size(); }

    // The result of the i-th employee, valid until the next call.
    const EmployeeResult& at(std::size_t i) {
        const SalaryImportEntry& entry = *m_entries[i];
        EmployeeResult& r = m_result;
        r.name = entry.name;
        r.hireDate = m_hire;
        r.records = emptyYear();
        for (const auto& [month, partial] : entry.months)
            if (month >= 1 && month <= kMonthsPerYear)
                r.records[static_cast<std::size_t>(month - 1)] =
                    mergePartialRecord(r.records[static_cast<std::size_t>(month - 1)], partial);
        computeWithholdingSchedule(m_period.hireMonth, m_period.leaveMonth, m_period.isFirstTime,
                                   r.records, r.schedule, m_rule60k);
        const double bonus = entry.bonus.value_or(0);
        r.bonus = compareBonusTaxation(r.schedule, bonus);
        r.explanation = explainBonusComparison(r.bonus);
        r.trap = findBonusTrap(r.schedule, bonus);
        r.bestSplit = findBestBonusSplit(r.schedule, bonus);
        r.settlement = estimateAnnualSettlement(r.schedule, r.records, bonus);
        return r;
    }

private:
    std::string m_hire;
    bool m_rule60k;
    EmploymentPeriod m_period;
    std::vector<const SalaryImportEntry*> m_entries;
    EmployeeResult m_result;
};

// Output is handed on in pieces of about this size.
constexpr std::size_t kFlushBytes = 1 << 16;

void renderText(Computation& all, const CalcOptions& o, std::ostream& stream) {
    std::string out;
    out += "税款所属年度：" + std::to_string(o.year) + "　员工 " + std::to_string(all.size()) +
           " 人\n";
    if (const std::string note = separateBonusTaxPolicyNote(o.year); !note.empty())
        out += note + "\n";
    const std::vector<std::pair<const char*, std::size_t>> columns{
        {"月份", 5},        {"工资", 12},     {"累计应纳税所得", 16}, {"税率", 5},
        {"本期应预扣", 12}, {"累计预扣", 12}, {"工资单差异", 12},
    };
    std::string header;
    for (std::size_t i = 0; i < columns.size(); ++i)
        header += (i == 0 ? padRight(columns[i].first, columns[i].second)
                          : padLeft(columns[i].first, columns[i].second));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const EmployeeResult& r = all.at(i);
        out += "\n";
        out += r.name;
        out += "（入职 ";
        out += r.hireDate;
        if (o.leaveDate)
            out += "，离职 " + *o.leaveDate;
        if (o.firstTime)
            out += "，首次取得工资薪金";
        if (o.rule60k)
            out += "，上年度收入不超过6万元";
        out += "）\n";
        out += header + "\n";
        for (const MonthResult& m : r.schedule) {
            const auto& rec = r.records[static_cast<std::size_t>(m.month - 1)];
            const auto diff = payrollDifference(rec.payrollTaxWithheld, m.thisMonthTax);
            out += padRight(std::to_string(m.month) + "月", columns[0].second);
            out += padLeft(formatAmount(m.salary), columns[1].second);
            out += padLeft(formatAmount(m.cumTaxable), columns[2].second);
            out += padLeft(formatRatePercent(m.rate), columns[3].second);
            out += padLeft(formatAmount(m.thisMonthTax), columns[4].second);
            out += padLeft(formatAmount(m.cumTax), columns[5].second);
            out += padLeft(diff ? signedAmount(*diff) : "—", columns[6].second);
            out += "\n";
        }
        const bool separate = r.bonus.recommended == BonusMethod::Separate;
        // Labelled as the window's two cards are: the bonus's own tax first, the year's total
        // beside it.
        out += "年终奖 " + formatAmount(r.bonus.bonus) + " 元：单独计税 奖金税额 " +
               formatAmount(r.bonus.separateTax) + " 元（工资+奖金总税 " +
               formatAmount(
                   fromFen(toFen(r.bonus.annualTaxWithoutBonus) + toFen(r.bonus.separateTax))) +
               " 元），并入综合所得 奖金边际税额 " + formatAmount(r.bonus.mergeIncrementalTax) +
               " 元（全年总税 " + formatAmount(r.bonus.annualTaxWithBonus) + " 元），推荐" +
               (separate ? "「单独计税」" : "「并入综合所得」") + "\n";
        for (const auto& line : r.explanation)
            out += "  · " + line + "\n";
        const auto yuan = [](Fen f) { return formatAmount(fromFen(f)); };
        if (r.trap)
            out += "年终奖盲区：" + formatAmount(r.bonus.bonus) + " 元处于 " +
                   yuan(r.trap->zone.from) + "–" + yuan(r.trap->zone.to) + " 元之间，改发 " +
                   yuan(r.trap->payInstead) + " 元，两者均按最优方式计税，员工税后可多得 " +
                   yuan(r.trap->afterTaxGain) + " 元\n";
        if (r.bestSplit.savings > 0)
            out += "最优拆分：单独计税 " + yuan(r.bestSplit.separate) + " 元 + 并入综合所得 " +
                   yuan(r.bestSplit.merged) + " 元，合计税额 " + yuan(r.bestSplit.totalTax) +
                   " 元，比两种方案中较优者少缴 " + yuan(r.bestSplit.savings) + " 元\n";
        const AnnualSettlementEstimate& st = r.settlement;
        out += "年度汇算预估：" + settlementBalanceText(st) + "。" + settlementBasisText(st) +
               settlementExemptionText(st) + "\n";
        if (out.size() >= kFlushBytes) {
            stream << out;
            out.clear();
        }
    }
    stream << out;
}

// The document {"year", ["bonusPolicyNote",] "employees", "messages"} written one employee
// at a time, each value straight into the text, as dumpJson would write it whole.
void renderJson(Computation& all, const std::vector<std::string>& messages, const CalcOptions& o,
                std::ostream& stream) {
    std::string out;
    JsonWriter w(out);
    w.beginObject();
    w.key("year").integer(o.year);
    if (const std::string note = separateBonusTaxPolicyNote(o.year); !note.empty())
        w.key("bonusPolicyNote").text(note);
    w.key("employees").beginArray();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const EmployeeResult& r = all.at(i);
        w.beginObject();
        w.key("name").text(r.name);
        w.key("schedule").beginArray();
        for (const MonthResult& m : r.schedule)
            writeMonthResult(w, m);
        w.endArray();
        w.key("payrollDifferences").beginArray();
        for (const MonthResult& m : r.schedule) {
            const auto d = payrollDifference(
                r.records[static_cast<std::size_t>(m.month - 1)].payrollTaxWithheld,
                m.thisMonthTax);
            if (d)
                w.number(*d);
            else
                w.null();
        }
        w.endArray();
        BonusComparison bonus = r.bonus;
        bonus.monthlyAvg = roundedTwoDecimals(bonus.monthlyAvg); // the only unrounded field
        w.key("bonus");
        writeBonusComparison(w, bonus);
        w.key("explanation").beginArray();
        for (const std::string& line : r.explanation)
            w.text(line);
        w.endArray();
        w.key("bonusPlan");
        writeBonusPlan(w, r.trap, r.bestSplit);
        w.key("settlement");
        writeSettlement(w, r.settlement);
        w.endObject();
        if (out.size() >= kFlushBytes) {
            stream << out;
            out.clear();
        }
    }
    w.endArray();
    w.key("messages").beginArray();
    for (const std::string& message : messages)
        w.text(message);
    w.endArray();
    w.endObject();
    out += '\n';
    stream << out;
}

std::optional<int> parseYear(const std::string& s) {
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v < 1970 || v > 2100)
        return std::nullopt;
    return v;
}

// Payments to people off the payroll: each combined payment (the payments of one payee,
// category and project within a month) with its withholding, then the months' totals. A
// student on an internship (是否学生实习 = 是 on any of their lines) has their labour
// payments withheld by the cumulative method instead, one schedule per year.
struct InternYear {
    std::string payee;
    int year = 0;
    int firstMonth = 1;
    std::vector<std::size_t> rows;            // indices into parsed.rows, in file order
    std::array<Fen, kMonthsPerYear> income{}; // of the labour payments, by month
    std::array<bool, kMonthsPerYear> paid{};
    Schedule schedule;
};

struct PaymentReport {
    ParsedNonWageCsv parsed;
    std::vector<std::size_t> perPayment;          // rows withheld payment by payment
    std::vector<CombinedNonWagePayment> combined; // parts index into perPayment
    std::vector<InternYear> interns;
    const NonWageCsvRow& row(const CombinedNonWagePayment& c, std::size_t part) const {
        return parsed.rows[perPayment[c.parts[part]]];
    }
};

PaymentReport computePayments(ParsedNonWageCsv parsed) {
    PaymentReport r;
    r.parsed = std::move(parsed);
    std::set<std::string> interns;
    for (const NonWageCsvRow& row : r.parsed.rows) {
        if (row.intern.value_or(false))
            interns.insert(row.payment.payee);
    }
    std::map<std::pair<std::string, int>, std::size_t> internYear;
    std::vector<NonWagePayment> payments;
    payments.reserve(r.parsed.rows.size());
    for (std::size_t i = 0; i < r.parsed.rows.size(); ++i) {
        const NonWagePayment& p = r.parsed.rows[i].payment;
        if (p.category == NonWageCategory::Labour && interns.contains(p.payee)) {
            const auto [it, added] = internYear.try_emplace({p.payee, p.year}, r.interns.size());
            if (added) {
                r.interns.emplace_back();
                r.interns.back().payee = p.payee;
                r.interns.back().year = p.year;
                r.interns.back().firstMonth = p.month;
            }
            InternYear& y = r.interns[it->second];
            y.rows.push_back(i);
            y.firstMonth = std::min(y.firstMonth, p.month);
            y.income[static_cast<std::size_t>(p.month - 1)] += p.income;
            y.paid[static_cast<std::size_t>(p.month - 1)] = true;
            continue;
        }
        r.perPayment.push_back(i);
        payments.push_back(p);
    }
    r.combined = combineNonWagePayments(payments);
    // The internship runs from the first labour payment of the year to the year's end, as a
    // payee's internship does when the clerk gives no dates.
    for (InternYear& y : r.interns) {
        std::vector<NonWagePayment> labour;
        for (const std::size_t i : y.rows)
            labour.push_back(r.parsed.rows[i].payment);
        y.schedule = internWithholdingSchedule(y.year, y.firstMonth, std::nullopt, labour);
    }
    return r;
}

Fen monthWithheld(const InternYear& y, int month) {
    return toFen(y.schedule[static_cast<std::size_t>(month - 1)].thisMonthTax);
}

struct MonthTotals {
    int year = 0;
    int month = 0;
    std::array<int, kNonWageCategoryCount> count{};
    std::array<Fen, kNonWageCategoryCount> income{};
    std::array<Fen, kNonWageCategoryCount> withheld{};
    Fen totalWithheld = 0;
};

std::vector<MonthTotals> totalsByMonth(const PaymentReport& r) {
    std::map<std::pair<int, int>, MonthTotals> months;
    for (const CombinedNonWagePayment& c : r.combined) {
        MonthTotals& t = months[{c.total.year, c.total.month}];
        t.year = c.total.year;
        t.month = c.total.month;
        const auto k = static_cast<std::size_t>(c.total.category);
        ++t.count[k];
        t.income[k] += c.withholding.income;
        t.withheld[k] += c.withholding.withheld;
        t.totalWithheld += c.withholding.withheld;
    }
    for (const InternYear& y : r.interns) {
        for (int m = 1; m <= kMonthsPerYear; ++m) {
            if (!y.paid[static_cast<std::size_t>(m - 1)])
                continue;
            MonthTotals& t = months[{y.year, m}];
            t.year = y.year;
            t.month = m;
            const auto k = static_cast<std::size_t>(NonWageCategory::Labour);
            ++t.count[k];
            t.income[k] += y.income[static_cast<std::size_t>(m - 1)];
            t.withheld[k] += monthWithheld(y, m);
            t.totalWithheld += monthWithheld(y, m);
        }
    }
    std::vector<MonthTotals> out;
    for (auto& [key, t] : months)
        out.push_back(t);
    return out;
}

std::string linesText(const PaymentReport& r, const CombinedNonWagePayment& c) {
    std::string text;
    for (std::size_t i = 0; i < c.parts.size(); ++i)
        text += (i == 0 ? "" : "、") + std::to_string(r.row(c, i).line);
    return text;
}

std::string internLinesText(const PaymentReport& r, const InternYear& y, int month) {
    std::string text;
    for (const std::size_t i : y.rows) {
        if (r.parsed.rows[i].payment.month == month)
            text += (text.empty() ? "" : "、") + std::to_string(r.parsed.rows[i].line);
    }
    return text;
}

std::string internText(const PaymentReport& r, const InternYear& y) {
    std::string out = "\n" + y.payee + "　劳务报酬所得（学生实习，按累计预扣法）　" +
                      std::to_string(y.year) + " 年，自 " + std::to_string(y.firstMonth) +
                      " 月起\n";
    for (int m = y.firstMonth; m <= kMonthsPerYear; ++m) {
        const auto i = static_cast<std::size_t>(m - 1);
        if (!y.paid[i])
            continue;
        const MonthResult& mr = y.schedule[i];
        out += "  " + std::to_string(m) + " 月：收入 " + formatGroupedFen(y.income[i]) +
               " 元，累计收入 " + formatGroupedFen(toFen(mr.cumIncome)) + " 元，累计减除费用 " +
               formatGroupedFen(toFen(mr.cumBasicDeduction)) + " 元，累计应纳税所得额 " +
               formatGroupedFen(toFen(mr.cumTaxable)) + " 元，累计应纳税额 " +
               formatGroupedFen(toFen(mr.cumTax)) + " 元，本月预扣 " +
               formatGroupedFen(monthWithheld(y, m)) + " 元（第 " + internLinesText(r, y, m) +
               " 行）\n";
    }
    return out;
}

std::string paymentsText(const PaymentReport& r) {
    std::string out = "劳务报酬、稿酬、特许权使用费：支付 " + std::to_string(r.parsed.rows.size()) +
                      " 笔，按次计 " + std::to_string(r.combined.size()) + " 次";
    if (!r.interns.empty()) {
        std::set<std::string> people;
        for (const InternYear& y : r.interns)
            people.insert(y.payee);
        out += "；学生实习 " + std::to_string(people.size()) + " 人的劳务报酬按累计预扣法";
    }
    out += "\n";
    for (const CombinedNonWagePayment& c : r.combined) {
        const NonWagePayment& p = c.total;
        const NonWageCsvRow& first = r.row(c, 0);
        out += "\n" + p.payee + "　" + std::string(nonWageCategoryLabel(p.category)) + "　" +
               first.date;
        if (!p.project.empty())
            out += "　项目 " + p.project;
        out += "　收入 " + formatGroupedFen(c.withholding.income) + " 元　预扣 " +
               formatGroupedFen(c.withholding.withheld) + " 元";
        out += c.parts.size() > 1 ? "（第 " + linesText(r, c) + " 行同一项目同月合并为一次）"
                                  : "（第 " + linesText(r, c) + " 行）";
        out += "\n  · " + c.withholding.explanation + "\n";
    }
    for (const InternYear& y : r.interns)
        out += internText(r, y);
    const std::vector<MonthTotals> months = totalsByMonth(r);
    if (!months.empty())
        out += "\n各月合计\n";
    for (const MonthTotals& t : months) {
        out += std::to_string(t.year) + " 年 " + std::to_string(t.month) + " 月：";
        for (std::size_t k = 0; k < kNonWageCategoryCount; ++k) {
            if (t.count[k] == 0)
                continue;
            out += std::string(nonWageCategoryLabel(static_cast<NonWageCategory>(k))) + " " +
                   std::to_string(t.count[k]) + " 次，收入 " + formatGroupedFen(t.income[k]) +
                   " 元，预扣 " + formatGroupedFen(t.withheld[k]) + " 元；";
        }
        out += "合计预扣 " + formatGroupedFen(t.totalWithheld) + " 元\n";
    }
    return out;
}

Json fenNumber(Fen fen) {
    return jsonNumber(fromFen(fen));
}

Json paymentsJson(const PaymentReport& r) {
    Json payments = Json::array();
    for (const CombinedNonWagePayment& c : r.combined) {
        const NonWagePayment& p = c.total;
        const NonWageWithholding& w = c.withholding;
        Json j = Json::object();
        j["payee"] = p.payee;
        j["date"] = r.row(c, 0).date;
        j["category"] = std::string(nonWageCategoryLabel(p.category));
        j["project"] = p.project;
        Json lines = Json::array();
        for (std::size_t i = 0; i < c.parts.size(); ++i)
            lines.push_back(r.row(c, i).line);
        j["lines"] = std::move(lines);
        j["income"] = fenNumber(w.income);
        j["expenses"] = fenNumber(w.expenses);
        j["incomeAmount"] = fenNumber(w.incomeAmount);
        j["freeIncome"] = fenNumber(w.freeIncome);
        j["donation"] = fenNumber(w.donation);
        j["taxable"] = fenNumber(w.taxable);
        j["rate"] = jsonNumber(w.percent / 100.0);
        j["quickDeduction"] = fenNumber(w.quick);
        j["tax"] = fenNumber(w.tax);
        j["taxReduction"] = fenNumber(w.reductionUsed);
        j["withheld"] = fenNumber(w.withheld);
        j["explanation"] = w.explanation;
        payments.push_back(std::move(j));
    }
    Json months = Json::array();
    for (const MonthTotals& t : totalsByMonth(r)) {
        Json m = Json::object();
        m["year"] = t.year;
        m["month"] = t.month;
        Json categories = Json::array();
        for (std::size_t k = 0; k < kNonWageCategoryCount; ++k) {
            if (t.count[k] == 0)
                continue;
            Json cat = Json::object();
            cat["category"] = std::string(nonWageCategoryLabel(static_cast<NonWageCategory>(k)));
            cat["count"] = t.count[k];
            cat["income"] = fenNumber(t.income[k]);
            cat["withheld"] = fenNumber(t.withheld[k]);
            categories.push_back(std::move(cat));
        }
        m["categories"] = std::move(categories);
        m["withheld"] = fenNumber(t.totalWithheld);
        months.push_back(std::move(m));
    }
    Json doc = Json::object();
    doc["payments"] = std::move(payments);
    // Only with interns in the file, so the document of any other file stays as it was.
    if (!r.interns.empty()) {
        Json interns = Json::array();
        for (const InternYear& y : r.interns) {
            Json j = Json::object();
            j["payee"] = y.payee;
            j["year"] = y.year;
            j["firstMonth"] = y.firstMonth;
            Json ms = Json::array();
            for (int m = y.firstMonth; m <= kMonthsPerYear; ++m) {
                const auto i = static_cast<std::size_t>(m - 1);
                if (!y.paid[i])
                    continue;
                const MonthResult& mr = y.schedule[i];
                Json one = Json::object();
                one["month"] = m;
                Json lines = Json::array();
                for (const std::size_t row : y.rows) {
                    if (r.parsed.rows[row].payment.month == m)
                        lines.push_back(r.parsed.rows[row].line);
                }
                one["lines"] = std::move(lines);
                one["income"] = fenNumber(y.income[i]);
                one["cumIncome"] = jsonNumber(mr.cumIncome);
                one["cumBasicDeduction"] = jsonNumber(mr.cumBasicDeduction);
                one["cumTaxable"] = jsonNumber(mr.cumTaxable);
                one["rate"] = jsonNumber(mr.rate);
                one["quickDeduction"] = jsonNumber(mr.quickDeduction);
                one["cumTax"] = jsonNumber(mr.cumTax);
                one["withheld"] = fenNumber(monthWithheld(y, m));
                ms.push_back(std::move(one));
            }
            j["months"] = std::move(ms);
            interns.push_back(std::move(j));
        }
        doc["interns"] = std::move(interns);
    }
    doc["months"] = std::move(months);
    doc["messages"] = r.parsed.messages;
    return doc;
}

int runPaymentsParsed(ParsedNonWageCsv parsed, const CalcOptions& o, std::ostream& out,
                      std::ostream& err) {
    const PaymentReport r = computePayments(std::move(parsed));
    for (const auto& m : r.parsed.messages)
        err << m << "\n";
    if (r.parsed.rows.empty()) {
        err << "文件中没有可用的支付记录：" << o.paymentsFile << "\n";
        return 2;
    }
    if (o.json)
        out << dumpJson(paymentsJson(r)) << "\n";
    else
        out << paymentsText(r);
    return 0;
}

int runPayments(const std::string& bytes, const CalcOptions& o, std::ostream& out,
                std::ostream& err) {
    if (!isValidUtf8(bytes)) {
        err << "文件不是 UTF-8 编码，无法读取：" << o.paymentsFile
            << "\n请在表格软件中另存为“CSV UTF-8”后重试。\n";
        return 2;
    }
    return runPaymentsParsed(parseNonWageCsv(bytes), o, out, err);
}

// A payments file is read whole: it lists a month's or a year's payments, not a roster's
// months, so it stays far below the bound.
#if !QUORVANE_SALARY_FILES
std::optional<std::string> readPaymentsBytes(const std::string& path, std::ostream& err) {
    std::ifstream in(platform::pathFromUtf8(path), std::ios::binary);
    if (!in) {
        err << "无法读取文件：" << path << "\n";
        return std::nullopt;
    }
    std::string bytes;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        bytes.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > limits::kMaxWholeFileBytes) {
            err << "文件过大，无法读取：" << path << "\n";
            return std::nullopt;
        }
    }
    if (in.bad()) {
        err << "无法读取文件：" << path << "\n";
        return std::nullopt;
    }
    return bytes;
}
#endif

} // namespace

std::string usageText() {
    return "用法：quorvane-calc 文件.csv [--year 年度] [--hire YYYY-MM-DD] [--leave YYYY-MM-DD] "
           "[--first-time] [--rule-60k] [--json]\n"
           "      quorvane-calc --payments 支付.csv [--json]\n"
           "支付文件的表头：" +
           std::string(kNonWageCsvHeader) +
           "\n（可另有 证件类型、证件号码、工号、是否学生实习 列；是否学生实习为“是”的人，"
           "劳务报酬按累计预扣法预扣）\n";
}

std::optional<std::string> parseArguments(const std::vector<std::string>& args, int currentYear,
                                          CalcOptions& o) {
    o = CalcOptions{};
    o.year = currentYear;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The option's value is the next argument, unless there is none or it is an option
        // itself: "--hire --json" lacks a date, it does not name one.
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size() || args[i + 1].starts_with("--"))
                return std::nullopt;
            return args[++i];
        };
        if (a == "--json") {
            o.json = true;
        } else if (a == "--first-time") {
            o.firstTime = true;
        } else if (a == "--rule-60k") {
            o.rule60k = true;
        } else if (a == "--year") {
            const auto v = value();
            if (!v)
                return "选项 --year 缺少年度";
            const auto y = parseYear(*v);
            if (!y)
                return "年度无效：" + *v + "（须为 1970–2100 之间的四位年份）";
            o.year = *y;
        } else if (a == "--payments") {
            const auto v = value();
            if (!v)
                return "选项 --payments 缺少支付文件";
            o.paymentsFile = *v;
        } else if (a == "--hire" || a == "--leave") {
            const std::string what = a == "--hire" ? "入职" : "离职";
            const auto v = value();
            if (!v)
                return "选项 " + a + " 缺少" + what + "日期";
            const auto date = parseDateText(*v);
            if (!date)
                return what + "日期无效：" + *v + "（须为 YYYY-MM-DD）";
            (a == "--hire" ? o.hireDate : o.leaveDate) = formatIsoDate(date);
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return "未知选项：" + a;
        } else if (o.file.empty()) {
            o.file = a;
        } else {
            return "只能指定一个文件";
        }
    }
    if (o.file.empty() && o.paymentsFile.empty())
        return "缺少工资 CSV 文件";
    // Two documents cannot be one JSON text.
    if (o.json && !o.file.empty() && !o.paymentsFile.empty())
        return "--json 一次只能用于一个文件：工资文件或 --payments 支付文件";
    return std::nullopt;
}

namespace {

int runOnParsed(ParsedSalaryCsv parsed, const CalcOptions& o, std::ostream& out,
                std::ostream& err) {
    for (const auto& m : parsed.messages)
        err << m << "\n";
    if (parsed.rows.empty()) {
        err << "文件中没有可用的数据行：" << o.file << "\n";
        return 2;
    }
    const SalaryImport import = groupImportRowsByName(parsed.rows);
    std::vector<ParsedSalaryRow>().swap(parsed.rows); // grouped: the rows are not needed again
    Computation all(import, o);
    if (o.json)
        renderJson(all, parsed.messages, o, out);
    else
        renderText(all, o, out);
    return 0;
}

void reportNotUtf8(const CalcOptions& o, std::ostream& err) {
    err << "文件不是 UTF-8 编码，无法读取：" << o.file
        << "\n请在表格软件中另存为“CSV UTF-8”后重试。\n";
}

} // namespace

namespace {
int runSalaries(const CalcOptions& o, std::ostream& out, std::ostream& err);
} // namespace

int runCalculator(const CalcOptions& o, std::ostream& out, std::ostream& err) {
    int code = 0;
    if (!o.file.empty()) {
        code = runSalaries(o, out, err);
        if (code != 0 || o.paymentsFile.empty())
            return code;
        out << "\n";
    }
#if QUORVANE_SALARY_FILES
    // The reader of the program's import: text in any of its encodings and workbooks alike.
    PaymentsFileRead read = readPaymentsFile(o.paymentsFile);
    if (read.failure) {
        err << *read.failure << "：" << o.paymentsFile << "\n";
        return 2;
    }
    return runPaymentsParsed(std::move(read.parsed), o, out, err);
#else
    const auto bytes = readPaymentsBytes(o.paymentsFile, err);
    if (!bytes)
        return 2;
    return runPayments(*bytes, o, out, err);
#endif
}

namespace {

int runSalaries(const CalcOptions& o, std::ostream& out, std::ostream& err) {
#if QUORVANE_SALARY_FILES
    // The reader of the program's import: text in any of its encodings and workbooks alike.
    SalaryFileRead read = readSalaryFile(o.file);
    if (read.failure) {
        err << *read.failure << "：" << o.file << "\n";
        return 2;
    }
    return runOnParsed(std::move(read.parsed), o, out, err);
#else
    // The name arrives as UTF-8 on every system; Windows needs it widened to open "工资 表/".
    std::ifstream in(platform::pathFromUtf8(o.file), std::ios::binary);
    if (!in) {
        err << "无法读取文件：" << o.file << "\n";
        return 2;
    }
    // Read in pieces: only the line being read is ever held. A line break never sits inside
    // a multi-byte character, so each run of whole lines can be checked for UTF-8 alone.
    SalaryCsvReader reader;
    bool utf8 = true;
    const auto take = [&](std::string_view lines) {
        utf8 = utf8 && isValidUtf8(lines);
        if (utf8)
            reader.feed(lines);
    };
    std::string carry; // bytes after the last line break read so far
    std::vector<char> buffer(1 << 20);
    while (utf8 && in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0)
            break;
        const std::string_view piece(buffer.data(), n);
        const std::size_t cut = piece.find_last_of("\r\n");
        if (cut == std::string_view::npos) {
            carry.append(piece);
            continue;
        }
        if (carry.empty()) {
            take(piece.substr(0, cut + 1));
        } else {
            carry.append(piece.substr(0, cut + 1));
            take(carry);
        }
        carry.assign(piece.substr(cut + 1));
    }
    if (in.bad()) {
        err << "无法读取文件：" << o.file << "\n";
        return 2;
    }
    take(carry);
    if (!utf8) {
        reportNotUtf8(o, err);
        return 2;
    }
    return runOnParsed(reader.finish(), o, out, err);
#endif
}

} // namespace

CalcOutput runCalculatorOnText(const std::string& bytes, const CalcOptions& o) {
    std::ostringstream out, err;
    CalcOutput result;
    if (!isValidUtf8(bytes)) {
        reportNotUtf8(o, err);
        result.exitCode = 2;
    } else {
        result.exitCode = runOnParsed(parseSalaryCsv(bytes), o, out, err);
    }
    result.out = out.str();
    result.err = err.str();
    return result;
}

CalcOutput runPaymentsOnText(const std::string& bytes, const CalcOptions& o) {
    std::ostringstream out, err;
    CalcOutput result;
    result.exitCode = runPayments(bytes, o, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

CalcOutput runCalculator(const CalcOptions& o) {
    std::ostringstream out, err;
    CalcOutput result;
    result.exitCode = runCalculator(o, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

} // namespace qv::calc
