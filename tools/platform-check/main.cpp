// quorvane-platform-check: the platform layer's promises, checked on the system it runs on.
// The Linux side has its unit tests; this is for the Windows build, run under wine or on
// Windows by tools/windows/calc-compare.sh. Prints one line per check and exits 1 if any fails.
//   quorvane-platform-check <folder>   (the folder may have Chinese characters and spaces)
#include "platform/platform.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
    std::cout << (ok ? "ok    " : "FAIL  ") << what << "\n";
    if (!ok)
        ++failures;
}

std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

int main(int argc, char** argv) {
    namespace platform = qv::platform;
    platform::useUtf8Console();
    const std::vector<std::string> args = platform::utf8Arguments(argc, argv);
    if (args.size() != 2) {
        std::cerr << "usage: quorvane-platform-check <folder>\n";
        return 2;
    }
    const std::filesystem::path dir = platform::pathFromUtf8(args[1]);
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    check(!error && std::filesystem::is_directory(dir), "folder " + args[1]);

    const std::filesystem::path config = platform::configDirFor("app.quorvane.desktop");
    check(!config.empty() && config.filename() == "app.quorvane.desktop",
          "configuration folder " + platform::pathToUtf8(config));

    const std::filesystem::path lock = dir / platform::pathFromUtf8("实例 锁.lock");
    platform::LockFailure failure;
    const platform::LockHandle first = platform::openExclusiveLock(lock, "pid=1\n", failure);
    check(first != platform::kNoLock, "first open of the lock file");
    platform::LockFailure second;
    const bool refused = platform::openExclusiveLock(lock, "pid=2\n", second) == platform::kNoLock;
    check(refused && second.heldElsewhere,
          "second open is refused as another instance (" + second.reason + ")");
    platform::closeLock(first);
    check(contentOf(lock) == "pid=1\n", "the holder's content survives the second open");
    platform::LockFailure third;
    const platform::LockHandle again = platform::openExclusiveLock(lock, "pid=3\n", third);
    check(again != platform::kNoLock, "open again once closed");
    platform::closeLock(again);
    check(contentOf(lock) == "pid=3\n", "the new holder's content replaces the old");

    platform::LockFailure onDir;
    const bool refusedOnDir = platform::openExclusiveLock(dir, "x", onDir) == platform::kNoLock;
    check(refusedOnDir && !onDir.heldElsewhere,
          "a folder in the lock file's place is no other instance (" + onDir.reason + ")");

    const std::filesystem::path data = dir / platform::pathFromUtf8("数据 文件.db");
    check(platform::createOwnerOnlyFile(data) && std::filesystem::exists(data),
          "owner-only file created");
    check(platform::createOwnerOnlyFile(data), "an existing file is fine");
    check(platform::restrictToOwner(data, false) && platform::restrictToOwner(dir, false),
          "owner-only access kept");
    check(!platform::restrictToOwner(dir / "missing", false) &&
              platform::restrictToOwner(dir / "missing", true),
          "a missing file counts as done only where that is fine");
    return failures == 0 ? 0 : 1;
}
