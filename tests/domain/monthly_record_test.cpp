#include <gtest/gtest.h>

#include "domain/json_text.h"
#include "domain/monthly_record.h"

using namespace qv;

TEST(RecordTotals, DonationCountsIntoOtherDeductionsButNotIntoTheGroupSubtotal) {
    MonthlyRecord r;
    r.donation = 300;
    EXPECT_DOUBLE_EQ(recordTotals(r).otherDeduct, 300);
    r.other.lawyerFees = 200;
    EXPECT_DOUBLE_EQ(recordTotals(r).otherDeduct, 500);
    EXPECT_DOUBLE_EQ(sumOther(r), 200);
}

TEST(NormalizeMonthlyRecord, FlatShapePlacesTotalsInRepresentativeFields) {
    const auto r = normalizeMonthlyRecord(Json::parse(
        R"({"salary":12000,"socialDeduct":1500,"specialAddl":1000,"otherDeduct":200})"));
    MonthlyRecord expected;
    expected.salary = 12000;
    expected.social.housingFund = 1500;
    expected.specialAddl.childEducation = 1000;
    expected.donation = 200;
    EXPECT_EQ(r, expected);
}

TEST(NormalizeMonthlyRecord, OldDonationKeysInsideOtherAreFoldedIntoDonation) {
    const auto r = normalizeMonthlyRecord(Json::parse(
        R"({"social":{},"other":{"donation":50,"other":20,"lawyerFees":7},"donation":100})"));
    EXPECT_DOUBLE_EQ(r.donation, 170);
    EXPECT_DOUBLE_EQ(r.other.lawyerFees, 7);
    EXPECT_DOUBLE_EQ(sumOther(r), 7);
}

TEST(NormalizeMonthlyRecord, CurrentShapeIgnoresJunkAndReadsNumericTexts) {
    const auto r = normalizeMonthlyRecord(Json::parse(R"({
        "salary":"8000.5","freeIncome":"abc","social":{"pension":"800","medical":200},
        "specialAddl":{"housingRent":"1500","infantCare":2000,"unknown":5},
        "other":{"communication":null,"commercialHealth":100},
        "taxReduction":10,"treatyReduction":[1]})"));
    EXPECT_DOUBLE_EQ(r.salary, 8000.5);
    EXPECT_DOUBLE_EQ(r.freeIncome, 0);
    EXPECT_DOUBLE_EQ(r.social.pension, 0); // group members must be real numbers
    EXPECT_DOUBLE_EQ(r.social.medical, 200);
    EXPECT_DOUBLE_EQ(r.specialAddl.housingRent, 0);
    EXPECT_DOUBLE_EQ(r.specialAddl.infantCare, 2000);
    EXPECT_DOUBLE_EQ(r.other.commercialHealth, 100);
    EXPECT_DOUBLE_EQ(r.taxReduction, 10);
    EXPECT_DOUBLE_EQ(r.treatyReduction, 0);
}

TEST(NormalizeMonthlyRecord, NonObjectsGiveEmptyRecords) {
    for (const char* text : {"null", "[]", "42", "\"x\"", "true"})
        EXPECT_EQ(normalizeMonthlyRecord(Json::parse(text)), emptyMonthlyRecord()) << text;
    EXPECT_EQ(normalizeMonthlyRecord(nullptr), emptyMonthlyRecord());
}

TEST(ReadOptionalAmount, DistinguishesNotEnteredFromZero) {
    struct Case {
        const char* stored;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"-5", 0.0},
        {"null", std::nullopt},
        {"\"\"", std::nullopt},
        {"\"abc\"", std::nullopt},
        {"\"12.5\"", 12.5},
        {"0", 0.0},
        {"{}", std::nullopt},
        {"\"1e3\"", 1000.0},
        {"\"0x10\"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readOptionalAmount(Json::parse(c.stored)), c.expected) << c.stored;
    EXPECT_EQ(readOptionalAmount(nullptr), std::nullopt);
    const auto wrapped =
        normalizeMonthlyRecord(Json::parse(R"({"social":{},"payrollTaxWithheld":-5})"));
    EXPECT_EQ(wrapped.payrollTaxWithheld, 0.0);
}

TEST(CopyMonthlyRecord, NormalisesPayrollTaxAndIsIndependent) {
    MonthlyRecord r;
    r.payrollTaxWithheld = -3;
    EXPECT_EQ(copyMonthlyRecord(r).payrollTaxWithheld, 0.0);
    r.payrollTaxWithheld = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(copyMonthlyRecord(r).payrollTaxWithheld, std::nullopt);

    YearRecords year = emptyYear();
    ASSERT_EQ(year.size(), 12u);
    year[0].social.pension = 5;
    EXPECT_EQ(year[1].social.pension, 0);
}

TEST(HasMonthData, PayrollTaxAloneIsNoDataButAnyDeductionIs) {
    MonthlyRecord r;
    r.payrollTaxWithheld = 80;
    EXPECT_FALSE(hasMonthData(r));
    MonthlyRecord m;
    m.social.medical = 0.01;
    EXPECT_TRUE(hasMonthData(m));
    MonthlyRecord d;
    d.treatyReduction = 1;
    EXPECT_TRUE(hasMonthData(d));
    EXPECT_FALSE(hasMonthData(static_cast<const MonthlyRecord*>(nullptr)));
}

TEST(MonthlyRecordJson, EmptyRecordHasTheStoredFormExactlyAndRoundTrips) {
    EXPECT_EQ(
        dumpJson(monthlyRecordToJson(emptyMonthlyRecord())),
        R"({"salary":0,"freeIncome":0,"social":{"pension":0,"medical":0,"unemployment":0,"housingFund":0},"specialAddl":{"childEducation":0,"continuingEdu":0,"housingLoan":0,"housingRent":0,"elderlySupport":0,"infantCare":0,"personalPension":0},"other":{"enterpriseAnnuity":0,"commercialHealth":0,"deferredPension":0,"officialTransport":0,"communication":0,"lawyerFees":0},"donation":0,"taxReduction":0,"treatyReduction":0,"payrollTaxWithheld":null})");

    MonthlyRecord r;
    r.salary = 12345.67;
    r.social.unemployment = 0.1;
    r.specialAddl.personalPension = 1000;
    r.other.enterpriseAnnuity = 33.3;
    r.donation = 5;
    r.payrollTaxWithheld = 0;
    const std::string text = dumpJson(monthlyRecordToJson(r));
    EXPECT_NE(text.find(R"("salary":12345.67)"), std::string::npos);
    EXPECT_NE(text.find(R"("payrollTaxWithheld":0})"), std::string::npos);
    EXPECT_EQ(normalizeMonthlyRecord(Json::parse(text)), r);
}

TEST(AmountFields, ListOrderFollowsTheReturn) {
    const auto& f = allAmountFieldsInListOrder();
    ASSERT_EQ(f.size(), 24u);
    EXPECT_EQ(f[0].key, "salary");
    EXPECT_EQ(f[6].key, "childEducation");
    EXPECT_EQ(f[7].key, "housingLoan");
    EXPECT_EQ(f[10].key, "continuingEdu");
    EXPECT_EQ(f[13].label, "企业(职业)年金");
    EXPECT_EQ(f[19].label, "西藏附加减除费用");
    EXPECT_EQ(f[20].label, "其他");
    EXPECT_EQ(f[21].key, "donation");
    EXPECT_EQ(f[23].key, "treatyReduction");
    MonthlyRecord r;
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i].ref(r) = static_cast<double>(i + 1);
    for (std::size_t i = 0; i < f.size(); ++i)
        EXPECT_EQ(f[i].get(r), static_cast<double>(i + 1)) << f[i].key;
}
