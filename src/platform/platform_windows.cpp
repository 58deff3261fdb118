#include "platform/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <optional>

#include <fcntl.h>
#include <io.h>

namespace qv::platform {

std::wstring widenUtf8(std::string_view utf8) {
    if (utf8.empty())
        return {};
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                              size);
    return out;
}

namespace {

std::string narrow(std::wstring_view wide) {
    if (wide.empty())
        return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(),
                              size, nullptr, nullptr);
    return out;
}

// The system's message for `code` in UTF-8; the narrow variant would give the ANSI code page.
std::string systemReason(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length && text ? std::wstring(text, length) : std::wstring();
    if (text)
        ::LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.'))
        message.pop_back();
    if (message.empty())
        return "system error " + std::to_string(code);
    return narrow(message);
}

std::wstring environmentValue(const wchar_t* name) {
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    const DWORD written = ::GetEnvironmentVariableW(name, value.data(), size);
    value.resize(written < size ? written : 0);
    return value;
}

bool isDirectory(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(widenUtf8(utf8));
}

std::string pathToUtf8(const std::filesystem::path& path) {
    return narrow(path.native());
}

std::FILE* openFile(const std::filesystem::path& path, const char* mode) {
    return ::_wfopen(path.c_str(), widenUtf8(mode).c_str());
}

namespace {

// `wide` in the ANSI code page, or nothing when a character has no spelling there.
std::optional<std::string> ansiSpelling(const std::wstring& wide) {
    if (wide.empty())
        return std::string();
    BOOL lossy = FALSE;
    const int size =
        ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                              static_cast<int>(wide.size()), nullptr, 0, nullptr, &lossy);
    if (size <= 0 || lossy)
        return std::nullopt;
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                          out.data(), size, nullptr, &lossy);
    return out;
}

} // namespace

std::string narrowPathForCLibraries(const std::filesystem::path& path) {
    if (auto ansi = ansiSpelling(path.native()))
        return *ansi;
    // Chinese Windows spells Chinese names in its ANSI code page (936); elsewhere the short
    // name is plain ASCII, where the volume keeps short names.
    const DWORD size = ::GetShortPathNameW(path.c_str(), nullptr, 0);
    if (size == 0)
        return {};
    std::wstring shortName(size, L'\0');
    const DWORD written = ::GetShortPathNameW(path.c_str(), shortName.data(), size);
    if (written == 0 || written >= size)
        return {};
    shortName.resize(written);
    return ansiSpelling(shortName).value_or(std::string());
}

std::filesystem::path roamingAppDataDir() {
    // The roaming folder, so the data follows the user between machines of a domain.
    wchar_t* known = nullptr;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known)) && known) {
        std::filesystem::path dir(known);
        ::CoTaskMemFree(known);
        if (!dir.empty())
            return dir;
    } else if (known) {
        ::CoTaskMemFree(known);
    }
    return std::filesystem::path(environmentValue(L"APPDATA"));
}

LockHandle openExclusiveLock(const std::filesystem::path& path, std::string_view content,
                             LockFailure& failure) {
    // Share mode 0: while this handle is open every other open of the file fails, which is
    // the whole lock. CREATE_ALWAYS empties the file only when the open succeeds, that is
    // only once the lock is ours.
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        // A directory in the lock file's place is also "access denied", but no other copy.
        const bool elsewhere = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
                               (code == ERROR_ACCESS_DENIED && !isDirectory(path));
        failure = {elsewhere, systemReason(code)};
        return kNoLock;
    }
    DWORD written = 0;
    ::WriteFile(handle, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    return reinterpret_cast<LockHandle>(handle);
}

void closeLock(LockHandle handle) {
    if (handle != kNoLock)
        ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

// Files and folders created here inherit the access list of the user's profile, which
// admits the user, the system and administrators and nobody else; the program edits no
// access lists of its own. So "owner only" holds by where the files live, and these two
// only have to report what exists.
bool restrictToOwner(const std::filesystem::path& path, bool missingIsFine) {
    if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    const DWORD code = ::GetLastError();
    return missingIsFine && (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND);
}

bool createOwnerOnlyFile(const std::filesystem::path& path) {
    const HANDLE handle =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_EXISTS;
    ::CloseHandle(handle);
    return true;
}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out.push_back(narrow(wide[i]));
    ::LocalFree(wide);
    return out;
}

void useUtf8Console() {
    ::SetConsoleOutputCP(CP_UTF8);
}

void useParentConsoleIfAny() {
    const bool noError = ::GetStdHandle(STD_ERROR_HANDLE) == nullptr;
    const bool noOutput = ::GetStdHandle(STD_OUTPUT_HANDLE) == nullptr;
    if ((!noError && !noOutput) || !::AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (noError)
        std::freopen("CONOUT$", "w", stderr);
    if (noOutput)
        std::freopen("CONOUT$", "w", stdout);
}

void useBinaryStandardStreams() {
    std::fflush(stdout);
    std::fflush(stderr);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

} // namespace qv::platform
