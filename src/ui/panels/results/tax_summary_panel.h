#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "state/app_store.h"

class QLabel;
class QTableView;

namespace qv {

class EmployeeCombobox;
class MonthBarChart;
class MonthTableModel;
class Panel;

// "预扣税额汇总" (board node type tax-summary): the selected employee's twelve months of
// withholding as a bar chart and a table, compared with the tax withheld on the payslips.
// It only reads the store; its picker changes the selection of the whole board.
class TaxSummaryPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaxSummaryPanel)
public:
    enum class State { NoEmployees, NoSelection, Months };

    explicit TaxSummaryPanel(AppStore& store, QWidget* parent = nullptr);
    ~TaxSummaryPanel() override;

    State state() const { return m_state; }
    // The text of the two empty states.

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void showSchedule(const EmployeeView& shown);
    void fitColumns();

    AppStore& m_store;
    Panel* m_frame = nullptr;
    EmployeeCombobox* m_picker = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_content = nullptr;
    MonthBarChart* m_chart = nullptr;
    QTableView* m_table = nullptr;
    MonthTableModel* m_model = nullptr;
    // The difference summary under the table, or the hint when no payslip tax is entered.
    QLabel* m_summary = nullptr;
    State m_state = State::NoEmployees;
    // What the shown content was built from; a store change that leaves all of it alone
    // (another employee's edit) redraws nothing. None before the first refresh.
    std::optional<EmployeeView> m_shown;
    EmployeeMap m_pickerEmployees;
};

} // namespace qv
