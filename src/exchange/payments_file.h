#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "domain/payees.h"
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

// What an import of the rows read would add to a unit's payees: the payments, each naming an
// existing payee by id or a new one by the placeholder id it carries in newPayees ("新收款人 1",
// …), and every line left out. Each row is matched by 证件号码 when it has one, else by
// 姓名; a name two payees share needs the number. A name or number no payee has makes a new
// payee (one for all its lines), with the row's 证件类型, 工号 and 是否学生实习. Lines the
// store would refuse (a date outside the year, a payee whose identity cannot be kept) are
// left out here with the reason, so the rest can be imported.
struct PaymentImportPlan {
    std::vector<Payee> newPayees;
    std::vector<PayeePayment> payments;
    std::vector<std::size_t> lines;    // per payment, its line in the file
    std::vector<bool> toNewPayee;      // per payment: it goes to one of newPayees
    std::vector<std::string> messages; // the reader's, then the plan's, "第 N 行：…，已跳过"
};
PaymentImportPlan planPaymentImport(const ParsedNonWageCsv& parsed,
                                    const std::vector<Payee>& existing, int taxYear);

} // namespace qv
