// Reading salary workbooks and text in other encodings: what runs off the interface thread
// when a clerk imports a 10,000-row payroll file (read, check, group by name). Applying the
// rows to the store is the same as for a CSV and measured by bench_panels_entry.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "exchange/salary_file.h"
#include "exchange/salary_workbook.h"

#include <unicode/ucnv.h>

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr int kRows = 10'000;

std::vector<SalaryExportEntry> entries() {
    std::vector<SalaryExportEntry> out;
    for (int i = 0; i * kMonthsPerYear < kRows; ++i) {
        SalaryExportEntry e;
        e.name = "导入员工" + std::to_string(i);
        e.records = emptyYear();
        for (int m = 0; m < kMonthsPerYear; ++m) {
            MonthlyRecord& r = e.records[static_cast<std::size_t>(m)];
            r.salary = 8000 + (i * 13 + m) % 9000 + 0.55;
            r.social.pension = 640;
            r.social.housingFund = 560;
            r.specialAddl.housingRent = i % 2 ? 1500 : 0;
            r.payrollTaxWithheld = 123.45;
        }
        e.bonus = i % 5 == 0 ? 20000 : 0;
        out.push_back(std::move(e));
    }
    return out;
}

fs::path tempFile(const char* name) {
    std::random_device rd;
    const fs::path dir = fs::temp_directory_path() / ("quorvane-bench-" + std::to_string(rd()));
    fs::create_directories(dir);
    return dir / name;
}

void readAndGroup(benchmark::State& state, const std::string& path) {
    std::size_t rows = 0;
    for (auto _ : state) {
        const SalaryFileRead read = readSalaryFile(path, nullptr, [](double) {});
        if (read.failure || !read.parsed.messages.empty()) {
            state.SkipWithError("the file did not read cleanly");
            break;
        }
        rows = read.parsed.rows.size();
        const SalaryImport grouped = groupImportRowsByName(read.parsed.rows);
        benchmark::DoNotOptimize(grouped.size());
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["file_kB"] = static_cast<double>(fs::file_size(path)) / 1e3;
}

// The program's own export of 10,008 rows (834 employees), as Excel or WPS would hand it back.
void BM_ReadXlsx10000Rows(benchmark::State& state) {
    const fs::path path = tempFile("import.xlsx");
    if (writeSalaryWorkbook(path.string(), entries())) {
        state.SkipWithError("cannot write the workbook");
        return;
    }
    readAndGroup(state, path.string());
    fs::remove_all(path.parent_path());
}
BENCHMARK(BM_ReadXlsx10000Rows)->Unit(benchmark::kMillisecond);

// The same rows as GB18030 text, as Excel saves "CSV" on Chinese Windows: read once as UTF-8
// until the first Chinese byte refutes it, then again through ICU's converter.
void BM_ReadGb18030Csv10000Rows(benchmark::State& state) {
    const fs::path path = tempFile("import.csv");
    const std::string utf8 = buildSalaryCsv(entries()).substr(3); // without the mark
    std::string gb(utf8.size() * 2 + 16, '\0');
    UErrorCode error = U_ZERO_ERROR;
    const int32_t n = ucnv_convert("GB18030", "UTF-8", gb.data(), static_cast<int32_t>(gb.size()),
                                   utf8.data(), static_cast<int32_t>(utf8.size()), &error);
    if (U_FAILURE(error)) {
        state.SkipWithError("cannot encode the file");
        return;
    }
    gb.resize(static_cast<std::size_t>(n));
    std::ofstream(path, std::ios::binary) << gb;
    readAndGroup(state, path.string());
    fs::remove_all(path.parent_path());
}
BENCHMARK(BM_ReadGb18030Csv10000Rows)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qv
