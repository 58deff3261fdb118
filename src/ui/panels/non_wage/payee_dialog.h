#pragma once

#include <string>

#include "state/app_store.h"
#include "ui/widgets/modal_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace qv {

class ChineseDateInput;

// "添加收款人" / "编辑收款人": a person the unit pays besides its employees, as the
// withholding client knows them (姓名, 证件类型, 证件号码, 工号), and whether they are a
// student on an internship, whose labour remuneration is then withheld by the cumulative
// method over the internship's months. 保存 is one undoable step; a refusal stays in the
// dialog with what was typed.
class PayeeDialog final : public ModalDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PayeeDialog)
public:
    // An empty payeeId adds a payee.
    PayeeDialog(QWidget* host, AppStore& store, std::string payeeId = {});

Q_SIGNALS:
    // After a save that the store kept, with the payee's id.
    void saved(const QString& payeeId);

private:
    Payee entered() const;
    void refreshDerived();
    void save();

    AppStore& m_store;
    std::string m_payeeId;
    Payee m_original;
    QLineEdit* m_name = nullptr;
    QComboBox* m_documentType = nullptr;
    QLineEdit* m_documentNumber = nullptr;
    QLabel* m_numberHint = nullptr;
    QLineEdit* m_employeeNumber = nullptr;
    QCheckBox* m_intern = nullptr;
    ChineseDateInput* m_internStart = nullptr;
    ChineseDateInput* m_internEnd = nullptr;
    QLabel* m_internHint = nullptr;
    QLabel* m_error = nullptr;
};

} // namespace qv
