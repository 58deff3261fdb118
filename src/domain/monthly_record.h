#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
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
    double tibetAdditionalDeduction = 0; // 西藏附加减除费用
    double otherDeduction = 0;           // 其他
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

// Describes every plain amount field of a record once. Every path that handles amounts walks
// this table, so none can forget a field: the stored form and its text (monthlyRecordToJson,
// normalizeMonthlyRecord, persistence/record_text.cpp), the group sums and totals below, the
// salary CSV and workbook columns, the column mapping, the import merge, the entry form and
// the store's edits and undo.
//
// To add a field, change this file only: a member in its group's struct above (or in
// MonthlyRecord for an amount of its own), then a QV_ADDED_AMOUNT_FIELD row after the last row
// of its group. A field of the social, special additional or other group is taxed as its
// group (专项扣除, 累计扣除, 其他扣除); a plain amount (Top) needs its own rule in the engine.
// tests/state/field_table_test.cpp then sends every row through every path.
enum class AmountGroup { Top, Social, SpecialAddl, Other };

// Original: in every stored record and every line of the salary CSV since the first
// version. Added: a later field. A record stores it only when it holds an amount, so records
// without it keep the bytes older versions wrote and read; the CSV writes its column after
// the original ones, so a file without it still reads as before.
enum class FieldOrigin { Original, Added };

struct AmountField {
    std::string_view key;   // field name in the record (and in its group) and in the CSV code
    std::string_view label; // Chinese label used by the interface and the CSV header
    AmountGroup group;
    double& (*ref)(MonthlyRecord&);
    double (*get)(const MonthlyRecord&);
    FieldOrigin origin = FieldOrigin::Original;
};

#define QV_FIELD_ACCESS(path)                                                                      \
    [](MonthlyRecord& r) -> double& { return path; }, [](const MonthlyRecord& r) { return path; }
#define QV_AMOUNT_FIELD(grp, path, keyText, labelText)                                             \
    AmountField {                                                                                  \
        keyText, labelText, AmountGroup::grp, QV_FIELD_ACCESS(path), FieldOrigin::Original         \
    }
#define QV_ADDED_AMOUNT_FIELD(grp, path, keyText, labelText)                                       \
    AmountField {                                                                                  \
        keyText, labelText, AmountGroup::grp, QV_FIELD_ACCESS(path), FieldOrigin::Added            \
    }

// Every amount field in the order listed to users: salary, freeIncome, the three groups
// (special additional deductions in the order of the return), donation, taxReduction,
// treatyReduction. The entry form and the salary CSV's amount columns follow this order.
inline constexpr std::array kAmountFields = {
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
    QV_ADDED_AMOUNT_FIELD(Other, r.other.tibetAdditionalDeduction, "tibetAdditionalDeduction",
                          "西藏附加减除费用"),
    QV_ADDED_AMOUNT_FIELD(Other, r.other.otherDeduction, "otherDeduction", "其他"),
    QV_AMOUNT_FIELD(Top, r.donation, "donation", "准予扣除的捐赠额"),
    QV_AMOUNT_FIELD(Top, r.taxReduction, "taxReduction", "减免税额"),
    QV_AMOUNT_FIELD(Top, r.treatyReduction, "treatyReduction", "协定减免"),
};
inline constexpr std::size_t kAmountFieldCount = kAmountFields.size();

#undef QV_ADDED_AMOUNT_FIELD
#undef QV_AMOUNT_FIELD
#undef QV_FIELD_ACCESS

// Position of the field with this key in kAmountFields; a key that names no field does not
// compile where a constant is needed.
constexpr std::size_t amountFieldPosition(std::string_view key) {
    for (std::size_t i = 0; i < kAmountFields.size(); ++i) {
        if (kAmountFields[i].key == key)
            return i;
    }
    throw "no amount field has this key";
}

// The stored form keeps the table's order but for these: `key` is stored right after
// `after`, within the same group. The record's own order of the special additional
// deductions is older than the return's, and stored texts keep it.
struct StoredOrderMove {
    std::string_view key;
    std::string_view after;
};
inline constexpr std::array kStoredOrderMoves = {
    StoredOrderMove{"continuingEdu", "childEducation"},
};

// The group a record stores its fields in ("social", …); empty for the plain amounts.
constexpr std::string_view amountGroupKey(AmountGroup group) {
    switch (group) {
    case AmountGroup::Social:
        return "social";
    case AmountGroup::SpecialAddl:
        return "specialAddl";
    case AmountGroup::Other:
        return "other";
    case AmountGroup::Top:
        break;
    }
    return {};
}

namespace detail {
constexpr std::array<std::size_t, kAmountFieldCount> storedFieldOrder() {
    std::array<std::size_t, kAmountFieldCount> order{};
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto positionIn = [&order](std::size_t field) {
        std::size_t p = 0;
        while (order[p] != field)
            ++p;
        return p;
    };
    for (const StoredOrderMove& move : kStoredOrderMoves) {
        const std::size_t moved = amountFieldPosition(move.key);
        const std::size_t after = amountFieldPosition(move.after);
        if (moved == after || kAmountFields[moved].group != kAmountFields[after].group)
            throw "a field is stored only among the fields of its own group";
        for (std::size_t p = positionIn(moved); p + 1 < order.size(); ++p)
            order[p] = order[p + 1];
        const std::size_t to = positionIn(after) + 1;
        for (std::size_t p = order.size() - 1; p > to; --p)
            order[p] = order[p - 1];
        order[to] = moved;
    }
    return order;
}
} // namespace detail

// Positions in kAmountFields in the order of the stored form's keys.
inline constexpr std::array<std::size_t, kAmountFieldCount> kStoredFieldOrder =
    detail::storedFieldOrder();

// The stored form opens each group with an original field (an added one may be left out),
// and a group's keys stand together.
static_assert([] {
    for (std::size_t p = 0; p < kStoredFieldOrder.size(); ++p) {
        const AmountField& f = kAmountFields[kStoredFieldOrder[p]];
        const bool opens = p == 0 || kAmountFields[kStoredFieldOrder[p - 1]].group != f.group;
        if (opens && f.origin != FieldOrigin::Original)
            return false;
        if (opens && f.group != AmountGroup::Top) {
            for (std::size_t q = 0; q < p; ++q) {
                if (kAmountFields[kStoredFieldOrder[q]].group == f.group)
                    return false;
            }
        }
    }
    return true;
}());

namespace detail {
template <AmountGroup G, std::size_t P> inline void addStored(double& sum, const MonthlyRecord& r) {
    constexpr const AmountField& field = kAmountFields[kStoredFieldOrder[P]];
    if constexpr (field.group == G)
        sum += field.get(r);
}
template <AmountGroup G, std::size_t... P>
inline double sumStored(const MonthlyRecord& r, std::index_sequence<P...>) {
    double sum = 0;
    (addStored<G, P>(sum, r), ...);
    return sum;
}
} // namespace detail

// A group's fields added up in stored order, the order the engine has always used, so no
// total moves by a rounding. Inline: the engine sums every group of every month it computes.
template <AmountGroup G> inline double sumGroup(const MonthlyRecord& r) {
    return detail::sumStored<G>(r, std::make_index_sequence<kAmountFieldCount>{});
}
inline double sumSocial(const MonthlyRecord& r) {
    return sumGroup<AmountGroup::Social>(r);
}
inline double sumSpecialAddl(const MonthlyRecord& r) {
    return sumGroup<AmountGroup::SpecialAddl>(r);
}
inline double sumOther(const MonthlyRecord& r) {
    return sumGroup<AmountGroup::Other>(r);
}
RecordTotals recordTotals(const MonthlyRecord& r);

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
