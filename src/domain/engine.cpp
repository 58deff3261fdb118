#include "domain/engine.h"

#include <algorithm>

namespace qv {

const std::vector<RateBracket>& annualRateTable() {
    static const std::vector<RateBracket> table{
        {36000.0, 0.03, 0},           {144000.0, 0.10, 2520},  {300000.0, 0.20, 16920},
        {420000.0, 0.25, 31920},      {660000.0, 0.30, 52920}, {960000.0, 0.35, 85920},
        {std::nullopt, 0.45, 181920},
    };
    return table;
}

const std::vector<RateBracket>& monthlyRateTable() {
    static const std::vector<RateBracket> table{
        {3000.0, 0.03, 0},           {12000.0, 0.10, 210},  {25000.0, 0.20, 1410},
        {35000.0, 0.25, 2660},       {55000.0, 0.30, 4410}, {80000.0, 0.35, 7160},
        {std::nullopt, 0.45, 15160},
    };
    return table;
}

const RateBracket& findBracket(std::span<const RateBracket> table, double amountYuan) {
    for (const RateBracket& b : table) {
        if (!b.upTo || *b.upTo >= amountYuan)
            return b;
    }
    return table.back();
}

namespace {

struct Employment {
    int hireMonth;
    std::optional<int> leaveMonth;
    bool isFirstTime;

    bool isEmploymentMonth(int m) const {
        return m >= hireMonth && (!leaveMonth || m <= *leaveMonth);
    }
    int countEmploymentMonths(int m) const {
        if (m < hireMonth)
            return 0;
        if (leaveMonth && m > *leaveMonth) {
            if (*leaveMonth < hireMonth)
                return 0;
            return isFirstTime ? *leaveMonth : *leaveMonth - hireMonth + 1;
        }
        return isFirstTime ? m : m - hireMonth + 1;
    }
};

} // namespace

Schedule computeWithholdingSchedule(const ScheduleInput& input) {
    return computeWithholdingSchedule(input.hireMonth, input.leaveMonth, input.isFirstTime,
                                      input.months);
}

Schedule computeWithholdingSchedule(int hireMonth, std::optional<int> leaveMonth, bool isFirstTime,
                                    std::span<const MonthlyRecord> months) {
    const Employment emp{hireMonth < 1 ? 1 : hireMonth, leaveMonth, isFirstTime};
    static const MonthlyRecord kEmpty{};
    const bool haveYear = months.size() == static_cast<std::size_t>(kMonthsPerYear);
    const auto& annual = annualRateTable();

    Fen cumIncome = 0, cumFree = 0, cumSocial = 0, cumSpecial = 0, cumOther = 0;
    Fen cumReduction = 0, cumTax = 0;
    Schedule out;
    out.reserve(kMonthsPerYear);

    for (int m = 1; m <= kMonthsPerYear; ++m) {
        const MonthlyRecord& rec = (haveYear && emp.isEmploymentMonth(m))
                                       ? months[static_cast<std::size_t>(m - 1)]
                                       : kEmpty;
        const RecordTotals t = recordTotals(rec);
        const Fen salary = toFen(rec.salary);
        const Fen free = toFen(t.freeIncome);
        const Fen social = toFen(t.socialDeduct);
        const Fen special = toFen(t.specialAddl);
        const Fen other = toFen(t.otherDeduct);
        const Fen reduction = toFen(rec.taxReduction + rec.treatyReduction);

        cumIncome += salary;
        cumFree += free;
        cumSocial += social;
        cumSpecial += special;
        cumOther += other;
        cumReduction += reduction;

        MonthResult r;
        r.month = m;
        r.employmentMonthsUsed = emp.countEmploymentMonths(m);
        const Fen cumBasic = kBasicDeductionPerMonthFen * r.employmentMonthsUsed;
        const bool afterLeaving = emp.leaveMonth && m > *emp.leaveMonth;

        Fen thisMonthTax = 0;
        if (!afterLeaving && r.employmentMonthsUsed > 0) {
            const Fen taxable = std::max<Fen>(0, cumIncome - cumFree - cumBasic - cumSocial -
                                                     cumSpecial - cumOther);
            const RateBracket& b = findBracket(annual, fromFen(taxable));
            const Fen due = std::max<Fen>(0, roundHalfUp(static_cast<double>(taxable) * b.rate) -
                                                 toFen(b.quick) - cumReduction);
            thisMonthTax = std::max<Fen>(0, due - cumTax);
            cumTax += thisMonthTax;
            r.cumTaxable = fromFen(taxable);
            r.rate = b.rate;
            r.quickDeduction = b.quick;
        } else if (afterLeaving && !out.empty()) {
            r.cumTaxable = out.back().cumTaxable;
            r.rate = out.back().rate;
            r.quickDeduction = out.back().quickDeduction;
        }

        r.cumIncome = fromFen(cumIncome);
        r.cumFreeIncome = fromFen(cumFree);
        r.cumBasicDeduction = fromFen(cumBasic);
        r.cumSocialDeduct = fromFen(cumSocial);
        r.cumSpecialAddl = fromFen(cumSpecial);
        r.cumOtherDeduct = fromFen(cumOther);
        r.thisMonthTax = fromFen(thisMonthTax);
        r.cumTax = fromFen(cumTax);
        r.salary = fromFen(salary);
        r.freeIncome = fromFen(free);
        r.socialDeduct = fromFen(social);
        r.specialAddl = fromFen(special);
        r.otherDeduct = fromFen(other);
        r.taxReduction = fromFen(toFen(rec.taxReduction));
        r.treatyReduction = fromFen(toFen(rec.treatyReduction));
        out.push_back(r);
    }
    return out;
}

Json monthResultToJson(const MonthResult& r) {
    Json j = Json::object();
    j["month"] = r.month;
    j["cumIncome"] = jsonNumber(r.cumIncome);
    j["cumFreeIncome"] = jsonNumber(r.cumFreeIncome);
    j["cumBasicDeduction"] = jsonNumber(r.cumBasicDeduction);
    j["cumSocialDeduct"] = jsonNumber(r.cumSocialDeduct);
    j["cumSpecialAddl"] = jsonNumber(r.cumSpecialAddl);
    j["cumOtherDeduct"] = jsonNumber(r.cumOtherDeduct);
    j["cumTaxable"] = jsonNumber(r.cumTaxable);
    j["thisMonthTax"] = jsonNumber(r.thisMonthTax);
    j["cumTax"] = jsonNumber(r.cumTax);
    j["employmentMonthsUsed"] = r.employmentMonthsUsed;
    j["rate"] = jsonNumber(r.rate);
    j["quickDeduction"] = jsonNumber(r.quickDeduction);
    j["salary"] = jsonNumber(r.salary);
    j["freeIncome"] = jsonNumber(r.freeIncome);
    j["socialDeduct"] = jsonNumber(r.socialDeduct);
    j["specialAddl"] = jsonNumber(r.specialAddl);
    j["otherDeduct"] = jsonNumber(r.otherDeduct);
    j["taxReduction"] = jsonNumber(r.taxReduction);
    j["treatyReduction"] = jsonNumber(r.treatyReduction);
    return j;
}

} // namespace qv
