#pragma once

#include "host/sql_value.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace qv {

// ---------------------------------------------------------------------------------------
// Failure texts
// ---------------------------------------------------------------------------------------

// The text a failure is judged by: what() of a std::exception, empty for anything else
// (and for no failure at all).
std::string failureText(const std::exception_ptr& failure);

// SQLite reports "busy" (5) and "locked" (6) in several wordings depending on which layer
// saw it; all of them mean "try the whole transaction again".
bool isBusyError(std::string_view text);
bool isBusyError(const std::exception_ptr& failure);

// Whether a failure's text says the disk is full: SQLite's SQLITE_FULL (13), the shared
// memory it could not grow (4874, which SQLite words "disk I/O error") or the system's own
// "No space left on device".
bool isDiskFullError(std::string_view text);
bool isDiskFullError(const std::exception_ptr& failure);

// The one line the user reads when an automatic or manual save fails.
std::string describeSaveError(std::string_view text);
std::string describeSaveError(const std::exception_ptr& failure);

// Why the database could not be opened or read, for the start-up error: `reason` is a short
// Chinese text for the user, `detail` the failure's own text (SQLite's "error returned from
// database: (code: N) …" or the host's), shown after "原因：".
struct StorageFailure {
    std::string reason;
    std::string detail;
    bool operator==(const StorageFailure&) const = default;
};

// The four causes a user can act on, judged by SQLite's result code (its low byte, so every
// extended code counts with its primary one): the file cannot be opened, is read-only (or
// the folder is), is held by another program, or is no database or damaged. Anything else
// keeps its own text as the reason.
StorageFailure describeStorageFailure(std::string_view text);
StorageFailure describeStorageFailure(const std::exception_ptr& failure);

// ---------------------------------------------------------------------------------------
// Statement helpers
// ---------------------------------------------------------------------------------------

// "?" marks outside single-quoted text become "$1", "$2", … in order of appearance.
std::string rewritePlaceholders(std::string_view statement);

// An absent list binds nothing. Truth values already arrive as 1/0 (SqlValue has no bool
// alternative, so `true` converts to the integer 1), and nullptr stays NULL.
SqlParams normalizeParams(const std::optional<SqlParams>& params);

// ---------------------------------------------------------------------------------------
// Busy retry
// ---------------------------------------------------------------------------------------

// Where the waits between attempts come from. Tests replace both so that seven attempts
// take no time and can release a competing lock at a chosen moment.
struct RetryTiming {
    std::function<void(std::chrono::milliseconds)> sleep;
    // A whole number of milliseconds in [0, 19].
    std::function<int()> jitterMs;

    static RetryTiming system();
};

struct RetryOptions {
    int retries = 6;
    int baseMs = 40;
    RetryTiming timing = RetryTiming::system();
    // Asked after a busy failure and after each wait; true ends the retrying with the last
    // failure. None: retry while attempts remain.
    std::function<bool()> stopRequested = {};
};

// Runs `operation`; while it fails busy and attempts remain, waits baseMs × 2^attempt plus
// the jitter and runs it again. Any other failure, or the last busy one, propagates as is;
// so does a busy one once `stopRequested` says so.
template <class Operation>
auto retryOnBusy(Operation&& operation, const RetryOptions& options = {})
    -> std::invoke_result_t<Operation&> {
    auto stopping = [&options] { return options.stopRequested && options.stopRequested(); };
    for (int attempt = 0;; ++attempt) {
        std::exception_ptr failure;
        try {
            return operation();
        } catch (const std::exception& error) {
            if (attempt >= options.retries || !isBusyError(std::string_view(error.what())) ||
                stopping())
                throw;
            failure = std::current_exception();
        }
        const int jitter = options.timing.jitterMs ? options.timing.jitterMs() : 0;
        const auto wait = std::chrono::milliseconds(
            static_cast<long long>(options.baseMs) * (1LL << attempt) + jitter);
        if (options.timing.sleep)
            options.timing.sleep(wait);
        else
            std::this_thread::sleep_for(wait);
        if (stopping())
            std::rethrow_exception(failure);
    }
}

// ---------------------------------------------------------------------------------------
// SqlClient
// ---------------------------------------------------------------------------------------

// The repository's only way to the database. Every call blocks until SQLite answers and
// is meant to run on the storage thread; failures are exceptions whose what() carries the
// engine's text ("error returned from database: (code: N) …").
class SqlClient {
public:
    // The transaction runner's schedule: at most seven attempts, waits from 50 ms upward.
    static constexpr int kTransactionRetries = 6;
    static constexpr int kTransactionBaseMs = 50;

    SqlClient();
    virtual ~SqlClient();
    SqlClient(const SqlClient&) = delete;
    SqlClient& operator=(const SqlClient&) = delete;

    virtual void execute(const std::string& statement, const SqlParams& params) = 0;
    virtual std::vector<SqlRow> select(const std::string& statement, const SqlParams& params) = 0;
    virtual void close() = 0;
    // Hands the result rows to `onRow` one at a time, for results too long to keep whole
    // on the way to the caller's own structures. The row passed may be reused for the next
    // one. The default goes through select().
    virtual void selectEach(const std::string& statement, const SqlParams& params,
                            const std::function<void(const SqlRow&)>& onRow);

    // The database file behind this client (UTF-8), or empty when it has none, as for a copy
    // held in memory.
    virtual std::string databaseFilePath() const { return {}; }
    // Writes a consistent copy of the whole database to `path`, replacing that file, through
    // this client's own connection. Must not run inside a transaction of this client. Fails
    // with the engine's or the file system's error, `path` then left as it was; a client
    // without a file refuses with std::logic_error.
    virtual void copyDatabaseTo(const std::string& path);

    void execute(const std::string& statement) { execute(statement, SqlParams{}); }
    std::vector<SqlRow> select(const std::string& statement) {
        return select(statement, SqlParams{});
    }

    // Runs `unit` inside "BEGIN IMMEDIATE" … "COMMIT" and returns what it returned. While
    // SQLite reports the database busy or locked the whole attempt runs again, so `unit`
    // must issue all of its statements every time it is called. Transactions of one client
    // never overlap. A failing attempt is rolled back and its own error reaches the caller,
    // even when the rollback fails too.
    template <class Unit> auto withTransaction(Unit&& unit) -> std::invoke_result_t<Unit&> {
        using Result = std::invoke_result_t<Unit&>;
        if constexpr (std::is_void_v<Result>) {
            runTransaction([&unit] { unit(); });
        } else {
            std::optional<Result> result;
            runTransaction([&unit, &result] { result.emplace(unit()); });
            return std::move(*result);
        }
    }

    void setRetryTiming(RetryTiming timing);

    // Tries a write without keeping it: "BEGIN IMMEDIATE", a change to the schema, "ROLLBACK".
    // Fails with the engine's error when the database cannot be written now (read-only file
    // or folder, another program holding the lock past the busy time-out). Queued like a
    // transaction, but tried once: it answers a question, it saves nothing.
    void probeWrite();

    // Ends all work of this client for good, so that the program can quit at once even while
    // another program holds the database's lock. Safe from any thread; meant for the
    // interface thread while the storage thread may be stuck in a save. A transaction
    // waiting to try again gives up now, none starts any more (withTransaction fails with
    // kClosedText), and the connection is told to stop its running statement, roll back
    // and close. Returns once the connection is closed, within a fraction of a second; the
    // storage thread's current job then fails at its next statement.
    void abortAndClose();
    bool isAborted() const;

    // What a transaction asked for after abortAndClose fails with.
    static constexpr std::string_view kClosedText = "数据库已关闭（程序正在退出）";

protected:
    // The connection's part of abortAndClose: stop the running statement, roll back, close.
    // Called from any thread. Nothing by default.
    virtual void abortConnection() {}

private:
    // Raised once by abortAndClose; the transaction runner's waits between attempts end
    // when it is.
    class AbortSignal {
    public:
        void raise();
        bool raised() const;
        // Waits `wait`, or less when raised meanwhile.
        void waitFor(std::chrono::milliseconds wait);

    private:
        mutable std::mutex m_mutex;
        std::condition_variable m_raisedChanged;
        bool m_raised = false;
    };

    void runTransaction(const std::function<void()>& unit);

    // Held for the whole transaction, retries included: the client's transaction queue.
    std::mutex m_transactionQueue;
    // The thread inside a transaction of this client, to refuse a nested call that would
    // otherwise wait for itself for ever.
    std::thread::id m_transactionThread;
    std::mutex m_ownerMutex;
    RetryTiming m_timing = RetryTiming::system();
    // A sleep a test put in place is used as it is; the system's own one is the abort's.
    bool m_sleepInjected = false;
    AbortSignal m_abort;
};

// ---------------------------------------------------------------------------------------
// Names and ids
// ---------------------------------------------------------------------------------------

// "quorvane.db"; a build configured with QUORVANE_DEV_DATABASE uses "quorvane-dev.db" so
// a developer's data never mixes with an installed copy's.
std::string databaseFileName();
// "sqlite:" + databaseFileName().
std::string databaseUrl();

// prefix + "_" + the first 12 (row) or 10 (store) hex digits of a random UUID.
std::string makeRowId(std::string_view prefix);
std::string makeStoreId(std::string_view prefix);

} // namespace qv
