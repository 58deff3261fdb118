/*
 * Cleans the identity entered for one employee and finds clashes between employees of one roster.
 * checkIdentity trims the texts, fills empty choices with defaults and stops at the first fault. A
 * resident ID number then goes to checkResidentId, whose gender and date of birth replace the
 * entered ones, while other documents, or an empty number, take the length, gender and date checks
 * at its end. identityClash normalises both sides through trimmed and documentNumberKey before
 * comparing. Text is measured through codePoints, so most limits and positions count characters
 * and not bytes.
 */
#include "domain/employee_identity.h"

#include <array>
#include <cstdio>
#include <vector>

#include "domain/dates.h"
#include "domain/text_util.h"

namespace qv {

namespace {

// Kept as the client lists them (its drop-downs), so that a sheet it imports never meets a
// type it does not know.
constexpr std::array<std::string_view, 12> kDocumentTypes{
    "居民身份证",
    "中国护照",
    "港澳居民来往内地通行证",
    "港澳居民居住证",
    "台湾居民来往大陆通行证",
    "台湾居民居住证",
    "外国护照",
    "外国人永久居留身份证",
    "外国人工作许可证（A类）",
    "外国人工作许可证（B类）",
    "外国人工作许可证（C类）",
    "其他个人证件",
};

constexpr std::array<std::string_view, 5> kEmploymentTypes{
    "雇员", "保险营销员", "证券经纪人", "其他", "实习学生（全日制学历教育）",
};

constexpr std::array<int, 17> kWeights{7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
// Indexed by the weighted sum mod 11, so its order belongs to kWeights: remainder 0 wants 1,
// remainder 2 wants X.
constexpr std::string_view kCheckCharacters = "10X98765432";

// Longest 工号, other document number and nationality kept, in characters: the client's
// fields are short, and anything longer is a paste gone wrong.
constexpr std::size_t kMaxShortTextChars = 30;
constexpr std::size_t kMaxMobileChars = 20;

// Code points of valid UTF-8; a broken byte becomes U+FFFD, which no check accepts.
std::vector<char32_t> codePoints(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte give the length: 0xE5 >> 4 is 0xE, so three bytes. Zero
        // marks a byte that cannot start a character.
        std::size_t n = c < 0x80           ? 1
                        : (c >> 5) == 0x6  ? 2
                        : (c >> 4) == 0xE  ? 3
                        : (c >> 3) == 0x1E ? 4
                                           : 0;
        if (n == 0 || i + n > s.size() || !isValidUtf8(s.substr(i, n))) {
            out.push_back(0xFFFD);
            // Only one byte is skipped, so reading resumes at the next possible lead byte and each
            // broken byte counts as one character.
            ++i;
            continue;
        }
        // The mask keeps the payload of the lead byte, and each following byte adds six bits. 男 is
        // E7 94 B7: 0x7, then 0x1D4, then 0x7537.
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

std::size_t charCount(std::string_view s) {
    return codePoints(s).size();
}

bool hasControl(std::string_view s) {
    for (const char32_t cp : codePoints(s)) {
        // Covers C0, DEL and C1. U+FFFD is what codePoints puts for a broken byte, so invalid
        // UTF-8 is refused along with line breaks; so is a U+FFFD really present in the text.
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0xFFFD)
            return true;
    }
    return false;
}

// An exact comparison, so callers trim the value and fill in its default first.
bool listed(std::span<const std::string_view> list, std::string_view value) {
    for (const std::string_view item : list) {
        if (item == value)
            return true;
    }
    return false;
}

std::string trimmed(std::string_view s) {
    return std::string(trimUnicode(s));
}

// Positions count from 1, which leaves 0 free to mean a single position: position(18) gives 第 18
// 位, position(7, 10) gives 第 7–10 位.
std::string position(int from, int to = 0) {
    return to == 0 ? "第 " + std::to_string(from) + " 位"
                   : "第 " + std::to_string(from) + "–" + std::to_string(to) + " 位";
}

// A date of birth as written: 1985-03-07, 1985/3/7, 1985.3.7, 1985年3月7日 or 19850307. The
// general date reader clamps to the years of employment, which a birth date may precede.
std::optional<std::string> strictDate(std::string_view text) {
    // Digit runs are collected with their widths, because a value alone loses its leading zeros.
    // Separators only divide the runs; their kind and order are not compared. 1985年3月7日 gives
    // 1985, 3, 7 with widths 4, 1, 1.
    std::vector<int> parts;
    std::vector<std::size_t> widths;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] >= '0' && text[i] <= '9') {
            int v = 0;
            std::size_t w = 0;
            // The cap of eight digits keeps v within an int. A longer run is split into several
            // parts, and since the first then has width 8, the shape test below refuses it.
            for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && w < 8; ++i, ++w)
                v = v * 10 + (text[i] - '0');
            parts.push_back(v);
            widths.push_back(w);
            continue;
        }
        bool separator = false;
        for (const std::string_view sep : {"-", "/", ".", "年", "月", "日"}) {
            if (text.substr(i, sep.size()) == sep) {
                i += sep.size();
                separator = true;
                break;
            }
        }
        if (!separator)
            return std::nullopt;
    }
    // A single run must be a full YYYYMMDD: 19850307 / 10000 is 1985, 19850307 / 100 % 100 is 3
    // and 19850307 % 100 is 7.
    if (parts.size() == 1 && widths[0] == 8)
        parts = {parts[0] / 10000, parts[0] / 100 % 100, parts[0] % 100};
    else if (parts.size() != 3 || widths[0] != 4 || widths[1] > 2 || widths[2] > 2)
        return std::nullopt;
    const int year = parts[0];
    const int month = parts[1];
    const int day = parts[2];
    // The month range is tested before daysInMonth is called, so that function gets a real month.
    if (year < 1900 || year > 2099 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(year, month))
        return std::nullopt;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return std::string(buf);
}

} // namespace

std::span<const std::string_view> documentTypes() {
    return kDocumentTypes;
}

std::span<const std::string_view> employmentTypes() {
    return kEmploymentTypes;
}

// The tests run from coarse to fine: length, digits, final character, date, and last the checksum.
// That way the message names the most specific fault, and each step can rely on the ones before
// it. The result fields other than fault are filled only after the last test, so a refused number
// leaves them empty.
ResidentIdCheck checkResidentId(std::string_view text) {
    ResidentIdCheck result;
    std::string number;
    bool ascii = true;
    // One char is appended per character read, so index i in number is position i + 1 as the clerk
    // counts it, even when the entry was full-width.
    for (const char32_t cp : codePoints(trimUnicode(text))) {
        if (cp >= U'０' && cp <= U'９')
            number += static_cast<char>('0' + (cp - U'０'));
        else if (cp == U'x' || cp == U'Ｘ' || cp == U'ｘ')
            number += 'X';
        else if (cp < 0x80)
            number += static_cast<char>(cp);
        else {
            number += '?'; // keeps one position per character for the messages below
            ascii = false;
        }
    }
    const std::size_t n = number.size();
    if (n == 0) {
        result.fault = "证件号码为空";
        return result;
    }
    if (n == 15 && ascii && number.find_first_not_of("0123456789") == std::string::npos) {
        result.fault = "这是 15 位的旧居民身份证号码，扣缴客户端只认 18 位号码，请填写新号码";
        return result;
    }
    if (n != 18) {
        result.fault = "居民身份证号码应为 18 位，这里是 " + std::to_string(n) + " 位";
        return result;
    }
    // Later arithmetic subtracts '0' from these 17 characters without looking again, so this loop
    // has to come before digitsAt and the checksum.
    for (std::size_t i = 0; i < 17; ++i) {
        if (number[i] < '0' || number[i] > '9') {
            result.fault = "证件号码" + position(static_cast<int>(i) + 1) + "应为数字";
            return result;
        }
    }
    if ((number[17] < '0' || number[17] > '9') && number[17] != 'X') {
        result.fault = "证件号码" + position(18) + "应为数字或 X";
        return result;
    }

    // Takes indexes from 0: digitsAt(6, 4) reads positions 7 to 10, the year.
    auto digitsAt = [&number](std::size_t from, std::size_t count) {
        int v = 0;
        for (std::size_t i = from; i < from + count; ++i)
            v = v * 10 + (number[i] - '0');
        return v;
    };
    const int year = digitsAt(6, 4);
    const int month = digitsAt(10, 2);
    const int day = digitsAt(12, 2);
    // Nobody on a payroll was born before 1900, and the standard's numbers carry 19xx or 20xx.
    if (year < 1900 || year > 2099) {
        result.fault = "证件号码" + position(7, 10) + "的出生年份 " + number.substr(6, 4) + " 不对";
        return result;
    }
    if (month < 1 || month > 12) {
        result.fault =
            "证件号码" + position(11, 12) + "的出生月份 " + number.substr(10, 2) + " 不存在";
        return result;
    }
    if (day < 1 || day > daysInMonth(year, month)) {
        result.fault = "证件号码" + position(13, 14) + "的出生日 " + number.substr(12, 2) + " 在 " +
                       std::to_string(year) + " 年 " + std::to_string(month) + " 月不存在";
        return result;
    }

    // The weights add up to 100, so the sum is at most 900. A sum of 167 leaves 2 and wants X. One
    // wrong digit shifts the sum by its weight times 1 to 9, which is not a multiple of 11, so a
    // single slip among the 17 digits shows up here.
    int sum = 0;
    for (std::size_t i = 0; i < 17; ++i)
        sum += (number[i] - '0') * kWeights[i];
    if (number[17] != kCheckCharacters[static_cast<std::size_t>(sum % 11)]) {
        // The expected character is not shown: a slip is as likely in the first 17 digits.
        result.fault = "证件号码校验位不符（" + position(18) + "），请逐位核对号码";
        return result;
    }

    result.number = number;
    // Position 17 carries the gender: odd for male, even for female.
    result.gender = (number[16] - '0') % 2 == 1 ? std::string(kMale) : std::string(kFemale);
    result.birthDate =
        number.substr(6, 4) + "-" + number.substr(10, 2) + "-" + number.substr(12, 2);
    return result;
}

std::string maskedDocumentNumber(std::string_view number) {
    const std::vector<char32_t> cps = codePoints(trimUnicode(number));
    const std::size_t n = cps.size();
    // Characters shown at each end: 18 characters show 4 + 4 around ten stars, 8 show 2 + 2, and 3
    // show 1 + 1. With fewer than three nothing is shown, which also keeps n - shown from wrapping
    // below zero.
    const std::size_t shown = n >= 12 ? 4 : n >= 7 ? 2 : n >= 3 ? 1 : 0;
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        if (i < shown || i >= n - shown)
            appendUtf8(out, cps[i]);
        else
            out += '*';
    }
    return out;
}

std::string documentNumberKey(std::string_view number) {
    std::string key = trimmed(number);
    // Working byte by byte leaves Chinese text alone, since the bytes of a multi-byte character
    // lie outside a–z. Full-width digits are not folded here; for a resident ID that happens in
    // checkResidentId.
    for (char& c : key) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

IdentityCheck checkIdentity(const EmployeeIdentity& entered) {
    IdentityCheck out;
    EmployeeIdentity& id = out.identity;
    id.employeeNumber = trimmed(entered.employeeNumber);
    id.documentType = trimmed(entered.documentType);
    id.documentNumber = trimmed(entered.documentNumber);
    id.nationality = trimmed(entered.nationality);
    id.gender = trimmed(entered.gender);
    id.birthDate = trimmed(entered.birthDate);
    id.mobile = trimmed(entered.mobile);
    id.employmentType = trimmed(entered.employmentType);
    // Defaults go in before the list checks, which would otherwise refuse an empty choice.
    if (id.documentType.empty())
        id.documentType = std::string(kResidentIdCard);
    if (id.nationality.empty())
        id.nationality = std::string(kDefaultNationality);
    if (id.employmentType.empty())
        id.employmentType = std::string(kDefaultEmploymentType);

    // Hands back a copy of out, so a refusal still carries the identity as cleaned up to that
    // point.
    auto refuse = [&out](std::string fault) {
        out.fault = std::move(fault);
        return out;
    };
    if (hasControl(id.employeeNumber) || charCount(id.employeeNumber) > kMaxShortTextChars)
        return refuse("工号最多 30 个字符，且不能含换行等控制字符");
    if (!listed(kDocumentTypes, id.documentType))
        return refuse("证件类型“" + id.documentType + "”不在扣缴客户端的证件类型中");
    if (!listed(kEmploymentTypes, id.employmentType))
        return refuse("任职受雇从业类型“" + id.employmentType + "”不在扣缴客户端的类型中");
    if (hasControl(id.nationality) || charCount(id.nationality) > kMaxShortTextChars)
        return refuse("国籍（地区）最多 30 个字符，且不能含换行等控制字符");
    // The size is in bytes, but only ASCII characters pass the second test, so for an accepted
    // number bytes and characters are the same.
    if (id.mobile.size() > kMaxMobileChars ||
        id.mobile.find_first_not_of("0123456789+- ") != std::string::npos)
        return refuse("手机号码只能含数字、+、- 和空格，最多 20 位");

    // With no number yet there is nothing to derive from, so a resident ID then falls through and
    // its gender and birth date are checked as entered.
    if (id.documentType == kResidentIdCard && !id.documentNumber.empty()) {
        ResidentIdCheck resident = checkResidentId(id.documentNumber);
        if (!resident.fault.empty())
            return refuse(std::move(resident.fault));
        id.documentNumber = std::move(resident.number);
        id.gender = std::move(resident.gender);
        id.birthDate = std::move(resident.birthDate);
        return out;
    }
    if (hasControl(id.documentNumber) || charCount(id.documentNumber) > kMaxShortTextChars)
        return refuse("证件号码最多 30 个字符，且不能含换行等控制字符");
    // Kept in the compared form, so two spellings that differ in letter case are stored alike.
    id.documentNumber = documentNumberKey(id.documentNumber);
    if (!id.gender.empty() && id.gender != kMale && id.gender != kFemale)
        return refuse("性别应为“男”或“女”");
    if (!id.birthDate.empty()) {
        const std::optional<std::string> birth = strictDate(id.birthDate);
        if (!birth)
            return refuse("出生日期“" + id.birthDate + "”不是有效日期");
        // Stored in one form whatever was typed: 1985/3/7 becomes 1985-03-07.
        id.birthDate = *birth;
    }
    return out;
}

// Reports the first clash in roster order, testing the document number before the 工号. The document
// type plays no part, so the same number under two types still clashes.
std::string identityClash(const EmployeeIdentity& candidate,
                          std::span<const RosterIdentity> others) {
    const std::string number = documentNumberKey(candidate.documentNumber);
    const std::string employeeNumber = trimmed(candidate.employeeNumber);
    for (const RosterIdentity& other : others) {
        if (other.identity == nullptr)
            continue;
        // Empty values are skipped, or any two employees without a number would clash. The message
        // shows the number masked.
        if (!number.empty() && documentNumberKey(other.identity->documentNumber) == number)
            return "证件号码 " + maskedDocumentNumber(number) + " 已是" + std::string(other.name) +
                   "的证件号码，同一单位的两名员工不能共用";
        // Unlike document numbers, a 工号 is compared with its letter case: a01 and A01 are two
        // numbers.
        if (!employeeNumber.empty() && trimmed(other.identity->employeeNumber) == employeeNumber)
            return "工号 " + employeeNumber + " 已是" + std::string(other.name) +
                   "的工号，同一单位的两名员工不能共用";
    }
    return {};
}

} // namespace qv
