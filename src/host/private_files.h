#pragma once

#include <QString>

#include <string_view>

namespace qv {

/// Appended to the database file's name for the copy kept before a restore replaces all data
/// ("quorvane.db.before-restore"). There is one such file; each restore replaces it.
inline constexpr std::string_view kBeforeRestoreSuffix = ".before-restore";

// The configuration directory holds every salary the user has typed, so it and the files in
// it are for their owner alone: the directory 0700, the files 0600. These are POSIX modes;
// on Windows the directory lies in the user's own profile, whose access list other users
// are not on, and the functions only report what exists (see platform/platform.h).

/// Takes every permission of group and others from `dir` (0755 becomes 0700); the owner's
/// own bits stay as they are. Returns false when the mode could not be changed; a missing
/// directory counts as a failure.
bool restrictDirToOwner(const QString& dir);

/// The same for `file` (0644 becomes 0600, while a file its owner made read-only, 0444,
/// becomes 0400 and stays read-only). A missing file is fine: there is nothing to protect.
/// Returns false only when an existing file's mode could not be changed.
bool restrictFileToOwner(const QString& file);

/// Creates `file` empty and owner-only unless it exists, so that its content is never
/// readable by others, not even for a moment. SQLite gives the "-wal", "-shm" and journal
/// files it creates the mode of their database file, so they follow. Returns false when the
/// file could not be created; whoever opens it next reports why, in its own words (SQLite's
/// error code is what start-up explains to the user).
bool createOwnerOnlyFile(const QString& file);

/// Brings the directory and the program's files in it to owner-only modes: the directory,
/// the database file `dbFileName` with its "-wal" and "-shm", its before-restore copy and the
/// instance lock file. Run whenever the database is opened, it also mends the modes earlier
/// versions left behind. A file whose mode cannot be changed (owned by another user) is left
/// as it is; opening goes on.
void restrictDataFilesToOwner(const QString& configDir, const QString& dbFileName);

} // namespace qv
