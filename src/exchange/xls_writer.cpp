/*
 * Builds a workbook of one sheet as BIFF8 records in memory and wraps it in a compound file.
 * buildXlsWorkbook checks the limits, gathers each distinct text once, then appends the workbook
 * globals with the shared strings and after them the sheet, whose cells refer to texts by index.
 * Offsets stored in the records count from the start of that one string, so it begins empty and
 * the order of the appends matters. compoundFileOf then puts the finished stream behind the FAT
 * and the directory. The caller's bytes are assigned only at the very end, so a refused table
 * leaves them as they were.
 */
#include "exchange/xls_writer.h"

#include "exchange/input_limits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace qv {

namespace {

// ---------------------------------------------------------------------------------------
// Little-endian pieces

void putU8(std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v & 0xFF));
}
void putU16(std::string& out, unsigned v) {
    putU8(out, v);
    putU8(out, v >> 8);
}
void putU32(std::string& out, std::uint32_t v) {
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}
// The bits go through an integer, so the low half comes first whatever the byte order of the
// machine.
void putDouble(std::string& out, double v) {
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof bits);
    putU32(out, static_cast<std::uint32_t>(bits));
    putU32(out, static_cast<std::uint32_t>(bits >> 32));
}
// Overwrites four bytes that are already there and appends nothing: at + 4 must not exceed
// out.size().
void patchU32(std::string& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + std::size_t(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// UTF-8 → UTF-16 code units; what is no character becomes U+FFFD, so a stray byte costs one
// replacement character instead of the file.
std::u16string utf16Of(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // These two values are the answer for a bad byte: one byte consumed, one U+FFFD written.
        // E4 BD followed by "A" therefore gives U+FFFD twice and then "A", because BD cannot start
        // a character either.
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (b < 0x80) {
            cp = b;
        } else {
            std::size_t need = 0;
            // The smallest code point that needs this many bytes. C0 80 decodes to 0, which is
            // below 0x80, so the overlong form is refused.
            char32_t min = 0;
            if ((b & 0xE0) == 0xC0) {
                need = 1, cp = b & 0x1F, min = 0x80;
            } else if ((b & 0xF0) == 0xE0) {
                need = 2, cp = b & 0x0F, min = 0x800;
            } else if ((b & 0xF8) == 0xF0) {
                need = 3, cp = b & 0x07, min = 0x10000;
            }
            bool ok = need > 0;
            for (std::size_t k = 1; ok && k <= need; ++k) {
                if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                    ok = false;
                else
                    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            }
            // Four bytes can spell values up to 0x1FFFFF and three can spell surrogates; neither
            // is a character, so the range is tested after decoding. Only a sequence that passes
            // is consumed whole.
            if (ok && cp >= min && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) {
                len = need + 1;
            } else {
                cp = 0xFFFD;
            }
        }
        if (cp >= 0x10000) {
            // U+20BB7 becomes 0x10BB7 here; its upper bits 0x42 give D842 and its lower ten bits
            // 0x3B7 give DFB7.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

// A string is stored with one byte per unit when every unit fits in a byte. A single unit above
// 0xFF makes the whole string two bytes wide, as the width flag holds for all its characters.
bool needsHighBytes(const std::u16string& s) {
    return std::any_of(s.begin(), s.end(), [](char16_t c) { return c > 0xFF; });
}

// With high false only the low byte of each unit is kept, so that is right only for a string for
// which needsHighBytes is false. The range from + count must lie within s.
void putChars(std::string& out, const std::u16string& s, std::size_t from, std::size_t count,
              bool high) {
    for (std::size_t i = from; i < from + count; ++i) {
        if (high)
            putU16(out, s[i]);
        else
            putU8(out, s[i]);
    }
}

// ---------------------------------------------------------------------------------------
// BIFF8 records

// The most a record carries after its four-byte header; longer data goes on in CONTINUE
// records.
constexpr std::size_t kMaxRecordData = 8224;

namespace rec {
constexpr unsigned kBof = 0x0809, kEof = 0x000A, kInterfaceHdr = 0x00E1, kMms = 0x00C1,
                   kInterfaceEnd = 0x00E2, kWriteAccess = 0x005C, kCodePage = 0x0042, kDsf = 0x0161,
                   kTabId = 0x013D, kFnGroupCount = 0x009C, kWindowProtect = 0x0019,
                   kProtect = 0x0012, kPassword = 0x0013, kProt4Rev = 0x01AF,
                   kProt4RevPass = 0x01BC, kWindow1 = 0x003D, kBackup = 0x0040, kHideObj = 0x008D,
                   kDate1904 = 0x0022, kCalcPrecision = 0x000E, kRefreshAll = 0x01B7,
                   kBookBool = 0x00DA, kFont = 0x0031, kXf = 0x00E0, kStyle = 0x0293,
                   kUsesElfs = 0x0160, kBoundSheet = 0x0085, kCountry = 0x008C, kSst = 0x00FC,
                   kContinue = 0x003C, kExtSst = 0x00FF, kCalcMode = 0x000D, kCalcCount = 0x000C,
                   kRefMode = 0x000F, kIteration = 0x0011, kDelta = 0x0010, kSaveRecalc = 0x005F,
                   kPrintHeaders = 0x002A, kPrintGridlines = 0x002B, kGridSet = 0x0082,
                   kGuts = 0x0080, kDefaultRowHeight = 0x0225, kWsBool = 0x0081,
                   kDefColWidth = 0x0055, kColInfo = 0x007D, kDimension = 0x0200,
                   kLabelSst = 0x00FD, kNumber = 0x0203, kWindow2 = 0x023E, kSelection = 0x001D;
}

// The length field has 16 bits and is not checked here: callers keep data within kMaxRecordData,
// and putSharedStrings does the splitting for the one table that can outgrow it.
void putRecord(std::string& out, unsigned type, std::string_view data) {
    putU16(out, type);
    putU16(out, static_cast<unsigned>(data.size()));
    out.append(data);
}

// Each number becomes two bytes, low byte first, so {0x8000, 0xFF00} gives 00 80 00 FF. Records
// with fields of one, four or eight bytes are put together piece by piece instead.
std::string bytesOf(std::initializer_list<unsigned> u16s) {
    std::string data;
    for (const unsigned v : u16s)
        putU16(data, v);
    return data;
}

// The cell formats written after the fifteen style formats and the default cell format.
constexpr unsigned kXfText = 16;
constexpr unsigned kXfAmount = 17;
constexpr unsigned kXfHeader = 18;
// Built-in number formats: "0.00" and the text format "@".
constexpr unsigned kFormatTwoDecimals = 2;
constexpr unsigned kFormatText = 49;

std::string fontRecord(bool bold) {
    std::string d;
    putU16(d, 220);                      // 11 point, in twentieths
    putU16(d, 0);                        // no italics, strike-through, outline
    putU16(d, 0x7FFF);                   // the window's text colour
    putU16(d, bold ? 700 : 400);         // weight
    putU16(d, 0);                        // no super- or subscript
    putU8(d, 0);                         // no underline
    putU8(d, 0);                         // family: not specified
    putU8(d, 134);                       // character set GB2312: the Chinese font's own
    putU8(d, 0);                         // reserved
    const std::u16string name = u"宋体"; // the default font of Chinese Excel and WPS
    putU8(d, static_cast<unsigned>(name.size()));
    putU8(d, 1); // UTF-16
    putChars(d, name, 0, name.size(), true);
    return d;
}

// usedAttributes marks what a cell format sets itself instead of taking it from its parent: 0x04
// the number format, 0x08 the font. The header format changes both and therefore passes 0x0C.
std::string xfRecord(unsigned font, unsigned format, bool style, unsigned usedAttributes) {
    std::string d;
    putU16(d, font);
    putU16(d, format);
    // Locked; a style format has no parent (0xFFF), a cell format the Normal style (0).
    putU16(d, style ? 0xFFF5 : 0x0001);
    putU8(d, 0x20); // horizontal: general; vertical: bottom
    putU8(d, 0);    // no rotation
    putU8(d, 0);    // no indent
    putU8(d, usedAttributes);
    putU32(d, 0);               // no borders
    putU32(d, 0);               // border colours
    putU16(d, 64 | (65u << 7)); // pattern colours: system foreground and background
    return d;
}

// The length takes a single byte, so s may have at most 255 units. The sheet name stays within
// that because isValidSheetName has already limited it to 31.
std::string shortUnicodeString(const std::u16string& s) {
    std::string d;
    putU8(d, static_cast<unsigned>(s.size()));
    putU8(d, 1);
    putChars(d, s, 0, s.size(), true);
    return d;
}

std::string bofRecord(unsigned substream) {
    std::string d;
    putU16(d, 0x0600); // BIFF8
    putU16(d, substream);
    putU16(d, 0x0DBB); // build
    putU16(d, 0x07CC); // year
    putU32(d, 0x000100C1);
    putU32(d, 0x00000406);
    return d;
}

// The shared-string table with its CONTINUE records, and the index of where every eighth
// (or more) string starts, for EXTSST.
struct SstBucket {
    // Counted from the start of the workbook stream, while recordOffset counts from the header of
    // the SST or CONTINUE record that holds the string.
    std::uint32_t streamOffset = 0;
    unsigned recordOffset = 0;
};

// Collects the table in data and writes a record whenever the next piece does not fit. references
// counts every use of a text, strings holds each text once. out must already hold everything that
// precedes the table, since the bucket offsets are taken from its size.
void putSharedStrings(std::string& out, const std::vector<std::u16string>& strings,
                      std::uint32_t references, unsigned perBucket,
                      std::vector<SstBucket>& buckets) {
    std::string data;
    putU32(data, references);
    putU32(data, static_cast<std::uint32_t>(strings.size()));
    bool first = true;
    // The first record written is the SST itself and those after it are CONTINUE records; data
    // starts empty again each time.
    const auto flush = [&] {
        putRecord(out, first ? rec::kSst : rec::kContinue, data);
        first = false;
        data.clear();
    };
    for (std::size_t i = 0; i < strings.size(); ++i) {
        const std::u16string& s = strings[i];
        const bool high = needsHighBytes(s);
        const std::size_t charSize = high ? 2 : 1;
        // A string's length and flags never part; its first character comes with them.
        if (data.size() + 3 + (s.empty() ? 0 : charSize) > kMaxRecordData)
            flush();
        // The record being filled is not in out yet, so its header will start at out.size() and
        // take 4 bytes. For the first string data holds the two counts, 8 bytes, which gives a
        // record offset of 12.
        if (i % perBucket == 0)
            buckets.push_back({static_cast<std::uint32_t>(out.size() + 4 + data.size()),
                               static_cast<unsigned>(4 + data.size())});
        putU16(data, static_cast<unsigned>(s.size()));
        putU8(data, high ? 1 : 0);
        for (std::size_t at = 0; at < s.size();) {
            // The division drops an odd byte, so a two-byte unit is never split. A wide first
            // string of 5000 units starts after 11 bytes: 8213 / 2 leaves room for 4106 units, and
            // the other 894 go into the CONTINUE record.
            std::size_t take = std::min(s.size() - at, (kMaxRecordData - data.size()) / charSize);
            // A surrogate pair stays in one record.
            if (take > 0 && at + take < s.size() && s[at + take - 1] >= 0xD800 &&
                s[at + take - 1] <= 0xDBFF)
                --take;
            putChars(data, s, at, take, high);
            at += take;
            if (at < s.size()) {
                flush();
                putU8(data, high ? 1 : 0); // the rest of the string repeats its width
            }
        }
    }
    // Writes what is left. Without any strings this is still the SST record with its two counts,
    // so the table exists even in a workbook without text.
    flush();
}

// ---------------------------------------------------------------------------------------
// The compound file around the workbook stream: 512-byte sectors, the FAT first (with its
// DIFAT sectors when it outgrows the header's 109 entries), then the directory, then the
// stream.

constexpr std::uint32_t kSectorSize = 512;
// A FAT entry has four bytes, so one FAT sector describes 128 sectors.
constexpr std::uint32_t kPerSector = kSectorSize / 4;
constexpr std::uint32_t kHeaderFatEntries = 109;
constexpr std::uint32_t kFreeSect = 0xFFFFFFFF, kEndOfChain = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD,
                        kDifSect = 0xFFFFFFFC, kNoStream = 0xFFFFFFFF;
// Streams under this size live in the mini stream; the workbook is padded to it instead,
// so that the file needs no mini FAT.
constexpr std::size_t kMiniStreamCutoff = 4096;

// Appends one entry of exactly 128 bytes, so that four of them fill a directory sector. Every
// field is written, even for an unused entry, because a missing one would shift all that follows.
void putDirectoryEntry(std::string& out, std::u16string_view name, unsigned type,
                       std::uint32_t child, std::uint32_t start, std::uint32_t size, bool clsid) {
    const std::size_t begin = out.size();
    for (const char16_t c : name)
        putU16(out, c);
    // The name field is always 64 bytes. A name may have at most 31 units, which leaves room for
    // the closing zero.
    out.resize(begin + 64, '\0');
    // The length is in bytes and includes the closing zero: "Workbook" gives 2 * (8 + 1) = 18. An
    // unused entry has length 0.
    putU16(out, name.empty() ? 0 : static_cast<unsigned>(2 * (name.size() + 1)));
    putU8(out, type);
    putU8(out, 1); // black
    // No left or right sibling: the root has only one child, so the tree needs no further links.
    putU32(out, kNoStream);
    putU32(out, kNoStream);
    putU32(out, child);
    if (clsid) {
        // Excel's workbook class, {00020820-0000-0000-C000-000000000046}.
        const unsigned char id[16] = {0x20, 0x08, 0x02, 0x00, 0, 0, 0, 0,
                                      0xC0, 0,    0,    0,    0, 0, 0, 0x46};
        out.append(reinterpret_cast<const char*>(id), sizeof id);
    } else {
        out.append(16, '\0');
    }
    putU32(out, 0);       // state bits
    out.append(16, '\0'); // creation and modification times
    putU32(out, start);
    putU32(out, size);
    putU32(out, 0); // the size's high half
}

// Sector numbers leave out the header: sector n begins at byte (n + 1) * 512. The FAT starts at
// sector 0, which lets an index into the FAT sectors serve as their sector number too.
std::string compoundFileOf(std::string stream) {
    if (stream.size() < kMiniStreamCutoff)
        stream.resize(kMiniStreamCutoff, '\0');
    const auto streamSectors =
        static_cast<std::uint32_t>((stream.size() + kSectorSize - 1) / kSectorSize);
    // The FAT also describes its own sectors and those of the DIFAT, so its size depends on
    // itself. The counts only grow until a round confirms them. A stream of 127 sectors makes 129
    // in total, which needs two FAT sectors; with two the total is 130, and two are still enough.
    std::uint32_t fatSectors = 1;
    std::uint32_t difatSectors = 0;
    for (;;) {
        const std::uint32_t total = fatSectors + difatSectors + 1 + streamSectors;
        const std::uint32_t neededFat = (total + kPerSector - 1) / kPerSector;
        // Each DIFAT sector lists 127 FAT sectors, its last entry being the link. Rounded up, 110
        // to 236 FAT sectors need one DIFAT sector and 237 need two.
        const std::uint32_t neededDifat =
            neededFat > kHeaderFatEntries
                ? (neededFat - kHeaderFatEntries + kPerSector - 2) / (kPerSector - 1)
                : 0;
        if (neededFat == fatSectors && neededDifat == difatSectors)
            break;
        fatSectors = std::max(fatSectors, neededFat);
        difatSectors = std::max(difatSectors, neededDifat);
    }
    // These numbers must match the order in which the parts are appended below. The smallest file
    // has the FAT in sector 0, the directory in 1 and the stream in 2 to 9.
    const std::uint32_t firstDifat = fatSectors;
    const std::uint32_t directory = fatSectors + difatSectors;
    const std::uint32_t firstStream = directory + 1;

    // The FAT fills whole sectors, so entries past the end of the file remain and have to read as
    // free.
    std::vector<std::uint32_t> fat(std::size_t(fatSectors) * kPerSector, kFreeSect);
    for (std::uint32_t i = 0; i < fatSectors; ++i)
        fat[i] = kFatSect;
    for (std::uint32_t i = 0; i < difatSectors; ++i)
        fat[firstDifat + i] = kDifSect;
    fat[directory] = kEndOfChain;
    // Each entry names the sector that follows it in the stream. In the smallest file fat[2] is 3
    // and so on, and fat[9] ends the chain.
    for (std::uint32_t i = 0; i < streamSectors; ++i)
        fat[firstStream + i] = i + 1 < streamSectors ? firstStream + i + 1 : kEndOfChain;

    std::string file;
    file.reserve(kSectorSize * (std::size_t(firstStream) + streamSectors + 1));
    const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    file.append(reinterpret_cast<const char*>(signature), sizeof signature);
    file.append(16, '\0'); // header class id
    putU16(file, 0x003E);  // minor version
    putU16(file, 0x0003);  // major version 3: 512-byte sectors
    putU16(file, 0xFFFE);  // little-endian
    putU16(file, 9);       // sector size 2^9
    putU16(file, 6);       // mini sector size 2^6
    file.append(6, '\0');
    putU32(file, 0); // directory sectors (always 0 in version 3)
    putU32(file, fatSectors);
    putU32(file, directory);
    putU32(file, 0); // transactions
    putU32(file, static_cast<std::uint32_t>(kMiniStreamCutoff));
    putU32(file, kEndOfChain); // no mini FAT
    putU32(file, 0);
    // Without DIFAT sectors firstDifat equals the directory's number, so the end mark has to be
    // written in its place.
    putU32(file, difatSectors > 0 ? firstDifat : kEndOfChain);
    putU32(file, difatSectors);
    for (std::uint32_t i = 0; i < kHeaderFatEntries; ++i)
        putU32(file, i < fatSectors ? i : kFreeSect);

    for (const std::uint32_t entry : fat)
        putU32(file, entry);
    // The DIFAT sectors list the FAT sectors after the header's 109, 127 to a sector, each
    // ending with the number of the next.
    for (std::uint32_t d = 0; d < difatSectors; ++d) {
        for (std::uint32_t k = 0; k + 1 < kPerSector; ++k) {
            // Continues where the header's list stops: the first DIFAT sector begins with FAT
            // sector 109, the second with 236.
            const std::uint32_t fatIndex = kHeaderFatEntries + d * (kPerSector - 1) + k;
            putU32(file, fatIndex < fatSectors ? fatIndex : kFreeSect);
        }
        putU32(file, d + 1 < difatSectors ? firstDifat + d + 1 : kEndOfChain);
    }
    // Child 1 is the position of the Workbook entry written next. The root's own chain would be
    // the mini stream, which this file does not have.
    putDirectoryEntry(file, u"Root Entry", 5, 1, kEndOfChain, 0, true);
    putDirectoryEntry(file, u"Workbook", 2, kNoStream, firstStream,
                      static_cast<std::uint32_t>(stream.size()), false);
    // Two unused entries complete the sector; without them the stream would not begin on a sector
    // boundary.
    putDirectoryEntry(file, {}, 0, kNoStream, 0, 0, false);
    putDirectoryEntry(file, {}, 0, kNoStream, 0, 0, false);
    file.append(stream);
    // Fills the stream's last sector with zeros. The smallest file comes to 512 * (2 + 1 + 8) =
    // 5632 bytes.
    file.resize(kSectorSize * (std::size_t(firstStream) + 1 + streamSectors), '\0');
    return file;
}

// Excel refuses a sheet name that is empty, longer than 31 characters or holds one of
// these.
bool isValidSheetName(const std::u16string& name) {
    // The size is in UTF-16 units, so a character beyond U+FFFF counts as two.
    if (name.empty() || name.size() > 31)
        return false;
    return std::none_of(name.begin(), name.end(), [](char16_t c) {
        return c == u'[' || c == u']' || c == u':' || c == u'*' || c == u'?' || c == u'/' ||
               c == u'\\';
    });
}

// An empty text is written as no cell, as Excel saves one: FreeXL (and the check before
// it) refuses a shared string of no characters.
bool isTextCell(const SheetCell& cell) {
    return cell.kind == SheetCell::Kind::Text && !cell.text.empty();
}

} // namespace

// rows includes the header row, as buildXlsWorkbook counts it.
std::string xlsTooManyRowsMessage(std::size_t rows) {
    return "共 " + groupedDigits(rows) + " 行，超过 .xls 工作表最多 " + groupedDigits(kXlsMaxRows) +
           " 行的限制，请改存为 .xlsx";
}

// Goes over the rows twice: the shared strings stand before the sheet in the stream, so all texts
// must be known before the first cell is written. Returns the message on refusal and nullopt on
// success.
std::optional<std::string> buildXlsWorkbook(const SheetTable& sheet, std::string& bytes,
                                            const CancelToken& cancel) {
    // The header takes row 0 even when it is empty, so sheet.rows[r] is written as row r + 1.
    const std::size_t rowCount = sheet.rows.size() + 1;
    if (rowCount > kXlsMaxRows)
        return xlsTooManyRowsMessage(rowCount);
    // Rows may differ in length; the longest one or the header sets the width, and cells missing
    // from a shorter row are simply not written.
    std::size_t columnCount = sheet.header.size();
    for (const auto& row : sheet.rows)
        columnCount = std::max(columnCount, row.size());
    if (columnCount > kXlsMaxColumns)
        return "共 " + std::to_string(columnCount) + " 列，超过 .xls 工作表最多 " +
               std::to_string(kXlsMaxColumns) + " 列的限制，请改存为 .xlsx";
    const std::u16string sheetName = utf16Of(sheet.name);
    if (!isValidSheetName(sheetName))
        return "工作表名称“" + sheet.name + "”不能用于 .xls";

    // The shared strings in the order of first use, and each text cell's index.
    std::vector<std::u16string> strings;
    std::unordered_map<std::string, std::uint32_t> indexOf;
    std::uint32_t references = 0;
    // Returns the text's index and adds it at its first use. A header "A" over the cells "A", "B",
    // "A" gives four references and two strings.
    const auto intern = [&](const std::string& text) {
        ++references;
        // The size before the push is the index the new string will get; for a known text the map
        // keeps its old index.
        const auto [it, added] =
            indexOf.try_emplace(text, static_cast<std::uint32_t>(strings.size()));
        if (added)
            strings.push_back(utf16Of(text));
        return it->second;
    };
    // An empty header gets 0 as a filler, which is also the index of the first real text. The
    // writing loop must therefore test for emptiness again before it uses the index.
    std::vector<std::uint32_t> headerIndex;
    for (const std::string& h : sheet.header)
        headerIndex.push_back(h.empty() ? 0 : intern(h));
    // Holds one entry per cell, amounts and empty cells included, so that cellIndex[r][c] belongs
    // to sheet.rows[r][c].
    std::vector<std::vector<std::uint32_t>> cellIndex(sheet.rows.size());
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        if (r % 1024 == 0)
            cancel.throwIfCancelled();
        for (const SheetCell& cell : sheet.rows[r])
            cellIndex[r].push_back(isTextCell(cell) ? intern(cell.text) : 0);
    }

    std::string out;
    // Workbook globals.
    putRecord(out, rec::kBof, bofRecord(0x0005));
    putRecord(out, rec::kInterfaceHdr, bytesOf({1200}));
    putRecord(out, rec::kMms, bytesOf({0}));
    putRecord(out, rec::kInterfaceEnd, {});
    {
        // The short string has a one-byte length, so a zero is inserted behind it as the high
        // byte: 8 becomes 08 00. The field has a fixed 112 bytes, and spaces fill what the name
        // leaves.
        std::string d = shortUnicodeString(u"Quorvane");
        d.insert(1, 1, '\0'); // XLUnicodeString: a two-byte length
        d.resize(112, ' ');
        putRecord(out, rec::kWriteAccess, d);
    }
    putRecord(out, rec::kCodePage, bytesOf({1200})); // UTF-16
    putRecord(out, rec::kDsf, bytesOf({0}));
    putRecord(out, rec::kTabId, bytesOf({1}));
    putRecord(out, rec::kFnGroupCount, bytesOf({14}));
    putRecord(out, rec::kWindowProtect, bytesOf({0}));
    putRecord(out, rec::kProtect, bytesOf({0}));
    putRecord(out, rec::kPassword, bytesOf({0}));
    putRecord(out, rec::kProt4Rev, bytesOf({0}));
    putRecord(out, rec::kProt4RevPass, bytesOf({0}));
    putRecord(out, rec::kWindow1, bytesOf({0, 0, 0x4000, 0x2000, 0x0038, 0, 0, 1, 600}));
    putRecord(out, rec::kBackup, bytesOf({0}));
    putRecord(out, rec::kHideObj, bytesOf({0}));
    putRecord(out, rec::kDate1904, bytesOf({0}));
    putRecord(out, rec::kCalcPrecision, bytesOf({1}));
    putRecord(out, rec::kRefreshAll, bytesOf({0}));
    putRecord(out, rec::kBookBool, bytesOf({0}));
    // Fonts 0 to 3 (there is no font 4 in BIFF): regular, bold, and two regular ones that
    // the style formats expect to exist.
    putRecord(out, rec::kFont, fontRecord(false));
    putRecord(out, rec::kFont, fontRecord(true));
    putRecord(out, rec::kFont, fontRecord(false));
    putRecord(out, rec::kFont, fontRecord(false));
    // Formats 0–14 are the style formats every workbook has, 15 the default cell format.
    putRecord(out, rec::kXf, xfRecord(0, 0, true, 0x00));
    for (int i = 1; i < 15; ++i)
        putRecord(out, rec::kXf, xfRecord(i <= 2 ? 1 : 0, 0, true, 0xF4));
    // Cell formats are referred to by their position among the XF records. This one is 15, and the
    // next three are 16, 17 and 18, the values of kXfText, kXfAmount and kXfHeader, so their order
    // must not change.
    putRecord(out, rec::kXf, xfRecord(0, 0, false, 0x00));
    putRecord(out, rec::kXf, xfRecord(0, kFormatText, false, 0x04));
    putRecord(out, rec::kXf, xfRecord(0, kFormatTwoDecimals, false, 0x04));
    putRecord(out, rec::kXf, xfRecord(1, kFormatText, false, 0x0C));
    putRecord(out, rec::kStyle, bytesOf({0x8000, 0xFF00})); // Normal, built in
    putRecord(out, rec::kUsesElfs, bytesOf({0}));
    // Where the sheet starts is known only when the globals are complete, so the record first
    // holds 0. The position is kept here, and the patch writes at + 4, past the record's header.
    // It must run before the sheet's BOF is appended.
    const std::size_t boundSheetAt = out.size();
    {
        std::string d;
        putU32(d, 0); // the sheet's BOF, patched below
        putU8(d, 0);  // visible
        putU8(d, 0);  // worksheet
        d += shortUnicodeString(sheetName);
        putRecord(out, rec::kBoundSheet, d);
    }
    putRecord(out, rec::kCountry, bytesOf({86, 86}));
    // Keeps the index to at most 128 buckets, or 2 + 128 * 8 = 1026 bytes, so that EXTSST fits in
    // one record. 1000 strings stay at 8 per bucket; 10000 need 79 and give 127 buckets.
    const unsigned perBucket =
        std::max<unsigned>(8, static_cast<unsigned>((strings.size() + 127) / 128));
    std::vector<SstBucket> buckets;
    putSharedStrings(out, strings, references, perBucket, buckets);
    {
        std::string d;
        putU16(d, perBucket);
        for (const SstBucket& b : buckets) {
            putU32(d, b.streamOffset);
            putU16(d, b.recordOffset);
            putU16(d, 0);
        }
        putRecord(out, rec::kExtSst, d);
    }
    putRecord(out, rec::kEof, {});

    // The worksheet.
    patchU32(out, boundSheetAt + 4, static_cast<std::uint32_t>(out.size()));
    putRecord(out, rec::kBof, bofRecord(0x0010));
    putRecord(out, rec::kCalcMode, bytesOf({1}));
    putRecord(out, rec::kCalcCount, bytesOf({100}));
    putRecord(out, rec::kRefMode, bytesOf({1}));
    putRecord(out, rec::kIteration, bytesOf({0}));
    {
        std::string d;
        putDouble(d, 0.001);
        putRecord(out, rec::kDelta, d);
    }
    putRecord(out, rec::kSaveRecalc, bytesOf({1}));
    putRecord(out, rec::kPrintHeaders, bytesOf({0}));
    putRecord(out, rec::kPrintGridlines, bytesOf({0}));
    putRecord(out, rec::kGridSet, bytesOf({1}));
    putRecord(out, rec::kGuts, bytesOf({0, 0, 0, 0}));
    putRecord(out, rec::kDefaultRowHeight, bytesOf({0, 0x00FF}));
    putRecord(out, rec::kWsBool, bytesOf({0x04C1}));
    putRecord(out, rec::kDefColWidth, bytesOf({8}));
    // Widths are given in characters and stored in 1/256 of one: 8.5 becomes 2176. The upper limit
    // of 255 gives 65280, which still fits the 16-bit field. Widths beyond the last column are
    // ignored.
    for (std::size_t c = 0; c < sheet.columnWidths.size() && c < columnCount; ++c) {
        const double chars = std::clamp(sheet.columnWidths[c], 1.0, 255.0);
        const auto width = static_cast<unsigned>(std::lround(chars * 256));
        putRecord(out, rec::kColInfo,
                  bytesOf({static_cast<unsigned>(c), static_cast<unsigned>(c), width, 15, 0, 0}));
    }
    {
        // The first row and the row after the last, then the same for columns. As rows count from
        // 0, rowCount is already the row after the last.
        std::string d;
        putU32(d, 0);
        putU32(d, static_cast<std::uint32_t>(rowCount));
        putU16(d, 0);
        putU16(d, static_cast<unsigned>(columnCount));
        putU16(d, 0);
        putRecord(out, rec::kDimension, d);
    }
    // One buffer serves all the cells, so each use clears it first.
    std::string cell;
    const auto putText = [&](std::size_t r, std::size_t c, unsigned xf, std::uint32_t sst) {
        cell.clear();
        putU16(cell, static_cast<unsigned>(r));
        putU16(cell, static_cast<unsigned>(c));
        putU16(cell, xf);
        putU32(cell, sst);
        putRecord(out, rec::kLabelSst, cell);
    };
    for (std::size_t c = 0; c < headerIndex.size(); ++c) {
        if (!sheet.header[c].empty())
            putText(0, c, kXfHeader, headerIndex[c]);
    }
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        if (r % 1024 == 0)
            cancel.throwIfCancelled();
        const auto& row = sheet.rows[r];
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Only texts and amounts produce a record; an empty cell leaves a gap, which its
            // neighbours' own row and column numbers make harmless.
            switch (row[c].kind) {
            case SheetCell::Kind::Empty:
                break;
            case SheetCell::Kind::Text:
                if (isTextCell(row[c]))
                    putText(r + 1, c, kXfText, cellIndex[r][c]);
                break;
            case SheetCell::Kind::Amount: {
                cell.clear();
                putU16(cell, static_cast<unsigned>(r + 1));
                putU16(cell, static_cast<unsigned>(c));
                putU16(cell, kXfAmount);
                // Infinity and NaN are no numbers a sheet can hold, so 0 is written for them.
                putDouble(cell, std::isfinite(row[c].amount) ? row[c].amount : 0.0);
                putRecord(out, rec::kNumber, cell);
                break;
            }
            }
        }
    }
    {
        // Grid lines, row and column headings, zeros shown; the sheet selected and shown.
        putRecord(out, rec::kWindow2, bytesOf({0x06B6, 0, 0, 64, 0, 0, 0, 0, 0}));
        // The active cell, the index of the range that holds it, and the list of ranges. In a
        // range rows take two bytes and columns one, hence the mixed widths at the end.
        std::string d;
        putU8(d, 3); // the active pane
        putU16(d, 0);
        putU16(d, 0);
        putU16(d, 0);
        putU16(d, 1); // one range: A1
        putU16(d, 0);
        putU16(d, 0);
        putU8(d, 0);
        putU8(d, 0);
        putRecord(out, rec::kSelection, d);
    }
    putRecord(out, rec::kEof, {});
    // Offsets and the stream's size have 32 bits. The margin of one sector leaves room for
    // rounding the stream up to whole sectors.
    if (out.size() > std::uint32_t(0xFFFFFFFF) - kSectorSize)
        return "表格过大，无法写成 .xls，请改存为 .xlsx";
    bytes = compoundFileOf(std::move(out));
    return std::nullopt;
}

} // namespace qv
