/*
 * Runs the platform functions against the real file system and environment: where the
 * configuration folder lies, how the lock file behaves, and what owner-only access does to files
 * and folders. Each test builds its paths with under() below a temporary root that SetUp() makes
 * and TearDown() deletes. contentOf() and modeOf() read the disk themselves, so a result is judged
 * by what is there and not only by what a function returned.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>

#include <sys/stat.h>

namespace qv::platform {
namespace {

// Chinese and a space in every folder the tests use: file names reach the system as UTF-8
// bytes, never through a narrower encoding.
class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        m_root = std::filesystem::temp_directory_path() /
                 pathFromUtf8("quorvane 平台 " + std::to_string(random()));
        std::filesystem::create_directories(m_root);
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    std::filesystem::path under(const std::string& utf8) const {
        return m_root / pathFromUtf8(utf8);
    }
    static std::string contentOf(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Gives the permission bits in octal without a leading zero, so 0600 becomes "600"; the mask
    // drops the file type bits. A path stat() cannot read gives "missing", which lets a table of
    // cases expect absence as just another mode.
    static std::string modeOf(const std::filesystem::path& path) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0)
            return "missing";
        char text[8];
        std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(info.st_mode & 0777));
        return text;
    }

    std::filesystem::path m_root;
};

// Sets or clears an environment variable for one scope.
class ScopedEnv {
public:
    // The old value is copied before the change, since setenv() may invalidate the pointer
    // getenv() returned. No value unsets the variable, while an empty string sets it to empty: two
    // cases the configuration test tells apart.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_saved = old;
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { m_saved ? ::setenv(m_name, m_saved->c_str(), 1) : ::unsetenv(m_name); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* m_name;
    std::optional<std::string> m_saved;
};

TEST_F(PlatformTest, ConfigurationFolderFollowsXdgThenHome) {
    const std::string home = pathToUtf8(under("家 目录"));
    struct Case {
        const char* name;
        std::optional<std::string> xdg;
        std::string expected;
    };
    const Case cases[] = {
        {"XDG_CONFIG_HOME set", home + "/配置 文件夹", home + "/配置 文件夹/app.quorvane.desktop"},
        {"XDG_CONFIG_HOME empty", std::string(), home + "/.config/app.quorvane.desktop"},
        {"XDG_CONFIG_HOME unset", std::nullopt, home + "/.config/app.quorvane.desktop"},
    };
    const ScopedEnv homeEnv("HOME", home);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnv xdgEnv("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(pathToUtf8(configDirFor("app.quorvane.desktop")), c.expected);
    }
}

TEST_F(PlatformTest, LockFileIsExclusiveUntilClosedAndKeepsTheHoldersContent) {
    const std::filesystem::path dir = under("工资 表");
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / pathFromUtf8("实例 锁.lock");
    {
        // Longer than the line written later, so a lock that overwrote without truncating would
        // leave a tail that contentOf() shows. The inner block closes the stream, and so flushes
        // it, before the lock is taken.
        std::ofstream stale(file, std::ios::binary);
        stale << "left over by a crashed copy, longer than the new line\n";
    }

    LockFailure failure;
    const LockHandle first = openExclusiveLock(file, "pid=1 mode=release\n", failure);
    ASSERT_NE(first, kNoLock) << failure.reason;
    EXPECT_EQ(contentOf(file), "pid=1 mode=release\n");
    EXPECT_EQ(modeOf(file), "600");

    LockFailure second;
    // Both attempts come from this one process, so the lock has to conflict between two opens of
    // the file: POSIX fcntl() record locks belong to the process and would let the second one
    // through.
    EXPECT_EQ(openExclusiveLock(file, "pid=2 mode=release\n", second), kNoLock);
    EXPECT_TRUE(second.heldElsewhere);
    // Holds only if the old content is cleared after the lock is won, not while opening the file.
    EXPECT_EQ(contentOf(file), "pid=1 mode=release\n") << "the second copy wiped the first";

    closeLock(first);
    ASSERT_TRUE(std::filesystem::exists(file)) << "the lock file is never deleted";
    LockFailure third;
    const LockHandle again = openExclusiveLock(file, "pid=3 mode=release\n", third);
    ASSERT_NE(again, kNoLock) << third.reason;
    EXPECT_EQ(contentOf(file), "pid=3 mode=release\n");
    closeLock(again);
}

TEST_F(PlatformTest, LockFailureOtherThanAHolderCarriesTheSystemsReason) {
    const std::filesystem::path isDir = under("锁 是目录");
    std::filesystem::create_directories(isDir);
    LockFailure failure;
    EXPECT_EQ(openExclusiveLock(isDir, "x", failure), kNoLock);
    EXPECT_FALSE(failure.heldElsewhere);
    EXPECT_EQ(failure.reason, "Is a directory");
}

TEST_F(PlatformTest, OwnerOnlyFilesAndFolders) {
    const std::filesystem::path dir = under("私人 数据");
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms(0755));
    const std::filesystem::path created = dir / pathFromUtf8("新 文件.db");
    const std::filesystem::path loose = dir / pathFromUtf8("旧 文件.db");
    { std::ofstream(loose) << "x"; }
    std::filesystem::permissions(loose, std::filesystem::perms(0644));
    const std::filesystem::path readOnly = dir / pathFromUtf8("只读 副本.db");
    { std::ofstream(readOnly) << "x"; }
    std::filesystem::permissions(readOnly, std::filesystem::perms(0444));

    EXPECT_TRUE(createOwnerOnlyFile(created));
    EXPECT_TRUE(createOwnerOnlyFile(created)) << "an existing file is fine";
    EXPECT_FALSE(createOwnerOnlyFile(under("没有 这个/文件")));

    struct Case {
        const char* name;
        std::filesystem::path path;
        bool missingIsFine;
        bool result;
        std::string mode;
    };
    // Group and others lose their bits and the owner's stay as they were: 0755 gives 700, 0644
    // gives 600, 0444 gives 400. For an absent path the result follows missingIsFine, and the mode
    // "missing" afterwards shows that nothing was created.
    const Case cases[] = {
        {"folder 0755", dir, false, true, "700"},
        {"created file", created, true, true, "600"},
        {"file 0644", loose, true, true, "600"},
        {"read-only file stays read-only", readOnly, true, true, "400"},
        {"missing file", dir / "gone", true, true, "missing"},
        {"missing folder", under("不在"), false, false, "missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(restrictToOwner(c.path, c.missingIsFine), c.result);
        EXPECT_EQ(modeOf(c.path), c.mode);
    }
}

} // namespace
} // namespace qv::platform
