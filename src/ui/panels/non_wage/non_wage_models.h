#pragma once

#include <QAbstractTableModel>

#include <string>
#include <vector>

#include "domain/payees.h"

namespace qv {

// "收款人": the people the unit pays besides its employees, in the store's order. The number
// is shown masked as in the roster; the internship says over which span the cumulative
// method applies.
class PayeeTableModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PayeeTableModel)
public:
    enum Column : int {
        Name,
        DocumentType,
        DocumentNumber,
        EmployeeNumber,
        Intern,
        PaymentCount,
        ColumnCount
    };
    enum Role : int {
        PayeeIdRole = Qt::UserRole + 1,
    };

    explicit PayeeTableModel(QObject* parent = nullptr);

    // counts: payments per payee, in the order of `payees`.
    void setPayees(std::vector<Payee> payees, std::vector<int> counts, int taxYear);
    const Payee* payeeAt(int row) const;
    int rowOf(const std::string& payeeId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<Payee> m_payees;
    std::vector<int> m_counts;
    int m_taxYear = 0;
};

// The internship in words: "否", or "是 · 2026年7月1日 至 2026年10月31日" with the open ends
// said as the rule reads them.
std::string internshipText(const Payee& payee);

// One payment as the table shows it: the payment, its payee's name and what the rules give.
struct PaymentRow {
    PayeePayment payment;
    std::string payeeName;
    PaymentResult result;
};

// "支付与预扣": the payments shown (one payee's, one month's, or all), by date.
class PaymentTableModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaymentTableModel)
public:
    enum Column : int {
        Date,
        PayeeName,
        Category,
        Project,
        Income,
        FreeIncome,
        Donation,
        TaxReduction,
        Withheld,
        Note,
        // Last, so that it takes the room the card has and the whole text shows.
        Explanation,
        ColumnCount
    };
    enum Role : int {
        // The number behind an amount cell in fen (qlonglong); sort on this.
        RawValueRole = Qt::UserRole + 1,
        PaymentIdRole,
    };

    explicit PaymentTableModel(QObject* parent = nullptr);

    void setRows(std::vector<PaymentRow> rows);
    const std::vector<PaymentRow>& rows() const { return m_rows; }
    const PaymentRow* rowAt(int row) const;
    int rowOf(const std::string& paymentId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<PaymentRow> m_rows;
};

// What the explanation column and the detail line say about a payment: the rules' text (for
// a combined payment on its first part, with where the later parts went).
std::string paymentExplanation(const PaymentRow& row);
// The withholding cell: the amount, or "已合并" on a part whose tax its first part carries.
std::string paymentWithheldText(const PaymentRow& row);

} // namespace qv
