#include "ui/widgets/employee_list_model.h"

#include <QByteArray>

#include <algorithm>
#include <numeric>
#include <string_view>

#include "exchange/name_order.h"

namespace qv {

namespace {

QString fold(const QString& text) {
    return text.trimmed().toLower();
}

QString withoutSpaces(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace())
            out.append(c);
    return out;
}

bool isBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

bool foldedMatches(const QString& folded, const QString& compact, const QString& foldedQuery,
                   const QString& compactQuery) {
    return folded.contains(foldedQuery) || compact.contains(compactQuery);
}

} // namespace

bool employeeNameMatches(const QString& name, const QString& query, const QString& selectedName) {
    if (isBlank(query) || query == selectedName)
        return true;
    const QString n = fold(name);
    const QString q = fold(query);
    return foldedMatches(n, withoutSpaces(n), q, withoutSpaces(q));
}

EmployeeListModel::EmployeeListModel(QObject* parent) : QAbstractListModel(parent) {}

void EmployeeListModel::setEmployees(const QList<EmployeeItem>& employees,
                                     const std::vector<std::size_t>* nameOrder) {
    beginResetModel();
    // Sort once here, in pinyin order, so that a keystroke only filters.
    std::vector<std::size_t> order;
    if (nameOrder && nameOrder->size() == static_cast<std::size_t>(employees.size())) {
        order = *nameOrder;
    } else {
        std::vector<QByteArray> utf8;
        utf8.reserve(employees.size());
        for (const EmployeeItem& e : employees)
            utf8.push_back(e.name.toUtf8());
        std::vector<std::string_view> names;
        names.reserve(utf8.size());
        for (const QByteArray& name : utf8)
            names.emplace_back(name.constData(), static_cast<std::size_t>(name.size()));
        order = orderByName(names);
    }
    m_sorted.clear();
    m_sorted.reserve(order.size());
    m_byId.clear();
    for (const std::size_t i : order) {
        const EmployeeItem& e = employees[static_cast<qsizetype>(i)];
        const QString folded = fold(e.name);
        m_sorted.push_back({e, folded, withoutSpaces(folded)});
        m_byId.insert(e.id, static_cast<int>(m_sorted.size()) - 1);
    }
    refilter();
    endResetModel();
}

void EmployeeListModel::setQuery(const QString& query) {
    if (query == m_query)
        return;
    beginResetModel();
    m_query = query;
    refilter();
    endResetModel();
}

void EmployeeListModel::setSelectedId(const QString& id) {
    if (id == m_selectedId)
        return;
    // What counts as "the selected name" decides whether the field's text filters at all.
    beginResetModel();
    m_selectedId = id;
    refilter();
    endResetModel();
}

QString EmployeeListModel::nameOf(const QString& id) const {
    const auto it = m_byId.constFind(id);
    return it == m_byId.constEnd() ? QString() : m_sorted[*it].item.name;
}

const EmployeeItem* EmployeeListModel::matchAt(int row) const {
    if (row < 0 || row >= matchCount())
        return nullptr;
    return &m_sorted[m_matches[row]].item;
}

void EmployeeListModel::setActiveRow(int row) {
    const int clamped = m_matches.empty() ? -1 : std::clamp(row, 0, matchCount() - 1);
    if (clamped == m_active)
        return;
    const int old = m_active;
    m_active = clamped;
    emitRowChanged(old);
    emitRowChanged(m_active);
}

void EmployeeListModel::refilter() {
    m_matches.clear();
    const QString selectedName = nameOf(m_selectedId);
    if (isBlank(m_query) || m_query == selectedName) {
        m_matches.resize(m_sorted.size());
        std::iota(m_matches.begin(), m_matches.end(), 0);
    } else {
        const QString q = fold(m_query);
        const QString cq = withoutSpaces(q);
        for (int i = 0; i < static_cast<int>(m_sorted.size()); ++i)
            if (foldedMatches(m_sorted[i].folded, m_sorted[i].compact, q, cq))
                m_matches.push_back(i);
    }
    m_active = m_matches.empty() ? -1 : std::clamp(m_active, 0, matchCount() - 1);
}

void EmployeeListModel::emitRowChanged(int row) {
    if (row >= 0 && row < rowCount()) {
        const QModelIndex i = index(row);
        Q_EMIT dataChanged(i, i, {ActiveRole});
    }
}

int EmployeeListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return m_matches.empty() ? 1 : matchCount();
}

QVariant EmployeeListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (m_matches.empty()) {
        switch (role) {
        case Qt::DisplayRole:
            return QStringLiteral("无匹配员工");
        case NoMatchRole:
            return true;
        default:
            return {};
        }
    }
    const EmployeeItem& e = m_sorted[m_matches[index.row()]].item;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return e.name;
    case IdRole:
        return e.id;
    case SelectedRole:
        return !m_selectedId.isEmpty() && e.id == m_selectedId;
    case ActiveRole:
        return index.row() == m_active;
    case NoMatchRole:
        return false;
    default:
        return {};
    }
}

Qt::ItemFlags EmployeeListModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || m_matches.empty())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled;
}

} // namespace qv
