#include "exchange/salary_workbook.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <freexl.h>
#include <minizip/unzip.h>
#include <xlsxwriter.h>

#include "exchange/xml_pull.h"
#include "platform/platform.h"

namespace qv {

namespace {

constexpr std::string_view kBrokenXlsx =
    "文件已损坏，无法作为 Excel 工作簿（.xlsx）打开；请在 Excel 或 WPS 中重新保存后再导入";
constexpr std::string_view kBrokenXls =
    "文件已损坏，无法作为 Excel 97-2003 工作簿（.xls）打开；请在 Excel 或 WPS 中重新保存后再导入";
constexpr std::string_view kEncrypted =
    "工作簿设有打开密码（已加密），无法读取；请在 Excel 或 WPS 中取消密码并另存后再导入";
constexpr std::string_view kNoSheet = "工作簿中没有工作表";
// A payroll sheet of a hundred thousand rows is a few dozen megabytes of XML; anything far
// beyond that is not one, and reading it would only exhaust memory.
constexpr std::uint64_t kMaxPartBytes = std::uint64_t(512) << 20;
constexpr std::string_view kTooLarge = "工作表过大（解压后超过 512 MB），不是一份工资表";
// Excel's own limit; a reference beyond it is a damaged sheet.
constexpr std::size_t kMaxColumns = 16384;

std::string columnLetters(std::size_t column) {
    std::string s;
    ++column;
    while (column > 0) {
        const std::size_t r = (column - 1) % 26;
        s.insert(s.begin(), static_cast<char>('A' + r));
        column = (column - 1) / 26;
    }
    return s;
}

std::size_t utf8Chars(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string cellTooLong(std::size_t sheetRow, std::size_t column) {
    return "工作表第 " + std::to_string(sheetRow) + " 行 " + columnLetters(column) +
           " 列的单元格超过 32767 个字符，不是工资表的内容；未导入任何数据";
}

std::string shortestDouble(double v) {
    char buf[32];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, ptr) : std::string();
}

// Collects one row's cells, addressed by column, and hands them on as views.
class RowBuffer {
public:
    void clear() {
        m_used = 0;
        m_errors.clear();
    }
    std::string& cell(std::size_t column) {
        if (column >= m_cells.size())
            m_cells.resize(column + 1);
        for (std::size_t c = m_used; c <= column; ++c)
            m_cells[c].clear();
        m_used = std::max(m_used, column + 1);
        return m_cells[column];
    }
    void markError(std::size_t column) { m_errors.push_back(column); }
    bool deliver(const SheetRowSink& onRow) {
        m_views.clear();
        for (std::size_t c = 0; c < m_used; ++c)
            m_views.emplace_back(m_cells[c]);
        return onRow(SheetRow{m_views, m_errors});
    }

private:
    std::vector<std::string> m_cells;
    std::size_t m_used = 0;
    std::vector<std::string_view> m_views;
    std::vector<std::size_t> m_errors;
};

// ---------------------------------------------------------------------------------------
// .xlsx

class ZipArchive {
public:
    explicit ZipArchive(const std::string& path) : m_zip(unzOpen64(path.c_str())) {}
    ~ZipArchive() {
        if (m_zip)
            unzClose(m_zip);
    }
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool isOpen() const { return m_zip != nullptr; }

    enum class Read { Ok, Missing, Broken, TooLarge, Encrypted };
    Read read(const std::string& name, std::string& out) {
        out.clear();
        if (unzLocateFile(m_zip, name.c_str(), 2) != UNZ_OK)
            return Read::Missing;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return Read::Broken;
        if (info.flag & 1u)
            return Read::Encrypted;
        if (info.uncompressed_size > kMaxPartBytes)
            return Read::TooLarge;
        if (unzOpenCurrentFile(m_zip) != UNZ_OK)
            return Read::Broken;
        out.reserve(static_cast<std::size_t>(info.uncompressed_size));
        std::array<char, 1 << 16> buffer;
        for (;;) {
            const int n = unzReadCurrentFile(m_zip, buffer.data(), buffer.size());
            if (n < 0) {
                unzCloseCurrentFile(m_zip);
                return Read::Broken;
            }
            if (n == 0)
                break;
            out.append(buffer.data(), static_cast<std::size_t>(n));
            // The size in the directory may lie; the bytes themselves decide.
            if (out.size() > kMaxPartBytes) {
                unzCloseCurrentFile(m_zip);
                return Read::TooLarge;
            }
        }
        return unzCloseCurrentFile(m_zip) == UNZ_OK ? Read::Ok : Read::Broken;
    }

private:
    unzFile m_zip;
};

std::optional<std::string> failureOf(ZipArchive::Read r) {
    switch (r) {
    case ZipArchive::Read::Ok:
    case ZipArchive::Read::Missing:
        return std::nullopt;
    case ZipArchive::Read::Broken:
        return std::string(kBrokenXlsx);
    case ZipArchive::Read::TooLarge:
        return std::string(kTooLarge);
    case ZipArchive::Read::Encrypted:
        return std::string(kEncrypted);
    }
    return std::string(kBrokenXlsx);
}

// Built-in number formats that show a date (the 27–36 and 50–58 ones in Chinese editions).
bool isBuiltInDateFormat(int id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

// A format code shows a date or time when, outside quoted text, brackets and escapes, it
// has any of the letters of years, months, days, hours or seconds.
bool isDateFormatCode(std::string_view code) {
    bool quoted = false;
    bool bracket = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quoted) {
            quoted = c != '"';
        } else if (bracket) {
            bracket = c != ']';
        } else if (c == '"') {
            quoted = true;
        } else if (c == '[') {
            bracket = true;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else {
            const char l = static_cast<char>(c | 0x20);
            if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's')
                return true;
        }
    }
    return false;
}

struct Workbook {
    std::string sheetPart;
    bool date1904 = false;
    std::vector<std::string> sharedStrings;
    std::vector<bool> dateStyle; // by cell format index
};

std::optional<std::string> readWorkbookPart(ZipArchive& zip, Workbook& wb) {
    std::string xml;
    if (auto f = failureOf(zip.read("xl/workbook.xml", xml)))
        return f;
    std::optional<std::string> firstSheetRel;
    bool anySheet = false;
    XmlPull p(xml);
    for (XmlPull::Kind k; (k = p.next()) != XmlPull::Kind::Done;) {
        if (k != XmlPull::Kind::Start)
            continue;
        if (p.name() == "workbookPr") {
            const std::optional<std::string> v = p.attr("date1904");
            wb.date1904 = v && (*v == "1" || *v == "true");
        } else if (p.name() == "sheet" && !anySheet) {
            anySheet = true;
            firstSheetRel = p.attr("id");
        }
    }
    if (!anySheet)
        return std::string(kNoSheet);
    wb.sheetPart = "xl/worksheets/sheet1.xml";
    std::string rels;
    if (firstSheetRel && zip.read("xl/_rels/workbook.xml.rels", rels) == ZipArchive::Read::Ok) {
        XmlPull r(rels);
        for (XmlPull::Kind k; (k = r.next()) != XmlPull::Kind::Done;) {
            if (k != XmlPull::Kind::Start || r.name() != "Relationship" ||
                r.attr("Id") != firstSheetRel)
                continue;
            std::string target = r.attr("Target").value_or("");
            if (target.starts_with('/'))
                wb.sheetPart = target.substr(1);
            else if (!target.empty())
                wb.sheetPart = "xl/" + target;
            break;
        }
    }
    return std::nullopt;
}

std::optional<std::string> readSharedStrings(ZipArchive& zip, Workbook& wb) {
    std::string xml;
    if (auto f = failureOf(zip.read("xl/sharedStrings.xml", xml)))
        return f;
    XmlPull p(xml);
    std::string* current = nullptr;
    int phonetic = 0; // inside <rPh>: the reading aid, not the text
    bool inText = false;
    for (XmlPull::Kind k; (k = p.next()) != XmlPull::Kind::Done;) {
        if (k == XmlPull::Kind::Start) {
            if (p.name() == "si") {
                current = &wb.sharedStrings.emplace_back();
            } else if (p.name() == "rPh") {
                ++phonetic;
            } else if (p.name() == "t") {
                inText = !p.selfClosing();
            }
        } else if (k == XmlPull::Kind::End) {
            if (p.name() == "rPh")
                phonetic = std::max(0, phonetic - 1);
            else if (p.name() == "t")
                inText = false;
            else if (p.name() == "si")
                current = nullptr;
        } else if (k == XmlPull::Kind::Text && inText && current && phonetic == 0) {
            p.appendText(*current);
        }
    }
    return std::nullopt;
}

std::optional<std::string> readStyles(ZipArchive& zip, Workbook& wb) {
    std::string xml;
    if (auto f = failureOf(zip.read("xl/styles.xml", xml)))
        return f;
    std::vector<std::pair<int, bool>> customDate; // numFmtId → shows a date
    XmlPull p(xml);
    bool inCellXfs = false;
    for (XmlPull::Kind k; (k = p.next()) != XmlPull::Kind::Done;) {
        if (k == XmlPull::Kind::Start) {
            if (p.name() == "numFmt") {
                const int id = std::atoi(p.attr("numFmtId").value_or("0").c_str());
                customDate.emplace_back(id, isDateFormatCode(p.attr("formatCode").value_or("")));
            } else if (p.name() == "cellXfs") {
                inCellXfs = !p.selfClosing();
            } else if (p.name() == "xf" && inCellXfs) {
                const int id = std::atoi(p.attr("numFmtId").value_or("0").c_str());
                bool date = isBuiltInDateFormat(id);
                for (const auto& [customId, isDate] : customDate) {
                    if (customId == id)
                        date = isDate;
                }
                wb.dateStyle.push_back(date);
            }
        } else if (k == XmlPull::Kind::End && p.name() == "cellXfs") {
            inCellXfs = false;
        }
    }
    return std::nullopt;
}

// "B12" → column 1; none without letters.
std::optional<std::size_t> columnOfReference(std::string_view ref) {
    std::size_t column = 0;
    std::size_t letters = 0;
    for (const char c : ref) {
        if (c >= 'A' && c <= 'Z')
            column = column * 26 + static_cast<std::size_t>(c - 'A' + 1);
        else if (c >= 'a' && c <= 'z')
            column = column * 26 + static_cast<std::size_t>(c - 'a' + 1);
        else
            break;
        if (++letters > 3)
            return std::nullopt;
    }
    if (letters == 0)
        return std::nullopt;
    return column - 1;
}

std::optional<std::string> readSheet(const std::string& xml, const Workbook& wb,
                                     const SheetRowSink& onRow, const ReadProgress& progress) {
    XmlPull p(xml);
    RowBuffer row;
    std::size_t sheetRow = 0;
    std::size_t nextColumn = 0;
    // The cell being read.
    std::size_t column = 0;
    std::string type;
    std::size_t style = 0;
    std::string value;
    std::string inlineText;
    bool inValue = false;
    bool inInline = false;
    bool inInlineText = false;
    int phonetic = 0;
    std::size_t reported = 0;
    const std::size_t step = std::max<std::size_t>(xml.size() / 100, 1 << 16);

    for (XmlPull::Kind k; (k = p.next()) != XmlPull::Kind::Done;) {
        if (k == XmlPull::Kind::Error)
            return std::string(kBrokenXlsx);
        if (k == XmlPull::Kind::Start) {
            const std::string_view name = p.name();
            if (name == "row") {
                row.clear();
                nextColumn = 0;
                const std::optional<std::string> r = p.attr("r");
                sheetRow = r ? static_cast<std::size_t>(std::atol(r->c_str())) : sheetRow + 1;
                if (progress && p.position() - reported >= step) {
                    reported = p.position();
                    progress(static_cast<double>(reported) / static_cast<double>(xml.size()));
                }
            } else if (name == "c") {
                const std::optional<std::string> ref = p.attr("r");
                const std::optional<std::size_t> c = ref ? columnOfReference(*ref) : nextColumn;
                if (!c || *c >= kMaxColumns)
                    return std::string(kBrokenXlsx);
                column = *c;
                nextColumn = column + 1;
                type = p.attr("t").value_or("n");
                style = static_cast<std::size_t>(std::atol(p.attr("s").value_or("0").c_str()));
                value.clear();
                inlineText.clear();
                if (p.selfClosing())
                    continue; // an empty cell that carries only a format
            } else if (name == "v") {
                inValue = !p.selfClosing();
            } else if (name == "is") {
                inInline = !p.selfClosing();
            } else if (name == "t" && inInline) {
                inInlineText = !p.selfClosing();
            } else if (name == "rPh") {
                ++phonetic;
            }
        } else if (k == XmlPull::Kind::Text) {
            if (inValue)
                p.appendText(value);
            else if (inInlineText && phonetic == 0)
                p.appendText(inlineText);
        } else if (k == XmlPull::Kind::End) {
            const std::string_view name = p.name();
            if (name == "v") {
                inValue = false;
            } else if (name == "t") {
                inInlineText = false;
            } else if (name == "is") {
                inInline = false;
            } else if (name == "rPh") {
                phonetic = std::max(0, phonetic - 1);
            } else if (name == "c") {
                std::string& cell = row.cell(column);
                if (type == "s") {
                    std::size_t index = 0;
                    const auto [ptr, ec] =
                        std::from_chars(value.data(), value.data() + value.size(), index);
                    if (ec != std::errc() || index >= wb.sharedStrings.size())
                        return std::string(kBrokenXlsx);
                    cell = wb.sharedStrings[index];
                } else if (type == "inlineStr") {
                    cell = inlineText;
                } else if (type == "e") {
                    cell = value;
                    row.markError(column);
                } else if (type == "d") {
                    cell = value.substr(0, 10);
                } else if (type == "n" && !value.empty() && style < wb.dateStyle.size() &&
                           wb.dateStyle[style]) {
                    char* end = nullptr;
                    const double serial = std::strtod(value.c_str(), &end);
                    cell = end && *end == '\0' ? spreadsheetDateText(serial, wb.date1904) : value;
                } else {
                    cell = value; // numbers as written, formula texts, booleans
                }
                if (exceedsMaxCellChars(cell))
                    return cellTooLong(sheetRow, column);
            } else if (name == "row") {
                if (!row.deliver(onRow))
                    return std::nullopt;
                row.clear();
            }
        }
    }
    if (progress)
        progress(1.0);
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// .xls

class XlsHandle {
public:
    ~XlsHandle() {
        if (handle)
            freexl_close(handle);
    }
    const void* handle = nullptr;
};

} // namespace

std::optional<std::string> writeSalaryWorkbook(const std::string& path,
                                               const std::vector<SalaryExportEntry>& entries) {
    lxw_workbook* workbook = workbook_new(path.c_str());
    if (!workbook)
        return std::string("无法创建工作簿文件");
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "工资明细");
    lxw_format* header = workbook_add_format(workbook);
    format_set_bold(header);
    lxw_format* amount = workbook_add_format(workbook);
    format_set_num_format(amount, "0.00");

    const auto& headers = salaryCsvHeaders();
    for (std::size_t c = 0; c < headers.size(); ++c) {
        const std::string text(headers[c]);
        const auto col = static_cast<lxw_col_t>(c);
        worksheet_write_string(sheet, 0, col, text.c_str(), header);
        // Wide enough for the header (a Chinese character takes two widths) or an amount.
        const double width =
            c == kMonthColumn ? 6 : std::max(12.0, static_cast<double>(utf8Chars(text)) * 2 + 2);
        worksheet_set_column(sheet, col, col, width, nullptr);
    }
    const MonthlyRecord empty = emptyMonthlyRecord();
    lxw_row_t row = 1;
    for (const SalaryExportEntry& e : entries) {
        for (int m = 1; m <= kMonthsPerYear; ++m, ++row) {
            const std::size_t i = static_cast<std::size_t>(m - 1);
            const MonthlyRecord& r = i < e.records.size() ? e.records[i] : empty;
            worksheet_write_string(sheet, row, kNameColumn, e.name.c_str(), nullptr);
            worksheet_write_number(sheet, row, kMonthColumn, m, nullptr);
            lxw_col_t col = kMonthColumn + 1;
            for (const AmountField& f : kAmountFields)
                worksheet_write_number(sheet, row, col++, f.get(r), amount);
            // An empty cell: no payslip tax was entered, which is not 0.
            if (r.payrollTaxWithheld && std::isfinite(*r.payrollTaxWithheld))
                worksheet_write_number(sheet, row, col, *r.payrollTaxWithheld, amount);
            ++col;
            if (m == 1)
                worksheet_write_number(sheet, row, col, e.bonus, amount);
        }
    }
    worksheet_freeze_panes(sheet, 1, 0);
    worksheet_autofilter(sheet, 0, 0, row > 1 ? row - 1 : 0,
                         static_cast<lxw_col_t>(kSalaryCsvColumnCount - 1));
    const lxw_error error = workbook_close(workbook);
    if (error != LXW_NO_ERROR)
        return std::string(lxw_strerror(error));
    return std::nullopt;
}

std::string spreadsheetDateText(double serial, bool date1904) {
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return shortestDouble(serial);
    // Days since 1899-12-30. The 1900 system counts a 29 February 1900 that never was, so
    // its serials below 61 are one day behind that count; the 1904 system starts at 1462.
    const long days = static_cast<long>(std::floor(serial));
    const long since18991230 = date1904 ? days + 1462 : (days >= 61 ? days : days + 1);
    // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
    const long z = since18991230 - 25569 + 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long y = yoe + era * 400;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long d = doy - (153 * mp + 2) / 5 + 1;
    const long m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2)
        ++y;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", static_cast<int>(y), static_cast<int>(m),
                  static_cast<int>(d));
    return buf;
}

bool isEncryptedOfficePackage(const std::string& path) {
    std::ifstream in(platform::pathFromUtf8(path), std::ios::binary);
    std::array<char, 8> magic{};
    if (!in.read(magic.data(), magic.size()) ||
        std::memcmp(magic.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
        return false;
    // The compound file's directory names its streams in UTF-16LE; an encrypted package is
    // the one with "EncryptedPackage" beside "EncryptionInfo".
    static constexpr char kName[] = "E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0";
    const std::string_view needle(kName, sizeof kName - 1);
    std::string window;
    std::array<char, 1 << 16> buffer;
    while (in) {
        in.read(buffer.data(), buffer.size());
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0)
            break;
        window.append(buffer.data(), n);
        if (window.find(needle) != std::string::npos)
            return true;
        window.erase(0, window.size() - std::min(window.size(), needle.size()));
    }
    return false;
}

std::optional<std::string> readXlsxRows(const std::string& path, const SheetRowSink& onRow,
                                        const ReadProgress& progress) {
    ZipArchive zip(path);
    if (!zip.isOpen())
        return std::string(kBrokenXlsx);
    Workbook wb;
    if (auto f = readWorkbookPart(zip, wb))
        return f;
    if (auto f = readSharedStrings(zip, wb))
        return f;
    if (auto f = readStyles(zip, wb))
        return f;
    std::string sheet;
    const ZipArchive::Read r = zip.read(wb.sheetPart, sheet);
    if (r == ZipArchive::Read::Missing)
        return std::string(kBrokenXlsx);
    if (auto f = failureOf(r))
        return f;
    return readSheet(sheet, wb, onRow, progress);
}

std::optional<std::string> readXlsRows(const std::string& path, const SheetRowSink& onRow,
                                       const ReadProgress& progress) {
    XlsHandle xls;
    if (freexl_open(path.c_str(), &xls.handle) != FREEXL_OK)
        return std::string(isEncryptedOfficePackage(path) ? kEncrypted : kBrokenXls);
    unsigned int info = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED)
        return std::string(kEncrypted);
    if (freexl_get_info(xls.handle, FREEXL_BIFF_SHEET_COUNT, &info) != FREEXL_OK || info == 0)
        return std::string(kNoSheet);
    if (freexl_select_active_worksheet(xls.handle, 0) != FREEXL_OK)
        return std::string(kBrokenXls);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(xls.handle, &rows, &columns) != FREEXL_OK)
        return std::string(kBrokenXls);
    RowBuffer row;
    const unsigned int step = std::max(rows / 100, 1u);
    for (unsigned int r = 0; r < rows; ++r) {
        row.clear();
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v{};
            if (freexl_get_cell_value(xls.handle, r, c, &v) != FREEXL_OK)
                return std::string(kBrokenXls);
            std::string& cell = row.cell(c);
            switch (v.type) {
            case FREEXL_CELL_INT:
                cell = std::to_string(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                cell = shortestDouble(v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_TIME:
                cell = v.value.text_value ? v.value.text_value : "";
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
                cell = std::string(v.value.text_value ? v.value.text_value : "").substr(0, 10);
                break;
            default:
                break;
            }
            if (exceedsMaxCellChars(cell))
                return cellTooLong(r + 1, c);
        }
        if (!row.deliver(onRow))
            return std::nullopt;
        if (progress && r % step == 0)
            progress(static_cast<double>(r) / rows);
    }
    if (progress)
        progress(1.0);
    return std::nullopt;
}

} // namespace qv
