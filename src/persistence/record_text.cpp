#include "persistence/record_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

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

struct Field {
    std::string_view prefix; // everything written before the value
    double MonthlyRecord::*top = nullptr;
    double SocialGroup::*social = nullptr;
    double SpecialAddlGroup::*special = nullptr;
    double OtherGroup::*other = nullptr;
};

// The canonical layout, value by value. The last value (payrollTaxWithheld) and the
// closing braces are handled on their own.
const Field kFields[] = {
    {R"({"salary":)", &MonthlyRecord::salary},
    {R"(,"freeIncome":)", &MonthlyRecord::freeIncome},
    {R"(,"social":{"pension":)", nullptr, &SocialGroup::pension},
    {R"(,"medical":)", nullptr, &SocialGroup::medical},
    {R"(,"unemployment":)", nullptr, &SocialGroup::unemployment},
    {R"(,"housingFund":)", nullptr, &SocialGroup::housingFund},
    {R"(},"specialAddl":{"childEducation":)", nullptr, nullptr, &SpecialAddlGroup::childEducation},
    {R"(,"continuingEdu":)", nullptr, nullptr, &SpecialAddlGroup::continuingEdu},
    {R"(,"housingLoan":)", nullptr, nullptr, &SpecialAddlGroup::housingLoan},
    {R"(,"housingRent":)", nullptr, nullptr, &SpecialAddlGroup::housingRent},
    {R"(,"elderlySupport":)", nullptr, nullptr, &SpecialAddlGroup::elderlySupport},
    {R"(,"infantCare":)", nullptr, nullptr, &SpecialAddlGroup::infantCare},
    {R"(,"personalPension":)", nullptr, nullptr, &SpecialAddlGroup::personalPension},
    {R"(},"other":{"enterpriseAnnuity":)", nullptr, nullptr, nullptr,
     &OtherGroup::enterpriseAnnuity},
    {R"(,"commercialHealth":)", nullptr, nullptr, nullptr, &OtherGroup::commercialHealth},
    {R"(,"deferredPension":)", nullptr, nullptr, nullptr, &OtherGroup::deferredPension},
    {R"(,"officialTransport":)", nullptr, nullptr, nullptr, &OtherGroup::officialTransport},
    {R"(,"communication":)", nullptr, nullptr, nullptr, &OtherGroup::communication},
    {R"(,"lawyerFees":)", nullptr, nullptr, nullptr, &OtherGroup::lawyerFees},
    {R"(},"donation":)", &MonthlyRecord::donation},
    {R"(,"taxReduction":)", &MonthlyRecord::taxReduction},
    {R"(,"treatyReduction":)", &MonthlyRecord::treatyReduction},
};
constexpr std::string_view kWithheldPrefix = R"(,"payrollTaxWithheld":)";
// Written only for a marked month, as monthlyRecordToJson does.
constexpr std::string_view kPaidAfterLeaving = R"(,"paidAfterLeaving":true)";

double& slot(MonthlyRecord& r, const Field& f) {
    if (f.top != nullptr)
        return r.*f.top;
    if (f.social != nullptr)
        return r.social.*f.social;
    if (f.special != nullptr)
        return r.specialAddl.*f.special;
    return r.other.*f.other;
}

double value(const MonthlyRecord& r, const Field& f) {
    if (f.top != nullptr)
        return r.*f.top;
    if (f.social != nullptr)
        return r.social.*f.social;
    if (f.special != nullptr)
        return r.specialAddl.*f.special;
    return r.other.*f.other;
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
    for (const Field& f : kFields)
        slot(s, f) = finiteOrZero(value(r, f));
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
    for (const Field& f : kFields) {
        out += f.prefix;
        appendNumber(out, value(r, f));
    }
    out += kWithheldPrefix;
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
    for (const Field& f : kFields) {
        if (!expect(p, end, f.prefix) || !readNumberToken(p, end, slot(r, f)))
            return false;
    }
    // The reader adds the (here absent) amounts older records kept inside "other".
    r.donation = r.donation + 0.0;
    if (!expect(p, end, kWithheldPrefix))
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
