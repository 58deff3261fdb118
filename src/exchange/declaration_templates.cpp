#include "exchange/declaration_templates.h"

#include <algorithm>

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
    case DeclarationFill::Blank:
        break;
    }
    return SheetCell::empty();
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
    }
    return {};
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
    for (const DeclarationTemplate sheet : request.templates) {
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
    for (const DeclarationExport& e : result.sheets)
        lines.push_back(std::string(declarationTemplateTitle(e.sheet)) + "：" +
                        std::to_string(e.table.rows.size()) + " 人");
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
