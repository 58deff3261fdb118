#include "persistence/backup.h"

#include "domain/employee_name.h"
#include "domain/json_text.h"
#include "domain/money.h"
#include "domain/text_util.h"
#include "host/private_files.h"
#include "persistence/record_text.h"
#include "persistence/workspace_repository.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace qv {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A backup nests seven deep at most (document, snapshots, snapshot, layout, cards, card, the
// card's data), plus whatever a card keeps in its data. Anything far deeper is no backup, and
// copying, printing or destroying such a tree recurses once per level: a file of a few hundred
// kilobytes would exhaust the storage thread's stack.
constexpr int kMaxBackupNesting = 32;
// Where the board layout sits in that count: inside the document, the list and a snapshot.
constexpr int kLayoutNesting = 3;

const std::string kNotABackup = "不是 Quorvane 备份格式";

// The members of an employee's "identity" object, in the order they are written.
struct IdentityKey {
    std::string_view name;
    std::string EmployeeIdentity::*field;
};
constexpr IdentityKey kIdentityKeys[] = {
    {"employeeNumber", &EmployeeIdentity::employeeNumber},
    {"documentType", &EmployeeIdentity::documentType},
    {"documentNumber", &EmployeeIdentity::documentNumber},
    {"nationality", &EmployeeIdentity::nationality},
    {"gender", &EmployeeIdentity::gender},
    {"birthDate", &EmployeeIdentity::birthDate},
    {"mobile", &EmployeeIdentity::mobile},
    {"employmentType", &EmployeeIdentity::employmentType},
};

// A payee or payment amount in a backup: whole fen, as in the database.
constexpr std::string_view kPaymentAmountKeys[] = {"incomeFen", "freeIncomeFen", "donationFen",
                                                   "taxReductionFen"};
constexpr Fen PayeePayment::*kPaymentAmountFields[] = {
    &PayeePayment::income, &PayeePayment::freeIncome, &PayeePayment::donation,
    &PayeePayment::taxReduction};

// Counts the open lists and objects outside texts, without building anything. Unbalanced
// brackets are the JSON reader's to report; only the depth is judged here.
bool nestingWithin(std::string_view text, int limit) {
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\')
                    ++i;
            }
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

std::string snapshotLabel(std::size_t index) {
    return "快照 #" + std::to_string(index);
}

[[noreturn]] void refuse(const std::string& message) {
    throw BackupFormatError(message);
}

// Backups were first written by a JavaScript program, and the checks keep its notion of an
// "object": a JSON object or an array, never null.
bool isObjectLike(const Json* value) {
    return value != nullptr && (value->is_object() || value->is_array());
}

// Member access with the same reach: an array answers to its canonical index texts.
const Json* memberOf(const Json* value, const std::string& key) {
    if (value == nullptr)
        return nullptr;
    if (value->is_object()) {
        auto found = value->find(key);
        return found != value->end() ? &*found : nullptr;
    }
    if (value->is_array() && !key.empty() && key.size() <= 9 &&
        key.find_first_not_of("0123456789") == std::string::npos &&
        (key.size() == 1 || key[0] != '0')) {
        const std::size_t index = std::stoul(key);
        return index < value->size() ? &(*value)[index] : nullptr;
    }
    return nullptr;
}

// A value as the text a JavaScript template would make of it, for the version message.
std::string scriptText(const Json* value) {
    if (value == nullptr)
        return "undefined";
    switch (value->type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::string:
        return value->get<std::string>();
    case Json::value_t::boolean:
        return value->get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
        return std::to_string(value->get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return std::to_string(value->get<std::uint64_t>());
    case Json::value_t::number_float:
        return shortestNumber(value->get<double>());
    case Json::value_t::array: {
        std::string out;
        for (std::size_t i = 0; i < value->size(); ++i) {
            if (i > 0)
                out += ',';
            const Json& element = (*value)[i];
            if (!element.is_null())
                out += scriptText(&element);
        }
        return out;
    }
    default:
        return "[object Object]";
    }
}

// JavaScript truthiness, which decided the stored first-time flag of restored employees.
bool isTruthy(const Json* value) {
    if (value == nullptr)
        return false;
    switch (value->type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return false;
    case Json::value_t::boolean:
        return value->get<bool>();
    case Json::value_t::string:
        return !value->get_ref<const std::string&>().empty();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: {
        const double number = value->get<double>();
        return number != 0 && !std::isnan(number);
    }
    default:
        return true;
    }
}

std::string requiredText(const Json* value, std::size_t index, const std::string& what) {
    if (value == nullptr || !value->is_string())
        throw std::runtime_error("backup snapshot #" + std::to_string(index) + ": " + what +
                                 " is missing or not a text");
    return value->get<std::string>();
}

OptText optionalText(const Json* value) {
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

Json textOrNull(const OptText& text) {
    return text ? Json(*text) : Json(nullptr);
}

std::optional<int> wholeYear(double year) {
    if (!std::isfinite(year) || year != std::floor(year) ||
        year < std::numeric_limits<int>::min() || year > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(year);
}

[[noreturn]] void refuseYear(std::size_t index) {
    throw std::runtime_error("backup snapshot #" + std::to_string(index) +
                             ": workspace.year is not a whole number");
}

// The layout is stored as given: its nodes when it has a list of them, its viewport when
// it has one. Everything else about it is the board's business when it is next read.
BoardLayout layoutFromBackupJson(const Json* layout) {
    BoardLayout out;
    if (const Json* nodes = memberOf(layout, "nodes"); nodes != nullptr && nodes->is_array()) {
        out.nodes.reserve(nodes->size());
        for (const Json& node : *nodes)
            out.nodes.push_back(boardNodeFromJson(node));
    }
    if (const Json* viewport = memberOf(layout, "viewport"))
        out.viewport = boardViewportFromJson(*viewport);
    return out;
}

// ---- payees and payments ----------------------------------------------------------------

// Written only for a year that has any, after the board layout: a backup of a year without
// them is the same file as before they existed, and an older program passes the two keys
// over (its exact reading declines the layout, its general reading ignores unknown keys).
bool hasPayeeSections(const WorkspaceSnapshot& s) {
    return !s.payees.empty() || !s.payments.empty();
}

Json identityToJson(const EmployeeIdentity& identity) {
    Json out = Json::object();
    for (const IdentityKey& key : kIdentityKeys)
        out[std::string(key.name)] = identity.*key.field;
    return out;
}

Json payeesToBackupJson(const std::vector<Payee>& payees) {
    Json out = Json::array();
    for (const Payee& p : payees) {
        Json entry = Json::object();
        entry["id"] = p.id;
        entry["name"] = p.name;
        if (!isDefaultIdentity(p.identity))
            entry["identity"] = identityToJson(p.identity);
        if (p.intern)
            entry["intern"] = true;
        if (p.internStart)
            entry["internStart"] = *p.internStart;
        if (p.internEnd)
            entry["internEnd"] = *p.internEnd;
        out.push_back(std::move(entry));
    }
    return out;
}

Json paymentsToBackupJson(const std::vector<PayeePayment>& payments) {
    Json out = Json::array();
    for (const PayeePayment& p : payments) {
        Json entry = Json::object();
        entry["id"] = p.id;
        entry["payeeId"] = p.payeeId;
        entry["date"] = p.date;
        entry["category"] = std::string(nonWageCategoryKey(p.category));
        entry["project"] = p.project;
        for (std::size_t i = 0; i < std::size(kPaymentAmountKeys); ++i)
            entry[std::string(kPaymentAmountKeys[i])] = p.*kPaymentAmountFields[i];
        entry["note"] = p.note;
        out.push_back(std::move(entry));
    }
    return out;
}

// A whole number of fen a field may hold; anything else is no amount.
bool isFenAmount(const Json* value) {
    if (value == nullptr || !value->is_number())
        return false;
    if (value->is_number_unsigned())
        return value->get<std::uint64_t>() <= static_cast<std::uint64_t>(kAmountCeilingFen);
    if (value->is_number_integer()) {
        const std::int64_t fen = value->get<std::int64_t>();
        return fen >= 0 && fen <= kAmountCeilingFen;
    }
    const double fen = value->get<double>();
    return std::isfinite(fen) && fen == std::floor(fen) && fen >= 0 &&
           fen <= static_cast<double>(kAmountCeilingFen);
}

Fen fenOf(const Json* value) {
    if (!isFenAmount(value))
        return 0;
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    return static_cast<Fen>(value->get<double>());
}

bool isNonEmptyText(const Json* value) {
    return value != nullptr && value->is_string() && !value->get_ref<const std::string&>().empty();
}

// The checks of the two optional sections of one snapshot: absent is none; present, they
// must be lists of entries the database can hold, each payment naming a payee of the list.
void validatePayeeSections(const Json* s, const std::string& label) {
    std::set<std::string> payeeIds;
    if (const Json* payees = memberOf(s, "payees")) {
        if (!payees->is_array())
            refuse(label + " 收款人列表无效");
        for (const Json& payee : *payees) {
            const Json* id = memberOf(&payee, "id");
            const Json* name = memberOf(&payee, "name");
            if (!payee.is_object() || !isNonEmptyText(id) || name == nullptr ||
                !name->is_string() || !payeeIds.insert(id->get<std::string>()).second)
                refuse(label + " 收款人档案无效");
        }
    }
    if (const Json* payments = memberOf(s, "payments")) {
        if (!payments->is_array())
            refuse(label + " 支付列表无效");
        std::set<std::string> paymentIds;
        for (const Json& payment : *payments) {
            const Json* id = memberOf(&payment, "id");
            if (!payment.is_object() || !isNonEmptyText(id) ||
                !paymentIds.insert(id->get<std::string>()).second)
                refuse(label + " 支付记录无效");
            const std::string& key = id->get_ref<const std::string&>();
            const Json* payee = memberOf(&payment, "payeeId");
            const Json* date = memberOf(&payment, "date");
            const Json* category = memberOf(&payment, "category");
            bool sound = isNonEmptyText(payee) &&
                         payeeIds.contains(payee->get_ref<const std::string&>()) &&
                         date != nullptr && date->is_string() && category != nullptr &&
                         category->is_string() &&
                         nonWageCategoryFromKey(category->get_ref<const std::string&>());
            for (std::string_view amount : kPaymentAmountKeys) {
                const Json* value = memberOf(&payment, std::string(amount));
                sound = sound && (value == nullptr || isFenAmount(value));
            }
            if (!sound)
                refuse(label + " 支付记录 " + key + " 无效");
        }
    }
}

// After the checks: the two sections read into the snapshot (other members are passed over).
void readPayeeSections(const Json* s, WorkspaceSnapshot& snapshot) {
    if (const Json* payees = memberOf(s, "payees"); payees != nullptr && payees->is_array()) {
        for (const Json& entry : *payees) {
            Payee p;
            p.id = optionalText(memberOf(&entry, "id")).value_or(std::string());
            p.workspaceId = snapshot.workspace.id;
            p.name = optionalText(memberOf(&entry, "name")).value_or(std::string());
            if (const Json* identity = memberOf(&entry, "identity");
                identity != nullptr && identity->is_object()) {
                for (const IdentityKey& key : kIdentityKeys) {
                    if (OptText text = optionalText(memberOf(identity, std::string(key.name))))
                        p.identity.*key.field = std::move(*text);
                }
            }
            p.intern = isTruthy(memberOf(&entry, "intern"));
            p.internStart = optionalText(memberOf(&entry, "internStart"));
            p.internEnd = optionalText(memberOf(&entry, "internEnd"));
            snapshot.payees.push_back(std::move(p));
        }
    }
    if (const Json* payments = memberOf(s, "payments");
        payments != nullptr && payments->is_array()) {
        for (const Json& entry : *payments) {
            PayeePayment p;
            p.id = optionalText(memberOf(&entry, "id")).value_or(std::string());
            p.payeeId = optionalText(memberOf(&entry, "payeeId")).value_or(std::string());
            p.date = optionalText(memberOf(&entry, "date")).value_or(std::string());
            p.category =
                nonWageCategoryFromKey(optionalText(memberOf(&entry, "category")).value_or(""))
                    .value_or(NonWageCategory::Labour);
            p.project = optionalText(memberOf(&entry, "project")).value_or(std::string());
            for (std::size_t i = 0; i < std::size(kPaymentAmountKeys); ++i)
                p.*kPaymentAmountFields[i] =
                    fenOf(memberOf(&entry, std::string(kPaymentAmountKeys[i])));
            p.note = optionalText(memberOf(&entry, "note")).value_or(std::string());
            snapshot.payments.push_back(std::move(p));
        }
    }
}

// ---- writing ----------------------------------------------------------------------------

void appendText(std::string& out, const std::string& text) {
    out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void appendOptionalText(std::string& out, const OptText& text) {
    if (text)
        appendText(out, *text);
    else
        out += "null";
}

// The same text as dumpJson(snapshotToBackupJson(s)), written straight from the records:
// several large workspaces would otherwise exist once more as a JSON tree.
void appendSnapshotText(std::string& out, const WorkspaceSnapshot& s) {
    out += "{\"organization\":{\"id\":";
    appendText(out, s.organization.id);
    out += ",\"name\":";
    appendText(out, s.organization.name);
    out += ",\"createdAt\":";
    appendText(out, s.organization.createdAt);
    out += "},\"workspace\":{\"id\":";
    appendText(out, s.workspace.id);
    out += ",\"orgId\":";
    appendText(out, s.workspace.orgId);
    out += ",\"year\":" + std::to_string(s.workspace.year) + "},\"employees\":[";
    for (std::size_t i = 0; i < s.employees.size(); ++i) {
        const Employee& e = s.employees[i];
        out += i > 0 ? ",{\"id\":" : "{\"id\":";
        appendText(out, e.id);
        out += ",\"workspaceId\":";
        appendText(out, e.workspaceId);
        out += ",\"name\":";
        appendText(out, e.name);
        out += ",\"hireDate\":";
        appendOptionalText(out, e.hireDate);
        out += ",\"leaveDate\":";
        appendOptionalText(out, e.leaveDate);
        out += e.isFirstTime ? ",\"isFirstTime\":true" : ",\"isFirstTime\":false";
        if (e.rule60k)
            out += ",\"rule60k\":true";
        if (!isDefaultIdentity(e.identity)) {
            const char* separator = ",\"identity\":{";
            for (const IdentityKey& key : kIdentityKeys) {
                out += separator;
                out += '"';
                out += key.name;
                out += "\":";
                appendText(out, e.identity.*key.field);
                separator = ",";
            }
            out += '}';
        }
        out += '}';
    }

    // Same key order as snapshotToBackupJson: the roster first, then any other entries.
    std::set<std::string> written;
    bool first = true;
    out += "],\"monthlyRecords\":{";
    auto appendYear = [&](const std::string& id) {
        const auto year = s.monthlyRecords.find(id);
        if (year == s.monthlyRecords.end() || !written.insert(id).second)
            return;
        out += first ? "" : ",";
        first = false;
        appendText(out, id);
        out += ":[";
        for (std::size_t m = 0; m < year->second.size(); ++m) {
            if (m > 0)
                out += ',';
            appendMonthlyRecordText(out, year->second[m]);
        }
        out += ']';
    };
    for (const Employee& e : s.employees)
        appendYear(e.id);
    for (const auto& entry : s.monthlyRecords)
        appendYear(entry.first);

    written.clear();
    first = true;
    out += "},\"bonusRecords\":{";
    auto appendBonus = [&](const std::string& id) {
        const auto bonus = s.bonusRecords.find(id);
        if (bonus == s.bonusRecords.end() || !written.insert(id).second)
            return;
        out += first ? "" : ",";
        first = false;
        appendText(out, id);
        out += ':';
        out += dumpJson(jsonNumber(bonus->second));
    };
    for (const Employee& e : s.employees)
        appendBonus(e.id);
    for (const auto& entry : s.monthlyRecords)
        appendBonus(entry.first);
    for (const auto& entry : s.bonusRecords)
        appendBonus(entry.first);
    out += "},\"boardLayout\":";
    out += writeLayoutText(s.boardLayout);
    if (hasPayeeSections(s)) {
        out += ",\"payees\":";
        out += dumpJson(payeesToBackupJson(s.payees));
        out += ",\"payments\":";
        out += dumpJson(paymentsToBackupJson(s.payments));
    }
    out += '}';
}

// ---- ids across the whole file -----------------------------------------------------------

// Employee and workspace rows are keyed by id across the whole database, not per year. The
// same employee id in two snapshots would make the second year's write land on the first
// year's person; the same workspace id would take over the first year and drop its roster.
// Either way the restore would quietly mix or lose years, so such a file is refused.
class UniqueIds {
public:
    // The refusal for the first id of `snapshot` already seen in an earlier snapshot. The
    // snapshot has passed validateBackupSnapshot, so its ids are texts and unique within it.
    std::optional<std::string> repeatedIn(const Json& snapshot) {
        const std::string& workspace =
            memberOf(memberOf(&snapshot, "workspace"), "id")->get_ref<const std::string&>();
        if (!m_workspaces.insert(workspace).second)
            return "工作区 ID 重复：" + workspace;
        for (const Json& employee : *memberOf(&snapshot, "employees")) {
            const std::string& id = memberOf(&employee, "id")->get_ref<const std::string&>();
            if (!m_employees.insert(id).second)
                return "员工 ID 重复：" + id;
        }
        // Payees and payments are keyed across the database too.
        if (const Json* payees = memberOf(&snapshot, "payees")) {
            for (const Json& payee : *payees) {
                const std::string& id = memberOf(&payee, "id")->get_ref<const std::string&>();
                if (!m_payees.insert(id).second)
                    return "收款人 ID 重复：" + id;
            }
        }
        if (const Json* payments = memberOf(&snapshot, "payments")) {
            for (const Json& payment : *payments) {
                const std::string& id = memberOf(&payment, "id")->get_ref<const std::string&>();
                if (!m_payments.insert(id).second)
                    return "支付 ID 重复：" + id;
            }
        }
        return std::nullopt;
    }

    bool repeatedIn(const WorkspaceSnapshot& snapshot) {
        if (!m_workspaces.insert(snapshot.workspace.id).second)
            return true;
        return std::any_of(
                   snapshot.employees.begin(), snapshot.employees.end(),
                   [this](const Employee& e) { return !m_employees.insert(e.id).second; }) ||
               std::any_of(snapshot.payees.begin(), snapshot.payees.end(),
                           [this](const Payee& p) { return !m_payees.insert(p.id).second; }) ||
               std::any_of(
                   snapshot.payments.begin(), snapshot.payments.end(),
                   [this](const PayeePayment& p) { return !m_payments.insert(p.id).second; });
    }

private:
    std::set<std::string> m_workspaces;
    std::set<std::string> m_employees;
    std::set<std::string> m_payees;
    std::set<std::string> m_payments;
};

// ---- the exact road ---------------------------------------------------------------------

// Reads only the layout encodeBackup writes. Every method answers false at the first
// deviation; the caller then leaves the file to the general road.
class ExactReader {
public:
    explicit ExactReader(std::string_view text)
        : m_p(text.data()), m_end(text.data() + text.size()) {}

    bool atEnd() const { return m_p == m_end; }

    bool literal(std::string_view expected) {
        if (static_cast<std::size_t>(m_end - m_p) < expected.size() ||
            std::string_view(m_p, expected.size()) != expected)
            return false;
        m_p += expected.size();
        return true;
    }

    bool peek(char c) const { return m_p < m_end && *m_p == c; }

    bool text(std::string& out) {
        if (!peek('"'))
            return false;
        const char* start = m_p + 1;
        const char* q = start;
        bool escaped = false;
        while (q < m_end && *q != '"') {
            const auto c = static_cast<unsigned char>(*q);
            if (c < 0x20)
                return false;
            if (c == '\\') {
                escaped = true;
                if (++q >= m_end)
                    return false;
            }
            ++q;
        }
        if (q >= m_end)
            return false;
        if (escaped) {
            // Escapes are rare (quotes or control characters in a name); the JSON reader
            // decodes them.
            Json decoded = Json::parse(m_p, q + 1, nullptr, false);
            if (!decoded.is_string())
                return false;
            out = decoded.get<std::string>();
        } else {
            out.assign(start, q);
        }
        m_p = q + 1;
        return true;
    }

    bool textOrNull(OptText& out) {
        if (literal("null")) {
            out.reset();
            return true;
        }
        std::string value;
        if (!text(value))
            return false;
        out = std::move(value);
        return true;
    }

    bool number(double& out) { return readJsonNumberAt(m_p, m_end, out); }

    bool truthValue(bool& out) {
        if (literal("true")) {
            out = true;
            return true;
        }
        if (literal("false")) {
            out = false;
            return true;
        }
        return false;
    }

    bool record(MonthlyRecord& out) { return readCanonicalMonthlyRecordAt(m_p, m_end, out); }

    // The span of one JSON value (object or array) for the JSON reader to take apart, at
    // most `maxDepth` levels deep.
    bool compositeSpan(std::string_view& out, int maxDepth) {
        if (!peek('{') && !peek('['))
            return false;
        const char* start = m_p;
        int depth = 0;
        for (const char* q = m_p; q < m_end; ++q) {
            const char c = *q;
            if (c == '"') {
                for (++q; q < m_end && *q != '"'; ++q) {
                    if (*q == '\\')
                        ++q;
                }
                if (q >= m_end)
                    return false;
            } else if (c == '{' || c == '[') {
                if (++depth > maxDepth)
                    return false;
            } else if (c == '}' || c == ']') {
                if (--depth == 0) {
                    m_p = q + 1;
                    out = std::string_view(start, static_cast<std::size_t>(m_p - start));
                    return true;
                }
            }
        }
        return false;
    }

private:
    const char* m_p;
    const char* m_end;
};

// The identity as appendSnapshotText writes it: every key, in order, each a text.
bool readExactIdentity(ExactReader& in, EmployeeIdentity& identity) {
    bool first = true;
    for (const IdentityKey& key : kIdentityKeys) {
        const std::string member = (first ? "\"" : ",\"") + std::string(key.name) + "\":";
        first = false;
        if (!in.literal(member) || !in.text(identity.*key.field))
            return false;
    }
    return in.literal("}");
}

bool readExactSnapshot(ExactReader& in, WorkspaceSnapshot& s) {
    double year = 0;
    if (!in.literal("{\"organization\":{\"id\":") || !in.text(s.organization.id) ||
        !in.literal(",\"name\":") || !in.text(s.organization.name) ||
        !in.literal(",\"createdAt\":") || !in.text(s.organization.createdAt) ||
        !in.literal("},\"workspace\":{\"id\":") || !in.text(s.workspace.id) ||
        !in.literal(",\"orgId\":") || !in.text(s.workspace.orgId) || !in.literal(",\"year\":") ||
        !in.number(year) || !in.literal("},\"employees\":["))
        return false;
    const std::optional<int> whole = wholeYear(year);
    if (!whole)
        return false;
    s.workspace.year = *whole;

    std::set<std::string> ids;
    if (!in.literal("]")) {
        do {
            Employee e;
            if (!in.literal("{\"id\":") || !in.text(e.id) || !in.literal(",\"workspaceId\":") ||
                !in.text(e.workspaceId) || !in.literal(",\"name\":") || !in.text(e.name) ||
                !in.literal(",\"hireDate\":") || !in.textOrNull(e.hireDate) ||
                !in.literal(",\"leaveDate\":") || !in.textOrNull(e.leaveDate) ||
                !in.literal(",\"isFirstTime\":") || !in.truthValue(e.isFirstTime) ||
                (in.literal(",\"rule60k\":") && (!in.truthValue(e.rule60k) || !e.rule60k)) ||
                (in.literal(",\"identity\":{") && !readExactIdentity(in, e.identity)) ||
                !in.literal("}"))
                return false;
            if (e.id.empty() || e.workspaceId != s.workspace.id || !ids.insert(e.id).second)
                return false;
            s.employees.push_back(std::move(e));
        } while (in.literal(","));
        if (!in.literal("]"))
            return false;
    }

    // Entries under other ids are allowed and ignored, as the checks ignore them; a
    // repeated key would make "the last one wins" matter, which is the general road's job.
    std::map<std::string, YearRecords> years;
    if (!in.literal(",\"monthlyRecords\":{"))
        return false;
    if (!in.literal("}")) {
        do {
            std::string id;
            YearRecords year12;
            if (!in.text(id) || !in.literal(":["))
                return false;
            if (!in.literal("]")) {
                do {
                    MonthlyRecord r;
                    if (!in.record(r))
                        return false;
                    year12.push_back(r);
                } while (in.literal(","));
                if (!in.literal("]"))
                    return false;
            }
            if (!years.emplace(std::move(id), std::move(year12)).second)
                return false;
        } while (in.literal(","));
        if (!in.literal("}"))
            return false;
    }

    std::map<std::string, double> bonuses;
    if (!in.literal(",\"bonusRecords\":{"))
        return false;
    if (!in.literal("}")) {
        do {
            std::string id;
            double amount = 0;
            if (!in.text(id) || !in.literal(":") || !in.number(amount))
                return false;
            if (!bonuses.emplace(std::move(id), amount).second)
                return false;
        } while (in.literal(","));
        if (!in.literal("}"))
            return false;
    }

    std::string_view layoutText;
    if (!in.literal(",\"boardLayout\":") ||
        !in.compositeSpan(layoutText, kMaxBackupNesting - kLayoutNesting))
        return false;
    // The optional sections, both or neither, as appendSnapshotText writes them; they are
    // small, so the JSON reader and the general checks take them apart.
    std::string_view payeesText, paymentsText;
    if (in.literal(",\"payees\":") &&
        (!in.compositeSpan(payeesText, 3) || !in.literal(",\"payments\":") ||
         !in.compositeSpan(paymentsText, 2)))
        return false;
    if (!in.literal("}"))
        return false;
    const Json layout = Json::parse(layoutText.begin(), layoutText.end(), nullptr, false);
    if (!isObjectLike(&layout))
        return false;
    s.boardLayout = layoutFromBackupJson(&layout);
    if (!payeesText.empty()) {
        Json sections = Json::object();
        sections["payees"] = Json::parse(payeesText.begin(), payeesText.end(), nullptr, false);
        sections["payments"] =
            Json::parse(paymentsText.begin(), paymentsText.end(), nullptr, false);
        try {
            validatePayeeSections(&sections, {});
        } catch (const BackupFormatError&) {
            return false; // the general road words the refusal
        }
        readPayeeSections(&sections, s);
    }

    for (const Employee& e : s.employees) {
        auto entry = years.find(e.id);
        auto bonus = bonuses.find(e.id);
        if (entry == years.end() ||
            entry->second.size() != static_cast<std::size_t>(kMonthsPerYear) ||
            bonus == bonuses.end())
            return false;
        s.monthlyRecords[e.id] = std::move(entry->second);
        s.bonusRecords[e.id] = bonus->second;
    }
    return true;
}

} // namespace

// ---- export -----------------------------------------------------------------------------

Json snapshotToBackupJson(const WorkspaceSnapshot& snapshot) {
    Json out = Json::object();
    out["organization"] = Json{{"id", snapshot.organization.id},
                               {"name", snapshot.organization.name},
                               {"createdAt", snapshot.organization.createdAt}};
    out["workspace"] = Json{{"id", snapshot.workspace.id},
                            {"orgId", snapshot.workspace.orgId},
                            {"year", snapshot.workspace.year}};

    Json employees = Json::array();
    for (const Employee& e : snapshot.employees) {
        Json entry = Json::object();
        entry["id"] = e.id;
        entry["workspaceId"] = e.workspaceId;
        entry["name"] = e.name;
        entry["hireDate"] = textOrNull(e.hireDate);
        entry["leaveDate"] = textOrNull(e.leaveDate);
        entry["isFirstTime"] = e.isFirstTime;
        // Only when set: a backup without the flag is the same file as before it existed,
        // and readers that do not know it skip the key.
        if (e.rule60k)
            entry["rule60k"] = true;
        // Likewise: only what was entered, and an older program passes the key over.
        if (!isDefaultIdentity(e.identity)) {
            Json identity = Json::object();
            for (const IdentityKey& key : kIdentityKeys)
                identity[std::string(key.name)] = e.identity.*key.field;
            entry["identity"] = std::move(identity);
        }
        employees.push_back(std::move(entry));
    }
    out["employees"] = std::move(employees);

    // Keyed in roster order, as the roster is what a reader walks.
    Json monthly = Json::object();
    Json bonuses = Json::object();
    auto addEmployeeEntries = [&](const std::string& id) {
        if (monthly.contains(id))
            return;
        if (auto year = snapshot.monthlyRecords.find(id); year != snapshot.monthlyRecords.end()) {
            Json months = Json::array();
            for (const MonthlyRecord& r : year->second)
                months.push_back(monthlyRecordToJson(r));
            monthly[id] = std::move(months);
        }
        if (auto bonus = snapshot.bonusRecords.find(id); bonus != snapshot.bonusRecords.end())
            bonuses[id] = jsonNumber(bonus->second);
    };
    for (const Employee& e : snapshot.employees)
        addEmployeeEntries(e.id);
    for (const auto& entry : snapshot.monthlyRecords)
        addEmployeeEntries(entry.first);
    for (const auto& entry : snapshot.bonusRecords) {
        if (!bonuses.contains(entry.first))
            bonuses[entry.first] = jsonNumber(entry.second);
    }
    out["monthlyRecords"] = std::move(monthly);
    out["bonusRecords"] = std::move(bonuses);
    out["boardLayout"] = layoutToJson(snapshot.boardLayout);
    if (hasPayeeSections(snapshot)) {
        out["payees"] = payeesToBackupJson(snapshot.payees);
        out["payments"] = paymentsToBackupJson(snapshot.payments);
    }
    return out;
}

BackupFile buildBackup(WorkspaceRepository& repository) {
    BackupFile backup;
    backup.exportedAt = currentIsoTimestamp();
    for (const WorkspaceSummary& summary : repository.listWorkspaces()) {
        if (auto snapshot = repository.loadWorkspace(summary.id))
            backup.snapshots.push_back(std::move(*snapshot));
    }
    return backup;
}

QByteArray encodeBackup(const BackupFile& backup) {
    // Written into one buffer sized up front: a backup of several large workspaces runs to
    // tens of megabytes, and growing or copying it again costs more than writing it.
    std::size_t estimate = 256;
    for (const WorkspaceSnapshot& s : backup.snapshots)
        estimate += 1024 + s.employees.size() * 256 + s.monthlyRecords.size() * 12 * 520;
    QByteArray out;
    out.reserve(static_cast<qsizetype>(estimate));
    auto append = [&out](const std::string& piece) {
        out.append(piece.data(), static_cast<qsizetype>(piece.size()));
    };
    append("{\"format\":" + dumpJson(Json(backup.format)) +
           ",\"version\":" + std::to_string(backup.version) +
           ",\"exportedAt\":" + dumpJson(Json(backup.exportedAt)) + ",\"snapshots\":[");
    std::string piece;
    for (std::size_t i = 0; i < backup.snapshots.size(); ++i) {
        piece.clear();
        if (i > 0)
            piece += ',';
        appendSnapshotText(piece, backup.snapshots[i]);
        append(piece);
    }
    append("]}");
    return out;
}

QByteArray exportBackupBytes(WorkspaceRepository& repository) {
    return encodeBackup(buildBackup(repository));
}

// ---- checks -----------------------------------------------------------------------------

void validateBackupSnapshot(const Json& snapshot, std::size_t index) {
    const std::string label = snapshotLabel(index);
    const Json* s = &snapshot;
    if (!isObjectLike(s))
        refuse(label + " 无效");
    if (!isObjectLike(memberOf(s, "organization")))
        refuse(label + " 缺少 organization");
    const Json* workspace = memberOf(s, "workspace");
    if (!isObjectLike(workspace))
        refuse(label + " 缺少 workspace");
    const Json* workspaceId = memberOf(workspace, "id");
    const Json* year = memberOf(workspace, "year");
    if (workspaceId == nullptr || !workspaceId->is_string() || year == nullptr ||
        !year->is_number())
        refuse(label + " workspace 字段不完整");
    const Json* employees = memberOf(s, "employees");
    if (employees == nullptr || !employees->is_array())
        refuse(label + " 缺少 employees");
    const Json* monthly = memberOf(s, "monthlyRecords");
    if (!isObjectLike(monthly))
        refuse(label + " 缺少 monthlyRecords");
    const Json* bonuses = memberOf(s, "bonusRecords");
    if (!isObjectLike(bonuses))
        refuse(label + " 缺少 bonusRecords");
    if (!isObjectLike(memberOf(s, "boardLayout")))
        refuse(label + " 缺少 boardLayout");
    validatePayeeSections(s, label);

    const std::string& expectedWorkspace = workspaceId->get_ref<const std::string&>();
    std::set<std::string> seen;
    for (const Json& employee : *employees) {
        if (!isObjectLike(&employee))
            refuse(label + " 员工档案无效");
        const Json* id = memberOf(&employee, "id");
        const Json* owner = memberOf(&employee, "workspaceId");
        if (id == nullptr || !id->is_string() || id->get_ref<const std::string&>().empty() ||
            owner == nullptr || !owner->is_string() ||
            owner->get_ref<const std::string&>() != expectedWorkspace ||
            !seen.insert(id->get<std::string>()).second)
            refuse(label + " 员工编号或工作区不匹配");
        const std::string& key = id->get_ref<const std::string&>();

        const Json* months = memberOf(monthly, key);
        bool complete = months != nullptr && months->is_array() && months->size() == 12;
        if (complete) {
            for (const Json& month : *months) {
                const Json* salary = isObjectLike(&month) ? memberOf(&month, "salary") : nullptr;
                if (salary == nullptr || !salary->is_number() ||
                    !std::isfinite(salary->get<double>())) {
                    complete = false;
                    break;
                }
            }
        }
        if (!complete)
            refuse(label + " 员工 " + key + " 的十二个月工资记录不完整");

        const Json* bonus = memberOf(bonuses, key);
        if (bonus == nullptr || !bonus->is_number() || !std::isfinite(bonus->get<double>()))
            refuse(label + " 员工 " + key + " 的奖金记录无效");
    }
}

namespace backup_detail {

std::optional<BackupFile> parseExactExport(std::string_view text) {
    ExactReader in(text);
    BackupFile backup;
    if (!in.literal("{\"format\":\"quorvane-backup\",\"version\":1,\"exportedAt\":") ||
        !in.text(backup.exportedAt) || !in.literal(",\"snapshots\":["))
        return std::nullopt;
    UniqueIds ids;
    if (!in.literal("]")) {
        do {
            WorkspaceSnapshot snapshot;
            if (!readExactSnapshot(in, snapshot) || ids.repeatedIn(snapshot))
                return std::nullopt;
            backup.snapshots.push_back(std::move(snapshot));
        } while (in.literal(","));
        if (!in.literal("]"))
            return std::nullopt;
    }
    if (!in.literal("}") || !in.atEnd())
        return std::nullopt;
    return backup;
}

BackupFile parseGeneral(std::string_view text) {
    // Only one mark is a byte-order mark; a second one is a character JSON does not allow,
    // although the JSON reader would quietly skip it.
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom)
        refuse("备份文件不是有效的 JSON");
    if (!nestingWithin(text, kMaxBackupNesting))
        refuse(kNotABackup);
    Json root = Json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded())
        refuse("备份文件不是有效的 JSON");
    if (!isObjectLike(&root))
        refuse("备份根对象无效");
    const Json* format = memberOf(&root, "format");
    if (format == nullptr || !format->is_string() ||
        format->get_ref<const std::string&>() != kBackupFormat)
        refuse(kNotABackup);
    const Json* version = memberOf(&root, "version");
    if (version == nullptr || !version->is_number() || version->get<double>() != 1.0)
        refuse("不支持的备份版本：" + scriptText(version));
    const Json* snapshots = memberOf(&root, "snapshots");
    if (snapshots == nullptr || !snapshots->is_array())
        refuse("备份缺少 snapshots 数组");
    UniqueIds ids;
    for (std::size_t i = 0; i < snapshots->size(); ++i) {
        validateBackupSnapshot((*snapshots)[i], i);
        if (std::optional<std::string> repeated = ids.repeatedIn((*snapshots)[i]))
            refuse(*repeated);
    }

    BackupFile backup;
    const Json* exportedAt = memberOf(&root, "exportedAt");
    backup.exportedAt = exportedAt != nullptr && exportedAt->is_string()
                            ? exportedAt->get<std::string>()
                            : currentIsoTimestamp();
    backup.snapshots.reserve(snapshots->size());
    for (std::size_t i = 0; i < snapshots->size(); ++i)
        backup.snapshots.push_back(snapshotFromBackupJson((*snapshots)[i], i));
    return backup;
}

} // namespace backup_detail

BackupFile parseBackup(const QByteArray& bytes) {
    if (bytes.size() < 8)
        refuse("备份文件为空或过短");
    std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom)
        text.remove_prefix(kUtf8Bom.size());
    if (!isValidUtf8(text))
        refuse("备份文件不是有效的 UTF-8 文本");
    // What this program exported reads without a JSON tree; everything else, and every
    // refusal, goes through the general road.
    if (std::optional<BackupFile> exact = backup_detail::parseExactExport(text))
        return std::move(*exact);
    return backup_detail::parseGeneral(text);
}

// ---- restore ----------------------------------------------------------------------------

WorkspaceSnapshot snapshotFromBackupJson(const Json& json, std::size_t index) {
    const Json* s = &json;
    const Json* organization = memberOf(s, "organization");
    const Json* workspace = memberOf(s, "workspace");

    WorkspaceSnapshot snapshot;
    snapshot.organization.id = requiredText(memberOf(organization, "id"), index, "organization.id");
    snapshot.organization.name =
        requiredText(memberOf(organization, "name"), index, "organization.name");
    snapshot.organization.createdAt =
        requiredText(memberOf(organization, "createdAt"), index, "organization.createdAt");

    snapshot.workspace.id = requiredText(memberOf(workspace, "id"), index, "workspace.id");
    snapshot.workspace.orgId = requiredText(memberOf(workspace, "orgId"), index, "workspace.orgId");
    const Json* year = memberOf(workspace, "year");
    const std::optional<int> whole =
        wholeYear(year != nullptr && year->is_number() ? year->get<double>() : std::nan(""));
    if (!whole)
        refuseYear(index);
    snapshot.workspace.year = *whole;

    const Json* monthly = memberOf(s, "monthlyRecords");
    const Json* bonuses = memberOf(s, "bonusRecords");
    if (const Json* employees = memberOf(s, "employees");
        employees != nullptr && employees->is_array()) {
        for (const Json& entry : *employees) {
            Employee e;
            e.id = requiredText(memberOf(&entry, "id"), index, "employee id");
            e.workspaceId =
                requiredText(memberOf(&entry, "workspaceId"), index, "employee workspaceId");
            e.name = requiredText(memberOf(&entry, "name"), index, "name of employee " + e.id);
            e.hireDate = optionalText(memberOf(&entry, "hireDate"));
            e.leaveDate = optionalText(memberOf(&entry, "leaveDate"));
            e.isFirstTime = isTruthy(memberOf(&entry, "isFirstTime"));
            e.rule60k = isTruthy(memberOf(&entry, "rule60k")); // absent: off
            // Absent, or a member that is no text: the identity's default stands.
            if (const Json* identity = memberOf(&entry, "identity");
                identity != nullptr && identity->is_object()) {
                for (const IdentityKey& key : kIdentityKeys) {
                    if (OptText text = optionalText(memberOf(identity, std::string(key.name))))
                        e.identity.*key.field = std::move(*text);
                }
            }

            YearRecords year12;
            if (const Json* months = memberOf(monthly, e.id);
                months != nullptr && months->is_array()) {
                for (const Json& month : *months)
                    year12.push_back(normalizeMonthlyRecord(month));
            }
            if (year12.size() != static_cast<std::size_t>(kMonthsPerYear))
                year12 = emptyYear();
            snapshot.monthlyRecords[e.id] = std::move(year12);

            const Json* bonus = memberOf(bonuses, e.id);
            snapshot.bonusRecords[e.id] =
                bonus != nullptr && bonus->is_number() ? bonus->get<double>() : 0.0;
            snapshot.employees.push_back(std::move(e));
        }
    }
    snapshot.boardLayout = layoutFromBackupJson(memberOf(s, "boardLayout"));
    readPayeeSections(s, snapshot);
    return snapshot;
}

void applyBackup(WorkspaceRepository& repository, const BackupFile& backup) {
    repository.replaceAllSnapshots(backup.snapshots);
}

std::string keepCopyBeforeRestore(WorkspaceRepository& repository) {
    SqlClient& client = repository.client();
    const std::string database = client.databaseFilePath();
    if (database.empty())
        return {};
    const std::string copy = database + std::string(kBeforeRestoreSuffix);
    try {
        client.copyDatabaseTo(copy);
    } catch (const std::exception& error) {
        throw RestoreCopyError("无法在恢复前保留当前数据的副本，已取消恢复，当前数据未修改：" +
                               std::string(error.what()));
    }
    return copy;
}

std::size_t cleanBackupNames(BackupFile& backup) {
    std::size_t cleaned = 0;
    for (WorkspaceSnapshot& snapshot : backup.snapshots) {
        for (Employee& e : snapshot.employees) {
            CheckedName checked = checkEmployeeName(e.name);
            if (!checked.changed)
                continue;
            // Nobody is there to ask: the name is kept as far as it is one.
            e.name = checked.name.empty() ? std::string("新员工") : std::move(checked.name);
            ++cleaned;
        }
        for (Payee& p : snapshot.payees) {
            CheckedName checked = checkEmployeeName(p.name);
            if (!checked.changed && !p.name.empty())
                continue;
            p.name = checked.name.empty() ? std::string("新收款人") : std::move(checked.name);
            ++cleaned;
        }
    }
    return cleaned;
}

RestoreOutcome restoreBackupBytes(WorkspaceRepository& repository, const QByteArray& bytes) {
    RestoreOutcome outcome;
    outcome.backup = parseBackup(bytes);
    outcome.cleanedNames = cleanBackupNames(outcome.backup);
    // A restore replaces everything; the copy is the user's way back should the file turn
    // out to be the wrong one.
    outcome.copyBeforeRestorePath = keepCopyBeforeRestore(repository);
    applyBackup(repository, outcome.backup);
    return outcome;
}

std::string backupFileName(const QDateTime& localTime) {
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    const QString stamp = QStringLiteral("%1%2%3_%4%5")
                              .arg(date.year())
                              .arg(date.month(), 2, 10, QLatin1Char('0'))
                              .arg(date.day(), 2, 10, QLatin1Char('0'))
                              .arg(time.hour(), 2, 10, QLatin1Char('0'))
                              .arg(time.minute(), 2, 10, QLatin1Char('0'));
    return "Quorvane备份_" + stamp.toStdString() + ".quorvane-backup";
}

} // namespace qv
