#pragma once

#include <QBuffer>
#include <QColor>
#include <QDate>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QStringList>
#include <QTextLayout>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "domain/money.h"
#include "reports/pdf_text_repair.h"
#include "reports/report_pdf.h"

// The drawing pieces every document of the program is set with: the one face, the text
// styles in points, the page frame, table rows and the PDF target that repairs the text
// layer. Shared so that the payslips look like the statements and copy as cleanly.
namespace qv::pdf {

inline QString reportFontFamily() {
    const QString wanted = QString::fromLatin1(kReportFontFamily);
    const QString fallback = QString::fromLatin1(kReportFallbackFontFamily);
    const QStringList installed = QFontDatabase::families();
    if (!installed.contains(wanted, Qt::CaseInsensitive) &&
        installed.contains(fallback, Qt::CaseInsensitive))
        return fallback;
    return wanted;
}

inline QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

inline QString amount(double yuan) {
    return qs(formatAmount(yuan));
}

// ---------------------------------------------------------------------------------------
// Drawing in points

enum class Style {
    Title,
    Heading,
    Body,
    BodyBold,
    Small,
    Cell,
    CellBold,
    HeaderCell,
    DenseCell,
    DenseCellBold
};
inline constexpr std::size_t kStyleCount = 10;

inline const QColor kInk(0x1f, 0x29, 0x37);
inline const QColor kMuted(0x6b, 0x72, 0x80);
inline const QColor kRule(0xc7, 0xcd, 0xd6);
inline const QColor kHeaderFill(0xee, 0xf2, 0xff);
inline const QColor kTotalFill(0xf3, 0xf4, 0xf6);
inline const QColor kStripeFill(0xf9, 0xfa, 0xfb);
inline const QColor kWarn(0xb9, 0x1c, 0x1c);

// Layout works in points on any device: a PDF writer at its resolution or a printer at its
// own. Fonts are set in points, so the device resolves them at its resolution and the
// metrics come back in device units, divided here.
class Canvas {
public:
    explicit Canvas(QPaintDevice& device, QPainter* painter = nullptr)
        : m_device(device), m_painter(painter), m_kx(device.logicalDpiX() / 72.0),
          m_ky(device.logicalDpiY() / 72.0) {
        const std::array<std::pair<double, bool>, kStyleCount> sizes{{
            {16.5, true}, // Title
            {10.5, true}, // Heading
            {8.8, false}, // Body
            {8.8, true},  // BodyBold
            {7.2, false}, // Small
            {8.0, false}, // Cell
            {8.0, true},  // CellBold
            {7.6, true},  // HeaderCell
            {7.2, false}, // DenseCell: the summary's fifteen columns
            {7.2, true},  // DenseCellBold
        }};
        for (std::size_t i = 0; i < kStyleCount; ++i) {
            QFont font(reportFontFamily());
            font.setPointSizeF(sizes[i].first);
            font.setBold(sizes[i].second);
            font.setStyleHint(QFont::SansSerif);
            m_fonts[i] = font;
            m_metrics.emplace_back(font, &m_device);
        }
    }

    const QFont& font(Style s) const { return m_fonts[static_cast<std::size_t>(s)]; }
    double width(Style s, const QString& text) const {
        return metrics(s).horizontalAdvance(text) / m_kx;
    }
    double lineHeight(Style s) const { return metrics(s).height() / m_ky * 1.18; }

    void text(const QRectF& r, Style s, const QString& text, int flags,
              const QColor& color = kInk) {
        if (!m_painter)
            return;
        m_painter->setFont(font(s));
        m_painter->setPen(color);
        m_painter->drawText(device(r), flags | Qt::TextSingleLine, text);
    }
    void line(QPointF a, QPointF b, double widthPt = 0.5, const QColor& color = kRule) {
        if (!m_painter)
            return;
        m_painter->setPen(QPen(color, widthPt * m_kx));
        m_painter->drawLine(QPointF(a.x() * m_kx, a.y() * m_ky),
                            QPointF(b.x() * m_kx, b.y() * m_ky));
    }
    // Where the sheet is cut: dashes that show through a guillotine's guide.
    void dashedLine(QPointF a, QPointF b, double widthPt = 0.6, const QColor& color = kMuted) {
        if (!m_painter)
            return;
        QPen pen(color, widthPt * m_kx);
        pen.setStyle(Qt::CustomDashLine);
        pen.setDashPattern({6, 4});
        m_painter->setPen(pen);
        m_painter->drawLine(QPointF(a.x() * m_kx, a.y() * m_ky),
                            QPointF(b.x() * m_kx, b.y() * m_ky));
    }
    void fill(const QRectF& r, const QColor& color) {
        if (m_painter)
            m_painter->fillRect(device(r), color);
    }

    // Lines of a paragraph broken to the width, at the usual places for Chinese text.
    QStringList wrap(Style s, const QString& text, double widthPt) const {
        QStringList lines;
        QTextLayout layout(text, font(s), &m_device);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            l.setLineWidth(widthPt * m_kx);
            lines << text.mid(l.textStart(), l.textLength()).trimmed();
        }
        layout.endLayout();
        return lines;
    }

    // The text cut to the width with an ellipsis.
    QString elide(Style s, const QString& text, double widthPt) const {
        return metrics(s).elidedText(text, Qt::ElideRight, widthPt * m_kx);
    }

private:
    const QFontMetricsF& metrics(Style s) const { return m_metrics[static_cast<std::size_t>(s)]; }
    QRectF device(const QRectF& r) const {
        return QRectF(r.x() * m_kx, r.y() * m_ky, r.width() * m_kx, r.height() * m_ky);
    }

    QPaintDevice& m_device;
    QPainter* m_painter;
    double m_kx;
    double m_ky;
    std::array<QFont, kStyleCount> m_fonts;
    std::vector<QFontMetricsF> m_metrics;
};

// ---------------------------------------------------------------------------------------
// Page frame: running header, footer with the date and the page number

struct PageGeometry {
    double width = 0;
    double height = 0;
    double margin = 0;
    double contentTop() const { return margin + 22; }
    double contentBottom() const { return height - margin - 20; }
    double contentWidth() const { return width - 2 * margin; }
};

inline PageGeometry portraitA4() {
    return {595.28, 841.89, 40};
}
inline PageGeometry landscapeA4() {
    return {841.89, 595.28, 30};
}

inline QPageLayout a4Layout(QPageLayout::Orientation orientation) {
    return QPageLayout(QPageSize(QPageSize::A4), orientation, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Point);
}

// `pageText` stands bottom right; the usual one is "第 p 页 / 共 n 页".
inline void paintFrame(Canvas& c, const PageGeometry& g, const QString& left, const QString& right,
                       const QDate& madeOn, const QString& pageText) {
    const double m = g.margin;
    c.text(QRectF(m, m, g.contentWidth(), 12), Style::Small, left, Qt::AlignLeft | Qt::AlignVCenter,
           kMuted);
    c.text(QRectF(m, m, g.contentWidth(), 12), Style::Small, right,
           Qt::AlignRight | Qt::AlignVCenter, kMuted);
    c.line({m, m + 15}, {g.width - m, m + 15}, 0.6);
    const double footer = g.height - m - 12;
    c.line({m, footer - 3}, {g.width - m, footer - 3}, 0.6);
    c.text(QRectF(m, footer, g.contentWidth(), 12), Style::Small,
           QStringLiteral("制表日期：%1 · Quorvane 个人所得税预估")
               .arg(madeOn.toString(QStringLiteral("yyyy-MM-dd"))),
           Qt::AlignLeft | Qt::AlignVCenter, kMuted);
    c.text(QRectF(m, footer, g.contentWidth(), 12), Style::Small, pageText,
           Qt::AlignRight | Qt::AlignVCenter, kMuted);
}

inline QString pageOfPages(int page, int pages) {
    return QStringLiteral("第 %1 页 / 共 %2 页").arg(page).arg(pages);
}

inline void paintFrame(Canvas& c, const PageGeometry& g, const QString& left, const QString& right,
                       const QDate& madeOn, int page, int pages) {
    paintFrame(c, g, left, right, madeOn, pageOfPages(page, pages));
}

// ---------------------------------------------------------------------------------------
// Tables

struct TableColumn {
    double width = 0;
    Qt::Alignment align = Qt::AlignRight;
};

inline constexpr double kCellPadding = 4;

inline void paintRow(Canvas& c, double x, double y, double height,
                     const std::vector<TableColumn>& columns, const QStringList& cells, Style style,
                     const QColor& fill = QColor()) {
    double width = 0;
    for (const TableColumn& col : columns)
        width += col.width;
    // Below the rule that closes the row above, which a fill would otherwise cover.
    if (fill.isValid())
        c.fill(QRectF(x, y + 0.5, width, height - 0.5), fill);
    double cx = x;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const TableColumn& col = columns[i];
        const QString text = i < static_cast<std::size_t>(cells.size())
                                 ? cells[static_cast<qsizetype>(i)]
                                 : QString();
        c.text(QRectF(cx + kCellPadding, y, col.width - 2 * kCellPadding, height), style, text,
               int(col.align | Qt::AlignVCenter));
        cx += col.width;
    }
    c.line({x, y + height}, {x + width, y + height}, 0.4);
}

// ---------------------------------------------------------------------------------------
// PDF files

class PdfTarget {
public:
    explicit PdfTarget(const QString& title) : m_writer(&m_buffer) {
        m_buffer.open(QIODevice::WriteOnly);
        m_writer.setTitle(title);
        m_writer.setCreator(QStringLiteral("Quorvane"));
        // Fine enough for hairlines, coarse enough to keep coordinates short.
        m_writer.setResolution(600);
    }
    QPdfWriter& writer() { return m_writer; }
    QByteArray finish() {
        QByteArray pdf = m_buffer.data();
        QFont font(reportFontFamily());
        repairPdfToUnicode(pdf, font);
        return pdf;
    }

private:
    QBuffer m_buffer;
    QPdfWriter m_writer;
};

} // namespace qv::pdf
