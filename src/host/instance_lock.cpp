#include "host/instance_lock.h"

#include "host/host_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QThread>

#include <cstdlib>
#include <string>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcHostLock, "quorvane.host")

namespace qv {

namespace {

constexpr char kAnotherInstance[] = "另一个 Quorvane 实例已在运行";
constexpr char kLockStateBroken[] = "锁状态异常";

// Denied access counts as another instance: while a copy runs, the operating system may
// report its exclusively opened file as "access denied" rather than as a sharing conflict.
HostError lockOpenError(int code, bool deniedOrShared) {
    const QString text = qt_error_string(code);
    const QString lower = text.toLower();
    if (deniedOrShared || lower.contains(QLatin1String("sharing")) ||
        lower.contains(QLatin1String("being used")))
        return HostError(kAnotherInstance);
    return HostError("无法获取实例锁: " + text.toStdString());
}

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

#ifdef _WIN32

using Handle = void*;

Handle openLockFile(const QString& path) {
    // No sharing: while this handle is open every other open of the file fails, which is
    // the whole lock. CREATE_ALWAYS truncates only when the open succeeds.
    HANDLE handle =
        CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), GENERIC_READ | GENERIC_WRITE, 0,
                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        throw lockOpenError(static_cast<int>(code),
                            code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION);
    }
    const std::string line = pidLine();
    DWORD written = 0;
    WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    return handle;
}

void closeLockFile(Handle handle) {
    CloseHandle(handle);
}

#else

using Handle = int;

Handle openLockFile(const QString& path) {
    // Not O_TRUNC: the file must be emptied only once the lock is ours, or a second copy
    // would wipe the running copy's pid line before discovering it is the second.
    // Owner-only, like every file of the program in the configuration directory.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int code = errno;
        throw lockOpenError(code, code == EACCES || code == EPERM);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(fd);
        throw lockOpenError(code, code == EWOULDBLOCK || code == EAGAIN);
    }
    // A lock file an earlier version created readable by everyone is mended; failing that
    // is harmless, as are failures of the content: the lock is the flock, not the text.
    [[maybe_unused]] const int restricted = ::fchmod(fd, S_IRUSR | S_IWUSR);
    if (::ftruncate(fd, 0) == 0) {
        const std::string line = pidLine();
        [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    }
    return fd;
}

void closeLockFile(Handle fd) {
    ::close(fd);
}

#endif

} // namespace

InstanceLockState::~InstanceLockState() {
    if (m_handle != kNoHandle)
        closeLockFile(m_handle);
}

bool InstanceLockState::isHeld() const {
    std::lock_guard lock(m_mutex);
    return m_handle != kNoHandle;
}

QString acquireInstanceLock(InstanceLockState& state, const ConfigDirResolver& resolveDir) {
    const QString dir = resolveChecked(resolveDir);
    ensureConfigDir(dir);
    const QString path = lockPathIn(dir);

    // Opened before the mutex is taken: exclusion between processes rests on the file alone.
    const InstanceLockState::Handle handle = openLockFile(path);

    std::unique_lock<std::mutex> lock(state.m_mutex, std::defer_lock);
    try {
        lock.lock();
    } catch (const std::system_error&) {
        closeLockFile(handle);
        throw HostError(kLockStateBroken);
    }
    if (state.m_handle != InstanceLockState::kNoHandle)
        closeLockFile(state.m_handle);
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
        if (state.m_handle != InstanceLockState::kNoHandle) {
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
