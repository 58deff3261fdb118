#pragma once

#include <QString>

#include <filesystem>
#include <functional>

namespace qv {

/// Where the per-user configuration directory lies: the user's roaming configuration
/// location joined with the application identifier (`%APPDATA%\<id>` on Windows,
/// `$XDG_CONFIG_HOME/<id>` or `~/.config/<id>` elsewhere). Does not create it.
/// Throws HostError "无法解析应用配置目录: {error}" when the location is unknown.
QString resolveConfigDir();

/// Creates `dir` and any missing parents; an existing directory is fine. `dir` itself is
/// then made owner-only (see private_files.h); its parents are left as they are.
/// Throws HostError "无法创建配置目录: {error}" with the operating system's reason.
void ensureConfigDir(const QString& dir);

/// `path` as the standard library takes it, in the platform's file-name encoding.
std::filesystem::path toFsPath(const QString& path);
/// The reverse of toFsPath.
QString fromFsPath(const std::filesystem::path& path);

/// Supplies the configuration directory to the lock operations. Production passes
/// `resolveConfigDir`; tests pass a temporary directory. It throws HostError when the
/// directory cannot be determined.
using ConfigDirResolver = std::function<QString()>;

} // namespace qv
