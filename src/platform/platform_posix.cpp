#include "platform/platform.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::platform {

namespace {

std::string systemReason(int code) {
    return std::system_category().message(code);
}

std::string homeDir() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    // No HOME (a service, a stripped environment): the account database still knows.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        return found->pw_dir;
    return {};
}

} // namespace

std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::string(utf8));
}

std::string pathToUtf8(const std::filesystem::path& path) {
    return path.string();
}

std::FILE* openFile(const std::filesystem::path& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

std::string narrowPathForCLibraries(const std::filesystem::path& path) {
    return path.string();
}

std::filesystem::path roamingAppDataDir() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return xdg;
    const std::string home = homeDir();
    if (home.empty())
        return {};
    return std::filesystem::path(home) / ".config";
}

LockHandle openExclusiveLock(const std::filesystem::path& path, std::string_view content,
                             LockFailure& failure) {
    // Not O_TRUNC: the file is emptied only once the lock is ours. Not through a link: the
    // text written below would land in whatever file the link names.
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        const int code = errno;
        failure = {code == EACCES || code == EPERM,
                   code == ELOOP ? "“" + path.string() + "”是符号链接，不予打开"
                                 : systemReason(code)};
        return kNoLock;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(fd);
        failure = {code == EWOULDBLOCK || code == EAGAIN, systemReason(code)};
        return kNoLock;
    }
    // A lock file an earlier version created readable by everyone is mended; failing that
    // is harmless, as are failures of the content: the lock is the flock, not the text. A
    // file of another user, or one with a second name elsewhere, is locked but left as it is.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        info.st_nlink == 1) {
        [[maybe_unused]] const int restricted = ::fchmod(fd, S_IRUSR | S_IWUSR);
        if (::ftruncate(fd, 0) == 0) {
            [[maybe_unused]] const ssize_t written = ::write(fd, content.data(), content.size());
        }
    }
    return fd;
}

void closeLock(LockHandle handle) {
    if (handle != kNoLock)
        ::close(static_cast<int>(handle));
}

bool restrictToOwner(const std::filesystem::path& path, bool missingIsFine) {
    // The mode is changed through a descriptor of the path itself, never through a link:
    // a link in the data folder may name a system file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return missingIsFine && errno == ENOENT;
    struct stat info {};
    bool done = false;
    if (::fstat(fd, &info) == 0) {
        const mode_t others = S_IRWXG | S_IRWXO;
        if ((info.st_mode & others) == 0)
            done = true;
        // Someone else's file keeps its mode; as root the change would succeed.
        else if ((S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) && info.st_uid == ::geteuid())
            done = ::fchmod(fd, info.st_mode & 07777 & ~others) == 0;
    }
    ::close(fd);
    return done;
}

bool createOwnerOnlyFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return errno == EEXIST;
    ::close(fd);
    return true;
}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

void useUtf8Console() {}

void useBinaryStandardStreams() {}

void useParentConsoleIfAny() {}

} // namespace qv::platform
