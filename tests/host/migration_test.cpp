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

TEST_F(MigrationTest, FirstLoadCreatesDirectoryFileTablesAndOneBookkeepingRowPerVersion) {
    ASSERT_FALSE(QFileInfo::exists(configDir()));
    SqlBridge bridge(configDir());

    EXPECT_EQ(bridge.load(kUrl), kUrl);

    EXPECT_TRUE(QFileInfo(QDir(configDir()).filePath(QStringLiteral("quorvane.db"))).isFile());
    EXPECT_EQ(tableNames(bridge, kUrl),
              (std::vector<std::string>{kBookkeeping, "board_layouts", "bonuses", "employees",
                                        "monthly_records", "organizations", "payee_payments",
                                        "payees", "workspaces"}));
    const std::vector<SqlRow> rows = bookkeeping(bridge, kUrl);
    ASSERT_EQ(rows.size(), 4u);
    const struct {
        std::int64_t version;
        const char* description;
        std::string_view sql;
    } expected[] = {{1, "create_initial_tables", initialSchemaSql()},
                    {2, "add_employee_rule_60k", rule60kColumnSql()},
                    {3, "add_employee_identity", identityColumnsSql()},
                    {4, "add_payees_and_payments", payeesTablesSql()}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SqlRow& row = rows[i];
        SCOPED_TRACE(expected[i].description);
        EXPECT_EQ(*row.find("version"), SqlValue(expected[i].version));
        EXPECT_EQ(*row.find("description"), SqlValue(std::string(expected[i].description)));
        EXPECT_EQ(*row.find("success"), SqlValue(std::int64_t{1}));
        EXPECT_EQ(*row.find("checksum"), SqlValue(sha384(expected[i].sql)));
        EXPECT_FALSE(isNull(*row.find("installed_on")));
        // -1 would mean the duration was never written back after the commit.
        EXPECT_GE(std::get<std::int64_t>(*row.find("execution_time")), 0);
    }
}

TEST_F(MigrationTest, AVersionOneFileGainsTheFlagAndIdentityColumnsAsNotSet) {
    {
        // The file as the program left it before the flag existed.
        SqlBridge v1(configDir(), {{kUrl, {schemaMigrations().front()}}});
        v1.load(kUrl);
        v1.execute(kUrl, "INSERT INTO organizations VALUES ('o1', '甲', 't')");
        v1.execute(kUrl, "INSERT INTO workspaces VALUES ('w1', 'o1', 2025)");
        v1.execute(kUrl,
                   "INSERT INTO employees VALUES ('e1', 'w1', '张三', '2024-05-01', NULL, 1)");
        EXPECT_EQ(versions(v1, kUrl), std::vector<std::int64_t>{1});
    }

    SqlBridge bridge(configDir());
    bridge.load(kUrl);

    EXPECT_EQ(versions(bridge, kUrl), (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_TRUE(bridge.select(kUrl, "SELECT id FROM payees").empty());
    const std::vector<SqlRow> rows =
        bridge.select(kUrl, "SELECT name, hire_date, leave_date, is_first_time, rule_60k, "
                            "employee_number, document_type, document_number, nationality, "
                            "gender, birth_date, mobile, employment_type FROM employees");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(*rows[0].find("name"), SqlValue(std::string("张三")));
    EXPECT_EQ(*rows[0].find("hire_date"), SqlValue(std::string("2024-05-01")));
    EXPECT_TRUE(isNull(*rows[0].find("leave_date")));
    EXPECT_EQ(*rows[0].find("is_first_time"), SqlValue(std::int64_t{1}));
    EXPECT_EQ(*rows[0].find("rule_60k"), SqlValue(std::int64_t{0}));
    for (const char* column : {"employee_number", "document_type", "document_number", "nationality",
                               "gender", "birth_date", "mobile", "employment_type"})
        EXPECT_TRUE(isNull(*rows[0].find(column))) << column;
}

TEST_F(MigrationTest, DevelopmentUrlGetsTheSameSchemaInItsOwnFile) {
    SqlBridge bridge(configDir());
    const std::string devUrl(kDevDatabaseUrl);
    bridge.load(devUrl);
    EXPECT_TRUE(QFileInfo(QDir(configDir()).filePath(QStringLiteral("quorvane-dev.db"))).isFile());
    EXPECT_EQ(tableNames(bridge, devUrl).size(), 9u);
    EXPECT_EQ(versions(bridge, devUrl), (std::vector<std::int64_t>{1, 2, 3, 4}));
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
    // Listed out of order; version 6 only works after version 5.
    const std::vector<Migration> list{
        {6, "fill_c", "CREATE TABLE c (n INTEGER); INSERT INTO c SELECT count(*) FROM b;"},
        schemaMigrations()[1],
        schemaMigrations()[3],
        schemaMigrations()[2],
        schemaMigrations()[0],
        {5, "create_b", "CREATE TABLE b (x TEXT);"},
    };
    SqlBridge bridge(configDir(), {{kUrl, list}});

    bridge.load(kUrl);

    EXPECT_EQ(versions(bridge, kUrl), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(bridge.select(kUrl, "SELECT n FROM c").size(), 1u);
}

TEST_F(MigrationTest, InconsistentBookkeepingRefusesToLoadAndAppliesNothing) {
    const Migration v1 = schemaMigrations()[0];
    const Migration v2 = schemaMigrations()[1];
    const Migration v3 = schemaMigrations()[2];
    const Migration v4 = schemaMigrations()[3];
    const Migration v5{5, "create_extra", "CREATE TABLE extra (x TEXT);"};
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
         {v1, v2, v3, v4, v5},
         "migration 1 is partially applied; repair the database by hand"},
        {"recorded version unknown to the program",
         "INSERT INTO " + kBookkeeping +
             " (version, description, success, checksum, execution_time)"
             " VALUES (7, 'from a newer build', 1, x'00', 5)",
         {v1, v2, v3, v4, v5},
         "migration 7 was applied to the database but is unknown to this program"},
        {"migration text changed after it was applied",
         "",
         {v1Edited, v2, v3, v4, v5},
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
    std::vector<Migration> list = schemaMigrations();
    list.push_back(
        {5, "half_done", "CREATE TABLE half (x TEXT);\nINSERT INTO missing_table VALUES (1);"});
    SqlBridge bridge(configDir(), {{kUrl, list}});

    try {
        bridge.load(kUrl);
        ADD_FAILURE() << "load succeeded";
    } catch (const HostError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "while executing migration 5: error returned from database: (code: 1) "
                  "no such table: missing_table");
    }
    EXPECT_FALSE(bridge.isLoaded(kUrl));

    auto raw = rawBridge();
    const std::vector<std::string> tables = tableNames(*raw, kUrl);
    EXPECT_EQ(std::count(tables.begin(), tables.end(), "half"), 0);
    EXPECT_EQ(versions(*raw, kUrl), (std::vector<std::int64_t>{1, 2, 3, 4}));
}

std::string hexDigest(std::string_view text) {
    const SqlBlob digest = sha384(text);
    return QByteArray(reinterpret_cast<const char*>(digest.bytes.data()),
                      static_cast<qsizetype>(digest.bytes.size()))
        .toHex()
        .toStdString();
}

// Every database created so far recorded these digests; an edit to a shipped schema text
// (even white space) would make all of them refuse to open.
TEST(ShippedSchema, TextIsFrozen) {
    EXPECT_EQ(hexDigest(initialSchemaSql()),
              "a84df8992d3e29199537263571c23e3ab2c0ae1ae32e92a50ecd5b67073a40"
              "bbcfdd2bdcde03699e3081fafbc90d383a");
    EXPECT_EQ(hexDigest(rule60kColumnSql()),
              "1731cf93fd93e5c96218f7de43f8b814b61365165a404af1bcb77a11d7b31d09"
              "ebcb246bc87df157db8b5f72a3e6b784");
    EXPECT_EQ(initialSchemaSql().substr(0, 32), "-- Quorvane initial schema (v1)\n");
    EXPECT_EQ(hexDigest(identityColumnsSql()),
              "8e638bbe3af6b77b8cfc3b533a52fb426ecc2ad54ba6e65f2bd5a2b69be262ad"
              "244f64473db744ff9d96be43fe652f51");
    EXPECT_EQ(identityColumnsSql().substr(0, 68),
              "-- Quorvane schema v3: employee identity for the withholding client\n");
    EXPECT_EQ(hexDigest(payeesTablesSql()),
              "5ed1faba53ac2553a9f4042229baab8cd469f596645e79ba969c2c3c6c786ea6"
              "8b5cea2a6b30857cc031b68cdb3dfe90");
    EXPECT_EQ(payeesTablesSql().substr(0, 49),
              "-- Quorvane schema v4: payees and their payments\n");
    ASSERT_EQ(schemaMigrations().size(), 4u);
    EXPECT_EQ(schemaMigrations()[0].description, "create_initial_tables");
    EXPECT_EQ(schemaMigrations()[1].description, "add_employee_rule_60k");
    EXPECT_EQ(schemaMigrations()[1].sql, rule60kColumnSql());
    EXPECT_EQ(schemaMigrations()[2].description, "add_employee_identity");
    EXPECT_EQ(schemaMigrations()[2].sql, identityColumnsSql());
    EXPECT_EQ(schemaMigrations()[3].description, "add_payees_and_payments");
    EXPECT_EQ(schemaMigrations()[3].sql, payeesTablesSql());
}

} // namespace
} // namespace qv
