#include "persistence/host_sql_client.h"

#include "host/sql_bridge.h"

namespace qv {

std::unique_ptr<HostSqlClient> HostSqlClient::open(std::shared_ptr<SqlBridge> bridge,
                                                   const std::string& url) {
    bridge->load(url);
    bridge->prepareSqliteConnection(url);
    std::unique_ptr<HostSqlClient> client(new HostSqlClient(std::move(bridge), url));
    try {
        // One group: the first refusal skips the rest. None of them is needed for
        // correctness, only for patience with other writers and for speed.
        client->execute("PRAGMA busy_timeout = 8000");
        client->execute("PRAGMA journal_mode = WAL");
        client->execute("PRAGMA synchronous = NORMAL");
        // Room for a few years of a large unit: switching years reads the same pages again,
        // and from SQLite's own cache that is a third faster than from the system's.
        client->execute("PRAGMA cache_size = -32768");
    } catch (const std::exception&) {
    }
    return client;
}

HostSqlClient::HostSqlClient(std::shared_ptr<SqlBridge> bridge, std::string url)
    : m_bridge(std::move(bridge)), m_url(std::move(url)) {}

std::string HostSqlClient::numbered(const std::string& statement) {
    // Texts built with values inside them would never repeat: past this many the rest are
    // rewritten each time instead of kept.
    constexpr std::size_t kKept = 512;
    std::lock_guard lock(m_numberedMutex);
    if (const auto found = m_numbered.find(statement); found != m_numbered.end())
        return found->second;
    std::string text = rewritePlaceholders(statement);
    if (m_numbered.size() < kKept)
        m_numbered.emplace(statement, text);
    return text;
}

void HostSqlClient::execute(const std::string& statement, const SqlParams& params) {
    m_bridge->execute(m_url, numbered(statement), params);
}

std::vector<SqlRow> HostSqlClient::select(const std::string& statement, const SqlParams& params) {
    return m_bridge->select(m_url, numbered(statement), params);
}

void HostSqlClient::selectEach(const std::string& statement, const SqlParams& params,
                               const std::function<void(const SqlRow&)>& onRow) {
    m_bridge->selectEach(m_url, numbered(statement), params, onRow);
}

void HostSqlClient::close() {
    m_bridge->close(m_url);
}

void HostSqlClient::abortConnection() {
    m_bridge->abortAndClose(m_url);
}

std::string HostSqlClient::databaseFilePath() const {
    return m_bridge->databasePath(m_url).toStdString();
}

void HostSqlClient::copyDatabaseTo(const std::string& path) {
    m_bridge->copyDatabase(m_url, QString::fromStdString(path));
}

} // namespace qv
