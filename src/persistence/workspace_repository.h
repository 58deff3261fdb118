#pragma once

#include "domain/workspace.h"
#include "persistence/sql_client.h"

#include <QByteArray>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv {

class SqlBridge;

struct WorkspaceSummary {
    std::string id;
    std::string orgId;
    int year = 0;
    std::string orgName;
    bool operator==(const WorkspaceSummary&) const = default;
};

struct OrganizationSummary {
    std::string id;
    std::string name;
    std::string createdAt;
    int workspaceCount = 0;
    bool operator==(const OrganizationSummary&) const = default;
};

struct OrgAndWorkspace {
    Organization organization;
    Workspace workspace;
};

// What the save pipeline hands over: the employees it saw change since the last save.
struct IncrementalSave {
    Organization organization;
    Workspace workspace;
    std::vector<Employee> dirtyEmployees;
    // At least the entries of dirtyEmployees; a missing entry saves an empty year / 0.
    std::map<std::string, YearRecords> monthlyRecords;
    std::map<std::string, double> bonusRecords;
    std::vector<std::string> removedIds;
    std::optional<BoardLayout> boardLayout;
    // The workspace's payees and payments as a whole; null: unchanged.
    std::shared_ptr<const PayeeBook> payees;
    // The roster's order of every employee id (empty: not known). An employee written anew
    // (a deletion undone) takes its place in it rather than the end.
    std::vector<std::string> rosterOrder;
};

// Creating the next tax year either succeeds with its counts or is refused with a text
// for the user; a refusal writes nothing.
struct RolloverOutcome {
    bool ok = false;
    Workspace workspace;
    int inheritedEmployeeCount = 0;
    int skippedEmployeeCount = 0;
    int inheritedPayeeCount = 0;
    int nextYear = 0;
    std::string error;
};

// Whether the data can be saved, asked once at start-up so that a read-only file or folder
// is reported before the user types anything rather than at the first save.
struct WritableCheck {
    bool writable = false;
    // When not writable: the Chinese reason and the engine's text (describeStorageFailure).
    std::string reason;
    std::string detail;
};

// Renaming a unit either succeeds or is refused with a text for the user; a refusal writes
// nothing.
struct RenameOutcome {
    bool ok = false;
    // The unit as stored after the rename.
    Organization organization;
    std::string error;
};

// The only reader and writer of application data. Every operation is synchronous and runs
// on the storage thread; failures are the client's exceptions, unchanged. Operations named
// "…Body" and the per-row savers issue plain statements for a transaction opened by one of
// the transactional operations here; they must not be called on their own outside one.
class WorkspaceRepository {
public:
    static std::unique_ptr<WorkspaceRepository> createWithClient(std::shared_ptr<SqlClient> client);
    // Over an in-memory copy of a database image (the one-time import of old data).
    static std::unique_ptr<WorkspaceRepository> createFromBytes(const QByteArray& image);
    // Over the host's database file, opened as the host client does it.
    static std::unique_ptr<WorkspaceRepository> openHost(std::shared_ptr<SqlBridge> bridge,
                                                         const std::string& url = databaseUrl());

    SqlClient& client() const noexcept { return *m_client; }

    // Time stamps for new units; tests pin it. Default: now, ISO 8601 UTC with milliseconds.
    void setClock(std::function<std::string()> now);

    OrgAndWorkspace ensureOrgAndWorkspace(const std::string& name, int year);
    Workspace ensureWorkspaceForOrg(const Organization& organization, int year);
    std::vector<WorkspaceSummary> listWorkspaces();
    std::vector<int> listYearsForOrg(const std::string& orgId);
    std::vector<OrganizationSummary> listOrganizations();
    Organization createOrganization(const std::string& name);
    // Gives a unit a new name, saved at once in one transaction. The name is trimmed of
    // white space (the ideographic space included). Refused, writing nothing, when the
    // trimmed name is empty ("请输入单位名称"), when another unit already has exactly that
    // name ("单位「{name}」已存在") or when the unit does not exist ("未找到该单位").
    RenameOutcome renameOrganization(const std::string& orgId, const std::string& newName);
    bool deleteOrganization(const std::string& orgId);
    void deleteOrganizationBody(const std::string& orgId);
    std::optional<WorkspaceSnapshot> loadWorkspace(const std::string& workspaceId);

    void saveEmployee(const Employee& employee);
    void keepRosterOrder(const std::string& workspaceId, const std::vector<std::string>& order);
    void deleteEmployee(const std::string& employeeId);
    void saveMonthly(const std::string& employeeId, const YearRecords& records);
    void saveBonus(const std::string& employeeId, double amount);
    void saveLayout(const std::string& workspaceId, const BoardLayout& layout);
    // Replaces the workspace's payees and payments with the book's, in its order. A payment
    // whose payee is not in the book is not written.
    void savePayees(const std::string& workspaceId, const PayeeBook& book);
    void deletePayees(const std::string& workspaceId);

    void saveIncremental(const IncrementalSave& changes);
    void saveSnapshot(const WorkspaceSnapshot& snapshot);
    void saveSnapshotBody(const WorkspaceSnapshot& snapshot);
    // All units replaced by `snapshots` in one transaction: everything or nothing changes.
    void replaceAllSnapshots(const std::vector<WorkspaceSnapshot>& snapshots);
    RolloverOutcome createNextYearWithInherit(const Organization& organization, int sourceYear);

    // A write that is rolled back at once (SqlClient::probeWrite). Never fails: every
    // failure is the answer "not writable" with its reason. Waits at most the connection's
    // busy time-out when another program holds the lock.
    WritableCheck checkWritable();

private:
    explicit WorkspaceRepository(std::shared_ptr<SqlClient> client);

    void upsertOrganization(const Organization& organization);
    void upsertWorkspace(const Workspace& workspace);
    void insertOrganization(const Organization& organization);
    std::optional<Organization> findOrganizationByName(const std::string& name);

    std::shared_ptr<SqlClient> m_client;
    std::function<std::string()> m_now;
};

// "2025-01-31T08:15:30.123Z" for the current moment.
std::string currentIsoTimestamp();

} // namespace qv
