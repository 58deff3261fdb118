#include "persistence/settings_store.h"

#include "domain/json_text.h"
#include "domain/payslip.h"

#include <QDir>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cmath>

namespace qv {

namespace {

QString keyText(std::string_view key) {
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

std::string statusText(QSettings::Status status) {
    switch (status) {
    case QSettings::AccessError:
        return "access denied or not a file";
    case QSettings::FormatError:
        return "malformed settings file";
    default:
        return "unknown error";
    }
}

std::vector<int> allMonths() {
    std::vector<int> months(12);
    for (int m = 1; m <= 12; ++m)
        months[static_cast<std::size_t>(m - 1)] = m;
    return months;
}

// A month as the batch list holds it: a number or a text that reads as one, whole, 1–12.
std::optional<int> batchMonthOf(const Json& element) {
    if (!element.is_number() && !element.is_string())
        return std::nullopt;
    // Unreadable texts read as 0, which the range check refuses.
    const double value = readNumber(&element);
    if (value != std::floor(value) || value < 1 || value > 12)
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

SettingsStore::SettingsStore(QString filePath) : m_filePath(std::move(filePath)) {}

QString SettingsStore::defaultFilePath(const QString& configDir) {
    return QDir(configDir).filePath(QStringLiteral("settings.ini"));
}

bool SettingsStore::isUsable() const {
    std::lock_guard lock(m_mutex);
    QSettings settings(m_filePath, QSettings::IniFormat);
    return settings.status() == QSettings::NoError;
}

std::optional<std::string> SettingsStore::read(std::string_view key) const {
    std::lock_guard lock(m_mutex);
    QSettings settings(m_filePath, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        throw SettingsError("cannot read settings file " + m_filePath.toStdString() + ": " +
                            statusText(settings.status()));
    const QVariant value = settings.value(keyText(key));
    if (!value.isValid())
        return std::nullopt;
    // A hand-edited value with unquoted commas comes back split into a list; put it back
    // together rather than losing it.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(',')).toStdString();
    return value.toString().toStdString();
}

void SettingsStore::write(std::string_view key, std::string_view value) {
    std::lock_guard lock(m_mutex);
    QSettings settings(m_filePath, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        throw SettingsError("cannot read settings file " + m_filePath.toStdString() + ": " +
                            statusText(settings.status()));
    settings.setValue(keyText(key),
                      QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw SettingsError("cannot write settings file " + m_filePath.toStdString() + ": " +
                            statusText(settings.status()));
}

// ---------------------------------------------------------------------------------------

BoardLayout loadDefaultLayout(const SettingsStore* settings) {
    if (settings != nullptr) {
        try {
            if (auto layout = readDefaultLayoutText(settings->read(settingskeys::kDefaultLayout)))
                return std::move(*layout);
        } catch (const SettingsError&) {
            // An unreadable settings file must not keep the board from showing.
        }
    }
    return builtInDefaultLayout();
}

void saveDefaultLayout(SettingsStore* settings, const BoardLayout& layout) {
    if (settings == nullptr)
        throw SettingsError("no settings file");
    const BoardLayout stored{completeBoardNodes(layout.nodes), layout.viewport};
    settings->write(settingskeys::kDefaultLayout, writeLayoutText(stored));
}

std::vector<int> normalizeBatchMonths(const Json& value) {
    if (!value.is_array())
        return allMonths();
    std::array<bool, 13> seen{};
    for (const Json& element : value) {
        if (const auto month = batchMonthOf(element))
            seen[static_cast<std::size_t>(*month)] = true;
    }
    std::vector<int> months;
    for (int m = 1; m <= 12; ++m) {
        if (seen[static_cast<std::size_t>(m)])
            months.push_back(m);
    }
    return months.empty() ? allMonths() : months;
}

std::vector<int> readBatchPayrollMonths(const SettingsStore* settings) {
    if (settings == nullptr)
        return allMonths();
    std::optional<std::string> text;
    try {
        text = settings->read(settingskeys::kBatchPayrollMonths);
    } catch (const SettingsError&) {
        return allMonths();
    }
    if (!text || text->empty())
        return allMonths();
    const Json parsed = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded())
        return allMonths();
    return normalizeBatchMonths(parsed);
}

std::vector<int> saveBatchPayrollMonths(SettingsStore* settings, const Json& months) {
    std::vector<int> normalized = normalizeBatchMonths(months);
    if (settings != nullptr) {
        try {
            settings->write(settingskeys::kBatchPayrollMonths, dumpJson(Json(normalized)));
        } catch (const SettingsError&) {
            // The ticks still apply to this run; only remembering them failed.
        }
    }
    return normalized;
}

std::vector<int> saveBatchPayrollMonths(SettingsStore* settings, const std::vector<int>& months) {
    return saveBatchPayrollMonths(settings, Json(months));
}

void rememberWorkspace(SettingsStore* settings, const std::string& workspaceId) {
    if (settings == nullptr)
        return;
    try {
        settings->write(settingskeys::kLastWorkspace, workspaceId);
    } catch (const SettingsError&) {
        // The next start then opens the first workspace instead; nothing is lost.
    }
}

std::optional<std::string> recallWorkspace(const SettingsStore* settings) {
    if (settings == nullptr)
        return std::nullopt;
    try {
        auto id = settings->read(settingskeys::kLastWorkspace);
        if (id && id->empty())
            return std::nullopt;
        return id;
    } catch (const SettingsError&) {
        return std::nullopt;
    }
}

std::optional<QByteArray> readLegacyImage(const SettingsStore* settings) {
    if (settings == nullptr)
        return std::nullopt;
    std::optional<std::string> text;
    try {
        text = settings->read(settingskeys::kLegacyImage);
    } catch (const SettingsError&) {
        return std::nullopt;
    }
    if (!text || text->empty())
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(*text),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(*decoded);
}

std::optional<std::string> readColumnMapping(const SettingsStore* settings,
                                             std::string_view orgId) {
    if (!settings || orgId.empty())
        return std::nullopt;
    try {
        return settings->read(std::string(settingskeys::kColumnMappingPrefix) + std::string(orgId));
    } catch (const SettingsError&) {
        return std::nullopt;
    }
}

void saveColumnMapping(SettingsStore* settings, std::string_view orgId, std::string_view json) {
    if (!settings || orgId.empty())
        return;
    try {
        settings->write(std::string(settingskeys::kColumnMappingPrefix) + std::string(orgId), json);
    } catch (const SettingsError&) {
    }
}

SalaryImportChoices readSalaryImportChoices(const SettingsStore* settings, std::string_view orgId) {
    SalaryImportChoices out;
    if (!settings || orgId.empty())
        return out;
    std::optional<std::string> text;
    try {
        text = settings->read(std::string(settingskeys::kSalaryImportPrefix) + std::string(orgId));
    } catch (const SettingsError&) {
        return out;
    }
    if (!text)
        return out;
    const Json doc = Json::parse(*text, nullptr, false);
    if (!doc.is_object())
        return out;
    if (const auto f = doc.find("folder"); f != doc.end() && f->is_string())
        out.folder = f->get<std::string>();
    if (const auto h = doc.find("hireAtFirstIncome"); h != doc.end() && h->is_boolean())
        out.hireAtFirstIncome = h->get<bool>();
    return out;
}

void saveSalaryImportChoices(SettingsStore* settings, std::string_view orgId,
                             const SalaryImportChoices& choices) {
    if (!settings || orgId.empty())
        return;
    Json doc = Json::object();
    doc["folder"] = choices.folder;
    doc["hireAtFirstIncome"] = choices.hireAtFirstIncome;
    try {
        settings->write(std::string(settingskeys::kSalaryImportPrefix) + std::string(orgId),
                        doc.dump());
    } catch (const SettingsError&) {
    }
}

std::vector<std::string> readPayslipDeductions(const SettingsStore* settings,
                                               std::string_view orgId) {
    if (!settings || orgId.empty())
        return defaultPayslipDeductions();
    std::optional<std::string> text;
    try {
        text = settings->read(std::string(settingskeys::kPayslipPrefix) + std::string(orgId));
    } catch (const SettingsError&) {
        return defaultPayslipDeductions();
    }
    if (!text)
        return defaultPayslipDeductions();
    const Json doc = Json::parse(*text, nullptr, false);
    const auto list = doc.is_object() ? doc.find("deductions") : doc.end();
    if (list == doc.end() || !list->is_array())
        return defaultPayslipDeductions();
    std::vector<std::string> keys;
    for (const Json& k : *list) {
        if (k.is_string())
            keys.push_back(k.get<std::string>());
    }
    return normalizePayslipDeductions(keys);
}

void savePayslipDeductions(SettingsStore* settings, std::string_view orgId,
                           const std::vector<std::string>& keys) {
    if (!settings || orgId.empty())
        return;
    Json doc = Json::object();
    doc["deductions"] = normalizePayslipDeductions(keys);
    try {
        settings->write(std::string(settingskeys::kPayslipPrefix) + std::string(orgId), doc.dump());
    } catch (const SettingsError&) {
    }
}

} // namespace qv
