#include "exchange/name_order.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

namespace qv {

namespace {

// Built once from the zh_CN rules. A default-locale collator would follow LANG, and under
// C.UTF-8 that is plain code point order, which puts 张 before 李 at random-looking places.
const icu::Collator* prototypeCollator() {
    static const std::unique_ptr<icu::Collator> prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(
            icu::Collator::createInstance(icu::Locale("zh", "CN"), status));
        if (U_FAILURE(status))
            c.reset();
        return c;
    }();
    return prototype.get();
}

// A collator instance must not be used from two threads at once, so each thread compares
// with its own clone of the prototype.
icu::Collator* threadCollator() {
    thread_local const std::unique_ptr<icu::Collator> local = [] {
        const icu::Collator* p = prototypeCollator();
        return std::unique_ptr<icu::Collator>(p ? p->clone() : nullptr);
    }();
    return local.get();
}

int byteCompare(std::string_view a, std::string_view b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

int compareNames(std::string_view a, std::string_view b) {
    icu::Collator* collator = threadCollator();
    if (!collator)
        return byteCompare(a, b); // ICU data missing: still a total order, if not pinyin
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r =
        collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                              icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status))
        return byteCompare(a, b);
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

std::vector<std::size_t> orderByName(const std::vector<std::string_view>& names) {
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto byComparison = [&] {
        std::stable_sort(order.begin(), order.end(), [&names](std::size_t a, std::size_t b) {
            return nameLess(names[a], names[b]);
        });
        return order;
    };
    icu::Collator* collator = threadCollator();
    if (!collator || names.size() < 2)
        return byComparison();
    // A collator's sort keys compare bytewise exactly as the collator compares the texts;
    // UTF-8 read into a UnicodeString turns ill-formed bytes into U+FFFD as compareUTF8 does.
    std::string keys;
    std::vector<std::pair<std::size_t, std::size_t>> spans(names.size());
    std::vector<std::uint8_t> buffer(64);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
            icu::StringPiece(names[i].data(), static_cast<int32_t>(names[i].size())));
        int32_t length =
            collator->getSortKey(text, buffer.data(), static_cast<int32_t>(buffer.size()));
        if (length > static_cast<int32_t>(buffer.size())) {
            buffer.resize(static_cast<std::size_t>(length));
            length = collator->getSortKey(text, buffer.data(), length);
        }
        if (length <= 0)
            return byComparison(); // no key: compare as everywhere else
        // Without the closing zero byte, so a key that is a prefix sorts first, as strcmp has it.
        spans[i] = {keys.size(), static_cast<std::size_t>(length) - 1};
        keys.append(reinterpret_cast<const char*>(buffer.data()), spans[i].second);
    }
    const std::string_view all = keys;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return all.substr(spans[a].first, spans[a].second) <
               all.substr(spans[b].first, spans[b].second);
    });
    return order;
}

} // namespace qv
