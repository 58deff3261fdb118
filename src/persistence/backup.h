#pragma once

#include "domain/monthly_record.h" // Json
#include "domain/workspace.h"

#include <QByteArray>
#include <QDateTime>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class WorkspaceRepository;

inline constexpr std::string_view kBackupFormat = "quorvane-backup";
inline constexpr int kBackupVersion = 1;

// Every workspace of every unit in one document.
struct BackupFile {
    std::string format = std::string(kBackupFormat);
    int version = kBackupVersion;
    std::string exportedAt;
    // In the order listWorkspaces gives (export) or the file holds (restore).
    std::vector<WorkspaceSnapshot> snapshots;
};

// The file is not an acceptable backup; what() is the reason shown to the user. Raised
// before anything in the database is touched.
class BackupFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every workspace in the order listWorkspaces gives; one that no longer loads is skipped.
// exportedAt is the current time.
BackupFile buildBackup(WorkspaceRepository& repository);
// Compact UTF-8 JSON without a byte-order mark; numbers in their shortest exact form.
QByteArray encodeBackup(const BackupFile& backup);
QByteArray exportBackupBytes(WorkspaceRepository& repository);

// The complete check: the first failing step raises BackupFormatError with its message.
// Beyond the checks of each snapshot, the file as a whole is refused when it nests deeper
// than a backup can ("不是 Quorvane 备份格式") or when an employee or workspace id appears in
// two snapshots ("员工 ID 重复：{id}", "工作区 ID 重复：{id}").
// A file that passes is then read into records; a snapshot the database could not hold
// (a unit without an id, name or creation time, an employee without a name, a year that
// is no whole number) fails here with std::runtime_error, which is no format error.
BackupFile parseBackup(const QByteArray& bytes);
void validateBackupSnapshot(const Json& snapshot, std::size_t index);

// The copy of the current data that a restore needs first could not be made, so the
// restore did not start; what() is the reason shown to the user. No data was changed.
class RestoreCopyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RestoreOutcome {
    // What was applied.
    BackupFile backup;
    // The copy of the database as it was just before the restore ("….db.before-restore"
    // beside the database file), for the user to go back to; empty when the repository has
    // no database file (an in-memory copy).
    std::string copyBeforeRestorePath;
    // Employee and payee names the roster's rule for names changed (control, direction and
    // invisible characters taken out, whitespace trimmed, cut to the length allowed): older files
    // and hand-made ones may hold any text.
    std::size_t cleanedNames = 0;
};

// Puts every employee and payee name of the backup through checkEmployeeName, keeping what
// it keeps (an empty result as "新员工" / "新收款人"); returns how many names changed.
std::size_t cleanBackupNames(BackupFile& backup);
// Replaces all data by the backup's snapshots in one transaction: all or nothing.
void applyBackup(WorkspaceRepository& repository, const BackupFile& backup);
// Copies the repository's database file to "{file}.before-restore" (one file, replaced each
// time) and returns that path; returns an empty path for a repository without a file. Fails
// with RestoreCopyError when the copy cannot be made.
std::string keepCopyBeforeRestore(WorkspaceRepository& repository);
// parseBackup, then the names cleaned, then keepCopyBeforeRestore, then applyBackup. A file that is
// no acceptable backup (BackupFormatError) leaves the earlier copy in place; a copy that cannot be
// made (RestoreCopyError) stops the restore before anything changes.
RestoreOutcome restoreBackupBytes(WorkspaceRepository& repository, const QByteArray& bytes);

// "Quorvane备份_20250131_0905.quorvane-backup" from the given local date and time.
std::string backupFileName(const QDateTime& localTime = QDateTime::currentDateTime());

// The JSON form of one snapshot inside a backup, and its reading after the checks.
Json snapshotToBackupJson(const WorkspaceSnapshot& snapshot);
WorkspaceSnapshot snapshotFromBackupJson(const Json& snapshot, std::size_t index);

namespace backup_detail {
// The two roads of parseBackup after the byte-order mark is gone. The exact road reads
// only the precise layout encodeBackup writes and gives none on any deviation, in which
// case the general road (a JSON tree, every check, every message) decides. For a file the
// exact road reads, both give the same result; tests hold them to that.
std::optional<BackupFile> parseExactExport(std::string_view text);
BackupFile parseGeneral(std::string_view text);
} // namespace backup_detail

} // namespace qv
