#include "domain/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "domain/text_util.h"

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

// Well-formed UTF-8 is written as the library writes it with ensure_ascii off: the two
// marks and the control characters escaped (the short forms where JSON has them, else
// \u00xx in lower-case hex), every other byte as it is. Ill-formed text is left to the
// library, whose replacement of bad bytes is the one stored texts were written with.
void appendString(std::string& out, std::string_view s) {
    if (isPlainAscii(s)) {
        out += '"';
        out += s;
        out += '"';
        return;
    }
    if (!isValidUtf8(s)) {
        out += Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t run = 0; // start of the bytes not yet copied
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(s.substr(run, i - run));
        run = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    out.append(s.substr(run));
    out += '"';
}

void appendInteger(std::string& out, std::int64_t v) {
    char buf[24];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, ec == std::errc() ? ptr : buf);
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
    case Json::value_t::number_integer:
        appendInteger(out, v.get<std::int64_t>());
        break;
    case Json::value_t::string:
        appendString(out, v.get_ref<const std::string&>());
        break;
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

void JsonWriter::separate() {
    if (m_needComma)
        m_out += ',';
    m_needComma = true;
}

void JsonWriter::beginObject() {
    separate();
    m_out += '{';
    m_needComma = false;
}

void JsonWriter::endObject() {
    m_out += '}';
    m_needComma = true;
}

void JsonWriter::beginArray() {
    separate();
    m_out += '[';
    m_needComma = false;
}

void JsonWriter::endArray() {
    m_out += ']';
    m_needComma = true;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    separate();
    appendString(m_out, name);
    m_out += ':';
    m_needComma = false; // the value belongs to this key
    return *this;
}

// jsonNumber's choice without the value: whole amounts as integers, the rest shortest.
void JsonWriter::number(double value) {
    separate();
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e15)
        appendInteger(m_out, static_cast<std::int64_t>(value));
    else
        appendNumber(m_out, value);
}

void JsonWriter::integer(std::int64_t value) {
    separate();
    appendInteger(m_out, value);
}

void JsonWriter::text(std::string_view value) {
    separate();
    appendString(m_out, value);
}

void JsonWriter::boolean(bool value) {
    separate();
    m_out += value ? "true" : "false";
}

void JsonWriter::null() {
    separate();
    m_out += "null";
}

void JsonWriter::value(const Json& value) {
    separate();
    dumpInto(m_out, value);
}

} // namespace qv
