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

RecordTotals recordTotals(const MonthlyRecord& r) {
    RecordTotals t;
    t.socialDeduct = sumSocial(r.social);
    t.specialAddl = sumSpecialAddl(r.specialAddl);
    t.otherDeduct = sumOther(r.other) + r.donation;
    t.freeIncome = r.freeIncome;
    t.donation = r.donation;
    t.taxReduction = r.taxReduction;
    t.treatyReduction = r.treatyReduction;
    return t;
}

MonthlyRecord copyMonthlyRecord(const MonthlyRecord& r) {
    MonthlyRecord c = r;
    if (c.payrollTaxWithheld) {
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
    for (const char* p = first; p < last; ++p) {
        const char c = *p;
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+'))
            return std::nullopt;
    }
    double v = 0;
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
    const Json* v = member(group, key);
    if (v != nullptr && v->is_number()) {
        const double d = v->get<double>();
        if (std::isfinite(d))
            target = d;
    }
}

} // namespace

double readNumber(const Json* value) {
    return numberOf(value).value_or(0.0);
}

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
    const Json* social = member(in, "social");
    if (social != nullptr && social->is_object()) {
        readGroupNumber(*social, "pension", r.social.pension);
        readGroupNumber(*social, "medical", r.social.medical);
        readGroupNumber(*social, "unemployment", r.social.unemployment);
        readGroupNumber(*social, "housingFund", r.social.housingFund);

        if (const Json* g = member(in, "specialAddl"); g != nullptr) {
            readGroupNumber(*g, "childEducation", r.specialAddl.childEducation);
            readGroupNumber(*g, "continuingEdu", r.specialAddl.continuingEdu);
            readGroupNumber(*g, "housingLoan", r.specialAddl.housingLoan);
            readGroupNumber(*g, "housingRent", r.specialAddl.housingRent);
            readGroupNumber(*g, "elderlySupport", r.specialAddl.elderlySupport);
            readGroupNumber(*g, "infantCare", r.specialAddl.infantCare);
            readGroupNumber(*g, "personalPension", r.specialAddl.personalPension);
        }
        double foldedDonation = 0;
        if (const Json* g = member(in, "other"); g != nullptr) {
            readGroupNumber(*g, "enterpriseAnnuity", r.other.enterpriseAnnuity);
            readGroupNumber(*g, "commercialHealth", r.other.commercialHealth);
            readGroupNumber(*g, "deferredPension", r.other.deferredPension);
            readGroupNumber(*g, "officialTransport", r.other.officialTransport);
            readGroupNumber(*g, "communication", r.other.communication);
            readGroupNumber(*g, "lawyerFees", r.other.lawyerFees);
            // Older records kept the donation and a catch-all amount inside the group.
            readGroupNumber(*g, "donation", foldedDonation);
            double catchAll = 0;
            readGroupNumber(*g, "other", catchAll);
            foldedDonation += catchAll;
        }
        r.donation = readNumber(member(in, "donation")) + foldedDonation;
        r.salary = readNumber(member(in, "salary"));
        r.freeIncome = readNumber(member(in, "freeIncome"));
        r.taxReduction = readNumber(member(in, "taxReduction"));
        r.treatyReduction = readNumber(member(in, "treatyReduction"));
        r.payrollTaxWithheld = readOptionalAmount(member(in, "payrollTaxWithheld"));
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
    r.donation = readNumber(member(in, "otherDeduct"));
    r.payrollTaxWithheld = readOptionalAmount(member(in, "payrollTaxWithheld"));
    return r;
}

Json monthlyRecordToJson(const MonthlyRecord& r) {
    Json j = Json::object();
    j["salary"] = jsonNumber(r.salary);
    j["freeIncome"] = jsonNumber(r.freeIncome);
    j["social"] = Json{{"pension", jsonNumber(r.social.pension)},
                       {"medical", jsonNumber(r.social.medical)},
                       {"unemployment", jsonNumber(r.social.unemployment)},
                       {"housingFund", jsonNumber(r.social.housingFund)}};
    j["specialAddl"] = Json{{"childEducation", jsonNumber(r.specialAddl.childEducation)},
                            {"continuingEdu", jsonNumber(r.specialAddl.continuingEdu)},
                            {"housingLoan", jsonNumber(r.specialAddl.housingLoan)},
                            {"housingRent", jsonNumber(r.specialAddl.housingRent)},
                            {"elderlySupport", jsonNumber(r.specialAddl.elderlySupport)},
                            {"infantCare", jsonNumber(r.specialAddl.infantCare)},
                            {"personalPension", jsonNumber(r.specialAddl.personalPension)}};
    j["other"] = Json{{"enterpriseAnnuity", jsonNumber(r.other.enterpriseAnnuity)},
                      {"commercialHealth", jsonNumber(r.other.commercialHealth)},
                      {"deferredPension", jsonNumber(r.other.deferredPension)},
                      {"officialTransport", jsonNumber(r.other.officialTransport)},
                      {"communication", jsonNumber(r.other.communication)},
                      {"lawyerFees", jsonNumber(r.other.lawyerFees)}};
    j["donation"] = jsonNumber(r.donation);
    j["taxReduction"] = jsonNumber(r.taxReduction);
    j["treatyReduction"] = jsonNumber(r.treatyReduction);
    if (r.payrollTaxWithheld && std::isfinite(*r.payrollTaxWithheld))
        j["payrollTaxWithheld"] = jsonNumber(*r.payrollTaxWithheld);
    else
        j["payrollTaxWithheld"] = nullptr;
    if (r.paidAfterLeaving)
        j["paidAfterLeaving"] = true;
    return j;
}

bool hasMonthData(const MonthlyRecord* r) {
    if (r == nullptr)
        return false;
    if (r->salary > 0 || r->freeIncome > 0 || r->donation > 0 || r->taxReduction > 0 ||
        r->treatyReduction > 0)
        return true;
    const RecordTotals t = recordTotals(*r);
    return t.socialDeduct > 0 || t.specialAddl > 0 || t.otherDeduct > 0;
}

namespace {
std::vector<AmountField> fieldVector(std::span<const AmountField> fields) {
    return std::vector<AmountField>(fields.begin(), fields.end());
}
} // namespace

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
