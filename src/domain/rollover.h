#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "domain/workspace.h"

namespace qv {

struct RolloverInput {
    int sourceYear = 0;
    int nextYear = 0;
    Organization organization;
    std::string nextWorkspaceId;
    std::vector<Employee> employees;
    std::map<std::string, YearRecords> monthlyRecords;
    std::map<std::string, double> bonusRecords; // the source year's annual bonus per employee
    BoardLayout boardLayout;
    std::function<std::string()> newEmployeeId;
    std::vector<Payee> payees; // the source year's; their payments stay in that year
    std::function<std::string()> newPayeeId;
};

struct RolloverResult {
    WorkspaceSnapshot snapshot;
    int inheritedEmployeeCount = 0;
    int skippedEmployeeCount = 0;
    int inheritedPayeeCount = 0;
};

MonthlyRecord carriedMonthTemplate(const YearRecords& year);

// "6万元减除" (国家税务总局公告2020年第19号) is for an employee withheld by this unit in every
// month of the previous tax year, with that year's wage income at most 60000, who is still
// here from January. Someone hired after 1 January of taxYear cannot meet it, whatever the
// stored flag says. An unreadable hire date proves nothing and does not qualify; no hire
// date at all means employed since before the year, as everywhere else.
bool rule60kOffered(const Employee& employee, int taxYear);
// Why the box cannot be ticked for this employee; empty when it can.
std::string rule60kRefusal(const Employee& employee, int taxYear);
// The flag as the engine applies it: ticked and offered.
inline bool rule60kApplies(const Employee& employee, int taxYear) {
    return employee.rule60k && rule60kOffered(employee, taxYear);
}

// Whether the employee's year here qualifies the following year for "6万元减除": employed
// all twelve months of taxYear, wages in every one of them, and at most 60000 of wage
// income in all, the annual bonus included and nothing deducted ("全年工资薪金收入（包括
// 全年一次性奖金等各类工资薪金所得，且不扣减任何费用及免税收入）"). The months stand for the
// withholding returns, which the program does not see.
bool qualifiesForRule60k(const Employee& employee, const YearRecords& year, int taxYear,
                         double bonus = 0);
// A payee carried into nextYear: the same person with the same identity, a new id in the new
// workspace. An internship that ended before nextYear is over, so the payee is no longer
// withheld as an intern and its dates go; one still running (no end, or an end in or after
// nextYear) is kept as entered.
Payee carriedPayee(const Payee& source, int nextYear);
// The next year's roster sets "6万元减除" for every employee whose source year qualifies
// (qualifiesForRule60k); the clerk may change it afterwards.
RolloverResult buildRolloverSnapshot(const RolloverInput& input);

} // namespace qv
