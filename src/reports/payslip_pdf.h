#pragma once

#include <QByteArray>
#include <QDate>

#include <optional>

#include "reports/payslip_book.h"
#include "reports/report_pdf.h"

class QPagedPaintDevice;

namespace qv {

// The month's payslips on A4 portrait: strips of equal height stacked down each page with
// a dashed cutting line between them, each with the unit, the month, the employee's name
// and 工号 and only that employee's figures; then a summary page with the unit's totals and
// the total paid out in capitals. `progress` is told the strips done after each page and
// may stop the document there (false).
bool paintPayslips(QPagedPaintDevice& device, const PayslipBook& book, QDate madeOn,
                   const ReportProgress& progress = {});
// The same as a PDF file; none when `progress` stopped it.
std::optional<QByteArray> payslipsPdf(const PayslipBook& book, QDate madeOn,
                                      const ReportProgress& progress = {});

// How the strips fall on the pages.
struct PayslipPageLayout {
    int cellsPerRow = 6;
    int cellRows = 1;       // rows of figures on every strip of the book
    double stripHeight = 0; // points
    int stripsPerPage = 1;
    int stripPages = 0;
    int pages() const { return stripPages + 1; } // and the summary page
};
PayslipPageLayout layoutPayslipPages(const PayslipBook& book);

} // namespace qv
