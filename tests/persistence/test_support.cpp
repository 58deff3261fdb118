/*
 * Provides a database opened through the program's own client, a second raw SQLite connection to
 * look at or disturb the same file, and richly filled snapshots. The raw connection bypasses the
 * repository, so tests can compare what is really stored. SQLite errors from opening, exec and
 * preparing a query become exceptions carrying the engine's text.
 */
#include "test_support.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <QFile>

#include <stdexcept>

namespace qv::test {

HostDatabase::HostDatabase()
    : bridge(std::make_shared<SqlBridge>(dir.path())), client(HostSqlClient::open(bridge)),
      repo(WorkspaceRepository::createWithClient(client)) {}

QString HostDatabase::path() const {
    return bridge->databasePath(databaseUrl());
}

RawConnection::RawConnection(const QString& path) {
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(m_db));
    // Lets a statement wait up to two seconds for a lock held by another connection before it
    // fails.
    sqlite3_busy_timeout(m_db, 2000);
}

RawConnection::~RawConnection() {
    sqlite3_close_v2(m_db);
}

// Runs several statements separated by semicolons and stops at the first that fails. Any before it
// keep their effect unless a transaction covers them.
void RawConnection::exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // Copied before the free, because SQLite allocated the message and it is gone afterwards.
        std::string text = message != nullptr ? message : "";
        sqlite3_free(message);
        throw std::runtime_error(text);
    }
}

// Turns each row into one string with columns joined by '|', so a row of 1 and a null reads
// "1|NULL". Only the first statement in the text is run.
std::vector<std::string> RawConnection::rows(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(m_db));
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::string line;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            if (c > 0)
                line += '|';
            const auto* text = sqlite3_column_text(statement, c);
            line += text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
        }
        out.push_back(line);
    }
    sqlite3_finalize(statement);
    return out;
}

long long RawConnection::count(const std::string& table) {
    // COUNT(*) without grouping yields exactly one row, even for an empty table, so front() is
    // valid. The table name is pasted into the SQL as it stands.
    return std::stoll(rows("SELECT COUNT(*) FROM " + table).front());
}

std::vector<std::string> dumpAllTables(RawConnection& connection) {
    std::vector<std::string> out;
    // The leading letter tells which table a line came from, and the fixed order makes two dumps
    // comparable line by line.
    for (const char* query :
         {"SELECT 'o', * FROM organizations ORDER BY id",
          "SELECT 'w', * FROM workspaces ORDER BY id", "SELECT 'e', * FROM employees ORDER BY id",
          "SELECT 'm', * FROM monthly_records ORDER BY id",
          "SELECT 'b', * FROM bonuses ORDER BY employee_id",
          "SELECT 'l', * FROM board_layouts ORDER BY workspace_id"}) {
        auto rows = connection.rows(query);
        out.insert(out.end(), rows.begin(), rows.end());
    }
    return out;
}

QByteArray databaseImage(const std::string& sql) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("image.db"));
    {
        RawConnection connection(file);
        connection.exec(sql);
    }
    // The connection is closed by now, so the file is read with no writer on it.
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the image file");
    return in.readAll();
}

MonthlyRecord sampleRecord(double salary) {
    MonthlyRecord r;
    r.salary = salary;
    r.freeIncome = 100;
    r.social = {800, 200, 20.5, 1200};
    r.specialAddl.childEducation = 2000;
    r.specialAddl.elderlySupport = 1500;
    r.specialAddl.personalPension = 100;
    r.other.enterpriseAnnuity = 300;
    r.other.lawyerFees = 12.34;
    r.donation = 50;
    r.taxReduction = 7;
    r.treatyReduction = 3;
    r.payrollTaxWithheld = 123.45;
    return r;
}

Employee addEmployee(WorkspaceSnapshot& snapshot, const std::string& id, const std::string& name,
                     double salary) {
    Employee e{id, snapshot.workspace.id, name, std::string("2020-03-01"), std::nullopt, false};
    snapshot.employees.push_back(e);
    YearRecords year = emptyYear();
    // Each month gets its own salary, 8000 to 8011 for a base of 8000, so months stored in the
    // wrong order show up in a comparison.
    for (int m = 0; m < kMonthsPerYear; ++m)
        year[static_cast<std::size_t>(m)] = sampleRecord(salary + m);
    year[5].payrollTaxWithheld = std::nullopt; // one month not entered
    snapshot.monthlyRecords[id] = year;
    // The half keeps the bonus from being a whole number: 8000 gives 16000.5.
    snapshot.bonusRecords[id] = salary * 2 + 0.5;
    return e;
}

WorkspaceSnapshot makeSnapshot(const std::string& orgId, const std::string& orgName,
                               const std::string& workspaceId, int year, int employees) {
    WorkspaceSnapshot s;
    s.organization = {orgId, orgName, "2025-01-31T08:15:30.123Z"};
    // Must be set before the loop, since addEmployee copies the workspace id from the snapshot.
    // With three employees the salaries start at 8000, 8100 and 8200.
    s.workspace = {workspaceId, orgId, year};
    for (int i = 0; i < employees; ++i)
        addEmployee(s, workspaceId + "_emp" + std::to_string(i), "员工" + std::to_string(i),
                    8000 + 100 * i);
    s.boardLayout = builtInDefaultLayout();
    return s;
}

} // namespace qv::test
