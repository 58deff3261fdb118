#include "exchange/salary_workbook.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>

#include <freexl.h>
#include <minizip/unzip.h>
#include <xlsxwriter.h>

#include "domain/text_util.h"
#include "exchange/input_limits.h"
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
constexpr std::string_view kTooLarge = "工作表过大（解压后超过 512 MB），不是一份工资表";
constexpr std::string_view kNotPayroll = "，不是一份工资表；未导入任何数据";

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

std::string tooManyRows() {
    return "工作表超过 " + groupedDigits(limits::kMaxSheetRows) + " 行" + std::string(kNotPayroll);
}

std::string tooManyCellsInRow(std::size_t sheetRow) {
    return "工作表第 " + std::to_string(sheetRow) + " 行的单元格过多（超过 " +
           groupedDigits(limits::kMaxCellsPerRow) + " 个）" + std::string(kNotPayroll);
}

std::string tooManyCells() {
    return "工作表的单元格过多（超过 " + groupedDigits(limits::kMaxSheetCells) + " 个）" +
           std::string(kNotPayroll);
}

std::string rowTooLarge(std::size_t sheetRow) {
    return "工作表第 " + std::to_string(sheetRow) + " 行的内容过多（超过 " +
           std::to_string(limits::kMaxLineBytes >> 20) + " MB）" + std::string(kNotPayroll);
}

// Excel writes a character XML cannot carry (a control character, say) as _xHHHH_, the
// code unit in hex, and a literal "_x" that looks like one with its '_' as _x005F_.
std::optional<char16_t> xlsxEscapeAt(std::string_view s, std::size_t i) {
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_')
        return std::nullopt;
    unsigned value = 0;
    const auto [ptr, ec] = std::from_chars(s.data() + i + 2, s.data() + i + 6, value, 16);
    if (ec != std::errc() || ptr != s.data() + i + 6)
        return std::nullopt;
    return static_cast<char16_t>(value);
}

// The text of a string cell with Excel's escapes decoded; a lone surrogate becomes U+FFFD.
void decodeXlsxEscapes(std::string& text) {
    if (text.find("_x") == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::optional<char16_t> unit = xlsxEscapeAt(text, i);
        if (!unit) {
            out.push_back(text[i++]);
            continue;
        }
        i += 7;
        char32_t cp = *unit;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            const std::optional<char16_t> low = xlsxEscapeAt(text, i);
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
                i += 7;
            } else {
                cp = 0xFFFD;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        appendUtf8(out, cp);
    }
    text = std::move(out);
}

// The reverse for the export: control characters (NUL included, which would end the C
// string the writer takes) as _xHHHH_, and the '_' of a literal "_xHHHH_" as _x005F_, so
// that Excel, WPS and this reader all read back the text that was written.
std::string encodeXlsxEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F || (c == '_' && xlsxEscapeAt(text, i))) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "_x%04X_", c);
            out += buf;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// Collects one row's cells, addressed by column, and hands them on as views.
class RowBuffer {
public:
    void clear() {
        m_used = 0;
        m_bytes = 0;
        m_errors.clear();
    }
    std::string& cell(std::size_t column) {
        if (column >= m_cells.size())
            m_cells.resize(column + 1);
        for (std::size_t c = m_used; c <= column; ++c) {
            // A long cell once read must not keep its memory in every later row.
            if (m_cells[c].capacity() > 4096)
                std::string().swap(m_cells[c]);
            else
                m_cells[c].clear();
        }
        m_used = std::max(m_used, column + 1);
        return m_cells[column];
    }
    // Bytes of the row's cells so far, counted as each is filled.
    void counted(std::size_t bytes) { m_bytes += bytes; }
    std::size_t bytes() const { return m_bytes; }
    std::size_t width() const { return m_used; }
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
    std::size_t m_bytes = 0;
    std::vector<std::string_view> m_views;
    std::vector<std::size_t> m_errors;
};

// ---------------------------------------------------------------------------------------
// .xlsx

// minizip's own opening goes through the narrow fopen, which on Windows cannot name every
// Chinese file; its reading works on any FILE*, so only the opening is ours.
voidpf ZCALLBACK openForReading(voidpf, const void* name, int) {
    return platform::openFile(*static_cast<const std::filesystem::path*>(name), "rb");
}

unzFile openZip(const std::string& path) {
    zlib_filefunc64_def io;
    fill_fopen64_filefunc(&io);
    io.zopen64_file = openForReading;
    const std::filesystem::path name = platform::pathFromUtf8(path);
    return unzOpen2_64(&name, &io);
}

class ZipArchive {
public:
    explicit ZipArchive(const std::string& path) : m_zip(openZip(path)) {}
    ~ZipArchive() {
        if (m_zip)
            unzClose(m_zip);
    }
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool isOpen() const { return m_zip != nullptr; }

    enum class Read { Ok, Missing, Broken, TooLarge, Encrypted, Stopped };
    // Hands the decompressed bytes of a part on in pieces, with the share read so far;
    // onBytes returns false to stop (Stopped). At most maxBytes are decompressed.
    Read stream(const std::string& name, std::uint64_t maxBytes,
                const std::function<bool(std::string_view bytes, double done)>& onBytes) {
        if (unzLocateFile(m_zip, name.c_str(), 2) != UNZ_OK)
            return Read::Missing;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return Read::Broken;
        if (info.flag & 1u)
            return Read::Encrypted;
        if (info.uncompressed_size > maxBytes)
            return Read::TooLarge;
        if (unzOpenCurrentFile(m_zip) != UNZ_OK)
            return Read::Broken;
        const double size = static_cast<double>(std::max<std::uint64_t>(info.uncompressed_size, 1));
        std::uint64_t total = 0;
        std::array<char, 1 << 16> buffer;
        for (;;) {
            const int n = unzReadCurrentFile(m_zip, buffer.data(), buffer.size());
            if (n < 0) {
                unzCloseCurrentFile(m_zip);
                return Read::Broken;
            }
            if (n == 0)
                break;
            total += static_cast<std::uint64_t>(n);
            // The size in the directory may lie; the bytes themselves decide.
            if (total > maxBytes) {
                unzCloseCurrentFile(m_zip);
                return Read::TooLarge;
            }
            if (!onBytes(std::string_view(buffer.data(), static_cast<std::size_t>(n)),
                         std::min(static_cast<double>(total) / size, 1.0))) {
                unzCloseCurrentFile(m_zip);
                return Read::Stopped;
            }
        }
        return unzCloseCurrentFile(m_zip) == UNZ_OK ? Read::Ok : Read::Broken;
    }

    // A small part read whole.
    Read read(const std::string& name, std::string& out) {
        out.clear();
        return stream(name, limits::kMaxWholePartBytes, [&out](std::string_view bytes, double) {
            out.append(bytes);
            return true;
        });
    }

private:
    unzFile m_zip;
};

std::optional<std::string> failureOf(ZipArchive::Read r) {
    switch (r) {
    case ZipArchive::Read::Ok:
    case ZipArchive::Read::Missing:
    case ZipArchive::Read::Stopped:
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

// What a reader of XML pieces says after each one.
struct PieceVerdict {
    enum class Next { Go, Stop, Fail } next = Next::Go;
    std::string failure;
    static PieceVerdict go() { return {}; }
    static PieceVerdict stop() { return {Next::Stop, {}}; }
    static PieceVerdict fail(std::string why) { return {Next::Fail, std::move(why)}; }
};

// Where a run of XML can be cut so that every tag and text before the cut is whole: just
// before its last '<', unless that falls inside a comment or CDATA section still open.
std::size_t xmlCut(std::string_view xml) {
    std::size_t cut = xml.rfind('<');
    if (cut == std::string_view::npos)
        return 0;
    for (const auto& [open, close] :
         {std::pair<std::string_view, std::string_view>{"<!--", "-->"}, {"<![CDATA[", "]]>"}}) {
        const std::size_t at = xml.substr(0, cut).rfind(open);
        if (at != std::string_view::npos && xml.find(close, at + open.size()) > cut)
            cut = std::min(cut, at);
    }
    return cut;
}

// Streams a part through parse in pieces of about a megabyte, each cut before a tag, so
// that a sheet of hundreds of megabytes never sits in memory whole.
std::optional<std::string>
readXmlPieces(ZipArchive& zip, const std::string& part, bool required,
              const std::function<PieceVerdict(std::string_view xml, double done)>& parse) {
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    std::string buffer;
    std::optional<std::string> failure;
    const ZipArchive::Read r =
        zip.stream(part, limits::kMaxPartBytes, [&](std::string_view bytes, double done) {
            buffer.append(bytes);
            if (buffer.size() < kPiece)
                return true;
            std::size_t cut = xmlCut(buffer);
            if (cut == 0) {
                if (buffer.size() <= limits::kMaxXmlTokenBytes)
                    return true;
                // One text of megabytes: given on in parts, each decoded alone. Such a text
                // decodes to far more than a cell holds, so the reader refuses the cell it
                // fills, and a tag of that size is no tag it can read at all.
                cut = buffer.size();
            }
            PieceVerdict v = parse(std::string_view(buffer).substr(0, cut), done);
            buffer.erase(0, cut);
            if (v.next == PieceVerdict::Next::Fail)
                failure = std::move(v.failure);
            return v.next == PieceVerdict::Next::Go;
        });
    if (failure)
        return failure;
    if (r == ZipArchive::Read::Missing)
        return required ? std::optional<std::string>(kBrokenXlsx) : std::nullopt;
    if (r != ZipArchive::Read::Ok)
        return failureOf(r);
    PieceVerdict v = parse(buffer, 1.0);
    if (v.next == PieceVerdict::Next::Fail)
        return std::move(v.failure);
    return std::nullopt;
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

// The shared strings of a workbook end to end in one buffer: a table of millions of short
// strings costs its text and four bytes each instead of a string object each.
class SharedStrings {
public:
    void begin() { m_starts.push_back(static_cast<std::uint32_t>(m_text.size())); }
    std::string& text() { return m_text; }
    std::size_t size() const { return m_starts.size(); }
    std::string_view at(std::size_t i) const {
        const std::size_t start = m_starts[i];
        const std::size_t end = i + 1 < m_starts.size() ? m_starts[i + 1] : m_text.size();
        return std::string_view(m_text).substr(start, end - start);
    }

private:
    std::string m_text;
    std::vector<std::uint32_t> m_starts;
};
static_assert(limits::kMaxSharedStringBytes < (std::size_t(1) << 32), "offsets fit 32 bits");

struct Workbook {
    std::string sheetPart;
    bool date1904 = false;
    SharedStrings sharedStrings;
    std::vector<bool> dateStyle; // by cell format index
};

// A sheet as the workbook lists it.
struct SheetEntry {
    std::string name;
    std::string part;
    bool visible = true;
    bool worksheet = true; // not a chart sheet, dialog sheet or macro sheet
};

// The sheets in workbook order, with where each one's part lies and what it is.
std::optional<std::string> readSheetList(ZipArchive& zip, bool& date1904,
                                         std::vector<SheetEntry>& sheets) {
    std::string xml;
    if (auto f = failureOf(zip.read("xl/workbook.xml", xml)))
        return f;
    std::vector<std::optional<std::string>> relIds;
    XmlPull p(xml);
    for (XmlPull::Kind k; (k = p.next()) != XmlPull::Kind::Done;) {
        if (k != XmlPull::Kind::Start)
            continue;
        if (p.name() == "workbookPr") {
            const std::optional<std::string> v = p.attr("date1904");
            date1904 = v && (*v == "1" || *v == "true");
        } else if (p.name() == "sheet") {
            SheetEntry& sheet = sheets.emplace_back();
            sheet.name = p.attr("name").value_or("");
            const std::string state = p.attr("state").value_or("visible");
            sheet.visible = state != "hidden" && state != "veryHidden";
            relIds.push_back(p.attr("id"));
        }
    }
    if (sheets.empty())
        return std::string(kNoSheet);
    // Without relationships the parts are where Excel puts them.
    for (std::size_t i = 0; i < sheets.size(); ++i)
        sheets[i].part = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
    std::string rels;
    if (zip.read("xl/_rels/workbook.xml.rels", rels) != ZipArchive::Read::Ok)
        return std::nullopt;
    XmlPull r(rels);
    for (XmlPull::Kind k; (k = r.next()) != XmlPull::Kind::Done;) {
        if (k != XmlPull::Kind::Start || r.name() != "Relationship")
            continue;
        const std::optional<std::string> id = r.attr("Id");
        const std::string target = r.attr("Target").value_or("");
        const std::string type = r.attr("Type").value_or("");
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            if (!relIds[i] || relIds[i] != id)
                continue;
            if (target.starts_with('/'))
                sheets[i].part = target.substr(1);
            else if (!target.empty())
                sheets[i].part = "xl/" + target;
            sheets[i].worksheet = type.empty() ? target.find("chartsheets/") == std::string::npos
                                               : type.ends_with("/worksheet");
        }
    }
    return std::nullopt;
}

// The sheet to read: the one named, else the first visible worksheet. Hidden sheets often
// hold a template's parameters, and a chart sheet holds no cells at all.
std::optional<std::string> readWorkbookPart(ZipArchive& zip, Workbook& wb,
                                            std::string_view sheetName) {
    std::vector<SheetEntry> sheets;
    if (auto f = readSheetList(zip, wb.date1904, sheets))
        return f;
    for (const SheetEntry& sheet : sheets) {
        if (sheet.worksheet && (sheetName.empty() ? sheet.visible : sheet.name == sheetName)) {
            wb.sheetPart = sheet.part;
            return std::nullopt;
        }
    }
    if (!sheetName.empty())
        return "工作簿中没有名为“" + std::string(sheetName) + "”的工作表";
    return std::string("工作簿中没有可见的工作表");
}

std::optional<std::string> readSharedStrings(ZipArchive& zip, Workbook& wb) {
    bool inItem = false;
    int phonetic = 0; // inside <rPh>: the reading aid, not the text
    bool inText = false;
    const auto tooMany = [] {
        return PieceVerdict::fail("工作簿的共享字符串过多（超过 " +
                                  groupedDigits(limits::kMaxSharedStrings) + " 个）" +
                                  std::string(kNotPayroll));
    };
    const auto tooLarge = [] {
        return PieceVerdict::fail("工作簿的共享字符串过大（超过 " +
                                  std::to_string(limits::kMaxSharedStringBytes >> 20) + " MB）" +
                                  std::string(kNotPayroll));
    };
    return readXmlPieces(zip, "xl/sharedStrings.xml", false, [&](std::string_view xml, double) {
        XmlPull p(xml);
        for (XmlPull::Kind k; (k = p.next()) != XmlPull::Kind::Done;) {
            if (k == XmlPull::Kind::Start) {
                if (p.name() == "si") {
                    if (wb.sharedStrings.size() >= limits::kMaxSharedStrings)
                        return tooMany();
                    wb.sharedStrings.begin();
                    inItem = true;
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
                    inItem = false;
            } else if (k == XmlPull::Kind::Text && inText && inItem && phonetic == 0) {
                p.appendText(wb.sharedStrings.text());
                if (wb.sharedStrings.text().size() > limits::kMaxSharedStringBytes)
                    return tooLarge();
            }
        }
        return PieceVerdict::go();
    });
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

// The sheet's cells, read piece by piece: what is half read waits here for the next piece.
class SheetReader {
public:
    SheetReader(const Workbook& wb, const SheetRowSink& onRow) : m_wb(wb), m_onRow(onRow) {}

    PieceVerdict read(std::string_view xml);

private:
    PieceVerdict endCell();

    const Workbook& m_wb;
    const SheetRowSink& m_onRow;
    RowBuffer m_row;
    std::size_t m_sheetRow = 0;
    std::size_t m_rows = 0;
    std::size_t m_cellsInRow = 0;
    std::uint64_t m_cells = 0;
    std::size_t m_nextColumn = 0;
    // The cell being read.
    std::size_t m_column = 0;
    std::string m_type;
    std::size_t m_style = 0;
    std::string m_value;
    std::string m_inlineText;
    bool m_inValue = false;
    bool m_inInline = false;
    bool m_inInlineText = false;
    int m_phonetic = 0;
};

PieceVerdict SheetReader::read(std::string_view xml) {
    // A cell's text beyond this is refused at its end anyway; counting on would only fill
    // memory with rich-text runs of one cell.
    constexpr std::size_t kMaxCellBytes = kMaxCellChars * 4;
    XmlPull p(xml);
    for (XmlPull::Kind k; (k = p.next()) != XmlPull::Kind::Done;) {
        if (k == XmlPull::Kind::Error)
            return PieceVerdict::fail(std::string(kBrokenXlsx));
        if (k == XmlPull::Kind::Start) {
            const std::string_view name = p.name();
            if (name == "row") {
                m_row.clear();
                m_nextColumn = 0;
                m_cellsInRow = 0;
                const std::optional<std::string> r = p.attr("r");
                std::uint64_t number = m_sheetRow + 1;
                if (r) {
                    const auto [ptr, ec] =
                        std::from_chars(r->data(), r->data() + r->size(), number);
                    if (ec == std::errc::result_out_of_range)
                        return PieceVerdict::fail(tooManyRows());
                }
                if (++m_rows > limits::kMaxSheetRows || number > limits::kMaxSheetRows)
                    return PieceVerdict::fail(tooManyRows());
                m_sheetRow = static_cast<std::size_t>(number);
            } else if (name == "c") {
                if (++m_cellsInRow > limits::kMaxCellsPerRow)
                    return PieceVerdict::fail(tooManyCellsInRow(m_sheetRow));
                const std::optional<std::string> ref = p.attr("r");
                const std::optional<std::size_t> c = ref ? columnOfReference(*ref) : m_nextColumn;
                if (!c || *c >= limits::kMaxSheetColumns)
                    return PieceVerdict::fail(std::string(kBrokenXlsx));
                m_column = *c;
                m_nextColumn = m_column + 1;
                m_type = p.attr("t").value_or("n");
                m_style = static_cast<std::size_t>(std::atol(p.attr("s").value_or("0").c_str()));
                m_value.clear();
                m_inlineText.clear();
                if (p.selfClosing())
                    p.next(); // an empty cell that carries only a format: its End is passed over
            } else if (name == "v") {
                m_inValue = !p.selfClosing();
            } else if (name == "is") {
                m_inInline = !p.selfClosing();
            } else if (name == "t" && m_inInline) {
                m_inInlineText = !p.selfClosing();
            } else if (name == "rPh") {
                ++m_phonetic;
            }
        } else if (k == XmlPull::Kind::Text) {
            if (m_inValue)
                p.appendText(m_value);
            else if (m_inInlineText && m_phonetic == 0)
                p.appendText(m_inlineText);
            if (m_value.size() > kMaxCellBytes || m_inlineText.size() > kMaxCellBytes)
                return PieceVerdict::fail(cellTooLong(m_sheetRow, m_column));
        } else if (k == XmlPull::Kind::End) {
            const std::string_view name = p.name();
            if (name == "v") {
                m_inValue = false;
            } else if (name == "t") {
                m_inInlineText = false;
            } else if (name == "is") {
                m_inInline = false;
            } else if (name == "rPh") {
                m_phonetic = std::max(0, m_phonetic - 1);
            } else if (name == "c") {
                PieceVerdict v = endCell();
                if (v.next != PieceVerdict::Next::Go)
                    return v;
            } else if (name == "row") {
                m_cells += m_row.width();
                if (m_cells > limits::kMaxSheetCells)
                    return PieceVerdict::fail(tooManyCells());
                if (!m_row.deliver(m_onRow))
                    return PieceVerdict::stop();
                m_row.clear();
            }
        }
    }
    return PieceVerdict::go();
}

PieceVerdict SheetReader::endCell() {
    std::string& cell = m_row.cell(m_column);
    if (m_type == "s") {
        std::size_t index = 0;
        const auto [ptr, ec] =
            std::from_chars(m_value.data(), m_value.data() + m_value.size(), index);
        if (ec != std::errc() || index >= m_wb.sharedStrings.size())
            return PieceVerdict::fail(std::string(kBrokenXlsx));
        cell = m_wb.sharedStrings.at(index);
        decodeXlsxEscapes(cell);
    } else if (m_type == "inlineStr") {
        cell = m_inlineText;
        decodeXlsxEscapes(cell);
    } else if (m_type == "str") {
        cell = m_value; // a formula's text result
        decodeXlsxEscapes(cell);
    } else if (m_type == "e") {
        cell = m_value;
        m_row.markError(m_column);
    } else if (m_type == "d") {
        cell = m_value.substr(0, 10);
    } else if (m_type == "n" && !m_value.empty() && m_style < m_wb.dateStyle.size() &&
               m_wb.dateStyle[m_style]) {
        char* end = nullptr;
        const double serial = std::strtod(m_value.c_str(), &end);
        cell = end && *end == '\0' ? spreadsheetDateText(serial, m_wb.date1904) : m_value;
    } else {
        cell = m_value; // numbers as written, formula texts, booleans
    }
    if (exceedsMaxCellChars(cell))
        return PieceVerdict::fail(cellTooLong(m_sheetRow, m_column));
    m_row.counted(cell.size());
    if (m_row.bytes() > limits::kMaxLineBytes)
        return PieceVerdict::fail(rowTooLarge(m_sheetRow));
    return PieceVerdict::go();
}

// ---------------------------------------------------------------------------------------
// .xls

// FreeXL 1.0.6 trusts the compound file's own bookkeeping, and a crafted file turns that
// against it. It converts the name of every entry of the first directory sector with the
// length the entry states, up to 65,535 bytes, from a buffer of one sector on its stack;
// and it follows the chain of DIFAT sectors as often as the header says, reading every FAT
// sector each one names into a list, so a chain that points at itself keeps it reading and
// allocating for as long as the header's count allows (billions). Each part is checked
// here as FreeXL will read it — the same sectors, found by the same unsigned, wrapping
// arithmetic — before FreeXL sees the file: a real file names no entry longer than the 64
// bytes a name holds, no more FAT or mini FAT sectors than its size can need, no stream
// longer than itself, no sheet with two DIMENSION records and no shared string beyond its
// records.
// FreeXL walks the shared-string table of an .xls trusting each string's lengths, and it
// reads only what it read before a record ended again in the next one: the rest of a split
// string and the formatting bytes that ran over are taken from the next CONTINUE record
// without asking whether they fit there, and a second SST record is read as if it went on
// from the first. So the walk is done here exactly as FreeXL does it — the same state
// carried from record to record, the same 32-bit sums — and a file is refused when any byte
// FreeXL would read lies outside its record. Every string of a real table fits.
class SharedStringWalk {
public:
    // False when FreeXL would read outside the record.
    bool feed(std::span<const unsigned char> record) {
        const std::uint64_t size = record.size();
        const auto fits = [&](std::uint64_t at, std::uint64_t n) { return at + n <= size; };
        const auto u16at = [&](std::uint64_t at) {
            return unsigned(record[at]) | unsigned(record[at + 1]) << 8;
        };
        const auto u32at = [&](std::uint64_t at) {
            return std::uint32_t(u16at(at)) | std::uint32_t(u16at(at + 2)) << 16;
        };
        std::uint64_t p = 0;
        if (!m_started) {
            if (!fits(0, 8))
                return false;
            m_count = u32at(4);
            m_started = true;
            if (m_count > 1024 * 1024)
                return false; // FreeXL gives up on such a count
            p = 8;
        } else if (m_length > 0) {
            // The rest of a split string: a flag byte, then the characters.
            if (!fits(0, 1))
                return false;
            const bool wide = record[0] & 0x01;
            p = 1;
            const std::uint64_t rest = m_length - m_offset;
            if (!wide) {
                if (!fits(p, rest))
                    return false; // checked byte by byte by FreeXL, which refuses the file
            } else if (!fits(p, rest * 2)) {
                return false; // copied whole, unchecked
            }
            p += wide ? rest * 2 : rest;
            p += m_skip;
            // Formatting bytes beyond 2 GB: FreeXL's 32-bit end-of-record test no longer
            // sees the end and it reads on far outside the record.
            if (p > 0x7FFFFFFF)
                return false;
            // What ran over is kept where the next string's start does not look for it.
            m_skip = p >= size ? std::uint32_t(p - size) : 0;
            m_carry = 0;
            m_length = 0;
            m_offset = 0;
            ++m_index;
        }
        for (; m_index < m_count; ++m_index) {
            if (p >= size)
                return true;
            p += m_carry;
            if (!fits(p, 3))
                return false;
            const std::uint32_t length = u16at(p);
            const unsigned flags = record[p + 2];
            p += 3;
            std::uint32_t runs = 0;
            std::uint32_t extension = 0;
            if (flags & 0x08) {
                if (!fits(p, 2))
                    return false;
                runs = u16at(p);
                p += 2;
            }
            if (flags & 0x04) {
                if (!fits(p, 4))
                    return false;
                extension = u32at(p);
                p += 4;
            }
            const bool wide = flags & 0x01;
            m_skip = extension + runs * 4; // unsigned int arithmetic, as FreeXL sums it
            m_carry = 0;
            m_length = length;
            m_offset = 0;
            const std::uint64_t required = wide ? std::uint64_t(length) * 2 : length;
            const std::uint64_t available = size - p;
            if (required > available) {
                m_offset = static_cast<std::uint32_t>(wide ? available / 2 : available);
                return true; // goes on in the next record
            }
            if (length == 0)
                return false; // refused by FreeXL as crafted
            p += required;
            p += m_skip;
            // Formatting bytes beyond 2 GB: FreeXL's 32-bit end-of-record test no longer
            // sees the end and it reads on far outside the record.
            if (p > 0x7FFFFFFF)
                return false;
            m_carry = p >= size ? std::uint32_t(p - size) : 0;
            m_length = 0;
            m_skip = 0;
        }
        return true;
    }

private:
    bool m_started = false;
    std::uint32_t m_count = 0;
    std::uint32_t m_index = 0;
    std::uint32_t m_length = 0; // of a string split over records, else 0
    std::uint32_t m_offset = 0; // its characters already read
    std::uint32_t m_skip = 0;   // its formatting bytes to pass after the characters
    std::uint32_t m_carry = 0;  // formatting bytes that ran over into the next record
};

bool compoundFileIsSound(const std::string& path) {
    std::error_code error;
    const std::uint64_t fileSize = std::filesystem::file_size(platform::pathFromUtf8(path), error);
    std::ifstream in(platform::pathFromUtf8(path), std::ios::binary);
    std::array<unsigned char, 512> header{};
    if (error || !in.read(reinterpret_cast<char*>(header.data()), header.size()))
        return true; // FreeXL refuses a file this short by itself
    const auto u16 = [](const unsigned char* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; };
    const auto u32 = [](const unsigned char* p) {
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
               std::uint32_t(p[3]) << 24;
    };
    const unsigned shift = u16(header.data() + 30);
    if (shift != 9 && shift != 12)
        return true; // refused by FreeXL before it reads any sector
    const std::uint32_t sectorSize = shift == 12 ? 4096 : 512;
    const std::uint32_t perSector = sectorSize / 4;
    std::vector<unsigned char> sector(sectorSize);
    // False when the sector cannot be read whole: FreeXL's own read fails there too.
    const auto readSector = [&](std::uint32_t number) {
        const std::uint32_t where = (number + 1) * sectorSize;
        in.clear();
        in.seekg(static_cast<std::streamoff>(static_cast<long>(where)));
        return static_cast<bool>(in.read(reinterpret_cast<char*>(sector.data()), sectorSize));
    };

    // Twice what the file's sectors need, and a little more for tiny files.
    const std::uint64_t sectors = fileSize / sectorSize + 1;
    const std::uint64_t maxFatSectors = 2 * (sectors / perSector + 1) + 4;
    // Mini sectors are 64 bytes, each with a four-byte entry in the mini FAT.
    const std::uint64_t maxMiniFatSectors = 2 * (fileSize / 64 / perSector + 1) + 4;
    if (u32(header.data() + 64) > maxMiniFatSectors)
        return false;
    std::vector<std::uint32_t> fatList; // the FAT's sectors in FreeXL's order
    for (std::size_t i = 0; i < 109; ++i)
        if (const std::uint32_t v = u32(header.data() + 76 + 4 * i); v != 0xFFFFFFFF)
            fatList.push_back(v);
    std::uint64_t fatSectors = fatList.size();
    const std::uint32_t difatSectors = u32(header.data() + 72);
    if (difatSectors > 0) {
        std::uint32_t next = u32(header.data() + 68);
        std::uint64_t blocks = 0;
        for (;;) {
            if (!readSector(next))
                break;
            if (++blocks > sectors)
                return false;
            bool endOfChain = false;
            for (std::uint32_t i = 0; i < perSector; ++i) {
                const std::uint32_t value = u32(sector.data() + 4 * i);
                if (value == 0xFFFFFFFE) {
                    endOfChain = true;
                    break;
                }
                if (i == perSector - 1)
                    next = value;
                else if (value != 0xFFFFFFFF) {
                    if (++fatSectors > maxFatSectors)
                        return false;
                    fatList.push_back(value);
                }
            }
            if (blocks == difatSectors || endOfChain)
                break;
        }
    }
    if (fatSectors > maxFatSectors)
        return false;

    if (!readSector(u32(header.data() + 48)))
        return true;
    constexpr std::size_t kEntrySize = 128;
    constexpr unsigned kNameField = 64;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> root;   // start sector, size
    std::optional<std::pair<std::uint32_t, std::uint32_t>> stream; // the workbook's
    for (std::size_t at = 0; at + kEntrySize <= sector.size(); at += kEntrySize) {
        const unsigned char* entry = sector.data() + at;
        const unsigned nameBytes = u16(entry + kNameField);
        if (nameBytes > kNameField)
            return false;
        std::string name; // UTF-16LE up to its NUL; the names compared are ASCII
        for (unsigned i = 0; i + 1 < nameBytes && (entry[i] != 0 || entry[i + 1] != 0); i += 2)
            name.push_back(entry[i + 1] == 0 ? static_cast<char>(entry[i]) : '?');
        // FreeXL reads the root's mini stream and the workbook stream for as many bytes as
        // their entries state, round the sector chains however they loop: no stream of a
        // real file is larger than the file.
        const bool workbook = name == "Workbook" || name == "Book";
        if ((workbook || name == "Root Entry") && u32(entry + 120) > fileSize)
            return false;
        if (name == "Root Entry")
            root.emplace(u32(entry + 116), u32(entry + 120));
        // FreeXL stops looking at the first workbook entry with a start sector; one without
        // (0xFFFFFFFF) has it read the entries after it too.
        if (workbook && u32(entry + 116) != 0xFFFFFFFF) {
            stream.emplace(u32(entry + 116), u32(entry + 120));
            break;
        }
    }
    if (!stream)
        return true; // FreeXL finds no workbook either

    // The FAT as FreeXL lists it: entry n is the sector after sector n.
    std::vector<std::uint32_t> fat;
    for (const std::uint32_t f : fatList) {
        if (!readSector(f))
            return true; // FreeXL's read of it fails
        for (std::uint32_t i = 0; i < perSector; ++i)
            fat.push_back(u32(sector.data() + 4 * i));
    }
    // A stream's bytes along its chain; a chain that loops or leaves the FAT ends it.
    const auto chain = [&](std::uint32_t start, std::uint64_t size) {
        std::vector<unsigned char> bytes;
        for (std::uint32_t at = start; bytes.size() < size && at < fat.size() && readSector(at);
             at = fat[at]) {
            bytes.insert(bytes.end(), sector.begin(), sector.end());
            if (bytes.size() > fileSize + sectorSize)
                break;
        }
        bytes.resize(std::min<std::uint64_t>(bytes.size(), size));
        return bytes;
    };
    std::vector<unsigned char> workbook;
    // FreeXL takes the workbook from the mini stream only when the header lists mini FAT
    // sectors and the workbook is no larger than the cut-off; it then reads it from the mini
    // stream's first byte on, for the workbook's stated size and whatever the mini FAT says,
    // so a workbook larger than the mini stream is read from beyond that buffer.
    const std::uint32_t miniCutOff = u32(header.data() + 64) > 0 ? u32(header.data() + 56) : 0;
    if (stream->second <= miniCutOff) {
        if (!root)
            return true; // FreeXL has no mini stream to read and stops
        if (stream->second > root->second)
            return false;
        const std::vector<unsigned char> mini = chain(root->first, root->second);
        workbook.assign(mini.begin(), mini.begin() + std::ptrdiff_t(std::min<std::size_t>(
                                                         mini.size(), stream->second)));
    } else {
        workbook = chain(stream->first, stream->second);
    }
    // FreeXL sizes a sheet's cells by its DIMENSION record, and a second one changes the size
    // it later walks without the cells it allocated: Excel writes one per sheet.
    int dimensions = 0;
    SharedStringWalk sharedStrings;
    bool sharedStringsNext = false;
    for (std::size_t at = 0; at + 4 <= workbook.size();) {
        const unsigned type = u16(workbook.data() + at);
        const unsigned length = u16(workbook.data() + at + 2);
        // A record that runs past the stream's end FreeXL reads on from whatever sectors
        // follow, where this check cannot follow it; no real file's record does.
        if (at + 4 + length > workbook.size())
            return false;
        if ((type & 0xFF) == 0x09 && type <= 0x0809) {
            dimensions = 0; // BOF: a new substream
        } else if (type == 0x0200 && ++dimensions > 1) {
            return false;
        }
        // FreeXL hands the SST record and every CONTINUE record after it, up to the next
        // record of another kind, to its shared-string walk; a record longer than its
        // buffer (8,224 bytes) stops its reading there.
        const bool continues = type == 0x003C && sharedStringsNext;
        if (type != 0x003C)
            sharedStringsNext = type == 0x00FC;
        if (type == 0x00FC || continues) {
            if (length > 8224)
                break;
            if (!sharedStrings.feed({workbook.data() + at + 4, length}))
                return false;
        }
        at += 4 + std::size_t(length);
    }
    return true;
}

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
        const std::string name = encodeXlsxEscapes(e.name);
        for (int m = 1; m <= kMonthsPerYear; ++m, ++row) {
            const std::size_t i = static_cast<std::size_t>(m - 1);
            const MonthlyRecord& r = i < e.records.size() ? e.records[i] : empty;
            worksheet_write_string(sheet, row, kNameColumn, name.c_str(), nullptr);
            worksheet_write_number(sheet, row, kMonthColumn, m, nullptr);
            for (std::size_t c = kMonthColumn + 1; c < kSalaryCsvColumnCount; ++c) {
                if (const std::optional<double> v = salaryCsvCellAmount(c, m, r, e.bonus))
                    worksheet_write_number(sheet, row, static_cast<lxw_col_t>(c), *v, amount);
            }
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

std::optional<std::string> writeSheetTableXlsx(const std::string& path, const SheetTable& table,
                                               const CancelToken& cancel) {
    if (table.rows.size() + 1 > limits::kMaxSheetRows)
        return "共 " + groupedDigits(table.rows.size() + 1) + " 行，超过工作表最多 " +
               groupedDigits(limits::kMaxSheetRows) + " 行的限制";
    lxw_workbook* workbook = workbook_new(path.c_str());
    if (!workbook)
        return std::string("无法创建工作簿文件");
    // Closed (and its temporary files removed) however this ends.
    struct Closer {
        lxw_workbook* book;
        bool closed = false;
        ~Closer() {
            if (!closed)
                workbook_close(book);
        }
    } closer{workbook};
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, table.name.c_str());
    if (!sheet)
        return "工作表名称“" + table.name + "”不能用于工作簿";
    lxw_format* header = workbook_add_format(workbook);
    format_set_bold(header);
    format_set_num_format(header, "@");
    lxw_format* text = workbook_add_format(workbook);
    format_set_num_format(text, "@");
    lxw_format* amount = workbook_add_format(workbook);
    format_set_num_format(amount, "0.00");
    for (std::size_t c = 0; c < table.columnWidths.size(); ++c) {
        const auto col = static_cast<lxw_col_t>(c);
        worksheet_set_column(sheet, col, col, table.columnWidths[c], nullptr);
    }
    for (std::size_t c = 0; c < table.header.size(); ++c)
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c),
                               encodeXlsxEscapes(table.header[c]).c_str(), header);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        if (r % 1024 == 0)
            cancel.throwIfCancelled();
        const auto row = static_cast<lxw_row_t>(r + 1);
        for (std::size_t c = 0; c < table.rows[r].size(); ++c) {
            const SheetCell& cell = table.rows[r][c];
            const auto col = static_cast<lxw_col_t>(c);
            if (cell.kind == SheetCell::Kind::Text && !cell.text.empty())
                worksheet_write_string(sheet, row, col, encodeXlsxEscapes(cell.text).c_str(), text);
            else if (cell.kind == SheetCell::Kind::Amount)
                worksheet_write_number(sheet, row, col,
                                       std::isfinite(cell.amount) ? cell.amount : 0.0, amount);
        }
    }
    closer.closed = true;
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
                                        const ReadProgress& progress, std::string_view sheetName) {
    ZipArchive zip(path);
    if (!zip.isOpen())
        return std::string(kBrokenXlsx);
    Workbook wb;
    if (auto f = readWorkbookPart(zip, wb, sheetName))
        return f;
    if (auto f = readSharedStrings(zip, wb))
        return f;
    if (auto f = readStyles(zip, wb))
        return f;
    SheetReader sheet(wb, onRow);
    auto f = readXmlPieces(zip, wb.sheetPart, true, [&](std::string_view xml, double done) {
        PieceVerdict v = sheet.read(xml);
        if (progress && v.next == PieceVerdict::Next::Go)
            progress(done);
        return v;
    });
    return f;
}

std::optional<std::string> listXlsxSheets(const std::string& path, std::vector<XlsxSheet>& sheets) {
    sheets.clear();
    std::vector<SheetEntry> entries;
    {
        ZipArchive zip(path);
        if (!zip.isOpen())
            return std::string(kBrokenXlsx);
        bool date1904 = false;
        if (auto f = readSheetList(zip, date1904, entries))
            return f;
    }
    for (const SheetEntry& entry : entries) {
        if (!entry.visible || !entry.worksheet)
            continue;
        // A sheet holds data once a cell holds text; the first such row is enough to know.
        bool holdsData = false;
        readXlsxRows(
            path,
            [&holdsData](const SheetRow& row) {
                holdsData = std::any_of(row.cells.begin(), row.cells.end(), [](std::string_view c) {
                    return c.find_first_not_of(" \t\r\n") != std::string_view::npos;
                });
                return !holdsData;
            },
            {}, entry.name);
        sheets.push_back({entry.name, holdsData});
    }
    return std::nullopt;
}

std::string xlsFirstSheetName(const std::string& path) {
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(platform::pathFromUtf8(path), sizeError);
    if (sizeError || size > limits::kMaxXlsFileBytes || !compoundFileIsSound(path))
        return {};
    XlsHandle xls;
    const std::string narrow = platform::narrowPathForCLibraries(platform::pathFromUtf8(path));
    if (narrow.empty() || freexl_open(narrow.c_str(), &xls.handle) != FREEXL_OK)
        return {};
    const char* name = nullptr;
    if (freexl_get_worksheet_name(xls.handle, 0, &name) != FREEXL_OK || !name)
        return {};
    return name;
}

std::optional<std::string> readXlsRows(const std::string& path, const SheetRowSink& onRow,
                                       const ReadProgress& progress) {
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(platform::pathFromUtf8(path), sizeError);
    if (!sizeError && size > limits::kMaxXlsFileBytes)
        return "工作簿过大（超过 " + std::to_string(limits::kMaxXlsFileBytes >> 20) + " MB）" +
               std::string(kNotPayroll);
    if (!compoundFileIsSound(path))
        return std::string(kBrokenXls);
    XlsHandle xls;
    // FreeXL opens by a narrow name.
    const std::string narrow = platform::narrowPathForCLibraries(platform::pathFromUtf8(path));
    if (narrow.empty() || freexl_open(narrow.c_str(), &xls.handle) != FREEXL_OK)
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
    // The dimensions are the file's own word, not FreeXL's count of what it holds.
    if (rows > limits::kMaxSheetRows)
        return tooManyRows();
    if (columns > limits::kMaxSheetColumns)
        return tooManyCellsInRow(1);
    if (std::uint64_t(rows) * columns > limits::kMaxSheetCells)
        return tooManyCells();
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
