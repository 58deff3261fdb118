#include "host/sql_bridge.h"

#include "host/config_dir.h"
#include "host/host_error.h"
#include "host/private_files.h"
#include "host/sqlite_rows.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace qv {

namespace {

// Name of the migration engine's own table inside every database file.
constexpr char kMigrationTable[] = "_quorvane_migrations";

// Per-connection settings before the caller applies its own.
constexpr int kDefaultBusyTimeoutMs = 5000;
// How long a statement waits for the connection another thread is using.
constexpr auto kConnectionWait = std::chrono::seconds(30);

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Prepared statements of one connection, by statement text. A large save runs the same few
// statements thousands of times, and parsing them again each time costs more than running
// them. Only texts holding exactly one statement are kept.
class StatementCache {
public:
    StatementCache() = default;
    ~StatementCache() { clear(); }
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    sqlite3_stmt* find(const std::string& sql) const {
        const auto found = m_statements.find(sql);
        return found == m_statements.end() ? nullptr : found->second;
    }

    void add(const std::string& sql, sqlite3_stmt* statement) {
        if (m_statements.size() >= kCapacity)
            clear();
        m_statements.emplace(sql, statement);
    }

    void clear() {
        for (const auto& entry : m_statements)
            sqlite3_finalize(entry.second);
        m_statements.clear();
    }

private:
    static constexpr std::size_t kCapacity = 64;
    std::unordered_map<std::string, sqlite3_stmt*> m_statements;
};

// A kept statement goes back to its initial state whatever happened, so it holds no lock and
// no bound copy between uses.
struct ResetOnExit {
    sqlite3_stmt* statement;
    ~ResetOnExit() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

bool onlyWhiteSpace(const char* from, const char* end) {
    return std::all_of(from, end, [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    });
}

// onRow(statement, firstRowOfStatement) sees every result row.
template <typename OnRow>
void stepStatement(sqlite3* db, sqlite3_stmt* statement, const SqlParams& params, OnRow& onRow) {
    bindParams(db, statement, params);
    int rc = SQLITE_OK;
    bool first = true;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        onRow(statement, first);
        first = false;
    }
    if (rc != SQLITE_DONE)
        throwSqliteError(db);
}

// Runs every statement of `sql` in turn, each with the same parameter list.
template <typename OnRow>
void runStatements(sqlite3* db, const std::string& sql, const SqlParams& params, OnRow&& onRow,
                   StatementCache* cache = nullptr) {
    if (cache) {
        if (sqlite3_stmt* kept = cache->find(sql)) {
            ResetOnExit reset{kept};
            stepStatement(db, kept, params, onRow);
            return;
        }
    }
    const char* tail = sql.data();
    const char* const end = sql.data() + sql.size();
    while (tail < end) {
        sqlite3_stmt* raw = nullptr;
        const char* next = nullptr;
        if (sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &raw, &next) != SQLITE_OK)
            throwSqliteError(db);
        const bool keep = cache && raw && tail == sql.data() && onlyWhiteSpace(next, end);
        tail = next;
        if (!raw)
            continue; // only white space or a comment was left
        if (keep) {
            cache->add(sql, raw);
            ResetOnExit reset{raw};
            stepStatement(db, raw, params, onRow);
            return;
        }
        StatementPtr statement(raw);
        stepStatement(db, raw, params, onRow);
    }
}

void execPlain(sqlite3* db, const std::string& sql) {
    runStatements(db, sql, {}, [](sqlite3_stmt*, bool) {});
}

std::vector<SqlRow> selectRows(sqlite3* db, const std::string& sql, const SqlParams& params,
                               StatementCache* cache = nullptr) {
    std::vector<SqlRow> rows;
    RowShape shape;
    runStatements(
        db, sql, params,
        [&](sqlite3_stmt* statement, bool first) {
            if (first)
                shape = rowShapeOf(statement);
            rows.push_back(readRow(statement, shape));
        },
        cache);
    return rows;
}

void eachRow(sqlite3* db, const std::string& sql, const SqlParams& params,
             const std::function<void(const SqlRow&)>& onRow, StatementCache* cache) {
    RowShape shape;
    SqlRow row;
    runStatements(
        db, sql, params,
        [&](sqlite3_stmt* statement, bool first) {
            if (first) {
                // Each statement of the text has its own columns.
                shape = rowShapeOf(statement);
                row.columns.clear();
            }
            readRowInto(statement, shape, row);
            onRow(row);
        },
        cache);
}

SqlBlob checksumOf(const std::string& sql) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(sql.data(), static_cast<qsizetype>(sql.size())), QCryptographicHash::Sha384);
    SqlBlob blob;
    blob.bytes.assign(digest.begin(), digest.end());
    return blob;
}

std::int64_t intOf(const SqlValue* value) {
    if (!value)
        return 0;
    if (const auto* integer = std::get_if<std::int64_t>(value))
        return *integer;
    if (const auto* real = std::get_if<double>(value))
        return static_cast<std::int64_t>(*real);
    return 0;
}

// Brings the database up to the given list. Every refusal is decided before anything runs,
// so a database the list disagrees with is left exactly as it was.
void migrate(sqlite3* db, const std::vector<Migration>& migrations) {
    const std::string table = kMigrationTable;
    execPlain(db, "CREATE TABLE IF NOT EXISTS " + table +
                      " (\n"
                      "    version INTEGER PRIMARY KEY,\n"
                      "    description TEXT NOT NULL,\n"
                      "    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
                      "    success BOOLEAN NOT NULL,\n"
                      "    checksum BLOB NOT NULL,\n"
                      "    execution_time INTEGER NOT NULL\n"
                      ")");

    const std::vector<SqlRow> applied =
        selectRows(db, "SELECT version, checksum, success FROM " + table + " ORDER BY version", {});

    for (const SqlRow& row : applied) {
        if (intOf(row.find("success")) == 0) {
            throw HostError("migration " + std::to_string(intOf(row.find("version"))) +
                            " is partially applied; repair the database by hand");
        }
    }
    for (const SqlRow& row : applied) {
        const std::int64_t version = intOf(row.find("version"));
        const auto listed =
            std::find_if(migrations.begin(), migrations.end(),
                         [version](const Migration& m) { return m.version == version; });
        if (listed == migrations.end()) {
            throw HostError("migration " + std::to_string(version) +
                            " was applied to the database but is unknown to this program");
        }
        const SqlValue* recorded = row.find("checksum");
        if (!recorded || *recorded != SqlValue(checksumOf(listed->sql))) {
            throw HostError("migration " + std::to_string(version) +
                            " was changed after it was applied to the database");
        }
    }

    std::vector<const Migration*> pending;
    for (const Migration& migration : migrations) {
        const bool done = std::any_of(applied.begin(), applied.end(), [&](const SqlRow& row) {
            return intOf(row.find("version")) == migration.version;
        });
        if (!done)
            pending.push_back(&migration);
    }
    std::sort(pending.begin(), pending.end(),
              [](const Migration* a, const Migration* b) { return a->version < b->version; });

    for (const Migration* migration : pending) {
        const auto started = std::chrono::steady_clock::now();
        try {
            execPlain(db, "BEGIN");
            try {
                execPlain(db, migration->sql);
                runStatements(
                    db,
                    "INSERT INTO " + table +
                        " (version, description, success, checksum, execution_time)"
                        " VALUES ($1, $2, 1, $3, -1)",
                    {migration->version, migration->description, checksumOf(migration->sql)},
                    [](sqlite3_stmt*, bool) {});
                execPlain(db, "COMMIT");
            } catch (...) {
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
            const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now() - started);
            runStatements(db, "UPDATE " + table + " SET execution_time = $1 WHERE version = $2",
                          {static_cast<std::int64_t>(elapsed.count()), migration->version},
                          [](sqlite3_stmt*, bool) {});
        } catch (const std::exception& error) {
            throw HostError("while executing migration " + std::to_string(migration->version) +
                            ": " + error.what());
        }
    }
}

// SQLite follows a link to wherever it points and writes there (and start-up would change
// the target's mode). A database file or companion that is a link is refused by name, so
// that the user can see which one to replace by a real file.
void refuseLinkedDataFiles(const QString& database) {
    for (const QString& path :
         {database, database + QLatin1String("-wal"), database + QLatin1String("-shm"),
          database + QLatin1String("-journal"),
          database + QString::fromUtf8(kBeforeRestoreSuffix.data(),
                                       static_cast<qsizetype>(kBeforeRestoreSuffix.size()))}) {
        std::error_code error;
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(toFsPath(path), error)))
            throw HostError("数据文件“" + QDir::toNativeSeparators(path).toStdString() +
                            "”是符号链接，为保护它所指向的文件，程序不会打开它。"
                            "请把它换成真正的文件（或移走）后重试");
    }
}

} // namespace

class SqlBridge::Connection {
public:
    explicit Connection(QString path) : m_path(std::move(path)) {
        const QByteArray file = m_path.toUtf8();
        // No mutex of SQLite's own: every call on the connection is made holding acquire()'s
        // lock, or before the connection is registered, and the one call from elsewhere,
        // sqlite3_interrupt, needs none. SQLite's lock around every column read was a sixth
        // of reading a workspace.
        const int rc = sqlite3_open_v2(
            file.constData(), &m_db,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        try {
            if (rc != SQLITE_OK)
                throwSqliteError(m_db);
            sqlite3_extended_result_codes(m_db, 1);
            sqlite3_busy_handler(m_db, &Connection::waitWhileBusy, this);
            execPlain(m_db, "PRAGMA foreign_keys = ON");
        } catch (...) {
            sqlite3_close_v2(m_db);
            throw;
        }
    }

    ~Connection() {
        m_statements.clear();
        // An aborted save may leave its transaction open; it is undone here, before the
        // close, rather than left to whatever the close does with it.
        if (m_db != nullptr && sqlite3_get_autocommit(m_db) == 0)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        // Everything written goes into the database file itself before it closes, so that
        // the file alone, copied after quitting, holds every edit. SQLite's own checkpoint
        // at the close does not run when an abort interrupted the connection; a statement
        // does (starting one clears the interruption), and it empties the log.
        if (m_db != nullptr)
            sqlite3_exec(m_db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3_close_v2(m_db);
    }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const QString& path() const noexcept { return m_path; }
    sqlite3* handle() const noexcept { return m_db; }
    // Only to be used while holding the lock from acquire().
    StatementCache* statements() noexcept { return &m_statements; }

    // One statement at a time on this connection. Statements reach it from the one storage
    // thread in practice, so arrival order is kept; the time limit only guards against a
    // second thread stuck behind a statement that never ends.
    std::unique_lock<std::timed_mutex> acquire() {
        std::unique_lock<std::timed_mutex> lock(m_mutex, std::defer_lock);
        if (!lock.try_lock_for(kConnectionWait))
            throw HostError("pool timed out while waiting for an open connection");
        return lock;
    }

    // Runs `sql` through `run` with the lock from acquire() held. A PRAGMA may read or set
    // the busy time-out, which SQLite keeps only with its own busy handler; it gets that
    // handler with the current time-out for the one statement, and this connection's handler
    // takes over again afterwards with whatever time-out the statement left.
    template <typename Run> decltype(auto) runStatement(const std::string& sql, Run&& run) {
        if (!startsWithPragma(sql))
            return run();
        sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
        struct TakeBack {
            Connection& connection;
            ~TakeBack() { connection.takeBackBusyHandler(); }
        } takeBack{*this};
        return run();
    }

    // Safe from any thread while the connection is registered. Every later wait for another
    // program's lock gives up at once, and the statement running now stops at its next step.
    void abort() {
        m_aborted.store(true);
        sqlite3_interrupt(m_db);
    }

private:
    static bool startsWithPragma(const std::string& sql) {
        const std::size_t start = sql.find_first_not_of(" \t\r\n");
        if (start == std::string::npos || sql.size() - start < 6)
            return false;
        std::string word = sql.substr(start, 6);
        std::transform(word.begin(), word.end(), word.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return word == "pragma";
    }

    void takeBackBusyHandler() {
        try {
            const std::vector<SqlRow> rows = selectRows(m_db, "PRAGMA busy_timeout", {});
            if (!rows.empty() && !rows.front().columns.empty())
                m_busyTimeoutMs = static_cast<int>(intOf(&rows.front().columns.front().second));
        } catch (...) {
            // The time-out stays as it was.
        }
        sqlite3_busy_handler(m_db, &Connection::waitWhileBusy, this);
    }

    // SQLite's own waiting schedule for a locked database (short waits first, then 100 ms
    // at a time up to the time-out), with one difference: SQLite's own handler cannot be
    // cut short, not even by sqlite3_interrupt, and a program asked to quit would otherwise
    // hold on for the rest of the time-out.
    static int waitWhileBusy(void* context, int count) {
        static constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
        static constexpr int kTotals[] = {0, 1, 3, 8, 18, 33, 53, 78, 103, 128, 178, 228};
        constexpr int kSteps = static_cast<int>(std::size(kDelays));
        auto* self = static_cast<Connection*>(context);
        if (self->m_aborted.load())
            return 0;
        int delay = kDelays[std::min(count, kSteps - 1)];
        const int prior =
            count < kSteps ? kTotals[count] : kTotals[kSteps - 1] + delay * (count - (kSteps - 1));
        if (prior + delay > self->m_busyTimeoutMs) {
            delay = self->m_busyTimeoutMs - prior;
            if (delay <= 0)
                return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        return self->m_aborted.load() ? 0 : 1;
    }

    QString m_path;
    sqlite3* m_db = nullptr;
    std::timed_mutex m_mutex;
    StatementCache m_statements;
    // Read and written only by the thread holding the lock from acquire().
    int m_busyTimeoutMs = kDefaultBusyTimeoutMs;
    std::atomic<bool> m_aborted{false};
};

SqlBridge::SqlBridge(QString configDir)
    : SqlBridge(std::move(configDir), {{std::string(kReleaseDatabaseUrl), schemaMigrations()},
                                       {std::string(kDevDatabaseUrl), schemaMigrations()}}) {}

SqlBridge::SqlBridge(QString configDir, std::map<std::string, std::vector<Migration>> migrations)
    : m_configDir(std::move(configDir)), m_migrations(std::move(migrations)) {}

SqlBridge::~SqlBridge() = default;

QString SqlBridge::databasePath(const std::string& url) const {
    constexpr std::string_view scheme = "sqlite:";
    if (url.size() <= scheme.size() || url.compare(0, scheme.size(), scheme) != 0)
        return {};
    return QDir(m_configDir).filePath(QString::fromUtf8(url.substr(scheme.size())));
}

std::string SqlBridge::load(const std::string& url) {
    const QString path = databasePath(url);
    if (path.isEmpty())
        throw HostError("invalid database URL: " + url);

    std::unique_lock lock(m_mapMutex);
    if (m_connections.count(url) != 0)
        return url;

    ensureConfigDir(m_configDir);
    refuseLinkedDataFiles(path);
    // Salaries are for the user alone: a new file starts owner-only (its "-wal" and "-shm"
    // follow it), and modes an earlier version left open are mended on every start.
    createOwnerOnlyFile(path);
    restrictDataFilesToOwner(m_configDir, QFileInfo(path).fileName());
    auto connection = std::make_unique<Connection>(path);
    const auto listed = m_migrations.find(url);
    if (listed != m_migrations.end())
        migrate(connection->handle(), listed->second);
    m_connections.emplace(url, std::move(connection));
    return url;
}

ExecuteResult SqlBridge::execute(const std::string& url, const std::string& sql,
                                 const SqlParams& params) {
    std::shared_lock lock(m_mapMutex);
    Connection& connection = connectionFor(url);
    const auto busy = connection.acquire();
    sqlite3* db = connection.handle();
    const sqlite3_int64 before = sqlite3_total_changes64(db);
    connection.runStatement(sql, [&] {
        runStatements(
            db, sql, params, [](sqlite3_stmt*, bool) {}, connection.statements());
    });
    ExecuteResult result;
    result.rowsAffected = static_cast<std::uint64_t>(sqlite3_total_changes64(db) - before);
    result.lastInsertId = sqlite3_last_insert_rowid(db);
    return result;
}

std::vector<SqlRow> SqlBridge::select(const std::string& url, const std::string& sql,
                                      const SqlParams& params) {
    std::shared_lock lock(m_mapMutex);
    Connection& connection = connectionFor(url);
    const auto busy = connection.acquire();
    return connection.runStatement(
        sql, [&] { return selectRows(connection.handle(), sql, params, connection.statements()); });
}

void SqlBridge::selectEach(const std::string& url, const std::string& sql, const SqlParams& params,
                           const std::function<void(const SqlRow&)>& onRow) {
    std::shared_lock lock(m_mapMutex);
    Connection& connection = connectionFor(url);
    const auto busy = connection.acquire();
    connection.runStatement(
        sql, [&] { eachRow(connection.handle(), sql, params, onRow, connection.statements()); });
}

bool SqlBridge::close(const std::string& url) {
    std::unique_lock lock(m_mapMutex);
    const auto found = m_connections.find(url);
    if (found == m_connections.end())
        throw HostError("database " + url + " not loaded");
    m_connections.erase(found);
    return true;
}

void SqlBridge::abortAndClose(const std::string& url) {
    {
        // Shared: the statement running now holds the map the same way, and must be told
        // to stop before an exclusive hold could be had.
        std::shared_lock lock(m_mapMutex);
        const auto found = m_connections.find(url);
        if (found == m_connections.end())
            return;
        found->second->abort();
    }
    std::unique_ptr<Connection> closing;
    {
        std::unique_lock lock(m_mapMutex);
        const auto found = m_connections.find(url);
        if (found == m_connections.end())
            return;
        closing = std::move(found->second);
        m_connections.erase(found);
    }
    // Rolled back and closed outside the map's lock: nothing else can reach it any more.
    closing.reset();
}

bool SqlBridge::closeAll() {
    std::unique_lock lock(m_mapMutex);
    m_connections.clear();
    return true;
}

void SqlBridge::prepareSqliteConnection(const std::string& url) {
    if (url != kReleaseDatabaseUrl && url != kDevDatabaseUrl)
        throw HostError("不支持的数据库");

    // Held exclusively from the look-up to the swap, so no statement of any database slips
    // in between and lands on the old connection.
    std::unique_lock lock(m_mapMutex);
    const auto found = m_connections.find(url);
    if (found == m_connections.end())
        throw HostError("数据库尚未打开");

    // Opened and checked before the old one goes, so a failure leaves the old one usable.
    auto fresh = std::make_unique<Connection>(found->second->path());
    execPlain(fresh->handle(), "SELECT 1");
    found->second = std::move(fresh);
}

void SqlBridge::copyDatabase(const std::string& url, const QString& target) {
    std::shared_lock lock(m_mapMutex);
    Connection& connection = connectionFor(url);
    const auto busy = connection.acquire();

    // A copy cut short (power loss, a full disk) must never take the place of a good one.
    const QString partial = target + QLatin1String(".part");
    auto removePartial = [&partial] {
        QFile::remove(partial);
        QFile::remove(partial + QLatin1String("-journal"));
    };
    removePartial();
    createOwnerOnlyFile(partial);

    sqlite3* copy = nullptr;
    try {
        if (sqlite3_open_v2(partial.toUtf8().constData(), &copy, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK)
            throwSqliteError(copy);
        sqlite3_backup* backup = sqlite3_backup_init(copy, "main", connection.handle(), "main");
        if (backup == nullptr)
            throwSqliteError(copy);
        // All pages in one step: one read transaction, so the copy is one moment's state.
        const int stepped = sqlite3_backup_step(backup, -1);
        const int finished = sqlite3_backup_finish(backup);
        if (stepped != SQLITE_DONE)
            throw DatabaseError(stepped, sqlite3_errstr(stepped));
        if (finished != SQLITE_OK)
            throwSqliteError(copy);
        const int closed = sqlite3_close(copy);
        copy = nullptr;
        if (closed != SQLITE_OK)
            throw DatabaseError(closed, sqlite3_errstr(closed));

        std::error_code error;
        std::filesystem::rename(toFsPath(partial), toFsPath(target), error);
        if (error)
            throw HostError("无法写入 " + target.toStdString() + ": " + error.message());
    } catch (...) {
        sqlite3_close_v2(copy);
        removePartial();
        throw;
    }
}

bool SqlBridge::isLoaded(const std::string& url) const {
    std::shared_lock lock(m_mapMutex);
    return m_connections.count(url) != 0;
}

SqlBridge::Connection& SqlBridge::connectionFor(const std::string& url) const {
    const auto found = m_connections.find(url);
    if (found == m_connections.end())
        throw HostError("database " + url + " not loaded");
    return *found->second;
}

} // namespace qv
