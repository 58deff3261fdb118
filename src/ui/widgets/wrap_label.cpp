#include "ui/widgets/wrap_label.h"

#include <algorithm>

#include <QFontMetrics>
#include <QRegularExpression>

namespace qv {

namespace {

// Where a line may not break: within a run of Latin letters, digits and their punctuation.
// Chinese text breaks between any two characters.
bool joinsWithNeighbours(QChar c) {
    return !c.isSpace() && c.unicode() < 0x2E80;
}

} // namespace

WrapLabel::WrapLabel(QWidget* parent) : QLabel(parent) {
    setWordWrap(true);
}

void WrapLabel::forgetIfTextChanged() const {
    if (m_measuredText == text() && m_measuredFont == font() &&
        m_measuredMargins == contentsMargins())
        return;
    m_measuredText = text();
    m_measuredFont = font();
    m_measuredMargins = contentsMargins();
    m_heights.fill(Height{});
    m_minimum = QSize();
    m_preferred = QSize();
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
                widest = std::max(widest, fm.horizontalAdvance(plain[i]));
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
    const int height = QLabel::heightForWidth(width);
    m_heights[static_cast<std::size_t>(m_nextSlot)] = Height{width, height};
    m_nextSlot = (m_nextSlot + 1) % static_cast<int>(m_heights.size());
    return height;
}

} // namespace qv
