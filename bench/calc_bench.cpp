// The command-line calculator on a large valid file: 30,000 employees × 12 months, about
// 60 MB, the whole run with --json (read, group, sort, compute, write). Its time should stay
// within five times what Python's csv module needs just to read the same file, in at most
// 300 MB; the peak resident memory of the process is reported beside the time.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <streambuf>
#include <string>

#include "calc.h"
#include "exchange/salary_csv.h"

namespace {

constexpr int kEmployees = 30000;

// Amounts with cents in most cells, as a payroll export has them.
double cents(std::mt19937& rng, double low, double high) {
    std::uniform_real_distribution<double> d(low, high);
    return std::round(d(rng) * 100) / 100;
}

std::string makeFileText() {
    static const char* const family[] = {"张", "王", "李", "赵", "刘",
                                         "陈", "杨", "黄", "周", "吴"};
    static const char* const given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋"};
    static const char* const numerals[] = {"〇", "一", "二", "三", "四",
                                           "五", "六", "七", "八", "九"};
    std::mt19937 rng(20260314);
    std::vector<qv::SalaryExportEntry> entries;
    entries.reserve(kEmployees);
    for (int e = 0; e < kEmployees; ++e) {
        qv::SalaryExportEntry entry;
        entry.name = std::string(family[rng() % 10]) + given[rng() % 10] + given[rng() % 10] +
                     given[rng() % 10];
        for (const char d : std::to_string(e))
            entry.name += numerals[d - '0'];
        entry.records = qv::emptyYear();
        const double base = cents(rng, 4000, 90000);
        for (qv::MonthlyRecord& r : entry.records) {
            r.salary = cents(rng, base * 0.9, base * 1.1);
            r.freeIncome = cents(rng, 0, 500);
            r.social = {std::round(r.salary * 8) / 100, std::round(r.salary * 2) / 100,
                        std::round(r.salary * 0.5) / 100, std::round(r.salary * 0.12)};
            for (double* v : {&r.specialAddl.childEducation, &r.specialAddl.housingLoan,
                              &r.specialAddl.housingRent, &r.specialAddl.elderlySupport,
                              &r.specialAddl.continuingEdu, &r.specialAddl.infantCare,
                              &r.specialAddl.personalPension})
                *v = cents(rng, 0, 2000);
            for (double* v : {&r.donation, &r.taxReduction, &r.treatyReduction})
                *v = cents(rng, 0, 100);
            if (rng() % 10 < 7)
                r.payrollTaxWithheld = std::round(r.salary * 5) / 100;
        }
        entry.bonus = cents(rng, 0, 400000);
        entries.push_back(std::move(entry));
    }
    return qv::buildSalaryCsv(entries);
}

// Written by a child process, so that the memory the generator needs never counts in this
// process's peak; removed again when the benchmark ends.
struct GeneratedFile {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("quorvane-calc-bench-" + std::to_string(::getpid()) + ".csv");
    GeneratedFile() {
        const pid_t child = ::fork();
        if (child == 0) {
            std::ofstream(path, std::ios::binary) << makeFileText();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    ~GeneratedFile() { std::filesystem::remove(path); }
};

const std::filesystem::path& generatedFile() {
    static const GeneratedFile file;
    return file.path;
}

// Output goes nowhere: writing a terminal or a disk is not what is measured.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void BM_CalculatorJsonOnLargeFile(benchmark::State& state) {
    const auto& file = generatedFile();
    qv::calc::CalcOptions options;
    if (qv::calc::parseArguments({file.string(), "--year", "2025", "--json"}, 2025, options)) {
        state.SkipWithError("arguments refused");
        return;
    }
    NullBuffer nothing;
    std::ostream out(&nothing), err(&nothing);
    for (auto _ : state) {
        if (qv::calc::runCalculator(options, out, err) != 0)
            state.SkipWithError("the generated file should compute");
    }
    const auto bytes = static_cast<double>(std::filesystem::file_size(file));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.counters["MB"] = bytes / 1e6;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peakRssMB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_CalculatorJsonOnLargeFile)->Unit(benchmark::kSecond)->Iterations(2);

} // namespace
