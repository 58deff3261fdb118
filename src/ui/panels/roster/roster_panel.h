#pragma once

#include <QWidget>

#include "state/app_store.h"

class QLineEdit;
class QPushButton;

namespace qv {

class ChineseDateInput;
class NotificationHost;
class Panel;
class RosterTableModel;
class RosterTableView;

// "员工花名册" (board node type roster): the employees of the open year. Employees are
// added and removed here, one is chosen as the employee every other panel shows, and hire
// date, leave date, the first-employment flag and "6万元减除" are set. A date change only
// proposes the date; HireLeaveConfirmDialog (held by the shell) asks before it takes effect.
class RosterPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RosterPanel)
public:
    // notifications may be null; the roster has nothing to report today, but every panel
    // is made the same way by the board's factory.
    RosterPanel(AppStore& store, NotificationHost* notifications, QWidget* parent = nullptr);
    ~RosterPanel() override;

    // The live date field of a row (column HireDate or LeaveDate of RosterTableModel).
    ChineseDateInput* dateEditor(int row, int column);

private:
    void addFromField();
    void removeEmployee(const QString& id);
    void onStoreChanged();
    // The employee details dialog, over the window; the row becomes the selected one.
    void openDetails(const std::string& employeeId);
    void onDateEdited(const QString& employeeId, int column, const QString& value);

    AppStore& m_store;
    NotificationHost* m_notifications = nullptr;
    Panel* m_frame = nullptr;
    QLineEdit* m_nameField = nullptr;
    QPushButton* m_addButton = nullptr;
    RosterTableView* m_table = nullptr;
    RosterTableModel* m_model = nullptr;
};

} // namespace qv
