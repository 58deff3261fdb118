// Writes the starting corpus of every fuzz target from the program's own writers, so that
// fuzzing begins from files the program really produces:
//   quorvane-fuzz-corpus FOLDER   → FOLDER/<target>/<name>
// The files under fuzz/corpus/ were made this way; run it again after a format changes.

#include "domain/board_layout.h"
#include "domain/json_text.h"
#include "domain/monthly_record.h"
#include "exchange/salary_csv.h"
#include "persistence/backup.h"
#include "persistence/record_text.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

using namespace qv;
namespace fs = std::filesystem;

fs::path g_root;

void put(std::string_view target, std::string_view name, std::string_view bytes) {
    const fs::path folder = g_root / target;
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

MonthlyRecord busyRecord() {
    MonthlyRecord r = sampleMonthlyRecord();
    r.salary = 36000.05;
    r.freeIncome = 1200.5;
    r.social.housingFund = 0.01;
    r.specialAddl.childEducation = 2000;
    r.other.enterpriseAnnuity = 99999999.99;
    r.donation = 12.3;
    r.payrollTaxWithheld = 1080.75;
    return r;
}

YearRecords busyYear() {
    YearRecords year = emptyYear();
    year[0] = sampleMonthlyRecord();
    year[5] = busyRecord();
    year[11].salary = 8000;
    year[11].payrollTaxWithheld = 0;
    return year;
}

BoardLayout movedLayout() {
    BoardLayout layout = builtInDefaultLayout();
    layout.nodes.front().position = {-120.5, 48};
    layout.nodes.front().width = 512;
    layout.viewport = BoardViewport{30, -12.25, 0.75};
    return layout;
}

void salaryCsv() {
    put("salary_csv", "template_empty_roster.csv", buildSalaryTemplate({}));
    put("salary_csv", "template_two_names.csv", buildSalaryTemplate({"张三", "李四"}));
    const std::vector<SalaryExportEntry> entries = {
        {"王五", busyYear(), 30000.5},
        {"赵, \"六\"", emptyYear(), 0},
    };
    const std::string csv = buildSalaryCsv(entries);
    put("salary_csv", "export_two_employees.csv", csv);
    std::string crlf;
    for (const char c : csv) {
        if (c == '\n')
            crlf.push_back('\r');
        crlf.push_back(c);
    }
    put("salary_csv", "export_crlf.csv", crlf);
}

void backup() {
    WorkspaceSnapshot s;
    s.organization = {"org-1", "示例单位", "2025-01-31T09:05:00.000Z"};
    s.workspace = {"ws-1", "org-1", 2025};
    s.employees = {{"emp-1", "ws-1", "王五", "2024-03-01", std::nullopt, true},
                   {"emp-2", "ws-1", "赵\"六\"", std::nullopt, "2025-06-30", false}};
    s.monthlyRecords["emp-1"] = busyYear();
    s.monthlyRecords["emp-2"] = emptyYear();
    s.bonusRecords["emp-1"] = 30000.5;
    s.boardLayout = movedLayout();

    BackupFile file;
    file.exportedAt = "2025-01-31T09:05:00.000Z";
    put("backup", "empty.quorvane-backup", encodeBackup(file).toStdString());
    file.snapshots.push_back(s);
    put("backup", "one_workspace.quorvane-backup", encodeBackup(file).toStdString());
}

void layoutText() {
    put("layout_text", "built_in.json", writeLayoutText(builtInDefaultLayout()));
    put("layout_text", "moved_with_viewport.json", writeLayoutText(movedLayout()));
    put("layout_text", "bare_array.json", dumpJson(layoutToJson(movedLayout())["nodes"]));
}

void monthRecord() {
    put("month_record", "empty.json", monthlyRecordText(emptyMonthlyRecord()));
    put("month_record", "sample.json", monthlyRecordText(sampleMonthlyRecord()));
    put("month_record", "busy.json", monthlyRecordText(busyRecord()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    salaryCsv();
    backup();
    layoutText();
    monthRecord();
    return 0;
}
