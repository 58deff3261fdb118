// Salary files as clerks have them, read through the real file code: the committed
// fixtures (written by fixtures/make_fixtures.py) and bad workbooks built here.
#include "exchange/salary_file.h"

#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include "exchange/input_limits.h"
#include "exchange/salary_column_mapping.h"
#include "exchange/salary_workbook.h"
#include "platform/platform.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// QUORVANE_SALARY_FIXTURES is a macro holding the fixture directory; a slash and the file name are
// joined to it. These files are only read, and anything a test writes goes into a TempDir.
std::string fixture(const char* name) {
    return std::string(QUORVANE_SALARY_FIXTURES) + "/" + name;
}

// A scratch directory that lives as long as the object. Paths handed out by file() are plain
// strings and stop being usable once the object leaves scope, so a test keeps it alive until its
// last read.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        // The random suffix keeps test processes running at the same time out of each other's
        // directories.
        m_path = fs::temp_directory_path() / ("quorvane-sheets-" + std::to_string(rd()));
        fs::create_directories(m_path);
    }
    ~TempDir() { fs::remove_all(m_path); }
    // Joins the path and creates nothing, which is what lets the missing file case ask for
    // "nothing.csv" and find no such file.
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

// Binary mode stops Windows from turning \n into \r\n, so the file holds exactly the given bytes.
// The view is written by its length and needs no terminator, so a slice of a larger string can be
// passed.
void writeBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Stream buffer iterators take raw bytes and skip no whitespace, as a zip needs. A file that
// doesn't open gives an empty string.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A workbook of one sheet whose sheetData is given as XML (cells with inline strings or
// numbers), zipped with minizip as Excel would.
void writeWorkbook(const std::string& path, const std::string& sheetData,
                   const std::string& sharedStrings = {}) {
    std::vector<std::pair<const char*, std::string>> parts = {
        {"[Content_Types].xml",
         R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
        {"xl/workbook.xml",
         R"(<workbook xmlns:r="r"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)"},
        {"xl/worksheets/sheet1.xml",
         "<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>"},
    };
    if (!sharedStrings.empty())
        parts.emplace_back("xl/sharedStrings.xml", "<sst>" + sharedStrings + "</sst>");
    zipFile zip = zipOpen64(path.c_str(), 0);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, text] : parts) {
        ASSERT_EQ(zipOpenNewFileInZip64(zip, name, nullptr, nullptr, 0, nullptr, 0, nullptr,
                                        Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, text.data(), static_cast<unsigned>(text.size())),
                  ZIP_OK);
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

// The text goes into the XML unescaped, so callers pass none containing & or <. The ref, such as
// "B1", gives the cell's place in the sheet.
std::string inlineCell(const std::string& ref, const std::string& text) {
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// Three headers the importer recognises as its own: name, month and income. Test sheets put it
// first and continue with row 2, which is why their expected messages name row 2.
const std::string kOwnHeaderRow = "<row r=\"1\">" + inlineCell("A1", "姓名") +
                                  inlineCell("B1", "月份") + inlineCell("C1", "本期收入") +
                                  "</row>";

TEST(SalaryFile, EveryFormatAndEncodingReadsAsTheUtf8FileOrSaysWhyNot) {
    const SalaryFileRead reference = readSalaryFile(fixture("salary-utf8.csv"));
    ASSERT_FALSE(reference.failure);
    ASSERT_EQ(reference.parsed.rows.size(), 4u);
    ASSERT_TRUE(reference.parsed.messages.empty());

    TempDir dir;
    // Half of a real workbook: the zip's directory at its end is gone.
    const std::string whole = readBytes(fixture("salary-formulas.xlsx"));
    writeBytes(dir.file("broken.xlsx"), std::string_view(whole).substr(0, whole.size() / 2));
    // Bytes that are neither UTF-8 nor GB18030 (0x80 and 0xFF lead nothing there).
    writeBytes(dir.file("binary.csv"), "\x80\x81\xFF\xFE\x00\x01 not text\n");
    // A formula that failed in the 本期收入 column.
    writeWorkbook(dir.file("error.xlsx"),
                  kOwnHeaderRow + "<row r=\"2\">" + inlineCell("A2", "张三") +
                      "<c r=\"B2\"><v>1</v></c><c r=\"C2\" t=\"e\"><f>A1/0</f><v>#DIV/0!</v></c>"
                      "</row>");
    // A million rows, none with anything in them.
    std::string empty;
    empty.reserve(32u << 20);
    for (int r = 1; r <= 1'000'000; ++r)
        empty += "<row r=\"" + std::to_string(r) + "\"/>";
    writeWorkbook(dir.file("empty-rows.xlsx"), empty);
    // One cell of 50 MB.
    writeWorkbook(dir.file("huge-cell.xlsx"), kOwnHeaderRow + "<row r=\"2\">" +
                                                  inlineCell("A2", std::string(50u << 20, 'x')) +
                                                  "<c r=\"B2\"><v>1</v></c></row>");

    struct Case {
        const char* label;
        std::string path;
        SalaryFileFormat format;
        TextEncoding encoding;
        std::optional<std::string> failure; // else: the rows of the UTF-8 file
        std::vector<std::string> messages = {};
    };
    const Case cases[] = {
        {"GB18030 csv", fixture("salary-gbk.csv"), SalaryFileFormat::Text, TextEncoding::Gb18030,
         std::nullopt},
        {"UTF-16 tab text", fixture("salary-utf16.txt"), SalaryFileFormat::Text,
         TextEncoding::Utf16, std::nullopt},
        {"xlsx: formulas, shared and inline strings, date months", fixture("salary-formulas.xlsx"),
         SalaryFileFormat::Xlsx, TextEncoding::Utf8, std::nullopt},
        {"xls", fixture("salary.xls"), SalaryFileFormat::Xls, TextEncoding::Utf8, std::nullopt},
        {"encrypted workbook", fixture("encrypted.xlsx"), SalaryFileFormat::Xls, TextEncoding::Utf8,
         "工作簿设有打开密码（已加密），无法读取；请在 Excel 或 WPS 中取消密码并另存后再导入"},
        // A directory entry whose name claims 65,535 bytes: FreeXL would read that much from
        // a buffer of one sector. The file is refused before FreeXL sees it.
        {"compound file with an overlong entry name", fixture("freexl-directory-name.xls"),
         SalaryFileFormat::Xls, TextEncoding::Utf8,
         "文件已损坏，无法作为 Excel 97-2003 工作簿（.xls）打开；请在 Excel 或 WPS "
         "中重新保存后再导入"},
        // A DIFAT chain that loops with a count of billions, and a workbook stream larger
        // than its file: FreeXL would read (and allocate) for minutes.
        {"compound file whose DIFAT loops", fixture("freexl-difat-loop.xls"), SalaryFileFormat::Xls,
         TextEncoding::Utf8,
         "文件已损坏，无法作为 Excel 97-2003 工作簿（.xls）打开；请在 Excel 或 WPS "
         "中重新保存后再导入"},
        // Found by fuzzing: a sheet with a second DIMENSION record, after which FreeXL frees
        // cells it never allocated (a crash of the whole program).
        {"sheet with two DIMENSION records", fixture("freexl-two-dimensions.xls"),
         SalaryFileFormat::Xls, TextEncoding::Utf8,
         "文件已损坏，无法作为 Excel 97-2003 工作簿（.xls）打开；请在 Excel 或 WPS "
         "中重新保存后再导入"},
        // Found by fuzzing: a shared string whose lengths reach past its record, which
        // FreeXL copies from beyond its buffer.
        {"shared string beyond its record", fixture("freexl-sst-overread.xls"),
         SalaryFileFormat::Xls, TextEncoding::Utf8,
         "文件已损坏，无法作为 Excel 97-2003 工作簿（.xls）打开；请在 Excel 或 WPS "
         "中重新保存后再导入"},
        {"compound file with a stream beyond its end", fixture("freexl-stream-size.xls"),
         SalaryFileFormat::Xls, TextEncoding::Utf8,
         "文件已损坏，无法作为 Excel 97-2003 工作簿（.xls）打开；请在 Excel 或 WPS "
         "中重新保存后再导入"},
        {"broken zip", dir.file("broken.xlsx"), SalaryFileFormat::Xlsx, TextEncoding::Utf8,
         "文件已损坏，无法作为 Excel 工作簿（.xlsx）打开；请在 Excel 或 WPS 中重新保存后再导入"},
        {"no known encoding", dir.file("binary.csv"), SalaryFileFormat::Text, TextEncoding::Gb18030,
         std::string(kUnknownEncodingMessage)},
        {"missing file", dir.file("nothing.csv"), SalaryFileFormat::Text, TextEncoding::Utf8,
         std::string(kUnreadableFileMessage)},
        {"formula error",
         dir.file("error.xlsx"),
         SalaryFileFormat::Xlsx,
         TextEncoding::Utf8,
         std::nullopt,
         {"第 2 行 C 列「本期收入」是公式错误值（#DIV/0!），请在表格软件中改正公式后再导入；"
          "未导入任何数据"}},
        {"a million empty rows",
         dir.file("empty-rows.xlsx"),
         SalaryFileFormat::Xlsx,
         TextEncoding::Utf8,
         std::nullopt,
         {"文件为空"}},
        {"50 MB cell", dir.file("huge-cell.xlsx"), SalaryFileFormat::Xlsx, TextEncoding::Utf8,
         "工作表第 2 行 A 列的单元格超过 32767 个字符，不是工资表的内容；未导入任何数据"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const SalaryFileRead read = readSalaryFile(c.path);
        EXPECT_EQ(read.failure, c.failure);
        if (c.failure)
            continue;
        EXPECT_EQ(read.format, c.format);
        if (c.format == SalaryFileFormat::Text) {
            EXPECT_EQ(read.encoding, c.encoding);
        }
        if (c.messages.empty()) {
            EXPECT_EQ(read.parsed.rows, reference.parsed.rows);
            EXPECT_TRUE(read.parsed.messages.empty());
        } else {
            // The whole file refused: nothing half taken.
            EXPECT_TRUE(read.parsed.rows.empty());
            EXPECT_EQ(read.parsed.messages, c.messages);
        }
    }
}

// The checks made before FreeXL reads an .xls pass what Excel writes: a shared-string table
// split over CONTINUE records, a name's characters going on in the next one.
TEST(SalaryFile, AnXlsWhoseSharedStringsGoOnInContinueRecordsReadsWhole) {
    const SalaryFileRead read = readSalaryFile(fixture("salary-long-sst.xls"));
    ASSERT_EQ(read.failure, std::nullopt);
    ASSERT_EQ(read.parsed.rows.size(), 699u);
    EXPECT_EQ(read.parsed.rows[0].name, "员工0001");
    std::string fifty;
    for (int i = 0; i < 50; ++i)
        fifty += "长";
    EXPECT_EQ(read.parsed.rows[400].name, fifty);
    EXPECT_EQ(read.parsed.rows[698].name, "员工0699");
}

struct TestSheet {
    std::string name;
    std::string state = "visible"; // or "hidden", "veryHidden"
    bool chart = false;
    std::string sheetData = {};
};

// A workbook of several sheets as Excel lists them: every sheet in workbook.xml with its
// state, its part through a typed relationship, chart sheets under chartsheets/.
void writeSheets(const std::string& path, const std::vector<TestSheet>& sheets) {
    std::string workbook = R"(<workbook xmlns:r="r"><sheets>)";
    std::string rels = "<Relationships>";
    std::vector<std::pair<std::string, std::string>> parts;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const TestSheet& s = sheets[i];
        const std::string n = std::to_string(i + 1);
        workbook += "<sheet name=\"" + s.name + "\" sheetId=\"" + n + "\" state=\"" + s.state +
                    "\" r:id=\"rId" + n + "\"/>";
        const std::string folder = s.chart ? "chartsheets/sheet" : "worksheets/sheet";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"http://x/relationships/" +
                (s.chart ? "chartsheet" : "worksheet") + "\" Target=\"" + folder + n + ".xml\"/>";
        parts.emplace_back("xl/" + folder + n + ".xml",
                           s.chart ? "<chartsheet><drawing r:id=\"rId1\"/></chartsheet>"
                                   : "<worksheet><sheetData>" + s.sheetData +
                                         "</sheetData></worksheet>");
    }
    parts.emplace_back("xl/workbook.xml", workbook + "</sheets></workbook>");
    parts.emplace_back("xl/_rels/workbook.xml.rels", rels + "</Relationships>");
    zipFile zip = zipOpen64(path.c_str(), 0);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, text] : parts) {
        ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr,
                                        Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, text.data(), static_cast<unsigned>(text.size())),
                  ZIP_OK);
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

std::string peopleRows(const std::vector<std::string>& names) {
    std::string rows = kOwnHeaderRow;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string r = std::to_string(i + 2);
        rows += "<row r=\"" + r + "\">" + inlineCell("A" + r, names[i]) + "<c r=\"B" + r +
                "\"><v>3</v></c><c r=\"C" + r + "\"><v>5000</v></c></row>";
    }
    return rows;
}

std::vector<std::string> namesRead(const SalaryFileRead& read) {
    std::vector<std::string> names;
    for (const ParsedSalaryRow& row : read.parsed.rows)
        names.push_back(row.name);
    return names;
}

// A hidden parameter sheet first, a chart sheet before the payroll: neither is what the clerk
// means. The first visible worksheet is read; the sheets that hold data are listed, so that
// the clerk can be asked when there are several.
TEST(SalaryFile, TheFirstVisibleWorksheetIsReadAndTheDataSheetsAreListed) {
    TempDir dir;
    const std::vector<std::string> march = {"张一", "张二", "张三", "张四", "张五"};
    writeSheets(dir.file("hidden-first.xlsx"), {{"参数", "hidden", false, peopleRows({"参数人"})},
                                                {"3月工资", "visible", false, peopleRows(march)}});
    writeSheets(dir.file("chart-first.xlsx"),
                {{"图表", "visible", true}, {"3月工资", "visible", false, peopleRows(march)}});
    writeSheets(dir.file("several.xlsx"), {{"说明", "visible", false,
                                            "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t> "
                                            "</t></is></c></row>"},
                                           {"3月工资", "visible", false, peopleRows(march)},
                                           {"隐藏", "veryHidden", false, peopleRows({"隐藏人"})},
                                           {"4月工资", "visible", false, peopleRows({"李一"})}});
    writeSheets(dir.file("only-hidden.xlsx"), {{"参数", "hidden", false, peopleRows({"参数人"})}});

    for (const char* file : {"hidden-first.xlsx", "chart-first.xlsx"}) {
        SCOPED_TRACE(file);
        const SalaryFileRead read = readSalaryFile(dir.file(file));
        ASSERT_FALSE(read.failure);
        EXPECT_EQ(namesRead(read), march);
        std::vector<XlsxSheet> sheets;
        ASSERT_EQ(listXlsxSheets(dir.file(file), sheets), std::nullopt);
        EXPECT_EQ(sheets, (std::vector<XlsxSheet>{{"3月工资", true}}));
    }

    std::vector<XlsxSheet> sheets;
    ASSERT_EQ(listXlsxSheets(dir.file("several.xlsx"), sheets), std::nullopt);
    EXPECT_EQ(sheets,
              (std::vector<XlsxSheet>{{"说明", false}, {"3月工资", true}, {"4月工资", true}}));
    EXPECT_EQ(namesRead(readSalaryFile(dir.file("several.xlsx"), nullptr, {}, "4月工资")),
              std::vector<std::string>{"李一"});
    EXPECT_EQ(previewSalaryFile(dir.file("several.xlsx"), 3, "3月工资").rows.size(), 3u);
    EXPECT_EQ(readSalaryFile(dir.file("several.xlsx"), nullptr, {}, "5月工资").failure,
              "工作簿中没有名为“5月工资”的工作表");
    EXPECT_EQ(readSalaryFile(dir.file("only-hidden.xlsx")).failure, "工作簿中没有可见的工作表");
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Small files that would each make a reader hold gigabytes or work for minutes: every one
// is refused, saying which limit it met, before the work starts to cost.
TEST(SalaryFile, EveryReaderStopsAtItsLimitAndSaysWhich) {
    TempDir dir;
    const std::string notPayroll = "，不是一份工资表；未导入任何数据";
    writeWorkbook(dir.file("strings.xlsx"), kOwnHeaderRow,
                  repeated("<si/>", limits::kMaxSharedStrings + 1));
    writeWorkbook(dir.file("string-bytes.xlsx"), kOwnHeaderRow,
                  repeated("<si><t>" + std::string(1u << 20, 'x') + "</t></si>",
                           (limits::kMaxSharedStringBytes >> 20) + 1));
    writeWorkbook(dir.file("row-number.xlsx"), kOwnHeaderRow + "<row r=\"1048577\"/>");
    writeWorkbook(dir.file("row-count.xlsx"), repeated("<row/>", limits::kMaxSheetRows + 1));
    writeWorkbook(dir.file("cells-in-row.xlsx"),
                  kOwnHeaderRow + "<row r=\"2\">" +
                      repeated("<c r=\"A2\"/>", limits::kMaxCellsPerRow + 1) + "</row>");
    std::string farColumn = kOwnHeaderRow;
    for (int r = 2; r < 2100; ++r)
        farColumn += "<row r=\"" + std::to_string(r) + "\"><c r=\"XFD" + std::to_string(r) +
                     "\"><v>1</v></c></row>";
    writeWorkbook(dir.file("far-column.xlsx"), farColumn);
    writeWorkbook(
        dir.file("row-bytes.xlsx"),
        kOwnHeaderRow + "<row r=\"2\">" +
            repeated("<c t=\"inlineStr\"><is><t>" + std::string(32000, 'x') + "</t></is></c>",
                     600) +
            "</row>");
    std::string people = "姓名,月份\n";
    for (std::size_t i = 0; i <= limits::kMaxEmployeesPerUnit; ++i)
        people += "员工" + std::to_string(i) + ",1\n";
    writeBytes(dir.file("people.csv"), people);
    writeBytes(dir.file("lines.csv"), "姓名,月份\n" + repeated(",\n", limits::kMaxTextLines));
    writeBytes(dir.file("long-line.csv"), std::string(limits::kMaxLineBytes + 1, 'a'));
    writeBytes(dir.file("big.xls"), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    fs::resize_file(dir.file("big.xls"), limits::kMaxXlsFileBytes + 1); // sparse

    const std::pair<const char*, std::string> cases[] = {
        {"strings.xlsx", "工作簿的共享字符串过多（超过 4,194,304 个）" + notPayroll},
        {"string-bytes.xlsx", "工作簿的共享字符串过大（超过 128 MB）" + notPayroll},
        {"row-number.xlsx", "工作表超过 1,048,576 行" + notPayroll},
        {"row-count.xlsx", "工作表超过 1,048,576 行" + notPayroll},
        {"cells-in-row.xlsx", "工作表第 2 行的单元格过多（超过 16,384 个）" + notPayroll},
        {"far-column.xlsx", "工作表的单元格过多（超过 31,457,280 个）" + notPayroll},
        {"row-bytes.xlsx", "工作表第 2 行的内容过多（超过 16 MB）" + notPayroll},
        {"people.csv", "文件中的员工超过 100,000 人，超出一个单位的上限；未导入任何数据"},
        {"lines.csv", "文件超过 1,300,000 行，超出一个单位全年工资明细的上限；未导入任何数据"},
        {"long-line.csv", "文件中有一行超过 16 MB，不是工资表的内容；未导入任何数据"},
        {"big.xls", "工作簿过大（超过 64 MB）" + notPayroll},
    };
    for (const auto& [file, message] : cases) {
        SCOPED_TRACE(file);
        const SalaryFileRead read = readSalaryFile(dir.file(file));
        // A refusal of the file as a whole comes either way; rows are never half taken.
        if (read.failure) {
            EXPECT_EQ(*read.failure, message);
        } else {
            EXPECT_TRUE(read.parsed.rows.empty());
            EXPECT_EQ(read.parsed.messages, std::vector<std::string>{message});
        }
    }
    // The preview of the mapping dialog holds no more than a line either.
    EXPECT_EQ(previewSalaryFile(dir.file("long-line.csv"), 20).failure,
              "文件中有一行超过 16 MB，不是工资表的内容；未导入任何数据");
}

// Names through the workbook round trip: what the export writes, the reader gives back
// character for character (Excel's _xHHHH_ escapes both ways), and the import then applies
// the roster's rule for names, so a round trip never creates a second employee.
TEST(SalaryFile, NamesSurviveTheWorkbookRoundTripAndFaultyOnesAreRefusedByLine) {
    const std::vector<std::string> names = {
        "张三", "a_x0041_b", "_x005F_", std::string("王\0五", 7), "王\x01五", "李\n四"};
    std::vector<SalaryExportEntry> entries;
    for (const std::string& name : names)
        entries.push_back({name, emptyYear(), 0});
    TempDir dir;
    const std::string path = dir.file("names.xlsx");
    ASSERT_EQ(writeSalaryWorkbook(path, entries), std::nullopt);

    std::vector<std::string> read;
    ASSERT_EQ(readXlsxRows(path,
                           [&](const SheetRow& row) {
                               read.emplace_back(row.cells.empty() ? std::string_view()
                                                                   : row.cells[0]);
                               return true;
                           }),
              std::nullopt);
    std::vector<std::string> firstOfEach;
    for (std::size_t i = 1; i < read.size(); i += 12)
        firstOfEach.push_back(read[i]);
    EXPECT_EQ(firstOfEach, names);

    const SalaryFileRead imported = readSalaryFile(path);
    ASSERT_FALSE(imported.failure);
    std::vector<std::string> importedNames;
    for (const ParsedSalaryRow& row : imported.parsed.rows)
        if (row.month == 1)
            importedNames.push_back(row.name);
    EXPECT_EQ(importedNames, (std::vector<std::string>{"张三", "a_x0041_b", "_x005F_"}));
    ASSERT_GE(imported.parsed.messages.size(), 3u);
    EXPECT_EQ(imported.parsed.messages[0], "第 38 行：姓名含有换行、制表符等控制字符，已跳过");
}

// The same rule in text files, the program's own CSV among them.
TEST(SalaryFile, TextNamesLoseInvisibleCharactersAndRefuseControls) {
    TempDir dir;
    writeBytes(dir.file("names.csv"), "姓名,月份,本期收入\n"
                                      "\u200B张三\u3000,1,100\n"
                                      "\u202E李四,1,100\n"
                                      "\"王\t五\",1,100\n" +
                                          std::string(51, 'x') + ",1,100\n");
    const SalaryFileRead read = readSalaryFile(dir.file("names.csv"));
    ASSERT_FALSE(read.failure);
    ASSERT_EQ(read.parsed.rows.size(), 1u);
    EXPECT_EQ(read.parsed.rows[0].name, "张三");
    EXPECT_EQ(read.parsed.messages,
              (std::vector<std::string>{"第 3 行：姓名含有改变文字方向的控制字符，已跳过",
                                        "第 4 行：姓名含有换行、制表符等控制字符，已跳过",
                                        "第 5 行：姓名超过 50 个字符，已跳过"}));
}

// Exports two people and checks that the workbook and the CSV built from the same entries parse to
// equal rows. The values cover the first and last month, nested fields and decimal fractions; the
// comma in "Smith, John" needs quoting in the CSV, and that person's year is empty.
TEST(SalaryFile, ExportedWorkbookReadsBackAsTheCsvDoes) {
    MonthlyRecord a = emptyMonthlyRecord();
    a.salary = 12345.67;
    a.social.pension = 800.5;
    a.other.commercialHealth = 0.1;
    a.payrollTaxWithheld = 123.45;
    YearRecords year = emptyYear();
    year[0] = a;
    year[11].donation = 99.99;
    const std::vector<SalaryExportEntry> entries = {{"张三", year, 36000},
                                                    {"Smith, John", emptyYear(), 0}};
    TempDir dir;
    const std::string path = dir.file("export.xlsx");
    ASSERT_EQ(writeSalaryWorkbook(path, entries), std::nullopt);

    const SalaryFileRead read = readSalaryFile(path);
    ASSERT_FALSE(read.failure);
    EXPECT_EQ(read.format, SalaryFileFormat::Xlsx);
    EXPECT_EQ(read.parsed.rows, parseSalaryCsv(buildSalaryCsv(entries)).rows);
    EXPECT_TRUE(read.parsed.messages.empty());
}

// The clerk's folders have Chinese names with spaces, on Windows too, where every reader
// must open them by their full UTF-16 name or a spelling the system can map back.
TEST(SalaryFile, FilesInAFolderWithChineseCharactersAndSpacesReadAndWrite) {
    const SalaryFileRead reference = readSalaryFile(fixture("salary-utf8.csv"));
    ASSERT_FALSE(reference.failure);
    TempDir dir;
    const fs::path folder = platform::pathFromUtf8(dir.file("工资 表 2025"));
    fs::create_directories(folder);
    const auto inFolder = [&](const char* name) {
        return platform::pathToUtf8(folder / platform::pathFromUtf8(name));
    };
    struct Case {
        const char* fixtureName;
        const char* copyName;
        SalaryFileFormat format;
    };
    const Case cases[] = {
        {"salary-utf8.csv", "三月 工资.csv", SalaryFileFormat::Text},
        {"salary-gbk.csv", "三月 工资（GBK）.csv", SalaryFileFormat::Text},
        {"salary-utf16.txt", "三月 工资 Unicode.txt", SalaryFileFormat::Text},
        {"salary-formulas.xlsx", "三月 工资.xlsx", SalaryFileFormat::Xlsx},
        {"salary.xls", "三月 工资 97-2003.xls", SalaryFileFormat::Xls},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copyName);
        const std::string path = inFolder(c.copyName);
        fs::copy_file(platform::pathFromUtf8(fixture(c.fixtureName)), platform::pathFromUtf8(path));
        const SalaryFileRead read = readSalaryFile(path);
        ASSERT_EQ(read.failure, std::nullopt);
        EXPECT_EQ(read.format, c.format);
        EXPECT_EQ(read.parsed.rows, reference.parsed.rows);
        const SalaryFilePreview preview = previewSalaryFile(path, 3);
        EXPECT_EQ(preview.failure, std::nullopt);
        EXPECT_FALSE(preview.rows.empty());
    }

    const std::vector<SalaryExportEntry> entries = {{"张三", emptyYear(), 0}};
    const std::string exported = inFolder("导出 全部 员工.xlsx");
    ASSERT_EQ(writeSalaryWorkbook(exported, entries), std::nullopt);
    EXPECT_TRUE(fs::exists(platform::pathFromUtf8(exported)));
    const SalaryFileRead back = readSalaryFile(exported);
    ASSERT_EQ(back.failure, std::nullopt);
    EXPECT_EQ(back.parsed.rows, parseSalaryCsv(buildSalaryCsv(entries)).rows);
}

TEST(SalaryColumnMapping, ForeignSheetIsGuessedReadAndRememberedByHeaderText) {
    const SalaryFileRead own = readSalaryFile(fixture("foreign-payroll.xlsx"));
    ASSERT_FALSE(own.failure);
    EXPECT_TRUE(own.parsed.foreignHeader);

    const SalaryFilePreview preview = previewSalaryFile(fixture("foreign-payroll.xlsx"), 12);
    ASSERT_FALSE(preview.failure);
    ASSERT_EQ(preview.rows.size(), 5u); // title, header, three people
    const SalaryColumnMapping m = suggestColumnMapping(preview.rows);
    EXPECT_EQ(m.headerLine, 2u);
    EXPECT_EQ(m.fixedMonth, 3); // from "…2025年3月工资表"
    const auto column = [](std::string_view key) {
        for (std::size_t c = 0; c < kSalaryCsvColumnCount; ++c)
            if (salaryCsvColumnKey(c) == key)
                return c;
        return kSalaryCsvColumnCount;
    };
    const std::pair<std::string_view, int> expected[] = {
        {"name", 1},        {"month", -1},       {"salary", 5},      {"pension", 6},
        {"medical", 7},     {"unemployment", 8}, {"housingFund", 9}, {"payrollTaxWithheld", 10},
        {"freeIncome", -1}, {"bonus", -1},
    };
    for (const auto& [key, source] : expected)
        EXPECT_EQ(m.source[column(key)], source) << key;

    const SalaryFileRead mapped = readSalaryFile(fixture("foreign-payroll.xlsx"), &m);
    ASSERT_FALSE(mapped.failure);
    EXPECT_TRUE(mapped.parsed.messages.empty());
    ASSERT_EQ(mapped.parsed.rows.size(), 3u);
    const ParsedSalaryRow& zhao = mapped.parsed.rows[1];
    EXPECT_EQ(zhao.name, "赵六");
    EXPECT_EQ(zhao.month, 3);
    EXPECT_EQ(zhao.data.amount("salary"), 12500);
    EXPECT_EQ(zhao.data.amount("unemployment"), 62.5);
    EXPECT_EQ(zhao.data.payrollTaxWithheld(), 294.75);
    EXPECT_EQ(zhao.data.amount("freeIncome"), std::nullopt); // not mapped: stays as stored
    EXPECT_FALSE(zhao.bonusProvided);

    // Next month's sheet has its columns moved and no title: the remembered texts find them.
    const std::string json = columnMappingToJson(m, preview.rows);
    PreviewRows moved = {{"姓名", "代扣个税", "应发工资", "所属月份"}, {"王五", "1", "2", "4"}};
    const std::optional<SalaryColumnMapping> again = columnMappingFromJson(json, moved);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->headerLine, 1u);
    EXPECT_EQ(again->source[column("name")], 0);
    EXPECT_EQ(again->source[column("payrollTaxWithheld")], 1);
    EXPECT_EQ(again->source[column("salary")], 2);
    EXPECT_EQ(again->source[column("pension")], -1);
    EXPECT_EQ(columnMappingFromJson("not json", moved), std::nullopt);

    // A remembered value of the wrong type (a hand edit, another version) reads as its
    // default and is named for the log, instead of throwing out of the import.
    const struct {
        std::string_view json;
        int month; // where 月份 is taken from: the sheet's column, or -1 for the whole file
        std::vector<std::string> wrong;
    } stored[] = {
        {R"({"columns":{"name":"姓名","month":"所属月份"},"monthFromFile":"no"})",
         3,
         {"monthFromFile"}},
        {R"({"columns":{"name":"姓名","month":"所属月份"},"monthFromFile":0})",
         3,
         {"monthFromFile"}},
        {R"({"columns":{"name":"姓名","month":"所属月份"},"monthFromFile":false})", -1, {}},
        {R"({"columns":{"name":"姓名","month":7,"salary":"应发工资"}})", -1, {"columns.month"}},
    };
    for (const auto& c : stored) {
        SCOPED_TRACE(c.json);
        std::vector<std::string> wrong;
        const std::optional<SalaryColumnMapping> read =
            columnMappingFromJson(c.json, moved, &wrong);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->source[column("name")], 0);
        EXPECT_EQ(read->source[column("month")], c.month);
        EXPECT_EQ(wrong, c.wrong);
    }

    // A header cell no spreadsheet could hold never reaches the dialog.
    TempDir dir;
    writeBytes(dir.file("long.csv"), "姓名," + std::string(40000, 'x') + "\n张三,1\n");
    const SalaryFilePreview refused = previewSalaryFile(dir.file("long.csv"), 12);
    EXPECT_EQ(refused.failure,
              "第 1 行有一个超过 32767 个字符的单元格，不是工资表的内容；未导入任何数据");
    EXPECT_TRUE(refused.rows.empty());
}

TEST(SalaryColumnMapping, MonthsInTitlesAndHeaderNames) {
    EXPECT_EQ(monthInTitle("示例科技2025年3月工资表"), 3);
    EXPECT_EQ(monthInTitle("12月份工资"), 12);
    EXPECT_EQ(monthInTitle("2025年13月"), std::nullopt);
    EXPECT_EQ(monthInTitle("三月工资"), std::nullopt);
    const std::pair<std::string_view, std::string_view> headers[] = {
        {"应发合计", "salary"},
        {"个人养老", "pension"},
        {"个人养老金", "personalPension"},
        {"住房公积金（元）", "housingFund"},
        {"本月个税", "payrollTaxWithheld"},
        {"企业（职业）年金", "enterpriseAnnuity"},
        {"西藏附加减除费用", "tibetAdditionalDeduction"},
        {"*其他", "otherDeduction"},
        {" 姓 名 ", "name"},
        {"实发工资", ""},
    };
    for (const auto& [header, key] : headers) {
        const std::optional<std::size_t> c = suggestedColumnForHeader(header);
        EXPECT_EQ(c ? salaryCsvColumnKey(*c) : std::string_view(), key) << header;
    }
}

} // namespace
} // namespace qv
