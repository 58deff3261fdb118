#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "domain/bonus.h"
#include "domain/cancellation.h"
#include "domain/engine.h"
#include "domain/non_wage_income.h"
#include "domain/payees.h"
#include "domain/schedule_cache.h"
#include "domain/workspace.h"
#include "exchange/xls_writer.h"

namespace qv {

// The import templates of the natural-person withholding client (扣缴端), filled from one
// month of a unit's year: the wage sheet (正常工资薪金所得), the annual one-off bonus sheet,
// the person sheet (人员信息采集), and the sheets of the payments to people off the payroll
// (劳务报酬所得, 稿酬所得, 特许权使用费所得). The client computes the tax itself from these
// figures, so they are the very inputs of this program's own schedule.
enum class DeclarationTemplate { Wage, Bonus, Person, Labour, Authorship, Royalty };
inline constexpr std::array kDeclarationTemplates = {
    DeclarationTemplate::Wage,   DeclarationTemplate::Bonus,      DeclarationTemplate::Person,
    DeclarationTemplate::Labour, DeclarationTemplate::Authorship, DeclarationTemplate::Royalty};

// The template of a category of payments, and the other way round (none for the wage ones).
DeclarationTemplate declarationTemplateOf(NonWageCategory category);
std::optional<NonWageCategory> nonWageCategoryOf(DeclarationTemplate sheet);

// What fills a column. Amounts name the record field whose label they carry.
enum class DeclarationFill {
    EmployeeNumber,
    Name,
    DocumentType,
    DocumentNumber,
    MonthAmount,      // the month's own amount of the field
    YearToDateAmount, // the field summed over the employed months up to the month
    BonusAmount,      // the part of the bonus taxed on its own
    Nationality,
    Gender,
    BirthDate,
    EmploymentType,
    FirstTimeSituation, // 入职年度就业情形
    Mobile,
    HireDate,
    LeaveDate,
    PaidAfterLeaving,       // 是否离职后补发工资
    PaidAfterLeavingMonths, // 实际补发工资的月份
    // A payment to a payee, combined as the tax combines it (one project in one month):
    IncomeItem, // 所得项目: 一般劳务报酬所得, or the interns' 其他连续劳务报酬
    PaymentIncome,     // 收入
    PaymentFreeIncome, // 免税收入
    PaymentDonation,   // 准予扣除的捐赠额
    PaymentReduction,  // 减免税额
    PaymentNote,       // 备注
    PaymentExpenses,   // 减除费用 (800 or 20 %), for the clerk's check
    PaymentWithheld,   // 应扣缴税额, for the clerk's check
    Blank,             // the client's column the program has nothing for
};

struct DeclarationColumn {
    DeclarationTemplate sheet;
    std::string_view header; // exactly as the client's template writes it
    DeclarationFill fill;
    std::string_view fieldLabel = {}; // the record field's label, for amounts
};

// Every column of the three templates, in the client's order: a changed template is an
// edit here. The amount columns name their record field by its label, so a field the
// record gains (西藏附加减除费用, 其他) fills its column as soon as the table has it.
inline constexpr std::array kDeclarationColumns = {
    // 正常工资薪金所得
    DeclarationColumn{DeclarationTemplate::Wage, "工号", DeclarationFill::EmployeeNumber},
    DeclarationColumn{DeclarationTemplate::Wage, "*姓名", DeclarationFill::Name},
    DeclarationColumn{DeclarationTemplate::Wage, "*证件类型", DeclarationFill::DocumentType},
    DeclarationColumn{DeclarationTemplate::Wage, "*证件号码", DeclarationFill::DocumentNumber},
    DeclarationColumn{DeclarationTemplate::Wage, "本期收入", DeclarationFill::MonthAmount,
                      "本期收入"},
    DeclarationColumn{DeclarationTemplate::Wage, "本期免税收入", DeclarationFill::MonthAmount,
                      "本期免税收入"},
    DeclarationColumn{DeclarationTemplate::Wage, "基本养老保险费", DeclarationFill::MonthAmount,
                      "基本养老保险费"},
    DeclarationColumn{DeclarationTemplate::Wage, "基本医疗保险费", DeclarationFill::MonthAmount,
                      "基本医疗保险费"},
    DeclarationColumn{DeclarationTemplate::Wage, "失业保险费", DeclarationFill::MonthAmount,
                      "失业保险费"},
    DeclarationColumn{DeclarationTemplate::Wage, "住房公积金", DeclarationFill::MonthAmount,
                      "住房公积金"},
    DeclarationColumn{DeclarationTemplate::Wage, "累计子女教育", DeclarationFill::YearToDateAmount,
                      "子女教育"},
    DeclarationColumn{DeclarationTemplate::Wage, "累计继续教育", DeclarationFill::YearToDateAmount,
                      "继续教育"},
    DeclarationColumn{DeclarationTemplate::Wage, "累计住房贷款利息",
                      DeclarationFill::YearToDateAmount, "住房贷款利息"},
    DeclarationColumn{DeclarationTemplate::Wage, "累计住房租金", DeclarationFill::YearToDateAmount,
                      "住房租金"},
    DeclarationColumn{DeclarationTemplate::Wage, "累计赡养老人", DeclarationFill::YearToDateAmount,
                      "赡养老人"},
    DeclarationColumn{DeclarationTemplate::Wage, "累计3岁以下婴幼儿照护",
                      DeclarationFill::YearToDateAmount, "3岁以下婴幼儿照护"},
    DeclarationColumn{DeclarationTemplate::Wage, "累计个人养老金",
                      DeclarationFill::YearToDateAmount, "个人养老金"},
    DeclarationColumn{DeclarationTemplate::Wage, "企业(职业)年金", DeclarationFill::MonthAmount,
                      "企业(职业)年金"},
    DeclarationColumn{DeclarationTemplate::Wage, "商业健康保险", DeclarationFill::MonthAmount,
                      "商业健康保险"},
    DeclarationColumn{DeclarationTemplate::Wage, "税延养老保险", DeclarationFill::MonthAmount,
                      "税延养老保险"},
    DeclarationColumn{DeclarationTemplate::Wage, "公务交通费用", DeclarationFill::MonthAmount,
                      "公务交通费用"},
    DeclarationColumn{DeclarationTemplate::Wage, "通讯费用", DeclarationFill::MonthAmount,
                      "通讯费用"},
    DeclarationColumn{DeclarationTemplate::Wage, "律师办案费用", DeclarationFill::MonthAmount,
                      "律师办案费用"},
    DeclarationColumn{DeclarationTemplate::Wage, "西藏附加减除费用", DeclarationFill::MonthAmount,
                      "西藏附加减除费用"},
    DeclarationColumn{DeclarationTemplate::Wage, "其他", DeclarationFill::MonthAmount, "其他"},
    DeclarationColumn{DeclarationTemplate::Wage, "准予扣除的捐赠额", DeclarationFill::MonthAmount,
                      "准予扣除的捐赠额"},
    DeclarationColumn{DeclarationTemplate::Wage, "减免税额", DeclarationFill::MonthAmount,
                      "减免税额"},
    DeclarationColumn{DeclarationTemplate::Wage, "协定减免", DeclarationFill::MonthAmount,
                      "协定减免"},
    DeclarationColumn{DeclarationTemplate::Wage, "备注", DeclarationFill::Blank},
    // 全年一次性奖金收入
    DeclarationColumn{DeclarationTemplate::Bonus, "工号", DeclarationFill::EmployeeNumber},
    DeclarationColumn{DeclarationTemplate::Bonus, "*姓名", DeclarationFill::Name},
    DeclarationColumn{DeclarationTemplate::Bonus, "*证件类型", DeclarationFill::DocumentType},
    DeclarationColumn{DeclarationTemplate::Bonus, "*证件号码", DeclarationFill::DocumentNumber},
    DeclarationColumn{DeclarationTemplate::Bonus, "*全年一次性奖金额",
                      DeclarationFill::BonusAmount},
    DeclarationColumn{DeclarationTemplate::Bonus, "免税收入", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Bonus, "其他", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Bonus, "准予扣除的捐赠额", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Bonus, "减免税额", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Bonus, "协定减免", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Bonus, "备注", DeclarationFill::Blank},
    // 人员信息采集
    DeclarationColumn{DeclarationTemplate::Person, "工号", DeclarationFill::EmployeeNumber},
    DeclarationColumn{DeclarationTemplate::Person, "*姓名", DeclarationFill::Name},
    DeclarationColumn{DeclarationTemplate::Person, "*证件类型", DeclarationFill::DocumentType},
    DeclarationColumn{DeclarationTemplate::Person, "*证件号码", DeclarationFill::DocumentNumber},
    DeclarationColumn{DeclarationTemplate::Person, "*国籍(地区)", DeclarationFill::Nationality},
    DeclarationColumn{DeclarationTemplate::Person, "*性别", DeclarationFill::Gender},
    DeclarationColumn{DeclarationTemplate::Person, "*出生日期", DeclarationFill::BirthDate},
    DeclarationColumn{DeclarationTemplate::Person, "是否高级专家", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "*任职受雇从业类型",
                      DeclarationFill::EmploymentType},
    DeclarationColumn{DeclarationTemplate::Person, "其他情况说明", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "入职年度就业情形",
                      DeclarationFill::FirstTimeSituation},
    DeclarationColumn{DeclarationTemplate::Person, "手机号码", DeclarationFill::Mobile},
    DeclarationColumn{DeclarationTemplate::Person, "任职受雇从业日期", DeclarationFill::HireDate},
    DeclarationColumn{DeclarationTemplate::Person, "离职日期", DeclarationFill::LeaveDate},
    DeclarationColumn{DeclarationTemplate::Person, "是否离职后补发工资",
                      DeclarationFill::PaidAfterLeaving},
    DeclarationColumn{DeclarationTemplate::Person, "实际补发工资的月份",
                      DeclarationFill::PaidAfterLeavingMonths},
    DeclarationColumn{DeclarationTemplate::Person, "是否残疾", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "是否烈属", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "是否孤老", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "残疾证件类型", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "残疾证号", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "烈属证号", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "是否扣除减除费用", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "个人投资额", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "个人投资比例(%)", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "备注", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "中文名", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "涉税事由", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "出生国家(地区)", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "首次入境时间", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "预计离境时间", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "其他证件类型", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "其他证件号码", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "户籍所在地（省）", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "户籍所在地（市）", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "户籍所在地（区县）", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "户籍所在地（详细地址）",
                      DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "经常居住地（省）", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "经常居住地（市）", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "经常居住地（区县）", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "经常居住地（详细地址）",
                      DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "联系地址（省）", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "联系地址（市）", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "联系地址（区县）", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "联系地址（详细地址）", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "电子邮箱", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "学历", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "开户银行", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "银行账号", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "开户行省份", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Person, "职务", DeclarationFill::Blank},
    // 劳务报酬所得. The client's columns up to 备注; 减除费用 and 应扣缴税额 after it are this
    // program's figures for the clerk to compare with what the client computes.
    DeclarationColumn{DeclarationTemplate::Labour, "工号", DeclarationFill::EmployeeNumber},
    DeclarationColumn{DeclarationTemplate::Labour, "*姓名", DeclarationFill::Name},
    DeclarationColumn{DeclarationTemplate::Labour, "*证件类型", DeclarationFill::DocumentType},
    DeclarationColumn{DeclarationTemplate::Labour, "*证件号码", DeclarationFill::DocumentNumber},
    DeclarationColumn{DeclarationTemplate::Labour, "*所得项目", DeclarationFill::IncomeItem},
    DeclarationColumn{DeclarationTemplate::Labour, "*本期收入", DeclarationFill::PaymentIncome},
    DeclarationColumn{DeclarationTemplate::Labour, "本期免税收入",
                      DeclarationFill::PaymentFreeIncome},
    DeclarationColumn{DeclarationTemplate::Labour, "商业健康保险", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Labour, "税延养老保险", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Labour, "其他", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Labour, "准予扣除的捐赠额",
                      DeclarationFill::PaymentDonation},
    DeclarationColumn{DeclarationTemplate::Labour, "减免税额", DeclarationFill::PaymentReduction},
    DeclarationColumn{DeclarationTemplate::Labour, "备注", DeclarationFill::PaymentNote},
    DeclarationColumn{DeclarationTemplate::Labour, "减除费用", DeclarationFill::PaymentExpenses},
    DeclarationColumn{DeclarationTemplate::Labour, "应扣缴税额", DeclarationFill::PaymentWithheld},
    // 稿酬所得
    DeclarationColumn{DeclarationTemplate::Authorship, "工号", DeclarationFill::EmployeeNumber},
    DeclarationColumn{DeclarationTemplate::Authorship, "*姓名", DeclarationFill::Name},
    DeclarationColumn{DeclarationTemplate::Authorship, "*证件类型", DeclarationFill::DocumentType},
    DeclarationColumn{DeclarationTemplate::Authorship, "*证件号码",
                      DeclarationFill::DocumentNumber},
    DeclarationColumn{DeclarationTemplate::Authorship, "*本期收入", DeclarationFill::PaymentIncome},
    DeclarationColumn{DeclarationTemplate::Authorship, "本期免税收入",
                      DeclarationFill::PaymentFreeIncome},
    DeclarationColumn{DeclarationTemplate::Authorship, "其他", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Authorship, "准予扣除的捐赠额",
                      DeclarationFill::PaymentDonation},
    DeclarationColumn{DeclarationTemplate::Authorship, "减免税额",
                      DeclarationFill::PaymentReduction},
    DeclarationColumn{DeclarationTemplate::Authorship, "备注", DeclarationFill::PaymentNote},
    DeclarationColumn{DeclarationTemplate::Authorship, "减除费用",
                      DeclarationFill::PaymentExpenses},
    DeclarationColumn{DeclarationTemplate::Authorship, "应扣缴税额",
                      DeclarationFill::PaymentWithheld},
    // 特许权使用费所得
    DeclarationColumn{DeclarationTemplate::Royalty, "工号", DeclarationFill::EmployeeNumber},
    DeclarationColumn{DeclarationTemplate::Royalty, "*姓名", DeclarationFill::Name},
    DeclarationColumn{DeclarationTemplate::Royalty, "*证件类型", DeclarationFill::DocumentType},
    DeclarationColumn{DeclarationTemplate::Royalty, "*证件号码", DeclarationFill::DocumentNumber},
    DeclarationColumn{DeclarationTemplate::Royalty, "*本期收入", DeclarationFill::PaymentIncome},
    DeclarationColumn{DeclarationTemplate::Royalty, "本期免税收入",
                      DeclarationFill::PaymentFreeIncome},
    DeclarationColumn{DeclarationTemplate::Royalty, "其他", DeclarationFill::Blank},
    DeclarationColumn{DeclarationTemplate::Royalty, "准予扣除的捐赠额",
                      DeclarationFill::PaymentDonation},
    DeclarationColumn{DeclarationTemplate::Royalty, "减免税额", DeclarationFill::PaymentReduction},
    DeclarationColumn{DeclarationTemplate::Royalty, "备注", DeclarationFill::PaymentNote},
    DeclarationColumn{DeclarationTemplate::Royalty, "减除费用", DeclarationFill::PaymentExpenses},
    DeclarationColumn{DeclarationTemplate::Royalty, "应扣缴税额", DeclarationFill::PaymentWithheld},
};

// The columns of one template, in order.
std::vector<DeclarationColumn> declarationColumnsOf(DeclarationTemplate sheet);
std::vector<std::string> declarationHeadersOf(DeclarationTemplate sheet);

// The template's name as the client calls it ("正常工资薪金所得", "全年一次性奖金收入",
// "人员信息采集"), its sheet's name ("正常工资薪金收入" for the wage sheet) and the file's name
// without its suffix ("2025年3月 正常工资薪金所得").
std::string_view declarationTemplateTitle(DeclarationTemplate sheet);
std::string_view declarationSheetName(DeclarationTemplate sheet);
std::string declarationFileStem(DeclarationTemplate sheet, int taxYear, int month);

// The client's wording for an employee's first job in the year.
inline constexpr std::string_view kFirstTimeSituation = "当年首次入职其他人员";
// The client's 所得项目 of a labour payment withheld per payment, and of a student intern's
// labour pay withheld by the cumulative method.
inline constexpr std::string_view kLabourIncomeItem = "一般劳务报酬所得";
inline constexpr std::string_view kInternIncomeItem = "其他连续劳务报酬";

// The payees and payments of the year with the withholding computePaymentResults gave
// them (one result per payment, same order).
struct DeclarationPayments {
    std::vector<Payee> payees;
    std::vector<PayeePayment> payments;
    std::vector<PaymentResult> results;
};

// How the annual one-off bonus is handed to the client: by the method the comparison
// recommends (all of it separately or all of it with the wages), or split the cheapest way
// (the separate part in the bonus sheet, the rest with the bonus month's wages).
enum class BonusExportMethod { Recommended, BestSplit };

// One employee as the export reads it: the inputs and the schedule the window shows.
struct DeclarationEmployee {
    Employee employee;
    std::shared_ptr<const YearRecords> months; // null: an empty year
    SharedSchedule schedule;                   // null: computed here from the inputs
    double bonus = 0;
};

struct DeclarationRequest {
    int taxYear = 0;
    int month = 1; // 1–12: the wage and bonus sheets' month
    std::vector<DeclarationTemplate> templates;
    BonusExportMethod bonusMethod = BonusExportMethod::Recommended;
    // Employees without 证件号码 are left out (the clerk agreed); otherwise they are written
    // with the column empty. The same for payees.
    bool skipWithoutDocumentNumber = false;
    // For the payment templates; none: they come out empty.
    std::shared_ptr<const DeclarationPayments> payments;
};

// An employee whose payslip tax for the month differs from the computed 本期应预扣.
struct PayrollMismatch {
    std::string name;
    double withheld = 0;
    double due = 0;
};

struct DeclarationExport {
    DeclarationTemplate sheet;
    SheetTable table;
};

struct DeclarationResult {
    std::vector<DeclarationExport> sheets; // in the order asked for
    std::vector<PayrollMismatch> mismatches;
    std::vector<std::string> skippedWithoutDocumentNumber;
    std::vector<std::string> skippedPayeesWithoutDocumentNumber;
    // Employees whose bonus (or part of it) went into the wage sheet, and the amount.
    std::vector<std::pair<std::string, double>> bonusMergedIntoWages;
    int bonusSeparateCount = 0;
    // Employees with a bonus that the month cannot carry: part or all of it would go with
    // the wages of a month outside their employment, which the client takes no wage for.
    std::vector<std::string> bonusOutsideEmployment;
};

// The payment templates that have rows in the month: one per category paid.
std::vector<DeclarationTemplate> paymentTemplatesOfMonth(const DeclarationPayments& payments,
                                                         int taxYear, int month);

// The employees of the request's sheets that have no 证件号码, in the given order: the
// clerk is asked about them before anything is written.
std::vector<std::string> employeesWithoutDocumentNumber(std::span<const DeclarationEmployee> staff,
                                                        const DeclarationRequest& request);

// The sheets asked for. Employees in the given order (the program's name order). Checks
// `cancel` between employees (throws Cancelled).
DeclarationResult buildDeclaration(std::span<const DeclarationEmployee> staff,
                                   const DeclarationRequest& request,
                                   const CancelToken& cancel = {});

// The lines of the summary shown after the export: what was written and what the clerk must
// know before importing ("工资单扣缴与本期应预扣不一致 3 人" with the names).
std::vector<std::string> declarationSummaryLines(const DeclarationResult& result,
                                                 const DeclarationRequest& request);

} // namespace qv
