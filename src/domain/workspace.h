#pragma once

#include <map>
#include <string>
#include <vector>

#include "domain/board_layout.h"
#include "domain/dates.h"
#include "domain/employee_identity.h"
#include "domain/monthly_record.h"
#include "domain/payees.h"

namespace qv {

struct Organization {
    std::string id;
    std::string name;
    std::string createdAt; // ISO 8601 UTC with milliseconds
    bool operator==(const Organization&) const = default;
};

struct Workspace {
    std::string id;
    std::string orgId;
    int year = 0;
    bool operator==(const Workspace&) const = default;
};

struct Employee {
    std::string id;
    std::string workspaceId;
    std::string name;
    OptText hireDate;
    OptText leaveDate;
    bool isFirstTime = false;
    // "6万元减除" for this tax year: the whole year's basic deduction from January, for an
    // employee paid here every month of the previous year on wages of at most 60000.
    bool rule60k = false;
    // Who the person is to the withholding client; kept through checkIdentity.
    EmployeeIdentity identity{};
    bool operator==(const Employee&) const = default;
};

struct WorkspaceSnapshot {
    Organization organization;
    Workspace workspace;
    std::vector<Employee> employees;
    std::map<std::string, YearRecords> monthlyRecords;
    std::map<std::string, double> bonusRecords;
    BoardLayout boardLayout;
    // People paid besides the payroll and what they were paid, in entry order.
    std::vector<Payee> payees;
    std::vector<PayeePayment> payments;
    bool operator==(const WorkspaceSnapshot&) const = default;
};

} // namespace qv
