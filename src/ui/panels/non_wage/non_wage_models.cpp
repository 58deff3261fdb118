#include "ui/panels/non_wage/non_wage_models.h"

#include <QFont>

#include "domain/employee_identity.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/to_qstring.h"

namespace qv {

namespace {

QString headerText(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

constexpr std::string_view kPayeeHeaders[] = {"姓名", "证件类型",     "证件号码",
                                              "工号", "是否学生实习", "支付笔数"};
static_assert(std::size(kPayeeHeaders) == PayeeTableModel::ColumnCount);

constexpr std::string_view kPaymentHeaders[] = {"日期",     "收款人",   "所得项目", "项目",
                                                "收入",     "免税收入", "捐赠扣除", "减免税额",
                                                "预扣税额", "备注",     "计算说明"};
static_assert(std::size(kPaymentHeaders) == PaymentTableModel::ColumnCount);

} // namespace

std::string internshipText(const Payee& payee) {
    if (!payee.intern)
        return "否";
    const bool hasStart = payee.internStart && !payee.internStart->empty();
    const bool hasEnd = payee.internEnd && !payee.internEnd->empty();
    const std::string from =
        hasStart ? formatChineseDate(payee.internStart) : std::string("首笔劳务报酬当月");
    const std::string to = hasEnd ? formatChineseDate(payee.internEnd) : std::string("年末");
    return "是 · " + from + " 至 " + to;
}

// ---- PayeeTableModel -----------------------------------------------------------------

PayeeTableModel::PayeeTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void PayeeTableModel::setPayees(std::vector<Payee> payees, std::vector<int> counts, int taxYear) {
    if (payees == m_payees && counts == m_counts && taxYear == m_taxYear)
        return;
    beginResetModel();
    m_payees = std::move(payees);
    m_counts = std::move(counts);
    m_counts.resize(m_payees.size(), 0);
    m_taxYear = taxYear;
    endResetModel();
}

const Payee* PayeeTableModel::payeeAt(int row) const {
    if (row < 0 || row >= static_cast<int>(m_payees.size()))
        return nullptr;
    return &m_payees[static_cast<std::size_t>(row)];
}

int PayeeTableModel::rowOf(const std::string& payeeId) const {
    for (std::size_t i = 0; i < m_payees.size(); ++i) {
        if (m_payees[i].id == payeeId)
            return static_cast<int>(i);
    }
    return -1;
}

int PayeeTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_payees.size());
}

int PayeeTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PayeeTableModel::data(const QModelIndex& index, int role) const {
    const Payee* payee = payeeAt(index.row());
    if (!payee || index.column() < 0 || index.column() >= ColumnCount)
        return {};
    if (role == PayeeIdRole)
        return toQString(payee->id);
    if (role == Qt::TextAlignmentRole && index.column() == PaymentCount)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::FontRole &&
        (index.column() == DocumentNumber || index.column() == EmployeeNumber ||
         index.column() == PaymentCount))
        return numericFont(13);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case Name:
        return toQString(payee->name);
    case DocumentType:
        return payee->identity.documentNumber.empty() ? QString()
                                                      : toQString(payee->identity.documentType);
    case DocumentNumber:
        // The whole number only in the payee's own dialog, as for employees.
        return payee->identity.documentNumber.empty()
                   ? QStringLiteral("未填写")
                   : toQString(maskedDocumentNumber(payee->identity.documentNumber));
    case EmployeeNumber:
        return toQString(payee->identity.employeeNumber);
    case Intern:
        return toQString(internshipText(*payee));
    case PaymentCount:
        return m_counts[static_cast<std::size_t>(index.row())];
    default:
        return {};
    }
}

QVariant PayeeTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return {};
    return headerText(kPayeeHeaders[section]);
}

// ---- PaymentTableModel ---------------------------------------------------------------

std::string paymentExplanation(const PaymentRow& row) {
    return row.result.explanation;
}

std::string paymentWithheldText(const PaymentRow& row) {
    if (!row.result.firstPart)
        return "已合并";
    return formatGroupedFen(row.result.withheld);
}

PaymentTableModel::PaymentTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void PaymentTableModel::setRows(std::vector<PaymentRow> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

const PaymentRow* PaymentTableModel::rowAt(int row) const {
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return nullptr;
    return &m_rows[static_cast<std::size_t>(row)];
}

int PaymentTableModel::rowOf(const std::string& paymentId) const {
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].payment.id == paymentId)
            return static_cast<int>(i);
    }
    return -1;
}

int PaymentTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int PaymentTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PaymentTableModel::data(const QModelIndex& index, int role) const {
    const PaymentRow* row = rowAt(index.row());
    if (!row || index.column() < 0 || index.column() >= ColumnCount)
        return {};
    const PayeePayment& p = row->payment;
    const int column = index.column();
    const bool amount = column >= Income && column <= Withheld;
    if (role == PaymentIdRole)
        return toQString(p.id);
    if (role == Qt::TextAlignmentRole && amount)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::FontRole && (amount || column == Date))
        return numericFont(13);
    if (role == Qt::ForegroundRole && column == Withheld && !row->result.firstPart)
        return themeColor(ThemeColor::TextMuted);
    if (role == RawValueRole) {
        switch (column) {
        case Income:
            return static_cast<qlonglong>(p.income);
        case FreeIncome:
            return static_cast<qlonglong>(p.freeIncome);
        case Donation:
            return static_cast<qlonglong>(p.donation);
        case TaxReduction:
            return static_cast<qlonglong>(p.taxReduction);
        case Withheld:
            return static_cast<qlonglong>(row->result.withheld);
        default:
            return {};
        }
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const auto optionalAmount = [](Fen fen) {
        return fen == 0 ? QString() : toQString(formatGroupedFen(fen));
    };
    switch (column) {
    case Date:
        return toQString(p.date);
    case PayeeName:
        return toQString(row->payeeName);
    case Category: {
        const std::string_view label = nonWageCategoryLabel(p.category);
        return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
    }
    case Project:
        return toQString(p.project);
    case Income:
        return toQString(formatGroupedFen(p.income));
    case FreeIncome:
        return optionalAmount(p.freeIncome);
    case Donation:
        return optionalAmount(p.donation);
    case TaxReduction:
        return optionalAmount(p.taxReduction);
    case Withheld:
        return toQString(paymentWithheldText(*row));
    case Explanation:
        return toQString(paymentExplanation(*row));
    case Note:
        return toQString(p.note);
    default:
        return {};
    }
}

QVariant PaymentTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return {};
    return headerText(kPaymentHeaders[section]);
}

} // namespace qv
