// Throughput of the salary CSV reader and writer on a large roster: 10,000 employees ×
// 12 months, about 120,000 data lines. Both directions should stay well above 50 MB/s so
// that importing or exporting a big unit never makes the window stall.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "exchange/salary_csv.h"

namespace {

constexpr int kEmployees = 10000;

// Names of two or three common characters, made unique with a numeral tail: a repeated
// name with a different bonus would rightly be rejected by the reader.
std::string makeName(std::mt19937& rng, int index) {
    static const char* const numerals[] = {"〇", "一", "二", "三", "四",
                                           "五", "六", "七", "八", "九"};
    static const std::vector<std::string> family = {"张", "王", "李", "赵", "刘", "陈", "杨",
                                                    "黄", "周", "吴", "徐", "孙", "马", "朱"};
    static const std::vector<std::string> given = {"伟", "芳", "娜",   "敏", "静", "丽", "强",
                                                   "磊", "军", "洋",   "勇", "艳", "杰", "涛",
                                                   "明", "超", "秀英", "霞", "平", "刚"};
    std::string name = family[rng() % family.size()];
    name += given[rng() % given.size()];
    if (rng() % 2)
        name += given[rng() % given.size()];
    std::string tail;
    do {
        tail.insert(0, numerals[index % 10]);
        index /= 10;
    } while (index > 0);
    return name + tail;
}

// Figures as a payroll would have them: whole yuan for most, cents for some.
double makeAmount(std::mt19937& rng, double low, double high, bool cents) {
    std::uniform_real_distribution<double> d(low, high);
    const double v = d(rng);
    return cents ? std::round(v * 100) / 100 : std::round(v);
}

std::vector<qv::SalaryExportEntry> makeEntries() {
    std::mt19937 rng(20250314);
    std::vector<qv::SalaryExportEntry> entries;
    entries.reserve(kEmployees);
    for (int e = 0; e < kEmployees; ++e) {
        qv::SalaryExportEntry entry;
        entry.name = makeName(rng, e) + (e % 7 == 0 ? "," : ""); // some names need quoting
        entry.records = qv::emptyYear();
        for (qv::MonthlyRecord& r : entry.records) {
            r.salary = makeAmount(rng, 4000, 60000, rng() % 3 == 0);
            r.social.pension = std::round(r.salary * 0.08 * 100) / 100;
            r.social.medical = std::round(r.salary * 0.02 * 100) / 100;
            r.social.unemployment = std::round(r.salary * 0.005 * 100) / 100;
            r.social.housingFund = std::round(r.salary * 0.12);
            r.specialAddl.childEducation = rng() % 2 ? 2000 : 0;
            r.specialAddl.housingLoan = rng() % 3 ? 0 : 1000;
            r.specialAddl.elderlySupport = rng() % 2 ? 3000 : 0;
            r.other.commercialHealth = rng() % 5 ? 0 : 200;
            if (rng() % 4)
                r.payrollTaxWithheld = makeAmount(rng, 0, 5000, true);
        }
        entry.bonus = rng() % 2 ? makeAmount(rng, 0, 100000, false) : 0;
        entries.push_back(std::move(entry));
    }
    return entries;
}

const std::vector<qv::SalaryExportEntry>& entries() {
    static const auto e = makeEntries();
    return e;
}

const std::string& fileText() {
    static const std::string text = qv::buildSalaryCsv(entries());
    return text;
}

void BM_ParseAndGroup(benchmark::State& state) {
    const std::string& text = fileText();
    for (auto _ : state) {
        qv::ParsedSalaryCsv parsed = qv::parseSalaryCsv(text);
        qv::SalaryImport import = qv::groupImportRowsByName(parsed.rows);
        benchmark::DoNotOptimize(import);
        if (!parsed.messages.empty())
            state.SkipWithError("the generated file should read without messages");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
    state.counters["lines"] = 1 + 12.0 * kEmployees;
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ParseAndGroup)->Unit(benchmark::kMillisecond);

// The reader alone, to tell its share from the grouping's when the figure above moves.
void BM_ParseOnly(benchmark::State& state) {
    const std::string& text = fileText();
    for (auto _ : state) {
        qv::ParsedSalaryCsv parsed = qv::parseSalaryCsv(text);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

void BM_Build(benchmark::State& state) {
    const auto& data = entries();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = qv::buildSalaryCsv(data);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond);

} // namespace
