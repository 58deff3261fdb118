#include "host/app_config.h"
#include "host/host_error.h"
#include "host/instance_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace qv {
namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray pidLine(qint64 pid) {
    return "pid=" + QByteArray::number(pid) + " mode=release\n";
}

// What reading a held lock file gives: Windows lets nobody open an exclusively opened file,
// not even the process that holds it.
QByteArray whileHeld(const QByteArray& text) {
#ifdef _WIN32
    Q_UNUSED(text);
    return "<unreadable>";
#else
    return text;
#endif
}

std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const HostError& error) {
        return error.what();
    }
    return "<no failure>";
}

class InstanceLockTest : public ::testing::Test {
protected:
    QString dirPath(const char* relative) const {
        return m_tmp.filePath(QString::fromUtf8(relative));
    }
    static ConfigDirResolver fixed(const QString& dir) {
        return [dir] { return dir; };
    }

    QTemporaryDir m_tmp;
};

TEST_F(InstanceLockTest, FirstAcquisitionCreatesDirectoryAndWritesPidLine) {
    const QString dir = dirPath("not/yet/there");
    InstanceLockState state;

    const QString path = acquireInstanceLock(state, fixed(dir));

    EXPECT_EQ(path, QDir::toNativeSeparators(QDir(dir).filePath(QStringLiteral("quorvane.lock"))));
    EXPECT_TRUE(state.isHeld());
    EXPECT_EQ(readAll(path), whileHeld(pidLine(QCoreApplication::applicationPid())));
}

TEST_F(InstanceLockTest, StaleFileFromEndedProcessIsTakenOverAndRewritten) {
    const QString dir = dirPath("cfg");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString file = QDir(dir).filePath(QStringLiteral("quorvane.lock"));
    writeAll(file, "pid=424242424 mode=release\nleft over by a crashed copy\n");

    {
        InstanceLockState state;
        acquireInstanceLock(state, fixed(dir));
        EXPECT_EQ(readAll(file), whileHeld(pidLine(QCoreApplication::applicationPid())));
    }
    EXPECT_EQ(readAll(file), pidLine(QCoreApplication::applicationPid()));
}

TEST_F(InstanceLockTest, FailuresCarryTheirMessages) {
    const QString blocker = dirPath("blocker");
    writeAll(blocker, "a file where a directory is needed");
    const QString lockIsDirectory = dirPath("lock-is-dir");
    ASSERT_TRUE(QDir().mkpath(QDir(lockIsDirectory).filePath(QStringLiteral("quorvane.lock"))));
    const QString held = dirPath("held");
    InstanceLockState holder;
    acquireInstanceLock(holder, fixed(held));

    struct Case {
        const char* name;
        ConfigDirResolver resolver;
        std::string expected;
        bool prefixOnly;
    };
    const Case cases[] = {
        {"resolver reports its own failure",
         []() -> QString { throw HostError("无法解析应用配置目录: no home"); },
         "无法解析应用配置目录: no home", false},
        {"resolver fails some other way",
         []() -> QString { throw std::runtime_error("environment broken"); },
         "无法解析应用配置目录: environment broken", false},
#ifdef _WIN32
        // The system's words, in the language of the system.
        {"directory below a regular file", fixed(QDir(blocker).filePath(QStringLiteral("sub"))),
         "无法创建配置目录: ", true},
#else
        {"directory below a regular file", fixed(QDir(blocker).filePath(QStringLiteral("sub"))),
         "无法创建配置目录: Not a directory", false},
#endif
        {"lock path is a directory", fixed(lockIsDirectory), "无法获取实例锁: ", true},
        {"another holder in this directory", fixed(held), "另一个 Quorvane 实例已在运行", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstanceLockState state;
        const std::string message = failureOf([&] { acquireInstanceLock(state, c.resolver); });
        if (c.prefixOnly) {
            EXPECT_EQ(message.rfind(c.expected, 0), 0u) << message;
            EXPECT_GT(message.size(), c.expected.size()) << "the system's reason is missing";
        } else {
            EXPECT_EQ(message, c.expected);
        }
        EXPECT_FALSE(state.isHeld());
    }
    EXPECT_TRUE(holder.isHeld());
    EXPECT_EQ(readAll(QDir(held).filePath(QStringLiteral("quorvane.lock"))),
              whileHeld(pidLine(QCoreApplication::applicationPid())));
}

#ifndef _WIN32
TEST_F(InstanceLockTest, DeniedAccessReadsAsAnotherInstance) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind the superuser";
    const QString dir = dirPath("locked-down");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString file = QDir(dir).filePath(QStringLiteral("quorvane.lock"));
    writeAll(file, "");
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner));

    InstanceLockState state;
    EXPECT_EQ(failureOf([&] { acquireInstanceLock(state, fixed(dir)); }),
              "另一个 Quorvane 实例已在运行");
}
#endif

TEST_F(InstanceLockTest, TryAcquireInHoldingProcessLeavesFileUntouched) {
    const QString dir = dirPath("cfg");
    InstanceLockState state;

    // Not held yet: a full acquisition.
    const QString path = tryAcquireInstanceLock(state, fixed(dir));
    EXPECT_TRUE(state.isHeld());
    EXPECT_EQ(readAll(path), whileHeld(pidLine(QCoreApplication::applicationPid())));

    // Held: the path comes back and the file is not reopened (which would also fail as
    // "another instance"). Where a held file can be written from outside, its text shows it.
#ifndef _WIN32
    writeAll(path, "marker");
#endif
    EXPECT_EQ(tryAcquireInstanceLock(state, fixed(dir)), path);
    EXPECT_TRUE(state.isHeld());
#ifndef _WIN32
    EXPECT_EQ(readAll(path), QByteArray("marker"));
#endif
}

// The program's start, twice, as separate processes.
class InstanceLockProcessTest : public InstanceLockTest {
protected:
    static void start(QProcess& process, const QString& dir, const char* mode) {
        process.start(QStringLiteral(QV_LOCK_HELPER_PATH),
                      {QDir::toNativeSeparators(dir), QString::fromLatin1(mode)});
        ASSERT_TRUE(process.waitForStarted(10000)) << process.errorString().toStdString();
    }
    static void finish(QProcess& process) {
        ASSERT_TRUE(process.waitForFinished(20000)) << "the helper did not end";
    }
    // A started copy's first lines: standard output and standard error are separate pipes,
    // whose texts may arrive in either order.
    static std::pair<QByteArray, QByteArray> firstLines(QProcess& process) {
        QByteArray out;
        QByteArray err;
        QElapsedTimer waited;
        waited.start();
        while ((!out.endsWith('\n') || !err.endsWith('\n')) && waited.elapsed() < 20000) {
            process.waitForReadyRead(100);
            out += process.readAllStandardOutput();
            err += process.readAllStandardError();
        }
        return {out, err};
    }
    static QByteArray okLine(const QString& dir) {
        return "[quorvane] instance lock ok: " +
               QDir::toNativeSeparators(QDir(dir).filePath(QStringLiteral("quorvane.lock")))
                   .toUtf8() +
               "\n";
    }
};

TEST_F(InstanceLockProcessTest, SecondCopyEndsWhileFirstRunsAndStartsOnceFirstIsKilled) {
    const QString dir = dirPath("config");
    const QString lockFile = QDir(dir).filePath(QStringLiteral("quorvane.lock"));

    QProcess first;
    start(first, dir, "hold");
    EXPECT_EQ(firstLines(first), std::make_pair(QByteArray("ready\n"), okLine(dir)));
    EXPECT_EQ(readAll(lockFile), whileHeld(pidLine(first.processId())));

    QProcess second;
    start(second, dir, "hold");
    finish(second);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), appconfig::kStartupFailureExitCode);
    EXPECT_EQ(second.readAllStandardError(),
              QByteArray("[quorvane] instance lock failed: 另一个 Quorvane 实例已在运行\n"));
    EXPECT_EQ(readAll(lockFile), whileHeld(pidLine(first.processId())));
    EXPECT_EQ(first.state(), QProcess::Running);

    const qint64 firstPid = first.processId();
    first.kill();
    finish(first);
    ASSERT_TRUE(QFile::exists(lockFile)) << "the lock file is never deleted";
    EXPECT_EQ(readAll(lockFile), pidLine(firstPid)) << "the second copy wiped it";

    QProcess third;
    start(third, dir, "hold");
    EXPECT_EQ(firstLines(third), std::make_pair(QByteArray("ready\n"), okLine(dir)));
    EXPECT_EQ(readAll(lockFile), whileHeld(pidLine(third.processId())));
    third.kill();
    finish(third);
}

TEST_F(InstanceLockProcessTest, ForceQuitEndsTheProcessWithCodeZero) {
    // "quit" asks the running event loop to stop; "quit-now" has no loop to ask yet.
    for (const char* mode : {"quit", "quit-now"}) {
        SCOPED_TRACE(mode);
        const QString dir = dirPath(mode);
        QProcess process;
        start(process, dir, mode);
        finish(process);
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_EQ(process.readAllStandardError().left(okLine(dir).size()), okLine(dir));
    }
}

} // namespace
} // namespace qv
