/*
 * Collects one month's payslips and adds up their totals in the same pass. The chosen deduction
 * keys are normalized first and serve both as the book's columns and as input to computePayslip,
 * so slip lines and column totals are paired by position. Each employee's record and result for
 * the month are looked up, people without a slip are skipped, and a computed slip is added to the
 * sums before it is moved into the entries.
 */
#include "reports/payslip_book.h"

namespace qv {

std::string payslipPeriodText(int taxYear, int month) {
    return std::to_string(taxYear) + "年" + std::to_string(month) + "月";
}

PayslipBook buildPayslipBook(const ReportData& data, const PayslipChoices& choices) {
    PayslipBook book;
    book.unitName = data.unitName;
    book.taxYear = data.taxYear;
    book.month = choices.month;
    const std::vector<std::string> keys = normalizePayslipDeductions(choices.deductions);
    for (const std::string& key : keys) {
        for (const AmountField& f : kAmountFields) {
            if (f.key == key)
                book.deductions.push_back({key, std::string(f.label), 0});
        }
    }
    // A month outside 1–12 gives a book with its names and columns but no entries and zero totals.
    if (choices.month < 1 || choices.month > kMonthsPerYear)
        return book;
    const auto index = static_cast<std::size_t>(choices.month - 1);
    for (const ReportEmployee& e : data.employees) {
        // Month 3 reads index 2; a missing or shorter list leaves the pointer null, and hasPayslip
        // decides on what remains.
        const MonthlyRecord* record =
            e.months && index < e.months->size() ? &(*e.months)[index] : nullptr;
        const MonthResult* result =
            e.schedule && index < e.schedule->size() ? &(*e.schedule)[index] : nullptr;
        const bool bonusPaid = choices.bonusPaid && bonusFenOf(e.bonus) > 0;
        if (!hasPayslip(record, result, bonusPaid))
            continue;
        PayslipInputs in;
        in.record = record;
        in.result = result;
        in.deductionKeys = keys;
        if (bonusPaid)
            in.separateBonus = e.bonus;
        PayslipEntry entry{e.employee.name, e.employee.identity.employeeNumber, computePayslip(in)};
        entry.slip.month = choices.month;
        const Payslip& p = entry.slip;
        for (std::size_t i = 0; i < p.deductions.size() && i < book.deductions.size(); ++i)
            book.deductions[i].total += p.deductions[i].amount;
        book.totalGross += p.gross;
        book.totalTax += p.tax;
        book.totalDeductions += p.totalDeductions;
        book.totalNet += p.net;
        if (p.bonus) {
            book.withBonus = true;
            book.totalBonus += p.bonus->amount;
            book.totalBonusTax += p.bonus->tax;
        }
        book.totalNetTotal += p.netTotal;
        book.negativeNets += p.netNegative() ? 1 : 0;
        book.payrollTaxes += p.taxSource == PayslipTaxSource::Payroll ? 1 : 0;
        book.entries.push_back(std::move(entry));
    }
    return book;
}

} // namespace qv
