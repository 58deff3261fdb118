#include "host/instance_lock.h"

#include "host/host_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QThread>

#include <cstdlib>
#include <string>
#include <system_error>

Q_LOGGING_CATEGORY(lcHostLock, "quorvane.host")

namespace qv {

namespace {

constexpr char kAnotherInstance[] = "另一个 Quorvane 实例已在运行";
constexpr char kLockStateBroken[] = "锁状态异常";

QString resolveChecked(const ConfigDirResolver& resolveDir) {
    try {
        return resolveDir();
    } catch (const HostError&) {
        throw;
    } catch (const std::exception& error) {
        throw HostError(std::string("无法解析应用配置目录: ") + error.what());
    }
}

QString lockPathIn(const QString& dir) {
    return QDir::toNativeSeparators(QDir(dir).filePath(QLatin1String(kInstanceLockFileName)));
}

std::string pidLine() {
    return "pid=" + std::to_string(QCoreApplication::applicationPid()) + " mode=release\n";
}

platform::LockHandle openLockFile(const QString& path) {
    platform::LockFailure failure;
    const platform::LockHandle handle =
        platform::openExclusiveLock(toFsPath(path), pidLine(), failure);
    if (handle == platform::kNoLock) {
        if (failure.heldElsewhere)
            throw HostError(kAnotherInstance);
        throw HostError("无法获取实例锁: " + failure.reason);
    }
    return handle;
}

} // namespace

InstanceLockState::~InstanceLockState() {
    platform::closeLock(m_handle);
}

bool InstanceLockState::isHeld() const {
    std::lock_guard lock(m_mutex);
    return m_handle != platform::kNoLock;
}

QString acquireInstanceLock(InstanceLockState& state, const ConfigDirResolver& resolveDir) {
    const QString dir = resolveChecked(resolveDir);
    ensureConfigDir(dir);
    const QString path = lockPathIn(dir);

    // Opened before the mutex is taken: exclusion between processes rests on the file alone.
    const platform::LockHandle handle = openLockFile(path);

    std::unique_lock<std::mutex> lock(state.m_mutex, std::defer_lock);
    try {
        lock.lock();
    } catch (const std::system_error&) {
        platform::closeLock(handle);
        throw HostError(kLockStateBroken);
    }
    if (state.m_handle != platform::kNoLock)
        platform::closeLock(state.m_handle);
    state.m_handle = handle;
    return path;
}

QString tryAcquireInstanceLock(InstanceLockState& state, const ConfigDirResolver& resolveDir) {
    {
        std::unique_lock<std::mutex> lock(state.m_mutex, std::defer_lock);
        try {
            lock.lock();
        } catch (const std::system_error&) {
            throw HostError(kLockStateBroken);
        }
        if (state.m_handle != platform::kNoLock) {
            // Opening our own lock file again would look like a second instance.
            try {
                return lockPathIn(resolveDir());
            } catch (const std::exception&) {
                // Fall through to a full acquisition, which reports the directory failure.
            }
        }
    }
    return acquireInstanceLock(state, resolveDir);
}

void forceQuit() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        return;
    }
    if (app && QThread::currentThread()->loopLevel() > 0) {
        QCoreApplication::exit(0);
        return;
    }
    qCWarning(lcHostLock) << "force quit: no running event loop to stop; exiting directly";
    std::exit(0);
}

bool runStartupHook(InstanceLockState& state, const ConfigDirResolver& resolveDir, std::FILE* err,
                    std::string* failure) {
    try {
        const QString path = acquireInstanceLock(state, resolveDir);
        std::fprintf(err, "[quorvane] instance lock ok: %s\n", path.toUtf8().constData());
        std::fflush(err);
        return true;
    } catch (const std::exception& error) {
        std::fprintf(err, "[quorvane] instance lock failed: %s\n", error.what());
        std::fflush(err);
        if (failure)
            *failure = error.what();
        return false;
    }
}

} // namespace qv
