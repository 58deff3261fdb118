#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv {

// The withholding client knows a person by document type and number, not by name, so the
// roster keeps what its person sheet asks for. Texts are the client's own wording.
inline constexpr std::string_view kResidentIdCard = "居民身份证";
inline constexpr std::string_view kDefaultNationality = "中国";
inline constexpr std::string_view kDefaultEmploymentType = "雇员";
inline constexpr std::string_view kMale = "男";
inline constexpr std::string_view kFemale = "女";

// 证件类型 as the client lists them, 居民身份证 first.
std::span<const std::string_view> documentTypes();
// 任职受雇从业类型 as the client lists them, 雇员 first.
std::span<const std::string_view> employmentTypes();

struct EmployeeIdentity {
    std::string employeeNumber;                                 // 工号, may be empty
    std::string documentType = std::string(kResidentIdCard);    // 证件类型
    std::string documentNumber;                                 // 证件号码, may be empty
    std::string nationality = std::string(kDefaultNationality); // 国籍（地区）
    // 性别 ("男", "女" or empty) and 出生日期 (YYYY-MM-DD or empty). For a resident ID they
    // are the ones its number carries (checkIdentity writes them); for other documents the
    // clerk enters them.
    std::string gender;
    std::string birthDate;
    std::string mobile;                                               // 手机号码, may be empty
    std::string employmentType = std::string(kDefaultEmploymentType); // 任职受雇从业类型
    bool operator==(const EmployeeIdentity&) const = default;
};

// Nothing entered: what every employee had before identities were kept.
inline bool isDefaultIdentity(const EmployeeIdentity& identity) {
    return identity == EmployeeIdentity{};
}

struct ResidentIdCheck {
    std::string fault;  // empty when the number is sound; else the reason, naming the position
    std::string number; // the number as kept: ASCII, a final x written X
    std::string gender;
    std::string birthDate; // YYYY-MM-DD
};

// GB 11643: 17 digits, a date of birth at positions 7–14, the check character at 18 from
// the weights 7 9 10 5 8 4 2 1 6 3 7 9 10 5 8 4 2 (sum mod 11 → 1 0 X 9 8 7 6 5 4 3 2).
// Blanks around it, full-width digits and a lower-case x are taken as meant. The 15-digit
// form of before 1999 is refused with its own message: the client takes only 18 digits.
ResidentIdCheck checkResidentId(std::string_view text);

// The number as shown wherever it is not being edited: the first and last four characters
// of a long number (1101**********1234), fewer of a short one; every character counted as one.
std::string maskedDocumentNumber(std::string_view number);

struct IdentityCheck {
    std::string fault;         // empty when the identity may be kept
    EmployeeIdentity identity; // cleaned: trimmed, lists' defaults for empty choices, the
                               // resident ID's gender and date of birth derived
};

// Checks one employee's identity as entered (or read from a file) and returns it cleaned.
IdentityCheck checkIdentity(const EmployeeIdentity& entered);

// The form a document number is compared in: trimmed, ASCII letters in upper case.
std::string documentNumberKey(std::string_view number);

struct RosterIdentity {
    std::string_view name;
    const EmployeeIdentity* identity = nullptr;
};

// Two employees of one unit's year never share a 证件号码 or a 工号: the refusal naming the
// other employee, or empty. `others` is the rest of the roster (without the one being edited).
std::string identityClash(const EmployeeIdentity& candidate,
                          std::span<const RosterIdentity> others);

} // namespace qv
