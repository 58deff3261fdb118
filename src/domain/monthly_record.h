#pragma once

#include <array>
#include <optional>
#include <span>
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
// paidAfterLeaving: the clerk's mark on a month after the leave month that holds a payment
// made after the employee left (离职后补发). The duty to withhold follows the payment, so
// such a month is taxed with the year; other months after leaving count as empty.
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
    bool paidAfterLeaving = false;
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

// The stored form: keys in field order, groups nested, payrollTaxWithheld number or null,
// then "paidAfterLeaving": true only for a marked month, so that unmarked records keep the
// form older versions write and read (they pass over the key).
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

#define QV_AMOUNT_FIELD(grp, path, keyText, labelText)                                             \
    AmountField {                                                                                  \
        keyText, labelText, AmountGroup::grp, [](MonthlyRecord& r) -> double& { return path; },    \
            [](const MonthlyRecord& r) { return path; }                                            \
    }

// Every amount field in the order listed to users: salary, freeIncome, the three groups
// (special additional deductions in the order of the return), donation, taxReduction,
// treatyReduction. The salary CSV's amount columns and the entry form follow this order;
// to add or move a field, change this table.
inline constexpr std::size_t kAmountFieldCount = 22;
inline constexpr std::array<AmountField, kAmountFieldCount> kAmountFields = {
    QV_AMOUNT_FIELD(Top, r.salary, "salary", "本期收入"),
    QV_AMOUNT_FIELD(Top, r.freeIncome, "freeIncome", "本期免税收入"),
    QV_AMOUNT_FIELD(Social, r.social.pension, "pension", "基本养老保险费"),
    QV_AMOUNT_FIELD(Social, r.social.medical, "medical", "基本医疗保险费"),
    QV_AMOUNT_FIELD(Social, r.social.unemployment, "unemployment", "失业保险费"),
    QV_AMOUNT_FIELD(Social, r.social.housingFund, "housingFund", "住房公积金"),
    QV_AMOUNT_FIELD(SpecialAddl, r.specialAddl.childEducation, "childEducation", "子女教育"),
    QV_AMOUNT_FIELD(SpecialAddl, r.specialAddl.housingLoan, "housingLoan", "住房贷款利息"),
    QV_AMOUNT_FIELD(SpecialAddl, r.specialAddl.housingRent, "housingRent", "住房租金"),
    QV_AMOUNT_FIELD(SpecialAddl, r.specialAddl.elderlySupport, "elderlySupport", "赡养老人"),
    QV_AMOUNT_FIELD(SpecialAddl, r.specialAddl.continuingEdu, "continuingEdu", "继续教育"),
    QV_AMOUNT_FIELD(SpecialAddl, r.specialAddl.infantCare, "infantCare", "3岁以下婴幼儿照护"),
    QV_AMOUNT_FIELD(SpecialAddl, r.specialAddl.personalPension, "personalPension", "个人养老金"),
    QV_AMOUNT_FIELD(Other, r.other.enterpriseAnnuity, "enterpriseAnnuity", "企业(职业)年金"),
    QV_AMOUNT_FIELD(Other, r.other.commercialHealth, "commercialHealth", "商业健康保险"),
    QV_AMOUNT_FIELD(Other, r.other.deferredPension, "deferredPension", "税延养老保险"),
    QV_AMOUNT_FIELD(Other, r.other.officialTransport, "officialTransport", "公务交通费用"),
    QV_AMOUNT_FIELD(Other, r.other.communication, "communication", "通讯费用"),
    QV_AMOUNT_FIELD(Other, r.other.lawyerFees, "lawyerFees", "律师办案费用"),
    QV_AMOUNT_FIELD(Top, r.donation, "donation", "准予扣除的捐赠额"),
    QV_AMOUNT_FIELD(Top, r.taxReduction, "taxReduction", "减免税额"),
    QV_AMOUNT_FIELD(Top, r.treatyReduction, "treatyReduction", "协定减免"),
};

#undef QV_AMOUNT_FIELD

// The sections of the entry form: the runs of consecutive fields of one group, so income
// (salary, freeIncome), social, special additional, other, and donation with the two
// reductions. Fields [first, end) of kAmountFields.
struct AmountSection {
    std::size_t first = 0;
    std::size_t end = 0;
    AmountGroup group = AmountGroup::Top;
};
inline constexpr std::size_t kAmountSectionCount = 5;

namespace detail {
constexpr std::array<AmountSection, kAmountSectionCount>
amountSectionsOf(const std::array<AmountField, kAmountFieldCount>& fields) {
    std::array<AmountSection, kAmountSectionCount> sections{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i == 0 || fields[i].group != fields[i - 1].group) {
            if (n == kAmountSectionCount)
                throw "more runs of one group than the entry form has sections";
            sections[n++] = {i, i, fields[i].group};
        }
        sections[n - 1].end = i + 1;
    }
    if (n != kAmountSectionCount)
        throw "fewer runs of one group than the entry form has sections";
    return sections;
}
} // namespace detail

inline constexpr std::array<AmountSection, kAmountSectionCount> kAmountSections =
    detail::amountSectionsOf(kAmountFields);

// Each group's fields stand together, and the plain amounts make the first and last section.
static_assert(kAmountSections.front().first == 0 &&
              kAmountSections.back().end == kAmountFieldCount);
static_assert(kAmountSections[0].group == AmountGroup::Top &&
              kAmountSections[1].group == AmountGroup::Social &&
              kAmountSections[2].group == AmountGroup::SpecialAddl &&
              kAmountSections[3].group == AmountGroup::Other &&
              kAmountSections[4].group == AmountGroup::Top);

// The fields of one group, in table order.
constexpr std::span<const AmountField> amountFieldsOf(AmountGroup group) {
    for (const AmountSection& s : kAmountSections) {
        if (s.group == group && group != AmountGroup::Top)
            return std::span<const AmountField>(kAmountFields).subspan(s.first, s.end - s.first);
    }
    return {};
}

// The same lists as vectors, for code written against them before the table.
const std::vector<AmountField>& socialFields();
const std::vector<AmountField>& specialAddlFields(); // return order
const std::vector<AmountField>& otherFields();
const std::vector<AmountField>& allAmountFieldsInListOrder();

} // namespace qv
