#include "exchange/payments_file.h"

#include <algorithm>
#include <array>
#include <map>

#include "exchange/input_limits.h"

namespace qv {

namespace {

struct Synonym {
    PaymentColumn column;
    std::string_view header;
};
// Compared after normalizeColumnHeader; our own headers are found before these.
constexpr std::array kSynonyms = {
    Synonym{PaymentColumn::Name, "员工姓名"},
    Synonym{PaymentColumn::Name, "收款人"},
    Synonym{PaymentColumn::Name, "收款人姓名"},
    Synonym{PaymentColumn::Name, "领款人"},
    Synonym{PaymentColumn::Name, "纳税人姓名"},
    Synonym{PaymentColumn::Name, "姓名(必填)"},
    Synonym{PaymentColumn::DocumentNumber, "身份证号"},
    Synonym{PaymentColumn::DocumentNumber, "身份证号码"},
    Synonym{PaymentColumn::DocumentNumber, "身份证"},
    Synonym{PaymentColumn::DocumentNumber, "证件号"},
    Synonym{PaymentColumn::Date, "支付日期"},
    Synonym{PaymentColumn::Date, "付款日期"},
    Synonym{PaymentColumn::Date, "发放日期"},
    Synonym{PaymentColumn::Date, "支付时间"},
    Synonym{PaymentColumn::Category, "所得项目"},
    Synonym{PaymentColumn::Category, "所得类型"},
    Synonym{PaymentColumn::Category, "收入类型"},
    Synonym{PaymentColumn::Category, "收入类别"},
    Synonym{PaymentColumn::Project, "项目名称"},
    Synonym{PaymentColumn::Income, "本期收入"},
    Synonym{PaymentColumn::Income, "金额"},
    Synonym{PaymentColumn::Income, "支付金额"},
    Synonym{PaymentColumn::Income, "税前金额"},
    Synonym{PaymentColumn::Income, "应发金额"},
    Synonym{PaymentColumn::Income, "劳务费"},
    Synonym{PaymentColumn::FreeIncome, "本期免税收入"},
    Synonym{PaymentColumn::Donation, "捐赠额"},
    Synonym{PaymentColumn::Donation, "捐赠"},
    Synonym{PaymentColumn::Intern, "学生实习"},
    Synonym{PaymentColumn::Intern, "是否实习"},
    Synonym{PaymentColumn::Intern, "实习"},
    Synonym{PaymentColumn::Intern, "实习生"},
};

std::optional<PaymentColumn> columnForHeader(std::string_view header) {
    const std::string wanted = normalizeColumnHeader(header);
    if (wanted.empty())
        return std::nullopt;
    for (std::size_t k = 0; k < kPaymentColumnCount; ++k) {
        const auto c = static_cast<PaymentColumn>(k);
        if (normalizeColumnHeader(paymentColumnHeader(c)) == wanted)
            return c;
    }
    for (const Synonym& s : kSynonyms) {
        if (normalizeColumnHeader(s.header) == wanted)
            return s.column;
    }
    return std::nullopt;
}

} // namespace

PaymentColumnMapping suggestPaymentColumnMapping(const PreviewRows& rows) {
    PaymentColumnMapping mapping;
    if (rows.empty())
        return mapping;
    // The payroll sheet's rule for where the header is, so both imports agree on a file.
    mapping.headerLine = suggestColumnMapping(rows).headerLine;
    const std::vector<std::string>& header = rows[mapping.headerLine - 1];
    for (std::size_t i = 0; i < header.size(); ++i) {
        const auto c = columnForHeader(header[i]);
        // The first column of a name wins, as for a payroll sheet.
        if (c && mapping[*c] < 0)
            mapping[*c] = static_cast<int>(i);
    }
    return mapping;
}

bool paymentMappingComplete(const PaymentColumnMapping& mapping) {
    for (std::size_t k = 0; k < kPaymentColumnCount; ++k) {
        if (paymentColumnRequired(static_cast<PaymentColumn>(k)) && mapping.source[k] < 0)
            return false;
    }
    return true;
}

PaymentsFileRead readPaymentsFile(const std::string& path, const PaymentColumnMapping* mapping,
                                  std::string_view sheetName, const ReadProgress& progress) {
    PaymentsFileRead out;
    SalaryFilePreview read = readWholeSheetFile(path, limits::kMaxPaymentRows,
                                                limits::kMaxPaymentTextBytes, sheetName, progress);
    out.format = read.format;
    out.encoding = read.encoding;
    if (read.failure) {
        out.failure = std::move(read.failure);
        return out;
    }
    out.rows = std::move(read.rows);
    if (out.rows.empty()) {
        out.parsed.messages.push_back("文件为空，缺少表头：" + std::string(kNonWageCsvHeader));
        return out;
    }
    out.parsed = parseNonWageRows(out.rows, mapping ? *mapping : exactPaymentColumns(out.rows[0]));
    return out;
}

PaymentImportPlan planPaymentImport(const ParsedNonWageCsv& parsed,
                                    const std::vector<Payee>& existing, int taxYear) {
    PaymentImportPlan plan;
    plan.messages = parsed.messages;
    const auto skip = [&](std::size_t line, const std::string& why) {
        plan.messages.push_back("第 " + std::to_string(line) + " 行：" + why + "，已跳过");
    };
    std::map<std::string, const Payee*> byNumber;
    std::map<std::string, std::vector<const Payee*>> byName;
    std::map<std::string, const Payee*> byEmployeeNumber;
    for (const Payee& p : existing) {
        if (const std::string key = documentNumberKey(p.identity.documentNumber); !key.empty())
            byNumber.emplace(key, &p);
        if (!p.identity.employeeNumber.empty())
            byEmployeeNumber.emplace(p.identity.employeeNumber, &p);
        byName[p.name].push_back(&p);
    }
    // New payees by what tells them apart: their number when the file gives one, else their
    // name.
    std::map<std::string, std::size_t> newByKey;
    std::map<std::string, std::size_t> newByEmployeeNumber;
    std::vector<std::size_t> newPaymentCount;
    std::vector<Payee> candidates;

    for (const NonWageCsvRow& row : parsed.rows) {
        const std::string number = documentNumberKey(row.documentNumber);
        const std::string& name = row.payment.payee;
        std::string payeeId;
        std::optional<std::size_t> fresh;
        if (!number.empty()) {
            if (const auto it = byNumber.find(number); it != byNumber.end()) {
                payeeId = it->second->id;
            } else if (const auto named = byName.find(name); named != byName.end()) {
                // A payee of that name without a number is the same person; one with another
                // number is someone else.
                const auto without =
                    std::find_if(named->second.begin(), named->second.end(), [](const Payee* p) {
                        return documentNumberKey(p->identity.documentNumber).empty();
                    });
                if (without != named->second.end() &&
                    std::count_if(named->second.begin(), named->second.end(), [](const Payee* p) {
                        return documentNumberKey(p->identity.documentNumber).empty();
                    }) == 1)
                    payeeId = (*without)->id;
            }
        } else if (const auto named = byName.find(name); named != byName.end()) {
            if (named->second.size() > 1) {
                skip(row.line, "有 " + std::to_string(named->second.size()) + " 名收款人叫" + name +
                                   "，请在文件中填写证件号码以区分");
                continue;
            }
            payeeId = named->second.front()->id;
        }
        if (payeeId.empty()) {
            const std::string key = number.empty() ? "name:" + name : "number:" + number;
            if (const auto it = newByKey.find(key); it != newByKey.end()) {
                fresh = it->second;
            } else {
                Payee payee;
                payee.id = "新收款人 " + std::to_string(candidates.size() + 1);
                payee.name = name;
                if (!row.documentType.empty())
                    payee.identity.documentType = row.documentType;
                payee.identity.documentNumber = row.documentNumber;
                payee.identity.employeeNumber = row.employeeNumber;
                payee.intern = row.intern.value_or(false);
                PayeeCheck checked = checkPayee(payee);
                if (!checked.fault.empty()) {
                    skip(row.line, checked.fault);
                    continue;
                }
                const std::string& employeeNumber = checked.payee.identity.employeeNumber;
                if (!employeeNumber.empty()) {
                    const auto taken = byEmployeeNumber.find(employeeNumber);
                    if (taken != byEmployeeNumber.end() ||
                        newByEmployeeNumber.contains(employeeNumber)) {
                        skip(row.line,
                             "工号 " + employeeNumber + " 已是收款人" +
                                 (taken != byEmployeeNumber.end()
                                      ? taken->second->name
                                      : candidates[newByEmployeeNumber[employeeNumber]].name) +
                                 "的工号");
                        continue;
                    }
                    newByEmployeeNumber.emplace(employeeNumber, candidates.size());
                }
                fresh = candidates.size();
                newByKey.emplace(key, candidates.size());
                candidates.push_back(std::move(checked.payee));
                newPaymentCount.push_back(0);
            }
            payeeId = candidates[*fresh].id;
        }
        PayeePayment payment;
        payment.payeeId = payeeId;
        payment.date = row.date;
        payment.category = row.payment.category;
        payment.project = row.payment.project;
        payment.income = row.payment.income;
        payment.freeIncome = row.payment.freeIncome;
        payment.donation = row.payment.donation;
        payment.taxReduction = row.payment.taxReduction;
        payment.note = row.payment.note;
        if (const std::string fault = paymentFault(payment, taxYear); !fault.empty()) {
            skip(row.line, fault);
            continue;
        }
        if (fresh)
            ++newPaymentCount[*fresh];
        plan.payments.push_back(std::move(payment));
        plan.lines.push_back(row.line);
        plan.toNewPayee.push_back(fresh.has_value());
    }
    // A new payee all of whose lines were left out is not created.
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (newPaymentCount[i] > 0)
            plan.newPayees.push_back(std::move(candidates[i]));
    }
    return plan;
}

} // namespace qv
