// quorvane-crashdriver: the program's own start-up and saving without a window, for
// tools/crash-test.sh. It takes the instance lock, opens the database the way start-up does
// and edits through the real store and save pipeline; what the pipeline acknowledged is
// appended to a log (fsync'd before the next edit), so a checker run after a kill -9 knows
// what must have survived.
//
//   edit DIR --log LOG [--count N] [--grow] [--die-after-ack N] [--start-when FILE]
//        [--retry-when FILE]      (waits for FILE before editing / before saving a failed edit
//                                  again, and stops after that save)
//   check DIR [--log LOG]        lock, integrity, foreign keys, acknowledged edits, data hash
//   export DIR FILE              writes a backup of DIR's data
//   restore DIR FILE [--die-after-us N]
//   hold DIR SECONDS             another connection holding the write lock
//
// Exit codes: 0 done, 1 the instance lock was refused, 2 usage, 3 a check failed or a save
// failed for good.
#include "host/app_config.h"
#include "host/instance_lock.h"
#include "host/sql_bridge.h"
#include "persistence/backup.h"
#include "persistence/settings_store.h"
#include "persistence/sql_client.h"
#include "persistence/storage_opening.h"
#include "persistence/storage_thread.h"
#include "persistence/workspace_repository.h"
#include "state/app_store.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QThread>

#include <QCoro/QCoroTask>

#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qv;

constexpr int kUsage = 2;
constexpr int kFailed = 3;
constexpr int kYear = 2025;
// The employees plain edits go to; enough that a save writes more than one row.
const std::vector<std::string> kNames = {"赵一", "钱二", "孙三"};

struct Options {
    std::string mode;
    QString dir;
    std::vector<std::string> positional;
    std::string log;
    long count = -1;
    long dieAfterAck = -1;
    long dieAfterUs = -1;
    bool grow = false;
    std::string retryWhen;
    std::string startWhen;
};

void waitForFile(const std::string& path) {
    while (!QFile::exists(QString::fromStdString(path)))
        QThread::msleep(50);
}

void say(const std::string& line) {
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

// Runs the event loop until the future is done; rethrows its failure.
template <class T> T settle(QFuture<T> future) {
    if (!future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec();
    }
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

QCoro::Task<> openVia(StorageOpening opening, std::optional<OpenedStorage>& out,
                      std::exception_ptr& failure, QEventLoop& loop) {
    try {
        out = co_await openStorage(std::move(opening));
    } catch (...) {
        failure = std::current_exception();
    }
    loop.quit();
}

// Start-up as the program does it: the lock, then the storage on its own thread.
struct Started {
    InstanceLockState lock;
    std::shared_ptr<StorageThread> thread = std::make_shared<StorageThread>();
    std::shared_ptr<SettingsStore> settings;
    OpenedStorage storage;

    bool start(const QString& dir) {
        const ConfigDirResolver resolve = [dir] { return dir; };
        if (!runStartupHook(lock, resolve, stderr))
            return false;
        settings = std::make_shared<SettingsStore>(SettingsStore::defaultFilePath(dir));
        StorageOpening opening{thread, std::make_shared<SqlBridge>(dir), settings, resolve};
        std::optional<OpenedStorage> opened;
        std::exception_ptr failure;
        QEventLoop loop;
        auto task = openVia(std::move(opening), opened, failure, loop);
        if (!opened && !failure)
            loop.exec();
        if (failure)
            std::rethrow_exception(failure);
        storage = std::move(*opened);
        return true;
    }

    template <class Job> auto run(Job&& job) {
        return settle(storage.repo->run(std::forward<Job>(job)));
    }
};

// ---- edit -------------------------------------------------------------------------------

class AckLog {
public:
    explicit AckLog(const std::string& path)
        : m_fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)) {}
    ~AckLog() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    // The line is on disk before the next edit starts.
    void append(const std::string& line) {
        const std::string text = line + "\n";
        if (::write(m_fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
            ::fsync(m_fd) != 0) {
            say("ack log write failed");
            std::exit(kFailed);
        }
    }

private:
    int m_fd;
};

// The next sequence number: one above anything acknowledged before, so that a cell's value
// only ever grows and an older value in the database means a lost edit.
long nextSequence(const std::string& logPath) {
    std::ifstream in(logPath);
    std::string word;
    long seq = 0;
    long highest = 0;
    while (in >> word) {
        if (word == "ack" && in >> seq)
            highest = std::max(highest, seq);
    }
    return highest + 1;
}

int runEdit(const Options& options) {
    AckLog log(options.log);
    if (!log.isOpen()) {
        say("cannot open the ack log " + options.log);
        return kUsage;
    }
    Started started;
    if (!started.start(options.dir))
        return appconfig::kStartupFailureExitCode;
    AppStore store(started.settings);
    store.setRepo(started.storage.repo);

    const auto workspaces = started.run([](WorkspaceRepository& r) { return r.listWorkspaces(); });
    if (workspaces.empty()) {
        const OrgAndWorkspace created = started.run(
            [](WorkspaceRepository& r) { return r.ensureOrgAndWorkspace("压力测试单位", kYear); });
        WorkspaceSnapshot empty;
        empty.organization = created.organization;
        empty.workspace = created.workspace;
        empty.boardLayout = store.boardLayout();
        store.hydrateFromSnapshot(std::move(empty));
        for (const std::string& name : kNames)
            store.addEmployee(name);
        settle(store.flushPersist());
    } else {
        const std::string id = workspaces.front().id;
        auto snapshot = started.run([id](WorkspaceRepository& r) { return r.loadWorkspace(id); });
        if (!snapshot) {
            say("the workspace does not load");
            return kFailed;
        }
        store.hydrateFromSnapshot(std::move(*snapshot));
    }
    std::map<std::string, std::string> idByName;
    for (const auto& [id, employee] : store.employees())
        idByName[employee->name] = id;
    say("ready");
    if (!options.startWhen.empty())
        waitForFile(options.startWhen);

    long acknowledged = 0;
    for (long seq = nextSequence(options.log), done = 0; options.count < 0 || done < options.count;
         ++seq, ++done) {
        const double value = static_cast<double>(seq);
        std::string name;
        int month = 0; // 0: every month
        if (options.grow) {
            name = "新增" + std::to_string(seq);
            const std::string id = store.addEmployee(name);
            for (int m = 1; m <= 12; ++m)
                store.updateMonthSalary(id, m, value);
        } else {
            name = kNames[static_cast<std::size_t>(seq) % kNames.size()];
            month = static_cast<int>(seq % 12) + 1;
            store.updateMonthAmount(idByName[name], month, AmountGroup::Top, "salary", value);
        }
        const std::string ack =
            "ack " + std::to_string(seq) + " " + name + " " + std::to_string(month);
        const auto begin = std::chrono::steady_clock::now();
        try {
            settle(store.flushPersist());
        } catch (const std::exception&) {
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - begin);
            say("failed after " + std::to_string(took.count()) + " ms");
            say("fail " + std::to_string(seq) + " " + store.lastPersistError().value_or("?"));
            if (options.retryWhen.empty())
                continue;
            waitForFile(options.retryWhen);
            try {
                settle(store.flushPersist());
            } catch (const std::exception&) {
                say("retry failed " + store.lastPersistError().value_or("?"));
                return kFailed;
            }
            say("retry saved " + std::to_string(seq));
            log.append(ack);
            say(ack);
            break; // what came after the failure is the point; more edits would refill a disk
        }
        log.append(ack);
        say(ack);
        if (++acknowledged == options.dieAfterAck)
            ::raise(SIGKILL);
    }
    started.storage.repo->thread().waitForIdle();
    return 0;
}

// ---- check ------------------------------------------------------------------------------

struct Acked {
    long seq = 0;
    std::string name;
    int month = 0;
};

std::vector<Acked> readAcks(const std::string& path) {
    std::vector<Acked> acks;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string word;
        Acked a;
        if (fields >> word >> a.seq >> a.name >> a.month && word == "ack")
            acks.push_back(a);
    }
    return acks;
}

std::string firstColumn(const std::vector<SqlRow>& rows) {
    std::string out;
    for (const SqlRow& row : rows) {
        for (const auto& column : row.columns) {
            if (const auto* text = std::get_if<std::string>(&column.second))
                out += *text + ";";
            else
                out += "?;";
        }
    }
    return out;
}

int runCheck(const Options& options) {
    Started started;
    if (!started.start(options.dir)) {
        say("FAIL lock not taken");
        return appconfig::kStartupFailureExitCode;
    }
    say("lock ok");
    int failures = 0;
    const std::string integrity = started.run([](WorkspaceRepository& r) {
        return firstColumn(r.client().select("PRAGMA integrity_check"));
    });
    const std::string foreign = started.run([](WorkspaceRepository& r) {
        return firstColumn(r.client().select("PRAGMA foreign_key_check"));
    });
    if (integrity != "ok;") {
        say("FAIL integrity_check: " + integrity);
        ++failures;
    }
    if (!foreign.empty()) {
        say("FAIL foreign_key_check: " + foreign);
        ++failures;
    }

    const BackupFile backup = started.run([](WorkspaceRepository& r) { return buildBackup(r); });
    if (!options.log.empty()) {
        // name → month → stored salary
        std::map<std::string, std::vector<double>> stored;
        for (const WorkspaceSnapshot& s : backup.snapshots)
            for (const Employee& e : s.employees) {
                std::vector<double>& months = stored[e.name];
                const auto found = s.monthlyRecords.find(e.id);
                for (const MonthlyRecord& r :
                     found != s.monthlyRecords.end() ? found->second : emptyYear())
                    months.push_back(r.salary);
            }
        long lost = 0;
        const std::vector<Acked> acks = readAcks(options.log);
        for (const Acked& a : acks) {
            const auto found = stored.find(a.name);
            bool present = found != stored.end() && found->second.size() == 12;
            for (int m = 1; present && m <= 12; ++m)
                if (a.month == 0 || a.month == m)
                    present = found->second[static_cast<std::size_t>(m - 1)] >=
                              static_cast<double>(a.seq);
            if (!present) {
                say("FAIL lost acknowledged edit " + std::to_string(a.seq) + " " + a.name + " " +
                    std::to_string(a.month));
                ++lost;
            }
        }
        say("acknowledged " + std::to_string(acks.size()) + " lost " + std::to_string(lost));
        failures += lost > 0 ? 1 : 0;
    }

    BackupFile unstamped = backup;
    unstamped.exportedAt.clear();
    const QByteArray hash =
        QCryptographicHash::hash(encodeBackup(unstamped), QCryptographicHash::Sha256).toHex();
    say("data " + hash.toStdString());
    return failures == 0 ? 0 : kFailed;
}

// ---- backups ----------------------------------------------------------------------------

int runExport(const Options& options) {
    Started started;
    if (!started.start(options.dir))
        return appconfig::kStartupFailureExitCode;
    const QByteArray bytes =
        started.run([](WorkspaceRepository& r) { return exportBackupBytes(r); });
    QFile file(QString::fromStdString(options.positional.at(0)));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return kFailed;
    return 0;
}

int runRestore(const Options& options) {
    QFile file(QString::fromStdString(options.positional.at(0)));
    if (!file.open(QIODevice::ReadOnly))
        return kUsage;
    const QByteArray bytes = file.readAll();
    Started started;
    if (!started.start(options.dir))
        return appconfig::kStartupFailureExitCode;
    if (options.dieAfterUs >= 0) {
        std::thread([us = options.dieAfterUs] {
            std::this_thread::sleep_for(std::chrono::microseconds(us));
            ::raise(SIGKILL);
        }).detach();
    }
    // What the restore button runs on the storage thread.
    const auto begin = std::chrono::steady_clock::now();
    started.run([bytes](WorkspaceRepository& r) {
        return restoreBackupBytes(r, bytes).copyBeforeRestorePath;
    });
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - begin);
    say("restored in " + std::to_string(took.count()) + " us");
    return 0;
}

// ---- contention -------------------------------------------------------------------------

// Another program's connection holding the write lock, with no busy handler of ours.
int runHold(const Options& options) {
    const QByteArray path =
        QDir(options.dir).filePath(QString::fromStdString(databaseFileName())).toUtf8();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_busy_timeout(db, 10000) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        say(std::string("hold failed: ") + sqlite3_errmsg(db));
        sqlite3_close(db);
        return kFailed;
    }
    say("held");
    std::this_thread::sleep_for(std::chrono::duration<double>(std::stod(options.positional.at(0))));
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    say("released");
    return 0;
}

std::optional<Options> parse(const QStringList& args) {
    if (args.size() < 3)
        return std::nullopt;
    Options o;
    o.mode = args[1].toStdString();
    o.dir = args[2];
    for (qsizetype i = 3; i < args.size(); ++i) {
        const QString a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QStringLiteral("--grow"))
            o.grow = true;
        else if (a == QStringLiteral("--log") && hasValue)
            o.log = args[++i].toStdString();
        else if (a == QStringLiteral("--count") && hasValue)
            o.count = args[++i].toLong();
        else if (a == QStringLiteral("--die-after-ack") && hasValue)
            o.dieAfterAck = args[++i].toLong();
        else if (a == QStringLiteral("--die-after-us") && hasValue)
            o.dieAfterUs = args[++i].toLong();
        else if (a == QStringLiteral("--start-when") && hasValue)
            o.startWhen = args[++i].toStdString();
        else if (a == QStringLiteral("--retry-when") && hasValue)
            o.retryWhen = args[++i].toStdString();
        else if (a.startsWith(QStringLiteral("--")))
            return std::nullopt;
        else
            o.positional.push_back(a.toStdString());
    }
    return o;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = parse(QCoreApplication::arguments());
    try {
        if (options && options->mode == "edit" && !options->log.empty())
            return runEdit(*options);
        if (options && options->mode == "check")
            return runCheck(*options);
        if (options && options->mode == "export" && options->positional.size() == 1)
            return runExport(*options);
        if (options && options->mode == "restore" && options->positional.size() == 1)
            return runRestore(*options);
        if (options && options->mode == "hold" && options->positional.size() == 1)
            return runHold(*options);
    } catch (const std::exception& error) {
        say(std::string("FAIL ") + error.what());
        return kFailed;
    }
    std::fprintf(stderr, "usage: see the head of tools/crashdriver/main.cpp\n");
    return kUsage;
}
