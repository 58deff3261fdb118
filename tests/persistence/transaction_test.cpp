#include "test_support.h"

#include "persistence/sql_client.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

namespace qv {
namespace {

using test::HostDatabase;
using test::RawConnection;

const std::string kInsertOrg = "INSERT INTO organizations (id, name, created_at) VALUES (?, ?, ?)";

void insertOrg(SqlClient& client, const std::string& id) {
    client.execute(kInsertOrg, {id, "单位" + id, "2025-01-01T00:00:00.000Z"});
}

TEST(HostSqlClient, OpeningSetsTheConnectionUp) {
    HostDatabase db;
    EXPECT_TRUE(QFile::exists(db.path()));
    const auto journal = db.client->select("PRAGMA journal_mode");
    EXPECT_EQ(std::get<std::string>(*journal.front().find("journal_mode")), "wal");
    const auto timeout = db.client->select("PRAGMA busy_timeout");
    EXPECT_EQ(std::get<std::int64_t>(timeout.front().columns.front().second), 8000);
    const auto fk = db.client->select("PRAGMA foreign_keys");
    EXPECT_EQ(std::get<std::int64_t>(fk.front().columns.front().second), 1);
    EXPECT_EQ(HostSqlClient::currentDbFileName(), "quorvane.db");
}

TEST(HostSqlClient, SeparateStatementsFormOneTransactionAfterPreparation) {
    HostDatabase db;
    RawConnection other(db.path());

    db.client->execute("BEGIN IMMEDIATE");
    insertOrg(*db.client, "org_rolled");
    db.client->execute("ROLLBACK");
    EXPECT_EQ(other.count("organizations"), 0);

    db.client->execute("BEGIN IMMEDIATE");
    insertOrg(*db.client, "org_kept");
    // Not visible to another connection before the COMMIT: it really is one transaction.
    EXPECT_EQ(other.count("organizations"), 0);
    db.client->execute("COMMIT");
    EXPECT_EQ(other.count("organizations"), 1);
}

TEST(HostSqlClient, FailuresCarryTheEngineText) {
    HostDatabase db;
    try {
        db.client->execute("INSERT INTO monthly_records (id, employee_id, month) VALUES (?, ?, ?)",
                           {std::string("x"), std::string("nobody"), 13.0});
        FAIL() << "the CHECK must refuse month 13";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("error returned from database: (code: "),
                  std::string::npos)
            << error.what();
        EXPECT_NE(std::string(error.what()).find("CHECK constraint failed"), std::string::npos);
    }
}

TEST(WithTransaction, CommitsAndReturnsTheUnitsValue) {
    HostDatabase db;
    const int value = db.client->withTransaction([&] {
        insertOrg(*db.client, "org_a");
        return 7;
    });
    EXPECT_EQ(value, 7);
    RawConnection other(db.path());
    EXPECT_EQ(other.count("organizations"), 1);
}

TEST(WithTransaction, AFailingUnitIsRolledBackAndItsErrorReachesTheCaller) {
    HostDatabase db;
    RawConnection other(db.path());
    int attempts = 0;
    try {
        db.client->withTransaction([&] {
            ++attempts;
            insertOrg(*db.client, "org_a");
            throw std::runtime_error("unit failed");
        });
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "unit failed");
    }
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(other.count("organizations"), 0);

    // The unit ends the transaction itself, so the runner's ROLLBACK fails as well: the
    // caller still sees the unit's error, not the rollback's.
    try {
        db.client->withTransaction([&] {
            db.client->execute("COMMIT");
            throw std::runtime_error("after commit");
        });
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "after commit");
    }

    // A failure never blocks the next transaction.
    db.client->withTransaction([&] { insertOrg(*db.client, "org_b"); });
    EXPECT_EQ(other.rows("SELECT id FROM organizations"), std::vector<std::string>{"org_b"});
}

TEST(WithTransaction, ABusyUnitRunsAgainWholeUntilItSucceedsOrTheAttemptsRunOut) {
    HostDatabase db;
    std::vector<long long> waits;
    db.client->setRetryTiming(
        {[&](std::chrono::milliseconds ms) { waits.push_back(ms.count()); }, [] { return 0; }});
    RawConnection other(db.path());

    // Each attempt writes a row and then fails busy; every failed attempt is rolled back,
    // so only the third attempt's row remains.
    int attempts = 0;
    const int value = db.client->withTransaction([&] {
        ++attempts;
        insertOrg(*db.client, "org_" + std::to_string(attempts));
        if (attempts < 3)
            throw std::runtime_error("error returned from database: (code: 5) database is locked");
        return attempts;
    });
    EXPECT_EQ(value, 3);
    EXPECT_EQ(other.rows("SELECT id FROM organizations"), std::vector<std::string>{"org_3"});
    EXPECT_EQ(waits, (std::vector<long long>{50, 100}));

    attempts = 0;
    waits.clear();
    EXPECT_THROW(db.client->withTransaction([&] {
        ++attempts;
        insertOrg(*db.client, "org_busy_" + std::to_string(attempts));
        throw std::runtime_error("SQLITE_BUSY");
    }),
                 std::runtime_error);
    EXPECT_EQ(attempts, 7);
    EXPECT_EQ(waits.size(), 6u);
    EXPECT_EQ(other.count("organizations"), 1);
}

TEST(WithTransaction, ANestedCallOnTheSameClientIsRefusedInsteadOfWaitingForever) {
    HostDatabase db;
    EXPECT_THROW(db.client->withTransaction([&] { db.client->withTransaction([] {}); }),
                 std::logic_error);
    // The outer transaction was rolled back and the client is usable.
    db.client->withTransaction([&] { insertOrg(*db.client, "org_after"); });
    RawConnection other(db.path());
    EXPECT_EQ(other.count("organizations"), 1);
}

// What start-up sees when the file is no database or cannot be opened at all, through the
// program's own opening of it.
TEST(HostSqlClient, OpeningFailuresAreExplainedForTheStartUpScreen) {
    const struct {
        const char* what;
        std::function<void(const QString& path)> prepare;
        std::string reason;
        int code;
    } cases[] = {
        {"text instead of a database",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray(4096, 'x'));
         },
         "文件不是有效的数据库或已损坏", 26},
        // Windows' SQLite says which kind of cannot-open it is: SQLITE_CANTOPEN_ISDIR.
        {"a folder in the file's place",
         [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/x"))); },
         "无法打开数据库文件",
#ifdef _WIN32
         526
#else
         14
#endif
        },
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        c.prepare(dir.filePath(QStringLiteral("quorvane.db")));
        auto bridge = std::make_shared<SqlBridge>(dir.path());
        std::exception_ptr failure;
        try {
            HostSqlClient::open(bridge);
        } catch (...) {
            failure = std::current_exception();
        }
        ASSERT_TRUE(failure) << c.what;
        const StorageFailure described = describeStorageFailure(failure);
        EXPECT_EQ(described.reason, c.reason) << c.what;
        EXPECT_EQ(described.detail, failureText(failure)) << c.what;
        EXPECT_NE(described.detail.find("(code: " + std::to_string(c.code) + ")"),
                  std::string::npos)
            << described.detail;
    }
}

// Another connection holds the write lock. The client's own busy wait is turned off so
// every attempt fails at once; the runner's injected sleep counts the waits and, in the
// first case, lets the other writer finish after the second wait.
struct BusyFixture : ::testing::Test {
    void SetUp() override { db.client->execute("PRAGMA busy_timeout = 0"); }

    HostDatabase db;
    RawConnection holder{db.path()};
    std::vector<long long> waits;
};

TEST_F(BusyFixture, RetriesWhileAnotherWriterHoldsTheLockThenSucceeds) {
    holder.exec("BEGIN IMMEDIATE");
    holder.exec("INSERT INTO organizations VALUES ('org_other', 'other', 'x')");
    db.client->setRetryTiming({[&](std::chrono::milliseconds ms) {
                                   waits.push_back(ms.count());
                                   if (waits.size() == 2)
                                       holder.exec("COMMIT");
                               },
                               [] { return 0; }});
    int attempts = 0;
    db.client->withTransaction([&] {
        ++attempts;
        insertOrg(*db.client, "org_mine");
    });
    EXPECT_EQ(attempts, 1); // BEGIN IMMEDIATE itself was refused twice
    EXPECT_EQ(waits, (std::vector<long long>{50, 100}));
    EXPECT_EQ(holder.rows("SELECT id FROM organizations ORDER BY id"),
              (std::vector<std::string>{"org_mine", "org_other"}));
}

TEST_F(BusyFixture, GivesUpAfterSevenAttemptsWithTheBusyText) {
    holder.exec("BEGIN IMMEDIATE");
    db.client->setRetryTiming(
        {[&](std::chrono::milliseconds ms) { waits.push_back(ms.count()); }, [] { return 19; }});
    std::exception_ptr failure;
    try {
        db.client->withTransaction([&] { insertOrg(*db.client, "org_mine"); });
    } catch (...) {
        failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    EXPECT_TRUE(isBusyError(failure)) << failureText(failure);
    EXPECT_EQ(describeSaveError(failure),
              "保存繁忙（数据库正被占用），已自动重试仍失败，请稍后再试或点击「立即保存」");
    EXPECT_EQ(waits, (std::vector<long long>{69, 119, 219, 419, 819, 1619}));
    holder.exec("ROLLBACK");
    EXPECT_EQ(holder.count("organizations"), 0);
}

TEST_F(BusyFixture, AReaderDoesNotBlockAWriteAndQueuedTransactionsRunInOrder) {
    // Write-ahead logging lets a reader hold a snapshot while we commit.
    holder.exec("BEGIN");
    EXPECT_EQ(holder.count("organizations"), 0);
    std::vector<int> order;
    db.client->withTransaction([&] {
        order.push_back(1);
        insertOrg(*db.client, "org_1");
    });
    db.client->withTransaction([&] {
        order.push_back(2);
        insertOrg(*db.client, "org_2");
    });
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(holder.count("organizations"), 0); // its snapshot predates both
    holder.exec("COMMIT");
    EXPECT_EQ(holder.count("organizations"), 2);
}

// Root ignores file permissions, so as root the test drops its effective user id for
// the process while the read-only file is opened and written. Windows' read-only attribute
// holds for administrators too: nothing to drop there.
class EffectiveUser {
public:
#ifdef _WIN32
    EffectiveUser() = default;
#else
    EffectiveUser() {
        if (geteuid() == 0) {
            m_dropped = seteuid(65534) == 0;
            m_failed = !m_dropped;
        }
    }
    ~EffectiveUser() {
        if (m_dropped)
            (void)seteuid(0);
    }
#endif
    bool failed() const {
        return m_failed;
    }

private:
    bool m_dropped = false;
    bool m_failed = false;
};

// A database file in `dir` that nobody may write (as an administrator or a copy from a CD
// leaves it), in a folder where anyone may create the lock files SQLite needs. `fill` runs
// on a connection of its own before the file becomes read-only. False when the modes could
// not be set.
bool makeReadOnlyDatabase(const QTemporaryDir& dir,
                          const std::function<void(HostSqlClient&)>& fill = {}) {
    {
        auto bridge = std::make_shared<SqlBridge>(dir.path());
        auto client = HostSqlClient::open(bridge);
        if (fill)
            fill(*client);
        client->execute("PRAGMA journal_mode = DELETE");
    }
    constexpr auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                         QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                         QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    return QFile::setPermissions(dir.path(), all) &&
           QFile::setPermissions(dir.filePath(QStringLiteral("quorvane.db")),
                                 QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                     QFileDevice::ReadOther);
}

// Whether this user is really kept from writing the file: wine run by root maps the read-only
// attribute to file modes that root ignores.
bool readOnlyHolds(const QTemporaryDir& dir) {
    QFile file(dir.filePath(QStringLiteral("quorvane.db")));
    return !file.open(QIODevice::ReadWrite);
}

TEST(HostSqlClient, AReadOnlyDatabaseFileGivesThePermissionText) {
    QTemporaryDir dir;
    ASSERT_TRUE(
        makeReadOnlyDatabase(dir, [](HostSqlClient& client) { insertOrg(client, "org_a"); }));

    std::exception_ptr failure;
    {
        EffectiveUser user;
        if (user.failed())
            GTEST_SKIP() << "cannot leave the root user to make a file read-only";
        if (!readOnlyHolds(dir))
            GTEST_SKIP() << "this user may write a read-only file (wine run by root)";
        auto bridge = std::make_shared<SqlBridge>(dir.path());
        auto repo = WorkspaceRepository::openHost(bridge);
        EXPECT_EQ(repo->listOrganizations().size(), 1u); // reading still works
        try {
            repo->createOrganization("新单位");
        } catch (...) {
            failure = std::current_exception();
        }
        ASSERT_TRUE(failure);
        EXPECT_FALSE(isBusyError(failure));
        const std::string text = failureText(failure);
        EXPECT_EQ(describeSaveError(failure), "保存失败：无写权限或文件只读（" + text + "）");

        failure = nullptr;
        try {
            WorkspaceSnapshot s = test::makeSnapshot("org_a", "单位org_a", "ws_a", 2025, 1);
            repo->saveSnapshot(s);
        } catch (...) {
            failure = std::current_exception();
        }
        ASSERT_TRUE(failure);
        EXPECT_NE(describeSaveError(failure).find("保存失败：无写权限或文件只读（"),
                  std::string::npos)
            << failureText(failure);
    }
    RawConnection check(dir.filePath(QStringLiteral("quorvane.db")));
    EXPECT_EQ(check.count("organizations"), 1);
    EXPECT_EQ(check.count("workspaces"), 0);
}

// The start-up question "can we save at all?" is answered without leaving a trace.
TEST(WorkspaceRepository, CheckWritableAnswersBeforeTheFirstEdit) {
    {
        HostDatabase db;
        const WritableCheck check = db.repo->checkWritable();
        EXPECT_TRUE(check.writable);
        EXPECT_EQ(check.reason, "");
        RawConnection raw(db.path());
        EXPECT_EQ(raw.rows("SELECT name FROM sqlite_master WHERE name LIKE '%probe%'"),
                  std::vector<std::string>{});

        db.client->execute("PRAGMA query_only = ON");
        const WritableCheck refused = db.repo->checkWritable();
        EXPECT_FALSE(refused.writable);
        EXPECT_EQ(refused.reason, "数据库文件或所在目录只读");
        EXPECT_NE(refused.detail.find("(code: 8)"), std::string::npos) << refused.detail;
        db.client->execute("PRAGMA query_only = OFF");

        // Another program holds the lock; the connection does not wait for it here.
        db.client->execute("PRAGMA busy_timeout = 0");
        raw.exec("BEGIN IMMEDIATE");
        const WritableCheck held = db.repo->checkWritable();
        raw.exec("ROLLBACK");
        EXPECT_FALSE(held.writable);
        EXPECT_EQ(held.reason, "数据库被其他程序占用");
        EXPECT_TRUE(db.repo->checkWritable().writable);
    }

    // A database file nobody may write.
    QTemporaryDir dir;
    ASSERT_TRUE(makeReadOnlyDatabase(dir));
    EffectiveUser user;
    if (user.failed())
        GTEST_SKIP() << "cannot leave the root user to make a file read-only";
    if (!readOnlyHolds(dir))
        GTEST_SKIP() << "this user may write a read-only file (wine run by root)";
    auto bridge = std::make_shared<SqlBridge>(dir.path());
    auto repo = WorkspaceRepository::openHost(bridge);
    const WritableCheck check = repo->checkWritable();
    EXPECT_FALSE(check.writable);
    EXPECT_EQ(check.reason, "数据库文件或所在目录只读") << check.detail;
}

} // namespace
} // namespace qv
