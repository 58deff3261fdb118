// The .xls reader (FreeXL behind the program's own check of the compound file) on any
// bytes: whatever it gives, rows stay within the sheet limits, on the reader's own and
// through the import path. (FreeXL reads memory it never wrote on some crafted files, so two
// reads of one file need not agree; only the bounds are promised.)

#include "fuzz_check.h"
#include "fuzz_file.h"

#include "exchange/input_limits.h"
#include "exchange/salary_file.h"
#include "exchange/salary_workbook.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    using namespace qv;
    // Every input is taken as a compound file: the magic costs the fuzzer nothing to find.
    std::string bytes = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    bytes.append(input.starts_with(bytes) ? input.substr(8) : input);
    const std::string& path = writeFuzzFile(bytes);
    std::size_t rows = 0;
    readXlsRows(path, [&](const SheetRow& row) {
        QV_FUZZ_CHECK(row.cells.size() <= limits::kMaxSheetColumns);
        ++rows;
        return true;
    });
    QV_FUZZ_CHECK(rows <= limits::kMaxSheetRows);
    const SalaryFileRead read = readSalaryFile(path);
    QV_FUZZ_CHECK(read.format == SalaryFileFormat::Xls);
    QV_FUZZ_CHECK(read.parsed.rows.size() <= limits::kMaxSheetRows);
    return 0;
}
