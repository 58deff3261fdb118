// The .xlsx reader on any bytes. Mutated zip files rarely get past the checksums, so most
// inputs are parts instead: the bytes before the first NUL are the shared strings, the rest
// the worksheet, zipped here with a fixed workbook around them. Every row stays within the
// sheet's limits, a read stopped after the first row gives that row as the whole read did,
// and the sheets listed for the clerk's choice read as listed.

#include "fuzz_check.h"
#include "fuzz_file.h"

#include "exchange/input_limits.h"
#include "exchange/salary_file.h"
#include "exchange/salary_workbook.h"

#include <minizip/zip.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace qv;

void zipParts(const std::string& path, std::string_view sharedStrings, std::string_view sheet) {
    const std::pair<const char*, std::string_view> parts[] = {
        {"xl/workbook.xml",
         R"(<workbook><sheets><sheet name="S" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)"},
        {"xl/styles.xml",
         R"(<styleSheet><cellXfs><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>)"},
        {"xl/sharedStrings.xml", sharedStrings},
        {"xl/worksheets/sheet1.xml", sheet},
    };
    zipFile zip = zipOpen64(path.c_str(), 0);
    QV_FUZZ_CHECK(zip != nullptr);
    for (const auto& [name, text] : parts) {
        // Stored, not deflated: the reader's work is the point, not zlib's.
        zipOpenNewFileInZip64(zip, name, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1);
        zipWriteInFileInZip(zip, text.data(), static_cast<unsigned>(text.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

struct Rows {
    std::vector<std::vector<std::string>> cells;
    std::vector<std::vector<std::size_t>> errors;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string& path = fuzzFilePath();
    if (bytes.starts_with("PK")) {
        writeFuzzFile(bytes);
    } else {
        const std::size_t nul = bytes.find('\0');
        const std::string_view strings = nul == std::string_view::npos ? "" : bytes.substr(0, nul);
        zipParts(path, strings, nul == std::string_view::npos ? bytes : bytes.substr(nul + 1));
    }

    Rows whole;
    const auto all = readXlsxRows(path, [&](const SheetRow& row) {
        QV_FUZZ_CHECK(row.cells.size() <= limits::kMaxSheetColumns);
        whole.cells.emplace_back(row.cells.begin(), row.cells.end());
        whole.errors.emplace_back(row.errorColumns.begin(), row.errorColumns.end());
        for (const std::size_t e : row.errorColumns)
            QV_FUZZ_CHECK(e < row.cells.size());
        return true;
    });
    QV_FUZZ_CHECK(whole.cells.size() <= limits::kMaxSheetRows);
    Rows first;
    const auto one = readXlsxRows(path, [&](const SheetRow& row) {
        first.cells.emplace_back(row.cells.begin(), row.cells.end());
        first.errors.emplace_back(row.errorColumns.begin(), row.errorColumns.end());
        return false;
    });
    if (!whole.cells.empty()) {
        QV_FUZZ_CHECK(!first.cells.empty());
        QV_FUZZ_CHECK(first.cells.front() == whole.cells.front());
        QV_FUZZ_CHECK(first.errors.front() == whole.errors.front());
    }
    if (!one)
        QV_FUZZ_CHECK(first.cells.size() <= 1);
    // Every sheet listed reads by its name, holding data exactly when a row of it has text.
    std::vector<XlsxSheet> sheets;
    if (!listXlsxSheets(path, sheets)) {
        for (const XlsxSheet& sheet : sheets) {
            bool text = false;
            readXlsxRows(
                path,
                [&text](const SheetRow& row) {
                    for (const std::string_view c : row.cells)
                        text = text || c.find_first_not_of(" \t\r\n") != std::string_view::npos;
                    return !text;
                },
                {}, sheet.name);
            QV_FUZZ_CHECK(text == sheet.holdsData);
        }
    }
    // The whole import path on the same file: rows within the per-unit limit.
    const SalaryFileRead read = readSalaryFile(path);
    if (!read.failure)
        QV_FUZZ_CHECK(read.parsed.rows.size() <= whole.cells.size());
    (void)all;
    return 0;
}
