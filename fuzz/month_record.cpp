// The stored month-record readers on any text: the exact road agrees with the JSON tree
// wherever it reads at all, a number read on its own is the number a JSON reader gives, and
// a record read and written again reads back the same on both roads.

#include "fuzz_check.h"

#include "domain/monthly_record.h"
#include "persistence/record_text.h"

#include <optional>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    using namespace qv;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Json tree = Json::parse(text.begin(), text.end(), nullptr, false);

    if (const std::optional<MonthlyRecord> exact = readCanonicalMonthlyRecord(text)) {
        QV_FUZZ_CHECK(!tree.is_discarded());
        QV_FUZZ_CHECK(normalizeMonthlyRecord(tree) == *exact);
    }

    const char* p = text.data();
    double number = 0;
    if (readJsonNumberAt(p, text.data() + text.size(), number) && p == text.data() + text.size()) {
        QV_FUZZ_CHECK(tree.is_number());
        QV_FUZZ_CHECK(tree.get<double>() == number);
    }

    const std::optional<MonthlyRecord> read = readMonthlyRecordText(text);
    QV_FUZZ_CHECK(read.has_value() == !tree.is_discarded());
    if (!read)
        return 0;
    const MonthlyRecord stored = storedMonthlyRecord(*read);
    const std::string written = monthlyRecordText(*read);
    QV_FUZZ_CHECK(readCanonicalMonthlyRecord(written) == stored);
    QV_FUZZ_CHECK(normalizeMonthlyRecord(Json::parse(written)) == stored);
    return 0;
}
