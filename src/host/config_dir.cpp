#include "host/config_dir.h"

#include "host/app_config.h"
#include "host/host_error.h"
#include "host/private_files.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace qv {

std::filesystem::path toFsPath(const QString& path) {
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    const QByteArray encoded = QFile::encodeName(path);
    return std::filesystem::path(std::string(encoded.constData(), encoded.size()));
#endif
}

QString resolveConfigDir() {
#ifdef _WIN32
    // The roaming location, so the data follows the user between machines of a domain;
    // Qt's generic config location on Windows is the local one.
    const QString base = qEnvironmentVariable("APPDATA");
#else
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
#endif
    if (base.isEmpty())
        throw HostError("无法解析应用配置目录: no per-user configuration location is known");
    return QDir(base).filePath(QString::fromUtf8(appconfig::kIdentifier));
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
