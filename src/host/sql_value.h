#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qv {

/// Bytes of a BLOB column. A distinct type so that a blob never passes for text.
struct SqlBlob {
    std::vector<std::uint8_t> bytes;

    friend bool operator==(const SqlBlob&, const SqlBlob&) = default;
};

/// One value crossing the SQL bridge, in either direction.
///
/// Bound parameters:
///   nullptr      -> NULL
///   std::int64_t -> INTEGER, exactly
///   double       -> REAL; in a column declared INTEGER SQLite keeps a whole value as an
///                   integer (binding 3.0 into `month` stores 3)
///   std::string  -> TEXT (UTF-8)
///   SqlBlob      -> BLOB
/// Callers turn truth values into 1/0 and lists or records into JSON text themselves.
///
/// Result columns map by storage class: NULL -> nullptr, INTEGER -> std::int64_t,
/// REAL -> double, TEXT -> std::string (UTF-8), BLOB -> SqlBlob.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string, SqlBlob>;

/// Positional parameter list: element 0 is bound to "$1" (or the first "?"), and so on.
using SqlParams = std::vector<SqlValue>;

inline bool isNull(const SqlValue& value) noexcept {
    return std::holds_alternative<std::nullptr_t>(value);
}

/// One result row: column name (as the query names it, aliases included) to value, kept in
/// the query's column order. When a query names two columns alike, the later value wins
/// and keeps the position of the first, as a name-to-value map would.
struct SqlRow {
    std::vector<std::pair<std::string, SqlValue>> columns;

    /// The value of the named column, or nullptr when the row has no such column.
    const SqlValue* find(std::string_view name) const noexcept {
        for (const auto& column : columns) {
            if (column.first == name)
                return &column.second;
        }
        return nullptr;
    }

    friend bool operator==(const SqlRow&, const SqlRow&) = default;
};

} // namespace qv
