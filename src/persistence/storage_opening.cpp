#include "persistence/storage_opening.h"

#include "host/sql_bridge.h"
#include "persistence/settings_store.h"
#include "persistence/sql_client.h"
#include "persistence/storage_thread.h"
#include "persistence/workspace_repository.h"

#include <QCoro/QCoroFuture>
#include <QDir>

#include <exception>
#include <utility>

Q_LOGGING_CATEGORY(lcStorage, "quorvane.storage")

namespace qv {

namespace {

// Older versions never wrote anything shorter than a database header.
constexpr qsizetype kMinimumImageBytes = 16;

void markImported(SettingsStore& settings) {
    settings.write(settingskeys::kLegacyImported, "1");
}

} // namespace

void importLegacyData(WorkspaceRepository& repository, SettingsStore* settings) {
    if (settings == nullptr || !settings->isUsable())
        return;
    try {
        if (settings->read(settingskeys::kLegacyImported) == std::optional<std::string>("1"))
            return;
        // A database that already holds data is never merged into.
        if (!repository.listWorkspaces().empty()) {
            markImported(*settings);
            return;
        }
        const std::optional<QByteArray> image = readLegacyImage(settings);
        if (!image || image->size() < kMinimumImageBytes) {
            markImported(*settings);
            return;
        }
        const auto legacy = WorkspaceRepository::createFromBytes(*image);
        for (const WorkspaceSummary& summary : legacy->listWorkspaces()) {
            if (const auto snapshot = legacy->loadWorkspace(summary.id))
                repository.saveSnapshot(*snapshot);
        }
        markImported(*settings);
        // The image stays where it is: it is the user's only other copy of that data.
    } catch (const std::exception& error) {
        qCWarning(lcStorage).noquote()
            << QStringLiteral("localStorage → SQLite 迁移跳过") << QString::fromUtf8(error.what());
    } catch (...) {
        qCWarning(lcStorage).noquote() << QStringLiteral("localStorage → SQLite 迁移跳过");
    }
}

std::string dataLocationText(const ConfigDirResolver& resolveConfigDir) {
    const std::string file = databaseFileName();
    std::string text = file + "（应用配置目录 AppConfig；开发版与安装版文件名不同）";
    if (!resolveConfigDir)
        return text;
    try {
        const QString dir = resolveConfigDir();
        if (!dir.isEmpty())
            text = QDir::toNativeSeparators(QDir(dir).filePath(QString::fromStdString(file)))
                       .toStdString();
    } catch (...) {
        // The fallback text still tells the user which file to look for.
    }
    return text;
}

QCoro::Task<OpenedStorage> openStorage(StorageOpening opening) {
    // The job holds no reference to the storage thread itself: the thread must never be
    // destroyed from one of its own jobs. The future is a named local on purpose: GCC 12
    // mishandles the lifetime of temporaries (such as a capturing lambda) inside a co_await
    // expression.
    auto open = [bridge = opening.bridge,
                 settings = opening.settings]() -> std::shared_ptr<WorkspaceRepository> {
        std::shared_ptr<WorkspaceRepository> opened =
            WorkspaceRepository::openHost(bridge, databaseUrl());
        importLegacyData(*opened, settings.get());
        return opened;
    };
    QFuture<std::shared_ptr<WorkspaceRepository>> pending = opening.thread->run(std::move(open));
    std::shared_ptr<WorkspaceRepository> repository = co_await pending;
    OpenedStorage result;
    result.repo = std::make_shared<AsyncRepository>(opening.thread, std::move(repository));
    result.dbPathHint = dataLocationText(opening.resolveConfigDir);
    co_return result;
}

} // namespace qv
