#include "domain/deduction_standards.h"

#include <array>

namespace qv {

namespace {

constexpr Fen yuan(std::int64_t v) {
    return v * 100;
}

// From 2019 the special additional deductions (国发〔2018〕41号); 2022 adds the infant care
// of children under three (国发〔2022〕8号) and the personal pension (财政部 税务总局公告2022年
// 第34号); 2023 raises child education, infant care and elderly support (国发〔2023〕13号).
// Commercial health insurance (2400 a year) and tax-deferred pension insurance (1000 a
// month) stand unchanged over these years.
constexpr std::array<DeductionStandards, 3> kStandards{{
    {2019, yuan(1000), 0, yuan(2000), yuan(1000), yuan(1500), yuan(400), yuan(3600), 0, yuan(2400),
     yuan(1000)},
    {2022, yuan(1000), yuan(1000), yuan(2000), yuan(1000), yuan(1500), yuan(400), yuan(3600),
     yuan(12000), yuan(2400), yuan(1000)},
    {2023, yuan(2000), yuan(2000), yuan(3000), yuan(1000), yuan(1500), yuan(400), yuan(3600),
     yuan(12000), yuan(2400), yuan(1000)},
}};

std::string whole(Fen fen) {
    return std::to_string(fen / 100);
}

const AmountField& fieldOf(std::string_view key) {
    for (const AmountField& f : kAmountFields)
        if (f.key == key)
            return f;
    return kAmountFields.front();
}

class Collector {
public:
    Collector(std::vector<DeductionWarning>& out) : m_out(out) {}
    void add(std::string_view key, int month, Fen value, std::string_view what,
             const std::string& standard) {
        const AmountField& f = fieldOf(key);
        m_out.push_back({f.key, f.label, month, fromFen(value),
                         std::to_string(month) + "月" + std::string(f.label) + std::string(what) +
                             " " + formatAmount(fromFen(value)) + " 元" + standard});
    }

private:
    std::vector<DeductionWarning>& m_out;
};

// A per-child amount: parents split it in halves, so anything else is not a whole number
// of halves. A year without the deduction allows none.
void checkPerChild(Collector& c, std::string_view key, int month, int taxYear, Fen value,
                   Fen perChild) {
    if (value <= 0)
        return;
    if (perChild == 0) {
        c.add(key, month, value, "", "，" + std::to_string(taxYear) + " 年尚无此项扣除");
        return;
    }
    if (value % (perChild / 2) != 0)
        c.add(key, month, value, "",
              "不合标准：每名子女每月 " + whole(perChild) + " 元，父母分别扣除时各 " +
                  whole(perChild / 2) + " 元");
}

void checkMonthlyMax(Collector& c, std::string_view key, int month, Fen value, Fen max,
                     std::string_view wording) {
    if (value > max)
        c.add(key, month, value, "",
              "超过标准：" + std::string(wording) + " " + whole(max) + " 元");
}

} // namespace

std::uint16_t countedMonthsOf(const Schedule& schedule) {
    std::uint16_t mask = 0;
    for (const MonthResult& r : schedule)
        if (r.counted && r.month >= 1 && r.month <= kMonthsPerYear)
            mask = static_cast<std::uint16_t>(mask | (1u << (r.month - 1)));
    return mask;
}

const DeductionStandards& deductionStandardsFor(int taxYear) {
    const DeductionStandards* found = &kStandards.front();
    for (const DeductionStandards& row : kStandards)
        if (row.fromYear <= taxYear)
            found = &row;
    return *found;
}

std::vector<DeductionWarning> deductionWarnings(int taxYear, std::span<const MonthlyRecord> months,
                                                std::uint16_t countedMonths) {
    std::vector<DeductionWarning> out;
    if (months.size() != static_cast<std::size_t>(kMonthsPerYear))
        return out;
    const DeductionStandards& s = deductionStandardsFor(taxYear);
    Collector c(out);
    Fen pensionTotal = 0;
    Fen healthTotal = 0;
    bool pensionWarned = false;
    bool healthWarned = false;
    bool certificateMonthSeen = false;
    for (int m = 1; m <= kMonthsPerYear; ++m) {
        if ((countedMonths & (1u << (m - 1))) == 0)
            continue;
        const MonthlyRecord& r = months[static_cast<std::size_t>(m - 1)];
        const SpecialAddlGroup& sp = r.specialAddl;

        checkPerChild(c, "childEducation", m, taxYear, toFen(sp.childEducation),
                      s.childEducationPerChild);

        const Fen loan = toFen(sp.housingLoan);
        const Fen rent = toFen(sp.housingRent);
        checkMonthlyMax(c, "housingLoan", m, loan, s.housingLoanMax, "每月");
        checkMonthlyMax(c, "housingRent", m, rent, s.housingRentMax, "每月最多");
        if (loan > 0 && rent > 0)
            c.add("housingRent", m, rent, "",
                  "与住房贷款利息 " + formatAmount(fromFen(loan)) + " 元同月扣除：两项只能选其一");

        checkMonthlyMax(c, "elderlySupport", m, toFen(sp.elderlySupport), s.elderlySupportMax,
                        "每月最多");

        // 400 a month for a degree course; the year a vocational certificate is obtained adds
        // 3600 once, so one month of the year may hold up to both together.
        const Fen edu = toFen(sp.continuingEdu);
        if (edu > s.continuingEduMonthly) {
            const bool asCertificateMonth =
                !certificateMonthSeen && edu <= s.continuingEduMonthly + s.continuingEduCertificate;
            certificateMonthSeen = true;
            if (!asCertificateMonth)
                c.add("continuingEdu", m, edu, "",
                      "超过标准：每月 " + whole(s.continuingEduMonthly) +
                          " 元，取得证书当年另可一次扣除 " + whole(s.continuingEduCertificate) +
                          " 元");
        }

        checkPerChild(c, "infantCare", m, taxYear, toFen(sp.infantCare), s.infantCarePerChild);

        // Yearly limits: the month the running total first passes the limit is named once.
        pensionTotal += toFen(sp.personalPension);
        if (!pensionWarned && pensionTotal > s.personalPensionYear) {
            pensionWarned = true;
            c.add("personalPension", m, pensionTotal, "累计",
                  s.personalPensionYear == 0
                      ? "，" + std::to_string(taxYear) + " 年尚无此项扣除"
                      : "超过标准：每年最多 " + whole(s.personalPensionYear) + " 元");
        }
        healthTotal += toFen(r.other.commercialHealth);
        if (!healthWarned && healthTotal > s.commercialHealthYear) {
            healthWarned = true;
            c.add("commercialHealth", m, healthTotal, "累计",
                  "超过标准：每年最多 " + whole(s.commercialHealthYear) + " 元");
        }
        checkMonthlyMax(c, "deferredPension", m, toFen(r.other.deferredPension),
                        s.deferredPensionMonthly, "每月最多");
    }
    return out;
}

} // namespace qv
