#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "calc.h"
#include "domain/bonus.h"
#include "domain/engine.h"
#include "exchange/salary_workbook.h"
#include "exchange/xls_writer.h"

using namespace qv::calc;

namespace {
CalcOptions optionsFor(std::vector<std::string> args) {
    CalcOptions o;
    EXPECT_EQ(parseArguments(args, 2026, o), std::nullopt);
    return o;
}
} // namespace

TEST(Calculator, SampleFileGivesTheKnownSchedulesInPinyinOrder) {
    const auto result =
        runCalculator(optionsFor({QUORVANE_SAMPLE_CSV, "--year", "2025", "--json"}));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto doc = nlohmann::json::parse(result.out);
    EXPECT_EQ(doc["year"], 2025);
    ASSERT_EQ(doc["employees"].size(), 3u);
    EXPECT_EQ(doc["employees"][0]["name"], "李四");
    EXPECT_EQ(doc["employees"][1]["name"], "王五");
    EXPECT_EQ(doc["employees"][2]["name"], "张三");

    const auto& zhang = doc["employees"][2];
    EXPECT_EQ(zhang["schedule"][0]["thisMonthTax"], 555);
    EXPECT_EQ(zhang["schedule"][1]["thisMonthTax"], 625);
    EXPECT_EQ(zhang["schedule"][2]["thisMonthTax"], 1850);
    EXPECT_EQ(zhang["payrollDifferences"][2], -50);
    EXPECT_TRUE(zhang["payrollDifferences"][3].is_null());

    const auto& wang = doc["employees"][1]["bonus"];
    EXPECT_EQ(wang["recommended"], "merge");
    EXPECT_EQ(wang["taxDelta"], 360);
    EXPECT_EQ(wang["monthlyAvg"], 1666.67);
    EXPECT_EQ(doc["employees"][0]["bonus"]["savings"], 2520);
    EXPECT_EQ(doc["employees"][0]["explanation"].size(), 5u);
}

TEST(Calculator, OptionsApplyToEveryEmployee) {
    const auto result = runCalculator(optionsFor(
        {QUORVANE_SAMPLE_CSV, "--year", "2025", "--hire", "2025/7/1", "--first-time", "--json"}));
    ASSERT_EQ(result.exitCode, 0);
    const auto doc = nlohmann::json::parse(result.out);
    const auto& lisi = doc["employees"][0]["schedule"];
    EXPECT_EQ(lisi[5]["employmentMonthsUsed"], 0);
    EXPECT_EQ(lisi[6]["employmentMonthsUsed"], 7);
    EXPECT_EQ(lisi[6]["thisMonthTax"], 0);
}

// People keep their files in folders such as "工资 表"; the name must reach the system intact.
TEST(Calculator, ReadsAFileWhoseFolderAndNameHaveChineseAndSpaces) {
    namespace fs = std::filesystem;
    // Paths from and to UTF-8 explicitly: a narrow std::string path is the ANSI code page's
    // on Windows, which would make another name than the calculator is given.
    const auto fromUtf8 = [](const std::string& s) {
        return fs::path(std::u8string(s.begin(), s.end()));
    };
    const auto toUtf8 = [](const fs::path& p) {
        const std::u8string u = p.u8string();
        return std::string(u.begin(), u.end());
    };
    const fs::path dir = fs::temp_directory_path() /
                         fromUtf8("quorvane 工资 表 " + std::to_string(std::random_device()()));
    const fs::path file = dir / fromUtf8("样本 工资.csv");
    fs::create_directories(dir);
    fs::copy_file(QUORVANE_SAMPLE_CSV, file);

    const auto copied = runCalculator(optionsFor({toUtf8(file), "--year", "2025"}));
    const auto original = runCalculator(optionsFor({QUORVANE_SAMPLE_CSV, "--year", "2025"}));
    fs::remove_all(dir);
    EXPECT_EQ(copied.exitCode, 0) << copied.err;
    EXPECT_EQ(copied.out, original.out);
}

TEST(Calculator, UnusableInputExitsWithTwoAndAMessage) {
    CalcOptions o = optionsFor({"x.csv"});
    EXPECT_EQ(o.year, 2026);

    auto r = runCalculatorOnText("\xFF\xFE\x41\x00", o);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("UTF-8"), std::string::npos);

    r = runCalculatorOnText("姓名,本期收入\n张三,100\n", o);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("缺少必要列：姓名、月份"), std::string::npos);

    r = runCalculatorOnText("姓名,月份\n张三,13\n", o);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("第 2 行（张三）：月份无效，已跳过"), std::string::npos);

    // Two 张伟 of one file are nobody's figures: refused as the import refuses them.
    r = runCalculatorOnText("姓名,月份,本期收入\n张伟,1,8000\n李四,1,5000\n张伟,1,30000\n", o);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("第 2 行与第 4 行同为「张伟」，无法区分，已跳过"), std::string::npos);
    EXPECT_EQ(r.out.find("张伟"), std::string::npos);
    EXPECT_NE(r.out.find("李四"), std::string::npos);
    r = runCalculatorOnText("姓名,月份,本期收入\n张伟,1,8000\n张伟,1,30000\n", o);
    EXPECT_EQ(r.exitCode, 2);

    r = runCalculator(optionsFor({"/nonexistent/dir/salary.csv"}));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("无法读取文件"), std::string::npos);
}

TEST(Calculator, MissingOrMalformedOptionValuesAreRefusedInChinese) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {"no file", {}, "缺少工资 CSV 文件"},
        {"two files", {"a.csv", "b.csv"}, "只能指定一个文件"},
        {"unknown option", {"a.csv", "--bogus"}, "未知选项：--bogus"},
        {"year missing at the end", {"a.csv", "--year"}, "选项 --year 缺少年度"},
        {"year followed by an option", {"a.csv", "--year", "--json"}, "选项 --year 缺少年度"},
        {"year not a number",
         {"a.csv", "--year", "20x5"},
         "年度无效：20x5（须为 1970–2100 之间的四位年份）"},
        {"year out of range",
         {"a.csv", "--year", "1969"},
         "年度无效：1969（须为 1970–2100 之间的四位年份）"},
        {"hire followed by an option", {"a.csv", "--hire", "--json"}, "选项 --hire 缺少入职日期"},
        {"leave missing at the end", {"a.csv", "--leave"}, "选项 --leave 缺少离职日期"},
        {"hire not a date",
         {"a.csv", "--hire", "tomorrow"},
         "入职日期无效：tomorrow（须为 YYYY-MM-DD）"},
        {"leave not a date",
         {"a.csv", "--leave", "2025-02-30x"},
         "离职日期无效：2025-02-30x（须为 YYYY-MM-DD）"},
        {"payments file missing", {"--payments"}, "选项 --payments 缺少支付文件"},
        {"two documents as one JSON",
         {"a.csv", "--payments", "p.csv", "--json"},
         "--json 一次只能用于一个文件：工资文件或 --payments 支付文件"},
    };
    for (const Case& c : cases) {
        CalcOptions o;
        EXPECT_EQ(parseArguments(c.args, 2026, o), std::optional<std::string>(c.message)) << c.name;
    }
}

TEST(Calculator, ARefusedOptionEndsTheProgramWithTwo) {
#ifdef _WIN32
    // cmd.exe drops the outer pair of quotes of /c's command line and returns the exit
    // code itself.
    const std::string command =
        std::string("\"\"") + QUORVANE_CALC_BINARY + "\" x.csv --hire --json >NUL 2>&1\"";
    EXPECT_EQ(std::system(command.c_str()), 2);
#else
    const std::string command =
        std::string("\"") + QUORVANE_CALC_BINARY + "\" x.csv --hire --json >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
#endif
}

// A file of a header and millions of blank lines is read through without holding anything
// per line; the one data row at its end still counts.
TEST(Calculator, AHugeFileOfBlankLinesIsStreamed) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quorvane-calc-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "blank.csv";
    {
        std::ofstream out(file, std::ios::binary);
        out << "姓名,月份,本期收入\n";
        const std::string blanks(1 << 20, '\n');
        for (int i = 0; i < 48; ++i) // 48 MB of line feeds, some as CR LF
            out << blanks << (i % 2 ? "\r\n" : " \r");
        out << "张三,1,10000\n";
    }
    CalcOptions o = optionsFor({file.string(), "--year", "2025", "--json"});
    std::ostringstream out, err;
    EXPECT_EQ(runCalculator(o, out, err), 0) << err.str();
    const auto doc = nlohmann::json::parse(out.str());
    ASSERT_EQ(doc["employees"].size(), 1u);
    EXPECT_EQ(doc["employees"][0]["schedule"][0]["thisMonthTax"], 150);
    std::filesystem::remove_all(dir);
}

TEST(Calculator, YearsAfterTheAnnouncedBonusRuleCarryTheNote) {
    const std::string text = "姓名,月份,本期收入,年终奖\n张三,1,10000,36000\n";
    for (const int year : {2027, 2028}) {
        CalcOptions o = optionsFor({"x.csv", "--year", std::to_string(year)});
        const std::string note = qv::separateBonusTaxPolicyNote(year);
        EXPECT_EQ(note.empty(), year == 2027);
        const bool noted = runCalculatorOnText(text, o).out.find(
                               "单独计税政策目前明确执行至2027年") != std::string::npos;
        EXPECT_EQ(noted, year == 2028);
        o.json = true;
        const auto json = nlohmann::json::parse(runCalculatorOnText(text, o).out);
        EXPECT_EQ(json.contains("bonusPolicyNote"), !note.empty()) << year;
        if (!note.empty()) {
            EXPECT_EQ(json["bonusPolicyNote"], note);
        }
    }
}

TEST(Calculator, BonusPlanAndSettlementPerEmployee) {
    std::string text = "姓名,月份,本期收入,年终奖\n";
    for (int m = 1; m <= 12; ++m)
        text += "甲," + std::to_string(m) + ",10000," + (m == 1 ? "38000" : "") + "\n";
    CalcOptions o = optionsFor({"x.csv", "--year", "2026", "--json"});
    const auto doc = nlohmann::json::parse(runCalculatorOnText(text, o).out);
    const auto& e = doc["employees"][0];
    // 38000 × 10% − 210 = 3590 leaves 34410 where 36000 leaves 34920, but split as below
    // 38000 leaves 38000 − 1280: paying 36000 is no advice
    EXPECT_TRUE(e["bonusPlan"]["trapZone"].is_null());
    // 36000 alone at 3% = 1080, wages plus 2000 merged: 62000 × 10% − 2520 = 3680; against
    // all separate 3480 + 3590 = 7070
    EXPECT_EQ(e["bonusPlan"]["bestSplit"],
              nlohmann::json::parse(
                  R"({"separate":36000,"merged":2000,"totalTax":4760,"savings":2310})"));
    EXPECT_EQ(e["settlement"], nlohmann::json::parse(R"({"annualTaxable":60000,"annualTax":7070,
        "withheld":7070,"balance":0,"bonusTreatment":"separate","exemptFromPayment":false,
        "wageWithheld":3480,"bonusWithheld":3590,"payslipMonths":0,"computedMonths":12})"));

    o.json = false;
    const std::string lines = runCalculatorOnText(text, o).out;
    for (const char* line :
         {// the window's labels: the bonus's own tax, then the year's total; merged
          // 98000 × 10% − 2520 = 7280, 3800 more than the wages' 3480
          "年终奖 38000.00 元：单独计税 奖金税额 3590.00 元（工资+奖金总税 7070.00 元），并入综合"
          "所得 奖金边际税额 3800.00 元（全年总税 7280.00 元），推荐「单独计税」\n",
          "最优拆分：单独计税 36000.00 元 + 并入综合所得 2000.00 元，合计税额 4760.00 元，"
          "比两种方案中较优者少缴 2310.00 元\n",
          "年度汇算预估：预计汇算无需退补。已预扣预缴 7070.00 元：工资 3480.00 元（0 个月按工资单"
          "个税扣缴，12 个月按本程序计算），年终奖按推荐的「单独计税」预扣 3590.00 元。"})
        EXPECT_NE(lines.find(line), std::string::npos) << line;
    EXPECT_EQ(lines.find("年终奖盲区"), std::string::npos);
}

TEST(Calculator, RuleOf60000AppliesToEveryEmployee) {
    std::string text = "姓名,月份,本期收入\n";
    for (int m = 1; m <= 12; ++m)
        text += "乙," + std::to_string(m) + ",6500\n";
    const auto doc = nlohmann::json::parse(
        runCalculatorOnText(text, optionsFor({"x.csv", "--year", "2026", "--rule-60k", "--json"}))
            .out);
    const auto& s = doc["employees"][0]["schedule"];
    // 65000 by October, 60000 of it deducted: 5000 × 3% = 150
    EXPECT_EQ(s[8]["thisMonthTax"], 0);
    EXPECT_EQ(s[9]["thisMonthTax"], 150);
    EXPECT_EQ(s[0]["cumBasicDeduction"], 60000);
}

TEST(Calculator, EveryFileTheImportReadsGivesTheFiguresOfTheUtf8Csv) {
    const std::string dir = QUORVANE_SALARY_FIXTURES;
    const auto reference = runCalculator(optionsFor({dir + "/salary-utf8.csv", "--year", "2025"}));
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    for (const char* name :
         {"salary-gbk.csv", "salary-utf16.txt", "salary-formulas.xlsx", "salary.xls"}) {
        const auto r = runCalculator(optionsFor({dir + "/" + name, "--year", "2025"}));
        EXPECT_EQ(r.exitCode, 0) << name << r.err;
        EXPECT_EQ(r.out, reference.out) << name;
    }
    const auto locked = runCalculator(optionsFor({dir + "/encrypted.xlsx"}));
    EXPECT_EQ(locked.exitCode, 2);
    EXPECT_NE(locked.err.find("工作簿设有打开密码"), std::string::npos);
}

// Just above a row's bound the average needs more than two decimals to show its row.
TEST(Calculator, MonthlyAverageOfTheBonusShowsItsRow) {
    std::string text = "姓名,月份,本期收入,年终奖\n丙,1,10000,144000.01\n";
    for (int m = 2; m <= 12; ++m)
        text += "丙," + std::to_string(m) + ",10000,\n";
    const std::string out = runCalculatorOnText(text, optionsFor({"x.csv", "--year", "2026"})).out;
    EXPECT_NE(out.find("按奖金÷12=12000.0008 元查按月换算表，税率 20%"), std::string::npos) << out;
}

TEST(Calculator, PaymentsFileGivesEachPaymentsWithholdingAndTheMonthsTotals) {
    const auto text = runCalculator(optionsFor({"--payments", QUORVANE_SAMPLE_PAYMENTS}));
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.err, "");
    EXPECT_NE(text.out.find("张三　劳务报酬所得　2026-03-05　项目 财务讲座　收入 4,500.00 元　预扣 "
                            "720.00 元（第 2、4 行同一项目同月合并为一次）"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("  · 收入 3,000.00 元 ≤ 4,000 元，减除费用 800.00 元，收入额 "
                            "2,200.00 元 × 20% = 440.00 元\n"),
              std::string::npos);
    EXPECT_NE(text.out.find("2026 年 4 月：劳务报酬所得 2 次，收入 28,000.01 元，预扣 4,140.00 "
                            "元；合计预扣 4,140.00 元\n"),
              std::string::npos);

    const auto json = runCalculator(optionsFor({"--payments", QUORVANE_SAMPLE_PAYMENTS, "--json"}));
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    ASSERT_EQ(doc["payments"].size(), 5u);
    EXPECT_EQ(doc["payments"][0]["lines"], nlohmann::json::array({2, 4}));
    EXPECT_EQ(doc["payments"][0]["withheld"], 720);
    EXPECT_EQ(doc["payments"][1]["incomeAmount"], 2240);
    EXPECT_EQ(doc["payments"][1]["withheld"], 448);
    EXPECT_EQ(doc["payments"][2]["withheld"], 16000);
    EXPECT_EQ(doc["payments"][4]["taxable"], 19000.01);
    EXPECT_EQ(doc["payments"][4]["withheld"], 3700);
    ASSERT_EQ(doc["months"].size(), 2u);
    EXPECT_EQ(doc["months"][0]["withheld"], 17168);
    EXPECT_EQ(doc["months"][0]["categories"].size(), 3u);
    EXPECT_EQ(doc["months"][1]["categories"][0]["count"], 2);

    // With a salary file the wages come first, then the payments.
    const auto both = runCalculator(optionsFor(
        {QUORVANE_SAMPLE_CSV, "--year", "2025", "--payments", QUORVANE_SAMPLE_PAYMENTS}));
    ASSERT_EQ(both.exitCode, 0) << both.err;
    EXPECT_LT(both.out.find("张三（入职"), both.out.find("劳务报酬、稿酬、特许权使用费："));
}

TEST(Calculator, UnreadablePaymentLinesAreNamedAndLeftOut) {
    const CalcOptions o = optionsFor({"--payments", "p.csv"});
    auto r = runPaymentsOnText("姓名,日期,收入\n张三,2026-03-01,100\n", o);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("表头缺少列：类别"), std::string::npos) << r.err;

    r = runPaymentsOnText("姓名,日期,类别,收入\n"
                          "张三,2026-03-01,工资,3000\n"
                          "李四,2026-13-01,稿酬,3000\n"
                          "王五,2026-03-01,稿酬,-3\n"
                          ",2026-03-01,稿酬,3\n"
                          "钱七,2026-02-30,稿酬,3000\n"
                          "赵六,2026-03-01,稿酬,1000\n",
                          o);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("第 2 行：类别无效：工资"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("第 3 行：日期无效：2026-13-01"), std::string::npos);
    EXPECT_NE(r.err.find("第 4 行：收入“-3”为负数，已跳过"), std::string::npos);
    EXPECT_NE(r.err.find("第 5 行：姓名为空，已跳过"), std::string::npos);
    EXPECT_NE(r.err.find("第 6 行：日期无效：2026-02-30"), std::string::npos);
    EXPECT_NE(r.out.find("支付 1 笔，按次计 1 次"), std::string::npos);
    // 1,000 less 800 = 200, at 70 % 140 × 20 % = 28.
    EXPECT_NE(r.out.find("预扣 28.00 元"), std::string::npos);

    r = runPaymentsOnText("\xFF\xFE\x41\x00", o);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("UTF-8"), std::string::npos);
}

// The payments file in every form the salary file comes in: the same figures as the UTF-8
// sample, text and JSON alike.
TEST(Calculator, EveryPaymentsFileTheImportReadsGivesTheFiguresOfTheUtf8File) {
    const std::string dir = QUORVANE_SALARY_FIXTURES;
    const auto reference = runCalculator(optionsFor({"--payments", QUORVANE_SAMPLE_PAYMENTS}));
    const auto referenceJson =
        runCalculator(optionsFor({"--payments", QUORVANE_SAMPLE_PAYMENTS, "--json"}));
    ASSERT_EQ(reference.exitCode, 0) << reference.err;

    // The same rows as workbooks, amounts as numbers.
    const std::filesystem::path tmp =
        std::filesystem::temp_directory_path() /
        ("qv-calc-payments-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(tmp);
    qv::SheetTable table;
    table.name = "支付";
    table.header = {"姓名",     "日期", "类别", "项目", "收入", "免税收入", "准予扣除的捐赠额",
                    "减免税额", "备注"};
    const auto text = [](const char* t) { return qv::SheetCell::textOf(t); };
    const auto amount = [](double v) { return qv::SheetCell::amountOf(v); };
    const auto none = qv::SheetCell::empty();
    table.rows = {
        {text("张三"), text("2026-03-05"), text("劳务报酬所得"), text("财务讲座"), amount(2000),
         none, none, none, text("第一讲")},
        {text("李四"), text("2026-03-08"), text("稿酬所得"), none, amount(4000), none, none, none,
         none},
        {text("张三"), text("2026-03-20"), text("劳务报酬所得"), text("财务讲座"), amount(2500),
         none, none, none, text("第二讲")},
        {text("王五"), text("2026-03-21"), text("特许权使用费所得"), none, amount(100000), none,
         none, none, text("软件许可")},
        {text("赵六"), text("2026-04-02"), text("劳务报酬所得"), none, amount(3000), none, none,
         none, none},
        {text("赵六"), text("2026-04-09"), text("劳务报酬所得"), none, amount(25000.01), none,
         amount(1000), amount(100), text("设计费")},
    };
    const std::string xlsx = (tmp / "payments.xlsx").string();
    ASSERT_EQ(qv::writeSheetTableXlsx(xlsx, table), std::nullopt);
    std::string xlsBytes;
    ASSERT_EQ(qv::buildXlsWorkbook(table, xlsBytes), std::nullopt);
    const std::string xls = (tmp / "payments.xls").string();
    std::ofstream(xls, std::ios::binary) << xlsBytes;

    for (const std::string& file :
         {dir + "/payments-gbk.csv", dir + "/payments-utf16.txt", xlsx, xls}) {
        const auto r = runCalculator(optionsFor({"--payments", file}));
        EXPECT_EQ(r.exitCode, 0) << file << r.err;
        EXPECT_EQ(r.err, "") << file;
        EXPECT_EQ(r.out, reference.out) << file;
        const auto j = runCalculator(optionsFor({"--payments", file, "--json"}));
        EXPECT_EQ(j.out, referenceJson.out) << file;
    }
    std::filesystem::remove_all(tmp);
}

// A student on an internship: the labour payments of the year go through the wage engine's
// cumulative method from the first one's month (two in September summed, a tax-free part, a
// donation and a reduction), the royalty and another payee's labour payment stay per payment.
TEST(Calculator, InternsAreWithheldByTheWageEnginesCumulativeMethod) {
    const std::string file = "姓名,日期,类别,收入,免税收入,准予扣除的捐赠额,减免税额,是否学生实习\n"
                             "小明,2026-07-10,劳务报酬所得,3000,,,,是\n"
                             "小明,2026-08-10,劳务报酬所得,8000,,,,是\n"
                             "小明,2026-09-05,劳务报酬所得,12000,500,,,是\n"
                             "小明,2026-09-25,劳务报酬,4000,,,,\n"
                             "小明,2026-09-25,稿酬所得,1000,,,,\n"
                             "小明,2026-10-10,劳务报酬所得,6000,,200,50,是\n"
                             "张三,2026-07-10,劳务报酬所得,3000,,,,否\n"
                             "钱七,2026-07-10,劳务报酬所得,3000,,,,也许\n";
    const CalcOptions o = optionsFor({"--payments", "p.csv", "--json"});
    const auto r = runPaymentsOnText(file, o);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "第 9 行：是否学生实习“也许”无法识别（须为 是 或 否），已跳过\n");
    const auto doc = nlohmann::json::parse(r.out);

    qv::YearRecords months = qv::emptyYear();
    months[6].salary = 3000;
    months[7].salary = 8000;
    months[8].salary = 16000;
    months[8].freeIncome = 500;
    months[9].salary = 6000;
    months[9].donation = 200;
    months[9].taxReduction = 50;
    const qv::Schedule wage = qv::computeWithholdingSchedule(7, std::nullopt, false, months);

    ASSERT_EQ(doc["interns"].size(), 1u);
    const auto& intern = doc["interns"][0];
    EXPECT_EQ(intern["payee"], "小明");
    EXPECT_EQ(intern["firstMonth"], 7);
    ASSERT_EQ(intern["months"].size(), 4u);
    double sum = 0;
    for (const auto& m : intern["months"]) {
        const auto i = static_cast<std::size_t>(m["month"].get<int>() - 1);
        EXPECT_DOUBLE_EQ(m["withheld"].get<double>(), wage[i].thisMonthTax) << i;
        EXPECT_DOUBLE_EQ(m["cumTax"].get<double>(), wage[i].cumTax) << i;
        EXPECT_DOUBLE_EQ(m["cumBasicDeduction"].get<double>(), wage[i].cumBasicDeduction);
        sum += m["withheld"].get<double>();
    }
    EXPECT_EQ(intern["months"][2]["lines"], nlohmann::json::array({4, 5}));
    EXPECT_DOUBLE_EQ(sum, wage[9].cumTax);
    // By hand: 7 月 3,000 − 5,000 → 0; 8 月 11,000 − 10,000 = 1,000 × 3% = 30;
    // 9 月 27,000 − 500 − 15,000 = 11,500 × 3% = 345 − 30 = 315;
    // 10 月 33,000 − 500 − 20,000 − 200 = 12,300 × 3% = 369 − 345 = 24 − 50 → 0.
    EXPECT_EQ(intern["months"][0]["withheld"], 0);
    EXPECT_EQ(intern["months"][1]["withheld"], 30);
    EXPECT_EQ(intern["months"][2]["withheld"], 315);

    // What stays per payment: 小明's 稿酬 and 张三's labour payment.
    ASSERT_EQ(doc["payments"].size(), 2u);
    EXPECT_EQ(doc["payments"][0]["category"], "稿酬所得");
    EXPECT_EQ(doc["payments"][1]["payee"], "张三");
    EXPECT_EQ(doc["payments"][1]["withheld"], 440);
    // July: 张三's 440 and the intern's 0, both labour.
    EXPECT_EQ(doc["months"][0]["categories"][0]["count"], 2);
    EXPECT_EQ(doc["months"][0]["withheld"], 440);

    const auto text = runPaymentsOnText(file, optionsFor({"--payments", "p.csv"}));
    EXPECT_NE(text.out.find("学生实习 1 人的劳务报酬按累计预扣法"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("小明　劳务报酬所得（学生实习，按累计预扣法）　2026 年，自 7 月起\n"),
              std::string::npos);
    EXPECT_NE(text.out.find("  9 月：收入 16,000.00 元，累计收入 27,000.00 元，累计减除费用 "
                            "15,000.00 元，累计应纳税所得额 11,500.00 元，累计应纳税额 345.00 元，"
                            "本月预扣 315.00 元（第 4、5 行）\n"),
              std::string::npos)
        << text.out;
}
