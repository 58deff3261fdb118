#include "ui/panels/roster/roster_panel.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "domain/employee_name.h"
#include "ui/panels/roster/employee_details_dialog.h"
#include "ui/panels/roster/roster_table_model.h"
#include "ui/panels/roster/roster_table_view.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/notifications.h"
#include "ui/widgets/overlay.h"
#include "ui/widgets/panel.h"
#include "ui/widgets/theme.h"

namespace qv {

namespace {
// Enough for a few rows; the table scrolls itself, so the card never has to grow.
constexpr int kTableMinimumHeight = 180;
} // namespace

RosterPanel::RosterPanel(AppStore& store, NotificationHost* notifications, QWidget* parent)
    : QWidget(parent), m_store(store), m_notifications(notifications) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new Panel(this);
    m_frame->setFill(true);
    m_frame->setTitle(QStringLiteral("员工花名册"));
    m_frame->setSubtitle(QStringLiteral("选择员工以编辑工资与年终奖"));
    outer->addWidget(m_frame);

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(8);
    m_nameField = new QLineEdit(body);
    m_nameField->setObjectName(QStringLiteral("rosterNewName"));
    m_nameField->setPlaceholderText(QStringLiteral("新员工姓名"));
    m_nameField->setAccessibleName(QStringLiteral("新员工姓名"));
    addRow->addWidget(m_nameField, 1);
    m_addButton = new QPushButton(QStringLiteral("添加"), body);
    m_addButton->setObjectName(QStringLiteral("rosterAdd"));
    setButtonIcon(m_addButton, IconName::UserPlus);
    styleButton(m_addButton, ButtonKind::Primary);
    addRow->addWidget(m_addButton);
    layout->addLayout(addRow);

    m_model = new RosterTableModel(m_store, this);
    m_model->setObjectName(QStringLiteral("rosterModel"));
    m_table = new RosterTableView(body);
    m_table->setObjectName(QStringLiteral("rosterTable"));
    m_table->setRosterModel(m_model);
    m_table->setMinimumHeight(kTableMinimumHeight);
    layout->addWidget(m_table, 1);
    m_frame->setBody(body);

    connect(m_nameField, &QLineEdit::returnPressed, this, &RosterPanel::addFromField);
    connect(m_addButton, &QPushButton::clicked, this, &RosterPanel::addFromField);
    connect(m_table, &RosterTableView::rowClicked, this, [this](int row) {
        if (const Employee* e = m_model->employeeAt(row))
            m_store.selectEmployee(e->id);
    });
    connect(m_table->cellDelegate(), &RosterCellDelegate::deleteClicked, this,
            &RosterPanel::removeEmployee);
    connect(m_table->cellDelegate(), &RosterCellDelegate::detailsClicked, this,
            [this](const QString& id) { openDetails(id.toStdString()); });
    connect(m_table->cellDelegate(), &RosterCellDelegate::dateEdited, this,
            &RosterPanel::onDateEdited);
    connect(&m_store, &AppStore::changed, this, [this](StoreChanges what) {
        if (what & (StoreChange::Workspace | StoreChange::Roster | StoreChange::Selection))
            onStoreChanged();
    });
}

RosterPanel::~RosterPanel() = default;

ChineseDateInput* RosterPanel::dateEditor(int row, int column) {
    return m_table->dateEditor(row, column);
}

void RosterPanel::removeEmployee(const QString& id) {
    const Employee* employee = m_store.employee(id.toStdString());
    if (!employee)
        return;
    // The row just goes: say whose it was, and that Ctrl+Z brings it back.
    const QString name = QString::fromStdString(employee->name);
    m_store.removeEmployee(id.toStdString());
    if (m_notifications && !m_store.employee(id.toStdString()))
        m_notifications->notify(NotifyKind::Success,
                                QStringLiteral("已删除 %1（可撤销）").arg(name));
}

void RosterPanel::addFromField() {
    const CheckedName checked = checkEmployeeName(m_nameField->text().toStdString());
    if (checked.fault) {
        // The text stays in the field for the clerk to correct.
        if (m_notifications)
            m_notifications->notify(NotifyKind::Error, QStringLiteral("未添加：%1")
                                                           .arg(QString::fromStdString(
                                                               nameFaultMessage(*checked.fault))));
        m_nameField->setFocus();
        return;
    }
    m_store.addEmployee(checked.name.empty() ? std::string("新员工") : checked.name);
    m_nameField->clear();
}

void RosterPanel::openDetails(const std::string& employeeId) {
    if (m_store.employee(employeeId) == nullptr)
        return;
    m_store.selectEmployee(employeeId);
    auto* dialog = new EmployeeDetailsDialog(visibleWindow(this), m_store, employeeId);
    connect(dialog, &ModalDialog::closed, dialog, &QObject::deleteLater);
    dialog->open();
}

void RosterPanel::onStoreChanged() {
    const bool selectionMoved = m_model->selectedId() != m_store.selectedEmployeeId();
    m_model->sync();
    // A choice made elsewhere (a picker, a new employee) brings its row into view.
    if (selectionMoved)
        if (const std::optional<int> row = m_model->selectedRow())
            m_table->scrollTo(m_model->index(*row, RosterTableModel::Name));
}

void RosterPanel::onDateEdited(const QString& employeeId, int column, const QString& value) {
    const std::string id = employeeId.toStdString();
    if (column == RosterTableModel::HireDate) {
        // The hire field does not allow empty; should an empty value come anyway, it is not
        // a date to propose.
        if (value.isEmpty())
            return;
        m_store.setHireDate(id, value.toStdString());
    } else {
        // Empty clears the leave date at once; any date waits for the confirmation.
        m_store.setLeaveDate(id, value.toStdString());
    }
}

} // namespace qv
