#include "domain/rollover.h"

#include <algorithm>

#include "domain/engine.h"

namespace qv {

namespace {
// A new year's month is an ordinary one: a mark of back pay belongs to the month it was on.
MonthlyRecord carried(const MonthlyRecord& r) {
    MonthlyRecord c = copyMonthlyRecord(r);
    c.paidAfterLeaving = false;
    return c;
}
} // namespace

MonthlyRecord carriedMonthTemplate(const YearRecords& year) {
    const YearRecords months =
        year.size() == static_cast<std::size_t>(kMonthsPerYear) ? year : emptyYear();
    for (int i = kMonthsPerYear - 1; i >= 0; --i) {
        if (hasMonthData(months[static_cast<std::size_t>(i)]))
            return carried(months[static_cast<std::size_t>(i)]);
    }
    return carried(months.back());
}

bool rule60kOffered(const Employee& employee, int taxYear) {
    if (!employee.hireDate || employee.hireDate->empty())
        return true;
    const auto hire = parseDateText(employee.hireDate);
    return hire &&
           (hire->year < taxYear || (hire->year == taxYear && hire->month == 1 && hire->day == 1));
}

std::string rule60kRefusal(const Employee& employee, int taxYear) {
    if (rule60kOffered(employee, taxYear))
        return {};
    const auto hire = parseDateText(employee.hireDate);
    const std::string when = hire ? "入职日期 " + formatIsoDate(hire) + " 晚于 " +
                                        std::to_string(taxYear) + " 年 1 月 1 日"
                                  : "入职日期无法识别";
    return when + "，不适用6万元减除：该项仅适用于上一纳税年度各月均在本单位预扣预缴、"
                  "本年 1 月起仍在本单位的员工（2020年第19号）";
}

bool qualifiesForRule60k(const Employee& employee, const YearRecords& year, int taxYear,
                         double bonus) {
    if (year.size() != static_cast<std::size_t>(kMonthsPerYear))
        return false;
    const EmploymentPeriod period =
        deriveEmploymentPeriod(employee.hireDate, employee.leaveDate, taxYear, false);
    if (period.hireMonth != 1 || (period.leaveMonth && *period.leaveMonth != kMonthsPerYear))
        return false;
    Fen wages = 0;
    for (const MonthlyRecord& month : year) {
        const Fen salary = toFen(month.salary);
        if (salary <= 0)
            return false;
        wages += salary;
    }
    wages += std::max<Fen>(0, toFen(bonus));
    return wages <= kFullYearBasicDeductionFen;
}

Payee carriedPayee(const Payee& source, int nextYear) {
    Payee p = source;
    const auto end = source.internEnd ? readPaymentDay(*source.internEnd) : std::nullopt;
    if (end && end->year < nextYear) {
        p.intern = false;
        p.internStart.reset();
        p.internEnd.reset();
    }
    return p;
}

RolloverResult buildRolloverSnapshot(const RolloverInput& input) {
    RolloverResult result;
    WorkspaceSnapshot& snap = result.snapshot;
    snap.organization = input.organization;
    snap.workspace = Workspace{input.nextWorkspaceId, input.organization.id, input.nextYear};

    for (const Employee& src : input.employees) {
        if (!isStillEmployedAtYearEnd(src.leaveDate, input.sourceYear)) {
            ++result.skippedEmployeeCount;
            continue;
        }
        Employee e;
        e.id = input.newEmployeeId ? input.newEmployeeId() : src.id + "_next";
        e.workspaceId = input.nextWorkspaceId;
        e.name = src.name;
        e.hireDate = src.hireDate;
        e.leaveDate = src.leaveDate;
        if (const auto leave = parseDateText(src.leaveDate); leave && leave->year < input.nextYear)
            e.leaveDate.reset();
        e.isFirstTime = false;
        e.identity = src.identity; // the same person in the next year

        const auto it = input.monthlyRecords.find(src.id);
        const auto bonus = input.bonusRecords.find(src.id);
        e.rule60k = it != input.monthlyRecords.end() &&
                    qualifiesForRule60k(src, it->second, input.sourceYear,
                                        bonus != input.bonusRecords.end() ? bonus->second : 0);
        const MonthlyRecord carried =
            carriedMonthTemplate(it != input.monthlyRecords.end() ? it->second : emptyYear());
        snap.monthlyRecords[e.id] = YearRecords(kMonthsPerYear, carried);
        snap.bonusRecords[e.id] = 0;
        snap.employees.push_back(std::move(e));
        ++result.inheritedEmployeeCount;
    }

    // Payees are carried as people, not as a record of the year: their payments were that
    // year's income and stay there.
    for (const Payee& src : input.payees) {
        Payee p = carriedPayee(src, input.nextYear);
        p.id = input.newPayeeId ? input.newPayeeId() : src.id + "_next";
        p.workspaceId = input.nextWorkspaceId;
        snap.payees.push_back(std::move(p));
        ++result.inheritedPayeeCount;
    }

    // The new employees have new ids, so a card that followed one of the old ones would
    // point at nobody; everything else about the arrangement carries over.
    snap.boardLayout.viewport = input.boardLayout.viewport;
    for (BoardNode node : input.boardLayout.nodes) {
        if (node.data.is_object())
            node.data.erase("employeeId");
        snap.boardLayout.nodes.push_back(std::move(node));
    }
    return result;
}

} // namespace qv
