#pragma once

#include <QString>

#include <map>
#include <string>
#include <vector>

#include "reports/payslip_book.h"
#include "state/app_store.h"
#include "ui/widgets/modal_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace qv {

// "工资条": the month, whether the annual bonus is paid with it, and which fields the unit
// takes from pay (a check box each, remembered for the unit at once), with a line that
// counts the strips and the total paid out, warning of nets below zero. It only collects
// the choice; the report buttons make the document the clerk picks and close it.
class PayslipDialog final : public ModalDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PayslipDialog)
public:
    enum class Output { Pdf, Workbook, Preview };

    // month: the month chosen on opening; 0 picks the last month with wages entered.
    PayslipDialog(QWidget* host, AppStore& store, int month = 0);

    PayslipChoices choices() const;

Q_SIGNALS:
    void outputChosen(PayslipDialog::Output output, const PayslipChoices& choices);

private:
    void refresh();
    void saveDeductions();

    AppStore& m_store;
    QComboBox* m_month = nullptr;
    QCheckBox* m_bonus = nullptr;
    std::map<std::string, QCheckBox*> m_deductions; // by record field key
    QLabel* m_summary = nullptr;
    QLabel* m_warning = nullptr;
    std::vector<QPushButton*> m_outputs;
};

// The last month of the year in which some employee gets a slip; 1 when none.
int lastPayslipMonth(const ReportData& data);

} // namespace qv
