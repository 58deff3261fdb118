#include "persistence/workspace_repository.h"

#include <unordered_set>

#include "domain/money.h"
#include "domain/rollover.h"
#include "domain/text_util.h"
#include "persistence/host_sql_client.h"
#include "persistence/memory_sql_client.h"
#include "persistence/month_text_reader.h"
#include "persistence/record_text.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace qv {

namespace {

// ---- statements (parameters always bound, never spliced) ------------------------------

const std::string kSelectOrgByName =
    "SELECT id, name, created_at FROM organizations WHERE name = ?";
const std::string kSelectOrgById = "SELECT id, name, created_at FROM organizations WHERE id = ?";
const std::string kSelectOrgIdById = "SELECT id FROM organizations WHERE id = ?";
const std::string kInsertOrg = "INSERT INTO organizations (id, name, created_at) VALUES (?, ?, ?)";
const std::string kUpsertOrg = "INSERT INTO organizations (id, name, created_at) VALUES (?, ?, ?) "
                               "ON CONFLICT(id) DO UPDATE SET name=excluded.name";
const std::string kDeleteOrg = "DELETE FROM organizations WHERE id = ?";
const std::string kSelectOtherOrgIdByName =
    "SELECT id FROM organizations WHERE name = ? AND id <> ?";
const std::string kRenameOrg = "UPDATE organizations SET name = ? WHERE id = ?";

const std::string kSelectWsByOrgYear =
    "SELECT id, org_id, year FROM workspaces WHERE org_id = ? AND year = ?";
const std::string kSelectWsIdByOrgYear = "SELECT id FROM workspaces WHERE org_id = ? AND year = ?";
const std::string kSelectWsById = "SELECT id, org_id, year FROM workspaces WHERE id = ?";
const std::string kSelectWsIdsByOrg = "SELECT id FROM workspaces WHERE org_id = ?";
const std::string kInsertWs = "INSERT INTO workspaces (id, org_id, year) VALUES (?, ?, ?)";
const std::string kUpsertWs = "INSERT INTO workspaces (id, org_id, year) VALUES (?, ?, ?) "
                              "ON CONFLICT(id) DO UPDATE SET year=excluded.year";
const std::string kDeleteWs = "DELETE FROM workspaces WHERE id = ?";
const std::string kListWorkspaces =
    "SELECT w.id, w.org_id, w.year, o.name AS org_name FROM workspaces w JOIN organizations o "
    "ON o.id = w.org_id ORDER BY o.name, w.year DESC";
const std::string kListYears = "SELECT year FROM workspaces WHERE org_id = ? ORDER BY year DESC";
const std::string kListOrganizations =
    "SELECT o.id, o.name, o.created_at, (SELECT COUNT(*) FROM workspaces w WHERE w.org_id = "
    "o.id) AS ws_count FROM organizations o ORDER BY o.name COLLATE NOCASE";

// Rows are read in the order they were written: the roster's order (see keepRosterOrder).
const std::string kSelectEmployees =
    "SELECT id, workspace_id, name, hire_date, leave_date, is_first_time, rule_60k, "
    "employee_number, document_type, document_number, nationality, gender, birth_date, mobile, "
    "employment_type FROM employees WHERE workspace_id = ? ORDER BY rowid";
const std::string kSelectEmployeeExists = "SELECT 1 AS found FROM employees WHERE id = ?";
const std::string kSelectEmployeeRowOrder =
    "SELECT id, rowid AS row_number FROM employees WHERE workspace_id = ? ORDER BY rowid";
const std::string kParkEmployeeRows =
    "UPDATE employees SET rowid = -rowid WHERE workspace_id = ? AND rowid > 0";
const std::string kSetEmployeeRow = "UPDATE employees SET rowid = ? WHERE id = ?";
const std::string kSelectEmployeeIds = "SELECT id FROM employees WHERE workspace_id = ?";
const std::string kUpsertEmployee =
    "INSERT INTO employees (id, workspace_id, name, hire_date, leave_date, is_first_time, "
    "rule_60k, employee_number, document_type, document_number, nationality, gender, "
    "birth_date, mobile, employment_type) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT(id) DO UPDATE SET name=excluded.name, "
    "hire_date=excluded.hire_date, leave_date=excluded.leave_date, "
    "is_first_time=excluded.is_first_time, rule_60k=excluded.rule_60k, "
    "employee_number=excluded.employee_number, document_type=excluded.document_type, "
    "document_number=excluded.document_number, nationality=excluded.nationality, "
    "gender=excluded.gender, birth_date=excluded.birth_date, mobile=excluded.mobile, "
    "employment_type=excluded.employment_type";
const std::string kDeleteMonthlyOfEmployee = "DELETE FROM monthly_records WHERE employee_id = ?";
const std::string kDeleteBonusOfEmployee = "DELETE FROM bonuses WHERE employee_id = ?";
const std::string kDeleteEmployee = "DELETE FROM employees WHERE id = ?";

const std::string kUpsertMonthly =
    "INSERT INTO monthly_records (id, employee_id, month, salary, social_deduct, special_addl, "
    "other_deduct, detail_json) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(employee_id, month) "
    "DO UPDATE SET salary=excluded.salary, social_deduct=excluded.social_deduct, "
    "special_addl=excluded.special_addl, other_deduct=excluded.other_deduct, "
    "detail_json=excluded.detail_json";

// A whole workspace's months and bonuses in one statement each: two per employee made
// opening a year of thousands of employees wait on thousands of round trips.
const std::string kSelectMonthlyOfWorkspace =
    "SELECT m.employee_id, m.month, m.salary, m.social_deduct, m.special_addl, "
    "m.other_deduct, m.detail_json FROM monthly_records m JOIN employees e "
    "ON e.id = m.employee_id WHERE e.workspace_id = ?";
const std::string kSelectBonusesOfWorkspace =
    "SELECT b.employee_id, b.amount FROM bonuses b JOIN employees e ON e.id = b.employee_id "
    "WHERE e.workspace_id = ?";
const std::string kUpsertBonus = "INSERT INTO bonuses (employee_id, amount) VALUES (?, ?) "
                                 "ON CONFLICT(employee_id) DO UPDATE SET amount=excluded.amount";

const std::string kSelectLayout = "SELECT nodes_json FROM board_layouts WHERE workspace_id = ?";
const std::string kInsertLayout =
    "INSERT INTO board_layouts (workspace_id, nodes_json) VALUES (?, ?)";
const std::string kUpsertLayout =
    "INSERT INTO board_layouts (workspace_id, nodes_json) VALUES (?, ?) "
    "ON CONFLICT(workspace_id) DO UPDATE SET nodes_json=excluded.nodes_json";
const std::string kDeleteLayout = "DELETE FROM board_layouts WHERE workspace_id = ?";

// Payees and payments are written as a whole per workspace: they are few, and a clerk's
// reordering or an undone removal then needs no bookkeeping of rows.
const std::string kSelectPayees =
    "SELECT id, workspace_id, name, employee_number, document_type, document_number, "
    "nationality, gender, birth_date, mobile, employment_type, is_intern, intern_start, "
    "intern_end FROM payees WHERE workspace_id = ? ORDER BY position, rowid";
const std::string kSelectPaymentsOfWorkspace =
    "SELECT p.id, p.payee_id, p.payment_date, p.category, p.project, p.income_fen, "
    "p.free_income_fen, p.donation_fen, p.tax_reduction_fen, p.note FROM payee_payments p "
    "JOIN payees e ON e.id = p.payee_id WHERE e.workspace_id = ? ORDER BY p.position, p.rowid";
const std::string kInsertPayee =
    "INSERT INTO payees (id, workspace_id, position, name, employee_number, document_type, "
    "document_number, nationality, gender, birth_date, mobile, employment_type, is_intern, "
    "intern_start, intern_end) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
const std::string kInsertPayment =
    "INSERT INTO payee_payments (id, payee_id, position, payment_date, category, project, "
    "income_fen, free_income_fen, donation_fen, tax_reduction_fen, note) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
const std::string kDeletePaymentsOfWorkspace =
    "DELETE FROM payee_payments WHERE payee_id IN (SELECT id FROM payees WHERE workspace_id = ?)";
const std::string kDeletePayeesOfWorkspace = "DELETE FROM payees WHERE workspace_id = ?";

const std::string kUnnamedOrganization = "未命名单位";

// ---- reading rows -----------------------------------------------------------------------

// NULL gives the empty text, anything else its text form.
std::string asText(const SqlValue* value) {
    if (value == nullptr)
        return {};
    if (const auto* text = std::get_if<std::string>(value))
        return *text;
    if (const auto* integer = std::get_if<std::int64_t>(value))
        return std::to_string(*integer);
    if (const auto* real = std::get_if<double>(value))
        return shortestNumber(*real);
    if (const auto* blob = std::get_if<SqlBlob>(value))
        return std::string(blob->bytes.begin(), blob->bytes.end());
    return {};
}

// Numbers as they are; NULL and anything that is not a number read as 0.
double asNumber(const SqlValue* value) {
    if (value == nullptr)
        return 0;
    if (const auto* integer = std::get_if<std::int64_t>(value))
        return static_cast<double>(*integer);
    if (const auto* real = std::get_if<double>(value))
        return *real;
    return 0;
}

int asWholeNumber(const SqlValue* value) {
    const double number = std::floor(asNumber(value));
    if (!std::isfinite(number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(number);
}

OptText asOptionalText(const SqlValue* value) {
    if (value == nullptr || isNull(*value))
        return std::nullopt;
    return asText(value);
}

SqlValue optionalText(const OptText& text) {
    if (!text)
        return nullptr;
    return *text;
}

Organization organizationFromRow(const SqlRow& row) {
    return {asText(row.find("id")), asText(row.find("name")), asText(row.find("created_at"))};
}

Workspace workspaceFromRow(const SqlRow& row) {
    return {asText(row.find("id")), asText(row.find("org_id")), asWholeNumber(row.find("year"))};
}

// An identity field as stored: nothing entered is NULL.
SqlValue identityText(const std::string& text) {
    return text.empty() ? SqlValue{} : SqlValue{text};
}

void readIdentity(const SqlRow& row, EmployeeIdentity& identity) {
    // NULL is "not entered": the identity's own defaults stand.
    auto readText = [&row](const char* column, std::string& into) {
        if (OptText text = asOptionalText(row.find(column)); text && !text->empty())
            into = std::move(*text);
    };
    readText("employee_number", identity.employeeNumber);
    readText("document_type", identity.documentType);
    readText("document_number", identity.documentNumber);
    readText("nationality", identity.nationality);
    readText("gender", identity.gender);
    readText("birth_date", identity.birthDate);
    readText("mobile", identity.mobile);
    readText("employment_type", identity.employmentType);
}

Employee employeeFromRow(const SqlRow& row) {
    Employee e;
    e.id = asText(row.find("id"));
    e.workspaceId = asText(row.find("workspace_id"));
    e.name = asText(row.find("name"));
    e.hireDate = asOptionalText(row.find("hire_date"));
    e.leaveDate = asOptionalText(row.find("leave_date"));
    e.isFirstTime = asNumber(row.find("is_first_time")) == 1;
    e.rule60k = asNumber(row.find("rule_60k")) == 1;
    readIdentity(row, e.identity);
    return e;
}

// Whole fen as stored; anything else (a hand-edited file) as the nearest fen, never below 0.
Fen asFen(const SqlValue* value) {
    if (value != nullptr) {
        if (const auto* integer = std::get_if<std::int64_t>(value))
            return std::clamp<std::int64_t>(*integer, 0, kAmountCeilingFen);
    }
    return std::clamp<Fen>(roundHalfUp(asNumber(value)), 0, kAmountCeilingFen);
}

Payee payeeFromRow(const SqlRow& row) {
    Payee p;
    p.id = asText(row.find("id"));
    p.workspaceId = asText(row.find("workspace_id"));
    p.name = asText(row.find("name"));
    readIdentity(row, p.identity);
    p.intern = asNumber(row.find("is_intern")) == 1;
    p.internStart = asOptionalText(row.find("intern_start"));
    p.internEnd = asOptionalText(row.find("intern_end"));
    return p;
}

// None for a row of a category this program does not know (a later version's).
std::optional<PayeePayment> paymentFromRow(const SqlRow& row) {
    const auto category = nonWageCategoryFromKey(asText(row.find("category")));
    if (!category)
        return std::nullopt;
    PayeePayment p;
    p.id = asText(row.find("id"));
    p.payeeId = asText(row.find("payee_id"));
    p.date = asText(row.find("payment_date"));
    p.category = *category;
    p.project = asText(row.find("project"));
    p.income = asFen(row.find("income_fen"));
    p.freeIncome = asFen(row.find("free_income_fen"));
    p.donation = asFen(row.find("donation_fen"));
    p.taxReduction = asFen(row.find("tax_reduction_fen"));
    p.note = asText(row.find("note"));
    return p;
}

} // namespace

std::string currentIsoTimestamp() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

// ---- factories --------------------------------------------------------------------------

WorkspaceRepository::WorkspaceRepository(std::shared_ptr<SqlClient> client)
    : m_client(std::move(client)), m_now(&currentIsoTimestamp) {}

std::unique_ptr<WorkspaceRepository>
WorkspaceRepository::createWithClient(std::shared_ptr<SqlClient> client) {
    return std::unique_ptr<WorkspaceRepository>(new WorkspaceRepository(std::move(client)));
}

std::unique_ptr<WorkspaceRepository> WorkspaceRepository::createFromBytes(const QByteArray& image) {
    return createWithClient(MemorySqlClient::createFromBytes(image));
}

std::unique_ptr<WorkspaceRepository>
WorkspaceRepository::openHost(std::shared_ptr<SqlBridge> bridge, const std::string& url) {
    return createWithClient(HostSqlClient::open(std::move(bridge), url));
}

void WorkspaceRepository::setClock(std::function<std::string()> now) {
    m_now = now ? std::move(now) : std::function<std::string()>(&currentIsoTimestamp);
}

// ---- units and years --------------------------------------------------------------------

std::optional<Organization> WorkspaceRepository::findOrganizationByName(const std::string& name) {
    const auto rows = m_client->select(kSelectOrgByName, {name});
    if (rows.empty())
        return std::nullopt;
    return organizationFromRow(rows.front());
}

void WorkspaceRepository::insertOrganization(const Organization& organization) {
    m_client->execute(kInsertOrg, {organization.id, organization.name, organization.createdAt});
}

OrgAndWorkspace WorkspaceRepository::ensureOrgAndWorkspace(const std::string& name, int year) {
    std::optional<Organization> organization = findOrganizationByName(name);
    if (!organization) {
        organization = Organization{makeRowId("org"), name, m_now()};
        insertOrganization(*organization);
    }
    Workspace workspace = ensureWorkspaceForOrg(*organization, year);
    return {std::move(*organization), std::move(workspace)};
}

Workspace WorkspaceRepository::ensureWorkspaceForOrg(const Organization& organization, int year) {
    const auto rows =
        m_client->select(kSelectWsByOrgYear, {organization.id, static_cast<std::int64_t>(year)});
    if (!rows.empty())
        return workspaceFromRow(rows.front());
    Workspace workspace{makeRowId("ws"), organization.id, year};
    m_client->execute(kInsertWs,
                      {workspace.id, workspace.orgId, static_cast<std::int64_t>(workspace.year)});
    // A new year starts from the built-in arrangement, not from the user's saved default, and
    // without a view: the board opens it at a zoom the clerk can read on their own screen,
    // which no stored number can know.
    m_client->execute(kInsertLayout, {workspace.id, writeLayoutText(BoardLayout{defaultBoardNodes(),
                                                                                std::nullopt})});
    return workspace;
}

std::vector<WorkspaceSummary> WorkspaceRepository::listWorkspaces() {
    std::vector<WorkspaceSummary> out;
    for (const SqlRow& row : m_client->select(kListWorkspaces)) {
        out.push_back({asText(row.find("id")), asText(row.find("org_id")),
                       asWholeNumber(row.find("year")), asText(row.find("org_name"))});
    }
    return out;
}

std::vector<int> WorkspaceRepository::listYearsForOrg(const std::string& orgId) {
    std::vector<int> years;
    for (const SqlRow& row : m_client->select(kListYears, {orgId}))
        years.push_back(asWholeNumber(row.find("year")));
    return years;
}

std::vector<OrganizationSummary> WorkspaceRepository::listOrganizations() {
    std::vector<OrganizationSummary> out;
    for (const SqlRow& row : m_client->select(kListOrganizations)) {
        out.push_back({asText(row.find("id")), asText(row.find("name")),
                       asText(row.find("created_at")), asWholeNumber(row.find("ws_count"))});
    }
    return out;
}

Organization WorkspaceRepository::createOrganization(const std::string& name) {
    std::string trimmed(trimUnicode(name));
    if (trimmed.empty())
        trimmed = kUnnamedOrganization;
    if (auto existing = findOrganizationByName(trimmed))
        return *existing;
    Organization organization{makeRowId("org"), trimmed, m_now()};
    insertOrganization(organization);
    return organization;
}

RenameOutcome WorkspaceRepository::renameOrganization(const std::string& orgId,
                                                      const std::string& newName) {
    auto refuse = [](std::string message) {
        RenameOutcome outcome;
        outcome.error = std::move(message);
        return outcome;
    };
    const std::string name(trimUnicode(newName));
    if (name.empty())
        return refuse("请输入单位名称");
    // The check and the change in one transaction: no other write can give a second unit
    // the same name in between.
    return m_client->withTransaction([&]() -> RenameOutcome {
        const auto rows = m_client->select(kSelectOrgById, {orgId});
        if (rows.empty())
            return refuse("未找到该单位");
        if (!m_client->select(kSelectOtherOrgIdByName, {name, orgId}).empty())
            return refuse("单位「" + name + "」已存在");
        m_client->execute(kRenameOrg, {name, orgId});
        RenameOutcome outcome;
        outcome.ok = true;
        outcome.organization = organizationFromRow(rows.front());
        outcome.organization.name = name;
        return outcome;
    });
}

bool WorkspaceRepository::deleteOrganization(const std::string& orgId) {
    if (m_client->select(kSelectOrgIdById, {orgId}).empty())
        return false;
    m_client->withTransaction([this, &orgId] { deleteOrganizationBody(orgId); });
    return true;
}

void WorkspaceRepository::deleteOrganizationBody(const std::string& orgId) {
    // Children before parents: the host's connection enforces foreign keys.
    for (const SqlRow& ws : m_client->select(kSelectWsIdsByOrg, {orgId})) {
        const std::string workspaceId = asText(ws.find("id"));
        for (const SqlRow& emp : m_client->select(kSelectEmployeeIds, {workspaceId}))
            deleteEmployee(asText(emp.find("id")));
        deletePayees(workspaceId);
        m_client->execute(kDeleteLayout, {workspaceId});
        m_client->execute(kDeleteWs, {workspaceId});
    }
    m_client->execute(kDeleteOrg, {orgId});
}

// ---- loading ----------------------------------------------------------------------------

std::optional<WorkspaceSnapshot>
WorkspaceRepository::loadWorkspace(const std::string& workspaceId) {
    const auto wsRows = m_client->select(kSelectWsById, {workspaceId});
    if (wsRows.empty())
        return std::nullopt;
    WorkspaceSnapshot snapshot;
    snapshot.workspace = workspaceFromRow(wsRows.front());

    const auto orgRows = m_client->select(kSelectOrgById, {snapshot.workspace.orgId});
    if (orgRows.empty())
        return std::nullopt;
    snapshot.organization = organizationFromRow(orgRows.front());

    // Row by row: a list of rows would hold every column name again in each of them.
    m_client->selectEach(kSelectEmployees, {workspaceId}, [&snapshot](const SqlRow& row) {
        snapshot.employees.push_back(employeeFromRow(row));
    });

    const std::size_t count = snapshot.employees.size();
    std::vector<YearRecords*> years(count);
    std::unordered_map<std::string_view, std::size_t> indexOf;
    indexOf.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& id = snapshot.employees[i].id;
        YearRecords& year = snapshot.monthlyRecords[id];
        year = emptyYear();
        years[i] = &year;
        indexOf.emplace(id, i);
        snapshot.bonusRecords[id] = 0.0;
    }
    // A year of months is the largest result the program reads; row by row it never
    // exists twice in memory. The rows come employee by employee in roster order, so the
    // last one found and the next are looked at first: a roster of 20,000 otherwise costs a
    // quarter of a million searches.
    // The texts are read beside the loop (MonthTextReader); a month met a second time is
    // read after all others, so the last row stands as it would row by row.
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::uint16_t> monthsSeen(count, 0);
    std::size_t last = kNone;
    MonthTextReader reader(count * kMonthsPerYear);
    // Every row has the statement's columns in its order: found by name once, then by place.
    constexpr std::array<const char*, 7> kMonthColumns{
        "employee_id",  "month",        "salary",     "social_deduct",
        "special_addl", "other_deduct", "detail_json"};
    std::array<std::size_t, kMonthColumns.size()> places{};
    std::size_t shapeSize = kNone;
    m_client->selectEach(kSelectMonthlyOfWorkspace, {workspaceId}, [&](const SqlRow& row) {
        if (row.columns.size() != shapeSize) {
            shapeSize = row.columns.size();
            for (std::size_t c = 0; c < kMonthColumns.size(); ++c) {
                places[c] = kNone;
                for (std::size_t i = 0; i < row.columns.size() && places[c] == kNone; ++i)
                    if (row.columns[i].first == kMonthColumns[c])
                        places[c] = i;
            }
        }
        const auto column = [&](std::size_t c) -> const SqlValue* {
            return places[c] == kNone ? nullptr : &row.columns[places[c]].second;
        };
        const SqlValue* idValue = column(0);
        const std::string* storedId = idValue ? std::get_if<std::string>(idValue) : nullptr;
        const std::string otherId = storedId ? std::string() : asText(idValue);
        const std::string& employeeId = storedId ? *storedId : otherId;
        // Usually the same employee as the row before, or the next one of the roster.
        if (last == kNone || snapshot.employees[last].id != employeeId) {
            if (last != kNone && last + 1 < count &&
                snapshot.employees[last + 1].id == employeeId) {
                ++last;
            } else {
                const auto found = indexOf.find(employeeId);
                last = found == indexOf.end() ? kNone : found->second;
            }
        }
        const double month = asNumber(column(1));
        if (last == kNone || month < 1 || month > kMonthsPerYear || month != std::floor(month))
            return;
        const auto index = static_cast<std::size_t>(month) - 1;
        MonthlyRecord* into = &(*years[last])[index];
        const MonthSummaryColumns columns{asNumber(column(2)), asNumber(column(3)),
                                          asNumber(column(4)), asNumber(column(5))};
        const SqlValue* detail = column(6);
        const std::string* storedText = detail ? std::get_if<std::string>(detail) : nullptr;
        const std::string otherText =
            storedText || detail == nullptr || isNull(*detail) ? std::string() : asText(detail);
        const std::string_view text = storedText ? std::string_view(*storedText) : otherText;
        const auto bit = static_cast<std::uint16_t>(1u << index);
        if (monthsSeen[last] & bit) {
            reader.addAfterAll(into, text, columns);
        } else {
            monthsSeen[last] |= bit;
            reader.add(into, text, columns);
        }
    });
    reader.finish();
    m_client->selectEach(kSelectBonusesOfWorkspace, {workspaceId}, [&](const SqlRow& row) {
        const auto bonus = snapshot.bonusRecords.find(asText(row.find("employee_id")));
        if (bonus != snapshot.bonusRecords.end())
            bonus->second = asNumber(row.find("amount"));
    });

    for (const SqlRow& row : m_client->select(kSelectPayees, {workspaceId}))
        snapshot.payees.push_back(payeeFromRow(row));
    m_client->selectEach(kSelectPaymentsOfWorkspace, {workspaceId}, [&](const SqlRow& row) {
        if (auto payment = paymentFromRow(row))
            snapshot.payments.push_back(std::move(*payment));
    });

    const auto layoutRows = m_client->select(kSelectLayout, {workspaceId});
    snapshot.boardLayout = readStoredLayout(
        layoutRows.empty() ? std::nullopt : asOptionalText(layoutRows.front().find("nodes_json")));
    return snapshot;
}

// ---- per-row writers (inside a caller's transaction) -----------------------------------

void WorkspaceRepository::saveEmployee(const Employee& employee) {
    m_client->execute(
        kUpsertEmployee,
        {employee.id, employee.workspaceId, employee.name, optionalText(employee.hireDate),
         optionalText(employee.leaveDate), static_cast<std::int64_t>(employee.isFirstTime ? 1 : 0),
         static_cast<std::int64_t>(employee.rule60k ? 1 : 0),
         identityText(employee.identity.employeeNumber),
         identityText(employee.identity.documentType),
         identityText(employee.identity.documentNumber),
         identityText(employee.identity.nationality), identityText(employee.identity.gender),
         identityText(employee.identity.birthDate), identityText(employee.identity.mobile),
         identityText(employee.identity.employmentType)});
}

void WorkspaceRepository::keepRosterOrder(const std::string& workspaceId,
                                          const std::vector<std::string>& order) {
    // The stored order is the order of the rows: a row written anew lands at the end. The
    // workspace's own row numbers are dealt out again in the roster's order, so an undone
    // deletion is back in its place after a restart; nothing about a row changes but its
    // number, which nothing refers to.
    std::vector<std::string> stored;
    std::vector<std::int64_t> numbers;
    for (const SqlRow& row : m_client->select(kSelectEmployeeRowOrder, {workspaceId})) {
        stored.push_back(asText(row.find("id")));
        numbers.push_back(asWholeNumber(row.find("row_number")));
    }
    const std::unordered_set<std::string> storedIds(stored.begin(), stored.end());
    std::unordered_set<std::string> placed;
    std::vector<std::string> wanted;
    wanted.reserve(stored.size());
    for (const std::string& id : order)
        if (storedIds.contains(id) && placed.insert(id).second)
            wanted.push_back(id);
    for (const std::string& id : stored) // rows the roster does not know keep the end
        if (placed.insert(id).second)
            wanted.push_back(id);
    if (wanted == stored)
        return;
    m_client->execute(kParkEmployeeRows, {workspaceId});
    for (std::size_t i = 0; i < wanted.size(); ++i)
        m_client->execute(kSetEmployeeRow, {numbers[i], wanted[i]});
}

void WorkspaceRepository::deleteEmployee(const std::string& employeeId) {
    m_client->execute(kDeleteMonthlyOfEmployee, {employeeId});
    m_client->execute(kDeleteBonusOfEmployee, {employeeId});
    m_client->execute(kDeleteEmployee, {employeeId});
}

void WorkspaceRepository::saveMonthly(const std::string& employeeId, const YearRecords& records) {
    const MonthlyRecord empty = emptyMonthlyRecord();
    for (int month = 1; month <= kMonthsPerYear; ++month) {
        const auto index = static_cast<std::size_t>(month - 1);
        const MonthlyRecord& given = index < records.size() ? records[index] : empty;
        // Through the stored form and back: whatever the caller holds (NaN, a negative
        // payslip tax) is written exactly as a later load will read it.
        const MonthlyRecord record = storedMonthlyRecord(given);
        const RecordTotals totals = recordTotals(record);
        m_client->execute(kUpsertMonthly,
                          {employeeId + "_m" + std::to_string(month), employeeId,
                           static_cast<std::int64_t>(month), record.salary, totals.socialDeduct,
                           totals.specialAddl, totals.otherDeduct, monthlyRecordText(record)});
    }
}

void WorkspaceRepository::saveBonus(const std::string& employeeId, double amount) {
    m_client->execute(kUpsertBonus, {employeeId, amount});
}

void WorkspaceRepository::saveLayout(const std::string& workspaceId, const BoardLayout& layout) {
    m_client->execute(kUpsertLayout, {workspaceId, writeLayoutText(layout)});
}

void WorkspaceRepository::deletePayees(const std::string& workspaceId) {
    m_client->execute(kDeletePaymentsOfWorkspace, {workspaceId});
    m_client->execute(kDeletePayeesOfWorkspace, {workspaceId});
}

void WorkspaceRepository::savePayees(const std::string& workspaceId, const PayeeBook& book) {
    deletePayees(workspaceId);
    std::unordered_set<std::string_view> written;
    std::int64_t position = 0;
    for (const Payee& p : book.payees) {
        if (!written.insert(p.id).second)
            continue; // one row per id: a second would fail the whole save
        const EmployeeIdentity& id = p.identity;
        m_client->execute(kInsertPayee,
                          {p.id, workspaceId, position++, p.name, identityText(id.employeeNumber),
                           identityText(id.documentType), identityText(id.documentNumber),
                           identityText(id.nationality), identityText(id.gender),
                           identityText(id.birthDate), identityText(id.mobile),
                           identityText(id.employmentType),
                           static_cast<std::int64_t>(p.intern ? 1 : 0), optionalText(p.internStart),
                           optionalText(p.internEnd)});
    }
    std::unordered_set<std::string_view> paymentIds;
    position = 0;
    for (const PayeePayment& p : book.payments) {
        // A payment without its payee has nobody to be withheld for; the store never keeps
        // one, and the foreign key would refuse it.
        if (!written.contains(p.payeeId) || !paymentIds.insert(p.id).second)
            continue;
        m_client->execute(kInsertPayment,
                          {p.id, p.payeeId, position++, p.date,
                           std::string(nonWageCategoryKey(p.category)), p.project, p.income,
                           p.freeIncome, p.donation, p.taxReduction, p.note});
    }
}

void WorkspaceRepository::upsertOrganization(const Organization& organization) {
    m_client->execute(kUpsertOrg, {organization.id, organization.name, organization.createdAt});
}

void WorkspaceRepository::upsertWorkspace(const Workspace& workspace) {
    m_client->execute(kUpsertWs,
                      {workspace.id, workspace.orgId, static_cast<std::int64_t>(workspace.year)});
}

// ---- transactional saves ----------------------------------------------------------------

void WorkspaceRepository::saveIncremental(const IncrementalSave& changes) {
    m_client->withTransaction([this, &changes] {
        upsertOrganization(changes.organization);
        upsertWorkspace(changes.workspace);
        for (const std::string& id : changes.removedIds)
            deleteEmployee(id);
        bool written = false;
        for (const Employee& employee : changes.dirtyEmployees) {
            written = written || m_client->select(kSelectEmployeeExists, {employee.id}).empty();
            saveEmployee(employee);
            const auto records = changes.monthlyRecords.find(employee.id);
            saveMonthly(employee.id,
                        records != changes.monthlyRecords.end() ? records->second : emptyYear());
            const auto bonus = changes.bonusRecords.find(employee.id);
            saveBonus(employee.id, bonus != changes.bonusRecords.end() ? bonus->second : 0.0);
        }
        if (written && !changes.rosterOrder.empty())
            keepRosterOrder(changes.workspace.id, changes.rosterOrder);
        if (changes.boardLayout)
            saveLayout(changes.workspace.id, *changes.boardLayout);
        if (changes.payees)
            savePayees(changes.workspace.id, *changes.payees);
    });
}

void WorkspaceRepository::saveSnapshot(const WorkspaceSnapshot& snapshot) {
    m_client->withTransaction([this, &snapshot] { saveSnapshotBody(snapshot); });
}

void WorkspaceRepository::saveSnapshotBody(const WorkspaceSnapshot& snapshot) {
    upsertOrganization(snapshot.organization);
    upsertWorkspace(snapshot.workspace);

    // Read inside the transaction, so a retried attempt acts on what is stored right now.
    std::unordered_set<std::string_view> kept;
    kept.reserve(snapshot.employees.size());
    for (const Employee& e : snapshot.employees)
        kept.insert(e.id);
    for (const SqlRow& row : m_client->select(kSelectEmployeeIds, {snapshot.workspace.id})) {
        const std::string id = asText(row.find("id"));
        if (!kept.contains(id))
            deleteEmployee(id);
    }

    for (const Employee& employee : snapshot.employees) {
        saveEmployee(employee);
        const auto records = snapshot.monthlyRecords.find(employee.id);
        saveMonthly(employee.id,
                    records != snapshot.monthlyRecords.end() ? records->second : emptyYear());
        const auto bonus = snapshot.bonusRecords.find(employee.id);
        saveBonus(employee.id, bonus != snapshot.bonusRecords.end() ? bonus->second : 0.0);
    }
    saveLayout(snapshot.workspace.id, snapshot.boardLayout);
    savePayees(snapshot.workspace.id, PayeeBook{snapshot.payees, snapshot.payments});
}

void WorkspaceRepository::replaceAllSnapshots(const std::vector<WorkspaceSnapshot>& snapshots) {
    m_client->withTransaction([this, &snapshots] {
        for (const OrganizationSummary& organization : listOrganizations())
            deleteOrganizationBody(organization.id);
        for (const WorkspaceSnapshot& snapshot : snapshots)
            saveSnapshotBody(snapshot);
    });
}

// ---- writability ------------------------------------------------------------------------

WritableCheck WorkspaceRepository::checkWritable() {
    WritableCheck check;
    try {
        m_client->probeWrite();
        check.writable = true;
    } catch (...) {
        StorageFailure failure = describeStorageFailure(std::current_exception());
        check.reason = std::move(failure.reason);
        check.detail = std::move(failure.detail);
    }
    return check;
}

// ---- next tax year ----------------------------------------------------------------------

RolloverOutcome WorkspaceRepository::createNextYearWithInherit(const Organization& organization,
                                                               int sourceYear) {
    auto refuse = [](std::string message) {
        RolloverOutcome outcome;
        outcome.error = std::move(message);
        return outcome;
    };

    const std::vector<int> years = listYearsForOrg(organization.id);
    if (years.empty())
        return refuse("该单位尚无年度工作区，无法结转");
    if (sourceYear != years.front())
        return refuse("仅可基于最新年度 " + std::to_string(years.front()) + " 年新建下一年度");
    const auto wsRows = m_client->select(kSelectWsIdByOrgYear,
                                         {organization.id, static_cast<std::int64_t>(sourceYear)});
    if (wsRows.empty())
        return refuse("未找到 " + std::to_string(sourceYear) + " 年工作区");
    const std::optional<WorkspaceSnapshot> source =
        loadWorkspace(asText(wsRows.front().find("id")));
    if (!source)
        return refuse("无法加载 " + std::to_string(sourceYear) + " 年数据");

    RolloverInput input;
    input.sourceYear = sourceYear;
    input.nextYear = sourceYear + 1;
    input.organization = organization;
    input.nextWorkspaceId = makeRowId("ws");
    input.employees = source->employees;
    input.monthlyRecords = source->monthlyRecords;
    input.bonusRecords = source->bonusRecords;
    input.boardLayout = source->boardLayout;
    input.newEmployeeId = [] { return makeRowId("emp"); };
    input.payees = source->payees;
    input.newPayeeId = [] { return makeRowId("payee"); };
    const RolloverResult result = buildRolloverSnapshot(input);

    saveSnapshot(result.snapshot);

    RolloverOutcome outcome;
    outcome.ok = true;
    outcome.workspace = result.snapshot.workspace;
    outcome.inheritedEmployeeCount = result.inheritedEmployeeCount;
    outcome.skippedEmployeeCount = result.skippedEmployeeCount;
    outcome.inheritedPayeeCount = result.inheritedPayeeCount;
    outcome.nextYear = input.nextYear;
    return outcome;
}

} // namespace qv
