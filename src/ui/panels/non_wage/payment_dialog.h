#pragma once

#include <string>

#include "state/app_store.h"
#include "ui/widgets/modal_dialog.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace qv {

class AmountInput;
class ChineseDateInput;

// "添加支付" / "编辑支付": one payment to a payee — date, 所得项目, the project mark that
// joins the payments of one project in a month, the amounts, 备注 — with the withholding of
// the payment on its own shown as it is typed. 保存 is one undoable step; a refusal stays in
// the dialog with what was typed.
class PaymentDialog final : public ModalDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaymentDialog)
public:
    // An empty paymentId adds a payment: to `payeeId` when given, dated `defaultDate`.
    PaymentDialog(QWidget* host, AppStore& store, std::string paymentId, std::string payeeId = {},
                  std::string defaultDate = {});

Q_SIGNALS:
    void saved(const QString& paymentId);

private:
    PayeePayment entered() const;
    void refreshPreview();
    void save();

    AppStore& m_store;
    std::string m_paymentId;
    PayeePayment m_original;
    QComboBox* m_payee = nullptr;
    ChineseDateInput* m_date = nullptr;
    QComboBox* m_category = nullptr;
    QLineEdit* m_project = nullptr;
    AmountInput* m_income = nullptr;
    AmountInput* m_freeIncome = nullptr;
    AmountInput* m_donation = nullptr;
    AmountInput* m_reduction = nullptr;
    QLineEdit* m_note = nullptr;
    QLabel* m_preview = nullptr;
    QLabel* m_error = nullptr;
};

} // namespace qv
