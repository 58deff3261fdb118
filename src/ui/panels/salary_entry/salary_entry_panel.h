#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "state/app_store.h"
#include "ui/widgets/employee_list_model.h"
#include "ui/widgets/notifications.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTableView;

namespace qv {

class BatchPayrollDialog;
class ChineseDateInput;
class EmployeeCombobox;
class Panel;
class SalaryCsvToolbar;
class SalaryMonthForm;
class SalaryOverviewModel;
class StatusBannerOwner;

// "月度工资录入" (board node type salary-input): the monthly figures of the selected
// employee, one month at a time, next to the withholding the schedule gives for it, with
// the year at a glance below. The chosen month and the fold state belong to the panel
// (they survive switches of employee and workspace, not a new board).
class SalaryEntryPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SalaryEntryPanel)
public:
    enum class Form { NoEmployees, NoSelection, Editing };

    SalaryEntryPanel(AppStore& store, NotificationHost* notifications, QWidget* parent = nullptr);
    ~SalaryEntryPanel() override;

    // The window the batch dialog covers; by default the window the user sees.
    void setDialogHost(QWidget* host);

    Form form() const { return m_form; }
    int chosenMonth() const { return m_month; }
    void chooseMonth(int month);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    // Opens "批量填入工资单扣缴数" with the remembered months.
    void openBatchDialog();
    // The open batch dialog, or null.
    BatchPayrollDialog* batchDialog() const;

private:
    // What the shown content was built from; a store change that leaves all of it alone
    // (another employee's edit, a move of the board) redraws nothing.
    struct Shown {
        EmployeeMap employees;
        EmployeeView selected;
        int month = 0;
        bool expanded = true;
        std::optional<std::string> banner;
        bool operator==(const Shown& other) const {
            return employees.isSameAs(other.employees) && selected == other.selected &&
                   month == other.month && expanded == other.expanded && banner == other.banner;
        }
    };

    QPushButton* monthButton(int month) const {
        return m_monthButtons[static_cast<std::size_t>(month - 1)];
    }
    void buildHeaderDates();
    QWidget* buildMonthRow();
    QWidget* buildOverview();
    void refresh();
    void refreshOnce();
    void refreshPicker();
    void refreshMonthRow();
    void refreshBackPayAndStandards(const EmployeeView& selected, const YearRecords& records);
    bool commitFocusedField();
    void onAmountEdited(int fieldIndex, double value);
    void onBatchConfirmed(const std::vector<int>& months);
    void copyForward();
    void notify(NotifyKind kind, const QString& text);

    AppStore& m_store;
    NotificationHost* m_notifications = nullptr;
    StatusBannerOwner* m_bannerOwner = nullptr;
    QPointer<QWidget> m_dialogHost;

    Panel* m_frame = nullptr;
    QWidget* m_headerDates = nullptr;
    ChineseDateInput* m_hireDate = nullptr;
    ChineseDateInput* m_leaveDate = nullptr;
    EmployeeCombobox* m_picker = nullptr;
    SalaryCsvToolbar* m_csv = nullptr;
    QLabel* m_emptyText = nullptr;
    QWidget* m_editor = nullptr;
    QLabel* m_banner = nullptr;
    // A month after the leave month: the mark of back pay (离职后补发) and what it means.
    QWidget* m_backPayRow = nullptr;
    QCheckBox* m_backPay = nullptr;
    QLabel* m_backPayHint = nullptr;
    // The chosen month's amounts beyond the deduction standards of the year.
    QLabel* m_standardsWarning = nullptr;
    std::array<QPushButton*, 12> m_monthButtons{};
    QPushButton* m_copy = nullptr;
    QPushButton* m_fold = nullptr;
    QScrollArea* m_scroll = nullptr;
    SalaryMonthForm* m_monthForm = nullptr;
    QTableView* m_overview = nullptr;
    SalaryOverviewModel* m_overviewModel = nullptr;
    QPointer<BatchPayrollDialog> m_batchDialog;
    QList<EmployeeItem> m_pickerItems;

    Form m_form = Form::NoEmployees;
    int m_month = 1;
    bool m_expanded = true;
    std::optional<Shown> m_shown;
    // Edits of the form's fields belong to the employee and month it shows.
    std::string m_formEmployeeId;
    int m_formMonth = 1;
    bool m_refreshing = false;
    bool m_refreshAgain = false;
};

} // namespace qv
