#include "test_support.h"

#include "host/host_error.h"
#include "host/schema.h"
#include "persistence/memory_sql_client.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

std::vector<std::string> tableNames(SqlClient& client) {
    std::vector<std::string> names;
    for (const SqlRow& row :
         client.select("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))
        names.push_back(std::get<std::string>(*row.find("name")));
    return names;
}

// Images come from versions before payees; their tables are created too.
const std::vector<std::string> kTables{"board_layouts",   "bonuses",       "employees",
                                       "monthly_records", "organizations", "payee_payments",
                                       "payees",          "workspaces"};

TEST(MemorySqlClient, CreatesTheTablesAnImageLacksAndKeepsWhatItHas) {
    const QByteArray image = test::databaseImage(
        "CREATE TABLE organizations (id TEXT PRIMARY KEY, name TEXT NOT NULL, created_at TEXT "
        "NOT NULL);"
        "INSERT INTO organizations VALUES ('org_1', '老单位', '2024-01-01T00:00:00.000Z');");
    auto client = MemorySqlClient::createFromBytes(image);
    EXPECT_EQ(tableNames(*client), kTables);
    const auto rows =
        client->select("SELECT name FROM organizations WHERE id = ?", {std::string("org_1")});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(std::get<std::string>(*rows.front().find("name")), "老单位");
}

TEST(MemorySqlClient, AnEmptyImageGivesAnEmptyDatabaseWithTheSchema) {
    auto client = MemorySqlClient::createFromBytes(QByteArray());
    EXPECT_EQ(tableNames(*client), kTables);
}

TEST(MemorySqlClient, ATransactionThatFailsLeavesNothingBehind) {
    auto client = MemorySqlClient::createFromBytes(QByteArray());
    const std::string insert = "INSERT INTO organizations (id, name, created_at) VALUES (?, ?, ?)";
    EXPECT_THROW(client->withTransaction([&] {
        client->execute(insert, {std::string("org_1"), std::string("a"), std::string("t")});
        client->execute(insert, {std::string("org_2"), std::string("b"), nullptr}); // NOT NULL
    }),
                 DatabaseError);
    EXPECT_TRUE(client->select("SELECT id FROM organizations").empty());
}

TEST(MemorySqlClient, ResultRowsKeepTypesAndStatementsStayReusableAfterAFailure) {
    auto client = MemorySqlClient::createFromBytes(QByteArray());
    const std::string insert = "INSERT INTO organizations (id, name, created_at) VALUES (?, ?, ?)";
    client->execute(insert, {std::string("org_1"), std::string("it's ?"), std::string("t")});
    EXPECT_THROW(
        client->execute(insert, {std::string("org_1"), std::string("dup"), std::string("t")}),
        DatabaseError);
    // The cached statement was reset after the failure and works again.
    client->execute(insert, {std::string("org_2"), std::string("b"), std::string("t")});

    const auto rows = client->select(
        "SELECT id, name, 8000 AS n, 1.5 AS r, NULL AS z FROM organizations ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(std::get<std::string>(*rows[0].find("name")), "it's ?");
    EXPECT_EQ(std::get<std::int64_t>(*rows[0].find("n")), 8000);
    EXPECT_EQ(std::get<double>(*rows[0].find("r")), 1.5);
    EXPECT_TRUE(isNull(*rows[0].find("z")));
}

// The backup path runs the same statements as the file database and must bind them alike.
TEST(MemorySqlClient, NumberedParametersTakeTheirEntryAndAMissingOneIsAnError) {
    auto client = MemorySqlClient::createFromBytes(QByteArray());
    const auto rows =
        client->select("SELECT $2 AS second, $1 AS first", {std::string("a"), std::string("b")});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(*rows[0].find("second"), SqlValue(std::string("b")));
    EXPECT_EQ(*rows[0].find("first"), SqlValue(std::string("a")));
    EXPECT_THROW(
        client->execute("INSERT INTO organizations (id, name, created_at) VALUES (?, ?, ?)",
                        {std::string("org_1"), std::string("a")}),
        HostError);
    EXPECT_TRUE(client->select("SELECT id FROM organizations").empty());
}

TEST(MemorySqlClient, DamagedImagesFailWithTheEngineMessage) {
    const QByteArray garbage(4096, 'x');
    try {
        MemorySqlClient::createFromBytes(garbage);
        FAIL() << "bytes that are no database were accepted";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.code(), 26);
        EXPECT_STREQ(error.what(),
                     "error returned from database: (code: 26) file is not a database");
    }

    // A real image whose data pages were overwritten: opening may still work, reading fails.
    QByteArray image = test::databaseImage(std::string(initialSchemaSql()) +
                                           "INSERT INTO organizations VALUES ('o', 'n', 't');");
    ASSERT_GT(image.size(), 4096);
    for (qsizetype i = 100; i < image.size(); ++i)
        image[i] = static_cast<char>(0xA5);
    EXPECT_THROW(
        {
            auto repo = WorkspaceRepository::createFromBytes(image);
            repo->listWorkspaces();
            repo->listOrganizations();
        },
        DatabaseError);
}

} // namespace
} // namespace qv
