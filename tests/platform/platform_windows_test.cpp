// The platform layer on Windows: the roaming configuration folder, the exclusively opened
// lock file against a second process, and file names and arguments with Chinese characters
// and spaces. Every folder the tests use has both.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <aclapi.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace qv::platform {
namespace {

// A helper process with its standard input and output as pipes, started by CreateProcessW
// with a UTF-16 command line: nothing between the test and the helper narrows the names.
class Helper {
public:
    explicit Helper(const std::vector<std::wstring>& args) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE childIn = nullptr;
        HANDLE childOut = nullptr;
        if (!::CreatePipe(&childIn, &m_in, &inherit, 0) ||
            !::CreatePipe(&m_out, &childOut, &inherit, 0))
            return;
        ::SetHandleInformation(m_in, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(m_out, HANDLE_FLAG_INHERIT, 0);
        std::wstring line = quoted(widenUtf8(QV_PLATFORM_HELPER_PATH));
        for (const std::wstring& a : args)
            line += L' ' + quoted(a);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childIn;
        startup.hStdOutput = childOut;
        startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
        m_started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                     nullptr, &startup, &m_info);
        ::CloseHandle(childIn);
        ::CloseHandle(childOut);
    }
    ~Helper() {
        if (m_started) {
            if (::WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT)
                ::TerminateProcess(m_info.hProcess, 9);
            ::WaitForSingleObject(m_info.hProcess, 20000);
            ::CloseHandle(m_info.hProcess);
            ::CloseHandle(m_info.hThread);
        }
        closeInput();
        if (m_out)
            ::CloseHandle(m_out);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    // The next line of its output without the line end, or what went wrong.
    std::string readLine() {
        if (!m_started)
            return "not started";
        for (;;) {
            if (const std::size_t end = m_buffer.find('\n'); end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return line;
            }
            char chunk[256];
            DWORD n = 0;
            if (!::ReadFile(m_out, chunk, sizeof chunk, &n, nullptr) || n == 0)
                return m_buffer.empty() ? "no answer" : std::exchange(m_buffer, {});
            m_buffer.append(chunk, n);
        }
    }
    void closeInput() {
        if (m_in)
            ::CloseHandle(m_in);
        m_in = nullptr;
    }
    // Its exit code once it ended, or -1.
    int wait() {
        if (!m_started || ::WaitForSingleObject(m_info.hProcess, 20000) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        ::GetExitCodeProcess(m_info.hProcess, &code);
        return static_cast<int>(code);
    }
    bool kill() { return m_started && ::TerminateProcess(m_info.hProcess, 9) && wait() == 9; }

private:
    // Quoted as CommandLineToArgvW reads it back.
    static std::wstring quoted(const std::wstring& arg) {
        std::wstring out = L"\"";
        std::size_t backslashes = 0;
        for (const wchar_t c : arg) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
            backslashes = 0;
            out += c;
        }
        out.append(backslashes * 2, L'\\');
        return out + L"\"";
    }

    HANDLE m_in = nullptr;
    HANDLE m_out = nullptr;
    PROCESS_INFORMATION m_info{};
    bool m_started = false;
    std::string m_buffer;
};

std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::filesystem::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::filesystem::path knownRoamingFolder() {
    wchar_t* known = nullptr;
    std::filesystem::path dir;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known)))
        dir = known;
    ::CoTaskMemFree(known);
    return dir;
}

// Sets or clears an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const wchar_t* name, const std::optional<std::wstring>& value) : m_name(name) {
        const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
        if (size > 0) {
            std::wstring old(size, L'\0');
            old.resize(::GetEnvironmentVariableW(name, old.data(), size));
            m_saved = old;
        }
        ::SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
    }
    ~ScopedEnv() { ::SetEnvironmentVariableW(m_name, m_saved ? m_saved->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const wchar_t* m_name;
    std::optional<std::wstring> m_saved;
};

// The helper as a second process that holds the lock file until it is told to go.
class LockHolder {
public:
    explicit LockHolder(const std::filesystem::path& lock) : m_helper({L"hold", lock.native()}) {}
    // The helper's first line: "held", or why it could not.
    std::string answer() { return m_helper.readLine(); }
    // Closing its input lets it close the lock and end on its own.
    bool release() {
        m_helper.closeInput();
        return m_helper.wait() == 0;
    }
    bool kill() { return m_helper.kill(); }

private:
    Helper m_helper;
};

class PlatformWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        m_root = std::filesystem::temp_directory_path() /
                 pathFromUtf8("quorvane 平台 " + std::to_string(random()));
        std::filesystem::create_directories(m_root);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    std::filesystem::path under(const std::string& utf8) const {
        return m_root / pathFromUtf8(utf8);
    }
    std::filesystem::path m_root;
};

TEST_F(PlatformWindowsTest, ConfigurationFolderIsTheRoamingKnownFolderWhatever_APPDATA_Says) {
    const std::filesystem::path known = knownRoamingFolder();
    ASSERT_FALSE(known.empty());
    const std::optional<std::wstring> cases[] = {
        std::nullopt,
        std::wstring(),
        under("别处 的/Roaming").native(),
    };
    for (const std::optional<std::wstring>& appdata : cases) {
        SCOPED_TRACE(appdata ? pathToUtf8(*appdata) : "APPDATA unset");
        const ScopedEnv env(L"APPDATA", appdata);
        EXPECT_EQ(roamingAppDataDir(), known);
        EXPECT_EQ(configDirFor("app.quorvane.desktop"), known / L"app.quorvane.desktop");
    }
}

// Who holds the lock file decides whether it can be had; the file is never deleted and a
// refused open never touches the holder's text.
TEST_F(PlatformWindowsTest, LockFileAgainstEveryKindOfHolder) {
    struct Case {
        const char* name;
        // Makes the situation, returns what keeps it (a holder) for the time of the case.
        std::function<std::shared_ptr<void>(const std::filesystem::path& lock)> arrange;
        bool opens;
        bool heldElsewhere;
        const char* contentWhileRefused; // what the refused open left
    };
    const Case cases[] = {
        {"another process holds it",
         [](const std::filesystem::path& lock) -> std::shared_ptr<void> {
             auto holder = std::make_shared<LockHolder>(lock);
             EXPECT_EQ(holder->answer(), "held");
             return holder;
         },
         false, true, "pid=helper\n"},
        {"another process held it and ended",
         [](const std::filesystem::path& lock) -> std::shared_ptr<void> {
             LockHolder holder(lock);
             EXPECT_EQ(holder.answer(), "held");
             EXPECT_TRUE(holder.release());
             return nullptr;
         },
         true, false, nullptr},
        {"another process held it and was killed",
         [](const std::filesystem::path& lock) -> std::shared_ptr<void> {
             LockHolder holder(lock);
             EXPECT_EQ(holder.answer(), "held");
             EXPECT_TRUE(holder.kill());
             return nullptr;
         },
         true, false, nullptr},
        {"this process holds it already",
         [](const std::filesystem::path& lock) -> std::shared_ptr<void> {
             LockFailure failure;
             const LockHandle handle = openExclusiveLock(lock, "pid=self\n", failure);
             EXPECT_NE(handle, kNoLock) << failure.reason;
             return std::shared_ptr<void>(nullptr, [handle](void*) { closeLock(handle); });
         },
         false, true, "pid=self\n"},
        {"a stale file of a crashed copy",
         [](const std::filesystem::path& lock) -> std::shared_ptr<void> {
             writeFile(lock, "left over by a crashed copy, longer than the new line\n");
             return nullptr;
         },
         true, false, nullptr},
        {"a folder in its place",
         [](const std::filesystem::path& lock) -> std::shared_ptr<void> {
             std::filesystem::create_directories(lock);
             return nullptr;
         },
         false, false, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path dir = under("配置 " + std::to_string(++n));
        std::filesystem::create_directories(dir);
        const std::filesystem::path lock = dir / L"quorvane.lock";
        std::shared_ptr<void> keep = c.arrange(lock);

        LockFailure failure;
        const LockHandle handle = openExclusiveLock(lock, "pid=test mode=release\n", failure);
        EXPECT_EQ(handle != kNoLock, c.opens) << failure.reason;
        if (handle != kNoLock) {
            closeLock(handle);
            EXPECT_EQ(contentOf(lock), "pid=test mode=release\n");
        } else {
            EXPECT_EQ(failure.heldElsewhere, c.heldElsewhere) << failure.reason;
            EXPECT_FALSE(failure.reason.empty());
        }
        // While a holder has it open nobody may even read it; once it is gone, its text is
        // still there.
        keep.reset();
        if (c.contentWhileRefused) {
            EXPECT_EQ(contentOf(lock), c.contentWhileRefused);
        }
        EXPECT_TRUE(std::filesystem::exists(lock)) << "the lock file is never deleted";
    }
}

// A second copy started while the first runs is refused, whichever copy asks.
TEST_F(PlatformWindowsTest, TwoHelperProcessesNeverHoldTheLockTogether) {
    const std::filesystem::path lock = under("数据 文件夹/quorvane.lock");
    std::filesystem::create_directories(lock.parent_path());
    LockHolder first(lock);
    ASSERT_EQ(first.answer(), "held");
    LockHolder second(lock);
    EXPECT_EQ(second.answer().rfind("elsewhere ", 0), 0u);
    ASSERT_TRUE(first.release());
    LockHolder third(lock);
    EXPECT_EQ(third.answer(), "held");
    EXPECT_TRUE(third.release());
}

// A folder where nothing can be created: no lock, no data file, and the reason is the
// system's, never a crash. Windows ignores the read-only mark on folders, so the user is also
// denied adding files by the folder's access list.
TEST_F(PlatformWindowsTest, ReadOnlyRoamingFolderRefusesTheLockAndTheData) {
    const std::filesystem::path dir = under("只读 漫游");
    std::filesystem::create_directories(dir);
    PACL oldAcl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetNamedSecurityInfoW(dir.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, &oldAcl, nullptr, &descriptor),
              ERROR_SUCCESS);
    EXPLICIT_ACCESSW deny{};
    deny.grfAccessPermissions = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;
    deny.grfAccessMode = DENY_ACCESS;
    deny.grfInheritance = NO_INHERITANCE;
    deny.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    deny.Trustee.TrusteeType = TRUSTEE_IS_USER;
    wchar_t currentUser[] = L"CURRENT_USER";
    deny.Trustee.ptstrName = currentUser;
    PACL denying = nullptr;
    ASSERT_EQ(::SetEntriesInAclW(1, &deny, oldAcl, &denying), ERROR_SUCCESS);
    ::SetNamedSecurityInfoW(const_cast<wchar_t*>(dir.c_str()), SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION, nullptr, nullptr, denying, nullptr);
    ::SetFileAttributesW(dir.c_str(), FILE_ATTRIBUTE_READONLY);
    const std::shared_ptr<void> restore(nullptr, [&](void*) {
        ::SetFileAttributesW(dir.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::SetNamedSecurityInfoW(const_cast<wchar_t*>(dir.c_str()), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION, nullptr, nullptr, oldAcl, nullptr);
        ::LocalFree(denying);
        ::LocalFree(descriptor);
    });

    const std::filesystem::path probe = dir / L"probe";
    if (std::FILE* f = openFile(probe, "wb")) {
        std::fclose(f);
        std::filesystem::remove(probe);
        GTEST_SKIP() << "this system lets the test write into the folder anyway (wine run by "
                        "root enforces neither access lists nor read-only folders)";
    }
    LockFailure failure;
    EXPECT_EQ(openExclusiveLock(dir / L"quorvane.lock", "pid=1\n", failure), kNoLock);
    EXPECT_FALSE(failure.reason.empty());
    EXPECT_FALSE(createOwnerOnlyFile(dir / L"quorvane.db"));
    std::error_code error;
    EXPECT_FALSE(std::filesystem::create_directories(dir / L"app.quorvane.desktop", error));
    EXPECT_TRUE(error);
}

// Names of every kind of character reach the system whole: wide for our own opening, the
// ANSI or short spelling for C libraries that open by narrow names (FreeXL), and the
// arguments of a second process arrive as the same UTF-8.
TEST_F(PlatformWindowsTest, NamesWithChineseCharactersAndSpaces) {
    const char* names[] = {
        "工资 表/样本 工资.csv", "数据 文件夹/Quorvane备份_20250101.quorvane-backup",
        "年度 报表/全体 员工.xlsx",
        "한글 폴더/ü 文件.xls", // Hangul is in no ANSI code page of a Chinese system
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = under(name);
        std::filesystem::create_directories(path.parent_path());
        std::FILE* out = openFile(path, "wb");
        ASSERT_NE(out, nullptr);
        std::fputs("姓名,月份\r\n", out);
        std::fclose(out);
        EXPECT_EQ(pathToUtf8(path), pathToUtf8(m_root) + "\\" + name);
        EXPECT_EQ(contentOf(path), "姓名,月份\r\n");

        const std::string narrow = narrowPathForCLibraries(path);
        ASSERT_FALSE(narrow.empty()) << "neither an ANSI spelling nor a short name";
        std::FILE* in = std::fopen(narrow.c_str(), "rb");
        ASSERT_NE(in, nullptr) << narrow;
        char buffer[64] = {};
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, in);
        std::fclose(in);
        EXPECT_EQ(std::string(buffer, n), "姓名,月份\r\n");

        const std::filesystem::path created = path.parent_path() / pathFromUtf8("新 数据.db");
        EXPECT_TRUE(createOwnerOnlyFile(created));
        EXPECT_TRUE(restrictToOwner(created, false));
        EXPECT_TRUE(std::filesystem::exists(created));
    }

    const std::string quotes = "한글 ü \"引号\" 尾\\";
    Helper echo({L"args", under(names[0]).native(), L"--year", widenUtf8(quotes)});
    EXPECT_EQ(echo.readLine(), pathToUtf8(under(names[0])));
    EXPECT_EQ(echo.readLine(), "--year");
    EXPECT_EQ(echo.readLine(), quotes);
    EXPECT_EQ(echo.wait(), 0);
}

} // namespace
} // namespace qv::platform
