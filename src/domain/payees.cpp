#include "domain/payees.h"

#include <algorithm>
#include <map>
#include <utility>

#include "domain/employee_name.h"
#include "domain/engine.h"
#include "domain/text_util.h"
#include "domain/workspace.h"

namespace qv {

namespace {

std::string yuan(Fen fen) {
    return formatGroupedFen(fen) + " 元";
}

std::string yuanOf(double value) {
    return yuan(toFen(value));
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Month of the payment's date in the tax year, or 0 when it is not a day of that year.
int monthInYear(const std::string& date, int taxYear) {
    const auto day = readPaymentDay(date);
    return day && day->year == taxYear ? day->month : 0;
}

// The internship's months in the tax year: start and end dates cut to the year; without a
// start, from the month of the first labour payment. None when it does not touch the year.
struct InternSpan {
    int first = 1;
    std::optional<int> last;
};
std::optional<InternSpan> internSpan(const Payee& payee, int taxYear, int firstLabourMonth) {
    InternSpan span;
    if (const auto start = payee.internStart ? readPaymentDay(*payee.internStart) : std::nullopt) {
        if (start->year > taxYear)
            return std::nullopt;
        span.first = start->year < taxYear ? 1 : start->month;
    } else {
        if (firstLabourMonth == 0)
            return std::nullopt;
        span.first = firstLabourMonth;
    }
    if (const auto end = payee.internEnd ? readPaymentDay(*payee.internEnd) : std::nullopt) {
        if (end->year < taxYear)
            return std::nullopt;
        if (end->year == taxYear) {
            if (end->month < span.first)
                return std::nullopt;
            span.last = end->month;
        }
    }
    return span;
}

// The wage method's figures of one month, written out as the clerk checks them by hand.
std::string cumulativeExplanation(const Schedule& schedule, int month) {
    const MonthResult& r = schedule[static_cast<std::size_t>(month - 1)];
    Fen reductions = 0;
    for (int m = 1; m <= month; ++m) {
        const MonthResult& row = schedule[static_cast<std::size_t>(m - 1)];
        if (row.counted)
            reductions += toFen(row.taxReduction);
    }
    const Fen previous =
        month > 1 ? toFen(schedule[static_cast<std::size_t>(month - 2)].cumTax) : 0;
    std::string text = "学生实习按累计预扣法：累计收入 " + yuanOf(r.cumIncome);
    if (r.cumFreeIncome > 0)
        text += " − 累计免税收入 " + yuanOf(r.cumFreeIncome);
    text += " − 累计减除费用 5,000.00 元 × " + std::to_string(r.employmentMonthsUsed) + " 个月";
    if (r.cumOtherDeduct > 0)
        text += " − 累计准予扣除的捐赠额 " + yuanOf(r.cumOtherDeduct);
    text += " = 累计应纳税所得额 " + yuanOf(r.cumTaxable) + " × " +
            std::to_string(roundHalfUp(r.rate * 100.0)) + "%";
    if (r.quickDeduction > 0)
        text += " − 速算扣除数 " + yuanOf(r.quickDeduction);
    if (reductions > 0)
        text += " − 累计减免税额 " + yuan(reductions);
    text += " − 已预扣 " + yuan(previous) + "，本月应预扣 " + yuanOf(r.thisMonthTax);
    return text;
}

std::string combinedText(std::size_t parts) {
    return "同一项目同月 " + std::to_string(parts) + " 笔合并为一次：";
}

std::string laterPartText(const PayeePayment& first, bool cumulative) {
    if (cumulative)
        return "与 " + first.date + " 的一笔同月按累计预扣法合并计算，预扣税额记在该笔";
    return "与 " + first.date + " 的一笔同一项目同月合并为一次，预扣税额记在该笔";
}

} // namespace

std::string_view nonWageCategoryKey(NonWageCategory category) {
    switch (category) {
    case NonWageCategory::Authorship:
        return "authorship";
    case NonWageCategory::Royalty:
        return "royalty";
    case NonWageCategory::Labour:
        break;
    }
    return "labour";
}

std::optional<NonWageCategory> nonWageCategoryFromKey(std::string_view key) {
    for (NonWageCategory c :
         {NonWageCategory::Labour, NonWageCategory::Authorship, NonWageCategory::Royalty})
        if (nonWageCategoryKey(c) == key)
            return c;
    return std::nullopt;
}

std::optional<DateParts> readPaymentDay(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!isDigit(text[i]))
            return std::nullopt;
    }
    const auto number = [&](std::size_t at, std::size_t length) {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const DateParts d{number(0, 4), number(5, 2), number(8, 2)};
    if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1 ||
        d.day > daysInMonth(d.year, d.month))
        return std::nullopt;
    return d;
}

PayeeCheck checkPayee(const Payee& entered) {
    PayeeCheck out;
    out.payee = entered;
    const CheckedName name = checkEmployeeName(entered.name);
    out.payee.name = name.name;
    if (name.fault) {
        out.fault = nameFaultMessage(*name.fault);
        return out;
    }
    if (out.payee.name.empty()) {
        out.fault = "收款人姓名不能为空";
        return out;
    }
    IdentityCheck identity = checkIdentity(entered.identity);
    out.payee.identity = std::move(identity.identity);
    if (!identity.fault.empty()) {
        out.fault = std::move(identity.fault);
        return out;
    }
    for (OptText* date : {&out.payee.internStart, &out.payee.internEnd}) {
        if (*date && std::string(trimUnicode(**date)).empty())
            date->reset();
        else if (*date)
            *date = std::string(trimUnicode(**date));
    }
    const auto start =
        out.payee.internStart ? readPaymentDay(*out.payee.internStart) : std::nullopt;
    const auto end = out.payee.internEnd ? readPaymentDay(*out.payee.internEnd) : std::nullopt;
    if (out.payee.internStart && !start) {
        out.fault = "实习开始日期无效：" + *out.payee.internStart;
        return out;
    }
    if (out.payee.internEnd && !end) {
        out.fault = "实习结束日期无效：" + *out.payee.internEnd;
        return out;
    }
    if (start && end && *out.payee.internEnd < *out.payee.internStart)
        out.fault = "实习结束日期早于开始日期";
    return out;
}

std::string paymentFault(const PayeePayment& payment, int taxYear) {
    const auto day = readPaymentDay(payment.date);
    if (!day)
        return "支付日期无效：" + (payment.date.empty() ? std::string("（空）") : payment.date);
    if (day->year != taxYear)
        return "支付日期 " + payment.date + " 不在 " + std::to_string(taxYear) + " 年内";
    const std::pair<const char*, Fen> amounts[] = {{"收入", payment.income},
                                                   {"免税收入", payment.freeIncome},
                                                   {"准予扣除的捐赠额", payment.donation},
                                                   {"减免税额", payment.taxReduction}};
    for (const auto& [label, fen] : amounts) {
        if (fen < 0)
            return std::string(label) + "不能为负数";
        if (fen > kAmountCeilingFen)
            return std::string(label) + "超过 1,000,000,000 元，不是有效金额";
    }
    const CheckedName project = checkEmployeeName(payment.project);
    if (project.fault)
        return "项目不能含换行等控制字符，且最多 50 个字符";
    return {};
}

std::vector<PaymentResult> computePaymentResults(const WorkspaceSnapshot& snapshot) {
    const int taxYear = snapshot.workspace.year;
    const auto& payments = snapshot.payments;
    std::vector<PaymentResult> results(payments.size());
    for (std::size_t i = 0; i < payments.size(); ++i)
        results[i].paymentId = payments[i].id;

    std::map<std::string, const Payee*> payeeById;
    for (const Payee& p : snapshot.payees)
        payeeById.emplace(p.id, &p);

    // Each intern's labour payments inside the internship go to the wage method, by month.
    std::map<std::string, std::vector<std::size_t>> internLabour; // payee → payment indices
    for (std::size_t i = 0; i < payments.size(); ++i) {
        const auto payee = payeeById.find(payments[i].payeeId);
        if (payee != payeeById.end() && payee->second->intern &&
            payments[i].category == NonWageCategory::Labour &&
            monthInYear(payments[i].date, taxYear) != 0)
            internLabour[payments[i].payeeId].push_back(i);
    }
    std::vector<bool> cumulative(payments.size(), false);
    for (const auto& [payeeId, indices] : internLabour) {
        int firstLabourMonth = 13;
        for (std::size_t i : indices)
            firstLabourMonth = std::min(firstLabourMonth, monthInYear(payments[i].date, taxYear));
        const auto span = internSpan(*payeeById.at(payeeId), taxYear, firstLabourMonth);
        if (!span)
            continue;
        std::vector<NonWagePayment> inSpan;
        std::map<int, std::vector<std::size_t>> byMonth;
        for (std::size_t i : indices) {
            const int month = monthInYear(payments[i].date, taxYear);
            if (month < span->first || (span->last && month > *span->last))
                continue; // outside the internship: withheld per payment below
            const PayeePayment& p = payments[i];
            inSpan.push_back({p.payeeId, taxYear, month, p.category, p.project, p.income,
                              p.freeIncome, p.donation, p.taxReduction, p.note});
            byMonth[month].push_back(i);
            cumulative[i] = true;
        }
        const Schedule schedule =
            internWithholdingSchedule(taxYear, span->first, span->last, inSpan);
        for (const auto& [month, parts] : byMonth) {
            const MonthResult& row = schedule[static_cast<std::size_t>(month - 1)];
            const std::size_t first = parts.front();
            for (std::size_t i : parts) {
                PaymentResult& r = results[i];
                r.cumulative = true;
                for (std::size_t other : parts) {
                    if (other != i)
                        r.combinedWith.push_back(payments[other].id);
                }
                if (i == first) {
                    r.withheld = toFen(row.thisMonthTax);
                    r.explanation = cumulativeExplanation(schedule, month);
                } else {
                    r.firstPart = false;
                    r.explanation = laterPartText(payments[first], true);
                }
            }
        }
    }

    // Everything else per payment, one project's payments of one month combined.
    std::vector<std::size_t> perPayment;
    std::vector<NonWagePayment> flat;
    for (std::size_t i = 0; i < payments.size(); ++i) {
        if (cumulative[i])
            continue;
        const PayeePayment& p = payments[i];
        const auto day = readPaymentDay(p.date);
        perPayment.push_back(i);
        flat.push_back({p.payeeId, day ? day->year : 0, day ? day->month : 0, p.category, p.project,
                        p.income, p.freeIncome, p.donation, p.taxReduction, p.note});
    }
    for (const CombinedNonWagePayment& c : combineNonWagePayments(flat)) {
        const std::size_t first = perPayment[c.parts.front()];
        for (std::size_t part : c.parts) {
            const std::size_t i = perPayment[part];
            PaymentResult& r = results[i];
            for (std::size_t other : c.parts) {
                if (other != part)
                    r.combinedWith.push_back(payments[perPayment[other]].id);
            }
            if (i == first) {
                r.withheld = c.withholding.withheld;
                r.explanation = c.parts.size() > 1
                                    ? combinedText(c.parts.size()) + c.withholding.explanation
                                    : c.withholding.explanation;
            } else {
                r.firstPart = false;
                r.explanation = laterPartText(payments[first], false);
            }
        }
    }
    return results;
}

NonWageTotals nonWageTotals(const std::vector<PayeePayment>& payments,
                            const std::vector<PaymentResult>& results, int taxYear) {
    NonWageTotals totals{};
    for (std::size_t i = 0; i < payments.size(); ++i) {
        const int month = monthInYear(payments[i].date, taxYear);
        const auto category = static_cast<std::size_t>(payments[i].category);
        if (month == 0 || category >= totals.size())
            continue;
        NonWageMonthTotal& t = totals[category][static_cast<std::size_t>(month - 1)];
        ++t.count;
        t.income += std::max<Fen>(0, payments[i].income);
        if (i < results.size())
            t.withheld += results[i].withheld;
    }
    return totals;
}

NonWageTotals nonWageTotals(const WorkspaceSnapshot& snapshot) {
    return nonWageTotals(snapshot.payments, computePaymentResults(snapshot),
                         snapshot.workspace.year);
}

} // namespace qv
