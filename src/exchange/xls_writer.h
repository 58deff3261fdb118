#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "domain/cancellation.h"

namespace qv {

// One cell of a sheet handed out to another program: nothing, a text, or an amount (a
// number shown with two decimals).
struct SheetCell {
    enum class Kind { Empty, Text, Amount };
    Kind kind = Kind::Empty;
    std::string text; // UTF-8
    double amount = 0;

    static SheetCell empty() { return {}; }
    static SheetCell textOf(std::string t) { return {Kind::Text, std::move(t), 0}; }
    static SheetCell amountOf(double v) { return {Kind::Amount, {}, v}; }
    bool operator==(const SheetCell&) const = default;
};

// One worksheet: its name, a header row (bold, kept as text) and the rows under it. The
// column widths are in characters; a column without one keeps the default.
struct SheetTable {
    std::string name;
    std::vector<std::string> header;
    std::vector<std::vector<SheetCell>> rows;
    std::vector<double> columnWidths;
};

// BIFF8 holds 65,536 rows and 256 columns per sheet: a header and 65,535 rows below it.
inline constexpr std::size_t kXlsMaxRows = 65536;
inline constexpr std::size_t kXlsMaxColumns = 256;

// The refusal for a sheet taller than an .xls can hold; the .xlsx holds it.
std::string xlsTooManyRowsMessage(std::size_t rows);

// The sheet as an .xls workbook (an OLE compound file holding a BIFF8 "Workbook" stream, as
// Excel 97–2003 writes it): texts in the shared-string table, amounts as numbers with the
// built-in "0.00" format, texts with the text format "@" so that an ID number typed over in
// Excel stays text. Fills `bytes` and returns none, or returns the reason (in Chinese) when
// the sheet does not fit the format. Checks `cancel` between rows (throws Cancelled).
std::optional<std::string> buildXlsWorkbook(const SheetTable& sheet, std::string& bytes,
                                            const CancelToken& cancel = {});

} // namespace qv
