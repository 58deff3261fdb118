/*
 * Turns a Json tree into compact text by walking it recursively and appending to one string that
 * dumpJson owns and passes down by reference. Containers, floats, signed integers and plain ASCII
 * texts are written by hand; everything else goes to the library's own writer, so both ways have
 * to yield the same style of JSON.
 */
#include "domain/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace qv {

namespace {

void appendNumber(std::string& out, double v) {
    // JSON has no infinity or NaN, so these become null.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    // Negative zero also compares equal to 0 and loses its sign here; to_chars would give "-0".
    if (v == 0) {
        out += '0';
        return;
    }
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, ec == std::errc() ? ptr : buf);
}

// Keys and most short texts are plain ASCII that needs no escaping: written as they are,
// which is what the library's writer gives for them, without its detour through a value.
bool isPlainAscii(std::string_view s) {
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\')
            return false;
    }
    return true;
}

void appendString(std::string& out, const std::string& s) {
    if (isPlainAscii(s)) {
        out += '"';
        out += s;
        out += '"';
    } else {
        // Invalid UTF-8 becomes U+FFFD here, where the default error handler would throw.
        out += Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

void dumpInto(std::string& out, const Json& v) {
    switch (v.type()) {
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            appendString(out, it.key());
            out += ':';
            dumpInto(out, it.value());
        }
        out += '}';
        break;
    }
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const Json& e : v) {
            if (!first)
                out += ',';
            first = false;
            dumpInto(out, e);
        }
        out += ']';
        break;
    }
    case Json::value_t::number_float:
        appendNumber(out, v.get<double>());
        break;
    case Json::value_t::number_integer: {
        // The longest int64 text has 20 characters, sign included, so 24 are enough.
        char buf[24];
        const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v.get<std::int64_t>());
        out.append(buf, ec == std::errc() ? ptr : buf);
        break;
    }
    case Json::value_t::string:
        appendString(out, v.get_ref<const std::string&>());
        break;
    // Null, booleans and unsigned integers, among others, end here.
    default:
        out += v.dump(-1, ' ', false, Json::error_handler_t::replace);
        break;
    }
}

} // namespace

std::string dumpJson(const Json& value) {
    std::string out;
    out.reserve(256);
    dumpInto(out, value);
    return out;
}

} // namespace qv
