#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// One versioned step of the database schema. Once shipped its `sql` must never change:
/// the migration engine records a SHA-384 of the text and refuses to open a database whose
/// recorded checksum differs.
struct Migration {
    std::int64_t version = 0;
    std::string description;
    std::string sql;
};

/// The text of schema version 1: the comment line "-- Quorvane initial schema (v1)" and the
/// six "CREATE TABLE IF NOT EXISTS" statements (organizations, workspaces, employees,
/// monthly_records, bonuses, board_layouts). It can be run as a whole with sqlite3_exec,
/// which is how the in-memory database used for importing old data gets the same tables.
std::string_view initialSchemaSql() noexcept;

/// The text of schema version 2: the per-year "6万元减除" flag of an employee, a column
/// `rule_60k` that a version-1 table gains as 0 for every row.
std::string_view rule60kColumnSql() noexcept;

/// The text of schema version 3: eight nullable text columns of `employees` for the
/// withholding client's identity of a person (employee_number, document_type,
/// document_number, nationality, gender, birth_date, mobile, employment_type).
std::string_view identityColumnsSql() noexcept;

/// The text of schema version 4: the tables `payees` and `payee_payments` (with an index
/// each) for the people a unit pays besides its payroll and what it paid them.
std::string_view payeesTablesSql() noexcept;

/// The program's migration list, ascending by version: 1 "create_initial_tables",
/// 2 "add_employee_rule_60k", 3 "add_employee_identity", 4 "add_payees_and_payments".
const std::vector<Migration>& schemaMigrations();

} // namespace qv
