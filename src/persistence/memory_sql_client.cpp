#include "persistence/memory_sql_client.h"

#include "host/host_error.h"
#include "host/schema.h"

#include <sqlite3.h>

#include <cstring>

namespace qv {

namespace {

[[noreturn]] void throwEngineError(sqlite3* db) {
    const int code = db != nullptr ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
    const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(SQLITE_NOMEM);
    throw DatabaseError(code, message != nullptr ? message : "");
}

void bindValue(sqlite3* db, sqlite3_stmt* statement, int index, const SqlValue& value) {
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value)) {
        rc = sqlite3_bind_null(statement, index);
    } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        rc = sqlite3_bind_int64(statement, index, *integer);
    } else if (const auto* real = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(statement, index, *real);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        rc = sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    } else if (const auto* blob = std::get_if<SqlBlob>(&value)) {
        rc = blob->bytes.empty() ? sqlite3_bind_zeroblob(statement, index, 0)
                                 : sqlite3_bind_blob64(statement, index, blob->bytes.data(),
                                                       blob->bytes.size(), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK)
        throwEngineError(db);
}

SqlValue columnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        const int size = sqlite3_column_bytes(statement, column);
        return std::string(text != nullptr ? text : "",
                           text != nullptr ? static_cast<std::size_t>(size) : 0);
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
        const int size = sqlite3_column_bytes(statement, column);
        SqlBlob blob;
        if (data != nullptr)
            blob.bytes.assign(data, data + size);
        return blob;
    }
    default:
        return nullptr;
    }
}

SqlRow readRow(sqlite3_stmt* statement) {
    SqlRow row;
    const int count = sqlite3_column_count(statement);
    row.columns.reserve(static_cast<std::size_t>(count));
    for (int column = 0; column < count; ++column) {
        const char* name = sqlite3_column_name(statement, column);
        std::string key = name != nullptr ? name : "";
        SqlValue value = columnValue(statement, column);
        bool replaced = false;
        for (auto& existing : row.columns) {
            if (existing.first == key) {
                existing.second = std::move(value);
                replaced = true;
                break;
            }
        }
        if (!replaced)
            row.columns.emplace_back(std::move(key), std::move(value));
    }
    return row;
}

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
            throwEngineError(db);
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
            throwEngineError(db); // the buffer is freed by SQLite even on failure
    }

    // Bytes that are no database are noticed here, on the first read of the schema.
    const std::string schema(initialSchemaSql());
    char* message = nullptr;
    if (sqlite3_exec(db, schema.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        sqlite3_free(message);
        throwEngineError(db);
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
        throwEngineError(m_db);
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
    StatementReset reset{stmt};
    const SqlParams bound = normalizeParams(params);
    const int count = sqlite3_bind_parameter_count(stmt);
    for (int index = 1; index <= count && static_cast<std::size_t>(index) <= bound.size(); ++index)
        bindValue(m_db, stmt, index, bound[static_cast<std::size_t>(index - 1)]);

    std::vector<SqlRow> rows;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        rows.push_back(readRow(stmt));
    if (rc != SQLITE_DONE)
        throwEngineError(m_db);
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
