#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv {

using Json = nlohmann::ordered_json;

// The employee's own social-insurance and housing-fund contributions.
struct SocialGroup {
    double pension = 0;
    double medical = 0;
    double unemployment = 0;
    double housingFund = 0;
    bool operator==(const SocialGroup&) const = default;
};

// Special additional deductions plus the personal pension, in record (not return) order.
struct SpecialAddlGroup {
    double childEducation = 0;
    double continuingEdu = 0;
    double housingLoan = 0;
    double housingRent = 0;
    double elderlySupport = 0;
    double infantCare = 0;
    double personalPension = 0;
    bool operator==(const SpecialAddlGroup&) const = default;
};

struct OtherGroup {
    double enterpriseAnnuity = 0;
    double commercialHealth = 0;
    double deferredPension = 0;
    double officialTransport = 0;
    double communication = 0;
    double lawyerFees = 0;
    bool operator==(const OtherGroup&) const = default;
};

// One employee-month as payroll staff enter it. Amounts are yuan, never negative.
// payrollTaxWithheld: none means "not entered", which is not the same as 0.
struct MonthlyRecord {
    double salary = 0;
    double freeIncome = 0;
    SocialGroup social;
    SpecialAddlGroup specialAddl;
    OtherGroup other;
    double donation = 0;
    double taxReduction = 0;
    double treatyReduction = 0;
    std::optional<double> payrollTaxWithheld;
    bool operator==(const MonthlyRecord&) const = default;
};

// Twelve records, index 0 = January. Kept as a vector because stored data may be short or
// long; every consumer substitutes emptyYear() for anything that is not exactly twelve.
using YearRecords = std::vector<MonthlyRecord>;
inline constexpr int kMonthsPerYear = 12;

struct RecordTotals {
    double socialDeduct = 0;
    double specialAddl = 0;
    double otherDeduct = 0; // other group plus the donation
    double freeIncome = 0;
    double donation = 0;
    double taxReduction = 0;
    double treatyReduction = 0;
};

SocialGroup emptySocial();
SpecialAddlGroup emptySpecialAddl();
OtherGroup emptyOther();
MonthlyRecord emptyMonthlyRecord();
YearRecords emptyYear();

// Inline: the engine sums every group of every month it computes.
inline double sumSocial(const SocialGroup& g) {
    return g.pension + g.medical + g.unemployment + g.housingFund;
}
inline double sumSpecialAddl(const SpecialAddlGroup& g) {
    return g.childEducation + g.continuingEdu + g.housingLoan + g.housingRent + g.elderlySupport +
           g.infantCare + g.personalPension;
}
inline double sumOther(const OtherGroup& g) {
    return g.enterpriseAnnuity + g.commercialHealth + g.deferredPension + g.officialTransport +
           g.communication + g.lawyerFees;
}
RecordTotals recordTotals(const MonthlyRecord& r);

// Independent copy whose payrollTaxWithheld is normalised (non-finite → none, negative → 0).
MonthlyRecord copyMonthlyRecord(const MonthlyRecord& r);

// A stored value → amount or none. nullptr stands for an absent value.
std::optional<double> readOptionalAmount(const Json* value);
inline std::optional<double> readOptionalAmount(const Json& value) {
    return readOptionalAmount(&value);
}

// Reads a value as a number: numbers unchanged, decimal texts parsed, anything else 0.
double readNumber(const Json* value);

// Any stored shape (current, flat, absent, garbage) → a record. Never throws.
MonthlyRecord normalizeMonthlyRecord(const Json* value);
inline MonthlyRecord normalizeMonthlyRecord(const Json& value) {
    return normalizeMonthlyRecord(&value);
}

// The stored form: keys in field order, groups nested, payrollTaxWithheld number or null.
Json monthlyRecordToJson(const MonthlyRecord& r);

bool hasMonthData(const MonthlyRecord* r);
inline bool hasMonthData(const MonthlyRecord& r) {
    return hasMonthData(&r);
}
inline bool hasMonthData(const std::optional<MonthlyRecord>& r) {
    return hasMonthData(r ? &*r : nullptr);
}

// Describes every plain amount field of a record once, so that the CSV columns, the entry
// forms and the import merge walk the same list instead of repeating it.
enum class AmountGroup { Top, Social, SpecialAddl, Other };
struct AmountField {
    std::string_view key;   // field name in the record (and in its group)
    std::string_view label; // Chinese label used by the interface and the CSV header
    AmountGroup group;
    double& (*ref)(MonthlyRecord&);
    double (*get)(const MonthlyRecord&);
};

// Group fields in the order listed to users (special additional deductions in return order).
const std::vector<AmountField>& socialFields();
const std::vector<AmountField>& specialAddlFields(); // return order
const std::vector<AmountField>& otherFields();
// salary, freeIncome, the three groups as listed to users, donation, taxReduction,
// treatyReduction: the 22 amount columns of the salary CSV in their order.
const std::vector<AmountField>& allAmountFieldsInListOrder();

} // namespace qv
