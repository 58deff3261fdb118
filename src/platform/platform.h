#pragma once

// What the program needs from the operating system, and nothing more: where the per-user
// configuration lives, an exclusively opened lock file, files only their owner may read, and
// file names and arguments as UTF-8. One implementation per system (platform_posix.cpp,
// platform_windows.cpp) behind these declarations. Plain C++ without Qt, so that the
// window-free calculator can use it and the Windows side is compiled by the cross build.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

/// `utf8` as a file name of this system (UTF-16 on Windows, the bytes themselves elsewhere).
std::filesystem::path pathFromUtf8(std::string_view utf8);
/// The reverse of pathFromUtf8.
std::string pathToUtf8(const std::filesystem::path& path);

#ifdef _WIN32
/// UTF-8 as the UTF-16 the Windows API takes; ill-formed input becomes U+FFFD.
std::wstring widenUtf8(std::string_view utf8);
#endif

/// std::fopen for a file name of any characters: the narrow fopen of Windows takes the ANSI
/// code page, which cannot name every Chinese file.
std::FILE* openFile(const std::filesystem::path& path, const char* mode);

/// A name of `path` that a C library opening files by narrow names (fopen) can use: the path
/// itself where names are bytes; on Windows its ANSI spelling, else its short 8.3 name when
/// the ANSI code page cannot spell it. Empty when there is none.
std::string narrowPathForCLibraries(const std::filesystem::path& path);

/// The per-user roaming application-data folder: the known folder RoamingAppData (what
/// %APPDATA% names) on Windows; $XDG_CONFIG_HOME, else ~/.config, elsewhere. Empty when
/// the system knows none.
std::filesystem::path roamingAppDataDir();

/// roamingAppDataDir() joined with the application identifier; empty when that is empty.
std::filesystem::path configDirFor(std::string_view identifier);

/// An open lock file; the lock lasts as long as the handle stays open.
using LockHandle = std::intptr_t;
inline constexpr LockHandle kNoLock = -1;

struct LockFailure {
    /// Another process holds the file, or keeps this one out of it. A running copy's
    /// exclusively opened file may be reported as "access denied" rather than as a conflict,
    /// so both read the same.
    bool heldElsewhere = false;
    /// The system's own words for the failure, UTF-8.
    std::string reason;
};

/// Opens (creating, owner-only) the lock file at `path` so that no other process can hold
/// it at the same time, then replaces its content with `content`. The content is only
/// written once the lock is ours, so a second copy never wipes the first copy's text, and
/// only into a file of the user's own with no other name. A `path` that is a symbolic link
/// is never opened. Returns kNoLock and fills `failure` when the file cannot be had.
LockHandle openExclusiveLock(const std::filesystem::path& path, std::string_view content,
                             LockFailure& failure);

/// Closes a handle from openExclusiveLock. The file itself stays.
void closeLock(LockHandle handle);

/// Withdraws every access of other users from `path`, leaving the owner's own as it is (a
/// file the owner made read-only stays read-only). A missing path counts as done when
/// `missingIsFine`, as a failure otherwise. Returns false when access could not be changed,
/// which includes a symbolic link (never followed) and a file of another user (left alone).
bool restrictToOwner(const std::filesystem::path& path, bool missingIsFine);

/// Creates `path` empty and readable by its owner only, unless it exists already (which is
/// fine). Returns false when it could not be created.
bool createOwnerOnlyFile(const std::filesystem::path& path);

/// The command line as UTF-8 texts, program name first. On Windows the narrow `argv` is in
/// the ANSI code page, which cannot hold every Chinese file name; the wide command line can.
std::vector<std::string> utf8Arguments(int argc, char** argv);

/// Makes a console show the UTF-8 the program writes (Windows consoles default to the OEM
/// code page). Does nothing where UTF-8 is the norm.
void useUtf8Console();

/// Makes standard output and standard error carry exactly the bytes written: the C runtime of
/// Windows would turn every "\n" into "\r\n", and scripts compare these lines (the
/// calculator's output, the instance lock's line) with the same bytes on every system. Does
/// nothing where that is the norm.
void useBinaryStandardStreams();

/// For a window program: when it was started from a console without streams of its own (a
/// Windows program of the window kind gets none), writes standard output and error to that
/// console, so the start-up line reaches whoever typed the command. Streams redirected to a
/// file or pipe are left as they are. Does nothing where streams are always inherited.
void useParentConsoleIfAny();

} // namespace qv::platform
