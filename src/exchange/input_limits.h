#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "domain/employee_name.h"

namespace qv::limits {

// How much of an outside file the readers take before refusing it. Each is far beyond any
// payroll sheet and small enough that no file, however crafted, makes a reader hold more
// than a few hundred megabytes or work more than seconds before it says which limit it met.

// Excel's own sheet size: a reference beyond it is no worksheet Excel or WPS wrote.
inline constexpr std::size_t kMaxSheetRows = 1048576;
inline constexpr std::size_t kMaxSheetColumns = 16384;
// <c> elements in one row (a row may name the same cell twice, but not endlessly).
inline constexpr std::size_t kMaxCellsPerRow = kMaxSheetColumns;
// Cells handed on for a whole sheet, each row counting as wide as its last cell: 1,048,576
// rows of 30 columns. A sheet with a value in column XFD of every row reaches it after two
// thousand rows instead of costing minutes of work on empty cells.
inline constexpr std::uint64_t kMaxSheetCells = std::uint64_t(kMaxSheetRows) * 30;

// The shared-string table of an .xlsx, kept in memory while its sheet is read.
inline constexpr std::size_t kMaxSharedStrings = std::size_t(4) << 20;
inline constexpr std::size_t kMaxSharedStringBytes = std::size_t(128) << 20;
// A part of an .xlsx after decompression. The worksheet and the shared strings are read in
// pieces; the other parts (workbook, relationships, styles) are read whole.
inline constexpr std::uint64_t kMaxPartBytes = std::uint64_t(512) << 20;
inline constexpr std::uint64_t kMaxWholePartBytes = std::uint64_t(64) << 20;
// One XML tag or text between two tags: a cell of 32,767 characters written as character
// references is about a third of this.
inline constexpr std::size_t kMaxXmlTokenBytes = std::size_t(4) << 20;

// An .xls file: FreeXL reads the whole workbook stream and the file's allocation tables
// into memory when it opens it; a BIFF8 sheet stops at 65,536 rows, a few dozen megabytes.
inline constexpr std::uint64_t kMaxXlsFileBytes = std::uint64_t(64) << 20;

// Lines of a text file: a year of twelve rows for each of the most employees a unit holds,
// with room for titles and blank lines.
inline constexpr std::size_t kMaxTextLines = 1300000;
// One line of a text file, in bytes; 26 cells of 32,767 characters are 2.5 MB in UTF-8.
inline constexpr std::size_t kMaxLineBytes = std::size_t(16) << 20;

// Employees of one unit: the scale the program is built for. An import may not take a unit
// beyond it, and a file naming more people than this is refused while it is read.
inline constexpr std::size_t kMaxEmployeesPerUnit = 100000;

// A payments file is held whole while it is read: a unit paying a few hundred people off the
// payroll each month writes a few thousand lines a year.
inline constexpr std::size_t kMaxPaymentRows = 200000;
inline constexpr std::uint64_t kMaxPaymentTextBytes = std::uint64_t(64) << 20;

// A file read whole (a backup): its size on disk.
inline constexpr std::uint64_t kMaxWholeFileBytes = std::uint64_t(512) << 20;

// A name as the roster keeps it, in characters: the roster's own rule, beside the rest of
// what a name may hold.
inline constexpr std::size_t kMaxNameChars = kMaxEmployeeNameChars;

} // namespace qv::limits

namespace qv {

// A limit as the messages write it, with thousands separators: "1,048,576".
inline std::string groupedDigits(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

} // namespace qv
