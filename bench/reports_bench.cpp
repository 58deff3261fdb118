// The documents of a 2,000-employee unit: one employee's statement, every statement in one
// PDF made on a worker thread (as the window does, off the interface thread), the unit
// summary and the results workbook. Targets: one statement ≤ 50 ms; all 2,000 ≤ 20 s.
#include <benchmark/benchmark.h>

#include <QDate>
#include <QTemporaryDir>

#include <future>
#include <memory>

#include "bench_application.h"
#include "domain/board_layout.h"
#include "reports/report_data.h"
#include "reports/report_pdf.h"
#include "reports/results_workbook.h"
#include "state/app_store.h"

namespace {

using namespace qv;

constexpr int kStaff = 2000;
const QDate kMadeOn(2026, 3, 15);

// A varied roster: wages from 6,000 to about 46,000, contributions, a child deduction for
// every third, a bonus for most, payslip taxes for the first half of the year.
WorkspaceSnapshot unit() {
    WorkspaceSnapshot s;
    s.organization = Organization{"org_bench", "基准单位", "2025-01-01T00:00:00.000Z"};
    s.workspace = Workspace{"ws_bench", "org_bench", 2025};
    const char* surnames[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴"};
    for (int i = 0; i < kStaff; ++i) {
        Employee e;
        e.id = "emp_" + std::to_string(i);
        e.workspaceId = s.workspace.id;
        e.name = std::string(surnames[i % 10]) + "员工" + std::to_string(i);
        e.hireDate = i % 7 == 0 ? "2025-04-01" : "2019-05-01";
        YearRecords months = emptyYear();
        for (std::size_t m = 0; m < months.size(); ++m) {
            MonthlyRecord& r = months[m];
            r.salary = 6000 + (i * 37) % 40000;
            r.social.pension = r.salary * 0.08;
            r.social.housingFund = r.salary * 0.07;
            r.specialAddl.childEducation = i % 3 == 0 ? 2000 : 0;
            if (m < 6)
                r.payrollTaxWithheld = 100.0 + static_cast<double>(i % 50);
        }
        s.monthlyRecords.emplace(e.id, months);
        s.bonusRecords.emplace(e.id, i % 4 == 0 ? 0.0 : 10000.0 + (i * 113) % 90000);
        s.employees.push_back(std::move(e));
    }
    s.boardLayout = builtInDefaultLayout();
    return s;
}

// The store's data for the reports, as the window collects it on the interface thread.
const ReportData& reportData() {
    static const ReportData data = [] {
        benchApplication([](QApplication&) {});
        AppStore store(nullptr);
        store.hydrateFromSnapshot(unit());
        return collectReportData(store);
    }();
    return data;
}

void BM_OneStatementPdf(benchmark::State& state) {
    const ReportData& all = reportData();
    ReportData one{all.unitName, all.taxYear, {all.employees[7]}};
    for (auto _ : state) {
        std::optional<QByteArray> pdf = statementsPdf(one, kMadeOn);
        benchmark::DoNotOptimize(pdf);
    }
}
BENCHMARK(BM_OneStatementPdf)->Unit(benchmark::kMillisecond);

void BM_AllStatementsPdfOffThread(benchmark::State& state) {
    const ReportData& all = reportData();
    qint64 bytes = 0;
    for (auto _ : state) {
        std::future<std::optional<QByteArray>> made = std::async(std::launch::async, [&all] {
            return statementsPdf(all, kMadeOn, [](int, int) { return true; });
        });
        const std::optional<QByteArray> pdf = made.get();
        bytes = pdf ? pdf->size() : 0;
    }
    state.counters["pages"] = static_cast<double>(all.employees.size());
    state.counters["MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_AllStatementsPdfOffThread)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_UnitSummaryPdf(benchmark::State& state) {
    const ReportData& all = reportData();
    for (auto _ : state) {
        QByteArray pdf = unitSummaryPdf(buildUnitSummary(all), kMadeOn);
        benchmark::DoNotOptimize(pdf);
    }
}
BENCHMARK(BM_UnitSummaryPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ResultsWorkbook(benchmark::State& state) {
    const ReportData& all = reportData();
    QTemporaryDir dir;
    for (auto _ : state) {
        auto failure = writeResultsWorkbook(dir.filePath(QStringLiteral("results.xlsx")), all);
        benchmark::DoNotOptimize(failure);
    }
}
BENCHMARK(BM_ResultsWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
