#include "exchange/payments_file.h"

#include <array>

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

} // namespace qv
