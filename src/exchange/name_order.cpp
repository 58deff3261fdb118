#include "exchange/name_order.h"

#include <memory>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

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

} // namespace qv
