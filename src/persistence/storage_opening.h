#pragma once

#include "host/config_dir.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>

#include <memory>
#include <string>

Q_DECLARE_LOGGING_CATEGORY(lcStorage)

namespace qv {

class AsyncRepository;
class SettingsStore;
class SqlBridge;
class StorageThread;
class WorkspaceRepository;

// What start-up needs to open the data. The bridge names the configuration directory in
// which the database file lives; the settings store is the one older versions left their
// data in (and that holds the import flag).
struct StorageOpening {
    std::shared_ptr<StorageThread> thread;
    std::shared_ptr<SqlBridge> bridge;
    std::shared_ptr<SettingsStore> settings;
    // For the data-location text only; production passes resolveConfigDir.
    ConfigDirResolver resolveConfigDir;
};

struct OpenedStorage {
    // The repository for the rest of the run, reached through the storage thread.
    std::shared_ptr<AsyncRepository> repo;
    // What the data-location button shows and copies.
    std::string dbPathHint;
};

// Opens (creating and migrating when needed) the database file on the storage thread,
// makes its connection the single long-lived one, runs the one-time import and works out
// the data-location text. Fails with the opening's failure; nothing is imported then.
QCoro::Task<OpenedStorage> openStorage(StorageOpening opening);

// Moves the data older versions kept in the settings store into the database, once. Runs
// on the storage thread (plain synchronous code). Never fails: a failure is logged as
// "localStorage → SQLite 迁移跳过" and the next start tries again.
void importLegacyData(WorkspaceRepository& repository, SettingsStore* settings);

// The full path of the database file, or "{file}（应用配置目录
// AppConfig；开发版与安装版文件名不同）" when the configuration directory cannot be resolved.
std::string dataLocationText(const ConfigDirResolver& resolveConfigDir);

} // namespace qv
