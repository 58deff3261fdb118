#pragma once

#include <string>

#include "state/app_store.h"
#include "ui/widgets/modal_dialog.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace qv {

// "员工信息": who the employee is to the withholding client (工号, 证件, 国籍, 性别, 出生日期,
// 手机号码, 任职受雇从业类型). The number is shown whole only in its own field. For a
// resident ID the gender and date of birth are the number's and cannot be typed; the line
// under the number says what the check found while it is typed. 保存 is one undoable step;
// a refusal (a faulty number, a number or 工号 another employee has) stays in the dialog.
class EmployeeDetailsDialog final : public ModalDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EmployeeDetailsDialog)
public:
    EmployeeDetailsDialog(QWidget* host, AppStore& store, std::string employeeId);

private:
    EmployeeIdentity entered() const;
    void refreshDerived();
    void save();

    AppStore& m_store;
    std::string m_employeeId;
    QLineEdit* m_employeeNumber = nullptr;
    QComboBox* m_documentType = nullptr;
    QLineEdit* m_documentNumber = nullptr;
    QLabel* m_numberHint = nullptr;
    QLineEdit* m_nationality = nullptr;
    QComboBox* m_gender = nullptr;
    QLineEdit* m_birthDate = nullptr;
    QLineEdit* m_mobile = nullptr;
    QComboBox* m_employmentType = nullptr;
    QLabel* m_error = nullptr;
};

} // namespace qv
