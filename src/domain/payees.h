#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/dates.h"
#include "domain/employee_identity.h"
#include "domain/money.h"
#include "domain/non_wage_income.h"

namespace qv {

struct WorkspaceSnapshot;

// Someone the unit pays who is not on its payroll: a lecturer, a designer, an author. Known
// to the withholding client by document as an employee is.
struct Payee {
    std::string id{};
    std::string workspaceId{};
    std::string name{};
    EmployeeIdentity identity{}; // 证件类型 / 证件号码 / 工号, cleaned by checkIdentity
    // 是否学生实习: a student on an internship, whose labour payments are withheld by the
    // cumulative method as wages are.
    bool intern = false;
    // The internship's first and last day (YYYY-MM-DD). Without a start it runs from the
    // month of the first labour payment of the year, without an end to the year's end.
    OptText internStart{};
    OptText internEnd{};
    bool operator==(const Payee&) const = default;
};

// One payment to a payee.
struct PayeePayment {
    std::string id{};
    std::string payeeId{};
    std::string date{}; // YYYY-MM-DD inside the workspace's tax year
    NonWageCategory category = NonWageCategory::Labour;
    // The clerk's mark: payments of one payee, category and project within one month are
    // one payment for the tax. Empty keeps the payment on its own.
    std::string project{};
    Fen income = 0;
    Fen freeIncome = 0;   // 免税收入
    Fen donation = 0;     // 准予扣除的捐赠额
    Fen taxReduction = 0; // 减免税额
    std::string note{};   // 备注
    bool operator==(const PayeePayment&) const = default;
};

// A workspace's payees and their payments, in entry order: what the store holds as one value
// and a save writes as a whole.
struct PayeeBook {
    std::vector<Payee> payees;
    std::vector<PayeePayment> payments;
    bool empty() const noexcept { return payees.empty() && payments.empty(); }
    bool operator==(const PayeeBook&) const = default;
};

// A category as files and the database keep it: "labour", "authorship", "royalty", keys no
// change of the labels' wording moves.
std::string_view nonWageCategoryKey(NonWageCategory category);
std::optional<NonWageCategory> nonWageCategoryFromKey(std::string_view key);

// A payment's date as the store keeps it: exactly a calendar date, not one brought back
// into range (2026-02-30 decides no month and is refused). None when it is not one.
std::optional<DateParts> readPaymentDay(std::string_view text);

// Why a payee cannot be kept as entered (empty when it can), and the payee cleaned: the
// name trimmed, the identity through checkIdentity, empty internship dates dropped.
struct PayeeCheck {
    std::string fault;
    Payee payee;
};
PayeeCheck checkPayee(const Payee& entered);

// Why a payment cannot be kept in the tax year (empty when it can): a date that is not a
// day of that year, a negative amount or one above the ceiling of one field.
std::string paymentFault(const PayeePayment& payment, int taxYear);

// The withholding on one payment as the panels and the filing show it.
struct PaymentResult {
    std::string paymentId;
    // The withholding of the payment for the tax this one belongs to, given on its first
    // part; the other parts show 0 and name the first in combinedWith.
    Fen withheld = 0;
    // The ids of the other payments it was combined with (same project, payee, category and
    // month; for an intern, the same month's labour payments), in list order.
    std::vector<std::string> combinedWith;
    bool firstPart = true;
    std::string explanation;
    // An intern's labour payment, withheld by the cumulative method.
    bool cumulative = false;
    bool operator==(const PaymentResult&) const = default;
};

// One result per payment of the snapshot, in the same order. A payment whose payee is not
// in the snapshot is withheld per payment as a non-intern's.
std::vector<PaymentResult> computePaymentResults(const WorkspaceSnapshot& snapshot);

struct NonWageMonthTotal {
    int count = 0; // payments as entered (a combined payment counts each part)
    Fen income = 0;
    Fen withheld = 0;
    bool operator==(const NonWageMonthTotal&) const = default;
};
// [category][month − 1]: the tax year's payments summed by the month of their date.
using NonWageTotals = std::array<std::array<NonWageMonthTotal, 12>, kNonWageCategoryCount>;
NonWageTotals nonWageTotals(const WorkspaceSnapshot& snapshot);
// The same from results computePaymentResults already gave for these payments.
NonWageTotals nonWageTotals(const std::vector<PayeePayment>& payments,
                            const std::vector<PaymentResult>& results, int taxYear);

} // namespace qv
