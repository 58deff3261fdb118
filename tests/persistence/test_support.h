#pragma once

#include "host/sql_bridge.h"
#include "persistence/host_sql_client.h"
#include "persistence/workspace_repository.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace qv::test {

// A real database file in a fresh temporary configuration directory, opened the way the
// program opens it (bridge, preparation, PRAGMAs), with a repository on top.
struct HostDatabase {
    HostDatabase();

    QString path() const;

    QTemporaryDir dir;
    std::shared_ptr<SqlBridge> bridge;
    std::shared_ptr<HostSqlClient> client;
    std::unique_ptr<WorkspaceRepository> repo;
};

// A second, independent connection to a database file, for contention and for looking at
// what is really stored without going through the code under test.
class RawConnection {
public:
    explicit RawConnection(const QString& path);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    void exec(const std::string& sql);
    // Every row of `sql` as "a|b|c" texts (NULL as "NULL").
    std::vector<std::string> rows(const std::string& sql);
    long long count(const std::string& table);

private:
    sqlite3* m_db = nullptr;
};

// Every row of the six tables, in a fixed order: equal dumps mean equal data.
std::vector<std::string> dumpAllTables(RawConnection& connection);

// The bytes of a database file built by running `sql` on a fresh file.
QByteArray databaseImage(const std::string& sql);

// A record with every group touched, so that a field lost anywhere shows.
MonthlyRecord sampleRecord(double salary);

// An employee of `workspaceId` with twelve sample months and a bonus, added to `snapshot`.
Employee addEmployee(WorkspaceSnapshot& snapshot, const std::string& id, const std::string& name,
                     double salary);

// A snapshot of a new unit and year with `employees` employees, not yet stored.
WorkspaceSnapshot makeSnapshot(const std::string& orgId, const std::string& orgName,
                               const std::string& workspaceId, int year, int employees);

} // namespace qv::test
