#include "exchange/declaration_templates.h"

#include <algorithm>
#include <map>
#include <set>

#include "domain/bonus_plan.h"
#include "domain/dates.h"
#include "domain/money.h"
#include "domain/payroll_difference.h"
#include "domain/schedule_cache.h"

namespace qv {

namespace {

// Who the person is to the client, as the roster keeps it.
struct PersonIdentity {
    std::string employeeNumber;
    std::string documentType = "居民身份证";
    std::string documentNumber;
    std::string nationality = "中国";
    std::string gender;
    std::string birthDate;
    std::string mobile;
    std::string employmentType = "雇员";
};

PersonIdentity identityOf(const Employee& e) {
    const EmployeeIdentity& i = e.identity;
    return {i.employeeNumber, i.documentType, i.documentNumber, i.nationality,
            i.gender,         i.birthDate,    i.mobile,         i.employmentType};
}

const AmountField* fieldWithLabel(std::string_view label) {
    for (const AmountField& f : kAmountFields) {
        if (f.label == label)
            return &f;
    }
    return nullptr;
}

// Columns wide enough for their header; Chinese characters take two places.
double widthOf(std::string_view header, DeclarationFill fill) {
    if (fill == DeclarationFill::DocumentNumber)
        return 22;
    double width = 0;
    for (std::size_t i = 0; i < header.size(); ++i) {
        const auto b = static_cast<unsigned char>(header[i]);
        if (b < 0x80)
            width += 1;
        else if (b >= 0xC0)
            width += 2;
    }
    return std::max(10.0, width + 2);
}

std::string monthText(int year, int month) {
    std::string text = std::to_string(year) + "-";
    if (month < 10)
        text += "0";
    return text + std::to_string(month);
}

std::string amountText(Fen fen) {
    return formatAmount(fromFen(fen));
}

// One employee's share of the export: the schedule and the bonus's split.
struct EmployeeView {
    const DeclarationEmployee* source = nullptr;
    PersonIdentity identity;
    const YearRecords* months = nullptr;
    const Schedule* schedule = nullptr;
    EmploymentPeriod period;
    Fen bonusSeparate = 0;
    Fen bonusMerged = 0;
};

SheetCell fillCell(const DeclarationColumn& column, const EmployeeView& v, int taxYear, int month) {
    const Employee& e = v.source->employee;
    const MonthlyRecord& record = (*v.months)[std::size_t(month - 1)];
    const auto text = [](const std::string& s) {
        return s.empty() ? SheetCell::empty() : SheetCell::textOf(s);
    };
    switch (column.fill) {
    case DeclarationFill::EmployeeNumber:
        return text(v.identity.employeeNumber);
    case DeclarationFill::Name:
        return SheetCell::textOf(e.name);
    case DeclarationFill::DocumentType:
        return text(v.identity.documentType);
    case DeclarationFill::DocumentNumber:
        return text(v.identity.documentNumber);
    case DeclarationFill::MonthAmount: {
        const AmountField* field = fieldWithLabel(column.fieldLabel);
        if (!field)
            return SheetCell::empty();
        Fen fen = toFen(field->get(record));
        if (field->key == "salary")
            fen += v.bonusMerged;
        return SheetCell::amountOf(fromFen(fen));
    }
    case DeclarationFill::YearToDateAmount: {
        const AmountField* field = fieldWithLabel(column.fieldLabel);
        if (!field)
            return SheetCell::empty();
        // Only the months the schedule counted: a month before hiring or after leaving
        // holds nothing the client may add up.
        Fen sum = 0;
        for (int m = 1; m <= month; ++m) {
            if ((*v.schedule)[std::size_t(m - 1)].counted)
                sum += toFen(field->get((*v.months)[std::size_t(m - 1)]));
        }
        return SheetCell::amountOf(fromFen(sum));
    }
    case DeclarationFill::BonusAmount:
        return SheetCell::amountOf(fromFen(v.bonusSeparate));
    case DeclarationFill::Nationality:
        return text(v.identity.nationality);
    case DeclarationFill::Gender:
        return text(v.identity.gender);
    case DeclarationFill::BirthDate:
        return text(v.identity.birthDate);
    case DeclarationFill::EmploymentType:
        return text(v.identity.employmentType);
    case DeclarationFill::FirstTimeSituation:
        return v.period.isFirstTime ? SheetCell::textOf(std::string(kFirstTimeSituation))
                                    : SheetCell::empty();
    case DeclarationFill::Mobile:
        return text(v.identity.mobile);
    case DeclarationFill::HireDate:
        return text(formatIsoDate(parseDateText(e.hireDate)));
    case DeclarationFill::LeaveDate:
        return text(formatIsoDate(parseDateText(e.leaveDate)));
    case DeclarationFill::PaidAfterLeaving:
    case DeclarationFill::PaidAfterLeavingMonths: {
        std::string months;
        for (const MonthResult& r : *v.schedule) {
            if (r.paidAfterLeaving)
                months += (months.empty() ? "" : "、") + monthText(taxYear, r.month);
        }
        if (months.empty())
            return SheetCell::empty();
        return SheetCell::textOf(column.fill == DeclarationFill::PaidAfterLeaving ? "是" : months);
    }
    case DeclarationFill::IncomeItem:
    case DeclarationFill::PaymentIncome:
    case DeclarationFill::PaymentFreeIncome:
    case DeclarationFill::PaymentDonation:
    case DeclarationFill::PaymentReduction:
    case DeclarationFill::PaymentNote:
    case DeclarationFill::PaymentExpenses:
    case DeclarationFill::PaymentWithheld: // a payment's, never an employee's
    case DeclarationFill::Blank:
        break;
    }
    return SheetCell::empty();
}

// One payment for the tax (the parts of one project in one month, or an intern's month) as
// a payment template writes it.
struct PaymentView {
    const Payee* payee = nullptr;
    Fen income = 0, freeIncome = 0, donation = 0, reduction = 0;
    std::optional<Fen> expenses; // none for an intern's month: the cumulative method has none
    Fen withheld = 0;
    bool cumulative = false;
    std::string note;
};

SheetCell fillPaymentCell(const DeclarationColumn& column, const PaymentView& v) {
    const auto text = [](const std::string& s) {
        return s.empty() ? SheetCell::empty() : SheetCell::textOf(s);
    };
    const EmployeeIdentity& id = v.payee->identity;
    switch (column.fill) {
    case DeclarationFill::EmployeeNumber:
        return text(id.employeeNumber);
    case DeclarationFill::Name:
        return SheetCell::textOf(v.payee->name);
    case DeclarationFill::DocumentType:
        return text(id.documentType.empty() ? std::string(kResidentIdCard) : id.documentType);
    case DeclarationFill::DocumentNumber:
        return text(id.documentNumber);
    case DeclarationFill::IncomeItem:
        return SheetCell::textOf(std::string(v.cumulative ? kInternIncomeItem : kLabourIncomeItem));
    case DeclarationFill::PaymentIncome:
        return SheetCell::amountOf(fromFen(v.income));
    case DeclarationFill::PaymentFreeIncome:
        return SheetCell::amountOf(fromFen(v.freeIncome));
    case DeclarationFill::PaymentDonation:
        return SheetCell::amountOf(fromFen(v.donation));
    case DeclarationFill::PaymentReduction:
        return SheetCell::amountOf(fromFen(v.reduction));
    case DeclarationFill::PaymentNote:
        return text(v.note);
    case DeclarationFill::PaymentExpenses:
        return v.expenses ? SheetCell::amountOf(fromFen(*v.expenses)) : SheetCell::empty();
    case DeclarationFill::PaymentWithheld:
        return SheetCell::amountOf(fromFen(v.withheld));
    default:
        break;
    }
    return SheetCell::empty();
}

bool paidInMonth(const PayeePayment& p, int taxYear, int month) {
    const auto day = readPaymentDay(p.date);
    return day && day->year == taxYear && day->month == month;
}

// The rows of one payment template: one per payment for the tax, in the order of their first
// parts. Payees without 证件号码 are left out and named when the request says so.
SheetTable paymentTable(DeclarationTemplate sheet, NonWageCategory category,
                        const DeclarationPayments& book, const DeclarationRequest& request,
                        int month, std::vector<std::string>& skipped) {
    SheetTable table;
    table.name = std::string(declarationSheetName(sheet));
    const std::vector<DeclarationColumn> columns = declarationColumnsOf(sheet);
    for (const DeclarationColumn& c : columns) {
        table.header.emplace_back(c.header);
        table.columnWidths.push_back(widthOf(c.header, c.fill));
    }
    std::map<std::string, const Payee*> payees;
    for (const Payee& p : book.payees)
        payees.emplace(p.id, &p);
    std::map<std::string, std::size_t> indexOf;
    for (std::size_t i = 0; i < book.payments.size(); ++i)
        indexOf.emplace(book.payments[i].id, i);
    std::set<std::string> skippedIds;
    const std::size_t n = std::min(book.payments.size(), book.results.size());
    for (std::size_t i = 0; i < n; ++i) {
        const PayeePayment& first = book.payments[i];
        const PaymentResult& result = book.results[i];
        if (first.category != category || !result.firstPart ||
            !paidInMonth(first, request.taxYear, month))
            continue;
        const auto payee = payees.find(first.payeeId);
        if (payee == payees.end())
            continue;
        if (request.skipWithoutDocumentNumber &&
            documentNumberKey(payee->second->identity.documentNumber).empty()) {
            if (skippedIds.insert(payee->first).second)
                skipped.push_back(payee->second->name);
            continue;
        }
        PaymentView v;
        v.payee = payee->second;
        v.cumulative = result.cumulative;
        v.withheld = result.withheld;
        std::vector<std::size_t> parts{i};
        for (const std::string& other : result.combinedWith) {
            if (const auto it = indexOf.find(other); it != indexOf.end())
                parts.push_back(it->second);
        }
        std::vector<std::string> notes;
        for (const std::size_t k : parts) {
            const PayeePayment& p = book.payments[k];
            v.income += p.income;
            v.freeIncome += p.freeIncome;
            v.donation += p.donation;
            v.reduction += p.taxReduction;
            if (!p.note.empty() && std::find(notes.begin(), notes.end(), p.note) == notes.end())
                notes.push_back(p.note);
        }
        if (!v.cumulative)
            v.expenses =
                computeNonWageWithholding(category, v.income, v.freeIncome, v.donation, v.reduction)
                    .expenses;
        for (const std::string& note : notes)
            v.note += (v.note.empty() ? "" : "；") + note;
        if (parts.size() > 1) {
            const std::string combined =
                v.cumulative
                    ? "当月劳务报酬 " + std::to_string(parts.size()) + " 笔合计，按累计预扣法"
                    : "项目“" + first.project + "” " + std::to_string(parts.size()) +
                          " 笔合并为一次";
            v.note += (v.note.empty() ? "" : "；") + combined;
        } else if (v.cumulative) {
            v.note += std::string(v.note.empty() ? "" : "；") + "学生实习，按累计预扣法";
        }
        std::vector<SheetCell> row;
        for (const DeclarationColumn& c : columns)
            row.push_back(fillPaymentCell(c, v));
        table.rows.push_back(std::move(row));
    }
    return table;
}

std::string joinNames(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names)
        text += (text.empty() ? "" : "、") + n;
    return text;
}

bool wantsSheet(const DeclarationRequest& request, DeclarationTemplate sheet) {
    return std::find(request.templates.begin(), request.templates.end(), sheet) !=
           request.templates.end();
}

// The person sheet lists everyone employed by the end of the month, leavers included: the
// client needs their leave date as much as a newcomer's hire date.
bool inPersonSheet(const EmploymentPeriod& period, int month) {
    return period.hireMonth <= month;
}

} // namespace

std::vector<DeclarationColumn> declarationColumnsOf(DeclarationTemplate sheet) {
    std::vector<DeclarationColumn> columns;
    for (const DeclarationColumn& c : kDeclarationColumns) {
        if (c.sheet == sheet)
            columns.push_back(c);
    }
    return columns;
}

std::vector<std::string> declarationHeadersOf(DeclarationTemplate sheet) {
    std::vector<std::string> headers;
    for (const DeclarationColumn& c : declarationColumnsOf(sheet))
        headers.emplace_back(c.header);
    return headers;
}

std::string_view declarationTemplateTitle(DeclarationTemplate sheet) {
    switch (sheet) {
    case DeclarationTemplate::Wage:
        return "正常工资薪金所得";
    case DeclarationTemplate::Bonus:
        return "全年一次性奖金收入";
    case DeclarationTemplate::Person:
        return "人员信息采集";
    case DeclarationTemplate::Labour:
    case DeclarationTemplate::Authorship:
    case DeclarationTemplate::Royalty:
        return nonWageCategoryLabel(*nonWageCategoryOf(sheet));
    }
    return {};
}

DeclarationTemplate declarationTemplateOf(NonWageCategory category) {
    switch (category) {
    case NonWageCategory::Labour:
        return DeclarationTemplate::Labour;
    case NonWageCategory::Authorship:
        return DeclarationTemplate::Authorship;
    case NonWageCategory::Royalty:
        return DeclarationTemplate::Royalty;
    }
    return DeclarationTemplate::Labour;
}

std::optional<NonWageCategory> nonWageCategoryOf(DeclarationTemplate sheet) {
    switch (sheet) {
    case DeclarationTemplate::Labour:
        return NonWageCategory::Labour;
    case DeclarationTemplate::Authorship:
        return NonWageCategory::Authorship;
    case DeclarationTemplate::Royalty:
        return NonWageCategory::Royalty;
    default:
        return std::nullopt;
    }
}

std::vector<DeclarationTemplate> paymentTemplatesOfMonth(const DeclarationPayments& payments,
                                                         int taxYear, int month) {
    std::vector<DeclarationTemplate> out;
    for (int k = 0; k < kNonWageCategoryCount; ++k) {
        const auto category = static_cast<NonWageCategory>(k);
        for (const PayeePayment& p : payments.payments) {
            if (p.category == category && paidInMonth(p, taxYear, month)) {
                out.push_back(declarationTemplateOf(category));
                break;
            }
        }
    }
    return out;
}

std::string_view declarationSheetName(DeclarationTemplate sheet) {
    return sheet == DeclarationTemplate::Wage ? std::string_view("正常工资薪金收入")
                                              : declarationTemplateTitle(sheet);
}

std::string declarationFileStem(DeclarationTemplate sheet, int taxYear, int month) {
    return std::to_string(taxYear) + "年" + std::to_string(month) + "月 " +
           std::string(declarationTemplateTitle(sheet));
}

std::vector<std::string> employeesWithoutDocumentNumber(std::span<const DeclarationEmployee> staff,
                                                        const DeclarationRequest& request) {
    DeclarationRequest all = request;
    all.skipWithoutDocumentNumber = true;
    return buildDeclaration(staff, all).skippedWithoutDocumentNumber;
}

DeclarationResult buildDeclaration(std::span<const DeclarationEmployee> staff,
                                   const DeclarationRequest& request, const CancelToken& cancel) {
    DeclarationResult result;
    const int month = std::clamp(request.month, 1, kMonthsPerYear);
    const std::size_t mi = std::size_t(month - 1);
    const bool wage = wantsSheet(request, DeclarationTemplate::Wage);
    const bool bonus = wantsSheet(request, DeclarationTemplate::Bonus);
    const bool person = wantsSheet(request, DeclarationTemplate::Person);
    static const YearRecords kEmptyYear = emptyYear();
    ScheduleCache computed; // for the employees handed over without their schedule

    SheetTable wageTable, bonusTable, personTable;
    const std::pair<DeclarationTemplate, SheetTable*> tables[] = {
        {DeclarationTemplate::Wage, &wageTable},
        {DeclarationTemplate::Bonus, &bonusTable},
        {DeclarationTemplate::Person, &personTable}};
    for (const auto& [sheet, table] : tables) {
        table->name = std::string(declarationSheetName(sheet));
        for (const DeclarationColumn& c : declarationColumnsOf(sheet)) {
            table->header.emplace_back(c.header);
            table->columnWidths.push_back(widthOf(c.header, c.fill));
        }
    }
    const auto rowOf = [&](DeclarationTemplate sheet, const EmployeeView& v) {
        std::vector<SheetCell> row;
        for (const DeclarationColumn& c : kDeclarationColumns) {
            if (c.sheet == sheet)
                row.push_back(fillCell(c, v, request.taxYear, month));
        }
        return row;
    };

    for (std::size_t i = 0; i < staff.size(); ++i) {
        if (i % 256 == 0)
            cancel.throwIfCancelled();
        const DeclarationEmployee& source = staff[i];
        EmployeeView v;
        v.source = &source;
        v.identity = identityOf(source.employee);
        v.months = source.months && source.months->size() == std::size_t(kMonthsPerYear)
                       ? source.months.get()
                       : &kEmptyYear;
        SharedSchedule schedule = source.schedule;
        if (!schedule || schedule->size() != std::size_t(kMonthsPerYear))
            schedule = computed.getOrCompute(
                source.employee.id,
                ScheduleRequest{source.employee, *v.months, request.taxYear, 0});
        v.schedule = schedule.get();
        v.period = deriveEmploymentPeriod(source.employee.hireDate, source.employee.leaveDate,
                                          request.taxYear, source.employee.isFirstTime);

        const Fen bonusFen = bonusFenOf(source.bonus);
        if (bonus && bonusFen > 0) {
            if (request.bonusMethod == BonusExportMethod::BestSplit) {
                const BestBonusSplit split = findBestBonusSplit(*v.schedule, fromFen(bonusFen));
                v.bonusSeparate = split.separate;
                v.bonusMerged = split.merged;
            } else if (compareBonusTaxation(*v.schedule, fromFen(bonusFen)).recommended ==
                       BonusMethod::Merge) {
                v.bonusMerged = bonusFen;
            } else {
                v.bonusSeparate = bonusFen;
            }
        }
        const MonthlyRecord& record = (*v.months)[mi];
        const MonthResult& due = (*v.schedule)[mi];
        // Half a bonus in the file would be worse than none: the clerk is told instead.
        if (v.bonusMerged > 0 && !due.counted) {
            result.bonusOutsideEmployment.push_back(source.employee.name);
            v.bonusMerged = 0;
            v.bonusSeparate = 0;
        }
        const bool wageRow = wage && due.counted && (hasMonthData(record) || v.bonusMerged > 0);
        const bool bonusRow = bonus && v.bonusSeparate > 0;
        const bool personRow = person && inPersonSheet(v.period, month);
        if (!wageRow && !bonusRow && !personRow)
            continue;
        if (request.skipWithoutDocumentNumber && v.identity.documentNumber.empty()) {
            result.skippedWithoutDocumentNumber.push_back(source.employee.name);
            continue;
        }
        if (wageRow) {
            wageTable.rows.push_back(rowOf(DeclarationTemplate::Wage, v));
            if (v.bonusMerged > 0) {
                // The clerk reads in 备注 why 本期收入 is more than the payslip's wage.
                wageTable.rows.back().back() = SheetCell::textOf("含全年一次性奖金并入综合所得 " +
                                                                 amountText(v.bonusMerged) + " 元");
            }
            if (const auto diff = payrollDifference(record.payrollTaxWithheld, due.thisMonthTax);
                diff && *diff != 0)
                result.mismatches.push_back(
                    {source.employee.name, *record.payrollTaxWithheld, due.thisMonthTax});
        }
        if (bonusRow) {
            bonusTable.rows.push_back(rowOf(DeclarationTemplate::Bonus, v));
            ++result.bonusSeparateCount;
        }
        if (v.bonusMerged > 0)
            result.bonusMergedIntoWages.emplace_back(source.employee.name, fromFen(v.bonusMerged));
        if (personRow)
            personTable.rows.push_back(rowOf(DeclarationTemplate::Person, v));
    }
    static const DeclarationPayments kNoPayments;
    const DeclarationPayments& book = request.payments ? *request.payments : kNoPayments;
    for (const DeclarationTemplate sheet : request.templates) {
        if (const auto category = nonWageCategoryOf(sheet)) {
            cancel.throwIfCancelled();
            result.sheets.push_back(
                {sheet, paymentTable(sheet, *category, book, request, month,
                                     result.skippedPayeesWithoutDocumentNumber)});
            continue;
        }
        for (const auto& [kind, table] : tables) {
            if (kind == sheet)
                result.sheets.push_back({sheet, std::move(*table)});
        }
    }
    return result;
}

std::vector<std::string> declarationSummaryLines(const DeclarationResult& result,
                                                 const DeclarationRequest& request) {
    std::vector<std::string> lines;
    const std::string monthName = " " + std::to_string(request.month) + " 月";
    for (const DeclarationExport& e : result.sheets) {
        if (nonWageCategoryOf(e.sheet)) {
            std::set<std::string> people;
            for (const auto& row : e.table.rows)
                people.insert(row[1].text + "\x1f" + row[3].text);
            lines.push_back(std::string(declarationTemplateTitle(e.sheet)) + "：" +
                            std::to_string(e.table.rows.size()) + " 次（" +
                            std::to_string(people.size()) + " 人）");
            continue;
        }
        lines.push_back(std::string(declarationTemplateTitle(e.sheet)) + "：" +
                        std::to_string(e.table.rows.size()) + " 人");
    }
    if (wantsSheet(request, DeclarationTemplate::Bonus)) {
        const std::string merged = std::to_string(result.bonusMergedIntoWages.size());
        if (request.bonusMethod == BonusExportMethod::BestSplit)
            lines.push_back("全年一次性奖金按最优拆分：单独计税部分填入全年一次性奖金收入（" +
                            std::to_string(result.bonusSeparateCount) + " 人），其余并入" +
                            monthName + "正常工资薪金所得的本期收入（" + merged + " 人）");
        else
            lines.push_back("全年一次性奖金按推荐方式：单独计税 " +
                            std::to_string(result.bonusSeparateCount) + " 人，并入" + monthName +
                            "工资薪金 " + merged + " 人");
        if (!result.bonusOutsideEmployment.empty())
            lines.push_back("全年一次性奖金未导出 " +
                            std::to_string(result.bonusOutsideEmployment.size()) + " 人（" +
                            std::to_string(request.month) +
                            " 月不在任职受雇期内，无法并入当月工资薪金）：" +
                            joinNames(result.bonusOutsideEmployment));
        if (!result.bonusMergedIntoWages.empty() && !wantsSheet(request, DeclarationTemplate::Wage))
            lines.push_back("并入工资薪金的奖金未导出：请同时导出" + monthName +
                            "正常工资薪金所得");
    }
    if (!result.skippedWithoutDocumentNumber.empty())
        lines.push_back("未填证件号码、未导出 " +
                        std::to_string(result.skippedWithoutDocumentNumber.size()) + " 人：" +
                        joinNames(result.skippedWithoutDocumentNumber));
    if (!result.skippedPayeesWithoutDocumentNumber.empty())
        lines.push_back("未填证件号码、未导出收款人 " +
                        std::to_string(result.skippedPayeesWithoutDocumentNumber.size()) + " 名：" +
                        joinNames(result.skippedPayeesWithoutDocumentNumber));
    if (!result.mismatches.empty()) {
        lines.push_back("工资单扣缴与本期应预扣不一致 " + std::to_string(result.mismatches.size()) +
                        " 人");
        for (const PayrollMismatch& m : result.mismatches)
            lines.push_back(m.name + "：工资单扣缴 " + formatAmount(m.withheld) +
                            " 元，本期应预扣 " + formatAmount(m.due) + " 元");
    }
    return lines;
}

} // namespace qv
