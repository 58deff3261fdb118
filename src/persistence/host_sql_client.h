#pragma once

#include "persistence/sql_client.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qv {

class SqlBridge;

// The program's client for its database file, through the host's SQL bridge. After
// opening, the bridge runs every statement of this database on one connection in arrival
// order, which is what lets separately sent BEGIN/…/COMMIT form one transaction.
class HostSqlClient final : public SqlClient {
public:
    // Loads the database (creating and migrating it when needed), turns its connection into
    // the single long-lived one, and sets the busy time-out, write-ahead log and synchronous
    // mode. A failure to load or prepare fails the opening; the three settings are a
    // convenience whose failure leaves a usable client.
    static std::unique_ptr<HostSqlClient> open(std::shared_ptr<SqlBridge> bridge,
                                               const std::string& url = databaseUrl());

    static std::string currentDbFileName() { return databaseFileName(); }

    using SqlClient::execute;
    using SqlClient::select;
    void execute(const std::string& statement, const SqlParams& params) override;
    std::vector<SqlRow> select(const std::string& statement, const SqlParams& params) override;
    void selectEach(const std::string& statement, const SqlParams& params,
                    const std::function<void(const SqlRow&)>& onRow) override;
    void close() override;
    std::string databaseFilePath() const override;
    void copyDatabaseTo(const std::string& path) override;

    const std::string& url() const noexcept { return m_url; }
    SqlBridge& bridge() const noexcept { return *m_bridge; }

protected:
    void abortConnection() override;

private:
    HostSqlClient(std::shared_ptr<SqlBridge> bridge, std::string url);
    // The statement with its marks numbered, rewritten once per statement text: a save
    // sends the same few statements tens of thousands of times.
    std::string numbered(const std::string& statement);

    std::shared_ptr<SqlBridge> m_bridge;
    std::string m_url;
    std::mutex m_numberedMutex;
    std::unordered_map<std::string, std::string> m_numbered;
};

} // namespace qv
