// What the shell does when the database will not take a write, when a restore replaces the
// data underneath, and when the data cannot be opened at all: nothing a clerk typed may be
// dropped without the clerk being told.
#include "exchange/input_limits.h"
#include "shell_fixture.h"

#include <QDir>
#include <QFileInfo>

#include <QCoroSignal>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#include <unistd.h>
#endif

#include "persistence/sql_client.h"
#include "ui/shell/loading_screen.h"
#include "ui/widgets/confirm_dialog.h"

using namespace qv;
using qv::shelltest::ShellTest;

namespace {

int notesContaining(const QStringList& notes, const QString& part) {
    int count = 0;
    for (const QString& n : notes)
        count += n.contains(part) ? 1 : 0;
    return count;
}

void waitFor(QCoro::Task<> task) {
    QCoro::waitFor(std::move(task));
}

} // namespace

// Each way of leaving the open workspace, tried while the database refuses writes: the
// clerk stays where the unsaved edit is, is told, and the edit is written once it can be.
TEST_F(ShellTest, LeavingAWorkspaceWhoseEditsCannotBeSavedStaysAndSaysWhy) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<>(AppShell&)> leave;
    };
    const std::vector<Case> cases = {
        {"switch year", [](AppShell& s) { return s.switchYear(2024); }},
        {"switch unit",
         [](AppShell& s) -> QCoro::Task<> {
             std::string other;
             for (const auto& w : s.workspaceList())
                 if (w.orgName == "乙单位")
                     other = w.orgId;
             co_await s.switchUnit(other);
         }},
        {"next year", [](AppShell& s) { return s.createNextYear(); }},
    };
    startShell();
    addUnit(QStringLiteral("乙单位"), 2025);
    addUnit(QStringLiteral("甲单位"), 2024);
    waitFor(m_shell->createNextYear()); // 甲单位 now has 2024 and 2025, 2025 open
    ASSERT_EQ(m_store->workspace()->year, 2025);
    const std::string id = m_store->addEmployee("张三");
    waitFor(m_shell->saveNow());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = m_store->workspace()->id;
        const auto listed = m_shell->workspaceList().size();
        refuseWrites();
        m_store->updateMonthSalary(id, 9, 18000.0);
        const QString refusal = QStringLiteral("当前编辑尚未保存");
        const int told = notesContaining(notes(), refusal);
        waitFor(c.leave(*m_shell));

        EXPECT_EQ(m_store->workspace()->id, shown);
        EXPECT_EQ(m_store->monthRecordsOf(id)[8].salary, 18000.0);
        EXPECT_EQ(m_store->unsavedEmployeeCount(), 1);
        EXPECT_EQ(notesContaining(notes(), refusal), told + 1)
            << notes().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(m_shell->workspaceList().size(), listed) << "no year was created";

        allowWrites();
        waitFor(m_shell->saveNow());
        auto saved = openDatabase()->loadWorkspace(shown);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->monthlyRecords.at(id)[8].salary, 18000.0);
        m_store->updateMonthSalary(id, 9, 0.0);
        waitFor(m_shell->saveNow());
    }
    // Once the database takes writes again, the switch goes through.
    waitFor(m_shell->switchYear(2024));
    EXPECT_EQ(m_store->workspace()->year, 2024);
}

TEST_F(ShellTest, EditsDuringARestoreAreDroppedAndNeverBringTheReplacedUnitBack) {
    startShell();
    addUnit(QStringLiteral("备份单位"));
    m_savePath = m_dir.filePath(QStringLiteral("only-backup-unit.quorvane-backup"));
    waitFor(m_shell->exportBackup());
    ASSERT_TRUE(QFile::exists(*m_savePath));

    addUnit(QStringLiteral("将被替换"));
    const std::string id = m_store->addEmployee("李四");
    m_store->updateMonthSalary(id, 1, 9000.0);

    m_openPath = m_savePath;
    QSignalSpy finished(m_shell.get(), &AppShell::operationFinished);
    auto restoring = m_shell->restoreBackup();
    // From the confirmation on, the board takes no input.
    EXPECT_TRUE(m_shell->isRestoring());
    EXPECT_FALSE(mainBoard()->isEnabled());
    // A late edit (a panel that still had the focus) must not survive the restore.
    m_store->updateMonthSalary(id, 2, 9100.0);
    waitFor(std::move(restoring));
    EXPECT_FALSE(m_shell->isRestoring());
    EXPECT_TRUE(mainBoard()->isEnabled());
    EXPECT_EQ(m_store->organization()->name, "备份单位");
    EXPECT_EQ(m_store->unsavedEmployeeCount(), 0);

    // Well past both debounce delays: no write of the replaced unit reaches the file.
    QTest::qWait(1200);
    m_thread->waitForIdle();
    const auto units = openDatabase()->listOrganizations();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units.front().name, "备份单位");
}

TEST_F(ShellTest, FailedRestoreKeepsTheShownWorkspaceAndItsEdits) {
    startShell();
    addUnit(QStringLiteral("测试单位"));
    const std::string id = m_store->addEmployee("王五");
    m_store->updateMonthSalary(id, 4, 12000.0);
    const QString damaged = m_dir.filePath(QStringLiteral("damaged.quorvane-backup"));
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"version\": ");
    f.close();
    m_openPath = damaged;
    waitFor(m_shell->restoreBackup());
    EXPECT_TRUE(mainBoard()->isEnabled());
    QTest::qWait(700);
    m_thread->waitForIdle();
    auto saved = openDatabase()->loadWorkspace(m_store->workspace()->id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->monthlyRecords.at(id)[3].salary, 12000.0);
}

// A backup is read whole: a file far beyond any backup is refused by its size, before a
// byte of it is read, and nothing changes.
TEST_F(ShellTest, ABackupFileBeyondTheSizeOfAnyBackupIsRefusedUnread) {
    startShell();
    addUnit(QStringLiteral("测试单位"));
    const std::string id = m_store->addEmployee("王五");
    const QString huge = m_dir.filePath(QStringLiteral("huge.quorvane-backup"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(static_cast<qint64>(limits::kMaxWholeFileBytes) + 1)); // sparse
    }
    m_openPath = huge;
    waitFor(m_shell->restoreBackup());
    EXPECT_TRUE(
        noted(QStringLiteral("打开备份失败：备份文件过大（超过 512 MB），不是 Quorvane 备份")))
        << notes().join(u'|').toStdString();
    EXPECT_NE(m_store->employee(id), nullptr);
}

// Quitting (the button, or closing the window) while edits cannot be written asks first,
// says how many employees it concerns, and "返回程序" keeps everything.
TEST_F(ShellTest, QuittingWithUnsavedEditsAsksAndCanGoBack) {
    startShell();
    addUnit(QStringLiteral("测试单位"));
    const std::string a = m_store->addEmployee("甲");
    const std::string b = m_store->addEmployee("乙");
    waitFor(m_shell->saveNow());
    refuseWrites();
    m_store->updateMonthSalary(a, 1, 100.0);
    m_store->updateMonthSalary(b, 1, 200.0);

    auto question = [this] {
        return m_shell->findChild<ConfirmDialog*>(QStringLiteral("quitUnsavedQuestion"));
    };
    for (bool byClosing : {false, true}) {
        SCOPED_TRACE(byClosing ? "closing the window" : "退出");
        if (byClosing)
            m_shell->close();
        else
            m_shell->quit();
        ASSERT_TRUE(QTest::qWaitFor([&] { return question() && question()->isOpen(); }, 30000));
        EXPECT_TRUE(question()->message().contains(QStringLiteral("2 名员工")));
        EXPECT_EQ(question()->cancelButton()->text(), QStringLiteral("返回程序"));
        question()->cancelButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_shell->isExiting(); }, 30000));
        EXPECT_EQ(m_quitCalls, 0);
        EXPECT_EQ(m_store->unsavedEmployeeCount(), 2);
        EXPECT_EQ(m_store->monthRecordsOf(b)[0].salary, 200.0);
        EXPECT_FALSE(m_store->longJobs().begin().isCancelled()) << "imports still run";
    }
    m_shell->quit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return question() && question()->isOpen(); }, 30000));
    test::child<QPushButton>(question(), "qvDialogConfirm")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_quitCalls == 1; }, 30000));
    EXPECT_EQ(m_abortCalls, 1) << "storage work is stopped before the process ends";
}

TEST_F(ShellTest, QuittingWithEverythingSavedAsksNothing) {
    startShell();
    addUnit(QStringLiteral("测试单位"));
    const std::string a = m_store->addEmployee("甲");
    m_store->updateMonthSalary(a, 1, 100.0);
    waitFor(m_shell->quit());
    EXPECT_EQ(m_quitCalls, 1);
    // Whatever import or report would begin now is cancelled before it starts.
    EXPECT_TRUE(m_store->longJobs().begin().isCancelled());
    EXPECT_EQ(m_shell->findChild<ConfirmDialog*>(QStringLiteral("quitUnsavedQuestion")), nullptr);
}

// "退出后可复制该文件备份": after every way out the database file alone holds every edit,
// with nothing left behind in its write-ahead log. The copy is taken of quorvane.db only.
TEST_F(ShellTest, AfterQuittingTheDatabaseFileAloneHoldsEveryEdit) {
    enum class Way { QuitButton, CloseWindow, ForcedAfterFailedSave };
    m_realAbort = true;
    for (Way way : {Way::QuitButton, Way::CloseWindow, Way::ForcedAfterFailedSave}) {
        SCOPED_TRACE(static_cast<int>(way));
        ASSERT_TRUE(QDir(configDir()).removeRecursively());
        m_quitCalls = 0;
        startShell();
        addUnit(QStringLiteral("测试单位"));
        const std::string id = m_store->addEmployee("张三");
        for (int month = 1; month <= 12; ++month)
            m_store->updateMonthSalary(id, month, 10000.0 + month);
        if (way == Way::ForcedAfterFailedSave) {
            waitFor(m_shell->saveNow());
            refuseWrites();
            m_checkBridge.reset();
            m_store->addEmployee("李四"); // cannot be written; the clerk agrees to lose it
        }
        const std::string workspaceId = m_store->workspace()->id;
        if (way == Way::CloseWindow)
            m_shell->close();
        else
            m_shell->quit();
        if (way == Way::ForcedAfterFailedSave) {
            auto question = [this] {
                return m_shell->findChild<ConfirmDialog*>(QStringLiteral("quitUnsavedQuestion"));
            };
            ASSERT_TRUE(QTest::qWaitFor([&] { return question() && question()->isOpen(); }, 30000));
            test::child<QPushButton>(question(), "qvDialogConfirm")->click();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_quitCalls == 1; }, 30000));

        QTemporaryDir copyDir;
        const QString copied = copyDir.filePath(QStringLiteral("quorvane.db"));
        ASSERT_TRUE(QFile::copy(QDir(configDir()).filePath(QStringLiteral("quorvane.db")), copied));
        EXPECT_EQ(QFileInfo(QDir(configDir()).filePath(QStringLiteral("quorvane.db-wal"))).size(),
                  0)
            << "the log still holds pages";
        stopShell();
        auto bridge = std::make_shared<SqlBridge>(copyDir.path());
        auto copy = WorkspaceRepository::openHost(bridge);
        const auto saved = copy->loadWorkspace(workspaceId);
        ASSERT_TRUE(saved);
        ASSERT_EQ(saved->employees.size(), 1u);
        const YearRecords& months = saved->monthlyRecords.at(saved->employees[0].id);
        for (int month = 1; month <= 12; ++month)
            EXPECT_EQ(months[static_cast<std::size_t>(month - 1)].salary, 10000.0 + month)
                << "month " << month;
    }
}

// The configuration folder on a small disk of its own, filled up on demand; root only.
class FullDiskShellTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
#ifdef Q_OS_LINUX
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a small tmpfs needs root";
        ASSERT_TRUE(QDir().mkpath(configDir()));
        if (::mount("tmpfs", QFile::encodeName(configDir()).constData(), "tmpfs", 0,
                    "size=16m,mode=0700") != 0)
            GTEST_SKIP() << "mount -t tmpfs refused: " << std::strerror(errno);
        m_mounted = true;
#else
        GTEST_SKIP() << "a small disk of its own is made with a Linux tmpfs";
#endif
    }
    void TearDown() override {
        stopShell();
        m_checkBridge.reset();
#ifdef Q_OS_LINUX
        if (m_mounted)
            ::umount2(QFile::encodeName(configDir()).constData(), MNT_DETACH);
#endif
    }
    // Writes a file until the disk is full.
    void fillDisk() {
        QFile filler(configDir() + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::Append));
        const QByteArray block(64 * 1024, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        QByteArray small(512, 'x');
        while (filler.write(small) > 0 && filler.flush()) {
        }
    }
    bool m_mounted = false;
};

// A full disk is named as such: a restore says the data is unchanged (and it is), and a
// start says the disk is full instead of SQLite's "disk I/O error (code 4874)".
TEST_F(FullDiskShellTest, AFullDiskIsNamedAtRestoreAndAtStart) {
    startShell();
    addUnit(QStringLiteral("测试单位"));
    for (int i = 0; i < 400; ++i) {
        const std::string id = m_store->addEmployee("员工" + std::to_string(i));
        for (int month = 1; month <= 12; ++month)
            m_store->updateMonthSalary(id, month, 8000.0 + i);
    }
    waitFor(m_shell->saveNow());
    m_savePath = m_dir.filePath(QStringLiteral("backup.json")); // off the small disk
    waitFor(m_shell->exportBackup());
    ASSERT_TRUE(QFileInfo::exists(*m_savePath));
    const std::string kept = m_store->addEmployee("未保存的人");

    fillDisk();
    m_openPath = m_savePath;
    waitFor(m_shell->restoreBackup());
    const QStringList said = notes();
    ASSERT_EQ(notesContaining(said, QStringLiteral("恢复失败")), 1)
        << said.join(u'\n').toStdString();
    for (const QString& n : said)
        if (n.contains(QStringLiteral("恢复失败"))) {
            EXPECT_TRUE(n.startsWith(QStringLiteral("恢复失败：磁盘已满"))) << n.toStdString();
            EXPECT_TRUE(n.contains(QStringLiteral("当前数据未作任何更改"))) << n.toStdString();
            EXPECT_FALSE(n.contains(QStringLiteral("error returned from database")))
                << n.toStdString();
        }
    EXPECT_EQ(m_store->employees().size(), 401u);
    EXPECT_NE(m_store->employee(kept), nullptr);

    // A later start on the disk full again, after a quit that had room to close the
    // database cleanly (its log and shared memory removed, to be made anew at the start).
    stopShell();
    ASSERT_TRUE(QFile::remove(configDir() + QStringLiteral("/filler")));
    openDatabase();
    m_checkBridge.reset();
    ASSERT_FALSE(QFileInfo::exists(configDir() + QStringLiteral("/quorvane.db-shm")));
    fillDisk();
    startShell();
    auto* loading = test::child<LoadingScreen>(m_shell.get(), "loadingScreen");
    ASSERT_TRUE(loading->isShowingFailure());
    EXPECT_TRUE(test::child<QLabel>(loading, "startFailureReason")
                    ->text()
                    .contains(QStringLiteral("磁盘已满")))
        << test::child<QLabel>(loading, "startFailureReason")->text().toStdString();
    EXPECT_EQ(notesContaining(notes(), QStringLiteral("磁盘已满")), 1)
        << notes().join(u'\n').toStdString();
}

TEST_F(ShellTest, StartUpFailureStaysOnScreenWithItsReasonAndRetryWorks) {
    // A folder where the database file should be: SQLite cannot open it.
    ASSERT_TRUE(
        QDir().mkpath(configDir() + QLatin1Char('/') + QString::fromStdString(databaseFileName())));
    startShell();
    auto* loading = test::child<LoadingScreen>(m_shell.get(), "loadingScreen");
    EXPECT_TRUE(m_shell->isLoading());
    ASSERT_TRUE(loading->isShowingFailure());
    EXPECT_EQ(test::child<QLabel>(loading, "startFailureTitle")->text(),
              QStringLiteral("本地数据库初始化失败"));
    EXPECT_FALSE(test::child<QLabel>(loading, "startFailureReason")->text().isEmpty());
    EXPECT_TRUE(test::child<QPushButton>(loading, "startFailureRetry")->isVisible());
    EXPECT_TRUE(loading->quitButton()->isVisible());
    EXPECT_FALSE(loading->restoreButton()->isVisible());
    // The reason is not a passing notification: it is still there later.
    QTest::qWait(300);
    EXPECT_TRUE(loading->isShowingFailure());

    ASSERT_TRUE(QDir(configDir() + QLatin1Char('/') + QString::fromStdString(databaseFileName()))
                    .removeRecursively());
    QSignalSpy started(m_shell.get(), &AppShell::startFinished);
    test::child<QPushButton>(loading, "startFailureRetry")->click();
    ASSERT_TRUE(started.count() > 0 || started.wait(15000));
    EXPECT_FALSE(m_shell->isLoading());
    EXPECT_TRUE(m_store->hydrated());
    EXPECT_TRUE(m_shell->unitDialog()->isOpen()); // a first start after all

    loading->quitButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_quitCalls == 1; }, 5000));
}

// Units exist but their workspace cannot be read: that is not a first start, so no
// welcome dialog inviting the clerk to create or delete units; the file stays as it is.
TEST_F(ShellTest, UnreadableWorkspaceShowsTheFailureNotTheWelcome) {
    startShell();
    addUnit(QStringLiteral("测试单位"));
    const std::string id = m_store->addEmployee("赵六");
    m_store->updateMonthSalary(id, 1, 5000.0);
    waitFor(m_shell->saveNow());
    stopShell();
    {
        auto db = openDatabase();
        db->client().execute("ALTER TABLE monthly_records RENAME TO monthly_records_aside");
        // Reading it fails at run time, as a damaged page would.
        db->client().execute("CREATE VIEW monthly_records AS SELECT * FROM monthly_records_aside "
                             "WHERE abs(-9223372036854775807 - 1) > 0");
    }
    m_checkBridge.reset();

    startShell();
    auto* loading = test::child<LoadingScreen>(m_shell.get(), "loadingScreen");
    ASSERT_TRUE(loading->isShowingFailure());
    EXPECT_TRUE(m_shell->isLoading());
    EXPECT_FALSE(m_shell->unitDialog()->isOpen());
    EXPECT_TRUE(test::child<QLabel>(loading, "startFailureTitle")
                    ->text()
                    .contains(QStringLiteral("测试单位")));
    EXPECT_TRUE(loading->restoreButton()->isVisible());
    EXPECT_TRUE(loading->quitButton()->isVisible());
    EXPECT_EQ(openDatabase()->listOrganizations().size(), 1u);

    {
        auto db = openDatabase();
        db->client().execute("DROP VIEW monthly_records");
        db->client().execute("ALTER TABLE monthly_records_aside RENAME TO monthly_records");
    }
    QSignalSpy started(m_shell.get(), &AppShell::startFinished);
    test::child<QPushButton>(loading, "startFailureRetry")->click();
    ASSERT_TRUE(started.count() > 0 || started.wait(15000));
    ASSERT_TRUE(m_store->organization());
    EXPECT_EQ(m_store->monthRecordsOf(id)[0].salary, 5000.0);
}

// A database that cannot be written is announced by a lasting banner, which goes once the
// file takes writes again, without the clerk having to do anything.
TEST_F(ShellTest, ReadOnlyDatabaseShowsALastingBannerUntilWritable) {
    startShell();
    addUnit(QStringLiteral("测试单位"));
    QLabel* banner = m_shell->findChild<QLabel*>(QStringLiteral("readOnlyBanner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->isVisible());

    auto setQueryOnly = [this](bool on) {
        auto running = m_store->repo()->run([on](WorkspaceRepository& repo) {
            repo.client().execute(on ? "PRAGMA query_only = ON" : "PRAGMA query_only = OFF");
        });
        running.waitForFinished();
    };
    setQueryOnly(true);
    const std::string id = m_store->addEmployee("孙八");
    m_store->updateMonthSalary(id, 1, 3000.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner->isVisible(); }, 5000));
    EXPECT_TRUE(banner->text().contains(QStringLiteral("只读"))) << banner->text().toStdString();
    // Still there well after a notification would have gone.
    QTest::qWait(4500);
    EXPECT_TRUE(banner->isVisible());

    setQueryOnly(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !banner->isVisible(); }, 8000));
    // And what was typed meanwhile reaches the file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_store->unsavedEmployeeCount() == 0; }, 5000));
    auto saved = openDatabase()->loadWorkspace(m_store->workspace()->id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->monthlyRecords.at(id)[0].salary, 3000.0);
}
