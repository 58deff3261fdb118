#pragma once

#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "state/app_store.h"

class QLabel;

namespace qv {

class Panel;
class StatusBannerOwner;

// "智能解读" (board node type insights): why each month's withholding of the selected
// employee is what it is, one card per month, under the banner of the last confirmed hire
// or leave date change when that change was about this employee and the estimate of the
// employee's annual settlement.
class InsightsPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InsightsPanel)
public:
    static constexpr int kMonths = 12;

    explicit InsightsPanel(AppStore& store, QWidget* parent = nullptr);
    ~InsightsPanel() override;

    bool showsEmployee() const { return m_shown && *m_shown; }
    // The accent banner with the store's status text, shown only under the employee the
    // text is about.
    QStringList monthTexts() const;
    QLabel* monthBadge(int month) const; // 1–12

private:
    void refresh();
    void showSettlement(const EmployeeView& shown);
    void showStandards(const EmployeeView& shown);

    AppStore& m_store;
    StatusBannerOwner* m_bannerOwner = nullptr;
    Panel* m_frame = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_banner = nullptr;
    QLabel* m_settlement = nullptr;
    QLabel* m_settlementBasis = nullptr;
    QLabel* m_settlementNote = nullptr;
    QLabel* m_standardsWarning = nullptr; // the year's amounts beyond the deduction standards
    std::array<QLabel*, kMonths> m_badges{};
    std::array<QLabel*, kMonths> m_texts{};

    // What the shown content was built from; none before the first refresh.
    std::optional<EmployeeView> m_shown;
    std::optional<std::string> m_bannerText;
};

} // namespace qv
