#pragma once

#include <QLabel>

#include <array>

namespace qv {

// A word-wrapped label for text that changes while the user works (explanations, totals,
// differences). QLabel works out its smallest width by laying its text out at width zero,
// which for Chinese puts every character on a line of its own, and lays the text out again
// for every height asked; each layout shapes the whole text anew. On every keystroke or
// choice of employee that was most of the window's time. This label answers the smallest
// size from the widest unbreakable piece of text and remembers the heights it has worked
// out for the current text. It looks and behaves as QLabel does otherwise.
class WrapLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrapLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

private:
    struct Height {
        int width = -1;
        int height = 0;
    };
    void forgetIfTextChanged() const;
    QString plainText() const;
    QSize frameAround() const;

    mutable QString m_measuredText;
    mutable QFont m_measuredFont;
    mutable QMargins m_measuredMargins;
    mutable std::array<Height, 4> m_heights{};
    mutable int m_nextSlot = 0;
    mutable QSize m_minimum;
    mutable QSize m_preferred;
};

} // namespace qv
