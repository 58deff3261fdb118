#include "ui/panels/roster/roster_table_model.h"

#include <QFont>

#include "domain/rollover.h"
#include "ui/widgets/theme.h"

namespace qv {

namespace {

QString dateText(const OptText& date) {
    return date ? QString::fromStdString(*date) : QString();
}

// The condition of "6万元减除", for the clerk who decides whether to tick it.
QString rule60kToolTip() {
    return QStringLiteral("上一纳税年度各月均在本单位预扣预缴工资薪金个税，且全年工资薪金收入"
                          "不超过 6 万元：勾选后本年自 1 月起按 6 万元累计减除费用预扣");
}

bool firstTimeOffered(const Employee& e, int taxYear) {
    return deriveEmploymentPeriod(e.hireDate, e.leaveDate, taxYear, e.isFirstTime)
        .showFirstTimeOption;
}

} // namespace

RosterTableModel::RosterTableModel(AppStore& store, QObject* parent)
    : QAbstractTableModel(parent), m_store(store) {
    m_employees = m_store.employees();
    m_selectedId = m_store.selectedEmployeeId();
    m_taxYear = m_store.taxYear();
}

int RosterTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_employees.size());
}

int RosterTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

const Employee* RosterTableModel::employeeAt(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= m_employees.size())
        return nullptr;
    return m_employees.valueAt(static_cast<std::size_t>(row)).get();
}

std::optional<int> RosterTableModel::rowOf(const std::string& employeeId) const {
    if (const auto i = m_employees.indexOf(employeeId))
        return static_cast<int>(*i);
    return std::nullopt;
}

std::optional<int> RosterTableModel::selectedRow() const {
    return m_selectedId ? rowOf(*m_selectedId) : std::nullopt;
}

QVariant RosterTableModel::data(const QModelIndex& index, int role) const {
    const Employee* e = index.isValid() ? employeeAt(index.row()) : nullptr;
    if (!e)
        return {};
    const QString name = QString::fromStdString(e->name);
    const int column = index.column();

    switch (role) {
    case EmployeeIdRole:
        return QString::fromStdString(e->id);
    case SelectedRole:
        return m_selectedId && *m_selectedId == e->id;
    case Qt::BackgroundRole:
        if (m_selectedId && *m_selectedId == e->id)
            return themeColor(ThemeColor::PrimarySoft);
        return {};
    default:
        break;
    }

    switch (column) {
    case Name:
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
        case RawValueRole:
        // A long name is cut in its narrow column; the pointer reads it whole.
        case Qt::ToolTipRole:
            return name;
        case Qt::FontRole: {
            QFont f = interfaceFont(13);
            f.setWeight(QFont::Medium);
            return f;
        }
        case Qt::ForegroundRole:
            return themeColor(ThemeColor::Text);
        default:
            return {};
        }
    case EmployeeNumber: {
        const EmployeeIdentity& identity = e->identity;
        switch (role) {
        case Qt::DisplayRole:
        case RawValueRole:
            return QString::fromStdString(identity.employeeNumber);
        case Qt::AccessibleTextRole:
            return name + QStringLiteral("员工信息");
        case Qt::ToolTipRole: {
            // The number masked: a roster is seen over shoulders and on shared screens.
            QString tip = identity.employeeNumber.empty()
                              ? QStringLiteral("工号：未填写")
                              : QStringLiteral("工号：%1")
                                    .arg(QString::fromStdString(identity.employeeNumber));
            tip += QStringLiteral("\n%1：%2")
                       .arg(QString::fromStdString(identity.documentType),
                            identity.documentNumber.empty()
                                ? QStringLiteral("未填写")
                                : QString::fromStdString(
                                      maskedDocumentNumber(identity.documentNumber)));
            return tip + QStringLiteral("\n点击填写或修改员工信息");
        }
        case Qt::FontRole:
            return interfaceFont(12);
        case Qt::ForegroundRole:
            return themeColor(ThemeColor::TextMuted);
        default:
            return {};
        }
    }
    case HireDate:
    case LeaveDate: {
        const bool hire = column == HireDate;
        switch (role) {
        case Qt::EditRole:
        case RawValueRole:
            return dateText(hire ? e->hireDate : e->leaveDate);
        case Qt::AccessibleTextRole:
            return name + (hire ? QStringLiteral("入职日期") : QStringLiteral("离职日期"));
        case HintYearRole:
            return m_taxYear;
        case AllowEmptyRole:
            return !hire;
        default:
            return {};
        }
    }
    case FirstTime: {
        const bool offered = firstTimeOffered(*e, m_taxYear);
        switch (role) {
        case FirstTimeOfferedRole:
            return offered;
        case RawValueRole:
            return e->isFirstTime;
        case Qt::CheckStateRole:
            if (!offered)
                return {};
            return e->isFirstTime ? Qt::Checked : Qt::Unchecked;
        case Qt::DisplayRole:
            return offered ? QVariant() : QVariant(QStringLiteral("—"));
        case Qt::ToolTipRole:
            return offered ? QStringLiteral(
                                 "仅当年度入职可用。勾选：5000 从 1 月起算；不勾选：从入职月起算")
                           : QStringLiteral("往年已入职：本税年自动从 1 月起算减除，无需勾选");
        case Qt::AccessibleTextRole:
            return name + QStringLiteral("首次");
        case Qt::TextAlignmentRole:
            return Qt::AlignCenter;
        default:
            return {};
        }
    }
    case Rule60k:
        switch (role) {
        // What the engine applies: a flag stored for someone hired after 1 January shows
        // as not ticked.
        case RawValueRole:
            return rule60kApplies(*e, m_taxYear);
        case Qt::CheckStateRole:
            return rule60kApplies(*e, m_taxYear) ? Qt::Checked : Qt::Unchecked;
        case Qt::ToolTipRole: {
            const std::string refusal = rule60kRefusal(*e, m_taxYear);
            return refusal.empty() ? rule60kToolTip() : QString::fromStdString(refusal);
        }
        case Qt::AccessibleTextRole:
            return name + QStringLiteral("6万元减除");
        case Qt::TextAlignmentRole:
            return Qt::AlignCenter;
        default:
            return {};
        }
    case Delete:
        if (role == Qt::AccessibleTextRole)
            return QStringLiteral("删除 ") + name;
        return {};
    default:
        return {};
    }
}

QVariant RosterTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
        case Name:
            return QStringLiteral("姓名");
        case EmployeeNumber:
            return QStringLiteral("工号");
        case HireDate:
            return QStringLiteral("入职日期");
        case LeaveDate:
            return QStringLiteral("离职日期");
        case FirstTime:
            return QStringLiteral("首次");
        case Rule60k:
            return QStringLiteral("6万元减除");
        default:
            return QString();
        }
    }
    if (role == Qt::ToolTipRole && section == EmployeeNumber)
        return QStringLiteral("点击一行的工号格，填写工号、证件号码等员工信息");
    if (role == Qt::ToolTipRole && section == FirstTime)
        return QStringLiteral("仅当年度入职员工需要");
    if (role == Qt::ToolTipRole && section == Rule60k)
        return rule60kToolTip();
    if (role == Qt::TextAlignmentRole) {
        if (section == Rule60k) // two short lines keep the column narrow
            return int(Qt::AlignCenter | Qt::TextWordWrap);
        return section == FirstTime ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

Qt::ItemFlags RosterTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (index.column() == HireDate || index.column() == LeaveDate)
        f |= Qt::ItemIsEditable;
    const Employee* e = employeeAt(index.row());
    if ((index.column() == FirstTime && data(index, FirstTimeOfferedRole).toBool()) ||
        (index.column() == Rule60k && e != nullptr && rule60kOffered(*e, m_taxYear)))
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool RosterTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || (index.column() != FirstTime && index.column() != Rule60k))
        return false;
    const Employee* e = employeeAt(index.row());
    if (!e)
        return false;
    const bool ticked = value.value<Qt::CheckState>() == Qt::Checked;
    if (index.column() == Rule60k) {
        m_store.setRule60k(e->id, ticked);
        return true;
    }
    if (!data(index, FirstTimeOfferedRole).toBool())
        return false;
    // The store answers with a new roster; sync() then repaints this row.
    m_store.setIsFirstTime(e->id, ticked);
    return true;
}

void RosterTableModel::sync() {
    const EmployeeMap& next = m_store.employees();
    const int year = m_store.taxYear();
    const std::optional<int> oldSelected = selectedRow();

    if (!next.isSameAs(m_employees))
        syncRows(next);

    if (year != m_taxYear) {
        m_taxYear = year;
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    }

    if (m_store.selectedEmployeeId() != m_selectedId) {
        m_selectedId = m_store.selectedEmployeeId();
        // The old row is looked up in the current rows: after a removal it may be gone.
        for (const std::optional<int>& row : {oldSelected, selectedRow()}) {
            if (row && *row < rowCount())
                Q_EMIT dataChanged(index(*row, 0), index(*row, ColumnCount - 1));
        }
    }
}

void RosterTableModel::syncRows(const EmployeeMap& next) {
    const std::size_t oldCount = m_employees.size();
    const std::size_t newCount = next.size();
    const std::size_t common = std::min(oldCount, newCount);
    std::size_t samePrefix = 0;
    while (samePrefix < common && m_employees.keyAt(samePrefix) == next.keyAt(samePrefix))
        ++samePrefix;

    if (samePrefix == common && newCount >= oldCount) {
        // Same employees in the same order, perhaps some appended: repaint the rows whose
        // employee object was replaced, insert the new ones.
        const EmployeeMap old = m_employees;
        if (newCount > oldCount) {
            beginInsertRows({}, static_cast<int>(oldCount), static_cast<int>(newCount) - 1);
            m_employees = next;
            endInsertRows();
        } else {
            m_employees = next;
        }
        for (std::size_t i = 0; i < oldCount; ++i) {
            if (old.valueAt(i) != next.valueAt(i)) {
                const int row = static_cast<int>(i);
                Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
            }
        }
        return;
    }
    if (newCount + 1 == oldCount) {
        // One removed: find it, the rest must line up.
        std::size_t gone = samePrefix;
        bool lined = true;
        for (std::size_t i = gone; i < newCount; ++i) {
            if (m_employees.keyAt(i + 1) != next.keyAt(i)) {
                lined = false;
                break;
            }
        }
        if (lined) {
            beginRemoveRows({}, static_cast<int>(gone), static_cast<int>(gone));
            m_employees = next;
            endRemoveRows();
            return;
        }
    }
    beginResetModel();
    m_employees = next;
    endResetModel();
}

} // namespace qv
