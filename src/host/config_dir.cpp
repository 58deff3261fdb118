#include "host/config_dir.h"

#include "host/app_config.h"
#include "host/host_error.h"
#include "host/private_files.h"
#include "platform/platform.h"

#include <QDir>

#include <filesystem>
#include <system_error>

namespace qv {

std::filesystem::path toFsPath(const QString& path) {
    const QByteArray utf8 = path.toUtf8();
    return platform::pathFromUtf8(std::string_view(utf8.constData(), utf8.size()));
}

QString fromFsPath(const std::filesystem::path& path) {
    return QString::fromStdString(platform::pathToUtf8(path));
}

QString resolveConfigDir() {
    // Not QStandardPaths: its generic config location on Windows is the local folder, and
    // the data should follow the user between machines of a domain.
    const std::filesystem::path dir = platform::configDirFor(appconfig::kIdentifier);
    if (dir.empty())
        throw HostError("无法解析应用配置目录: no per-user configuration location is known");
    return QDir::fromNativeSeparators(fromFsPath(dir));
}

void ensureConfigDir(const QString& dir) {
    if (dir.isEmpty())
        throw HostError("无法创建配置目录: empty path");
    const std::filesystem::path path = toFsPath(dir);
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (!error && !std::filesystem::is_directory(path, error) && !error)
        error = std::make_error_code(std::errc::not_a_directory);
    if (error)
        throw HostError("无法创建配置目录: " + error.message());
    // Also mends a directory that an earlier version created readable by everyone. Failing
    // that (a directory owned by someone else) is no reason to refuse to start.
    restrictDirToOwner(dir);
}

} // namespace qv
