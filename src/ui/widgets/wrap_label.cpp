#include "ui/widgets/wrap_label.h"

#include <algorithm>

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QTextFrame>
#include <QtMath>

namespace qv {

namespace {

// Where a line may not break: within a run of Latin letters, digits and their punctuation.
// Chinese text breaks between any two characters.
bool joinsWithNeighbours(QChar c) {
    return !c.isSpace() && c.unicode() < 0x2E80;
}

// One character's advance in a font, remembered: a label's smallest width is worked out anew
// after every change of its text, and its characters are mostly the same few hundred, each
// otherwise looked up through the font's fallbacks every time.
int characterAdvance(const QString& fontKey, const QFontMetrics& fm, QChar c) {
    static QHash<QString, QHash<char16_t, int>> advances;
    if (advances.size() > 64)
        advances.clear();
    QHash<char16_t, int>& inFont = advances[fontKey];
    if (const auto it = inFont.constFind(c.unicode()); it != inFont.constEnd())
        return *it;
    if (inFont.size() > 8192)
        inFont.clear();
    const int advance = fm.horizontalAdvance(c);
    inFont.insert(c.unicode(), advance);
    return advance;
}

} // namespace

WrapLabel::WrapLabel(QWidget* parent) : QLabel(parent) {
    setWordWrap(true);
}

WrapLabel::~WrapLabel() = default;

void WrapLabel::forgetIfTextChanged() const {
    if (m_measuredText == text() && m_measuredFont == font() &&
        m_measuredMargins == contentsMargins() && m_measuredAlignment == alignment() &&
        m_measuredFormat == textFormat() && m_measuredFlags == textInteractionFlags())
        return;
    m_measuredText = text();
    m_measuredFont = font();
    m_measuredMargins = contentsMargins();
    m_measuredAlignment = alignment();
    m_measuredFormat = textFormat();
    m_measuredFlags = textInteractionFlags();
    m_rich = textFormat() == Qt::RichText ||
             (textFormat() == Qt::AutoText && Qt::mightBeRichText(m_measuredText));
    m_heights.fill(Height{});
    m_minimum = QSize();
    m_preferred = QSize();
    for (Layout& l : m_layouts)
        l.filled = false;
}

// Where QLabel would keep the text in a document: rich text, or text the user may select.
// Markdown, a mnemonic and pictures are left to QLabel as they are.
bool WrapLabel::laysOutOwnDocument() const {
    const bool selectable =
        textInteractionFlags() &
        (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable);
    const bool inDocument = m_rich || (selectable && textFormat() != Qt::MarkdownText);
    return inDocument && wordWrap() && !buddy() && pixmap().isNull() && picture().isNull() &&
           !movie();
}

// QLabel's indent: the one set, or with a frame and none set, one derived from the width of
// an "x" (measuring takes it whole, the document's place half of it, as QLabel does).
int WrapLabel::indentFor(bool measuring) const {
    if (indent() >= 0 || frameWidth() == 0)
        return indent();
    const int x = fontMetrics().horizontalAdvance(QLatin1Char('x'));
    return measuring ? x - 2 * margin() : x / 2 - margin();
}

// The text laid out as QLabel lays out its own document: the label's font and alignment,
// wrapped at words, no margin around it, `textWidth` wide. Filling it with no page size set
// and laying it out only when the width is given makes it one layout per text and width.
QTextDocument& WrapLabel::documentAt(int textWidth) const {
    const std::size_t slot = textWidth == documentArea().width() ? 0 : 1;
    if (!(m_layouts[slot].filled && m_layouts[slot].width == textWidth)) {
        Layout& other = m_layouts[1 - slot];
        if (other.filled && other.width == textWidth)
            std::swap(m_layouts[0], m_layouts[1]); // the width asked became the painted one
    }
    Layout& layout = m_layouts[slot];
    if (!layout.document) {
        layout.document = std::make_unique<QTextDocument>();
        layout.document->setUndoRedoEnabled(false);
    }
    QTextDocument& doc = *layout.document;
    if (!layout.filled) {
        doc.setPageSize(QSizeF(0, 0)); // no layout while it is filled and set up
        doc.setDefaultFont(font());
        if (m_rich)
            doc.setHtml(m_measuredText);
        else
            doc.setPlainText(m_measuredText);
        QTextOption option = doc.defaultTextOption();
        option.setAlignment(alignment());
        option.setWrapMode(QTextOption::WordWrap);
        doc.setDefaultTextOption(option);
        QTextFrameFormat frame = doc.rootFrame()->frameFormat();
        frame.setMargin(0);
        doc.rootFrame()->setFrameFormat(frame);
        layout.filled = true;
        layout.width = -1;
    }
    if (layout.width != textWidth) {
        doc.setTextWidth(textWidth);
        layout.width = textWidth;
    }
    return doc;
}

QString WrapLabel::plainText() const {
    QString plain = text();
    if (textFormat() == Qt::RichText ||
        (textFormat() == Qt::AutoText && Qt::mightBeRichText(plain))) {
        plain.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        plain.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
        plain.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
        plain.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        plain.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    }
    return plain;
}

// Margins, frame and indent around the text.
QSize WrapLabel::frameAround() const {
    const QMargins m = contentsMargins();
    const int frame = 2 * (frameWidth() + margin());
    return {m.left() + m.right() + frame + 2 * std::max(indent(), 0), m.top() + m.bottom() + frame};
}

void WrapLabel::setFollowsColumnWidth(bool follows) {
    if (follows == m_followsColumn)
        return;
    m_followsColumn = follows;
    updateGeometry();
}

QSize WrapLabel::sizeHint() const {
    if (!wordWrap())
        return QLabel::sizeHint();
    forgetIfTextChanged();
    // Once placed, the width it was given: every layout around it then asks for the height at
    // the width it really has, which is remembered, instead of at a width of its own.
    if (m_followsColumn && testAttribute(Qt::WA_LaidOut) && width() > 0)
        return {width(), heightForWidth(width())};
    if (m_preferred.isValid())
        return m_preferred;
    // As QLabel prefers: the text on one line, but not wider than about 80 characters.
    const QFontMetrics fm(font());
    const int line = std::min(fm.horizontalAdvance(plainText()), fm.averageCharWidth() * 80);
    const int width = std::max(line, 1) + frameAround().width();
    m_preferred = QSize(width, heightForWidth(width));
    return m_preferred;
}

QSize WrapLabel::minimumSizeHint() const {
    if (!wordWrap())
        return QLabel::minimumSizeHint();
    forgetIfTextChanged();
    if (m_minimum.isValid())
        return m_minimum;
    // The widest piece that cannot be broken (a number, a Latin word, one Chinese
    // character); markup is left out for rich text, whose tags never show.
    const QFontMetrics fm(font());
    const QString fontKey = font().key();
    const QString plain = plainText();
    int widest = 0;
    int start = -1;
    for (int i = 0; i <= plain.size(); ++i) {
        const bool joins = i < plain.size() && joinsWithNeighbours(plain[i]);
        if (joins && start < 0)
            start = i;
        if (!joins) {
            if (start >= 0)
                widest = std::max(widest, fm.horizontalAdvance(plain.mid(start, i - start)));
            start = -1;
            if (i < plain.size() && !plain[i].isSpace())
                widest = std::max(widest, characterAdvance(fontKey, fm, plain[i]));
        }
    }
    m_minimum = QSize(widest, fm.height()) + frameAround();
    return m_minimum;
}

int WrapLabel::heightForWidth(int width) const {
    forgetIfTextChanged();
    for (const Height& h : m_heights)
        if (h.width == width)
            return h.height;
    int height = 0;
    if (width >= 0 && laysOutOwnDocument()) {
        // QLabel's sum: the document's height at the width left inside margins, padding and
        // indent.
        const QMargins m = contentsMargins();
        const Qt::Alignment align = QStyle::visualAlignment(Qt::LeftToRight, alignment());
        const int in = std::max(indentFor(true), 0);
        const int across = 2 * margin() + (align & (Qt::AlignLeft | Qt::AlignRight) ? in : 0);
        const int down = 2 * margin() + (align & (Qt::AlignTop | Qt::AlignBottom) ? in : 0);
        const int given = minimumWidth() > 0 ? std::max(width, minimumWidth()) : width;
        const int textWidth = std::max(given - across - m.left() - m.right(), 0);
        const QTextDocument& doc = documentAt(textWidth);
        height =
            std::max(qCeil(doc.size().height()) + down + m.top() + m.bottom(), minimumHeight());
    } else {
        height = QLabel::heightForWidth(width);
    }
    m_heights[static_cast<std::size_t>(m_nextSlot)] = Height{width, height};
    m_nextSlot = (m_nextSlot + 1) % static_cast<int>(m_heights.size());
    return height;
}

// Where QLabel places its document: inside margins, padding and indent.
QRect WrapLabel::documentArea() const {
    QRect area = contentsRect();
    area.adjust(margin(), margin(), -margin(), -margin());
    if (const int in = indentFor(false); in > 0) {
        const Qt::Alignment align = QStyle::visualAlignment(Qt::LeftToRight, alignment());
        area.adjust(align & Qt::AlignLeft ? in : 0, align & Qt::AlignTop ? in : 0,
                    align & Qt::AlignRight ? -in : 0, align & Qt::AlignBottom ? -in : 0);
    }
    return area;
}

void WrapLabel::paintEvent(QPaintEvent* event) {
    forgetIfTextChanged();
    const QRect area = documentArea();
    // A selection (or the caret that focus may bring) lives in QLabel's own document.
    if (!laysOutOwnDocument() || hasFocus() || hasSelectedText() || area.width() < 0) {
        QLabel::paintEvent(event);
        return;
    }
    // As QLabel paints its document: placed by the vertical alignment, clipped to the
    // contents, in the label's colours with the foreground as the text colour.
    QTextDocument& doc = documentAt(area.width());
    const qreal textHeight = doc.documentLayout()->documentSize().height();
    qreal top = 0;
    if (alignment() & Qt::AlignVCenter)
        top = std::max((area.height() - textHeight) / 2, qreal(0));
    else if (alignment() & Qt::AlignBottom)
        top = std::max(area.height() - textHeight, qreal(0));
    const QRectF placed =
        QRectF(area.x(), top + area.y(), area.width(), area.height()).toAlignedRect();

    QPainter painter(this);
    drawFrame(&painter);
    QStyleOption option;
    option.initFrom(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = option.palette;
    if (foregroundRole() != QPalette::Text && isEnabled())
        context.palette.setColor(QPalette::Text, context.palette.color(foregroundRole()));
    painter.translate(placed.topLeft());
    painter.setClipRect(placed.translated(-placed.x(), -placed.y()));
    doc.documentLayout()->draw(&painter, context);
}

} // namespace qv
