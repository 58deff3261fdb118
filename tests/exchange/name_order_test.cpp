#include "exchange/name_order.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unicode/locid.h>
#endif

namespace qv {
namespace {

TEST(NameOrder, SortsChineseNamesByPinyin) {
    std::vector<std::string> names{"张三", "李四", "王五", "艾伦", "白雪"};
    sortNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"艾伦", "白雪", "李四", "王五", "张三"}));
}

TEST(NameOrder, IgnoresTheProcessAndIcuDefaultLocale) {
    // Under C.UTF-8 a default collator falls back to code point order (张 U+5F20 before
    // 艾 U+827E); the name order must not notice either setting.
#ifdef _WIN32
    ::_putenv("LANG=C.UTF-8");
    ::_putenv("LC_ALL=C.UTF-8");
#else
    ::setenv("LANG", "C.UTF-8", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en", "US"), status);
#endif
    EXPECT_LT(compareNames("艾", "白"), 0);
    EXPECT_LT(compareNames("白", "张"), 0);
    EXPECT_TRUE(nameLess("艾伦", "张三"));
    EXPECT_FALSE(nameLess("张三", "艾伦"));
}

TEST(NameOrder, MixedScriptsPutDigitsThenHanThenLatinIgnoringCase) {
    std::vector<std::string> names{"Zoe", "bob", "张三", "123", "艾伦", "Alice"};
    sortNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"123", "艾伦", "张三", "Alice", "bob", "Zoe"}));
}

TEST(NameOrder, CompareIsConsistentAndSymmetric) {
    EXPECT_EQ(compareNames("张三", "张三"), 0);
    EXPECT_EQ(compareNames("", ""), 0);
    EXPECT_LT(compareNames("", "张"), 0);
    EXPECT_LT(compareNames("张", "张三"), 0);
    EXPECT_GT(compareNames("张三", "李四"), 0);
    EXPECT_LT(compareNames("李四", "张三"), 0);
}

TEST(NameOrder, StableSortKeepsTheGivenOrderOfEqualNames) {
    struct Person {
        std::string name;
        int rosterIndex;
    };
    std::vector<Person> people{{"张三", 0}, {"李四", 1}, {"张三", 2}, {"艾伦", 3}, {"张三", 4}};
    stableSortByName(people, [](const Person& p) -> std::string_view { return p.name; });
    std::vector<int> order;
    for (const Person& p : people)
        order.push_back(p.rosterIndex);
    EXPECT_EQ(order, (std::vector<int>{3, 1, 0, 2, 4}));
}

TEST(NameOrder, ThreadsCanSortAtTheSameTime) {
    const std::vector<std::string> input{"张三", "李四", "王五", "艾伦", "白雪", "赵六", "钱七"};
    std::vector<std::string> expected = input;
    sortNames(expected);
    std::vector<std::vector<std::string>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        threads.emplace_back([&input, &result] {
            for (int i = 0; i < 200; ++i) {
                result = input;
                sortNames(result);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    for (const auto& result : results)
        EXPECT_EQ(result, expected);
}

// The order made from keys is the order the comparison gives, ties kept in place: names
// that differ only in case, width, accents or ignorable characters, prefixes, the empty
// name, ill-formed bytes, mixed scripts, and a long roster of look-alike names.
TEST(NameOrder, OrderByNameIsTheStableComparisonOrder) {
    std::vector<std::string> names{
        "张三",  "张三",          "张三丰", "张",         "",
        "Alice", "alice",         "ALICE",  "Ａｌｉｃｅ", "Álice",
        "李四",  "李 四",         "李-四",  "123",        "１２３",
        "a\xff", "a\xef\xbf\xbd", "\xc3",   "\xc3\x28",   "王五\t",
        "Zoe",   "zoë",           "艾伦",   "𠀀",         "〇",
        "重庆",  "长沙",          "行长",   "单",
    };
    for (int i = 0; i < 3000; ++i)
        names.push_back("员工" + std::to_string((i * 7919) % 1500));
    std::vector<std::string_view> views(names.begin(), names.end());
    std::vector<std::size_t> expected(names.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = i;
    std::stable_sort(expected.begin(), expected.end(), [&names](std::size_t a, std::size_t b) {
        return nameLess(names[a], names[b]);
    });
    EXPECT_EQ(orderByName(views), expected);
    EXPECT_EQ(orderByName({}), std::vector<std::size_t>{});
    EXPECT_EQ(orderByName({"张"}), std::vector<std::size_t>{0});
}

} // namespace
} // namespace qv
