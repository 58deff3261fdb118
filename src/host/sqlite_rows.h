#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/sql_value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qv {

// What every SQLite connection of the program shares: the error of a failed call, binding
// parameters, reading result rows.

// Throws DatabaseError with the connection's extended code and message.
[[noreturn]] void throwSqliteError(sqlite3* db);

// Binds every parameter of the statement; "$N"/"?N" take entry N. A parameter without a
// value is an error rather than a silent NULL. Texts are bound where they are, not copied
// (a save binds thousands): `params` must outlive the run, and the caller clears the
// bindings (or finalizes the statement) before they go.
void bindParams(sqlite3* db, sqlite3_stmt* statement, const SqlParams& params);

SqlValue columnValue(sqlite3_stmt* statement, int column);

// Layout of one statement's result: column names without repeats, in first-appearance
// order, and for every result column the slot it fills. Worked out once per statement run
// rather than once per row.
struct RowShape {
    std::vector<std::string> names;
    std::vector<std::size_t> slots;
};
RowShape rowShapeOf(sqlite3_stmt* statement);
SqlRow readRow(sqlite3_stmt* statement, const RowShape& shape);
// Reads the current result row into `row`, which keeps the shape's columns from one row to
// the next: texts are assigned into the strings already there, so a long result read row
// by row allocates almost nothing after its first rows. `row` must be empty or hold a row
// of this same shape.
void readRowInto(sqlite3_stmt* statement, const RowShape& shape, SqlRow& row);

} // namespace qv
