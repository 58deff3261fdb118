/*
 * Converts stored JSON months to MonthlyRecord values and back, and sums up a single record.
 * Reading and writing both walk kStoredFieldOrder, whose entries index kAmountFields, so the field
 * table decides keys, groups and order in both directions. Reading reports no error: a missing or
 * unreadable amount becomes 0, or no value for the tax withheld. A stored month has either the
 * grouped shape, known by an object under "social", or an older flat shape, and both end up in the
 * same record type.
 */
#include "domain/monthly_record.h"

#include "domain/money.h"

#include <charconv>
#include <cmath>
#include <string>

namespace qv {

SocialGroup emptySocial() {
    return {};
}
SpecialAddlGroup emptySpecialAddl() {
    return {};
}
OtherGroup emptyOther() {
    return {};
}
MonthlyRecord emptyMonthlyRecord() {
    return {};
}
YearRecords emptyYear() {
    return YearRecords(kMonthsPerYear);
}

// otherDeduct already contains the donation, which is also handed out by itself; a caller that
// adds the two counts it twice.
RecordTotals recordTotals(const MonthlyRecord& r) {
    RecordTotals t;
    t.socialDeduct = sumSocial(r);
    t.specialAddl = sumSpecialAddl(r);
    t.otherDeduct = sumOther(r) + r.donation;
    t.freeIncome = r.freeIncome;
    t.donation = r.donation;
    t.taxReduction = r.taxReduction;
    t.treatyReduction = r.treatyReduction;
    return t;
}

MonthlyRecord copyMonthlyRecord(const MonthlyRecord& r) {
    MonthlyRecord c = r;
    if (c.payrollTaxWithheld) {
        // The finite test comes first: minus infinity would otherwise pass as a negative and
        // become 0 instead of no value.
        const double v = *c.payrollTaxWithheld;
        if (!std::isfinite(v))
            c.payrollTaxWithheld.reset();
        else if (v < 0)
            c.payrollTaxWithheld = 0.0;
    }
    return c;
}

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A decimal number written wholly in the text (surrounding blanks allowed), as a stored
// amount may have been typed by hand. Hex, "Infinity" and "NaN" are not amounts.
std::optional<double> parseDecimalText(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isSpace(s[b]))
        ++b;
    while (e > b && isSpace(s[e - 1]))
        --e;
    if (b == e)
        return std::nullopt;
    const char* first = s.data() + b;
    const char* last = s.data() + e;
    if (*first == '+')
        ++first; // from_chars refuses a leading plus
    if (first == last)
        return std::nullopt;
    // from_chars would itself accept "inf" and "nan", so letters other than the exponent mark are
    // refused beforehand. This also refuses separators, as in "1,200".
    for (const char* p = first; p < last; ++p) {
        const char c = *p;
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+'))
            return std::nullopt;
    }
    double v = 0;
    // from_chars stops at the first character that doesn't fit and still reports success, hence
    // the test of ptr: "12-3" would otherwise read as 12. A figure beyond the range of a double,
    // such as 1e999, fails through ec.
    auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    if (ec != std::errc() || ptr != last || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<double> numberOf(const Json* value) {
    if (value == nullptr)
        return std::nullopt;
    if (value->is_number()) {
        const double v = value->get<double>();
        return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
    }
    if (value->is_string())
        return parseDecimalText(value->get_ref<const std::string&>());
    return std::nullopt;
}

// The pointer refers into obj and lasts only as long as that element does. A key stored as null
// gives a pointer to a null value, not nullptr.
const Json* member(const Json& obj, const char* key) {
    if (!obj.is_object())
        return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

// Group members are taken only when they are real numbers; texts and junk keep the 0.
// The social group follows the same rule (a stored social amount that is not a number
// reads as 0), so that one odd value cannot turn into a deduction.
void readGroupNumber(const Json& group, const char* key, double& target) {
    // On anything but a finite number the target keeps what it held, so callers must give it a
    // starting value.
    const Json* v = member(group, key);
    if (v != nullptr && v->is_number()) {
        const double d = v->get<double>();
        if (std::isfinite(d))
            target = d;
    }
}

} // namespace

// Negative amounts pass through unchanged here, unlike in readOptionalAmount.
double readNumber(const Json* value) {
    return numberOf(value).value_or(0.0);
}

// Keeps "not entered" apart from "entered as 0": null, an empty text or junk gives no value, "0"
// gives 0, and -3 is raised to 0.
std::optional<double> readOptionalAmount(const Json* value) {
    if (value == nullptr || value->is_null())
        return std::nullopt;
    if (value->is_string() && value->get_ref<const std::string&>().empty())
        return std::nullopt;
    auto v = numberOf(value);
    if (!v)
        return std::nullopt;
    return *v < 0 ? 0.0 : *v;
}

MonthlyRecord normalizeMonthlyRecord(const Json* value) {
    MonthlyRecord r;
    if (value == nullptr || !value->is_object())
        return r;
    const Json& in = *value;
    // The shape is decided here alone: without an object under "social", the other groups are not
    // looked at and the month is read as flat.
    const Json* social = member(in, "social");
    if (social != nullptr && social->is_object()) {
        // Plain amounts may be decimal texts typed by hand; group members count only as
        // numbers.
        for (const std::size_t i : kStoredFieldOrder) {
            const AmountField& f = kAmountFields[i];
            const std::string key(f.key);
            if (f.group == AmountGroup::Top) {
                f.ref(r) = readNumber(member(in, key.c_str()));
            } else if (const Json* g = member(in, std::string(amountGroupKey(f.group)).c_str());
                       g != nullptr) {
                readGroupNumber(*g, key.c_str(), f.ref(r));
            }
        }
        // Older records kept the donation and a catch-all amount inside the other group.
        double foldedDonation = 0;
        if (const Json* g = member(in, "other"); g != nullptr) {
            readGroupNumber(*g, "donation", foldedDonation);
            double catchAll = 0;
            readGroupNumber(*g, "other", catchAll);
            foldedDonation += catchAll;
        }
        // Added after the loop, whose plain assignments would overwrite it. With 100 already in
        // r.donation, and 50 and 30 in the old group, the result is 180.
        r.donation += foldedDonation;
        r.payrollTaxWithheld = readOptionalAmount(member(in, "payrollTaxWithheld"));
        // Only a JSON true counts; 1 or the text "true" reads as false.
        const Json* afterLeaving = member(in, "paidAfterLeaving");
        r.paidAfterLeaving =
            afterLeaving != nullptr && afterLeaving->is_boolean() && afterLeaving->get<bool>();
        return r;
    }
    // Flat shape of older files: only the three group totals survive, each placed in one
    // representative field so the totals (and the tax) stay the same.
    r.salary = readNumber(member(in, "salary"));
    r.social.housingFund = readNumber(member(in, "socialDeduct"));
    r.specialAddl.childEducation = readNumber(member(in, "specialAddl"));
    // The donation can stand for the whole group because recordTotals adds it to otherDeduct.
    r.donation = readNumber(member(in, "otherDeduct"));
    r.payrollTaxWithheld = readOptionalAmount(member(in, "payrollTaxWithheld"));
    return r;
}

Json monthlyRecordToJson(const MonthlyRecord& r) {
    Json j = Json::object();
    for (const std::size_t i : kStoredFieldOrder) {
        const AmountField& f = kAmountFields[i];
        const double v = f.get(r);
        // A field marked Added is left out at 0, so a month that doesn't use it gets no extra key;
        // reading gives 0 for the absent key. Other fields are written even at 0, and a non-finite
        // one becomes null through jsonNumber.
        if (f.origin == FieldOrigin::Added && !(std::isfinite(v) && v != 0))
            continue;
        const std::string key(f.key);
        if (f.group == AmountGroup::Top)
            j[key] = jsonNumber(v);
        else
            j[std::string(amountGroupKey(f.group))][key] = jsonNumber(v);
    }
    if (r.payrollTaxWithheld && std::isfinite(*r.payrollTaxWithheld))
        j["payrollTaxWithheld"] = jsonNumber(*r.payrollTaxWithheld);
    else
        j["payrollTaxWithheld"] = nullptr;
    if (r.paidAfterLeaving)
        j["paidAfterLeaving"] = true;
    return j;
}

// Groups are judged by their sums, so 100 and -100 within one group count as no data, as does a
// negative amount alone. The tax withheld and the paidAfterLeaving mark are not consulted.
bool hasMonthData(const MonthlyRecord* r) {
    if (r == nullptr)
        return false;
    for (const AmountField& f : kAmountFields) {
        if (f.group == AmountGroup::Top && f.get(*r) > 0)
            return true;
    }
    const RecordTotals t = recordTotals(*r);
    return t.socialDeduct > 0 || t.specialAddl > 0 || t.otherDeduct > 0;
}

namespace {
std::vector<AmountField> fieldVector(std::span<const AmountField> fields) {
    return std::vector<AmountField>(fields.begin(), fields.end());
}
} // namespace

// Built on the first call and kept until the program ends, so the reference may be held; the three
// lists below work the same way.
const std::vector<AmountField>& socialFields() {
    static const auto fields = fieldVector(amountFieldsOf(AmountGroup::Social));
    return fields;
}

const std::vector<AmountField>& specialAddlFields() {
    static const auto fields = fieldVector(amountFieldsOf(AmountGroup::SpecialAddl));
    return fields;
}

const std::vector<AmountField>& otherFields() {
    static const auto fields = fieldVector(amountFieldsOf(AmountGroup::Other));
    return fields;
}

const std::vector<AmountField>& allAmountFieldsInListOrder() {
    static const auto fields = fieldVector(kAmountFields);
    return fields;
}

} // namespace qv
