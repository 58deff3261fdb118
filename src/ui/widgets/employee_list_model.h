#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

#include <vector>

namespace qv {

struct EmployeeItem {
    QString id;
    QString name;
};

// Whether the picker lists an employee for the typed text. A blank text, or exactly the
// selected employee's name (what the field shows before anyone types), lists everybody.
// Otherwise both texts are trimmed and lower-cased; the name must contain the text, or,
// failing that, the name without any white space must contain the text without any.
bool employeeNameMatches(const QString& name, const QString& query, const QString& selectedName);

// The picker's list: all employees sorted by name in pinyin order, narrowed by the typed
// text. With nothing matching it holds the single line "无匹配员工", which cannot be chosen.
class EmployeeListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EmployeeListModel)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        SelectedRole, // the store's selected employee
        ActiveRole,   // the entry Enter would choose
        NoMatchRole,  // the "无匹配员工" line
    };

    explicit EmployeeListModel(QObject* parent = nullptr);

    // `nameOrder`, when given, must be what orderByName gives for these names (the store's
    // order of the roster the items were taken from, in its order); it spares the sort.
    void setEmployees(const QList<EmployeeItem>& employees,
                      const std::vector<std::size_t>* nameOrder = nullptr);
    int employeeCount() const { return static_cast<int>(m_sorted.size()); }
    void setQuery(const QString& query);
    QString query() const { return m_query; }
    void setSelectedId(const QString& id);
    QString selectedId() const { return m_selectedId; }
    QString nameOf(const QString& id) const;

    int matchCount() const { return static_cast<int>(m_matches.size()); }
    const EmployeeItem* matchAt(int row) const;
    int activeRow() const { return m_active; }
    // Clamped to the matches; -1 only when nothing matches.
    void setActiveRow(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Entry {
        EmployeeItem item;
        QString folded;  // trimmed, lower case
        QString compact; // the same without any white space
    };

    void refilter();
    void emitRowChanged(int row);

    std::vector<Entry> m_sorted;
    std::vector<int> m_matches; // indices into m_sorted
    QHash<QString, int> m_byId;
    QString m_query;
    QString m_selectedId;
    int m_active = 0;
};

} // namespace qv
