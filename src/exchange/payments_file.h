#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "exchange/non_wage_csv.h"
#include "exchange/salary_column_mapping.h"
#include "exchange/salary_file.h"

namespace qv {

// The columns of someone else's payments sheet guessed from its header row (the opening row
// with the most filled cells, as for a payroll sheet): our headers, the withholding client's
// ("*证件号码", "本期收入", "所得项目", …) and what clerks commonly write (收款人, 身份证号,
// 支付日期, 金额, 实习, …).
PaymentColumnMapping suggestPaymentColumnMapping(const PreviewRows& rows);

// Whether a mapping can read anything: 姓名, 日期, 类别 and 收入 chosen.
bool paymentMappingComplete(const PaymentColumnMapping& mapping);

struct PaymentsFileRead {
    std::optional<std::string> failure; // the file as a whole: nothing else is set
    SalaryFileFormat format = SalaryFileFormat::Text;
    TextEncoding encoding = TextEncoding::Utf8;
    PreviewRows rows; // the file's rows, for the mapping dialog
    ParsedNonWageCsv parsed;
};

// Reads a payments file of any kind a salary file may be (UTF-8, GB18030, UTF-16 text;
// .xlsx; .xls) within the limits of limits::kMaxPaymentRows and kMaxPaymentTextBytes. Without
// a mapping the first row is the header, its columns found by our own header texts.
PaymentsFileRead readPaymentsFile(const std::string& path,
                                  const PaymentColumnMapping* mapping = nullptr,
                                  std::string_view sheetName = {},
                                  const ReadProgress& progress = {});

} // namespace qv
