/*
 * Exercises the checks on an employee's identity data: reading a resident ID number, masking a
 * document number, cleaning a whole identity record and finding duplicates within one unit. The
 * number and record checks return a fault text together with the cleaned or derived values, and an
 * empty fault means accepted. Messages are compared in full, so a change of wording in the domain
 * code has to be repeated here.
 */
#include "domain/employee_identity.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

TEST(ResidentId, CheckedAsTheNationalStandardDefinesIt) {
    // A refused number yields no partial result: number, gender and birthDate stay empty whenever
    // fault is set.
    struct Case {
        std::string given;
        std::string fault; // empty: accepted
        std::string number;
        std::string gender;
        std::string birthDate;
    };
    // Gender follows the parity of the 17th digit: 2 gives 女, 1 gives 男. For the first number the
    // weighted sum of the 17 digits is 167, and 167 mod 11 = 2 stands for X, so the endings 1 and
    // 0 fail. Date faults come before the check digit: 110101199002300011 has a wrong last digit
    // too (140 mod 11 = 8 calls for 4), yet 30 February is what gets reported.
    const Case cases[] = {
        {"11010519491231002X", "", "11010519491231002X", "女", "1949-12-31"},
        {"11010519491231002x", "", "11010519491231002X", "女", "1949-12-31"},        // lower-case x
        {" 310101200002290015\u3000", "", "310101200002290015", "男", "2000-02-29"}, // leap day
        {"３１０１０１２００００２２９００１５", "", "310101200002290015", "男", "2000-02-29"},
        {"110101198001010010", "", "110101198001010010", "男", "1980-01-01"},
        {"320102198506150049", "", "320102198506150049", "女", "1985-06-15"},
        {"110105194912310021", "证件号码校验位不符（第 18 位），请逐位核对号码", "", "", ""},
        {"110105194912310020", "证件号码校验位不符（第 18 位），请逐位核对号码", "", "", ""},
        {"110105194912300021", "证件号码校验位不符（第 18 位），请逐位核对号码", "", "",
         ""}, // a slip earlier
        {"110101199002300011", "证件号码第 13–14 位的出生日 30 在 1990 年 2 月不存在", "", "", ""},
        {"110101190002290011", "证件号码第 13–14 位的出生日 29 在 1900 年 2 月不存在", "", "", ""},
        {"110101199013010011", "证件号码第 11–12 位的出生月份 13 不存在", "", "", ""},
        {"110101199000010011", "证件号码第 11–12 位的出生月份 00 不存在", "", "", ""},
        {"110101189001010011", "证件号码第 7–10 位的出生年份 1890 不对", "", "", ""},
        {"11010A199001010011", "证件号码第 6 位应为数字", "", "", ""},
        {"1101011990010100Y1", "证件号码第 17 位应为数字", "", "", ""},
        {"11010119900101001Y", "证件号码第 18 位应为数字或 X", "", "", ""},
        {"110101一99001010011", "证件号码第 7 位应为数字", "", "",
         ""}, // one position per character
        {"110105491231002", "这是 15 位的旧居民身份证号码，扣缴客户端只认 18 位号码，请填写新号码",
         "", "", ""},
        {"11010519491231002", "居民身份证号码应为 18 位，这里是 17 位", "", "", ""},
        {"11010519491231002X1", "居民身份证号码应为 18 位，这里是 19 位", "", "", ""},
        {"", "证件号码为空", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const ResidentIdCheck checked = checkResidentId(c.given);
        EXPECT_EQ(checked.fault, c.fault);
        EXPECT_EQ(checked.number, c.number);
        EXPECT_EQ(checked.gender, c.gender);
        EXPECT_EQ(checked.birthDate, c.birthDate);
    }
}

TEST(ResidentId, MaskedShowsOnlyTheEnds) {
    EXPECT_EQ(maskedDocumentNumber("110101198001011234"), "1101**********1234");
    // The visible ends shrink with the length: four characters at 18, two at 9, one at 4, none at
    // 2. The stars keep the original length.
    EXPECT_EQ(maskedDocumentNumber("E12345678"), "E1*****78");
    EXPECT_EQ(maskedDocumentNumber("AB12"), "A**2");
    EXPECT_EQ(maskedDocumentNumber("AB"), "**");
    EXPECT_EQ(maskedDocumentNumber(""), "");
}

TEST(EmployeeIdentityCheck, CleansDerivesAndRefuses) {
    EmployeeIdentity entered;
    entered.employeeNumber = "  A001 ";
    entered.documentNumber = "11010519491231002x";
    entered.gender = "男";            // the number says otherwise and wins
    entered.birthDate = "2000-01-01"; // likewise
    entered.documentType = "";
    entered.employmentType = "";
    IdentityCheck checked = checkIdentity(entered);
    EXPECT_EQ(checked.fault, "");
    EXPECT_EQ(checked.identity.employeeNumber, "A001");
    EXPECT_EQ(checked.identity.documentType, "居民身份证");
    EXPECT_EQ(checked.identity.documentNumber, "11010519491231002X");
    EXPECT_EQ(checked.identity.gender, "女");
    EXPECT_EQ(checked.identity.birthDate, "1949-12-31");
    EXPECT_EQ(checked.identity.employmentType, "雇员");

    // Other documents: gender and date of birth as entered, the date in the stored form.
    EmployeeIdentity passport;
    passport.documentType = "外国护照";
    // Lower-case letters are raised for a passport too, not just the x of a resident ID.
    passport.documentNumber = "e1234567";
    passport.nationality = "美国";
    passport.gender = "男";
    passport.birthDate = "1962年3月7日";
    checked = checkIdentity(passport);
    EXPECT_EQ(checked.fault, "");
    EXPECT_EQ(checked.identity.documentNumber, "E1234567");
    EXPECT_EQ(checked.identity.birthDate, "1962-03-07");

    // An untouched record passes and stays default: an empty document number is accepted here,
    // although checkResidentId reports it as a fault.
    EXPECT_TRUE(isDefaultIdentity(checkIdentity(EmployeeIdentity{}).identity));
    EXPECT_EQ(checkIdentity(EmployeeIdentity{}).fault, "");

    struct Refusal {
        EmployeeIdentity identity;
        std::string fault;
    };
    // Applies the change to a default identity, so a refusal can come only from the fields it
    // sets. The change has to take the record by reference, or its edits would not reach the
    // returned identity.
    auto with = [](auto change) {
        EmployeeIdentity id;
        change(id);
        return id;
    };
    const Refusal refusals[] = {
        {with([](auto& i) { i.documentNumber = "110105194912310021"; }),
         "证件号码校验位不符（第 18 位），请逐位核对号码"},
        {with([](auto& i) { i.documentType = "身份证"; }),
         "证件类型“身份证”不在扣缴客户端的证件类型中"},
        {with([](auto& i) { i.employmentType = "临时工"; }),
         "任职受雇从业类型“临时工”不在扣缴客户端的类型中"},
        {with([](auto& i) {
             i.documentType = "中国护照";
             // A passport keeps the entered date, whereas a resident ID number would replace it,
             // so the document type is changed as well.
             i.birthDate = "1990-02-30";
         }),
         "出生日期“1990-02-30”不是有效日期"},
        {with([](auto& i) {
             i.documentType = "中国护照";
             i.gender = "M";
         }),
         "性别应为“男”或“女”"},
        {with([](auto& i) { i.mobile = "138 0000 abcd"; }),
         "手机号码只能含数字、+、- 和空格，最多 20 位"},
        {with([](auto& i) { i.employeeNumber = "A\n1"; }),
         "工号最多 30 个字符，且不能含换行等控制字符"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.fault);
        EXPECT_EQ(checkIdentity(r.identity).fault, r.fault);
    }
}

TEST(EmployeeIdentityCheck, TwoEmployeesOfAUnitNeverShareANumberOrAStaffNumber) {
    EmployeeIdentity zhang;
    zhang.employeeNumber = "A001";
    zhang.documentNumber = "11010519491231002X";
    EmployeeIdentity li;
    li.employeeNumber = "A002";
    // The roster holds pointers, so zhang and li must outlive it.
    const std::vector<RosterIdentity> others{{"张三", &zhang}, {"李四", &li}};

    EmployeeIdentity candidate;
    // The candidate is cleaned before comparing: the lower-case x still matches, as does A002 with
    // its leading space below.
    candidate.documentNumber = "11010519491231002x";
    EXPECT_EQ(identityClash(candidate, others),
              "证件号码 1101**********002X 已是张三的证件号码，同一单位的两名员工不能共用");
    // Cleared so that the staff number is the only possible clash.
    candidate.documentNumber.clear();
    candidate.employeeNumber = " A002";
    EXPECT_EQ(identityClash(candidate, others),
              "工号 A002 已是李四的工号，同一单位的两名员工不能共用");
    candidate.employeeNumber = "A003";
    candidate.documentNumber = "110101198001010010";
    EXPECT_EQ(identityClash(candidate, others), "");
    // Empty numbers are no identity and never clash.
    EXPECT_EQ(identityClash(EmployeeIdentity{},
                            std::vector<RosterIdentity>{{"王五", &li}, {"赵六", &li}}),
              "");
}

} // namespace
} // namespace qv
