#include "persistence/storage_thread.h"

#include "persistence/workspace_repository.h"

namespace qv {

StorageThread::StorageThread() {
    m_pool.setMaxThreadCount(1);
    // The worker never retires, so every job really runs on the same thread.
    m_pool.setExpiryTimeout(-1);
}

StorageThread::~StorageThread() {
    m_pool.waitForDone();
}

void StorageThread::waitForIdle() {
    m_pool.waitForDone();
}

bool StorageThread::waitForIdle(int limitMs) {
    return m_pool.waitForDone(limitMs);
}

AsyncRepository::AsyncRepository(std::shared_ptr<StorageThread> thread,
                                 std::shared_ptr<WorkspaceRepository> repository)
    : m_thread(std::move(thread)), m_repository(std::move(repository)) {}

void AsyncRepository::abortAndClose() {
    // The client is made for exactly this call from another thread; the repository itself
    // is not touched here.
    m_repository->client().abortAndClose();
}

} // namespace qv
