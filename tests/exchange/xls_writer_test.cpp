#include "exchange/xls_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <nlohmann/json.hpp>

#include "exchange/salary_workbook.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        m_path = fs::temp_directory_path() / ("quorvane-xls-" + std::to_string(rd()));
        fs::create_directories(m_path);
    }
    ~TempDir() { fs::remove_all(m_path); }
    fs::path file(const std::string& name) const { return m_path / name; }

private:
    fs::path m_path;
};

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The sheet as the program's own reader (FreeXL) gives it back, row by row.
std::vector<std::vector<std::string>> readBack(const fs::path& path) {
    std::vector<std::vector<std::string>> rows;
    const auto failure = readXlsRows(path.string(), [&](const SheetRow& row) {
        std::vector<std::string> cells;
        for (const auto cell : row.cells)
            cells.emplace_back(cell);
        rows.push_back(std::move(cells));
        return true;
    });
    EXPECT_FALSE(failure) << *failure;
    return rows;
}

#ifndef _WIN32
// The same file through xlrd, the reader most scripts around the client use: one JSON
// array of sheets, each with its name and rows (texts, numbers, null for an empty cell).
nlohmann::json readBackWithXlrd(const fs::path& path, const fs::path& output) {
    const std::string command = "/usr/bin/python3 '" + std::string(QUORVANE_XLS_READBACK) + "' '" +
                                path.string() + "' > '" + output.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str(), nullptr, false);
}
#endif

SheetTable smallSheet() {
    SheetTable t;
    t.name = "正常工资薪金收入";
    t.header = {"工号", "*姓名", "*证件号码", "本期收入", "备注"};
    t.columnWidths = {10, 12, 22, 12, 20};
    t.rows = {
        {SheetCell::textOf("A001"), SheetCell::textOf("张三"),
         SheetCell::textOf("11010519491231002X"), SheetCell::amountOf(12345.67),
         SheetCell::empty()},
        {SheetCell::empty(), SheetCell::textOf("李四"), SheetCell::textOf("张三"),
         SheetCell::amountOf(0), SheetCell::textOf("含 emoji 😀 与「全角」")},
        {SheetCell::textOf("A003"), SheetCell::textOf("O'Brien"), SheetCell::empty(),
         SheetCell::amountOf(-0.01), SheetCell::textOf("")},
    };
    return t;
}

TEST(XlsWriter, SmallSheetReadsBackThroughFreeXlAndXlrd) {
    TempDir dir;
    std::string bytes;
    ASSERT_FALSE(buildXlsWorkbook(smallSheet(), bytes));
    // A compound file: signature, whole sectors.
    ASSERT_GE(bytes.size(), 512u * 9);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xD0\xCF\x11\xE0", 4));
    EXPECT_EQ(bytes.size() % 512, 0u);
    const fs::path path = dir.file("small.xls");
    writeBytes(path, bytes);

    EXPECT_EQ(xlsFirstSheetName(path.string()), "正常工资薪金收入");
    const std::vector<std::vector<std::string>> expected = {
        {"工号", "*姓名", "*证件号码", "本期收入", "备注"},
        {"A001", "张三", "11010519491231002X", "12345.67", ""},
        {"", "李四", "张三", "0", "含 emoji 😀 与「全角」"},
        {"A003", "O'Brien", "", "-0.01", ""},
    };
    EXPECT_EQ(readBack(path), expected);

#ifndef _WIN32
    const nlohmann::json sheets = readBackWithXlrd(path, dir.file("small.json"));
    ASSERT_TRUE(sheets.is_array());
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0]["name"], "正常工资薪金收入");
    const nlohmann::json rows = sheets[0]["rows"];
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][1], "*姓名");
    EXPECT_EQ(rows[1][2], "11010519491231002X");
    EXPECT_EQ(rows[1][3].get<double>(), 12345.67);
    EXPECT_TRUE(rows[1][4].is_null());
    EXPECT_TRUE(rows[2][0].is_null());
    EXPECT_EQ(rows[2][4], "含 emoji 😀 与「全角」");
    EXPECT_EQ(rows[3][3].get<double>(), -0.01);
    // An empty text is no cell, as Excel saves it.
    EXPECT_TRUE(rows[3][4].is_null());
#endif
}

// Strings enough to fill the shared-string table many times over its 8,224-byte records,
// among them one string longer than a record (split in the middle, with its width flag
// again after the cut) and surrogate pairs where a cut may fall.
TEST(XlsWriter, SharedStringsAcrossContinueRecordsReadBackWhole) {
    TempDir dir;
    SheetTable t;
    t.name = "字符串";
    t.header = {"文本", "编号"};
    std::vector<std::string> texts;
    std::string longText;
    for (int i = 0; i < 6000; ++i)
        longText += (i % 7 == 0) ? "𠀀" : "长";
    texts.push_back(longText);
    for (int i = 0; i < 4000; ++i) {
        std::string s = "员工" + std::to_string(i);
        if (i % 3 == 0)
            s += "😀";
        if (i % 5 == 0)
            s = "ascii-" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 50), 'x');
        texts.push_back(s);
    }
    for (std::size_t i = 0; i < texts.size(); ++i)
        t.rows.push_back({SheetCell::textOf(texts[i]), SheetCell::amountOf(double(i))});
    std::string bytes;
    ASSERT_FALSE(buildXlsWorkbook(t, bytes));
    // CONTINUE records (0x003C) follow the SST.
    EXPECT_NE(bytes.find(std::string("\x3C\x00", 2)), std::string::npos);
    const fs::path path = dir.file("strings.xls");
    writeBytes(path, bytes);

    const auto rows = readBack(path);
    ASSERT_EQ(rows.size(), texts.size() + 1);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(rows[i + 1][0], texts[i]) << "row " << i + 1;
        ASSERT_EQ(rows[i + 1][1], std::to_string(i));
    }
#ifndef _WIN32
    const nlohmann::json sheets = readBackWithXlrd(path, dir.file("strings.json"));
    ASSERT_TRUE(sheets.is_array());
    const nlohmann::json& xrows = sheets[0]["rows"];
    ASSERT_EQ(xrows.size(), texts.size() + 1);
    for (std::size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(xrows[i + 1][0].get<std::string>(), texts[i]) << "row " << i + 1;
#endif
}

// A workbook past the 109 FAT sectors the header lists (about 7 MB) needs DIFAT sectors.
TEST(XlsWriter, LargeSheetNeedsDifatSectorsAndReadsBack) {
    TempDir dir;
    SheetTable t;
    t.name = "大表";
    for (int c = 0; c < 29; ++c)
        t.header.push_back("列" + std::to_string(c));
    constexpr int kRows = 20000;
    for (int r = 0; r < kRows; ++r) {
        std::vector<SheetCell> row;
        row.push_back(SheetCell::textOf("员工" + std::to_string(r)));
        for (int c = 1; c < 29; ++c)
            row.push_back(SheetCell::amountOf(r * 0.01 + c));
        t.rows.push_back(std::move(row));
    }
    std::string bytes;
    ASSERT_FALSE(buildXlsWorkbook(t, bytes));
    ASSERT_GT(bytes.size(), 109u * 128 * 512);
    const fs::path path = dir.file("large.xls");
    writeBytes(path, bytes);
    const auto rows = readBack(path);
    ASSERT_EQ(rows.size(), std::size_t(kRows) + 1);
    EXPECT_EQ(rows[kRows][0], "员工19999");
    EXPECT_EQ(rows[kRows][28], "227.99");
    EXPECT_EQ(rows[12345][1], "124.44");
}

TEST(XlsWriter, RefusesWhatTheFormatCannotHold) {
    std::string bytes;
    SheetTable t;
    t.name = "工资";
    t.header = {"姓名"};
    t.rows.resize(kXlsMaxRows - 1); // with the header: the last row BIFF8 has
    EXPECT_FALSE(buildXlsWorkbook(t, bytes));
    t.rows.resize(kXlsMaxRows);
    EXPECT_EQ(buildXlsWorkbook(t, bytes),
              "共 65,537 行，超过 .xls 工作表最多 65,536 行的限制，请改存为 .xlsx");
    t.rows.clear();
    t.header.assign(kXlsMaxColumns + 1, "列");
    EXPECT_TRUE(buildXlsWorkbook(t, bytes));
    t.header = {"姓名"};
    for (const std::string& name :
         std::vector<std::string>{"", "a/b", "名字[1]", std::string(32, 'x')}) {
        t.name = name;
        EXPECT_TRUE(buildXlsWorkbook(t, bytes)) << name;
    }
    CancelSource cancel;
    cancel.cancel();
    t.name = "工资";
    t.rows.resize(1);
    EXPECT_THROW(buildXlsWorkbook(t, bytes, cancel.token()), Cancelled);
}

} // namespace
} // namespace qv
