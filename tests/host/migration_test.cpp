#include "host/host_error.h"
#include "host/schema.h"
#include "host/sql_bridge.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qv {
namespace {

const std::string kUrl(kReleaseDatabaseUrl);
const std::string kBookkeeping = "_quorvane_migrations";

std::vector<std::string> tableNames(SqlBridge& bridge, const std::string& url) {
    std::vector<std::string> names;
    for (const SqlRow& row :
         bridge.select(url, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))
        names.push_back(std::get<std::string>(*row.find("name")));
    return names;
}

std::vector<SqlRow> bookkeeping(SqlBridge& bridge, const std::string& url) {
    return bridge.select(url, "SELECT version, description, installed_on, success, checksum, "
                              "execution_time FROM " +
                                  kBookkeeping + " ORDER BY version");
}

std::vector<std::int64_t> versions(SqlBridge& bridge, const std::string& url) {
    std::vector<std::int64_t> result;
    for (const SqlRow& row : bookkeeping(bridge, url))
        result.push_back(std::get<std::int64_t>(*row.find("version")));
    return result;
}

SqlBlob sha384(std::string_view text) {
    const QByteArray digest =
        QCryptographicHash::hash(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())),
                                 QCryptographicHash::Sha384);
    return SqlBlob{{digest.begin(), digest.end()}};
}

class MigrationTest : public ::testing::Test {
protected:
    QString configDir() const { return m_tmp.filePath(QStringLiteral("config/app")); }

    // A database as the program leaves it after its first start.
    void createReleaseDatabase() {
        SqlBridge bridge(configDir());
        bridge.load(kUrl);
    }

    // Opens the file without migrating, to look at or tamper with what is on disk.
    std::unique_ptr<SqlBridge> rawBridge() {
        auto bridge = std::make_unique<SqlBridge>(configDir(),
                                                  std::map<std::string, std::vector<Migration>>{});
        bridge->load(kUrl);
        return bridge;
    }

    QTemporaryDir m_tmp;
};

TEST_F(MigrationTest, FirstLoadCreatesDirectoryFileTablesAndOneBookkeepingRow) {
    ASSERT_FALSE(QFileInfo::exists(configDir()));
    SqlBridge bridge(configDir());

    EXPECT_EQ(bridge.load(kUrl), kUrl);

    EXPECT_TRUE(QFileInfo(QDir(configDir()).filePath(QStringLiteral("quorvane.db"))).isFile());
    EXPECT_EQ(tableNames(bridge, kUrl),
              (std::vector<std::string>{kBookkeeping, "board_layouts", "bonuses", "employees",
                                        "monthly_records", "organizations", "workspaces"}));
    const std::vector<SqlRow> rows = bookkeeping(bridge, kUrl);
    ASSERT_EQ(rows.size(), 1u);
    const SqlRow& row = rows.front();
    EXPECT_EQ(*row.find("version"), SqlValue(std::int64_t{1}));
    EXPECT_EQ(*row.find("description"), SqlValue(std::string("create_initial_tables")));
    EXPECT_EQ(*row.find("success"), SqlValue(std::int64_t{1}));
    EXPECT_EQ(*row.find("checksum"), SqlValue(sha384(initialSchemaSql())));
    EXPECT_FALSE(isNull(*row.find("installed_on")));
    // -1 would mean the duration was never written back after the commit.
    EXPECT_GE(std::get<std::int64_t>(*row.find("execution_time")), 0);
}

TEST_F(MigrationTest, DevelopmentUrlGetsTheSameSchemaInItsOwnFile) {
    SqlBridge bridge(configDir());
    const std::string devUrl(kDevDatabaseUrl);
    bridge.load(devUrl);
    EXPECT_TRUE(QFileInfo(QDir(configDir()).filePath(QStringLiteral("quorvane-dev.db"))).isFile());
    EXPECT_EQ(tableNames(bridge, devUrl).size(), 7u);
    EXPECT_EQ(versions(bridge, devUrl), std::vector<std::int64_t>{1});
}

TEST_F(MigrationTest, LaterLoadRunsNoMigrationStatementAgain) {
    createReleaseDatabase();
    std::vector<SqlRow> before;
    {
        // If version 1 ran again, its CREATE TABLE IF NOT EXISTS would bring this back.
        auto raw = rawBridge();
        raw->execute(kUrl, "DROP TABLE bonuses");
        before = bookkeeping(*raw, kUrl);
    }

    SqlBridge bridge(configDir());
    bridge.load(kUrl);

    const std::vector<std::string> tables = tableNames(bridge, kUrl);
    EXPECT_EQ(std::count(tables.begin(), tables.end(), "bonuses"), 0);
    EXPECT_EQ(bookkeeping(bridge, kUrl), before);
}

TEST_F(MigrationTest, PendingVersionsApplyInAscendingOrder) {
    createReleaseDatabase();
    // Listed out of order; version 3 only works after version 2.
    const std::vector<Migration> list{
        {3, "fill_c", "CREATE TABLE c (n INTEGER); INSERT INTO c SELECT count(*) FROM b;"},
        schemaMigrations().front(),
        {2, "create_b", "CREATE TABLE b (x TEXT);"},
    };
    SqlBridge bridge(configDir(), {{kUrl, list}});

    bridge.load(kUrl);

    EXPECT_EQ(versions(bridge, kUrl), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(bridge.select(kUrl, "SELECT n FROM c").size(), 1u);
}

TEST_F(MigrationTest, InconsistentBookkeepingRefusesToLoadAndAppliesNothing) {
    const Migration v1 = schemaMigrations().front();
    const Migration v2{2, "create_extra", "CREATE TABLE extra (x TEXT);"};
    Migration v1Edited = v1;
    v1Edited.sql += "\n";

    struct Case {
        const char* name;
        std::string tamper; // run on the database file before loading, if not empty
        std::vector<Migration> list;
        std::string expected;
    };
    const Case cases[] = {
        {"partially applied",
         "UPDATE " + kBookkeeping + " SET success = 0",
         {v1, v2},
         "migration 1 is partially applied; repair the database by hand"},
        {"recorded version unknown to the program",
         "INSERT INTO " + kBookkeeping +
             " (version, description, success, checksum, execution_time)"
             " VALUES (7, 'from a newer build', 1, x'00', 5)",
         {v1, v2},
         "migration 7 was applied to the database but is unknown to this program"},
        {"migration text changed after it was applied",
         "",
         {v1Edited, v2},
         "migration 1 was changed after it was applied to the database"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(configDir()).removeRecursively();
        createReleaseDatabase();
        if (!c.tamper.empty())
            rawBridge()->execute(kUrl, c.tamper);
        std::vector<SqlRow> before = bookkeeping(*rawBridge(), kUrl);

        SqlBridge bridge(configDir(), {{kUrl, c.list}});
        try {
            bridge.load(kUrl);
            ADD_FAILURE() << "load succeeded";
        } catch (const HostError& error) {
            EXPECT_EQ(std::string(error.what()), c.expected);
        }
        EXPECT_FALSE(bridge.isLoaded(kUrl));

        auto raw = rawBridge();
        const std::vector<std::string> tables = tableNames(*raw, kUrl);
        EXPECT_EQ(std::count(tables.begin(), tables.end(), "extra"), 0);
        EXPECT_EQ(bookkeeping(*raw, kUrl), before);
    }
}

TEST_F(MigrationTest, FailingMigrationIsRolledBackAndNotRecorded) {
    createReleaseDatabase();
    const std::vector<Migration> list{
        schemaMigrations().front(),
        {2, "half_done", "CREATE TABLE half (x TEXT);\nINSERT INTO missing_table VALUES (1);"},
    };
    SqlBridge bridge(configDir(), {{kUrl, list}});

    try {
        bridge.load(kUrl);
        ADD_FAILURE() << "load succeeded";
    } catch (const HostError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "while executing migration 2: error returned from database: (code: 1) "
                  "no such table: missing_table");
    }
    EXPECT_FALSE(bridge.isLoaded(kUrl));

    auto raw = rawBridge();
    const std::vector<std::string> tables = tableNames(*raw, kUrl);
    EXPECT_EQ(std::count(tables.begin(), tables.end(), "half"), 0);
    EXPECT_EQ(versions(*raw, kUrl), std::vector<std::int64_t>{1});
}

// Every database created so far recorded this digest; an edit to the shipped schema text
// (even white space) would make all of them refuse to open.
TEST(ShippedSchema, TextIsFrozen) {
    const SqlBlob digest = sha384(initialSchemaSql());
    const QByteArray hex = QByteArray(reinterpret_cast<const char*>(digest.bytes.data()),
                                      static_cast<qsizetype>(digest.bytes.size()))
                               .toHex();
    EXPECT_EQ(hex.toStdString(), "a84df8992d3e29199537263571c23e3ab2c0ae1ae32e92a50ecd5b67073a40"
                                 "bbcfdd2bdcde03699e3081fafbc90d383a");
    EXPECT_EQ(initialSchemaSql().substr(0, 32), "-- Quorvane initial schema (v1)\n");
    ASSERT_EQ(schemaMigrations().size(), 1u);
    EXPECT_EQ(schemaMigrations().front().description, "create_initial_tables");
}

} // namespace
} // namespace qv
