#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "domain/json_text.h"
#include "domain/money.h"

using namespace qv;

// Whatever the writer writes must be what dumpJson writes for the same values built as a
// tree: the calculator's output is compared byte for byte with earlier runs.
TEST(JsonWriter, WritesWhatDumpJsonWritesForTheSameTree) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> amounts{0,    -0.0, 3,      -12,     1234.5,  0.1 + 0.2,
                                      1e-7, 1e20, 9.0e15, -9.0e15, 8.99e15, 123456.78,
                                      inf,  -inf, nan,    0.035,   1.0 / 3, 2100000.01};
    Json tree = Json::object();
    std::string written;
    JsonWriter w(written);
    w.beginObject();
    Json numbers = Json::array();
    w.key("amounts").beginArray();
    for (const double v : amounts) {
        numbers.push_back(jsonNumber(v));
        w.number(v);
    }
    w.endArray();
    tree["amounts"] = numbers;

    const std::vector<std::string> texts{
        "", "plain", "张三〇一", "quote \" and \\ slash", "line\nbreak\ttab",
        std::string("\x01\x1f", 2), "\x7f", "bad \xff byte", "混合 \"引号\"\n",
        // a surrogate, an overlong form, past U+10FFFF, cut off
        "\xed\xa0\x80", "\xc0\xaf", "\xf4\x90\x80\x80", "张\xe4\xb8"};
    Json textTree = Json::array();
    w.key("texts").beginArray();
    for (const std::string& t : texts) {
        textTree.push_back(t);
        w.text(t);
    }
    w.endArray();
    tree["texts"] = textTree;

    // Nesting, empty containers, the other kinds of value, and a key that needs escaping.
    w.key("nested").beginObject();
    w.key("empty object").beginObject();
    w.endObject();
    w.key("empty array").beginArray();
    w.endArray();
    w.key("list").beginArray();
    w.beginObject();
    w.key("n").integer(-42);
    w.endObject();
    w.null();
    w.boolean(true);
    w.boolean(false);
    w.value(Json{{"kept", Json::array({1, 2.5})}});
    w.endArray();
    w.key("名称\"").text("值");
    w.endObject();
    w.endObject();
    tree["nested"] = Json{{"empty object", Json::object()},
                          {"empty array", Json::array()},
                          {"list", Json::array({Json{{"n", -42}}, nullptr, true, false,
                                                Json{{"kept", Json::array({1, 2.5})}}})},
                          {"名称\"", "值"}};

    EXPECT_EQ(written, dumpJson(tree));
}
