#pragma once

#include "host/schema.h"
#include "host/sql_value.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// URL of the shipped program's database; resolves to "quorvane.db" in the configuration
/// directory.
inline constexpr std::string_view kReleaseDatabaseUrl = "sqlite:quorvane.db";
/// URL a development build of the interface uses instead.
inline constexpr std::string_view kDevDatabaseUrl = "sqlite:quorvane-dev.db";

/// Outcome of `SqlBridge::execute`.
struct ExecuteResult {
    std::uint64_t rowsAffected = 0;
    std::int64_t lastInsertId = 0;
};

/// The program's only way to its database files.
///
/// A database is named by a URL "sqlite:NAME"; NAME is a file in the configuration
/// directory given at construction. `load` opens the file (creating the directory and the
/// file when missing) and brings its schema up to date; `prepareSqliteConnection` then
/// replaces the connection by a fresh long-lived one so that every later statement, from
/// any caller, runs on that one connection in arrival order. That is what makes
/// "BEGIN IMMEDIATE", the statements and "COMMIT" sent as separate `execute` calls one
/// transaction, and what keeps PRAGMAs set after preparation in effect.
///
/// Every connection this bridge opens has foreign keys enforced and a busy time-out of
/// 5 seconds until the caller changes them.
///
/// All operations are synchronous and may block (busy waits inside SQLite). They are meant
/// for the storage thread; the class is nevertheless safe to use from several threads: the
/// map of open databases is guarded by a reader-writer lock and each connection runs one
/// statement at a time.
///
/// Every failure is a `HostError` whose `what()` is the message text. Failures reported by
/// SQLite are `DatabaseError`s reading "error returned from database: (code: {code})
/// {message}". Parameters are always bound, never written into the statement text.
class SqlBridge {
public:
    /// Registers the program's own migration list for both database URLs.
    explicit SqlBridge(QString configDir);
    /// Registers the given migration lists by URL; a URL without an entry is opened without
    /// migrating. Meant for tests of the migration engine.
    SqlBridge(QString configDir, std::map<std::string, std::vector<Migration>> migrations);
    ~SqlBridge();

    SqlBridge(const SqlBridge&) = delete;
    SqlBridge& operator=(const SqlBridge&) = delete;

    const QString& configDir() const noexcept { return m_configDir; }

    /// Opens the database named by `url` and runs its pending migrations; returns `url`.
    /// Loading a URL that is already open leaves its connection as it is (a prepared
    /// connection stays prepared) and returns `url`.
    /// Fails when the URL does not start with "sqlite:", when the directory cannot be created
    /// ("无法创建配置目录: {error}"), when the file cannot be created or opened, or when a
    /// migration fails or the recorded migrations disagree with the list (partially applied,
    /// unknown or changed version); on any such failure nothing is registered.
    std::string load(const std::string& url);

    /// Runs `sql` (normally one statement; further statements in the text run too, with
    /// the same parameters) and reports the rows changed and the last inserted row id.
    /// Parameters are written "$1", "$2", … (or "?") in the text.
    ExecuteResult execute(const std::string& url, const std::string& sql,
                          const SqlParams& params = {});

    /// Runs `sql` and returns every result row in the order SQLite yields them.
    std::vector<SqlRow> select(const std::string& url, const std::string& sql,
                               const SqlParams& params = {});

    /// As select, but hands the rows to `onRow` one at a time as SQLite yields them instead
    /// of keeping them all; the row passed is reused for the next one.
    void selectEach(const std::string& url, const std::string& sql, const SqlParams& params,
                    const std::function<void(const SqlRow&)>& onRow);

    /// Every way a connection closes (close, abortAndClose, closeAll, the destructor) first
    /// moves the write-ahead log into the database file and empties it, so that the file
    /// alone holds everything written.
    ///
    /// Closes the database; returns true once closed. Fails when `url` is not open.
    bool close(const std::string& url);
    /// Stops all work on `url` for good; safe from any thread, meant for quitting while the
    /// storage thread may be stuck behind another program's lock. The statement running on
    /// the connection stops at once (a wait for a lock gives up, anything else is
    /// interrupted), an open transaction is rolled back and the connection closed. Returns
    /// when the connection is closed, that is as soon as the running statement has stopped.
    /// Later calls for `url` fail as for a database that was never loaded. A URL that is not
    /// open is left alone.
    void abortAndClose(const std::string& url);
    /// Closes every open database; returns true.
    bool closeAll();

    /// Swaps the loaded connection of `url` for a single long-lived one.
    /// Fails with "不支持的数据库" unless `url` is kReleaseDatabaseUrl or kDevDatabaseUrl,
    /// with "数据库尚未打开" when it was not loaded, and with SQLite's error when the new
    /// connection cannot be opened (the old one then stays in use).
    void prepareSqliteConnection(const std::string& url);

    /// Writes a consistent copy of the whole database of `url` to `target` with SQLite's online
    /// backup, through the database's own connection, between two of its statements. The copy
    /// is written beside `target` first and then takes its name, so an existing `target` stays
    /// whole until the new copy is complete; it is readable by its owner alone. Fails with
    /// SQLite's error or the file system's, leaving `target` as it was.
    void copyDatabase(const std::string& url, const QString& target);

    /// Whether `url` is currently open.
    bool isLoaded(const std::string& url) const;

    /// The file a URL resolves to, or an empty string when the URL is not "sqlite:NAME".
    QString databasePath(const std::string& url) const;

private:
    class Connection;

    // The caller holds m_mapMutex for as long as it uses the connection.
    Connection& connectionFor(const std::string& url) const;

    QString m_configDir;
    std::map<std::string, std::vector<Migration>> m_migrations;
    mutable std::shared_mutex m_mapMutex;
    std::map<std::string, std::unique_ptr<Connection>> m_connections;
};

} // namespace qv
