#include "host/schema.h"

namespace qv {

namespace {

// Shipped text: its SHA-384 is recorded in every database created with it, so any edit here
// (whitespace included) would make existing databases refuse to load. Schema changes go into
// a new migration instead.
constexpr std::string_view kInitialSchemaSql = R"sql(-- Quorvane initial schema (v1)
CREATE TABLE IF NOT EXISTS organizations (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS workspaces (
    id TEXT PRIMARY KEY,
    org_id TEXT NOT NULL REFERENCES organizations(id),
    year INTEGER NOT NULL,
    UNIQUE(org_id, year)
);

CREATE TABLE IF NOT EXISTS employees (
    id TEXT PRIMARY KEY,
    workspace_id TEXT NOT NULL REFERENCES workspaces(id),
    name TEXT NOT NULL,
    hire_date TEXT,
    leave_date TEXT,
    is_first_time INTEGER DEFAULT 0
);

CREATE TABLE IF NOT EXISTS monthly_records (
    id TEXT PRIMARY KEY,
    employee_id TEXT NOT NULL REFERENCES employees(id),
    month INTEGER NOT NULL CHECK(month BETWEEN 1 AND 12),
    salary REAL NOT NULL DEFAULT 0,
    social_deduct REAL NOT NULL DEFAULT 0,
    special_addl REAL NOT NULL DEFAULT 0,
    other_deduct REAL NOT NULL DEFAULT 0,
    detail_json TEXT,
    UNIQUE(employee_id, month)
);

CREATE TABLE IF NOT EXISTS bonuses (
    employee_id TEXT PRIMARY KEY REFERENCES employees(id),
    amount REAL NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS board_layouts (
    workspace_id TEXT PRIMARY KEY REFERENCES workspaces(id),
    nodes_json TEXT NOT NULL
);
)sql";

// Added, never rewritten: version 1 stays as shipped and this runs once on each database
// made by it. NOT NULL with a default, so existing rows and inserts that do not name the
// column read as "off".
constexpr std::string_view kRule60kColumnSql =
    R"sql(-- Quorvane schema v2: the 60000 basic deduction flag
ALTER TABLE employees ADD COLUMN rule_60k INTEGER NOT NULL DEFAULT 0;
)sql";

// Who each employee is to the withholding client. Text columns without a default: NULL is
// "not entered", which the repository reads as the client's defaults (居民身份证, 中国, 雇员),
// so rows of older versions and inserts that do not name the columns stay as they were.
constexpr std::string_view kIdentityColumnsSql =
    R"sql(-- Quorvane schema v3: employee identity for the withholding client
ALTER TABLE employees ADD COLUMN employee_number TEXT;
ALTER TABLE employees ADD COLUMN document_type TEXT;
ALTER TABLE employees ADD COLUMN document_number TEXT;
ALTER TABLE employees ADD COLUMN nationality TEXT;
ALTER TABLE employees ADD COLUMN gender TEXT;
ALTER TABLE employees ADD COLUMN birth_date TEXT;
ALTER TABLE employees ADD COLUMN mobile TEXT;
ALTER TABLE employees ADD COLUMN employment_type TEXT;
)sql";

// People paid besides the payroll and their payments, per workspace. New tables only, so a
// database of an earlier version keeps every row it had. Amounts are whole fen (the tax on
// these payments is figured in fen); the category is a fixed key, never a label; position
// keeps the clerk's order.
constexpr std::string_view kPayeesTablesSql =
    R"sql(-- Quorvane schema v4: payees and their payments
CREATE TABLE IF NOT EXISTS payees (
    id TEXT PRIMARY KEY,
    workspace_id TEXT NOT NULL REFERENCES workspaces(id),
    position INTEGER NOT NULL DEFAULT 0,
    name TEXT NOT NULL,
    employee_number TEXT,
    document_type TEXT,
    document_number TEXT,
    nationality TEXT,
    gender TEXT,
    birth_date TEXT,
    mobile TEXT,
    employment_type TEXT,
    is_intern INTEGER NOT NULL DEFAULT 0,
    intern_start TEXT,
    intern_end TEXT
);

CREATE TABLE IF NOT EXISTS payee_payments (
    id TEXT PRIMARY KEY,
    payee_id TEXT NOT NULL REFERENCES payees(id),
    position INTEGER NOT NULL DEFAULT 0,
    payment_date TEXT NOT NULL,
    category TEXT NOT NULL,
    project TEXT NOT NULL DEFAULT '',
    income_fen INTEGER NOT NULL DEFAULT 0,
    free_income_fen INTEGER NOT NULL DEFAULT 0,
    donation_fen INTEGER NOT NULL DEFAULT 0,
    tax_reduction_fen INTEGER NOT NULL DEFAULT 0,
    note TEXT NOT NULL DEFAULT ''
);

CREATE INDEX IF NOT EXISTS payees_by_workspace ON payees(workspace_id);
CREATE INDEX IF NOT EXISTS payee_payments_by_payee ON payee_payments(payee_id);
)sql";

} // namespace

std::string_view initialSchemaSql() noexcept {
    return kInitialSchemaSql;
}

std::string_view rule60kColumnSql() noexcept {
    return kRule60kColumnSql;
}

std::string_view identityColumnsSql() noexcept {
    return kIdentityColumnsSql;
}

std::string_view payeesTablesSql() noexcept {
    return kPayeesTablesSql;
}

const std::vector<Migration>& schemaMigrations() {
    static const std::vector<Migration> migrations{
        {1, "create_initial_tables", std::string(kInitialSchemaSql)},
        {2, "add_employee_rule_60k", std::string(kRule60kColumnSql)},
        {3, "add_employee_identity", std::string(kIdentityColumnsSql)},
        {4, "add_payees_and_payments", std::string(kPayeesTablesSql)},
    };
    return migrations;
}

} // namespace qv
