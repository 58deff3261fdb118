#pragma once

#include "host/config_dir.h"
#include "platform/platform.h"

#include <QString>

#include <cstdio>
#include <mutex>
#include <string>

namespace qv {

/// Name of the lock file inside the configuration directory. The file is never deleted; the
/// operating system releases the lock when the holding process ends, however it ends.
inline constexpr char kInstanceLockFileName[] = "quorvane.lock";

class InstanceLockState;

/// Takes the single-instance lock: creates the configuration directory, opens
/// "quorvane.lock" exclusively, writes "pid={pid} mode=release\n" and keeps the handle in
/// `state`. Returns the lock file's path.
/// Throws HostError with one of: "无法解析应用配置目录: {error}", "无法创建配置目录: {error}",
/// "另一个 Quorvane 实例已在运行", "无法获取实例锁: {error}", "锁状态异常".
QString acquireInstanceLock(InstanceLockState& state,
                            const ConfigDirResolver& resolveDir = resolveConfigDir);

/// Like acquireInstanceLock, except that a process already holding the lock just gets the
/// path back with the file untouched (opening it again would look like a second instance).
QString tryAcquireInstanceLock(InstanceLockState& state,
                               const ConfigDirResolver& resolveDir = resolveConfigDir);

/// The open handle that keeps the lock file locked, or none. One per process, created empty
/// at start and kept until the process ends (destroying it releases the lock).
class InstanceLockState {
public:
    InstanceLockState() = default;
    ~InstanceLockState();

    InstanceLockState(const InstanceLockState&) = delete;
    InstanceLockState& operator=(const InstanceLockState&) = delete;

    /// Whether this state currently holds the lock.
    bool isHeld() const;

private:
    friend QString acquireInstanceLock(InstanceLockState&, const ConfigDirResolver&);
    friend QString tryAcquireInstanceLock(InstanceLockState&, const ConfigDirResolver&);

    mutable std::mutex m_mutex;
    platform::LockHandle m_handle = platform::kNoLock;
};

/// Ends the process with exit code 0: asks the running event loop to exit, or, when there
/// is none to ask, exits directly. Pending writes are the caller's business.
void forceQuit();

/// The start-up hook: takes the lock and writes "[quorvane] instance lock ok: {path}" or
/// "[quorvane] instance lock failed: {message}" as one line to `err`. Returns false when
/// start-up must end (with appconfig::kStartupFailureExitCode); `failure`, when given,
/// then receives the message.
bool runStartupHook(InstanceLockState& state,
                    const ConfigDirResolver& resolveDir = resolveConfigDir, std::FILE* err = stderr,
                    std::string* failure = nullptr);

} // namespace qv
