#include "persistence/sql_client.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <stdexcept>

namespace qv {
namespace {

TEST(RewritePlaceholders, NumbersMarksOutsideQuotedText) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a = ? AND b = ?", "a = $1 AND b = $2"},
        {"SELECT '?', ?", "SELECT '?', $1"},
        {"name = 'it''s ?' AND id = ?", "name = 'it''s ?' AND id = $1"},
        {"SELECT 1", "SELECT 1"},
        {"SELECT \"a?\" FROM t WHERE x = ?", "SELECT \"a$1\" FROM t WHERE x = $2"},
        {"x = 'open ? ended", "x = 'open ? ended"},
        {"''?", "''$1"},
        {"?,?,?,?,?,?,?,?,?,?", "$1,$2,$3,$4,$5,$6,$7,$8,$9,$10"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rewritePlaceholders(c.in), c.out) << c.in;
}

TEST(NormalizeParams, AbsentListBindsNothingAndTruthValuesBecomeIntegers) {
    EXPECT_TRUE(normalizeParams(std::nullopt).empty());
    EXPECT_TRUE(normalizeParams(SqlParams{}).empty());
    const SqlParams params{nullptr, true, false, 2.5, std::string("x")};
    const SqlParams out = normalizeParams(params);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_TRUE(isNull(out[0]));
    EXPECT_EQ(std::get<std::int64_t>(out[1]), 1);
    EXPECT_EQ(std::get<std::int64_t>(out[2]), 0);
    EXPECT_EQ(std::get<double>(out[3]), 2.5);
}

TEST(IsBusyError, RecognisesBusyAndLockedInEveryWording) {
    const struct {
        const char* text;
        bool busy;
    } cases[] = {
        {"error returned from database: (code: 5) database is locked", true},
        {"DATABASE IS LOCKED", true},
        {"database is busy", true},
        {"SQLITE_BUSY", true},
        {"sqlite_locked: table", true},
        {"cannot start a transaction within a transaction", true},
        {"error code 5", true},
        {"code: 6", true},
        {"(code: 5)", true},
        {"code:5", true},
        {"Error Code6", true},
        {"code: 55", false},
        {"error code 15", false},
        {"os error 5", false},
        {"error returned from database: (code: 517) something", false},
        {"error returned from database: (code: 8) attempt to write a readonly database", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isBusyError(std::string_view(c.text)), c.busy) << c.text;
}

TEST(DescribeSaveError, FirstMatchingRowWins) {
    const std::string busy =
        "保存繁忙（数据库正被占用），已自动重试仍失败，请稍后再试或点击「立即保存」";
    const std::string readonly =
        "error returned from database: (code: 8) attempt to write a readonly database";
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "保存失败，请稍后重试"},
        {"undefined", "保存失败，请稍后重试"},
        {"database is locked", busy},
        // Busy wins over every later row even when the text also mentions access or disk.
        {"database is locked: access denied, disk full", busy},
        {readonly, "保存失败：无写权限或文件只读（" + readonly + "）"},
        {"Permission denied (os error 5)",
         "保存失败：无写权限或文件只读（Permission denied (os error 5)）"},
        {"Read-Only file system", "保存失败：无写权限或文件只读（Read-Only file system）"},
        {"database or disk is full", "保存失败：磁盘空间不足（database or disk is full）"},
        {"No space left on device", "保存失败：磁盘空间不足（No space left on device）"},
        {"not enough space", "保存失败：磁盘空间不足（not enough space）"},
        // A table name is not a word about disk space.
        {"UNIQUE constraint failed: workspaces.org_id, workspaces.year",
         "保存失败：UNIQUE constraint failed: workspaces.org_id, workspaces.year"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describeSaveError(std::string_view(c.text)), c.message) << c.text;
}

TEST(DescribeSaveError, ReadsTheFailureItWasGiven) {
    EXPECT_EQ(describeSaveError(std::exception_ptr()), "保存失败，请稍后重试");
    EXPECT_EQ(describeSaveError(std::make_exception_ptr(42)), "保存失败，请稍后重试");
    EXPECT_EQ(describeSaveError(std::make_exception_ptr(std::runtime_error("boom"))),
              "保存失败：boom");
}

TEST(DescribeStorageFailure, NamesTheFourCausesAUserCanActOnAndKeepsTheText) {
    const std::string cannotOpen = "无法打开数据库文件";
    const std::string readOnly = "数据库文件或所在目录只读";
    const std::string held = "数据库被其他程序占用";
    const std::string damaged = "文件不是有效的数据库或已损坏";
    const std::string full = "磁盘已满：数据库所在的磁盘没有剩余空间，数据未作任何更改。"
                             "请腾出磁盘空间后点「重试」";
    const std::string prefix = "error returned from database: ";
    const struct {
        std::string text;
        std::string reason; // empty: the text itself
    } cases[] = {
        {prefix + "(code: 14) unable to open database file", cannotOpen},
        {prefix + "(code: 8) attempt to write a readonly database", readOnly},
        {prefix + "(code: 1032) attempt to write a readonly database", readOnly}, // moved file
        {prefix + "(code: 3) access permission denied", readOnly},
        {"无法创建配置目录: Permission denied", readOnly},
        {prefix + "(code: 5) database is locked", held},
        {prefix + "(code: 517) database is locked", held}, // busy with a stale snapshot
        {prefix + "(code: 6) database table is locked", held},
        {prefix + "(code: 26) file is not a database", damaged},
        {prefix + "(code: 11) database disk image is malformed", damaged},
        {prefix + "(code: 10) disk I/O error", ""},
        // A full disk, in SQLite's words and the system's.
        {prefix + "(code: 13) database or disk is full", full},
        {prefix + "(code: 4874) disk I/O error", full}, // the shared memory could not grow
        {"无法写入 /x/quorvane.db.before-restore: No space left on device", full},
        {prefix + "(code: 1313) no such column: x13", ""},
        {prefix + "(code: 1) no such table: organizations", ""},
        {"migration 1 was changed after it was applied to the database", ""},
        // A number of the message is no result code.
        {prefix + "(code: 1) near \"5\": syntax error (code: x)", ""},
        {"", "打开数据库失败"},
    };
    for (const auto& c : cases) {
        const StorageFailure failure = describeStorageFailure(std::string_view(c.text));
        EXPECT_EQ(failure.reason, c.reason.empty() ? c.text : c.reason) << c.text;
        EXPECT_EQ(failure.detail, c.text);
    }
    EXPECT_EQ(describeStorageFailure(std::make_exception_ptr(
                  std::runtime_error(prefix + "(code: 26) file is not a database"))),
              (StorageFailure{damaged, prefix + "(code: 26) file is not a database"}));
}

// Records the waits instead of sleeping; the jitter is fixed so the schedule is exact.
struct FakeTiming {
    std::vector<long long> waits;
    RetryTiming timing() {
        return {[this](std::chrono::milliseconds ms) { waits.push_back(ms.count()); },
                [] { return 7; }};
    }
};

TEST(RetryOnBusy, RetriesBusyFailuresWithGrowingWaits) {
    FakeTiming fake;
    int calls = 0;
    const int result = retryOnBusy(
        [&] {
            if (++calls < 3)
                throw std::runtime_error("database is locked");
            return 42;
        },
        RetryOptions{6, 50, fake.timing()});
    EXPECT_EQ(result, 42);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(fake.waits, (std::vector<long long>{57, 107}));
}

TEST(RetryOnBusy, GivesUpAfterTheLastAttemptWithTheBusyError) {
    FakeTiming fake;
    int calls = 0;
    try {
        retryOnBusy(
            [&] {
                ++calls;
                throw std::runtime_error("(code: 5) database is locked #" + std::to_string(calls));
            },
            RetryOptions{6, 50, fake.timing()});
        FAIL() << "expected the busy failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "(code: 5) database is locked #7");
    }
    EXPECT_EQ(calls, 7);
    EXPECT_EQ(fake.waits, (std::vector<long long>{57, 107, 207, 407, 807, 1607}));
}

// A stop asked for during a wait ends the retrying with the failure before the wait; one
// asked for before the first failure means no wait at all.
TEST(RetryOnBusy, AStopRequestEndsTheRetryingWithTheLastFailure) {
    // {waits before the stop, attempts made}
    for (const auto& [stopAfterWaits, attempts] :
         std::vector<std::pair<std::size_t, int>>{{0, 1}, {2, 2}}) {
        FakeTiming fake;
        int calls = 0;
        RetryOptions options{6, 50, fake.timing()};
        const std::size_t stopAt = stopAfterWaits; // Clang 14 cannot capture a binding
        options.stopRequested = [&fake, stopAt] { return fake.waits.size() >= stopAt; };
        try {
            retryOnBusy(
                [&] {
                    ++calls;
                    throw std::runtime_error("database is locked #" + std::to_string(calls));
                },
                options);
            FAIL() << "expected the busy failure";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), "database is locked #" + std::to_string(calls));
        }
        EXPECT_EQ(fake.waits.size(), stopAfterWaits);
        EXPECT_EQ(calls, attempts);
    }
}

TEST(RetryOnBusy, OtherFailuresAreNotRetriedAndDefaultsAreFortyMs) {
    FakeTiming fake;
    int calls = 0;
    RetryOptions options;
    EXPECT_EQ(options.retries, 6);
    EXPECT_EQ(options.baseMs, 40);
    options.timing = fake.timing();
    EXPECT_THROW(retryOnBusy(
                     [&] {
                         ++calls;
                         throw std::runtime_error("no such table: x");
                     },
                     options),
                 std::runtime_error);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(fake.waits.empty());
}

TEST(RetryTiming, SystemJitterStaysWithinTwentyMilliseconds) {
    const RetryTiming timing = RetryTiming::system();
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int j = timing.jitterMs();
        ASSERT_GE(j, 0);
        ASSERT_LE(j, 19);
        seen.insert(j);
    }
    EXPECT_GT(seen.size(), 10u);
}

TEST(Ids, PrefixAndLowerCaseHexDigits) {
    const std::regex row("^org_[0-9a-f]{12}$");
    const std::regex store("^emp_[0-9a-f]{10}$");
    std::set<std::string> ids;
    for (int i = 0; i < 200; ++i) {
        const std::string a = makeRowId("org");
        const std::string b = makeStoreId("emp");
        EXPECT_TRUE(std::regex_match(a, row)) << a;
        EXPECT_TRUE(std::regex_match(b, store)) << b;
        ids.insert(a);
    }
    EXPECT_EQ(ids.size(), 200u);
}

TEST(DatabaseName, ReleaseFileAndUrl) {
    EXPECT_EQ(databaseFileName(), "quorvane.db");
    EXPECT_EQ(databaseUrl(), "sqlite:quorvane.db");
}

} // namespace
} // namespace qv
