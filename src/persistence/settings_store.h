#pragma once

#include "domain/board_layout.h"
#include "domain/monthly_record.h" // Json

#include <QByteArray>
#include <QString>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The entries the program keeps outside its database: the five below, one column mapping,
// one set of salary-import choices and one set of payslip choices per unit. Nothing else goes into
// the settings file; everything else lives in the database.
namespace settingskeys {
// Base64 of a whole SQLite database that older versions kept; only ever read.
inline constexpr std::string_view kLegacyImage = "malverd-helper-db";
// "1" once the one-time import of that image has run (or was found unnecessary).
inline constexpr std::string_view kLegacyImported = "malverd-helper-migrated-v1";
inline constexpr std::string_view kLastWorkspace = "malverd-helper-last-ws";
inline constexpr std::string_view kDefaultLayout = "malverd-helper-default-layout";
inline constexpr std::string_view kBatchPayrollMonths = "quorvane-batch-payroll-months";
// Followed by the unit's id: how that unit's own payroll sheets map onto our columns.
inline constexpr std::string_view kColumnMappingPrefix = "quorvane-salary-column-map-";
// Followed by the unit's id: {"folder": where its salary files were last taken from or
// saved to, "hireAtFirstIncome": whether employees an import creates are hired in their
// first month with income}.
inline constexpr std::string_view kSalaryImportPrefix = "quorvane-salary-import-";
// Followed by the unit's id: {"deductions": the keys of the record fields its payslips take
// from pay, in table order}.
inline constexpr std::string_view kPayslipPrefix = "quorvane-payslip-";
} // namespace settingskeys

// The settings file could not be read or written; what() says which and why.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A small per-user store of text values under text keys, kept as an INI file (QSettings)
// in the configuration directory. Every call opens the file afresh, so one instance may be
// used from the interface thread and from the storage thread (the one-time import runs
// there); calls are serialised by an internal lock.
class SettingsStore {
public:
    explicit SettingsStore(QString filePath);

    // "settings.ini" inside the configuration directory.
    static QString defaultFilePath(const QString& configDir);

    const QString& filePath() const noexcept { return m_filePath; }

    // False when the file exists but cannot be read. A file that does not exist yet is
    // usable: it simply holds nothing.
    bool isUsable() const;

    // The text under `key`, or none when it was never written. Throws SettingsError when
    // the file cannot be read.
    std::optional<std::string> read(std::string_view key) const;
    // Writes and flushes at once, so a value is on disk before the call returns. Throws
    // SettingsError when the file cannot be written.
    void write(std::string_view key, std::string_view value);

private:
    QString m_filePath;
    mutable std::mutex m_mutex;
};

// ---------------------------------------------------------------------------------------
// The entries, each with the fallback its callers rely on. A null store behaves like a
// settings file that cannot be used.

// The user's saved default board, else the built-in one (six cards, default view). Never
// throws: an unreadable store or text gives the built-in default.
BoardLayout loadDefaultLayout(const SettingsStore* settings);
// Stores {"nodes": completed copies of the layout's nodes, "viewport": its viewport (left
// out when none)}. Throws SettingsError when the store cannot be written.
void saveDefaultLayout(SettingsStore* settings, const BoardLayout& layout);

// The months ticked for the batch payslip-tax fill: not an array → all twelve; otherwise
// every element that is a number (or a text reading as one) and a whole 1–12, once each,
// ascending; nothing left → all twelve.
std::vector<int> normalizeBatchMonths(const Json& value);
// All twelve when nothing (readable) is stored.
std::vector<int> readBatchPayrollMonths(const SettingsStore* settings);
// Normalises, stores "[1,2,3]" (a failing write is ignored) and returns the normalised list.
std::vector<int> saveBatchPayrollMonths(SettingsStore* settings, const Json& months);
std::vector<int> saveBatchPayrollMonths(SettingsStore* settings, const std::vector<int>& months);

// The column mapping remembered for a unit (its stored text), or none. Failures of the
// store read as none; a failing write is ignored: the mapping is a convenience.
std::optional<std::string> readColumnMapping(const SettingsStore* settings, std::string_view orgId);
void saveColumnMapping(SettingsStore* settings, std::string_view orgId, std::string_view json);

// What a unit's salary imports remember besides the mapping. Failures of the store read as
// the defaults; a failing write is ignored.
struct SalaryImportChoices {
    std::string folder; // empty: none yet
    bool hireAtFirstIncome = false;
    bool operator==(const SalaryImportChoices&) const = default;
};
SalaryImportChoices readSalaryImportChoices(const SettingsStore* settings, std::string_view orgId);
void saveSalaryImportChoices(SettingsStore* settings, std::string_view orgId,
                             const SalaryImportChoices& choices);

// The record fields a unit's payslips take from pay. Nothing stored (or a store that cannot
// be read, or a text that is no list) gives the defaults; a stored empty list stays empty,
// the unit's own choice. Keys that are not choices are dropped. A failing write is ignored.
std::vector<std::string> readPayslipDeductions(const SettingsStore* settings,
                                               std::string_view orgId);
void savePayslipDeductions(SettingsStore* settings, std::string_view orgId,
                           const std::vector<std::string>& keys);

// The workspace shown last, for the next start. Failures of the store are ignored.
void rememberWorkspace(SettingsStore* settings, const std::string& workspaceId);
std::optional<std::string> recallWorkspace(const SettingsStore* settings);

// The bytes of the database image older versions left behind, or none when there is no
// entry, it is empty, or it cannot be read or decoded.
std::optional<QByteArray> readLegacyImage(const SettingsStore* settings);

} // namespace qv
