// Opening the database file at start-up, with the one-time import of the database image
// that older versions kept in the settings store.

#include "storage_test_support.h"

#include "host/host_error.h"
#include "persistence/sql_client.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <mutex>

namespace qv {
namespace {

using test::makeSnapshot;

// Overwrites the fixed unit that makeSnapshot fills in. The id goes into both organization.id and
// workspace.orgId, because the workspace has to point at the unit saved with it. At least one name
// is required, since the first bonus record is changed without checking that one exists.
WorkspaceSnapshot unitSnapshot(const std::string& orgId, const std::string& orgName,
                               const std::string& workspaceId, int year,
                               const std::vector<std::string>& names) {
    WorkspaceSnapshot s = makeSnapshot(workspaceId, year, names);
    s.organization.id = orgId;
    s.organization.name = orgName;
    s.workspace.orgId = orgId;
    s.bonusRecords.begin()->second = 12000;
    s.boardLayout.viewport = BoardViewport{10, 20, 0.5};
    return s;
}

// A complete database file as older versions kept it: two units, three workspaces.
QByteArray legacyImage() {
    QTemporaryDir dir;
    {
        auto bridge = std::make_shared<SqlBridge>(dir.path());
        auto repo = WorkspaceRepository::openHost(bridge);
        repo->saveSnapshot(unitSnapshot("org_a", "甲公司", "ws_a24", 2024, {"张三", "李四"}));
        repo->saveSnapshot(unitSnapshot("org_a", "甲公司", "ws_a25", 2025, {"张三"}));
        repo->saveSnapshot(unitSnapshot("org_b", "乙工作室", "ws_b25", 2025, {"王五", "赵六"}));
        // If the connection used a write-ahead log, leaving that mode moves its contents into the
        // main file. The image is read from that single file, so rows still in a side file would
        // be absent from it.
        repo->client().execute("PRAGMA journal_mode = DELETE");
    }
    // Read only after the block above has dropped the repository and the bridge, so the connection
    // is no longer held here.
    QFile file(QDir(dir.path()).filePath(QString::fromStdString(databaseFileName())));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

std::mutex g_logMutex;
QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message) {
    // Qt calls the handler on whichever thread logs, which can be the storage thread as well as
    // the test's own.
    std::lock_guard lock(g_logMutex);
    g_log.append(message);
}

// One start of the program against a configuration directory.
struct Start {
    // Returns only when the opening has finished, as awaitTask runs the event loop until then. If
    // the opening fails, the exception leaves this constructor and the destructor does not run.
    explicit Start(const QString& configDir, ConfigDirResolver resolve = {})
        : thread(std::make_shared<StorageThread>()), bridge(std::make_shared<SqlBridge>(configDir)),
          settings(std::make_shared<SettingsStore>(SettingsStore::defaultFilePath(configDir))) {
        if (!resolve)
            resolve = [configDir] { return configDir; };
        StorageOpening opening{thread, bridge, settings, std::move(resolve)};
        opened = test::awaitTask(openStorage(std::move(opening)));
    }
    ~Start() {
        // The repository is let go before the wait, so that work left on the storage thread ends
        // before a test starts again on the same directory or the directory is removed.
        opened.repo.reset();
        thread->waitForIdle();
    }
    template <class Job> auto run(Job&& job) {
        return test::await(opened.repo->run(std::forward<Job>(job)));
    }
    std::vector<WorkspaceSummary> workspaces() {
        return run([](WorkspaceRepository& r) { return r.listWorkspaces(); });
    }

    std::shared_ptr<StorageThread> thread;
    std::shared_ptr<SqlBridge> bridge;
    std::shared_ptr<SettingsStore> settings;
    OpenedStorage opened;
};

class OpeningTest : public ::testing::Test {
protected:
    // Makes a separate store on the same path at each call, so the checks do not go through the
    // store object that a Start holds.
    SettingsStore settings() const {
        return SettingsStore(SettingsStore::defaultFilePath(dir.path()));
    }
    void putImage(const QByteArray& bytes) {
        settings().write(settingskeys::kLegacyImage, bytes.toBase64().toStdString());
    }
    // Gives nullopt until an opening has settled the import, and "1" afterwards.
    std::optional<std::string> flag() const {
        return settings().read(settingskeys::kLegacyImported);
    }

    QTemporaryDir dir;
};

TEST_F(OpeningTest, FirstStartCreatesTheDatabaseAndMarksTheImportDone) {
    Start start(dir.path());
    EXPECT_TRUE(QFile::exists(dir.filePath(QString::fromStdString(databaseFileName()))));
    EXPECT_TRUE(start.workspaces().empty());
    // The flag is set even though there was no image to import. An image that turned up later
    // would therefore be ignored, as AnImportAlreadyDoneIsNotRepeated shows.
    EXPECT_EQ(flag(), std::optional<std::string>("1"));
    EXPECT_EQ(start.opened.dbPathHint,
              QDir::toNativeSeparators(dir.filePath(QString::fromStdString(databaseFileName())))
                  .toStdString());
}

TEST_F(OpeningTest, AnOldImageMovesIntoAnEmptyDatabaseOnce) {
    const QByteArray image = legacyImage();
    putImage(image);
    {
        Start start(dir.path());
        const auto workspaces = start.workspaces();
        ASSERT_EQ(workspaces.size(), 3u);
        // Opens the same bytes directly to get the expected values, so whole snapshots are
        // compared and not just ids.
        const auto legacy = WorkspaceRepository::createFromBytes(image);
        for (const WorkspaceSummary& w : legacy->listWorkspaces()) {
            SCOPED_TRACE(w.id);
            const auto imported =
                start.run([id = w.id](WorkspaceRepository& r) { return r.loadWorkspace(id); });
            ASSERT_TRUE(imported.has_value());
            EXPECT_EQ(*imported, *legacy->loadWorkspace(w.id));
            EXPECT_FALSE(imported->employees.empty());
        }
        EXPECT_EQ(flag(), std::optional<std::string>("1"));
        EXPECT_EQ(readLegacyImage(start.settings.get()), image); // never deleted
        // Edited after the import …
        start.run([](WorkspaceRepository& r) { r.deleteOrganization("org_b"); });
    }
    // … and not imported again on the next start.
    Start again(dir.path());
    // Deleting org_b took ws_b25 with it, leaving ws_a24 and ws_a25. A count of 3 would mean the
    // image had been imported a second time.
    EXPECT_EQ(again.workspaces().size(), 2u);
}

TEST_F(OpeningTest, ADatabaseThatHoldsDataIsNeverMergedInto) {
    {
        auto bridge = std::make_shared<SqlBridge>(dir.path());
        // The repository is a temporary that ends with this statement, and the bridge ends with
        // the block, so the start below opens a database that already has a row.
        WorkspaceRepository::openHost(bridge)->saveSnapshot(makeSnapshot("ws_mine", 2025, {"甲"}));
    }
    putImage(legacyImage());
    Start start(dir.path());
    const auto workspaces = start.workspaces();
    ASSERT_EQ(workspaces.size(), 1u);
    EXPECT_EQ(workspaces[0].id, "ws_mine");
    // Passing over the image because data exists also counts as settled, so it is not considered
    // again.
    EXPECT_EQ(flag(), std::optional<std::string>("1"));
}

TEST_F(OpeningTest, TinyOrUndecodableImagesCountAsNone) {
    for (const char* stored : {"MDEyMzQ1Njc4OQ==" /* 10 bytes */, "not base64!"}) {
        SCOPED_TRACE(stored);
        // Each value needs its own directory: the first start sets the flag, and in a shared
        // directory that alone would keep the second value from being looked at.
        QTemporaryDir fresh;
        SettingsStore(SettingsStore::defaultFilePath(fresh.path()))
            .write(settingskeys::kLegacyImage, stored);
        Start start(fresh.path());
        EXPECT_TRUE(start.workspaces().empty());
        EXPECT_EQ(start.settings->read(settingskeys::kLegacyImported),
                  std::optional<std::string>("1"));
    }
}

TEST_F(OpeningTest, AnImageThatIsNoDatabaseIsSkippedAndTriedAgainNextStart) {
    // Long enough and valid as base64, so it gets past the checks for tiny or undecodable images
    // and fails only when used as a database. Unlike those images, it must leave the flag unset.
    putImage(QByteArray(4096, 'x'));
    g_log.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    {
        Start start(dir.path()); // start-up goes on
        EXPECT_TRUE(start.workspaces().empty());
    }
    // The handler is process-wide, so it is put back only after the Start is gone; messages logged
    // while it shuts down are captured too.
    qInstallMessageHandler(previous);
    EXPECT_EQ(flag(), std::nullopt);
    {
        std::lock_guard lock(g_logMutex);
        const auto skipped = std::count_if(g_log.begin(), g_log.end(), [](const QString& line) {
            return line.startsWith(QStringLiteral("localStorage → SQLite 迁移跳过 "));
        });
        EXPECT_EQ(skipped, 1) << g_log.join(u'\n').toStdString();
    }

    // The second start finds a good image. Getting all 3 workspaces also shows that the failed
    // attempt left no data behind, since a database holding data is not merged into.
    putImage(legacyImage());
    Start next(dir.path());
    EXPECT_EQ(next.workspaces().size(), 3u);
    EXPECT_EQ(flag(), std::optional<std::string>("1"));
}

TEST_F(OpeningTest, AnImportAlreadyDoneIsNotRepeated) {
    // The database is empty and the image is importable, so the flag is the only thing that can
    // stop the import.
    settings().write(settingskeys::kLegacyImported, "1");
    putImage(legacyImage());
    Start start(dir.path());
    EXPECT_TRUE(start.workspaces().empty());
}

TEST_F(OpeningTest, DataLocationFallsBackWhenTheDirectoryIsUnknown) {
    const std::string fallback =
        databaseFileName() + "（应用配置目录 AppConfig；开发版与安装版文件名不同）";
    // A resolver that throws and an empty one must both give the fallback text.
    EXPECT_EQ(dataLocationText([]() -> QString { throw HostError("无法解析应用配置目录: x"); }),
              fallback);
    EXPECT_EQ(dataLocationText({}), fallback);
    // The resolver affects only the hint here. The bridge has its own directory, so the opening
    // still succeeds.
    Start start(dir.path(), []() -> QString { throw HostError("无法解析应用配置目录: x"); });
    EXPECT_EQ(start.opened.dbPathHint, fallback);
}

TEST_F(OpeningTest, AFailureToOpenTheDatabaseFailsTheOpening) {
    // A regular file stands where a parent directory is needed, so "not-a-dir/config" cannot be
    // created and the database cannot be opened.
    QFile blocker(dir.filePath(QStringLiteral("not-a-dir")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString configDir = dir.filePath(QStringLiteral("not-a-dir/config"));
    auto thread = std::make_shared<StorageThread>();
    // Kept outside the unusable directory, so that the settings can still be written and read.
    auto settings = std::make_shared<SettingsStore>(dir.filePath(QStringLiteral("settings.ini")));
    settings->write(settingskeys::kLegacyImage, legacyImage().toBase64().toStdString());
    StorageOpening opening{thread, std::make_shared<SqlBridge>(configDir), settings,
                           [configDir] { return configDir; }};
    EXPECT_THROW(test::awaitTask(openStorage(std::move(opening))), HostError);
    // The image stays pending, so a later start that can open the database may still import it.
    EXPECT_EQ(settings->read(settingskeys::kLegacyImported), std::nullopt);
}

} // namespace
} // namespace qv
