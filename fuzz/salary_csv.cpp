// The salary CSV reader on any bytes: the whole-text and the piecewise reading agree, and
// what the reader takes in, written back by the export and read again, is the same data.

#include "fuzz_check.h"

#include "exchange/salary_csv.h"

#include <string_view>
#include <vector>

namespace {

using namespace qv;

// What an import of these rows would hold, laid over empty years the way the export
// writes them.
std::vector<SalaryExportEntry> importedEntries(const std::vector<ParsedSalaryRow>& rows) {
    std::vector<SalaryExportEntry> entries;
    const SalaryImport import = groupImportRowsByName(rows);
    for (const SalaryImportEntry& imported : import.byEmployeeName()) {
        SalaryExportEntry entry{imported.name, emptyYear(), imported.bonus.value_or(0)};
        for (const auto& [month, partial] : imported.months)
            entry.records[static_cast<std::size_t>(month - 1)] =
                mergePartialRecord(entry.records[static_cast<std::size_t>(month - 1)], partial);
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool sameEntries(const std::vector<SalaryExportEntry>& a, const std::vector<SalaryExportEntry>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].records != b[i].records || a[i].bonus != b[i].bonus)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ParsedSalaryCsv whole = parseSalaryCsv(text);

    // Pieces of a length the input itself picks, so that breaks fall inside quotes, between
    // CR and LF and inside multi-byte characters.
    const std::size_t piece = size == 0 ? 1 : 1 + data[size - 1] % 17;
    SalaryCsvReader reader;
    for (std::size_t at = 0; at < size; at += piece)
        reader.feed(text.substr(at, piece));
    const ParsedSalaryCsv pieces = reader.finish();
    QV_FUZZ_CHECK(pieces.rows == whole.rows);
    QV_FUZZ_CHECK(pieces.messages == whole.messages);

    const std::vector<SalaryExportEntry> entries = importedEntries(whole.rows);
    const ParsedSalaryCsv again = parseSalaryCsv(buildSalaryCsv(entries));
    QV_FUZZ_CHECK(again.messages.empty());
    QV_FUZZ_CHECK(sameEntries(importedEntries(again.rows), entries));
    return 0;
}
