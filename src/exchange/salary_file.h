#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exchange/salary_csv.h"
#include "exchange/salary_workbook.h"
#include "exchange/text_encoding.h"

namespace qv {

// What a salary file turned out to be, by its bytes rather than its name: a clerk's
// ".csv" may well be a workbook and the other way round.
enum class SalaryFileFormat { Text, Xlsx, Xls };

struct SalaryFileRead {
    // The file as a whole could not be read: one message for the user, and nothing else.
    std::optional<std::string> failure;
    SalaryFileFormat format = SalaryFileFormat::Text;
    TextEncoding encoding = TextEncoding::Utf8; // of a text file
    ParsedSalaryCsv parsed;
};

inline constexpr std::string_view kUnknownEncodingMessage =
    "无法识别文件编码：不是 UTF-8、GB18030（GBK）或带 BOM 的 UTF-16 文本。"
    "请在表格软件中另存为“CSV UTF-8”或 Excel 工作簿后重试";
inline constexpr std::string_view kUnreadableFileMessage = "无法读取文件";

// Reads a salary file of any kind the program takes: text (UTF-8 with or without BOM,
// GB18030/GBK, UTF-16 with BOM; comma or tab separated), .xlsx or .xls, in the program's
// own columns or, with a mapping, in the columns of someone else's payroll sheet. Every
// row goes through the rules of parseSalaryCsv. The path is UTF-8. Text is read in pieces,
// so a file of any size is never held whole. Never throws for a bad file. Of an .xlsx the
// sheet named is read, else the first visible worksheet (see listXlsxSheets).
SalaryFileRead readSalaryFile(const std::string& path, const SalaryColumnMapping* mapping = nullptr,
                              const ReadProgress& progress = {}, std::string_view sheetName = {});

// The first rows of a file as cells (blank rows left out, as the reader counts lines), for
// choosing the columns of a payroll sheet.
struct SalaryFilePreview {
    std::optional<std::string> failure;
    SalaryFileFormat format = SalaryFileFormat::Text;
    TextEncoding encoding = TextEncoding::Utf8;
    std::vector<std::vector<std::string>> rows;
    std::string sheetName; // of the worksheet read, for a workbook
};
SalaryFilePreview previewSalaryFile(const std::string& path, std::size_t maxRows,
                                    std::string_view sheetName = {});

// Every row of a smaller table of the same kinds (a payments file), held whole: blank rows
// left out as the reader counts lines, cells trimmed. Refused, with a message, beyond maxRows
// rows or (text) maxTextBytes of UTF-8, and with a cell beyond kMaxCellChars.
SalaryFilePreview readWholeSheetFile(const std::string& path, std::size_t maxRows,
                                     std::uint64_t maxTextBytes, std::string_view sheetName = {},
                                     const ReadProgress& progress = {});

} // namespace qv
