#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "domain/monthly_record.h" // Json

namespace qv {

// Compact JSON text (no white space, key order kept, non-ASCII left as is). Numbers take
// the shortest form that reads back to the same double and whole numbers carry no
// decimal point, so stored texts stay stable and small.
std::string dumpJson(const Json& value);

// The same text written straight into a string, value by value, for outputs too large to
// build as a tree first: what dumpJson gives for the tree of the same values, byte for byte.
// Amounts go through number(), which writes what dumpJson(jsonNumber(v)) writes.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : m_out(out) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The name of the next value in the open object: w.key("month").integer(3).
    JsonWriter& key(std::string_view name);
    void number(double value);
    void integer(std::int64_t value);
    void text(std::string_view value);
    void boolean(bool value);
    void null();
    // A value already built as a tree.
    void value(const Json& value);

private:
    void separate();

    std::string& m_out;
    bool m_needComma = false;
};

} // namespace qv
