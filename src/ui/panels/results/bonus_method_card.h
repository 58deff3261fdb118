#pragma once

#include <QFrame>
#include <QString>

class QLabel;

namespace qv {

// One way of taxing the bonus in the bonus optimizer: a title, the tax as a large number
// and two short lines under it. The recommended card carries the filled "推荐" badge and a
// primary border over a light indigo wash.
class BonusMethodCard final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BonusMethodCard)
public:
    explicit BonusMethodCard(const QString& title, QWidget* parent = nullptr);

    void setAmount(const QString& amount);
    void setLines(const QString& first, const QString& second);
    void setRecommended(bool recommended);

    bool isRecommended() const { return m_recommended; }
    QString title() const;
    QString amountText() const;
    QString firstLine() const;
    QString secondLine() const;

private:
    QLabel* m_title = nullptr;
    QLabel* m_badge = nullptr;
    QLabel* m_amount = nullptr;
    QLabel* m_first = nullptr;
    QLabel* m_second = nullptr;
    bool m_recommended = false;
};

} // namespace qv
