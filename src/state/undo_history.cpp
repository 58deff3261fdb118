#include "state/undo_history.h"

#include <utility>

namespace qv {

namespace {

template <class T>
bool sameValue(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
    return a == b || (a && b && *a == *b);
}

bool samePayees(const std::shared_ptr<const PayeeBook>& a,
                const std::shared_ptr<const PayeeBook>& b) {
    if (a == b)
        return true;
    const bool aEmpty = !a || a->empty();
    const bool bEmpty = !b || b->empty();
    return (aEmpty && bEmpty) || (a && b && *a == *b);
}

} // namespace

bool EmployeeData::hasEqualContents(const EmployeeData& other) const {
    return samePayees(payees, other.payees) &&
           employees.hasEqualContents(other.employees, sameValue<Employee>) &&
           monthlyRecords.hasEqualContents(other.monthlyRecords, sameValue<YearRecords>) &&
           bonusRecords.hasEqualContents(other.bonusRecords,
                                         [](double a, double b) { return a == b; });
}

bool UndoHistory::record(UndoStep step) {
    if (step.before.hasEqualContents(step.after))
        return false;
    m_undoneBeforeNewest = std::move(m_undone);
    m_undone.clear();
    if (m_limit == 0)
        return false;
    if (m_done.size() >= m_limit)
        m_done.erase(m_done.begin(),
                     m_done.begin() + static_cast<std::ptrdiff_t>(m_done.size() - m_limit + 1));
    m_done.push_back(std::move(step));
    return true;
}

bool UndoHistory::amendNewest(EmployeeData after) {
    if (m_done.empty())
        return false;
    if (m_done.back().before.hasEqualContents(after)) {
        m_done.pop_back();
        m_undone = std::move(m_undoneBeforeNewest);
        m_undoneBeforeNewest.clear();
        return false;
    }
    m_done.back().after = std::move(after);
    return true;
}

std::optional<UndoStep> UndoHistory::undo() {
    m_undoneBeforeNewest.clear();
    if (m_done.empty())
        return std::nullopt;
    m_undone.push_back(std::move(m_done.back()));
    m_done.pop_back();
    return m_undone.back();
}

std::optional<UndoStep> UndoHistory::redo() {
    m_undoneBeforeNewest.clear();
    if (m_undone.empty())
        return std::nullopt;
    m_done.push_back(std::move(m_undone.back()));
    m_undone.pop_back();
    return m_done.back();
}

void UndoHistory::clear() {
    m_done.clear();
    m_undone.clear();
    m_undoneBeforeNewest.clear();
}

} // namespace qv
