/*
 * Writes a PayslipBook as an xlsx workbook with one sheet of strips to cut apart and one of unit
 * totals. writePayslipWorkbook leaves the handling of the target path to writeFileAside and
 * supplies writeAt, which fills the file under the name it is handed. Inside writeAt, headerOf
 * fixes the columns, and the data cells are then written one after another in that same order.
 * Errors come back as text and an empty optional means success, while cancellation leaves by
 * exception.
 */
#include "reports/payslip_workbook.h"

#include <QDir>

#include <string>
#include <vector>

#include "domain/amount_capitals.h"
#include "host/whole_file.h"
#include "reports/xlsx_book.h"

namespace qv {

namespace {

// Stored as a number and not as text, so the spreadsheet can calculate with it; the format decides
// how it looks.
void writeFen(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, Fen amount, lxw_format* format) {
    worksheet_write_number(sheet, row, col, fromFen(amount), format);
}

// The column order that the data row in writeAt must follow cell by cell. Two deductions and a
// bonus give 4 + 2 + 3 + 3 + 2 = 14 columns. The bonus columns depend on the whole book, so the
// strips keep the same columns even for employees without a bonus.
std::vector<std::string> headerOf(const PayslipBook& book) {
    std::vector<std::string> h{"月份", "姓名", "工号", "应发工资"};
    for (const PayslipColumn& d : book.deductions)
        h.push_back(d.label);
    h.insert(h.end(), {"个人所得税", "扣款合计", "实发工资"});
    if (book.withBonus)
        h.insert(h.end(), {"全年一次性奖金", "奖金个税(单独计税)", "实发合计"});
    h.insert(h.end(), {"个税来源", "备注"});
    return h;
}

std::optional<QString> writeAt(const QString& partial, const PayslipBook& book,
                               const CancelToken& cancel) {
    // libxlsxwriter takes UTF-8 names on every system (on Windows it widens them itself).
    XlsxBook file(QDir::toNativeSeparators(partial).toUtf8());
    if (!file.get())
        return QStringLiteral("cannot create %1").arg(partial);
    lxw_workbook* wb = file.get();

    // Formats belong to the workbook, which frees them; they are created once and shared by the
    // cells of both sheets.
    lxw_format* header = workbook_add_format(wb);
    format_set_bold(header);
    format_set_bg_color(header, 0xEEF2FF);
    format_set_border(header, LXW_BORDER_THIN);
    format_set_align(header, LXW_ALIGN_CENTER);
    format_set_text_wrap(header);
    lxw_format* cell = workbook_add_format(wb);
    format_set_border(cell, LXW_BORDER_THIN);
    lxw_format* money = workbook_add_format(wb);
    format_set_border(money, LXW_BORDER_THIN);
    format_set_num_format(money, "0.00");
    lxw_format* warn = workbook_add_format(wb);
    format_set_border(warn, LXW_BORDER_THIN);
    format_set_num_format(warn, "0.00");
    format_set_font_color(warn, 0xB91C1C);
    format_set_bold(warn);
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* boldMoney = workbook_add_format(wb);
    format_set_bold(boldMoney);
    format_set_num_format(boldMoney, "0.00");

    const std::string period = payslipPeriodText(book.taxYear, book.month);
    const std::string title = book.unitName + " " + period + "工资条";
    lxw_doc_properties properties{};
    // The library's fields are non-const pointers, hence the casts; `title` has to stay alive
    // through the call below.
    properties.title = const_cast<char*>(title.c_str());
    properties.author = const_cast<char*>("Quorvane");
    workbook_set_properties(wb, &properties);

    lxw_worksheet* sheet = workbook_add_worksheet(wb, "工资条");
    const std::vector<std::string> head = headerOf(book);
    lxw_row_t row = 0;
    for (const PayslipEntry& e : book.entries) {
        // Checked before an employee's rows are written; a cancellation skips the rest, including
        // the close at the end.
        cancel.throwIfCancelled();
        // The header is repeated above each employee, so that a strip still explains itself once
        // it is cut off.
        for (lxw_col_t c = 0; c < head.size(); ++c)
            worksheet_write_string(sheet, row, c, head[c].c_str(), header);
        ++row;
        const Payslip& p = e.slip;
        lxw_col_t c = 0;
        worksheet_write_string(sheet, row, c++, period.c_str(), cell);
        worksheet_write_string(sheet, row, c++, e.name.c_str(), cell);
        worksheet_write_string(sheet, row, c++, e.employeeNumber.c_str(), cell);
        writeFen(sheet, row, c++, p.gross, money);
        for (const PayslipLine& l : p.deductions)
            writeFen(sheet, row, c++, l.amount, money);
        writeFen(sheet, row, c++, p.tax, money);
        writeFen(sheet, row, c++, p.totalDeductions, money);
        writeFen(sheet, row, c++, p.net, p.netNegative() ? warn : money);
        if (book.withBonus) {
            if (p.bonus) {
                writeFen(sheet, row, c++, p.bonus->amount, money);
                writeFen(sheet, row, c++, p.bonus->tax, money);
            } else {
                // Two blank cells keep the border and hold the place of the bonus and its tax;
                // without them the total would slip into the bonus column.
                worksheet_write_blank(sheet, row, c++, cell);
                worksheet_write_blank(sheet, row, c++, cell);
            }
            writeFen(sheet, row, c++, p.netTotal, p.netTotal < 0 ? warn : money);
        }
        worksheet_write_string(
            sheet, row, c++, p.taxSource == PayslipTaxSource::Payroll ? "工资单扣缴" : "本期应预扣",
            cell);
        worksheet_write_string(sheet, row, c++,
                               p.netNegative() || p.netTotal < 0 ? "实发为负数，请核对" : "", cell);
        // Each employee takes three rows: the first has its header in row 0 and figures in row 1,
        // the second starts at row 3.
        row += 2; // the blank row the scissors go through
    }
    worksheet_set_column(sheet, 0, 0, 10, nullptr);
    worksheet_set_column(sheet, 1, 2, 11, nullptr);
    // The last two columns, the tax source and the remark, get more width. With 14 columns this
    // range is 3 to 11 and the next one 12 to 13.
    worksheet_set_column(sheet, 3, static_cast<lxw_col_t>(head.size() - 3), 11, nullptr);
    worksheet_set_column(sheet, static_cast<lxw_col_t>(head.size() - 2),
                         static_cast<lxw_col_t>(head.size() - 1), 16, nullptr);
    worksheet_set_landscape(sheet);
    worksheet_set_paper(sheet, 9); // A4
    // One page wide and as many pages long as needed.
    worksheet_fit_to_pages(sheet, 1, 0);

    lxw_worksheet* totals = workbook_add_worksheet(wb, "汇总");
    worksheet_write_string(totals, 0, 0, title.c_str(), bold);
    worksheet_write_string(totals, 1, 0, "人数", nullptr);
    worksheet_write_number(totals, 1, 1, static_cast<double>(book.entries.size()), nullptr);
    lxw_row_t t = 2;
    // Writes at row `t` and moves it on, so the order of the calls is the order of the rows. With
    // two deductions and no bonus, gross lands in row 2, the grand total in row 8, the capitals in
    // row 9 and a warning in row 10.
    auto total = [&](const std::string& label, Fen amount, bool strong = false) {
        worksheet_write_string(totals, t, 0, label.c_str(), strong ? bold : nullptr);
        writeFen(totals, t, 1, amount, strong ? boldMoney : money);
        ++t;
    };
    total("应发工资合计", book.totalGross);
    for (const PayslipColumn& d : book.deductions)
        total(d.label, d.total);
    total("个人所得税", book.totalTax);
    total("扣款合计", book.totalDeductions);
    total("实发工资合计", book.totalNet);
    if (book.withBonus) {
        total("全年一次性奖金", book.totalBonus);
        total("奖金个税(单独计税)", book.totalBonusTax);
    }
    total("实发合计", book.totalNetTotal, true);
    const std::optional<std::string> capitals = amountInCapitals(book.totalNetTotal);
    worksheet_write_string(totals, t, 0, "实发合计（人民币大写）", bold);
    worksheet_write_string(totals, t, 1,
                           capitals ? capitals->c_str() : "合计为负数，不能写成大写金额", bold);
    ++t;
    if (book.negativeNets > 0) {
        const std::string warning =
            "注意：" + std::to_string(book.negativeNets) + " 人实发工资为负数，请核对";
        worksheet_write_string(totals, t, 0, warning.c_str(), bold);
    }
    worksheet_set_column(totals, 0, 0, 24, nullptr);
    worksheet_set_column(totals, 1, 1, 40, nullptr);

    // libxlsxwriter assembles the file when the workbook is closed, so a failure to write it shows
    // up here.
    const lxw_error error = file.close();
    if (error != LXW_NO_ERROR)
        return QString::fromUtf8(lxw_strerror(error));
    return std::nullopt;
}

} // namespace

std::optional<QString> writePayslipWorkbook(const QString& path, const PayslipBook& book,
                                            const CancelToken& cancel) {
    return writeFileAside(
        path, FilePrivacy::OwnerOnly,
        [&](const QString& partial) { return writeAt(partial, book, cancel); }, cancel);
}

} // namespace qv
