#include "host/host_error.h"
#include "host/sql_bridge.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qv {
namespace {

const std::string kUrl(kReleaseDatabaseUrl);

std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const HostError& error) {
        return error.what();
    }
    return "<no failure>";
}

int databaseCodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const DatabaseError& error) {
        return error.code();
    }
    return 0;
}

std::int64_t countOf(SqlBridge& bridge, const std::string& table) {
    const auto rows = bridge.select(kUrl, "SELECT count(*) AS n FROM " + table);
    return std::get<std::int64_t>(*rows.at(0).find("n"));
}

class SqlBridgeTest : public ::testing::Test {
protected:
    QString configDir() const { return m_tmp.filePath(QStringLiteral("config")); }

    QTemporaryDir m_tmp;
};

TEST_F(SqlBridgeTest, ValuesCrossAsTheirStorageClass) {
    SqlBridge bridge(configDir());
    bridge.load(kUrl);
    struct Case {
        const char* name;
        SqlValue bound;
        const char* storageClass;
    };
    const Case cases[] = {
        {"null", nullptr, "null"},
        {"integer", std::int64_t{9007199254740993}, "integer"},
        {"fraction", 2.5, "real"},
        {"whole number outside an INTEGER column stays a number", 8000.0, "real"},
        {"text", std::string("张三 it's ? -- x'); DROP TABLE employees; --"), "text"},
        {"bytes", SqlBlob{{0, 255, 7}}, "blob"},
        {"no bytes is still a blob, not NULL", SqlBlob{}, "blob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = bridge.select(kUrl, "SELECT $1 AS v, typeof($1) AS t", {c.bound});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(*rows[0].find("v"), c.bound);
        EXPECT_EQ(*rows[0].find("t"), SqlValue(std::string(c.storageClass)));
    }
    EXPECT_EQ(countOf(bridge, "employees"), 0) << "the table survived the text above";
}

TEST_F(SqlBridgeTest, ParametersAreTakenByTheirNumber) {
    SqlBridge bridge(configDir());
    bridge.load(kUrl);

    const auto numbered = bridge.select(kUrl, "SELECT $2 AS second, $1 AS first, $2 AS again",
                                        {std::string("a"), std::string("b")});
    EXPECT_EQ(numbered.at(0).columns,
              (std::vector<std::pair<std::string, SqlValue>>{{"second", std::string("b")},
                                                             {"first", std::string("a")},
                                                             {"again", std::string("b")}}));

    const auto plain =
        bridge.select(kUrl, "SELECT ? AS x, ? AS y", {std::int64_t{1}, std::int64_t{2}});
    EXPECT_EQ(*plain.at(0).find("y"), SqlValue(std::int64_t{2}));

    EXPECT_EQ(failureOf([&] { bridge.select(kUrl, "SELECT $1, $2", {std::int64_t{1}}); }),
              "statement parameter $2 has no value (1 given)");
}

TEST_F(SqlBridgeTest, RowsKeepColumnOrderAndLaterDuplicateWins) {
    SqlBridge bridge(configDir());
    bridge.load(kUrl);
    const auto rows = bridge.select(kUrl, "SELECT 1 AS b, 2 AS a, 3 AS b UNION ALL SELECT 4, 5, 6");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].columns, (std::vector<std::pair<std::string, SqlValue>>{
                                   {"b", std::int64_t{3}}, {"a", std::int64_t{2}}}));
    EXPECT_EQ(*rows[1].find("a"), SqlValue(std::int64_t{5}));
    EXPECT_EQ(rows[1].find("missing"), nullptr);
}

TEST_F(SqlBridgeTest, RowByRowReadingGivesExactlyWhatSelectGives) {
    SqlBridge bridge(configDir());
    bridge.load(kUrl);
    const std::string longText(300, 'x');
    const char* const statements[] = {
        // One column changes its kind from row to row, a long text followed by shorter ones
        // must not keep its tail, and a later duplicate column still wins.
        ("SELECT 1 AS k, $1 AS v, 7 AS k UNION ALL SELECT 2, 'short', 8 UNION ALL SELECT 3, NULL, "
         "9 "
         "UNION ALL SELECT 4, 42, 10 UNION ALL SELECT 5, x'00ff', 11 UNION ALL SELECT 6, '', 12"),
        // Several statements in one text, each with columns of its own.
        "SELECT 'a' AS first, 1 AS n; SELECT 2.5 AS other, 'b' AS more",
        "SELECT 1 AS never WHERE 0",
    };
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        const SqlParams params = std::string(sql).find("$1") != std::string::npos
                                     ? SqlParams{SqlValue(longText)}
                                     : SqlParams{};
        std::vector<SqlRow> seen;
        bridge.selectEach(kUrl, sql, params, [&](const SqlRow& row) { seen.push_back(row); });
        EXPECT_EQ(seen, bridge.select(kUrl, sql, params));
    }
}

TEST_F(SqlBridgeTest, ExecuteReportsChangedRowsAndLastRowId) {
    SqlBridge bridge(configDir());
    bridge.load(kUrl);
    const std::string insert =
        "INSERT INTO organizations (id, name, created_at) VALUES ($1, $2, '2025-01-01')";

    bridge.execute(kUrl, insert, {std::string("org_a"), std::string("甲")});
    const ExecuteResult second =
        bridge.execute(kUrl, insert, {std::string("org_b"), std::string("乙")});
    EXPECT_EQ(second.rowsAffected, 1u);
    EXPECT_EQ(second.lastInsertId, 2);

    EXPECT_EQ(bridge.execute(kUrl, "UPDATE organizations SET name = $1", {std::string("丙")})
                  .rowsAffected,
              2u);
    EXPECT_EQ(bridge.execute(kUrl, "SELECT * FROM organizations").rowsAffected, 0u);
}

// The schema's constraints, as the repository meets them through the bridge.
TEST_F(SqlBridgeTest, SchemaConstraintsHoldOnTheHostConnection) {
    SqlBridge bridge(configDir());
    bridge.load(kUrl);
    bridge.execute(kUrl,
                   "INSERT INTO organizations (id, name, created_at) VALUES ('o1', '单位', 't')");
    bridge.execute(kUrl, "INSERT INTO workspaces (id, org_id, year) VALUES ('w1', 'o1', $1)",
                   {2025.0});
    bridge.execute(kUrl,
                   "INSERT INTO employees (id, workspace_id, name) VALUES ('e1', 'w1', '张三')");
    bridge.execute(
        kUrl,
        "INSERT INTO monthly_records (id, employee_id, month, salary) VALUES ($1, $2, $3, $4)",
        {std::string("e1_m3"), std::string("e1"), 3.0, 8000.0});

    struct Refused {
        const char* name;
        std::string sql;
        SqlParams params;
        int code;
    };
    const Refused refused[] = {
        {"month outside 1..12",
         "INSERT INTO monthly_records (id, employee_id, month) VALUES ('e1_m13', 'e1', $1)",
         {13.0},
         SQLITE_CONSTRAINT_CHECK},
        {"same employee and month twice",
         "INSERT INTO monthly_records (id, employee_id, month) VALUES ('dup', 'e1', 3)",
         {},
         SQLITE_CONSTRAINT_UNIQUE},
        {"same unit and year twice",
         "INSERT INTO workspaces (id, org_id, year) VALUES ('w2', 'o1', 2025)",
         {},
         SQLITE_CONSTRAINT_UNIQUE},
        {"employee of an unknown workspace",
         "INSERT INTO employees (id, workspace_id, name) VALUES ('e2', 'nowhere', 'x')",
         {},
         SQLITE_CONSTRAINT_FOREIGNKEY},
        {"unit that still has years",
         "DELETE FROM organizations WHERE id = 'o1'",
         {},
         SQLITE_CONSTRAINT_FOREIGNKEY},
        {"layout without nodes",
         "INSERT INTO board_layouts (workspace_id) VALUES ('w1')",
         {},
         SQLITE_CONSTRAINT_NOTNULL},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(databaseCodeOf([&] { bridge.execute(kUrl, r.sql, r.params); }), r.code);
    }

    struct Stored {
        const char* name;
        std::string sql;
        SqlValue expected;
    };
    const Stored stored[] = {
        {"a whole number bound into an INTEGER column is an integer",
         "SELECT typeof(month) || ':' || month AS v FROM monthly_records",
         std::string("integer:3")},
        {"salary stored as 8000 reads back as the number 8000",
         "SELECT salary AS v FROM monthly_records", 8000.0},
        {"unset hire date reads back as null", "SELECT hire_date AS v FROM employees", nullptr},
        {"first-time flag defaults to 0", "SELECT is_first_time AS v FROM employees",
         std::int64_t{0}},
        {"unset summary columns default to 0", "SELECT other_deduct AS v FROM monthly_records",
         0.0},
    };
    for (const Stored& s : stored) {
        SCOPED_TRACE(s.name);
        const auto rows = bridge.select(kUrl, s.sql);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(*rows[0].find("v"), s.expected);
    }
}

TEST_F(SqlBridgeTest, EngineFailuresReadWithCodeAndMessage) {
    SqlBridge bridge(configDir());
    bridge.load(kUrl);
    EXPECT_EQ(failureOf([&] { bridge.execute(kUrl, "SELEC 1"); }),
              "error returned from database: (code: 1) near \"SELEC\": syntax error");

    // A second connection holding the write lock: the busy failure the save path retries on.
    SqlBridge other(configDir());
    other.load(kUrl);
    other.execute(kUrl, "BEGIN IMMEDIATE");
    bridge.prepareSqliteConnection(kUrl);
    bridge.execute(kUrl, "PRAGMA busy_timeout = 0");
    EXPECT_EQ(failureOf([&] { bridge.execute(kUrl, "BEGIN IMMEDIATE"); }),
              "error returned from database: (code: 5) database is locked");
    other.execute(kUrl, "ROLLBACK");
}

TEST_F(SqlBridgeTest, PreparationRefusesForeignAndUnloadedDatabases) {
    struct Case {
        const char* name;
        std::function<void(SqlBridge&)> setUp;
        std::string url;
        std::string expected;
    };
    const Case cases[] = {
        {"a loaded database of another name", [](SqlBridge& b) { b.load("sqlite:other.db"); },
         "sqlite:other.db", "不支持的数据库"},
        {"release database before load", [](SqlBridge&) {}, kUrl, "数据库尚未打开"},
        {"development database before load", [](SqlBridge&) {}, std::string(kDevDatabaseUrl),
         "数据库尚未打开"},
        {"release database after close",
         [](SqlBridge& b) {
             b.load(kUrl);
             b.close(kUrl);
         },
         kUrl, "数据库尚未打开"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SqlBridge bridge(configDir());
        c.setUp(bridge);
        EXPECT_EQ(failureOf([&] { bridge.prepareSqliteConnection(c.url); }), c.expected);
    }
}

TEST_F(SqlBridgeTest, PreparedConnectionCarriesTransactionsAcrossCalls) {
    SqlBridge bridge(configDir());
    bridge.load(kUrl);
    bridge.prepareSqliteConnection(kUrl);
    const std::string insert =
        "INSERT INTO organizations (id, name, created_at) VALUES ($1, '单位', 't')";

    bridge.execute(kUrl, "BEGIN IMMEDIATE");
    bridge.execute(kUrl, insert, {std::string("org_rolled_back")});
    bridge.execute(kUrl, "ROLLBACK");
    EXPECT_EQ(countOf(bridge, "organizations"), 0);

    SqlBridge observer(configDir());
    observer.load(kUrl);
    bridge.execute(kUrl, "BEGIN IMMEDIATE");
    bridge.execute(kUrl, insert, {std::string("org_kept")});
    EXPECT_EQ(countOf(observer, "organizations"), 0) << "visible before COMMIT";
    bridge.execute(kUrl, "COMMIT");
    EXPECT_EQ(countOf(observer, "organizations"), 1);
}

TEST_F(SqlBridgeTest, SettingsMadeAfterPreparationStayInEffect) {
    SqlBridge bridge(configDir());
    bridge.load(kUrl);
    bridge.prepareSqliteConnection(kUrl);
    bridge.execute(kUrl, "PRAGMA busy_timeout = 8000");
    bridge.execute(kUrl, "PRAGMA journal_mode = WAL");

    // Loading again must not swap the prepared connection for a fresh one.
    EXPECT_EQ(bridge.load(kUrl), kUrl);

    EXPECT_EQ(bridge.select(kUrl, "PRAGMA busy_timeout").at(0).columns.at(0).second,
              SqlValue(std::int64_t{8000}));
    EXPECT_EQ(bridge.select(kUrl, "PRAGMA journal_mode").at(0).columns.at(0).second,
              SqlValue(std::string("wal")));
    EXPECT_EQ(bridge.select(kUrl, "PRAGMA foreign_keys").at(0).columns.at(0).second,
              SqlValue(std::int64_t{1}));
}

TEST_F(SqlBridgeTest, OperationsOnUnopenedDatabasesFailByName) {
    SqlBridge bridge(configDir());
    EXPECT_EQ(failureOf([&] { bridge.execute(kUrl, "SELECT 1"); }),
              "database sqlite:quorvane.db not loaded");
    EXPECT_EQ(failureOf([&] { bridge.load("quorvane.db"); }), "invalid database URL: quorvane.db");

    bridge.load(kUrl);
    EXPECT_TRUE(bridge.close(kUrl));
    EXPECT_FALSE(bridge.isLoaded(kUrl));
    EXPECT_EQ(failureOf([&] { bridge.select(kUrl, "SELECT 1"); }),
              "database sqlite:quorvane.db not loaded");
    EXPECT_EQ(failureOf([&] { bridge.close(kUrl); }), "database sqlite:quorvane.db not loaded");
}

TEST_F(SqlBridgeTest, UnusableStorageFailsTheLoadAndLeavesFilesAlone) {
    const QString blocker = m_tmp.filePath(QStringLiteral("blocker"));
    const QString damagedDir = m_tmp.filePath(QStringLiteral("damaged"));
    const QString damagedFile = QDir(damagedDir).filePath(QStringLiteral("quorvane.db"));
    const QByteArray garbage(4096, 'x');
    ASSERT_TRUE(QDir().mkpath(damagedDir));
    for (const auto& [path, bytes] :
         {std::pair{blocker, QByteArray()}, std::pair{damagedFile, garbage}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    struct Case {
        const char* name;
        QString dir;
        std::string expected;
    };
    const Case cases[] = {
        {"directory below a regular file", QDir(blocker).filePath(QStringLiteral("sub")),
         "无法创建配置目录: Not a directory"},
        {"file that is not a database", damagedDir,
         "error returned from database: (code: 26) file is not a database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SqlBridge bridge(c.dir);
        EXPECT_EQ(failureOf([&] { bridge.load(kUrl); }), c.expected);
        EXPECT_FALSE(bridge.isLoaded(kUrl));
    }
    QFile damaged(damagedFile);
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(damaged.readAll(), garbage);
}

} // namespace
} // namespace qv
