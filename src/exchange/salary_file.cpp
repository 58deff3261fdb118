#include "exchange/salary_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

#include "domain/text_util.h"
#include "exchange/input_limits.h"
#include "platform/platform.h"

namespace qv {

namespace {

constexpr std::size_t kPiece = std::size_t(1) << 20;

SalaryFileFormat formatOf(std::string_view head) {
    if (head.starts_with("PK\x03\x04"))
        return SalaryFileFormat::Xlsx;
    if (head.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return SalaryFileFormat::Xls;
    return SalaryFileFormat::Text;
}

std::optional<std::string> firstBytes(const std::string& path, std::string& head) {
    std::ifstream in(platform::pathFromUtf8(path), std::ios::binary);
    if (!in)
        return std::string(kUnreadableFileMessage);
    head.resize(8);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return std::nullopt;
}

// Feeds the text of a file as UTF-8 to onText, which may be called again from the start
// (after restart()) when the bytes turn out not to be UTF-8. Returns the encoding read, or
// a failure message.
struct TextPass {
    std::function<void()> restart;
    std::function<bool(std::string_view utf8)> onText; // false: enough
};

std::optional<std::string> readText(const std::string& path, TextPass& pass, TextEncoding& used,
                                    const ReadProgress& progress) {
    std::ifstream in(platform::pathFromUtf8(path), std::ios::binary | std::ios::ate);
    if (!in)
        return std::string(kUnreadableFileMessage);
    const auto size = static_cast<double>(std::max<std::streamoff>(in.tellg(), 1));
    in.seekg(0);
    std::vector<char> buffer(kPiece);
    double done = 0;
    const auto report = [&](std::size_t n) {
        done += static_cast<double>(n);
        if (progress)
            progress(std::min(done / size, 1.0));
    };

    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    std::size_t n = static_cast<std::size_t>(in.gcount());
    const std::string_view first(buffer.data(), n);
    const bool utf16 = first.starts_with("\xFF\xFE") || first.starts_with("\xFE\xFF");

    // A NUL byte is in no text a spreadsheet writes as UTF-8 or GB18030: it is UTF-16 without
    // its mark, or no text at all.
    const auto hasNul = [](std::string_view s) {
        return std::memchr(s.data(), '\0', s.size()) != nullptr;
    };

    if (!utf16) {
        // UTF-8 first: only the bytes after the last line break wait for the next piece, as a
        // line break never sits inside a multi-byte character.
        bool valid = true;
        bool more = true;
        std::string carry;
        std::string_view piece = first;
        for (;;) {
            const std::size_t cut = piece.find_last_of("\r\n");
            const bool last = piece.empty() || !in;
            if (last) {
                carry.append(piece);
                valid = isValidUtf8(carry) && !hasNul(carry);
                if (valid)
                    more = pass.onText(carry);
                break;
            }
            if (cut == std::string_view::npos) {
                carry.append(piece);
                // No line break for megabytes: whatever the encoding, no line is this long.
                if (carry.size() > limits::kMaxLineBytes)
                    return lineTooLongMessage();
            } else {
                carry.append(piece.substr(0, cut + 1));
                valid = isValidUtf8(carry) && !hasNul(carry);
                if (!valid)
                    break;
                more = pass.onText(carry);
                carry.assign(piece.substr(cut + 1));
                if (!more)
                    break;
            }
            report(piece.size());
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            n = static_cast<std::size_t>(in.gcount());
            piece = std::string_view(buffer.data(), n);
        }
        if (in.bad())
            return std::string(kUnreadableFileMessage);
        if (valid) {
            used = TextEncoding::Utf8;
            if (progress)
                progress(1.0);
            return std::nullopt;
        }
        // Not UTF-8: what Excel and WPS write as "CSV" on Chinese Windows. Read again from
        // the start; whatever was taken so far is dropped.
        pass.restart();
        in.clear();
        in.seekg(0);
        done = 0;
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        n = static_cast<std::size_t>(in.gcount());
    }

    used = utf16 ? TextEncoding::Utf16 : TextEncoding::Gb18030;
    TextDecoder decoder(used);
    std::string utf8;
    for (;;) {
        const std::string_view piece(buffer.data(), n);
        const bool last = !in || n == 0;
        if (!utf16 && hasNul(piece))
            return std::string(kUnknownEncodingMessage);
        utf8.clear();
        if (!decoder.decode(piece, last, utf8))
            return std::string(kUnknownEncodingMessage);
        if (!utf8.empty() && !pass.onText(utf8))
            return std::nullopt;
        report(n);
        if (last)
            break;
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        n = static_cast<std::size_t>(in.gcount());
    }
    if (in.bad())
        return std::string(kUnreadableFileMessage);
    return std::nullopt;
}

std::optional<std::string> readWorkbook(SalaryFileFormat format, const std::string& path,
                                        const SheetRowSink& onRow, const ReadProgress& progress,
                                        std::string_view sheetName) {
    return format == SalaryFileFormat::Xlsx ? readXlsxRows(path, onRow, progress, sheetName)
                                            : readXlsRows(path, onRow, progress);
}

} // namespace

SalaryFileRead readSalaryFile(const std::string& path, const SalaryColumnMapping* mapping,
                              const ReadProgress& progress, std::string_view sheetName) {
    SalaryFileRead out;
    std::string head;
    if (auto f = firstBytes(path, head)) {
        out.failure = std::move(f);
        return out;
    }
    out.format = formatOf(head);
    auto reader = std::make_unique<SalaryCsvReader>(mapping);
    std::optional<std::string> failure;
    if (out.format == SalaryFileFormat::Text) {
        TextPass pass;
        pass.restart = [&] { reader = std::make_unique<SalaryCsvReader>(mapping); };
        pass.onText = [&](std::string_view text) {
            reader->feed(text);
            return !reader->failed();
        };
        failure = readText(path, pass, out.encoding, progress);
    } else {
        const SheetRowSink onRow = [&](const SheetRow& row) {
            reader->feedRow(row);
            return !reader->failed();
        };
        failure = readWorkbook(out.format, path, onRow, progress, sheetName);
    }
    if (failure) {
        out.failure = std::move(failure);
        return out;
    }
    out.parsed = reader->finish();
    return out;
}

SalaryFilePreview previewSalaryFile(const std::string& path, std::size_t maxRows,
                                    std::string_view sheetName) {
    SalaryFilePreview out;
    std::string head;
    if (auto f = firstBytes(path, head)) {
        out.failure = std::move(f);
        return out;
    }
    out.format = formatOf(head);
    std::optional<std::string> failure;
    if (out.format == SalaryFileFormat::Text) {
        std::string text;
        TextPass pass;
        pass.restart = [&] { text.clear(); };
        bool tooLong = false;
        pass.onText = [&](std::string_view piece) {
            text.append(piece);
            // Lines of megabytes are no header: the preview keeps only whole lines and
            // refuses a file that has none within the limit.
            if (text.size() > limits::kMaxLineBytes) {
                const std::size_t lastBreak = text.find_last_of("\r\n");
                tooLong = lastBreak == std::string::npos;
                text.resize(tooLong ? 0 : lastBreak + 1);
                return false;
            }
            // Enough once maxRows lines are surely in; the preview needs no more.
            return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) <=
                   maxRows * 2 + 16;
        };
        failure = readText(path, pass, out.encoding, {});
        if (!failure && tooLong)
            failure = lineTooLongMessage();
        if (!failure)
            out.rows = splitCsvRows(text, maxRows);
        // The workbook readers refuse such a cell themselves; text gets the same answer
        // before a header of megabytes reaches the mapping dialog.
        for (std::size_t r = 0; r < out.rows.size() && !failure; ++r) {
            for (const std::string& cell : out.rows[r]) {
                if (exceedsMaxCellChars(cell)) {
                    failure =
                        "第 " + std::to_string(r + 1) +
                        " 行有一个超过 32767 个字符的单元格，不是工资表的内容；未导入任何数据";
                    break;
                }
            }
        }
    } else {
        const SheetRowSink onRow = [&](const SheetRow& row) {
            std::vector<std::string> cells;
            bool any = false;
            for (const std::string_view c : row.cells) {
                cells.emplace_back(trimUnicode(c));
                any = any || !cells.back().empty();
            }
            if (any)
                out.rows.push_back(std::move(cells));
            return out.rows.size() < maxRows;
        };
        failure = readWorkbook(out.format, path, onRow, {}, sheetName);
        // The tab's name: clerks often write the month there.
        if (!failure && !sheetName.empty()) {
            out.sheetName = sheetName;
        } else if (!failure && out.format == SalaryFileFormat::Xlsx) {
            std::vector<XlsxSheet> sheets;
            if (!listXlsxSheets(path, sheets) && !sheets.empty())
                out.sheetName = sheets.front().name;
        } else if (!failure) {
            out.sheetName = xlsFirstSheetName(path);
        }
    }
    if (failure) {
        out.rows.clear();
        out.failure = std::move(failure);
    }
    return out;
}

SalaryFilePreview readWholeSheetFile(const std::string& path, std::size_t maxRows,
                                     std::uint64_t maxTextBytes, std::string_view sheetName,
                                     const ReadProgress& progress) {
    SalaryFilePreview out;
    std::string head;
    if (auto f = firstBytes(path, head)) {
        out.failure = std::move(f);
        return out;
    }
    out.format = formatOf(head);
    const std::string tooMany = "文件超过 " + groupedDigits(maxRows) + " 行的限制，未导入任何数据";
    std::optional<std::string> failure;
    if (out.format == SalaryFileFormat::Text) {
        std::string text;
        bool tooLarge = false;
        TextPass pass;
        pass.restart = [&] { text.clear(); };
        pass.onText = [&](std::string_view piece) {
            text.append(piece);
            tooLarge = text.size() > maxTextBytes;
            return !tooLarge;
        };
        failure = readText(path, pass, out.encoding, progress);
        if (!failure && tooLarge)
            failure =
                "文件超过 " + groupedDigits(maxTextBytes >> 20) + " MB 的限制，未导入任何数据";
        if (!failure) {
            out.rows = splitCsvRows(text, maxRows + 1);
            if (out.rows.size() > maxRows)
                failure = tooMany;
        }
    } else {
        bool more = false;
        const SheetRowSink onRow = [&](const SheetRow& row) {
            std::vector<std::string> cells;
            bool any = false;
            for (const std::string_view c : row.cells) {
                cells.emplace_back(trimUnicode(c));
                any = any || !cells.back().empty();
            }
            if (!any)
                return true;
            if (out.rows.size() >= maxRows) {
                more = true;
                return false;
            }
            out.rows.push_back(std::move(cells));
            return true;
        };
        failure = readWorkbook(out.format, path, onRow, progress, sheetName);
        if (!failure && more)
            failure = tooMany;
        if (!failure)
            out.sheetName = std::string(sheetName);
    }
    for (std::size_t r = 0; r < out.rows.size() && !failure; ++r) {
        for (const std::string& cell : out.rows[r]) {
            if (exceedsMaxCellChars(cell)) {
                failure = "第 " + std::to_string(r + 1) +
                          " 行有一个超过 32767 个字符的单元格；未导入任何数据";
                break;
            }
        }
    }
    if (failure) {
        out.rows.clear();
        out.failure = std::move(failure);
    }
    return out;
}

} // namespace qv
