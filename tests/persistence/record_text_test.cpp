#include "persistence/month_text_reader.h"
#include "persistence/record_text.h"

#include "domain/json_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace qv {
namespace {

// Values that stress the number writer and the clean-up: fractions with long shortest
// forms, whole values around the integer cut-off, negatives, -0 and non-finite values.
std::vector<double> awkwardValues() {
    const double inf = std::numeric_limits<double>::infinity();
    return {0.0,           -0.0,      1.0,
            -5.0,          0.1 + 0.2, 12.34,
            1e-7,          5e-324,    8999999999999999.0,
            9.0e15,        1.5e16,    1e21,
            123456789.125, -0.5,      std::numeric_limits<double>::quiet_NaN(),
            inf,           -inf,      2220.5,
            1e300};
}

std::vector<MonthlyRecord> sampleRecords() {
    std::vector<MonthlyRecord> out;
    std::mt19937 random(20250131);
    const std::vector<double> values = awkwardValues();
    std::uniform_int_distribution<std::size_t> pick(0, values.size() - 1);
    std::uniform_int_distribution<int> coin(0, 3);
    for (int n = 0; n < 400; ++n) {
        MonthlyRecord r;
        for (double* field : {&r.salary,
                              &r.freeIncome,
                              &r.social.pension,
                              &r.social.medical,
                              &r.social.unemployment,
                              &r.social.housingFund,
                              &r.specialAddl.childEducation,
                              &r.specialAddl.continuingEdu,
                              &r.specialAddl.housingLoan,
                              &r.specialAddl.housingRent,
                              &r.specialAddl.elderlySupport,
                              &r.specialAddl.infantCare,
                              &r.specialAddl.personalPension,
                              &r.other.enterpriseAnnuity,
                              &r.other.commercialHealth,
                              &r.other.deferredPension,
                              &r.other.officialTransport,
                              &r.other.communication,
                              &r.other.lawyerFees,
                              &r.donation,
                              &r.taxReduction,
                              &r.treatyReduction})
            *field = coin(random) == 0 ? values[pick(random)] : 0.0;
        if (coin(random) != 0)
            r.payrollTaxWithheld = values[pick(random)];
        out.push_back(r);
    }
    out.push_back(emptyMonthlyRecord());
    return out;
}

bool sameBits(const MonthlyRecord& a, const MonthlyRecord& b) {
    return monthlyRecordText(a) == monthlyRecordText(b) && a == b;
}

TEST(RecordText, WriterAndCleanUpMatchTheDomainExactly) {
    for (const MonthlyRecord& r : sampleRecords()) {
        const std::string expected = dumpJson(monthlyRecordToJson(r));
        ASSERT_EQ(monthlyRecordText(r), expected);
        ASSERT_TRUE(
            sameBits(storedMonthlyRecord(r), normalizeMonthlyRecord(monthlyRecordToJson(r))))
            << expected;
    }
}

TEST(RecordText, CanonicalReaderMatchesTheDomainReader) {
    for (const MonthlyRecord& r : sampleRecords()) {
        const std::string text = monthlyRecordText(storedMonthlyRecord(r));
        const auto fast = readCanonicalMonthlyRecord(text);
        ASSERT_TRUE(fast.has_value()) << text;
        ASSERT_TRUE(sameBits(*fast, normalizeMonthlyRecord(Json::parse(text)))) << text;
    }
}

TEST(RecordText, AnythingButTheExactLayoutTakesTheGeneralRoad) {
    const std::string canonical = monthlyRecordText(storedMonthlyRecord(emptyMonthlyRecord()));
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = canonical;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    const std::string variants[] = {
        canonical + " ",
        " " + canonical,
        replaced("\"salary\":0", "\"salary\": 0"),
        replaced("\"salary\":0", "\"salary\":01"),
        replaced("\"salary\":0", "\"salary\":1e400"),
        replaced("\"salary\":0", "\"salary\":1e-400"),
        replaced("\"salary\":0", "\"salary\":\"12\""),
        replaced("\"salary\":0", "\"salary\":.5"),
        replaced("\"salary\":0", "\"salary\":5."),
        replaced("\"salary\":0", "\"salary\":+5"),
        replaced("\"freeIncome\":0", "\"freeIncome\":0,\"extra\":1"),
        replaced("\"payrollTaxWithheld\":null", "\"payrollTaxWithheld\":\"12.5\""),
        replaced("\"payrollTaxWithheld\":null", "\"payrollTaxWithheld\":-5"),
        canonical.substr(0, canonical.size() - 1),
        "null",
        "{\"salary\":12000,\"socialDeduct\":1500}",
    };
    for (const std::string& text : variants) {
        const auto fast = readCanonicalMonthlyRecord(text);
        const Json parsed = Json::parse(text, nullptr, false);
        const auto general = readMonthlyRecordText(text);
        if (parsed.is_discarded()) {
            EXPECT_FALSE(fast.has_value()) << text;
            EXPECT_FALSE(general.has_value()) << text;
            continue;
        }
        ASSERT_TRUE(general.has_value()) << text;
        EXPECT_TRUE(sameBits(*general, normalizeMonthlyRecord(parsed))) << text;
        if (fast) {
            EXPECT_TRUE(sameBits(*fast, *general)) << text;
        }
    }
    // A negative payslip tax in the exact layout is read as 0, as the domain reads it.
    EXPECT_EQ(readCanonicalMonthlyRecord(
                  replaced("\"payrollTaxWithheld\":null", "\"payrollTaxWithheld\":-5"))
                  ->payrollTaxWithheld,
              std::optional<double>(0.0));
}

// Read inline (few rows) and on helper threads (many): each record gets its own text, and a
// record given again later takes the last text given, as a row-by-row reading would.
TEST(MonthTextReader, EveryRecordGetsItsOwnTextAndTheLastOneGivenWins) {
    const MonthSummaryColumns columns{12000, 1500, 1000, 200};
    MonthlyRecord flat;
    flat.salary = 12000;
    flat.social.housingFund = 1500;
    flat.specialAddl.childEducation = 1000;
    flat.donation = 200;
    for (const std::size_t count : {std::size_t{10}, std::size_t{50000}}) {
        SCOPED_TRACE(count);
        std::vector<MonthlyRecord> into(count);
        std::vector<MonthlyRecord> expected(count);
        MonthTextReader reader(count);
        for (std::size_t i = 0; i < count; ++i) {
            MonthlyRecord r;
            r.salary = static_cast<double>(i) + 0.25;
            r.payrollTaxWithheld =
                i % 2 ? std::optional<double>(static_cast<double>(i)) : std::nullopt;
            const bool damaged = i % 97 == 3;
            reader.add(&into[i], damaged ? "{\"salary\":" : monthlyRecordText(r), columns);
            expected[i] = damaged ? flat : r;
        }
        for (std::size_t i = 1; i < count; i += 7) {
            reader.addAfterAll(&into[i], "", columns);
            MonthlyRecord later;
            later.salary = 1;
            reader.addAfterAll(&into[i], monthlyRecordText(later), columns);
            expected[i] = later;
        }
        reader.finish();
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(into[i], expected[i]) << i;
    }
}

// A reading given up half way (the rows failed) ends its helpers without waiting for them
// to read what is queued.
TEST(MonthTextReader, ALeftReadingEndsItsHelpers) {
    std::vector<MonthlyRecord> into(50000);
    {
        const std::string text = monthlyRecordText(sampleRecords().front());
        MonthTextReader reader(into.size());
        for (MonthlyRecord& r : into)
            reader.add(&r, text, {});
    }
    SUCCEED();
}

} // namespace
} // namespace qv
