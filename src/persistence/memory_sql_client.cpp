#include "persistence/memory_sql_client.h"

#include "host/host_error.h"
#include "host/schema.h"
#include "host/sqlite_rows.h"

#include <sqlite3.h>

#include <cstring>

namespace qv {

namespace {

// Leaves a cached statement ready for its next use whatever happened in between.
struct StatementReset {
    sqlite3_stmt* statement;
    ~StatementReset() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

} // namespace

std::unique_ptr<MemorySqlClient> MemorySqlClient::createFromBytes(const QByteArray& image) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        try {
            throwSqliteError(db);
        } catch (...) {
            sqlite3_close_v2(db);
            throw;
        }
    }
    std::unique_ptr<MemorySqlClient> client(new MemorySqlClient(db));
    sqlite3_extended_result_codes(db, 1);

    if (!image.isEmpty()) {
        // SQLite takes ownership of a buffer from its own allocator and may grow it.
        const auto size = static_cast<sqlite3_int64>(image.size());
        auto* buffer =
            static_cast<unsigned char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(size)));
        if (buffer == nullptr)
            throw DatabaseError(SQLITE_NOMEM, sqlite3_errstr(SQLITE_NOMEM));
        std::memcpy(buffer, image.constData(), static_cast<std::size_t>(size));
        const int rc =
            sqlite3_deserialize(db, "main", buffer, size, size,
                                SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
        if (rc != SQLITE_OK)
            throwSqliteError(db); // the buffer is freed by SQLite even on failure
    }

    // Bytes that are no database are noticed here, on the first read of the schema.
    const std::string schema(initialSchemaSql());
    char* message = nullptr;
    if (sqlite3_exec(db, schema.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        sqlite3_free(message);
        throwSqliteError(db);
    }
    // Images come from older versions, whose tables stop at version 1; the repository reads
    // the columns of the current schema.
    if (client->select("SELECT 1 FROM pragma_table_info('employees') WHERE name = 'rule_60k'")
            .empty()) {
        const std::string addColumn(rule60kColumnSql());
        if (sqlite3_exec(db, addColumn.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            sqlite3_free(message);
            throwSqliteError(db);
        }
    }
    if (client
            ->select("SELECT 1 FROM pragma_table_info('employees') WHERE name = "
                     "'document_number'")
            .empty()) {
        const std::string addColumns(identityColumnsSql());
        if (sqlite3_exec(db, addColumns.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            sqlite3_free(message);
            throwSqliteError(db);
        }
    }
    if (client->select("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'payees'")
            .empty()) {
        const std::string addTables(payeesTablesSql());
        if (sqlite3_exec(db, addTables.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            sqlite3_free(message);
            throwSqliteError(db);
        }
    }
    return client;
}

MemorySqlClient::MemorySqlClient(sqlite3* db) : m_db(db) {}

MemorySqlClient::~MemorySqlClient() {
    close();
}

sqlite3_stmt* MemorySqlClient::prepared(const std::string& statement) {
    if (m_db == nullptr)
        throw std::runtime_error("the in-memory database is closed");
    if (auto found = m_statements.find(statement); found != m_statements.end())
        return found->second;
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v3(m_db, statement.c_str(), static_cast<int>(statement.size()),
                           SQLITE_PREPARE_PERSISTENT, &raw, &tail) != SQLITE_OK)
        throwSqliteError(m_db);
    if (raw == nullptr)
        throw std::runtime_error("empty SQL statement");
    m_statements.emplace(statement, raw);
    return raw;
}

void MemorySqlClient::execute(const std::string& statement, const SqlParams& params) {
    // Cheap to run repeatedly, and the cached form is identical to preparing anew each time.
    select(statement, params);
}

std::vector<SqlRow> MemorySqlClient::select(const std::string& statement, const SqlParams& params) {
    sqlite3_stmt* stmt = prepared(statement);
    const SqlParams bound = normalizeParams(params); // bound in place: kept past the reset
    StatementReset reset{stmt};
    bindParams(m_db, stmt, bound);

    std::vector<SqlRow> rows;
    const RowShape shape = rowShapeOf(stmt);
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        rows.push_back(readRow(stmt, shape));
    if (rc != SQLITE_DONE)
        throwSqliteError(m_db);
    return rows;
}

void MemorySqlClient::releaseStatements() {
    for (auto& entry : m_statements)
        sqlite3_finalize(entry.second);
    m_statements.clear();
}

void MemorySqlClient::close() {
    releaseStatements();
    if (m_db != nullptr) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

} // namespace qv
