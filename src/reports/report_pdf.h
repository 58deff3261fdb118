#pragma once

#include <QByteArray>
#include <QDate>
#include <QPainter>

#include <functional>
#include <memory>
#include <optional>

#include "domain/cancellation.h"
#include "reports/report_data.h"

class QPagedPaintDevice;

namespace qv {

struct PayslipBook;

// Told after each finished statement; returning false stops the document there.
using ReportProgress = std::function<bool(int done, int total)>;

// The font every document is set in: the simplified Chinese cut, so that the PDF embeds
// the SC glyphs whatever the system would fall back to.
inline constexpr const char* kReportFontFamily = "Noto Sans CJK SC";
// Where neither the system nor the program carries it: Windows' own simplified Chinese face.
inline constexpr const char* kReportFallbackFontFamily = "Microsoft YaHei";

// The documents painted onto any paged device: a QPdfWriter, or the QPrinter the print
// dialog set up. Each sets the device's page layout (A4; portrait for statements,
// landscape for the summary) and paints every page, with a running header, the date it was
// made and page numbers.
//
// One statement per employee of `data`, in its order, each starting on a new page and
// numbered on its own. False when `progress` stopped it.
bool paintStatements(QPagedPaintDevice& device, const ReportData& data, QDate madeOn,
                     const ReportProgress& progress = {});
// `cancel` is checked before each page (throws Cancelled).
void paintUnitSummary(QPagedPaintDevice& device, const UnitSummary& summary, QDate madeOn,
                      const CancelToken& cancel = {});

// A document painted a piece at a time, in order (a statement per employee, or a page of
// the summary): printing paints on the interface thread, and between two pieces the window
// answers — its 取消 included. Painting ends with the object; none when it cannot begin.
class Printout {
public:
    static std::unique_ptr<Printout> statements(QPagedPaintDevice& device, ReportData data,
                                                QDate madeOn);
    static std::unique_ptr<Printout> unitSummary(QPagedPaintDevice& device, UnitSummary summary,
                                                 QDate madeOn);
    // A page of payslip strips per piece, the summary page last (reports/payslip_pdf.h).
    static std::unique_ptr<Printout> payslips(QPagedPaintDevice& device, PayslipBook book,
                                              QDate madeOn);
    ~Printout();
    Printout(const Printout&) = delete;
    Printout& operator=(const Printout&) = delete;

    int pieces() const { return m_pieces; }
    void paint(int piece);

private:
    Printout() = default;

    QPainter m_painter;
    int m_pieces = 0;
    std::function<void(int)> m_paint;
};

// A PDF that a printer wrote to a file (a printout's "print to file") gets the text
// repair the exported files get (reports/pdf_text_repair.h), in place: the file keeps its
// length and its permissions. False when it could not be read or written back.
bool repairPrintedPdf(const QString& path);

// The same as PDF files. None when `progress` stopped it.
std::optional<QByteArray> statementsPdf(const ReportData& data, QDate madeOn,
                                        const ReportProgress& progress = {});
QByteArray unitSummaryPdf(const UnitSummary& summary, QDate madeOn, const CancelToken& cancel = {});

// Pages of the summary, as the layout cuts them (rows per page times bands of columns).
int unitSummaryPageCount(const UnitSummary& summary);

} // namespace qv
