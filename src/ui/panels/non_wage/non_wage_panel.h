#pragma once

#include <QWidget>

#include <array>
#include <string>
#include <vector>

#include "state/app_store.h"

class QLabel;
class QPushButton;
class QTableView;

namespace qv {

class NotificationHost;
class Panel;
class PayeeTableModel;
class PaymentImport;
class PaymentTableModel;
struct PaymentRow;

// "劳务报酬等扣缴" (board node type non-wage): the people the unit pays besides its
// employees and what it pays them — labour remuneration, author's remuneration, royalties —
// with the withholding the rules give each payment and why. Choosing a payee shows that
// payee's payments; the month row narrows them to one month. Payees and payments are added,
// edited, removed and imported from a file through the store, each one undoable step.
class NonWagePanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NonWagePanel)
public:
    // notifications may be null (the removals then go without their note).
    NonWagePanel(AppStore& store, NotificationHost* notifications, QWidget* parent = nullptr);
    ~NonWagePanel() override;

    // 0: the whole year.
    int chosenMonth() const { return m_month; }
    const std::string& chosenPayeeId() const { return m_payeeId; }

private:
    void refresh();
    void refreshPayments();
    void chooseMonth(int month);
    void choosePayee(const std::string& payeeId);
    void openPayeeDialog(const std::string& payeeId);
    void openPaymentDialog(const std::string& paymentId);
    void removeChosenPayee();
    void removeChosenPayment();
    std::string chosenPaymentId() const;
    void showPaymentDetail();

    AppStore& m_store;
    NotificationHost* m_notifications = nullptr;
    Panel* m_frame = nullptr;
    QLabel* m_empty = nullptr;
    QTableView* m_payeeTable = nullptr;
    PayeeTableModel* m_payeeModel = nullptr;
    QPushButton* m_editPayee = nullptr;
    QPushButton* m_removePayee = nullptr;
    QLabel* m_scope = nullptr;
    QPushButton* m_allPayees = nullptr;
    std::array<QPushButton*, 13> m_monthButtons{};
    QTableView* m_paymentTable = nullptr;
    PaymentTableModel* m_paymentModel = nullptr;
    PaymentImport* m_import = nullptr;
    QPushButton* m_addPayment = nullptr;
    QPushButton* m_editPayment = nullptr;
    QPushButton* m_removePayment = nullptr;
    QLabel* m_detail = nullptr;
    QLabel* m_totals = nullptr;
    int m_month = 0;
    std::string m_payeeId;
    int m_year = 0;
};

// "3 月合计：劳务报酬所得 2 笔，收入 7,500.00 元，预扣 1,160.00 元；…" over the rows given;
// scope names what they are ("全年", "3 月").
std::string nonWageTotalsText(const std::string& scope, const std::vector<PaymentRow>& rows);

} // namespace qv
