#include "reports/report_pdf.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "domain/money.h"
#include "reports/pdf_text_repair.h"
#include "reports/report_canvas.h"

namespace qv {

namespace {

using namespace pdf;

// ---------------------------------------------------------------------------------------
// The statement: blocks laid out down the page, a block that does not fit starts a page

struct Block {
    double height = 0;
    std::function<void(Canvas&, double top)> paint;
    bool keepWithNext = false; // a heading stays with what it heads
};

QString statementTitle() {
    return QStringLiteral("个人全年预扣明细");
}

QString methodText() {
    return QStringLiteral(
        "计算方法：累计预扣法（国家税务总局公告 2018 年第 61 号），本期应预扣 = "
        "累计应纳税所得额 × 预扣率 − 速算扣除数 − 累计减免税额 − 累计已预扣税额。");
}

void addHeading(std::vector<Block>& blocks, double left, double width, const QString& text) {
    blocks.push_back({20,
                      [=](Canvas& c, double top) {
                          c.text(QRectF(left, top + 4, width, 14), Style::Heading, text,
                                 Qt::AlignLeft | Qt::AlignVCenter);
                      },
                      true});
}

// A paragraph as blocks of one line each, so that a long one may continue on the next page.
void addParagraph(std::vector<Block>& blocks, const Canvas& measure, double left, double width,
                  const QString& text, Style style, const QColor& color = kInk,
                  const QString& bullet = {}) {
    const double indent = bullet.isEmpty() ? 0 : 10;
    const double lineHeight = measure.lineHeight(style);
    const QStringList lines = measure.wrap(style, text, width - indent);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i];
        const bool first = i == 0;
        blocks.push_back({lineHeight, [=](Canvas& c, double top) {
                              if (first && !bullet.isEmpty())
                                  c.text(QRectF(left, top, indent, lineHeight), style, bullet,
                                         Qt::AlignLeft | Qt::AlignVCenter, color);
                              c.text(QRectF(left + indent, top, width - indent, lineHeight), style,
                                     line, Qt::AlignLeft | Qt::AlignVCenter, color);
                          }});
    }
}

void addSpace(std::vector<Block>& blocks, double height) {
    blocks.push_back({height, [](Canvas&, double) {}});
}

std::vector<Block> statementBlocks(const EmployeeStatement& s, const Canvas& measure,
                                   const PageGeometry& g) {
    std::vector<Block> blocks;
    const double left = g.margin;
    const double width = g.contentWidth();
    const QString name = qs(s.name);

    // Title.
    blocks.push_back({42, [=](Canvas& c, double top) {
                          c.text(QRectF(left, top, width, 24), Style::Title, statementTitle(),
                                 Qt::AlignHCenter | Qt::AlignVCenter);
                          c.text(QRectF(left, top + 25, width, 14), Style::Body,
                                 QStringLiteral("%1 · %2 年度 · 工资薪金所得个人所得税累计预扣")
                                     .arg(qs(s.unitName))
                                     .arg(s.taxYear),
                                 Qt::AlignHCenter | Qt::AlignVCenter, kMuted);
                      }});

    // Who and when.
    {
        const double rowHeight = 16;
        const double labelWidth = 92;
        const double half = width / 2;
        struct Pair {
            QString label;
            QString value;
        };
        const std::vector<std::pair<Pair, Pair>> rows{
            {{QStringLiteral("姓名"), name}, {QStringLiteral("单位"), qs(s.unitName)}},
            {{QStringLiteral("税款所属年度"), QStringLiteral("%1 年").arg(s.taxYear)},
             {QStringLiteral("年终奖"), amount(s.bonus.bonus) + QStringLiteral(" 元")}},
            {{QStringLiteral("入职日期"), qs(s.hireDate)},
             {QStringLiteral("离职日期"), qs(s.leaveDate)}},
        };
        const QString firstTime = qs(s.firstTime);
        const double height = rowHeight * static_cast<double>(rows.size() + 1) + 6;
        blocks.push_back(
            {height + 8, [=](Canvas& c, double top) {
                 c.fill(QRectF(left, top, width, height), kStripeFill);
                 double y = top + 3;
                 auto pair = [&](double x, double w, const Pair& p) {
                     c.text(QRectF(x + 8, y, labelWidth, rowHeight), Style::Body, p.label,
                            Qt::AlignLeft | Qt::AlignVCenter, kMuted);
                     c.text(QRectF(x + 8 + labelWidth, y, w - labelWidth - 12, rowHeight),
                            Style::BodyBold, c.elide(Style::BodyBold, p.value, w - labelWidth - 12),
                            Qt::AlignLeft | Qt::AlignVCenter);
                 };
                 for (const auto& [a, b] : rows) {
                     pair(left, half, a);
                     pair(left + half, half, b);
                     y += rowHeight;
                 }
                 pair(left, width, {QStringLiteral("首次取得工资薪金"), firstTime});
             }});
    }

    // The twelve months.
    addHeading(blocks, left, width, QStringLiteral("一、各月预扣明细（元）"));
    {
        const double monthWidth = 38;
        const double rateWidth = 38;
        const double amountWidth = (width - monthWidth - rateWidth) / 6;
        const std::vector<TableColumn> columns{{monthWidth, Qt::AlignHCenter},
                                               {amountWidth},
                                               {amountWidth},
                                               {rateWidth},
                                               {amountWidth},
                                               {amountWidth},
                                               {amountWidth},
                                               {amountWidth}};
        const QStringList header{QStringLiteral("月份"),
                                 QStringLiteral("本期收入"),
                                 QStringLiteral("累计应纳税所得额"),
                                 QStringLiteral("税率"),
                                 QStringLiteral("本期应预扣"),
                                 QStringLiteral("累计已预扣"),
                                 QStringLiteral("工资单扣缴"),
                                 QStringLiteral("差异")};
        const double headerHeight = 19;
        const double rowHeight = 14;
        blocks.push_back({headerHeight, [=](Canvas& c, double top) {
                              c.line({left, top}, {left + width, top}, 0.8, kInk);
                              std::vector<TableColumn> centred = columns;
                              for (TableColumn& col : centred)
                                  col.align = Qt::AlignHCenter;
                              paintRow(c, left, top, headerHeight, centred, header,
                                       Style::HeaderCell, kHeaderFill);
                          }});
        for (std::size_t i = 0; i < s.rows.size(); ++i) {
            const StatementRow& r = s.rows[i];
            const QStringList cells{QStringLiteral("%1月").arg(r.month),
                                    amount(r.income),
                                    amount(r.cumTaxable),
                                    qs(formatRatePercent(r.rate)),
                                    amount(r.thisMonthTax),
                                    amount(r.cumTax),
                                    qs(formatOptionalAmount(r.withheld)),
                                    qs(formatDifference(r.difference))};
            const QColor fill = i % 2 == 1 ? kStripeFill : QColor();
            blocks.push_back({rowHeight, [=](Canvas& c, double top) {
                                  paintRow(c, left, top, rowHeight, columns, cells, Style::Cell,
                                           fill);
                              }});
        }
        const QStringList totals{QStringLiteral("合计"),
                                 amount(s.totalIncome),
                                 QString(),
                                 QString(),
                                 amount(s.totalTax),
                                 amount(s.yearCumTax),
                                 qs(formatOptionalAmount(s.withheldSum.sum)),
                                 qs(formatDifference(s.differenceSum.sum))};
        blocks.push_back({rowHeight + 2, [=](Canvas& c, double top) {
                              paintRow(c, left, top, rowHeight + 2, columns, totals,
                                       Style::CellBold, kTotalFill);
                              c.line({left, top + rowHeight + 2},
                                     {left + width, top + rowHeight + 2}, 0.8, kInk);
                          }});
        addSpace(blocks, 4);
        QString note = QStringLiteral("差异 = 工资单扣缴 − 本期应预扣：正数为多扣，负数为少扣，"
                                      "「—」为未录入工资单扣缴。");
        if (s.differenceSum.sum)
            note += QStringLiteral("已录入 %1 个月工资单扣缴，差异合计 %2，%3。")
                        .arg(s.differenceSum.monthsWithData)
                        .arg(qs(formatDifference(s.differenceSum.sum)),
                             qs(payrollDifferenceText(s.differenceSum.sum).value_or("")));
        addParagraph(blocks, measure, left, width, note, Style::Small, kMuted);
    }

    // The bonus.
    addSpace(blocks, 4);
    addHeading(blocks, left, width, QStringLiteral("二、年终奖计税对比"));
    {
        const BonusComparison& b = s.bonus;
        const double labelWidth = width * 0.46;
        const double amountWidth = (width - labelWidth) / 2;
        const std::vector<TableColumn> columns{
            {labelWidth, Qt::AlignLeft}, {amountWidth}, {amountWidth}};
        const double rowHeight = 14.5;
        const bool separate = b.recommended == BonusMethod::Separate;
        const QString mark = QStringLiteral("（推荐）");
        const Fen separateTotal = toFen(b.annualTaxWithoutBonus) + toFen(b.separateTax);
        std::vector<QStringList> rows{
            {QStringLiteral("方案"), QStringLiteral("奖金税额"),
             QStringLiteral("全年总税（工资+奖金）")},
            {QStringLiteral("单独计税 · 税率 ") + qs(formatRatePercent(b.separateRate)) +
                 (separate ? mark : QString()),
             amount(b.separateTax), amount(fromFen(separateTotal))},
            {QStringLiteral("并入综合所得") + (separate ? QString() : mark),
             amount(b.mergeIncrementalTax), amount(b.annualTaxWithBonus)},
        };
        // A split that saves nothing is one of the two rows above.
        if (s.bestSplit.savings > 0)
            rows.push_back({QStringLiteral("最优拆分：单独 %1 + 并入 %2")
                                .arg(amount(fromFen(s.bestSplit.separate)),
                                     amount(fromFen(s.bestSplit.merged))),
                            QStringLiteral("—"), amount(fromFen(s.bestSplit.totalTax))});
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const QStringList cells = rows[i];
            const bool head = i == 0;
            blocks.push_back({rowHeight, [=](Canvas& c, double top) {
                                  if (head)
                                      c.line({left, top}, {left + width, top}, 0.8, kInk);
                                  paintRow(c, left, top, rowHeight, columns, cells,
                                           head ? Style::HeaderCell : Style::Cell,
                                           head ? kHeaderFill : QColor());
                              }});
        }
        addSpace(blocks, 4);
        addParagraph(
            blocks, measure, left, width,
            QStringLiteral("推荐「%1」，较另一方案约省 %2 元。")
                .arg(separate ? QStringLiteral("单独计税") : QStringLiteral("并入综合所得"),
                     amount(b.savings)),
            Style::BodyBold);
        QString split =
            QStringLiteral("最优拆分：单独计税 %1 元 + 并入综合所得 %2 元，合计税额 %3 元")
                .arg(amount(fromFen(s.bestSplit.separate)), amount(fromFen(s.bestSplit.merged)),
                     amount(fromFen(s.bestSplit.totalTax)));
        split +=
            QStringLiteral("，较推荐方案再省 %1 元。").arg(amount(fromFen(s.bestSplit.savings)));
        if (s.bestSplit.savings > 0)
            addParagraph(blocks, measure, left, width, split, Style::Body);
        if (s.trap)
            addParagraph(
                blocks, measure, left, width,
                QStringLiteral("提示：年终奖处于盲区（%1 – %2 元），改发 %3 元，两者均按最优方式"
                               "计税，员工税后可多得 %4 元。")
                    .arg(amount(fromFen(s.trap->zone.from)), amount(fromFen(s.trap->zone.to)),
                         amount(fromFen(s.trap->payInstead)),
                         amount(fromFen(s.trap->afterTaxGain))),
                Style::BodyBold);
        for (const std::string& line : s.bonusExplanation)
            addParagraph(blocks, measure, left, width, qs(line), Style::Small, kMuted,
                         QStringLiteral("•"));
        if (!s.bonusPolicyNote.empty())
            addParagraph(blocks, measure, left, width, qs(s.bonusPolicyNote), Style::Small, kMuted,
                         QStringLiteral("•"));
    }

    // The settlement.
    addSpace(blocks, 4);
    addHeading(blocks, left, width, QStringLiteral("三、年度汇算预估"));
    {
        const AnnualSettlementEstimate& e = s.settlement;
        addParagraph(blocks, measure, left, width, qs(settlementBalanceText(e)), Style::BodyBold);
        addParagraph(blocks, measure, left, width,
                     QStringLiteral("全年综合所得 %1 元。").arg(amount(fromFen(e.annualIncome))) +
                         qs(settlementBasisText(e)),
                     Style::Body);
        if (const std::string note = settlementExemptionText(e); !note.empty())
            addParagraph(blocks, measure, left, width, qs(note), Style::Body);
        addParagraph(
            blocks, measure, left, width,
            QStringLiteral("假设本单位为全年唯一的综合所得来源，仅供参考，以年度汇算结果为准。"),
            Style::Small, kMuted);
    }

    addSpace(blocks, 6);
    addParagraph(blocks, measure, left, width, methodText(), Style::Small, kMuted);
    return blocks;
}

// Pages of blocks: the index of the first block of each page.
std::vector<std::size_t> paginate(const std::vector<Block>& blocks, const PageGeometry& g) {
    std::vector<std::size_t> starts{0};
    const double room = g.contentBottom() - g.contentTop();
    double used = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // A heading moves with the block after it.
        double need = blocks[i].height;
        if (blocks[i].keepWithNext && i + 1 < blocks.size())
            need += blocks[i + 1].height;
        if (used > 0 && used + need > room) {
            starts.push_back(i);
            used = 0;
        }
        used += blocks[i].height;
    }
    return starts;
}

// Where a statement stands in a document of several: the pages before it and the pages of the
// whole file, so that each page names its employee's page and the file's.
struct PlaceInDocument {
    int pagesBefore = 0;
    int documentPages = 0;
};

int statementPageCount(QPagedPaintDevice& device, QPainter& painter, const EmployeeStatement& s) {
    const PageGeometry g = portraitA4();
    const Canvas canvas(device, &painter);
    return static_cast<int>(paginate(statementBlocks(s, canvas, g), g).size());
}

// Pages the statements of `data` take, each counted once laid out as it will be painted.
std::vector<int> statementPageCounts(QPagedPaintDevice& device, QPainter& painter,
                                     const ReportData& data) {
    std::vector<int> counts;
    counts.reserve(data.employees.size());
    for (const auto& e : data.employees)
        counts.push_back(statementPageCount(device, painter, buildEmployeeStatement(data, e)));
    return counts;
}

void paintStatement(QPagedPaintDevice& device, QPainter& painter, const EmployeeStatement& s,
                    const QDate& madeOn, bool firstInDocument,
                    std::optional<PlaceInDocument> place = std::nullopt) {
    const PageGeometry g = portraitA4();
    Canvas canvas(device, &painter);
    const std::vector<Block> blocks = statementBlocks(s, canvas, g);
    const std::vector<std::size_t> starts = paginate(blocks, g);
    const int pages = static_cast<int>(starts.size());
    const QString left =
        QStringLiteral("%1 · %2 年度 · %3").arg(qs(s.unitName)).arg(s.taxYear).arg(qs(s.name));
    for (int page = 0; page < pages; ++page) {
        if (page > 0 || !firstInDocument)
            device.newPage();
        const QString pageText =
            place ? QStringLiteral("%1 %2/%3 · %4")
                        .arg(qs(s.name))
                        .arg(page + 1)
                        .arg(pages)
                        .arg(pageOfPages(place->pagesBefore + page + 1, place->documentPages))
                  : pageOfPages(page + 1, pages);
        paintFrame(canvas, g, left, statementTitle(), madeOn, pageText);
        const std::size_t begin = starts[static_cast<std::size_t>(page)];
        const std::size_t end =
            page + 1 < pages ? starts[static_cast<std::size_t>(page) + 1] : blocks.size();
        double y = g.contentTop();
        for (std::size_t i = begin; i < end; ++i) {
            blocks[i].paint(canvas, y);
            y += blocks[i].height;
        }
    }
}

// ---------------------------------------------------------------------------------------
// The unit summary: rows cut into pages, columns into bands that each repeat the names

constexpr int kMonths = 12;
constexpr double kSummaryRowHeight = 13.5;
constexpr double kSummaryHeaderHeight = 18;
constexpr double kSummaryTitleHeight = 36;
constexpr double kSummaryNameMaxWidth = 96;
constexpr double kSummaryFootnoteHeight = 16; // under the total row on the last page

struct SummaryLayout {
    std::vector<double> widths;          // name, twelve months, year total, difference total
    std::vector<std::vector<int>> bands; // the columns of each band after the name
    int rowsPerPage = 1;
    int rowChunks = 1;
    int pages() const { return rowChunks * static_cast<int>(bands.size()); }
};

QStringList summaryHeader() {
    QStringList header{QStringLiteral("姓名")};
    for (int m = 1; m <= kMonths; ++m)
        header << QStringLiteral("%1月").arg(m);
    header << QStringLiteral("全年合计") << QStringLiteral("扣缴差异合计")
           << QStringLiteral("汇算退补"); // the card's 预计汇算退补, short enough for one band
    return header;
}

// Row `r` of the summary's table, with its settlement as the all-staff card shows it.
QStringList summaryCells(const UnitSummary& s, std::size_t r) {
    const AllStaffRow& row = s.table.rows[r];
    QStringList cells{qs(row.name)};
    for (int m = 0; m < kMonths; ++m)
        cells << amount(static_cast<std::size_t>(m) < row.monthly.size()
                            ? row.monthly[static_cast<std::size_t>(m)]
                            : 0.0);
    cells << amount(row.yearTotal) << qs(formatDifference(row.diffSum))
          << qs(settlementCellText(r < s.settlements.size() ? s.settlements[r] : 0));
    return cells;
}

QStringList summaryTotalCells(const UnitSummary& s) {
    const AllStaffTable& t = s.table;
    QStringList cells{QStringLiteral("合计")};
    for (int m = 0; m < kMonths; ++m)
        cells << amount(static_cast<std::size_t>(m) < t.colTotals.size()
                            ? t.colTotals[static_cast<std::size_t>(m)]
                            : 0.0);
    cells << amount(t.grandTotal) << qs(formatDifference(t.totalDifference))
          << qs(settlementCellText(s.settlementTotal));
    return cells;
}

// A row under the total: one item paid to payees, or every item with the wages.
QStringList summaryOtherIncomeCells(const UnitSummary::OtherIncomeRow& row) {
    QStringList cells{qs(row.label)};
    for (const std::optional<Fen>& m : row.months)
        cells << (m ? amount(fromFen(*m)) : QString());
    cells << amount(fromFen(row.year)) << QString() << QString();
    return cells;
}

SummaryLayout layoutSummary(const UnitSummary& s, const Canvas& c, const PageGeometry& g) {
    SummaryLayout l;
    const QStringList header = summaryHeader();
    const int columns = static_cast<int>(header.size());
    l.widths.assign(static_cast<std::size_t>(columns), 0.0);
    auto widen = [&](const QStringList& cells, Style style) {
        for (int i = 0; i < columns && i < cells.size(); ++i)
            l.widths[static_cast<std::size_t>(i)] =
                std::max(l.widths[static_cast<std::size_t>(i)],
                         c.width(style, cells[i]) + 2 * kCellPadding + 1);
    };
    widen(header, Style::HeaderCell);
    for (std::size_t r = 0; r < s.table.rows.size(); ++r)
        widen(summaryCells(s, r), Style::DenseCell);
    widen(summaryTotalCells(s), Style::DenseCellBold);
    for (const UnitSummary::OtherIncomeRow& row : s.otherIncome)
        widen(summaryOtherIncomeCells(row), Style::DenseCellBold);
    l.widths[0] = std::min(l.widths[0], kSummaryNameMaxWidth);

    // The month columns share out what is left when everything fits; otherwise bands.
    const double room = g.contentWidth() - l.widths[0];
    std::vector<int> band;
    double used = 0;
    for (int i = 1; i < columns; ++i) {
        const double w = l.widths[static_cast<std::size_t>(i)];
        if (!band.empty() && used + w > room) {
            l.bands.push_back(band);
            band.clear();
            used = 0;
        }
        band.push_back(i);
        used += w;
    }
    l.bands.push_back(band);
    for (const std::vector<int>& b : l.bands) {
        double bandWidth = 0;
        for (int i : b)
            bandWidth += l.widths[static_cast<std::size_t>(i)];
        const double extra = (room - bandWidth) / static_cast<double>(b.size());
        if (extra > 0 && l.bands.size() == 1)
            for (int i : b)
                l.widths[static_cast<std::size_t>(i)] += extra;
    }

    const double tableRoom = g.contentBottom() - g.contentTop() - kSummaryTitleHeight -
                             kSummaryHeaderHeight - kSummaryFootnoteHeight;
    l.rowsPerPage = std::max(1, static_cast<int>(std::floor(tableRoom / kSummaryRowHeight)));
    // With the total row and the rows of the other items under it.
    const int rows = static_cast<int>(s.table.rows.size() + 1 + s.otherIncome.size());
    l.rowChunks = (rows + l.rowsPerPage - 1) / l.rowsPerPage;
    return l;
}

QString summaryTitle() {
    return QStringLiteral("全员预扣汇总");
}

// One page of the summary (counted from 0), painted after the pages before it.
void paintSummaryPage(QPagedPaintDevice& device, Canvas& c, const UnitSummary& s,
                      const SummaryLayout& l, const QDate& madeOn, int index) {
    const PageGeometry g = landscapeA4();
    const QStringList header = summaryHeader();
    const int total = static_cast<int>(s.table.rows.size()); // index of the total row
    const int pages = l.pages();
    const QString left = QStringLiteral("%1 · %2 年度").arg(qs(s.unitName)).arg(s.taxYear);
    const double x = g.margin;
    const auto bands = static_cast<int>(l.bands.size());
    const int chunk = index / bands;
    const auto b = static_cast<std::size_t>(index % bands);
    const int page = index + 1;
    const int first = chunk * l.rowsPerPage;
    const int rows = total + 1 + static_cast<int>(s.otherIncome.size());
    const int last = std::min(first + l.rowsPerPage, rows); // exclusive
    if (index > 0)
        device.newPage();
    paintFrame(c, g, left, summaryTitle(), madeOn, page, pages);
    double y = g.contentTop();
    c.text(QRectF(x, y, g.contentWidth(), 20), Style::Title, summaryTitle(),
           Qt::AlignLeft | Qt::AlignVCenter);
    QString subtitle =
        QStringLiteral(
            "%1 · %2 年度 · 各员工每月本期应预扣税额（元）；右侧为工资单扣缴差异合计与预计汇算退补")
            .arg(qs(s.unitName))
            .arg(s.taxYear);
    if (l.bands.size() > 1)
        subtitle += QStringLiteral(" · 第 %1/%2 栏").arg(b + 1).arg(l.bands.size());
    c.text(QRectF(x, y + 20, g.contentWidth(), 12), Style::Small, subtitle,
           Qt::AlignLeft | Qt::AlignVCenter, kMuted);
    y += kSummaryTitleHeight;

    std::vector<TableColumn> columns{{l.widths[0], Qt::AlignLeft}};
    std::vector<int> indexes{0};
    for (int i : l.bands[b]) {
        columns.push_back({l.widths[static_cast<std::size_t>(i)], Qt::AlignRight});
        indexes.push_back(i);
    }
    auto pick = [&](const QStringList& all) {
        QStringList out;
        for (int i : indexes)
            out << all[i];
        return out;
    };
    double tableWidth = 0;
    for (const TableColumn& col : columns)
        tableWidth += col.width;
    c.line({x, y}, {x + tableWidth, y}, 0.8, kInk);
    std::vector<TableColumn> centred = columns;
    for (TableColumn& col : centred)
        col.align = Qt::AlignHCenter;
    paintRow(c, x, y, kSummaryHeaderHeight, centred, pick(header), Style::HeaderCell, kHeaderFill);
    y += kSummaryHeaderHeight;
    for (int r = first; r < last; ++r) {
        if (r == total) {
            paintRow(c, x, y, kSummaryRowHeight, columns, pick(summaryTotalCells(s)),
                     Style::DenseCellBold, kTotalFill);
            c.line({x, y + kSummaryRowHeight}, {x + tableWidth, y + kSummaryRowHeight}, 0.8, kInk);
        } else if (r > total) {
            const UnitSummary::OtherIncomeRow& row =
                s.otherIncome[static_cast<std::size_t>(r - total - 1)];
            QStringList cells = summaryOtherIncomeCells(row);
            cells[0] = c.elide(Style::DenseCell, cells[0], l.widths[0] - 2 * kCellPadding);
            paintRow(c, x, y, kSummaryRowHeight, columns, pick(cells),
                     row.total ? Style::DenseCellBold : Style::DenseCell,
                     row.total ? kTotalFill : QColor());
            if (row.total)
                c.line({x, y + kSummaryRowHeight}, {x + tableWidth, y + kSummaryRowHeight}, 0.8,
                       kInk);
        } else {
            QStringList cells = summaryCells(s, static_cast<std::size_t>(r));
            cells[0] = c.elide(Style::DenseCell, cells[0], l.widths[0] - 2 * kCellPadding);
            paintRow(c, x, y, kSummaryRowHeight, columns, pick(cells), Style::DenseCell,
                     (r - first) % 2 == 1 ? kStripeFill : QColor());
        }
        y += kSummaryRowHeight;
    }
    if (last == rows) {
        QString note =
            QStringLiteral("差异 = 工资单扣缴 − 本期应预扣。正数表示多扣，负数表示少扣；"
                           "未录入扣缴显示「—」。汇算退补为全员明细卡片的预计汇算退补。共 %1 人。")
                .arg(total);
        if (!s.otherIncome.empty())
            note += QStringLiteral("合计下为支付给非雇员的各项所得按支付月份的预扣税额，"
                                   "全部所得合计含工资薪金。");
        c.text(QRectF(x, y + 4, g.contentWidth(), 12), Style::Small, note,
               Qt::AlignLeft | Qt::AlignVCenter, kMuted);
    }
}

void paintSummaryPages(QPagedPaintDevice& device, QPainter& painter, const UnitSummary& s,
                       const QDate& madeOn, const CancelToken& cancel) {
    Canvas c(device, &painter);
    const SummaryLayout l = layoutSummary(s, c, landscapeA4());
    for (int page = 0; page < l.pages(); ++page) {
        cancel.throwIfCancelled();
        paintSummaryPage(device, c, s, l, madeOn, page);
    }
}

} // namespace

bool paintStatements(QPagedPaintDevice& device, const ReportData& data, QDate madeOn,
                     const ReportProgress& progress) {
    device.setPageLayout(a4Layout(QPageLayout::Portrait));
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const int total = static_cast<int>(data.employees.size());
    // Several statements in one file: laid out once first, so that every page can say which of
    // the file's pages it is.
    std::vector<int> counts;
    if (total > 1)
        counts = statementPageCounts(device, painter, data);
    const int documentPages = std::accumulate(counts.begin(), counts.end(), 0);
    int pagesBefore = 0;
    bool finished = true;
    for (int i = 0; i < total; ++i) {
        const EmployeeStatement statement =
            buildEmployeeStatement(data, data.employees[static_cast<std::size_t>(i)]);
        std::optional<PlaceInDocument> place;
        if (total > 1) {
            place = PlaceInDocument{pagesBefore, documentPages};
            pagesBefore += counts[static_cast<std::size_t>(i)];
        }
        paintStatement(device, painter, statement, madeOn, i == 0, place);
        if (progress && !progress(i + 1, total)) {
            finished = false;
            break;
        }
    }
    painter.end();
    return finished;
}

void paintUnitSummary(QPagedPaintDevice& device, const UnitSummary& summary, QDate madeOn,
                      const CancelToken& cancel) {
    device.setPageLayout(a4Layout(QPageLayout::Landscape));
    QPainter painter;
    if (!painter.begin(&device))
        return;
    paintSummaryPages(device, painter, summary, madeOn, cancel);
    painter.end();
}

bool repairPrintedPdf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray pdf = file.readAll();
    const QByteArray written = pdf;
    repairPdfToUnicode(pdf, QFont(pdf::reportFontFamily()));
    if (pdf == written)
        return true;
    // Every entry keeps its length, so the same bytes are overwritten and no offset moves.
    return pdf.size() == written.size() && file.seek(0) && file.write(pdf) == pdf.size() &&
           file.flush();
}

std::optional<QByteArray> statementsPdf(const ReportData& data, QDate madeOn,
                                        const ReportProgress& progress) {
    QString title = statementTitle();
    if (data.employees.size() == 1)
        title += QStringLiteral(" · ") + qs(data.employees.front().employee.name);
    PdfTarget target(title);
    if (!paintStatements(target.writer(), data, madeOn, progress))
        return std::nullopt;
    return target.finish();
}

QByteArray unitSummaryPdf(const UnitSummary& summary, QDate madeOn, const CancelToken& cancel) {
    PdfTarget target(summaryTitle());
    paintUnitSummary(target.writer(), summary, madeOn, cancel);
    return target.finish();
}

std::unique_ptr<Printout> Printout::statements(QPagedPaintDevice& device, ReportData data,
                                               QDate madeOn) {
    device.setPageLayout(a4Layout(QPageLayout::Portrait));
    std::unique_ptr<Printout> out(new Printout);
    if (!out->m_painter.begin(&device))
        return nullptr;
    out->m_pieces = static_cast<int>(data.employees.size());
    QPainter* painter = &out->m_painter;
    // Numbered as the file of all statements is.
    std::vector<int> before;
    int documentPages = 0;
    if (out->m_pieces > 1) {
        for (int count : statementPageCounts(device, *painter, data)) {
            before.push_back(documentPages);
            documentPages += count;
        }
    }
    out->m_paint = [&device, painter, data = std::move(data), madeOn, before = std::move(before),
                    documentPages](int i) {
        const EmployeeStatement statement =
            buildEmployeeStatement(data, data.employees[static_cast<std::size_t>(i)]);
        std::optional<PlaceInDocument> place;
        if (!before.empty())
            place = PlaceInDocument{before[static_cast<std::size_t>(i)], documentPages};
        paintStatement(device, *painter, statement, madeOn, i == 0, place);
    };
    return out;
}

std::unique_ptr<Printout> Printout::unitSummary(QPagedPaintDevice& device, UnitSummary summary,
                                                QDate madeOn) {
    device.setPageLayout(a4Layout(QPageLayout::Landscape));
    std::unique_ptr<Printout> out(new Printout);
    if (!out->m_painter.begin(&device))
        return nullptr;
    auto canvas = std::make_shared<Canvas>(device, &out->m_painter);
    auto layout =
        std::make_shared<const SummaryLayout>(layoutSummary(summary, *canvas, landscapeA4()));
    out->m_pieces = layout->pages();
    out->m_paint = [&device, canvas, layout, summary = std::move(summary), madeOn](int page) {
        paintSummaryPage(device, *canvas, summary, *layout, madeOn, page);
    };
    return out;
}

Printout::~Printout() {
    if (m_painter.isActive())
        m_painter.end();
}

void Printout::paint(int piece) {
    m_paint(piece);
}

int unitSummaryPageCount(const UnitSummary& summary) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(600);
    writer.setPageLayout(a4Layout(QPageLayout::Landscape));
    const Canvas measure(writer);
    return layoutSummary(summary, measure, landscapeA4()).pages();
}

} // namespace qv
