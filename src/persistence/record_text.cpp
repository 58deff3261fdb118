#include "persistence/record_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

namespace {

double finiteOrZero(double v) {
    return std::isfinite(v) ? v : 0.0;
}

// The text jsonNumber(v) turns into under dumpJson: null when not finite, a whole value
// below 9e15 as an integer, anything else in the shortest form that reads back exactly.
void appendNumber(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[64];
    if (v == std::trunc(v) && std::fabs(v) < 9.0e15) {
        auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(v));
        out.append(buf, ptr);
        return;
    }
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, ec == std::errc() ? ptr : buf);
}

// One value of the canonical layout: everything written before it, and its field.
struct Piece {
    std::string prefix;
    const AmountField* field = nullptr;
    // An added field, written only when it holds an amount.
    bool optional = false;
};

struct Layout {
    std::vector<Piece> pieces;
    std::string withheldPrefix; // the last value (payrollTaxWithheld) is handled on its own
};

// The canonical layout, value by value, as dumpJson writes monthlyRecordToJson: the fields in
// stored order, each group's members in an object of the group's key.
const Layout& layout() {
    static const Layout built = [] {
        Layout l;
        const AmountField* previous = nullptr;
        for (const std::size_t i : kStoredFieldOrder) {
            const AmountField& f = kAmountFields[i];
            const bool opensGroup = previous == nullptr || previous->group != f.group;
            Piece piece;
            piece.field = &f;
            piece.optional = f.origin == FieldOrigin::Added;
            if (previous == nullptr) {
                piece.prefix = "{";
            } else {
                if (opensGroup && previous->group != AmountGroup::Top)
                    piece.prefix += '}';
                piece.prefix += ',';
            }
            if (opensGroup && f.group != AmountGroup::Top) {
                piece.prefix += '"';
                piece.prefix += amountGroupKey(f.group);
                piece.prefix += "\":{";
            }
            piece.prefix += '"';
            piece.prefix += f.key;
            piece.prefix += "\":";
            l.pieces.push_back(std::move(piece));
            previous = &f;
        }
        if (previous != nullptr && previous->group != AmountGroup::Top)
            l.withheldPrefix = "}";
        l.withheldPrefix += R"(,"payrollTaxWithheld":)";
        return l;
    }();
    return built;
}

// Written only for a marked month, as monthlyRecordToJson does.
constexpr std::string_view kPaidAfterLeaving = R"(,"paidAfterLeaving":true)";

// An added field is left out where it holds no amount, as monthlyRecordToJson leaves it.
bool written(const Piece& piece, double v) {
    return !piece.optional || (std::isfinite(v) && v != 0);
}

// One JSON number at `p` (strict grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?)
// read to the double a JSON reader gives. False for anything else, and for values a
// JSON reader would refuse or round away (overflow, underflow): those take the general
// road, which decides them exactly as before.
bool readNumberToken(const char*& p, const char* end, double& out) {
    const char* start = p;
    const char* q = p;
    if (q < end && *q == '-')
        ++q;
    if (q >= end)
        return false;
    if (*q == '0') {
        ++q;
    } else if (*q >= '1' && *q <= '9') {
        while (q < end && *q >= '0' && *q <= '9')
            ++q;
    } else {
        return false;
    }
    if (q < end && *q == '.') {
        ++q;
        if (q >= end || *q < '0' || *q > '9')
            return false;
        while (q < end && *q >= '0' && *q <= '9')
            ++q;
    }
    if (q < end && (*q == 'e' || *q == 'E')) {
        ++q;
        if (q < end && (*q == '+' || *q == '-'))
            ++q;
        if (q >= end || *q < '0' || *q > '9')
            return false;
        while (q < end && *q >= '0' && *q <= '9')
            ++q;
    }
    auto [ptr, ec] = std::from_chars(start, q, out, std::chars_format::general);
    if (ec != std::errc() || ptr != q || !std::isfinite(out))
        return false;
    p = q;
    return true;
}

bool expect(const char*& p, const char* end, std::string_view literal) {
    if (static_cast<std::size_t>(end - p) < literal.size() ||
        std::string_view(p, literal.size()) != literal)
        return false;
    p += literal.size();
    return true;
}

} // namespace

MonthlyRecord storedMonthlyRecord(const MonthlyRecord& r) {
    MonthlyRecord s = r;
    for (const AmountField& f : kAmountFields)
        f.ref(s) = finiteOrZero(f.get(r));
    if (s.payrollTaxWithheld) {
        const double v = *s.payrollTaxWithheld;
        if (!std::isfinite(v))
            s.payrollTaxWithheld.reset();
        else if (v < 0)
            s.payrollTaxWithheld = 0.0;
    }
    return s;
}

void appendMonthlyRecordText(std::string& out, const MonthlyRecord& r) {
    const Layout& l = layout();
    for (const Piece& piece : l.pieces) {
        const double v = piece.field->get(r);
        if (!written(piece, v))
            continue;
        out += piece.prefix;
        appendNumber(out, v);
    }
    out += l.withheldPrefix;
    if (r.payrollTaxWithheld && std::isfinite(*r.payrollTaxWithheld))
        appendNumber(out, *r.payrollTaxWithheld);
    else
        out += "null";
    if (r.paidAfterLeaving)
        out += kPaidAfterLeaving;
    out += '}';
}

std::string monthlyRecordText(const MonthlyRecord& r) {
    std::string out;
    out.reserve(480);
    appendMonthlyRecordText(out, r);
    return out;
}

bool readJsonNumberAt(const char*& p, const char* end, double& out) {
    return readNumberToken(p, end, out);
}

bool readCanonicalMonthlyRecordAt(const char*& position, const char* end, MonthlyRecord& out) {
    const char* p = position;
    MonthlyRecord r;
    const Layout& l = layout();
    for (const Piece& piece : l.pieces) {
        if (!expect(p, end, piece.prefix)) {
            if (piece.optional)
                continue;
            return false;
        }
        if (!readNumberToken(p, end, piece.field->ref(r)))
            return false;
    }
    // The reader adds the (here absent) amounts older records kept inside "other".
    r.donation = r.donation + 0.0;
    if (!expect(p, end, l.withheldPrefix))
        return false;
    if (expect(p, end, "null")) {
        r.payrollTaxWithheld.reset();
    } else {
        double v = 0;
        if (!readNumberToken(p, end, v))
            return false;
        r.payrollTaxWithheld = v < 0 ? 0.0 : v;
    }
    r.paidAfterLeaving = expect(p, end, kPaidAfterLeaving);
    if (!expect(p, end, "}"))
        return false;
    out = r;
    position = p;
    return true;
}

std::optional<MonthlyRecord> readCanonicalMonthlyRecord(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    MonthlyRecord r;
    if (!readCanonicalMonthlyRecordAt(p, end, r) || p != end)
        return std::nullopt;
    return r;
}

std::optional<MonthlyRecord> readMonthlyRecordText(std::string_view text) {
    if (auto fast = readCanonicalMonthlyRecord(text))
        return fast;
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return normalizeMonthlyRecord(parsed);
}

} // namespace qv
