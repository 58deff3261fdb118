#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/bonus.h"
#include "state/app_store.h"

class QLabel;
class QVBoxLayout;

namespace qv {

class AmountInput;
class BonusMethodCard;
class Panel;
class WrapLabel;

// "年终奖优化" (board node type bonus-optimizer): the selected employee's annual bonus and
// the comparison of taxing it separately against merging it into the year's comprehensive
// income, with the recommendation and its explanation, the best split of the bonus between
// the two, and a warning when the bonus lies in a trap zone. The bonus is the one thing it
// edits.
class BonusOptimizerPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BonusOptimizerPanel)
public:
    explicit BonusOptimizerPanel(AppStore& store, QWidget* parent = nullptr);
    ~BonusOptimizerPanel() override;

    bool showsEmployee() const { return m_shown && *m_shown; }
    // The banner as read, without markup.
    QString bannerText() const;
    QStringList explanationLines() const;
    // The comparison shown, none without an employee.
    const std::optional<BonusComparison>& comparison() const { return m_comparison; }

private:
    void refresh();
    void showComparison(const BonusComparison& c);
    void showPlan(const EmployeeView& shown);
    void setExplanation(const std::vector<std::string>& lines);

    AppStore& m_store;
    Panel* m_frame = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_content = nullptr;
    AmountInput* m_bonus = nullptr;
    QWidget* m_comparisonBox = nullptr;
    BonusMethodCard* m_separate = nullptr;
    BonusMethodCard* m_merge = nullptr;
    BonusMethodCard* m_split = nullptr;
    QLabel* m_trap = nullptr;
    QLabel* m_banner = nullptr;
    QVBoxLayout* m_explanation = nullptr;
    std::vector<WrapLabel*> m_explanationTexts; // one per line, in order
    QStringList m_lines;

    // What the shown content was built from; none before the first refresh.
    std::optional<EmployeeView> m_shown;
    std::optional<BonusComparison> m_comparison;
};

} // namespace qv
