#pragma once

#include <QLabel>

#include <array>
#include <memory>

class QTextDocument;

namespace qv {

// A word-wrapped label for text that changes while the user works (explanations, totals,
// differences). QLabel works out its smallest width by laying its text out at width zero,
// which for Chinese puts every character on a line of its own, and lays the text out again
// for every height asked; each layout shapes the whole text anew. On every keystroke or
// choice of employee that was most of the window's time. This label answers the smallest
// size from the widest unbreakable piece of text and remembers the heights it has worked
// out for the current text. It looks and behaves as QLabel does otherwise.
//
// Text that QLabel keeps in a text document (rich text, or text the user may select) it lays
// out again for every height asked, twice, and several times more after each change of text.
// This label lays such text out in a document of its own, once per text and width, and paints
// from that same layout: a choice of employee then shapes each changed text once. While the
// user has a selection in it (or it has focus) QLabel paints, so selecting looks as before.
class WrapLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrapLabel(QWidget* parent = nullptr);

    // For a label that takes the whole width of a column (a row of its own, or the stretching
    // part of one): once laid out, it prefers the width it has rather than its text's. The
    // layouts around it then work out heights only for the widths they really give, which
    // with many such labels halves the text layouts on every change. Not for a label whose
    // preferred width shares out space among its neighbours.
    void setFollowsColumnWidth(bool follows);

    ~WrapLabel() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Height {
        int width = -1;
        int height = 0;
    };
    void forgetIfTextChanged() const;
    QString plainText() const;
    QSize frameAround() const;
    bool laysOutOwnDocument() const;
    int indentFor(bool measuring) const;
    QRect documentArea() const;
    QTextDocument& documentAt(int textWidth) const;

    bool m_followsColumn = false;
    mutable QString m_measuredText;
    mutable QFont m_measuredFont;
    mutable QMargins m_measuredMargins;
    mutable Qt::Alignment m_measuredAlignment;
    mutable Qt::TextFormat m_measuredFormat = Qt::AutoText;
    mutable Qt::TextInteractionFlags m_measuredFlags;
    mutable bool m_rich = false;
    // The text laid out twice at most: [0] at the width it is painted at, [1] at another
    // width a layout asks about meanwhile (a scroll area trying it with its scroll bar), so
    // that such a question costs no layout at the painted width again. Each is filled on
    // first use after a change.
    struct Layout {
        std::unique_ptr<QTextDocument> document;
        bool filled = false;
        int width = -1;
    };
    mutable std::array<Layout, 2> m_layouts;
    mutable std::array<Height, 4> m_heights{};
    mutable int m_nextSlot = 0;
    mutable QSize m_minimum;
    mutable QSize m_preferred;
};

} // namespace qv
