#include "host/sqlite_rows.h"

#include "host/host_error.h"

#include <sqlite3.h>

#include <algorithm>

namespace qv {

[[noreturn]] void throwSqliteError(sqlite3* db) {
    const int code = db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
    const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(SQLITE_NOMEM);
    throw DatabaseError(code, message ? message : "");
}

namespace {

// Which entry of the parameter list a statement parameter takes. "$N" and "?N" name the
// entry explicitly: SQLite itself numbers "$"-parameters by first appearance, which would
// bind "$2" before "$1" to the first value in a statement such as "SELECT $2, $1".
std::size_t parameterSlot(sqlite3_stmt* statement, int index) {
    const char* name = sqlite3_bind_parameter_name(statement, index);
    if (name && (name[0] == '$' || name[0] == '?') && name[1] != '\0') {
        std::size_t number = 0;
        const char* digit = name + 1;
        for (; *digit >= '0' && *digit <= '9'; ++digit)
            number = number * 10 + static_cast<std::size_t>(*digit - '0');
        if (*digit == '\0' && number >= 1)
            return number - 1;
    }
    return static_cast<std::size_t>(index - 1);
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
        // Not copied: the values outlive the statement's run (see bindParams).
        rc = sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_STATIC,
                                 SQLITE_UTF8);
    } else if (const auto* blob = std::get_if<SqlBlob>(&value)) {
        // An empty vector has no data pointer, and a null pointer would bind NULL.
        rc = blob->bytes.empty() ? sqlite3_bind_zeroblob(statement, index, 0)
                                 : sqlite3_bind_blob64(statement, index, blob->bytes.data(),
                                                       blob->bytes.size(), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK)
        throwSqliteError(db);
}

} // namespace

void bindParams(sqlite3* db, sqlite3_stmt* statement, const SqlParams& params) {
    const int count = sqlite3_bind_parameter_count(statement);
    for (int index = 1; index <= count; ++index) {
        const std::size_t slot = parameterSlot(statement, index);
        if (slot >= params.size()) {
            // Running with a silent NULL in place of a missing value could store it.
            const char* name = sqlite3_bind_parameter_name(statement, index);
            throw HostError("statement parameter " +
                            (name ? std::string(name) : "#" + std::to_string(index)) +
                            " has no value (" + std::to_string(params.size()) + " given)");
        }
        bindValue(db, statement, index, params[slot]);
    }
}

SqlValue columnValue(sqlite3_stmt* statement, int column) {
    switch (const int type = sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return nullptr;
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        const int size = sqlite3_column_bytes(statement, column);
        return std::string(text ? text : "", text ? static_cast<std::size_t>(size) : 0);
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
        const int size = sqlite3_column_bytes(statement, column);
        SqlBlob blob;
        if (data)
            blob.bytes.assign(data, data + size);
        return blob;
    }
    default:
        throw HostError("unsupported datatype: " + std::to_string(type));
    }
}

RowShape rowShapeOf(sqlite3_stmt* statement) {
    RowShape shape;
    const int count = sqlite3_column_count(statement);
    for (int column = 0; column < count; ++column) {
        const char* name = sqlite3_column_name(statement, column);
        const std::string key = name ? name : "";
        const auto existing = std::find(shape.names.begin(), shape.names.end(), key);
        shape.slots.push_back(static_cast<std::size_t>(existing - shape.names.begin()));
        if (existing == shape.names.end())
            shape.names.push_back(key);
    }
    return shape;
}

SqlRow readRow(sqlite3_stmt* statement, const RowShape& shape) {
    SqlRow row;
    readRowInto(statement, shape, row);
    return row;
}

void readRowInto(sqlite3_stmt* statement, const RowShape& shape, SqlRow& row) {
    if (row.columns.size() != shape.names.size()) {
        row.columns.clear();
        row.columns.reserve(shape.names.size());
        for (const std::string& name : shape.names)
            row.columns.emplace_back(name, nullptr);
    }
    for (std::size_t column = 0; column < shape.slots.size(); ++column) {
        SqlValue& into = row.columns[shape.slots[column]].second;
        const int index = static_cast<int>(column);
        if (sqlite3_column_type(statement, index) == SQLITE_TEXT) {
            if (auto* text = std::get_if<std::string>(&into)) {
                const auto* data =
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
                const int size = sqlite3_column_bytes(statement, index);
                if (data)
                    text->assign(data, static_cast<std::size_t>(size));
                else
                    text->clear();
                continue;
            }
        }
        into = columnValue(statement, index);
    }
}

} // namespace qv
