#include "reports/results_workbook.h"

#include <QDir>

#include <xlsxwriter.h>

#include <string>

#include "domain/money.h"
#include "host/whole_file.h"
#include "reports/xlsx_book.h"

namespace qv {

namespace {

constexpr int kMonths = 12;

// Amounts are written as numbers rounded to the fen, so a sum in Excel adds up exactly
// what the documents print.
double fenExact(double yuan) {
    return fromFen(toFen(yuan));
}

void writeAmount(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, double yuan,
                 lxw_format* format) {
    worksheet_write_number(sheet, row, col, fenExact(yuan), format);
}

void writeOptionalAmount(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col,
                         const std::optional<double>& yuan, lxw_format* format) {
    if (yuan)
        writeAmount(sheet, row, col, *yuan, format);
    else
        worksheet_write_blank(sheet, row, col, format);
}

// Writes the whole workbook at `partial`. Cancelled, the workbook closes (and writes what it
// had) as it goes out of scope; whoever called removes the file.
std::optional<QString> writeWorkbookAt(const QString& partial, const ReportData& data,
                                       const CancelToken& cancel) {
    {
        // libxlsxwriter takes UTF-8 names on every system (on Windows it widens them itself);
        // the local 8-bit encoding there is the ANSI code page.
        XlsxBook book(QDir::toNativeSeparators(partial).toUtf8());
        if (!book.get())
            return QStringLiteral("cannot create %1").arg(partial);
        lxw_workbook* wb = book.get();

        lxw_format* header = workbook_add_format(wb);
        format_set_bold(header);
        format_set_bg_color(header, 0xEEF2FF);
        format_set_border(header, LXW_BORDER_THIN);
        format_set_align(header, LXW_ALIGN_CENTER);
        lxw_format* money = workbook_add_format(wb);
        format_set_num_format(money, "0.00");
        lxw_format* rate = workbook_add_format(wb);
        format_set_num_format(rate, "0%");
        lxw_format* total = workbook_add_format(wb);
        format_set_bold(total);
        format_set_bg_color(total, 0xF3F4F6);
        lxw_format* totalMoney = workbook_add_format(wb);
        format_set_bold(totalMoney);
        format_set_bg_color(totalMoney, 0xF3F4F6);
        format_set_num_format(totalMoney, "0.00");

        const std::string title =
            data.unitName + " " + std::to_string(data.taxYear) + " 年度预扣结果";
        lxw_doc_properties properties{};
        properties.title = const_cast<char*>(title.c_str());
        properties.author = const_cast<char*>("Quorvane");
        workbook_set_properties(wb, &properties);

        const UnitSummary summary = buildUnitSummary(data);

        // The all-staff table.
        lxw_worksheet* staff = workbook_add_worksheet(wb, "全员汇总");
        worksheet_write_string(staff, 0, 0, "姓名", header);
        for (int m = 1; m <= kMonths; ++m)
            worksheet_write_string(staff, 0, static_cast<lxw_col_t>(m),
                                   (std::to_string(m) + "月").c_str(), header);
        worksheet_write_string(staff, 0, kMonths + 1, "全年合计", header);
        worksheet_write_string(staff, 0, kMonths + 2, "扣缴差异合计", header);
        // A number for the spreadsheet: positive a refund to the employee, negative a payment.
        worksheet_write_string(staff, 0, kMonths + 3, "预计汇算退补（正数应退，负数应补）", header);
        lxw_row_t row = 1;
        for (const AllStaffRow& r : summary.table.rows) {
            worksheet_write_string(staff, row, 0, r.name.c_str(), nullptr);
            for (int m = 0; m < kMonths && m < static_cast<int>(r.monthly.size()); ++m)
                writeAmount(staff, row, static_cast<lxw_col_t>(m + 1),
                            r.monthly[static_cast<std::size_t>(m)], money);
            writeAmount(staff, row, kMonths + 1, r.yearTotal, money);
            writeOptionalAmount(staff, row, kMonths + 2, r.diffSum, money);
            writeAmount(staff, row, kMonths + 3, fromFen(summary.settlements[row - 1]), money);
            ++row;
        }
        worksheet_write_string(staff, row, 0, "合计", total);
        for (int m = 0; m < kMonths && m < static_cast<int>(summary.table.colTotals.size()); ++m)
            writeAmount(staff, row, static_cast<lxw_col_t>(m + 1),
                        summary.table.colTotals[static_cast<std::size_t>(m)], totalMoney);
        writeAmount(staff, row, kMonths + 1, summary.table.grandTotal, totalMoney);
        writeOptionalAmount(staff, row, kMonths + 2, summary.table.totalDifference, totalMoney);
        writeAmount(staff, row, kMonths + 3, fromFen(summary.settlementTotal), totalMoney);
        for (const UnitSummary::OtherIncomeRow& other : summary.otherIncome) {
            ++row;
            worksheet_write_string(staff, row, 0, other.label.c_str(),
                                   other.total ? total : nullptr);
            for (int m = 0; m < kMonths; ++m)
                if (const auto& fen = other.months[static_cast<std::size_t>(m)])
                    writeAmount(staff, row, static_cast<lxw_col_t>(m + 1), fromFen(*fen),
                                other.total ? totalMoney : money);
            writeAmount(staff, row, kMonths + 1, fromFen(other.year),
                        other.total ? totalMoney : money);
        }
        worksheet_set_column(staff, 0, 0, 14, nullptr);
        worksheet_set_column(staff, 1, kMonths + 2, 12, nullptr);
        worksheet_set_column(staff, kMonths + 3, kMonths + 3, 20, nullptr);
        worksheet_freeze_panes(staff, 1, 1);

        // Every employee's schedule.
        lxw_worksheet* months = workbook_add_worksheet(wb, "各月明细");
        const char* columns[] = {"姓名", "月份",       "本期收入",   "累计应纳税所得额",
                                 "税率", "本期应预扣", "累计已预扣", "工资单扣缴",
                                 "差异"};
        for (lxw_col_t c = 0; c < std::size(columns); ++c)
            worksheet_write_string(months, 0, c, columns[c], header);
        row = 1;
        for (const ReportEmployee& e : data.employees) {
            cancel.throwIfCancelled();
            const EmployeeStatement s = buildEmployeeStatement(data, e);
            for (const StatementRow& r : s.rows) {
                worksheet_write_string(months, row, 0, s.name.c_str(), nullptr);
                worksheet_write_number(months, row, 1, r.month, nullptr);
                writeAmount(months, row, 2, r.income, money);
                writeAmount(months, row, 3, r.cumTaxable, money);
                worksheet_write_number(months, row, 4, r.rate, rate);
                writeAmount(months, row, 5, r.thisMonthTax, money);
                writeAmount(months, row, 6, r.cumTax, money);
                writeOptionalAmount(months, row, 7, r.withheld, money);
                writeOptionalAmount(months, row, 8, r.difference, money);
                ++row;
            }
        }
        worksheet_set_column(months, 0, 0, 14, nullptr);
        worksheet_set_column(months, 1, 1, 6, nullptr);
        worksheet_set_column(months, 2, 8, 15, nullptr);
        worksheet_freeze_panes(months, 1, 1);

        const lxw_error error = book.close();
        if (error != LXW_NO_ERROR)
            return QString::fromUtf8(lxw_strerror(error));
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> writeResultsWorkbook(const QString& path, const ReportData& data,
                                            const CancelToken& cancel) {
    return writeFileAside(
        path, FilePrivacy::OwnerOnly,
        [&](const QString& partial) { return writeWorkbookAt(partial, data, cancel); }, cancel);
}

} // namespace qv
