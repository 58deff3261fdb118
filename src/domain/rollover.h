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
RolloverResult buildRolloverSnapshot(const RolloverInput& input);

} // namespace qv
