#include "persistence/dirty_tracker.h"

namespace qv {

namespace {

std::int64_t valueOr0(const std::unordered_map<std::string, std::int64_t>& map,
                      const std::string& id) {
    const auto it = map.find(id);
    return it == map.end() ? 0 : it->second;
}

} // namespace

void OrderedIdSet::insert(const std::string& id) {
    if (m_index.contains(id))
        return;
    m_order.push_back(id);
    m_index.emplace(id, std::prev(m_order.end()));
}

void OrderedIdSet::erase(const std::string& id) {
    const auto it = m_index.find(id);
    if (it == m_index.end())
        return;
    m_order.erase(it->second);
    m_index.erase(it);
}

void OrderedIdSet::clear() {
    m_order.clear();
    m_index.clear();
}

void DirtyTracker::markEmployee(const std::string& id) {
    if (id.empty())
        return;
    ++m_revisions[id];
    markDirty(id);
}

void DirtyTracker::markEmployeePersistOnly(const std::string& id) {
    if (id.empty())
        return;
    markDirty(id);
}

// An employee written again is no longer one to delete.
void DirtyTracker::markDirty(const std::string& id) {
    m_dirty.insert(id);
    m_removed.erase(id);
    m_removedGenerations.erase(id);
    m_removedAt.erase(id);
    m_lastMark[id] = ++m_dataEpoch;
}

void DirtyTracker::markRemoved(const std::string& id) {
    if (id.empty())
        return;
    m_removed.insert(id);
    m_dirty.erase(id);
    m_revisions.erase(id);
    m_lastMark.erase(id);
    ++m_removedGenerations[id];
    m_removedAt[id] = ++m_dataEpoch;
}

void DirtyTracker::markLayout() {
    m_layoutDirty = true;
    ++m_layoutGeneration;
}

void DirtyTracker::markPayees() {
    m_payeesDirty = true;
    m_payeesMarkedAt = ++m_dataEpoch;
}

std::int64_t DirtyTracker::getEmployeeRevision(const std::string& id) const {
    return valueOr0(m_revisions, id);
}

std::int64_t DirtyTracker::getRemovedGeneration(const std::string& id) const {
    return valueOr0(m_removedGenerations, id);
}

std::int64_t DirtyTracker::getLastMarkEpoch(const std::string& id) const {
    return valueOr0(m_lastMark, id);
}

WrittenMarks DirtyTracker::captureMarks() const {
    return captureMarksSince(0, 0);
}

WrittenMarks DirtyTracker::captureMarksSince(std::int64_t epoch,
                                             std::int64_t layoutGeneration) const {
    WrittenMarks marks;
    marks.resetsAtCapture = m_resets;
    marks.dirtyIds.reserve(m_dirty.size());
    for (const std::string& id : m_dirty.items()) {
        const std::int64_t lastMark = valueOr0(m_lastMark, id);
        if (lastMark <= epoch)
            continue;
        marks.dirtyIds.push_back(id);
        marks.revisionsAtCapture.emplace(id, valueOr0(m_revisions, id));
        marks.lastMarkAtCapture.emplace(id, lastMark);
    }
    for (const std::string& id : m_removed.items()) {
        if (valueOr0(m_removedAt, id) <= epoch)
            continue;
        marks.removedIds.push_back(id);
        marks.removedGensAtCapture.emplace(id, valueOr0(m_removedGenerations, id));
    }
    marks.layout = m_layoutDirty && m_layoutGeneration > layoutGeneration;
    marks.layoutGenAtCapture = m_layoutGeneration;
    marks.payees = m_payeesDirty && m_payeesMarkedAt > epoch;
    marks.payeesMarkAtCapture = m_payeesMarkedAt;
    return marks;
}

void DirtyTracker::clearAfterWrite(const WrittenMarks& written) {
    if (written.resetsAtCapture != m_resets)
        return;
    for (const std::string& id : written.dirtyIds) {
        const auto revision = written.revisionsAtCapture.find(id);
        const auto lastMark = written.lastMarkAtCapture.find(id);
        if (revision == written.revisionsAtCapture.end() ||
            lastMark == written.lastMarkAtCapture.end() || !m_dirty.contains(id))
            continue;
        if (revision->second != getEmployeeRevision(id) || lastMark->second != getLastMarkEpoch(id))
            continue;
        m_dirty.erase(id);
    }
    for (const std::string& id : written.removedIds) {
        const auto generation = written.removedGensAtCapture.find(id);
        if (generation == written.removedGensAtCapture.end() || !m_removed.contains(id) ||
            generation->second != getRemovedGeneration(id))
            continue;
        m_removed.erase(id);
        m_removedGenerations.erase(id);
        m_removedAt.erase(id);
    }
    if (written.layout && m_layoutDirty && m_layoutGeneration == written.layoutGenAtCapture)
        m_layoutDirty = false;
    if (written.payees && m_payeesDirty && m_payeesMarkedAt == written.payeesMarkAtCapture)
        m_payeesDirty = false;
}

void DirtyTracker::reset() {
    m_dirty.clear();
    m_removed.clear();
    m_layoutDirty = false;
    m_payeesDirty = false;
    m_payeesMarkedAt = 0;
    m_revisions.clear();
    m_lastMark.clear();
    m_removedGenerations.clear();
    m_removedAt.clear();
    m_layoutGeneration = 0;
    ++m_dataEpoch;
    ++m_resets;
}

} // namespace qv
