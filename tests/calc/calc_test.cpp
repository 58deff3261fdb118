#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <random>

#include "calc.h"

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
    const std::string dir = fs::temp_directory_path().string() + "/quorvane 工资 表 " +
                            std::to_string(std::random_device()());
    const std::string file = dir + "/样本 工资.csv";
    fs::create_directories(dir);
    fs::copy_file(QUORVANE_SAMPLE_CSV, file);

    const auto copied = runCalculator(optionsFor({file, "--year", "2025"}));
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

    r = runCalculator(optionsFor({"/nonexistent/dir/salary.csv"}));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("无法读取文件"), std::string::npos);
}

TEST(Calculator, BadArgumentsAreRefused) {
    CalcOptions o;
    EXPECT_TRUE(parseArguments({}, 2026, o));
    EXPECT_TRUE(parseArguments({"a.csv", "--year", "20x5"}, 2026, o));
    EXPECT_TRUE(parseArguments({"a.csv", "--hire", "tomorrow"}, 2026, o));
    EXPECT_TRUE(parseArguments({"a.csv", "--bogus"}, 2026, o));
    EXPECT_TRUE(parseArguments({"a.csv", "b.csv"}, 2026, o));
}
