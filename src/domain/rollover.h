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
    BoardLayout boardLayout;
    std::function<std::string()> newEmployeeId;
};

struct RolloverResult {
    WorkspaceSnapshot snapshot;
    int inheritedEmployeeCount = 0;
    int skippedEmployeeCount = 0;
};

MonthlyRecord carriedMonthTemplate(const YearRecords& year);
// Whether the employee's year here qualifies the following year for "6万元减除": employed
// all twelve months of taxYear, wages in every one of them, and at most 60000 of wages in
// all. The months stand for the withholding returns, which the program does not see.
bool qualifiesForRule60k(const Employee& employee, const YearRecords& year, int taxYear);
// The next year's roster sets "6万元减除" for every employee whose source year qualifies
// (qualifiesForRule60k); the clerk may change it afterwards.
RolloverResult buildRolloverSnapshot(const RolloverInput& input);

} // namespace qv
