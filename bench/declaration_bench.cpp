// The wage template of a 65,535-employee unit (the most one .xls sheet holds): the rows
// built from the records and schedules, then the BIFF8 workbook made of them, and the same
// sheet as an .xlsx. What runs off the window's thread after 申报导出.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "exchange/declaration_templates.h"
#include "exchange/salary_workbook.h"
#include "exchange/xls_writer.h"

namespace {

using namespace qv;

// Salaries repeat every 20,000 employees: number 0 gets 8000, number 19,999 gets 27,999 and number
// 20,000 gets 8000 again. Within one employee all twelve months are equal.
std::vector<DeclarationEmployee> unit(int count) {
    std::vector<DeclarationEmployee> staff;
    for (int i = 0; i < count; ++i) {
        DeclarationEmployee e;
        e.employee.id = "emp_" + std::to_string(i);
        e.employee.name = "员工" + std::to_string(i);
        e.employee.hireDate = "2020-01-01";
        YearRecords months = emptyYear();
        for (MonthlyRecord& r : months) {
            r.salary = 8000 + i % 20000;
            r.social = {640, 160, 40, 560};
            r.specialAddl.childEducation = 2000;
        }
        // The finished year is moved into a shared constant object, so `months` must not be read
        // after this line.
        e.months = std::make_shared<const YearRecords>(std::move(months));
        e.bonus = 10000;
        staff.push_back(std::move(e));
    }
    return staff;
}

// Asks for two templates, so the build benchmark pays for both, while the two write benchmarks use
// only the first sheet of the result.
DeclarationRequest wageRequest() {
    DeclarationRequest r;
    r.taxYear = 2025;
    r.month = 6;
    r.templates = {DeclarationTemplate::Wage, DeclarationTemplate::Bonus};
    r.bonusMethod = BonusExportMethod::BestSplit;
    return r;
}

// The staff list is made before the loop and stays out of the time; the request is made anew in
// each pass.
void BM_BuildWageAndBonusSheets(benchmark::State& state) {
    const auto staff = unit(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(buildDeclaration(staff, wageRequest()));
}
BENCHMARK(BM_BuildWageAndBonusSheets)->Arg(65535)->Unit(benchmark::kMillisecond);

void BM_WriteWageSheetXls(benchmark::State& state) {
    const auto staff = unit(static_cast<int>(state.range(0)));
    const DeclarationResult result = buildDeclaration(staff, wageRequest());
    // Declared outside the loop because the size of the last workbook is read after it.
    std::string bytes;
    for (auto _ : state) {
        buildXlsWorkbook(result.sheets.front().table, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    // Divides by 1,048,576, so a workbook of 10,485,760 bytes is reported as 10.
    state.counters["MB"] = static_cast<double>(bytes.size()) / (1 << 20);
}
BENCHMARK(BM_WriteWageSheetXls)->Arg(65535)->Unit(benchmark::kMillisecond);

// Unlike the .xls benchmark, which fills a string in memory, this one is given a path, so file
// output is part of its time. Every pass uses the same path, and the file is removed once after
// the loop.
void BM_WriteWageSheetXlsx(benchmark::State& state) {
    const auto staff = unit(static_cast<int>(state.range(0)));
    const DeclarationResult result = buildDeclaration(staff, wageRequest());
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "quorvane-bench-declaration.xlsx";
    for (auto _ : state)
        benchmark::DoNotOptimize(writeSheetTableXlsx(path.string(), result.sheets.front().table));
    std::filesystem::remove(path);
}
BENCHMARK(BM_WriteWageSheetXlsx)->Arg(65535)->Unit(benchmark::kMillisecond);

} // namespace
