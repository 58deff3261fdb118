#include "exchange/salary_column_mapping.h"

#include "domain/stored_value.h"

#include <algorithm>
#include <array>
#include <utility>

#include <nlohmann/json.hpp>

#include "domain/text_util.h"

namespace qv {

namespace {

// Names payroll sheets give to our fields, beside our own headers. Keys are the field keys
// of salaryCsvColumnKey; texts are compared after normalizeHeader.
struct Synonym {
    std::string_view key;
    std::string_view header;
};
constexpr std::array kSynonyms = {
    Synonym{"name", "员工姓名"},
    Synonym{"name", "职工姓名"},
    Synonym{"name", "姓名(必填)"},
    Synonym{"month", "所属月份"},
    Synonym{"month", "工资月份"},
    Synonym{"month", "发放月份"},
    Synonym{"month", "所属期"},
    Synonym{"salary", "应发工资"},
    Synonym{"salary", "应发合计"},
    Synonym{"salary", "应发金额"},
    Synonym{"salary", "应发总额"},
    Synonym{"salary", "应发数"},
    Synonym{"salary", "税前工资"},
    Synonym{"salary", "工资总额"},
    Synonym{"salary", "收入额"},
    Synonym{"salary", "收入合计"},
    Synonym{"freeIncome", "免税收入"},
    Synonym{"pension", "养老保险"},
    Synonym{"pension", "个人养老"},
    Synonym{"pension", "养老保险费"},
    Synonym{"pension", "个人养老保险"},
    Synonym{"pension", "养老保险(个人)"},
    Synonym{"pension", "养老"},
    Synonym{"medical", "医疗保险"},
    Synonym{"medical", "个人医疗"},
    Synonym{"medical", "医疗保险费"},
    Synonym{"medical", "个人医疗保险"},
    Synonym{"medical", "医疗保险(个人)"},
    Synonym{"medical", "医保"},
    Synonym{"medical", "医疗"},
    Synonym{"unemployment", "失业保险"},
    Synonym{"unemployment", "个人失业"},
    Synonym{"unemployment", "个人失业保险"},
    Synonym{"unemployment", "失业保险(个人)"},
    Synonym{"unemployment", "失业"},
    Synonym{"housingFund", "公积金"},
    Synonym{"housingFund", "个人公积金"},
    Synonym{"housingFund", "住房公积金(个人)"},
    Synonym{"infantCare", "婴幼儿照护"},
    Synonym{"enterpriseAnnuity", "企业年金"},
    Synonym{"enterpriseAnnuity", "职业年金"},
    Synonym{"donation", "捐赠"},
    Synonym{"donation", "捐赠额"},
    Synonym{"payrollTaxWithheld", "个税"},
    Synonym{"payrollTaxWithheld", "代扣个税"},
    Synonym{"payrollTaxWithheld", "本月个税"},
    Synonym{"payrollTaxWithheld", "个人所得税"},
    Synonym{"payrollTaxWithheld", "代扣个人所得税"},
    Synonym{"payrollTaxWithheld", "应扣个税"},
    Synonym{"payrollTaxWithheld", "扣个税"},
    Synonym{"payrollTaxWithheld", "代扣税款"},
    Synonym{"payrollTaxWithheld", "本期个税"},
    Synonym{"bonus", "全年一次性奖金"},
    Synonym{"bonus", "全年一次性奖金额"},
    Synonym{"bonus", "全年一次性奖金收入"},
    Synonym{"bonus", "年终奖金"},
};

// Spaces dropped, full-width parentheses made plain, a unit such as "(元)" at the end dropped,
// and the star the official templates put before a required column ("*姓名").
std::string normalizeHeader(std::string_view text) {
    std::string out;
    text = trimUnicode(text);
    for (bool more = true; more;) {
        more = false;
        for (const std::string_view star : {std::string_view("*"), std::string_view("＊")}) {
            if (text.starts_with(star)) {
                text = trimUnicode(text.substr(star.size()));
                more = true;
            }
        }
    }
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t space = whitespaceLengthAt(text.substr(i));
        if (space > 0) {
            i += space;
        } else if (text.substr(i).starts_with("（")) {
            out.push_back('(');
            i += std::string_view("（").size();
        } else if (text.substr(i).starts_with("）")) {
            out.push_back(')');
            i += std::string_view("）").size();
        } else {
            out.push_back(text[i++]);
        }
    }
    for (const std::string_view unit : {"(元)", "/元", "元"}) {
        if (out.size() > unit.size() && std::string_view(out).ends_with(unit))
            out.resize(out.size() - unit.size());
    }
    return out;
}

std::size_t columnOfKey(std::string_view key) {
    return salaryCsvColumnOf(key);
}

std::size_t filledCells(const std::vector<std::string>& row) {
    return static_cast<std::size_t>(
        std::count_if(row.begin(), row.end(), [](const std::string& c) { return !c.empty(); }));
}

// Among the opening rows, the first with the most filled cells (0-based).
std::size_t headerRowOf(const PreviewRows& rows) {
    std::size_t best = 0;
    std::size_t bestCount = 0;
    for (std::size_t i = 0; i < rows.size() && i < 10; ++i) {
        const std::size_t n = filledCells(rows[i]);
        if (n > bestCount) {
            best = i;
            bestCount = n;
        }
    }
    return best;
}

std::optional<int> monthAboveHeader(const PreviewRows& rows, std::size_t headerRow) {
    for (std::size_t i = 0; i < headerRow && i < rows.size(); ++i) {
        for (const std::string& cell : rows[i]) {
            if (const std::optional<int> m = monthInTitle(cell))
                return m;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<int> monthInTitle(std::string_view text) {
    constexpr std::string_view kMonth = "月";
    for (std::size_t at = text.find(kMonth); at != std::string_view::npos;
         at = text.find(kMonth, at + 1)) {
        std::size_t start = at;
        while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9' && at - start < 2)
            --start;
        if (start == at || (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9'))
            continue;
        const int month = std::stoi(std::string(text.substr(start, at - start)));
        if (month >= 1 && month <= kMonthsPerYear)
            return month;
    }
    return std::nullopt;
}

std::string normalizeColumnHeader(std::string_view header) {
    return normalizeHeader(header);
}

bool isYearToDateHeader(std::string_view header) {
    return normalizeHeader(header).starts_with("累计");
}

std::optional<std::size_t> suggestedColumnForHeader(std::string_view header) {
    const std::string wanted = normalizeHeader(header);
    // A year-to-date figure is no month's value: never proposed for one.
    if (wanted.empty() || isYearToDateHeader(wanted))
        return std::nullopt;
    const auto& headers = salaryCsvHeaders();
    for (std::size_t c = 0; c < headers.size(); ++c) {
        if (normalizeHeader(headers[c]) == wanted)
            return c;
    }
    for (const std::string_view extra : kEnterpriseAnnuityExtraHeaders) {
        if (normalizeHeader(extra) == wanted)
            return columnOfKey("enterpriseAnnuity");
    }
    for (const Synonym& s : kSynonyms) {
        if (normalizeHeader(s.header) == wanted)
            return columnOfKey(s.key);
    }
    return std::nullopt;
}

SalaryColumnMapping suggestColumnMapping(const PreviewRows& rows) {
    SalaryColumnMapping mapping;
    if (rows.empty())
        return mapping;
    const std::size_t headerRow = headerRowOf(rows);
    mapping.headerLine = headerRow + 1;
    const std::vector<std::string>& header = rows[headerRow];
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::optional<std::size_t> c = suggestedColumnForHeader(header[i]);
        // The first column of a name wins: a sheet with 个税 twice has its own reasons.
        if (c && *c < kSalaryCsvColumnCount && mapping.source[*c] < 0)
            mapping.source[*c] = static_cast<int>(i);
        const std::size_t k = identityColumnOfHeader(header[i]);
        if (k < kIdentityColumnCount && mapping.identitySource[k] < 0)
            mapping.identitySource[k] = static_cast<int>(i);
    }
    // The bonus template of the withholding client names 免税收入, 准予扣除的捐赠额 and the
    // reductions too, but of the bonus: none of them belongs to a month's wage.
    const std::size_t bonus = columnOfKey("bonus");
    const std::size_t salary = columnOfKey("salary");
    if (mapping.source[bonus] >= 0 && mapping.source[salary] < 0) {
        for (std::size_t c = 0; c < kSalaryCsvColumnCount; ++c) {
            if (c != kNameColumn && c != kMonthColumn && c != bonus)
                mapping.source[c] = -1;
        }
    }
    if (mapping.source[kMonthColumn] < 0)
        mapping.fixedMonth = monthAboveHeader(rows, headerRow);
    return mapping;
}

std::string columnMappingToJson(const SalaryColumnMapping& mapping, const PreviewRows& rows) {
    nlohmann::ordered_json columns = nlohmann::ordered_json::object();
    const std::size_t headerRow = mapping.headerLine > 0 ? mapping.headerLine - 1 : 0;
    const std::vector<std::string> none;
    const std::vector<std::string>& header = headerRow < rows.size() ? rows[headerRow] : none;
    for (std::size_t c = 0; c < kSalaryCsvColumnCount; ++c) {
        const int source = mapping.source[c];
        if (source < 0 || static_cast<std::size_t>(source) >= header.size())
            continue;
        if (c == kMonthColumn && mapping.fixedMonth)
            continue;
        columns[std::string(salaryCsvColumnKey(c))] = header[static_cast<std::size_t>(source)];
    }
    nlohmann::ordered_json doc = {{"columns", std::move(columns)},
                                  {"monthFromFile", !mapping.fixedMonth.has_value()}};
    // Only when chosen: a mapping without them reads in older versions as it always did.
    nlohmann::ordered_json identity = nlohmann::ordered_json::object();
    for (std::size_t k = 0; k < kIdentityColumnCount; ++k) {
        const int source = mapping.identitySource[k];
        if (source >= 0 && static_cast<std::size_t>(source) < header.size())
            identity[std::string(salaryCsvIdentityColumns()[k].header)] =
                header[static_cast<std::size_t>(source)];
    }
    if (!identity.empty())
        doc["identity"] = std::move(identity);
    return doc.dump();
}

std::optional<SalaryColumnMapping> columnMappingFromJson(std::string_view json,
                                                         const PreviewRows& rows,
                                                         std::vector<std::string>* wrongTypes) {
    const nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
    if (!doc.is_object() || !doc.contains("columns") || !doc["columns"].is_object()) {
        if (wrongTypes && !doc.is_discarded())
            wrongTypes->push_back("columns");
        return std::nullopt;
    }
    std::vector<std::pair<std::size_t, std::string>> wanted; // our column, header text
    const nlohmann::json& columns = doc["columns"];
    for (const auto& [key, value] : columns.items()) {
        const std::size_t c = columnOfKey(key);
        if (c >= kSalaryCsvColumnCount)
            continue;
        std::string text =
            storedValueOr<std::string>(columns, key, {}, wrongTypes, "columns." + key);
        if (!text.empty())
            wanted.emplace_back(c, std::move(text));
    }
    // The header row: the opening row that holds the most remembered texts.
    std::size_t bestRow = 0;
    std::size_t bestHits = 0;
    for (std::size_t r = 0; r < rows.size() && r < 10; ++r) {
        std::size_t hits = 0;
        for (const auto& [c, text] : wanted)
            hits += std::find(rows[r].begin(), rows[r].end(), text) != rows[r].end();
        if (hits > bestHits) {
            bestRow = r;
            bestHits = hits;
        }
    }
    if (bestHits == 0)
        return std::nullopt;
    SalaryColumnMapping mapping;
    mapping.headerLine = bestRow + 1;
    const std::vector<std::string>& header = rows[bestRow];
    for (const auto& [c, text] : wanted) {
        const auto it = std::find(header.begin(), header.end(), text);
        if (it != header.end())
            mapping.source[c] = static_cast<int>(it - header.begin());
    }
    if (mapping.source[kNameColumn] < 0)
        return std::nullopt;
    if (const auto identity = doc.find("identity");
        identity != doc.end() && identity->is_object()) {
        for (const auto& [key, value] : identity->items()) {
            const std::size_t k = identityColumnOfHeader(key);
            if (k >= kIdentityColumnCount || !value.is_string())
                continue;
            const auto it = std::find(header.begin(), header.end(), value.get<std::string>());
            if (it != header.end())
                mapping.identitySource[k] = static_cast<int>(it - header.begin());
        }
    }
    const bool monthFromFile = storedValueOr(doc, "monthFromFile", true, wrongTypes);
    if (!monthFromFile || mapping.source[kMonthColumn] < 0) {
        mapping.source[kMonthColumn] = -1;
        mapping.fixedMonth = monthAboveHeader(rows, bestRow);
    }
    return mapping;
}

} // namespace qv
