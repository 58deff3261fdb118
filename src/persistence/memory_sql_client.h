#pragma once

#include "persistence/sql_client.h"

#include <QByteArray>

#include <memory>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace qv {

// A database held wholly in memory, opened from the bytes of an SQLite file. The one-time
// import reads the image older versions left behind through it. Foreign keys are not
// enforced here, as they never were in that image.
class MemorySqlClient final : public SqlClient {
public:
    // Copies `image` into a private in-memory database and creates any of the six tables
    // it lacks (existing tables are left alone). Bytes that are no SQLite database fail
    // with the engine's error; nothing of the caller's is touched either way.
    static std::unique_ptr<MemorySqlClient> createFromBytes(const QByteArray& image);

    ~MemorySqlClient() override;

    using SqlClient::execute;
    using SqlClient::select;
    void execute(const std::string& statement, const SqlParams& params) override;
    std::vector<SqlRow> select(const std::string& statement, const SqlParams& params) override;
    void close() override;

private:
    explicit MemorySqlClient(sqlite3* db);

    // Prepared once per statement text and reset after each use; a large import issues the
    // same few statements thousands of times.
    sqlite3_stmt* prepared(const std::string& statement);
    void releaseStatements();

    sqlite3* m_db = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> m_statements;
};

} // namespace qv
