#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>
#include <string>

#include "domain/monthly_record.h"

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {

class AmountInput;

// What the month form shows: one employee's chosen month, the bonus, and the month's
// computed withholding.
struct SalaryMonthView {
    int month = 1; // 1–12
    QString employeeName;
    MonthlyRecord record;
    double bonus = 0;
    double due = 0; // the schedule's withholding of the month
    bool expanded = true;
};

// The editing part of the salary entry panel: the payroll section, then either the detail
// sections (income and bonus, the three deduction groups, the other items, the month's
// totals) or the folded note. Every amount field is an AmountInput that reports as the
// user types; the form itself knows no store: it shows a SalaryMonthView and reports
// edits by signal, which keeps it free of the store's types.
class SalaryMonthForm final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SalaryMonthForm)
public:
    // Number of month amount fields: allAmountFieldsInListOrder().
    static constexpr std::size_t kFieldCount = kAmountFieldCount;

    explicit SalaryMonthForm(QWidget* parent = nullptr);
    ~SalaryMonthForm() override;

    void setView(const SalaryMonthView& view);
    const SalaryMonthView& view() const { return m_view; }

    // The field of allAmountFieldsInListOrder()[index].
    AmountInput* amountField(std::size_t index) const { return m_fields[index]; }
    // 0 social, 1 cumulative (special additional), 2 other deductions.
    QLabel* subtotalLabel(int group) const { return m_subtotals[static_cast<std::size_t>(group)]; }

Q_SIGNALS:
    // A month field of allAmountFieldsInListOrder() reported a value (0 for nothing).
    void amountEdited(int fieldIndex, double value);
    // The payroll field: none when cleared.
    void payrollEdited(std::optional<double> value);
    void bonusEdited(double value);
    void fillThisMonthRequested();
    void batchFillRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPayrollSection(QBoxLayout* layout);
    void buildDetails(QBoxLayout* layout);
    void refreshTexts();
    void refreshColumns();

    SalaryMonthView m_view;
    std::array<AmountInput*, kFieldCount> m_fields{};
    AmountInput* m_payroll = nullptr;
    AmountInput* m_bonus = nullptr;
    QLineEdit* m_reference = nullptr;
    QPushButton* m_fillThisMonth = nullptr;
    QPushButton* m_batchFill = nullptr;
    QLabel* m_payrollHeading = nullptr;
    QLabel* m_due = nullptr;
    QLabel* m_difference = nullptr; // hidden while the payroll field holds nothing
    QLabel* m_incomeHeading = nullptr;
    QLabel* m_bonusState = nullptr;
    std::array<QLabel*, 3> m_subtotals{};
    QLabel* m_totals = nullptr;
    QLabel* m_folded = nullptr;
    QWidget* m_details = nullptr;
    QBoxLayout* m_incomeRow = nullptr;
    std::array<QLabel*, kFieldCount> m_fieldLabels{};
    int m_labelledMonth = 0;
    QPointer<QWidget> m_watchedWindow;
};

// Bold figure in the monospaced font, for amounts inside running text.
QString salaryFigureHtml(const QString& figure);

} // namespace qv
