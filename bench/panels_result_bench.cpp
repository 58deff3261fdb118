// The result panels with a roster of 2,000 employees.
//
// SalaryEdit*: one keystroke's worth of work — a store action changes one month's salary of
// one employee and every connected panel refreshes synchronously, as in the program. Only
// that employee's schedule is computed again (the schedule cache keeps the others), and the
// all-staff model recomputes that one row and the totals; the counters say so.
// FirstBuild: a freshly opened workspace — every schedule computed once.
// AddRemove: a roster change, which re-sorts the rows in pinyin order.
// ScrollFrame: one frame of scrolling the all-staff table: move three rows down, then paint
// the whole visible table synchronously (both the scrolled and the frozen view).
#include <benchmark/benchmark.h>

#include "bench_application.h"

#include <QApplication>
#include <QBoxLayout>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "domain/board_layout.h"
#include "persistence/settings_store.h"
#include "state/app_store.h"
#include "ui/panels/all_staff/all_staff_model.h"
#include "ui/panels/all_staff/all_staff_tax_panel.h"
#include "ui/panels/bonus/bonus_optimizer_panel.h"
#include "ui/panels/insights/insights_panel.h"
#include "ui/panels/results/frozen_column_table_view.h"
#include "ui/panels/results/tax_summary_panel.h"
#include "ui/widgets/theme.h"

using namespace qv;

namespace {

constexpr int kStaff = 2000;

QApplication& app() {
    return benchApplication([](QApplication& a) { applyApplicationTheme(a); });
}

// 2,000 distinct names from common surnames and given names.
std::vector<std::string> staffNames() {
    const char* surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                              "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗"};
    const char* given[] = {
        "伟", "芳", "娜", "敏", "静",   "丽", "强", "磊", "军",   "洋", "勇", "艳", "杰",
        "娟", "涛", "明", "超", "秀英", "霞", "平", "刚", "桂英", "华", "建", "文", "斌",
        "辉", "鹏", "玲", "飞", "宇",   "晨", "欣", "浩", "婷",   "雪", "琳", "博", "悦",
        "然", "凯", "佳", "萍", "颖",   "俊", "思", "梅", "丹",   "昊", "蕾", "彤", "倩",
        "峰", "阳", "帆", "琪", "瑶",   "龙", "晶", "宁", "慧",   "鑫", "亮", "鸣", "璐",
        "楠", "春", "秋", "冬", "夏",   "东", "南", "西", "北",   "一", "二", "三", "四",
        "五", "六", "七", "八", "九",   "十", "金", "木", "水",   "火", "土", "山", "川",
        "海", "云", "雨", "风", "花",   "草", "星", "月", "日"};
    std::vector<std::string> names;
    for (int i = 0; i < kStaff; ++i) {
        // Every surname with every given name once; spread so that roster order is not
        // pinyin order.
        const int k = (i * 1237) % kStaff;
        names.push_back(std::string(surnames[k % 20]) + given[k / 20]);
    }
    return names;
}

WorkspaceSnapshot bigWorkspace() {
    WorkspaceSnapshot s;
    s.organization = Organization{"org_bench", "基准单位", "2025-01-01T00:00:00.000Z"};
    s.workspace = Workspace{"ws_bench", "org_bench", 2025};
    const std::vector<std::string> names = staffNames();
    for (int i = 0; i < kStaff; ++i) {
        Employee e;
        e.id = "emp_" + std::to_string(i);
        e.workspaceId = s.workspace.id;
        e.name = names[static_cast<std::size_t>(i)];
        e.hireDate = i % 10 == 0 ? "2025-05-01" : "2019-03-01";
        YearRecords months = emptyYear();
        for (std::size_t m = 0; m < months.size(); ++m) {
            months[m].salary = 5000.0 + (i * 37) % 30000;
            months[m].social.pension = months[m].salary * 0.08;
            if (i % 4 == 0 && m < 6)
                months[m].payrollTaxWithheld = 100.0 + i % 50;
        }
        s.monthlyRecords.emplace(e.id, std::move(months));
        s.bonusRecords.emplace(e.id, i % 5 == 0 ? 30000.0 : 0.0);
        s.employees.push_back(std::move(e));
    }
    s.boardLayout = builtInDefaultLayout();
    return s;
}

// A store with the big workspace and the panels under test, alive for one benchmark.
struct Fixture {
    explicit Fixture(bool allPanels) {
        app();
        settings = std::make_shared<SettingsStore>(SettingsStore::defaultFilePath(dir.path()));
        store = std::make_unique<AppStore>(settings);
        store->hydrateFromSnapshot(bigWorkspace());
        window = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(window.get());
        allStaff = new AllStaffTaxPanel(*store, window.get());
        layout->addWidget(allStaff);
        if (allPanels) {
            layout->addWidget(new TaxSummaryPanel(*store));
            layout->addWidget(new BonusOptimizerPanel(*store));
            layout->addWidget(new InsightsPanel(*store));
        }
        window->resize(allPanels ? 2400 : 900, 640);
        window->show();
        QApplication::processEvents();
    }

    QTemporaryDir dir;
    std::shared_ptr<SettingsStore> settings;
    std::unique_ptr<AppStore> store;
    std::unique_ptr<QWidget> window;
    AllStaffTaxPanel* allStaff = nullptr;
};

void runSalaryEdits(benchmark::State& state, Fixture& f, bool selectedOnly) {
    int i = 0;
    double recomputedRows = 0;
    double computedSchedules = 0;
    for (auto _ : state) {
        const std::string id = selectedOnly ? *f.store->selectedEmployeeId()
                                            : "emp_" + std::to_string((i * 997) % kStaff);
        const int before = f.store->scheduleCache().getInvokeCount(id);
        f.store->updateMonthSalary(id, 6, 9000.0 + (i % 2) * 1234.5);
        computedSchedules += f.store->scheduleCache().getInvokeCount(id) - before;
        recomputedRows += f.allStaff->findChild<AllStaffModel*>(QStringLiteral("allStaffModel"))
                              ->lastRecomputedRows();
        ++i;
    }
    state.counters["rows_recomputed_per_edit"] = recomputedRows / static_cast<double>(i);
    state.counters["schedules_computed_per_edit"] = computedSchedules / static_cast<double>(i);
}

void BM_SalaryEditAllStaffPanel(benchmark::State& state) {
    Fixture f(false);
    runSalaryEdits(state, f, false);
}
BENCHMARK(BM_SalaryEditAllStaffPanel)->Unit(benchmark::kMillisecond);

void BM_SalaryEditSelectedEmployeeFourPanels(benchmark::State& state) {
    Fixture f(true);
    runSalaryEdits(state, f, true);
}
BENCHMARK(BM_SalaryEditSelectedEmployeeFourPanels)->Unit(benchmark::kMillisecond);

void BM_FirstBuildAllStaffPanel(benchmark::State& state) {
    app();
    QTemporaryDir dir;
    auto settings = std::make_shared<SettingsStore>(SettingsStore::defaultFilePath(dir.path()));
    const WorkspaceSnapshot snapshot = bigWorkspace();
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<AppStore>(settings);
        store->hydrateFromSnapshot(snapshot);
        state.ResumeTiming();
        AllStaffTaxPanel panel(*store);
        benchmark::DoNotOptimize(
            panel.findChild<AllStaffModel*>(QStringLiteral("allStaffModel"))->grandTotal());
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstBuildAllStaffPanel)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AddRemoveEmployeeAllStaffPanel(benchmark::State& state) {
    Fixture f(false);
    for (auto _ : state) {
        const std::string id = f.store->addEmployee("新同事");
        f.store->removeEmployee(id);
    }
    state.counters["resorts_per_iteration"] = 2;
}
BENCHMARK(BM_AddRemoveEmployeeAllStaffPanel)->Unit(benchmark::kMillisecond);

void BM_ScrollFrameAllStaffTable(benchmark::State& state) {
    Fixture f(false);
    FrozenColumnTableView* table =
        f.allStaff->findChild<FrozenColumnTableView*>(QStringLiteral("allStaffTable"));
    QScrollBar* bar = table->verticalScrollBar();
    QImage frame(table->size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        const int next = bar->value() + 3 * 32;
        bar->setValue(next > bar->maximum() ? 0 : next);
        table->horizontalScrollBar()->setValue((step++ % 4) * 120);
        QPainter p(&frame);
        table->render(&p);
    }
    state.counters["visible_rows"] = table->viewport()->height() / 32.0;
}
BENCHMARK(BM_ScrollFrameAllStaffTable)->Unit(benchmark::kMillisecond);

} // namespace
