// Storage speed with a large roster: 2,000 employees × 12 months in one workspace, on a
// real database file opened the way the program opens it.
//
// Targets: saveSnapshot ≤ 1 s, loadWorkspace ≤ 300 ms, saveIncremental of one employee
// ≤ 5 ms, exportBackupBytes + restoreBackupBytes of 5 such workspaces ≤ 5 s.
//
// BM_SaveSnapshotAgainstRaw saves a whole stored workspace of 2,000 and 20,000 employees
// again, beside the same rows written straight through SQLite's C API (the same statements
// prepared once, the texts made beforehand) in one transaction on the same file:
// `raw_ms` is that pair, `ratio` the save over it (target ≤ 1.5).

#include "host/sql_bridge.h"
#include "persistence/backup.h"
#include "persistence/workspace_repository.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <sqlite3.h>

#include "domain/money.h"
#include "persistence/record_text.h"

namespace {

using namespace qv;

constexpr int kEmployees = 2000;

MonthlyRecord payrollMonth(int employee, int month) {
    MonthlyRecord r;
    r.salary = 8000 + employee % 50 * 250 + month * 10.5;
    r.social = {r.salary * 0.08, r.salary * 0.02, r.salary * 0.005, r.salary * 0.07};
    r.specialAddl.childEducation = employee % 3 == 0 ? 2000 : 0;
    r.specialAddl.housingRent = employee % 4 == 0 ? 1500 : 0;
    r.specialAddl.elderlySupport = employee % 5 == 0 ? 3000 : 0;
    r.other.enterpriseAnnuity = 120.25;
    r.donation = employee % 7 == 0 ? 100 : 0;
    if (month < 11)
        r.payrollTaxWithheld = 210.37 + month;
    return r;
}

WorkspaceSnapshot largeSnapshot(const std::string& suffix, int year, int employees = kEmployees) {
    WorkspaceSnapshot s;
    s.organization = {"org_" + suffix, "基准单位" + suffix, "2025-01-31T08:15:30.123Z"};
    s.workspace = {"ws_" + suffix, s.organization.id, year};
    s.employees.reserve(static_cast<std::size_t>(employees));
    for (int i = 0; i < employees; ++i) {
        const std::string id = "emp_" + suffix + "_" + std::to_string(i);
        s.employees.push_back({id, s.workspace.id, "员工" + std::to_string(i),
                               std::string("2019-07-01"), std::nullopt, i % 10 == 0});
        YearRecords year12;
        for (int m = 0; m < kMonthsPerYear; ++m)
            year12.push_back(payrollMonth(i, m));
        s.monthlyRecords[id] = std::move(year12);
        s.bonusRecords[id] = 24000 + i;
    }
    s.boardLayout = builtInDefaultLayout();
    return s;
}

struct Database {
    QTemporaryDir dir;
    std::shared_ptr<SqlBridge> bridge = std::make_shared<SqlBridge>(dir.path());
    std::unique_ptr<WorkspaceRepository> repo = WorkspaceRepository::openHost(bridge);
};

void BM_SaveSnapshot(benchmark::State& state) {
    Database db;
    WorkspaceSnapshot s = largeSnapshot("a", 2025);
    // The first round writes into an empty workspace, the others over the stored one.
    for (auto _ : state) {
        db.repo->saveSnapshot(s);
    }
}
BENCHMARK(BM_SaveSnapshot)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

void BM_LoadWorkspace(benchmark::State& state) {
    Database db;
    db.repo->saveSnapshot(largeSnapshot("a", 2025));
    for (auto _ : state) {
        auto loaded = db.repo->loadWorkspace("ws_a");
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_LoadWorkspace)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_SaveIncrementalOneEmployee(benchmark::State& state) {
    Database db;
    const WorkspaceSnapshot s = largeSnapshot("a", 2025);
    db.repo->saveSnapshot(s);
    IncrementalSave change;
    change.organization = s.organization;
    change.workspace = s.workspace;
    const Employee& edited = s.employees[kEmployees / 2];
    change.dirtyEmployees = {edited};
    change.monthlyRecords[edited.id] = s.monthlyRecords.at(edited.id);
    change.bonusRecords[edited.id] = 1;
    int round = 0;
    for (auto _ : state) {
        change.monthlyRecords[edited.id][3].salary = 9000 + ++round;
        db.repo->saveIncremental(change);
    }
}
BENCHMARK(BM_SaveIncrementalOneEmployee)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ExportAndRestoreFiveWorkspaces(benchmark::State& state) {
    Database db;
    for (int i = 0; i < 5; ++i)
        db.repo->saveSnapshot(largeSnapshot(std::to_string(i), 2021 + i));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray backup = exportBackupBytes(*db.repo);
        restoreBackupBytes(*db.repo, backup);
        bytes = static_cast<std::size_t>(backup.size());
    }
    state.counters["backup_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ExportAndRestoreFiveWorkspaces)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// The two halves of the round trip on their own, to see where the time goes.
void BM_ExportFiveWorkspaces(benchmark::State& state) {
    Database db;
    for (int i = 0; i < 5; ++i)
        db.repo->saveSnapshot(largeSnapshot(std::to_string(i), 2021 + i));
    for (auto _ : state) {
        QByteArray backup = exportBackupBytes(*db.repo);
        benchmark::DoNotOptimize(backup);
    }
}
BENCHMARK(BM_ExportFiveWorkspaces)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The rows a save of `s` writes, as the repository's statements bind them, written through
// SQLite alone: the floor a save could reach on this file.
class RawWriter {
public:
    explicit RawWriter(const std::string& path) {
        sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(m_db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
        m_employee = prepare(
            "INSERT INTO employees (id, workspace_id, name, hire_date, leave_date, is_first_time, "
            "rule_60k) VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET "
            "name=excluded.name, hire_date=excluded.hire_date, leave_date=excluded.leave_date, "
            "is_first_time=excluded.is_first_time, rule_60k=excluded.rule_60k");
        m_monthly =
            prepare("INSERT INTO monthly_records (id, employee_id, month, salary, social_deduct, "
                    "special_addl, other_deduct, detail_json) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON "
                    "CONFLICT(employee_id, month) DO UPDATE SET salary=excluded.salary, "
                    "social_deduct=excluded.social_deduct, special_addl=excluded.special_addl, "
                    "other_deduct=excluded.other_deduct, detail_json=excluded.detail_json");
        m_bonus = prepare("INSERT INTO bonuses (employee_id, amount) VALUES (?, ?) ON "
                          "CONFLICT(employee_id) DO UPDATE SET amount=excluded.amount");
    }
    ~RawWriter() {
        for (sqlite3_stmt* st : {m_employee, m_monthly, m_bonus})
            sqlite3_finalize(st);
        sqlite3_close(m_db);
    }

    struct Month {
        std::string id;
        double salary, social, special, other;
        std::string text;
    };
    // Everything the statements bind, made before the clock starts.
    static std::vector<std::vector<Month>> monthsOf(const WorkspaceSnapshot& s) {
        std::vector<std::vector<Month>> all;
        for (const Employee& e : s.employees) {
            std::vector<Month> months;
            const YearRecords& records = s.monthlyRecords.at(e.id);
            for (int m = 1; m <= kMonthsPerYear; ++m) {
                const MonthlyRecord r =
                    storedMonthlyRecord(records[static_cast<std::size_t>(m - 1)]);
                const RecordTotals t = recordTotals(r);
                months.push_back({e.id + "_m" + std::to_string(m), r.salary, t.socialDeduct,
                                  t.specialAddl, t.otherDeduct, monthlyRecordText(r)});
            }
            all.push_back(std::move(months));
        }
        return all;
    }

    void write(const WorkspaceSnapshot& s, const std::vector<std::vector<Month>>& months) {
        sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (std::size_t i = 0; i < s.employees.size(); ++i) {
            const Employee& e = s.employees[i];
            text(m_employee, 1, e.id);
            text(m_employee, 2, e.workspaceId);
            text(m_employee, 3, e.name);
            if (e.hireDate)
                text(m_employee, 4, *e.hireDate);
            else
                sqlite3_bind_null(m_employee, 4);
            if (e.leaveDate)
                text(m_employee, 5, *e.leaveDate);
            else
                sqlite3_bind_null(m_employee, 5);
            sqlite3_bind_int64(m_employee, 6, e.isFirstTime ? 1 : 0);
            sqlite3_bind_int64(m_employee, 7, e.rule60k ? 1 : 0);
            run(m_employee);
            int month = 0;
            for (const Month& m : months[i]) {
                text(m_monthly, 1, m.id);
                text(m_monthly, 2, e.id);
                sqlite3_bind_int64(m_monthly, 3, ++month);
                sqlite3_bind_double(m_monthly, 4, m.salary);
                sqlite3_bind_double(m_monthly, 5, m.social);
                sqlite3_bind_double(m_monthly, 6, m.special);
                sqlite3_bind_double(m_monthly, 7, m.other);
                text(m_monthly, 8, m.text);
                run(m_monthly);
            }
            text(m_bonus, 1, e.id);
            sqlite3_bind_double(m_bonus, 2, s.bonusRecords.at(e.id));
            run(m_bonus);
        }
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    }

private:
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr);
        return st;
    }
    static void text(sqlite3_stmt* st, int i, const std::string& v) {
        sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
    }
    static void run(sqlite3_stmt* st) {
        sqlite3_step(st);
        sqlite3_reset(st);
    }

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_employee = nullptr;
    sqlite3_stmt* m_monthly = nullptr;
    sqlite3_stmt* m_bonus = nullptr;
};

double secondsOf(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each round saves the stored workspace again, then writes its rows raw, in turn, so that
// drift of a shared machine falls on both halves alike.
void BM_SaveSnapshotAgainstRaw(benchmark::State& state) {
    const int employees = static_cast<int>(state.range(0));
    Database db;
    const WorkspaceSnapshot s = largeSnapshot("a", 2025, employees);
    db.repo->saveSnapshot(s);
    const auto months = RawWriter::monthsOf(s);
    RawWriter raw(db.repo->client().databaseFilePath());
    double saved = 0, rawTotal = 0;
    for (auto _ : state) {
        const double save = secondsOf([&] { db.repo->saveSnapshot(s); });
        rawTotal += secondsOf([&] { raw.write(s, months); });
        saved += save;
        state.SetIterationTime(save);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["raw_ms"] = rawTotal / n * 1e3;
    state.counters["ratio"] = saved / rawTotal;
}
BENCHMARK(BM_SaveSnapshotAgainstRaw)
    ->Arg(2000)
    ->Arg(20000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
