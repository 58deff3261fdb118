#include "state/undo_history.h"

#include <utility>

namespace qv {

void UndoHistory::record(UndoStep step) {
    m_undone.clear();
    if (m_limit == 0)
        return;
    if (m_done.size() >= m_limit)
        m_done.erase(m_done.begin(),
                     m_done.begin() + static_cast<std::ptrdiff_t>(m_done.size() - m_limit + 1));
    m_done.push_back(std::move(step));
}

void UndoHistory::amendNewest(EmployeeData after) {
    if (!m_done.empty())
        m_done.back().after = std::move(after);
}

std::optional<UndoStep> UndoHistory::undo() {
    if (m_done.empty())
        return std::nullopt;
    m_undone.push_back(std::move(m_done.back()));
    m_done.pop_back();
    return m_undone.back();
}

std::optional<UndoStep> UndoHistory::redo() {
    if (m_undone.empty())
        return std::nullopt;
    m_done.push_back(std::move(m_undone.back()));
    m_undone.pop_back();
    return m_done.back();
}

void UndoHistory::clear() {
    m_done.clear();
    m_undone.clear();
}

} // namespace qv
