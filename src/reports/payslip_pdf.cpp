/*
 * Paints a finished PayslipBook as pages of strips followed by a summary page. The layout is
 * computed once from the book, and paintPage then draws a page from that layout and its number
 * alone, so the PDF path and the Printout path share the same code. paintPayslips runs through the
 * pages in one loop and reports progress, while Printout keeps a callback that paints a page on
 * request. Both paths set the page layout, begin the painter, and then paint pages in ascending
 * order, because paintPage moves the device forward by one page at a time.
 */
#include "reports/payslip_pdf.h"

#include <QPagedPaintDevice>

#include <algorithm>
#include <memory>

#include "domain/amount_capitals.h"
#include "domain/bonus.h"
#include "reports/report_canvas.h"

namespace qv {

namespace {

using namespace pdf;

// layoutFor adds these heights up, and paintStrip moves down by the same ones, so a change in one
// must be made in the other. A strip with one row of cells is 4 + 18 + 27 + 2 + 12 + 8 = 71 points
// high, and each further row adds 27. kStripBottom is not painted; it is the gap above the cutting
// line.
constexpr int kCellsPerRow = 6;
constexpr double kStripTop = 4;
constexpr double kStripHeading = 18;
constexpr double kLabelHeight = 12;
constexpr double kValueHeight = 15;
constexpr double kNoteHeight = 12;
constexpr double kStripBottom = 8;

QString payslipTitle() {
    return QStringLiteral("工资条");
}

QString fen(Fen amountFen) {
    return qs(formatAmount(fromFen(amountFen)));
}

QString period(const PayslipBook& book) {
    return qs(payslipPeriodText(book.taxYear, book.month));
}

struct Cell {
    QString label;
    QString value;
    bool strong = false;
    bool warn = false;
};

// The order here is the reading order on the strip. The bonus cells depend on this employee's
// slip, not on the book, so a strip may have three cells fewer than its neighbours.
std::vector<Cell> stripCells(const Payslip& p) {
    std::vector<Cell> cells;
    cells.push_back({QStringLiteral("应发工资"), fen(p.gross)});
    for (const PayslipLine& l : p.deductions)
        cells.push_back({qs(l.label), fen(l.amount)});
    cells.push_back({QStringLiteral("个人所得税"), fen(p.tax)});
    cells.push_back({QStringLiteral("扣款合计"), fen(p.totalDeductions)});
    cells.push_back({QStringLiteral("实发工资"), fen(p.net), true, p.netNegative()});
    if (p.bonus) {
        cells.push_back({QStringLiteral("全年一次性奖金"), fen(p.bonus->amount)});
        cells.push_back({QStringLiteral("奖金个税(单独计税)"), fen(p.bonus->tax)});
        cells.push_back({QStringLiteral("实发合计"), fen(p.netTotal), true, p.netTotal < 0});
    }
    return cells;
}

// The most cells a strip of this book needs: the deductions, the four fixed cells of stripCells,
// and three more once some employee has a bonus. Sizing for the fullest strip keeps the strips
// equally high. A cell added to stripCells must be counted here too, or it may fall outside the
// rows and not be painted.
int cellCountOf(const PayslipBook& book) {
    return static_cast<int>(book.deductions.size()) + 4 + (book.withBonus ? 3 : 0);
}

QString taxNote(const Payslip& p) {
    QString note = p.taxSource == PayslipTaxSource::Payroll
                       ? QStringLiteral("个人所得税为工资单扣缴数。")
                       : QStringLiteral("个人所得税为本期应预扣（未录入工资单扣缴）。");
    if (p.bonus)
        note += QStringLiteral("奖金按全年一次性奖金单独计税。");
    return note;
}

void paintStrip(Canvas& c, const PageGeometry& g, const PayslipBook& book, const PayslipEntry& e,
                const PayslipPageLayout& l, double top) {
    const double x = g.margin;
    const double width = g.contentWidth();
    double y = top + kStripTop;
    const QString heading = QStringLiteral("%1 · %2工资条").arg(qs(book.unitName), period(book));
    const QString who =
        QStringLiteral("姓名：%1　　工号：%2")
            .arg(c.elide(Style::BodyBold, qs(e.name), 120),
                 e.employeeNumber.empty() ? QStringLiteral("—") : qs(e.employeeNumber));
    // The name and number take their measured width, up to 55% of the strip; the heading gets the
    // rest less a gap of 8 and is shortened to fit. The name was already cut to 120 points, so a
    // long one does not push the number out.
    const double whoWidth = std::min(width * 0.55, c.width(Style::BodyBold, who) + 4);
    c.text(QRectF(x, y, width - whoWidth - 8, 14), Style::BodyBold,
           c.elide(Style::BodyBold, heading, width - whoWidth - 8),
           Qt::AlignLeft | Qt::AlignVCenter);
    c.text(QRectF(x + width - whoWidth, y, whoWidth, 14), Style::BodyBold, who,
           Qt::AlignRight | Qt::AlignVCenter);
    y += kStripHeading;

    const std::vector<Cell> cells = stripCells(e.slip);
    const double cellWidth = width / l.cellsPerRow;
    for (int row = 0; row < l.cellRows; ++row) {
        c.fill(QRectF(x, y, width, kLabelHeight), kHeaderFill);
        c.line({x, y}, {x + width, y}, 0.5);
        for (int col = 0; col < l.cellsPerRow; ++col) {
            // Cells run left to right, then down: with six per row, row 1 column 2 is cell 8.
            // Positions past the last cell stay blank but keep their grid lines.
            const auto i = static_cast<std::size_t>(row * l.cellsPerRow + col);
            const double cx = x + col * cellWidth;
            if (i < cells.size()) {
                const Cell& cell = cells[i];
                c.text(QRectF(cx + 2, y, cellWidth - 4, kLabelHeight), Style::Small,
                       c.elide(Style::Small, cell.label, cellWidth - 4),
                       Qt::AlignHCenter | Qt::AlignVCenter, kMuted);
                c.text(QRectF(cx + 2, y + kLabelHeight, cellWidth - 4, kValueHeight),
                       cell.strong ? Style::CellBold : Style::Cell, cell.value,
                       Qt::AlignHCenter | Qt::AlignVCenter, cell.warn ? kWarn : kInk);
            }
        }
        // The bound is inclusive because six cells need seven vertical lines, the last being the
        // right border.
        for (int col = 0; col <= l.cellsPerRow; ++col) {
            const double cx = x + col * cellWidth;
            c.line({cx, y}, {cx, y + kLabelHeight + kValueHeight}, 0.5);
        }
        c.line({x, y + kLabelHeight}, {x + width, y + kLabelHeight}, 0.3);
        y += kLabelHeight + kValueHeight;
        c.line({x, y}, {x + width, y}, 0.5);
    }
    y += 2;
    QString note = taxNote(e.slip);
    // Both figures are tested because a bonus can lift the total above zero while the wage net
    // stays negative; the note still warns then, although the total's own cell does not.
    const bool warn = e.slip.netNegative() || e.slip.netTotal < 0;
    if (warn)
        note += QStringLiteral("注意：实发为负数（扣款多于应发），请核对后再发放。");
    c.text(QRectF(x, y, width, kNoteHeight), Style::Small, c.elide(Style::Small, note, width),
           Qt::AlignLeft | Qt::AlignVCenter, warn ? kWarn : kMuted);
}

void paintSummary(Canvas& c, const PageGeometry& g, const PayslipBook& book) {
    const double x = g.margin;
    const double width = g.contentWidth();
    double y = g.contentTop();
    c.text(QRectF(x, y, width, 24), Style::Title, QStringLiteral("工资条汇总"),
           Qt::AlignHCenter | Qt::AlignVCenter);
    y += 26;
    c.text(QRectF(x, y, width, 14), Style::Body,
           QStringLiteral("%1 · %2 · 共 %3 人")
               .arg(qs(book.unitName), period(book))
               .arg(book.entries.size()),
           Qt::AlignHCenter | Qt::AlignVCenter, kMuted);
    y += 26;

    std::vector<std::pair<QString, Fen>> rows;
    rows.emplace_back(QStringLiteral("应发工资合计"), book.totalGross);
    for (const PayslipColumn& d : book.deductions)
        rows.emplace_back(qs(d.label), d.total);
    rows.emplace_back(QStringLiteral("个人所得税"), book.totalTax);
    rows.emplace_back(QStringLiteral("扣款合计"), book.totalDeductions);
    rows.emplace_back(QStringLiteral("实发工资合计"), book.totalNet);
    if (book.withBonus) {
        rows.emplace_back(QStringLiteral("全年一次性奖金"), book.totalBonus);
        rows.emplace_back(QStringLiteral("奖金个税(单独计税)"), book.totalBonusTax);
    }
    rows.emplace_back(QStringLiteral("实发合计"), book.totalNetTotal);

    // At most 320 points wide and centred, so that labels and amounts stay close together.
    const double tableWidth = std::min(width, 320.0);
    const double left = x + (width - tableWidth) / 2;
    const std::vector<TableColumn> columns{{tableWidth * 0.6, Qt::AlignLeft},
                                           {tableWidth * 0.4, Qt::AlignRight}};
    c.line({left, y}, {left + tableWidth, y}, 0.8, kInk);
    paintRow(c, left, y, 18, columns, {QStringLiteral("项目"), QStringLiteral("金额（元）")},
             Style::HeaderCell, kHeaderFill);
    y += 18;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The bold, filled row is chosen by position, so the grand total must remain the last one
        // added to `rows`.
        const bool last = i + 1 == rows.size();
        paintRow(c, left, y, 17, columns, {rows[i].first, fen(rows[i].second)},
                 last ? Style::CellBold : Style::Cell, last ? kTotalFill : QColor());
        y += 17;
    }
    c.line({left, y}, {left + tableWidth, y}, 0.8, kInk);
    y += 16;

    // Without a spelling in capitals the line shows the amount in digits, in the warning colour,
    // instead of leaving the total out.
    const std::optional<std::string> capitals = amountInCapitals(book.totalNetTotal);
    c.text(QRectF(x, y, width, 18), Style::Heading,
           capitals ? QStringLiteral("实发合计（人民币大写）：%1").arg(qs(*capitals))
                    : QStringLiteral("实发合计为负数 %1 元，不能写成大写金额，请核对。")
                          .arg(fen(book.totalNetTotal)),
           Qt::AlignHCenter | Qt::AlignVCenter, capitals ? kInk : kWarn);
    y += 28;

    const int count = static_cast<int>(book.entries.size());
    QStringList notes;
    // The second number is the remainder: with 10 entries of which 7 use the payroll's tax, it
    // prints 7 and 3.
    notes << QStringLiteral(
                 "个人所得税：%1 人为工资单扣缴数，%2 人为本期应预扣（未录入工资单扣缴）。")
                 .arg(book.payrollTaxes)
                 .arg(count - book.payrollTaxes);
    if (book.withBonus) {
        notes << QStringLiteral("全年一次性奖金随本月发放，按单独计税计算奖金个税。");
        const std::string policy = separateBonusTaxPolicyNote(book.taxYear);
        if (!policy.empty())
            notes << qs(policy);
    }
    for (const QString& n : notes) {
        for (const QString& line : c.wrap(Style::Small, n, width)) {
            c.text(QRectF(x, y, width, 12), Style::Small, line, Qt::AlignLeft | Qt::AlignVCenter,
                   kMuted);
            y += 12;
        }
    }
    if (book.negativeNets > 0) {
        QStringList names;
        for (const PayslipEntry& e : book.entries) {
            if (e.slip.netNegative())
                names << qs(e.name);
        }
        const QString warning =
            QStringLiteral("注意：%1 人实发工资为负数（扣款多于应发），已在其工资条上标注：%2。")
                .arg(book.negativeNets)
                .arg(names.join(QStringLiteral("、")));
        for (const QString& line : c.wrap(Style::Small, warning, width)) {
            // The list of names can be long, so it stops before a line that would pass the bottom
            // of the content area; the strips themselves still carry the warning.
            if (y + 12 > g.contentBottom())
                break;
            c.text(QRectF(x, y, width, 12), Style::Small, line, Qt::AlignLeft | Qt::AlignVCenter,
                   kWarn);
            y += 12;
        }
    }
}

PayslipPageLayout layoutFor(const PayslipBook& book, const PageGeometry& g) {
    PayslipPageLayout l;
    l.cellsPerRow = kCellsPerRow;
    // Rounds up to whole rows: 3 deductions with a bonus make 3 + 4 + 3 = 10 cells, and (10 + 5) /
    // 6 gives 2 rows.
    l.cellRows = (cellCountOf(book) + kCellsPerRow - 1) / kCellsPerRow;
    l.stripHeight = kStripTop + kStripHeading + l.cellRows * (kLabelHeight + kValueHeight) + 2 +
                    kNoteHeight + kStripBottom;
    // Truncation leaves only whole strips on a page. The minimum of 1 keeps the division below
    // from dividing by zero when a strip is taller than the content area.
    l.stripsPerPage =
        std::max(1, static_cast<int>((g.contentBottom() - g.contentTop()) / l.stripHeight));
    const int count = static_cast<int>(book.entries.size());
    // Rounds up again: 10 entries at 7 per page give 2 pages of strips. An empty book gives 0, so
    // its summary is the first and only page.
    l.stripPages = (count + l.stripsPerPage - 1) / l.stripsPerPage;
    return l;
}

// Page `page` (0-based) of the document: strips, or the summary as the last page.
void paintPage(QPagedPaintDevice& device, Canvas& c, const PayslipBook& book,
               const PayslipPageLayout& l, const QDate& madeOn, int page) {
    const PageGeometry g = portraitA4();
    // The painter's begin has already opened the first page, so only later pages ask for a new
    // one.
    if (page > 0)
        device.newPage();
    const QString left = QStringLiteral("%1 · %2").arg(qs(book.unitName), period(book));
    // Strip pages are numbered 0 to stripPages - 1, which makes stripPages itself the summary.
    const bool summary = page == l.stripPages;
    paintFrame(c, g, left, summary ? QStringLiteral("工资条汇总") : payslipTitle(), madeOn,
               page + 1, l.pages());
    if (summary) {
        paintSummary(c, g, book);
        return;
    }
    const int first = page * l.stripsPerPage;
    // With 7 strips per page and 10 entries, page 1 covers entries 7 to 9.
    const int last =
        std::min(first + l.stripsPerPage, static_cast<int>(book.entries.size())); // exclusive
    double y = g.contentTop();
    for (int i = first; i < last; ++i) {
        paintStrip(c, g, book, book.entries[static_cast<std::size_t>(i)], l, y);
        y += l.stripHeight;
        // Runs across the full paper width, margins included, and also follows the last strip of a
        // page.
        c.dashedLine({0, y}, {g.width, y});
    }
}

} // namespace

PayslipPageLayout layoutPayslipPages(const PayslipBook& book) {
    return layoutFor(book, portraitA4());
}

bool paintPayslips(QPagedPaintDevice& device, const PayslipBook& book, QDate madeOn,
                   const ReportProgress& progress) {
    // Set before the painter begins, so the first page already has this layout.
    device.setPageLayout(a4Layout(QPageLayout::Portrait));
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    Canvas c(device, &painter);
    const PayslipPageLayout l = layoutPayslipPages(book);
    const int total = static_cast<int>(book.entries.size());
    bool finished = true;
    for (int page = 0; page < l.pages(); ++page) {
        paintPage(device, c, book, l, madeOn, page);
        // Capped at the number of entries: 10 strips at 7 per page report 7, 10 and, after the
        // summary, 10 again. A false answer after the summary also counts as stopped.
        const int done = std::min(total, (page + 1) * l.stripsPerPage);
        if (progress && !progress(done, total)) {
            finished = false;
            break;
        }
    }
    // Ended on both paths, and before payslipsPdf asks its target to finish the file.
    painter.end();
    return finished;
}

std::optional<QByteArray> payslipsPdf(const PayslipBook& book, QDate madeOn,
                                      const ReportProgress& progress) {
    PdfTarget target(QStringLiteral("%1 · %2").arg(payslipTitle(), period(book)));
    if (!paintPayslips(target.writer(), book, madeOn, progress))
        return std::nullopt;
    return target.finish();
}

// Prepares the same pages for painting one by one; null when the painter cannot begin on the
// device. The book is taken by value and kept in the callback together with the canvas, so the
// caller's copy may go. The device is captured by reference and must outlive the callback.
std::unique_ptr<Printout> Printout::payslips(QPagedPaintDevice& device, PayslipBook book,
                                             QDate madeOn) {
    device.setPageLayout(a4Layout(QPageLayout::Portrait));
    std::unique_ptr<Printout> out(new Printout);
    if (!out->m_painter.begin(&device))
        return nullptr;
    // The canvas points to the painter inside the heap-allocated Printout, whose address does not
    // change when the unique_ptr is returned.
    auto canvas = std::make_shared<Canvas>(device, &out->m_painter);
    auto shared = std::make_shared<const PayslipBook>(std::move(book));
    const PayslipPageLayout layout = layoutPayslipPages(*shared);
    out->m_pieces = layout.pages();
    out->m_paint = [&device, canvas, shared, layout, madeOn](int page) {
        paintPage(device, *canvas, *shared, layout, madeOn, page);
    };
    return out;
}

} // namespace qv
