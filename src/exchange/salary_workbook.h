#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/cancellation.h"
#include "exchange/salary_csv.h"
#include "exchange/xls_writer.h"

namespace qv {

// What arrives for each row of a sheet: return false to stop reading (a preview needs only
// the first rows).
using SheetRowSink = std::function<bool(const SheetRow& row)>;
// Share of the work done, 0 to 1; called now and then from the reading thread.
using ReadProgress = std::function<void(double done)>;

// One worksheet of an .xlsx workbook (Excel, WPS) row by row: the values as last computed
// (a formula gives its cached result), numbers as written, shared and inline strings,
// date cells as YYYY-MM-DD. The sheet is the one named, else the first visible worksheet
// (hidden sheets and chart sheets are passed over). Returns the reason in Chinese when the
// workbook cannot be read; rows given before that must then be dropped by the caller.
std::optional<std::string> readXlsxRows(const std::string& path, const SheetRowSink& onRow,
                                        const ReadProgress& progress = {},
                                        std::string_view sheetName = {});

// A visible worksheet of an .xlsx and whether any of its cells holds text: with more than
// one that does, the clerk is asked which to import.
struct XlsxSheet {
    std::string name;
    bool holdsData = false;
    bool operator==(const XlsxSheet&) const = default;
};
// The visible worksheets in workbook order; the reason when the workbook cannot be read.
std::optional<std::string> listXlsxSheets(const std::string& path, std::vector<XlsxSheet>& sheets);

// The same for an .xls workbook (BIFF8, older Excel, many official templates).
std::optional<std::string> readXlsRows(const std::string& path, const SheetRowSink& onRow,
                                       const ReadProgress& progress = {});

// The name of the sheet readXlsRows reads (empty when there is none to read).
std::string xlsFirstSheetName(const std::string& path);

// An OLE compound file holding an encrypted Office package: what Excel and WPS write for an
// .xlsx with an opening password.
bool isEncryptedOfficePackage(const std::string& path);

// The export as an .xlsx workbook: the columns of the CSV in the same rows, amounts as
// numbers shown with two decimals, a frozen bold header row with an auto-filter. Returns
// the reason when the file cannot be written (then nothing usable is left at path).
std::optional<std::string> writeSalaryWorkbook(const std::string& path,
                                               const std::vector<SalaryExportEntry>& entries);

// One sheet of texts and amounts (the withholding client's templates) as an .xlsx: the
// header bold, texts in the text format, amounts with two decimals. Returns the reason when
// the file cannot be written. Checks `cancel` between rows (throws Cancelled).
std::optional<std::string> writeSheetTableXlsx(const std::string& path, const SheetTable& table,
                                               const CancelToken& cancel = {});

// A serial day number of a spreadsheet date → YYYY-MM-DD (1900 system, or 1904).
std::string spreadsheetDateText(double serial, bool date1904);

} // namespace qv
