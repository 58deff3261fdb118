// The CSV row's four flows on a real store and database, with files really written and
// read in a temporary folder; only the file dialogs are answered by the test.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "exchange/salary_csv.h"
#include "exchange/salary_file.h"
#include "persistence/settings_store.h"
#include "roster_salary_support.h"
#include "ui/panels/report_actions.h"
#include "ui/panels/salary_entry/import_messages_dialog.h"
#include "ui/panels/salary_entry/salary_csv_toolbar.h"
#include "ui/widgets/notifications.h"

namespace qv {
namespace {

using namespace entrytest;

// Drives the salary CSV row through export, template and import against a real store and database,
// and checks the files, the notifications and the stored amounts. Each test calls build() first,
// which opens a workspace and gives the toolbar dialogs that answer from the fixture's fields. A
// test sets those answers, runs a flow, and compares amountsByName() from before and after. Flows
// that have to be seen or stopped midway are started without run() and followed through signals
// and waits. Sheets with unknown columns go on in a mapping dialog after the flow's own task has
// ended.
class SalaryCsvToolbarTest : public EntryPanelTest {
protected:
    void build(const WorkspaceSnapshot& snapshot) {
        open(snapshot);
        toolbar = new SalaryCsvToolbar(*store, notifications);
        // A fixed day keeps the proposed file names predictable: 14 March 2025 gives the ending
        // 20250314 that the export tests expect.
        toolbar->setClock([] { return QDate(2025, 3, 14); });
        // The three answers are for saving, opening and choosing a sheet, in that order. Each
        // reads its field only when it is asked, so a test can change the answer between two flows
        // without building the toolbar again. What the toolbar proposed is noted on the way for
        // later checks.
        toolbar->setFileDialogs({[this](QWidget*, QString, QString proposed, QStringList,
                                        QString suffix) -> QCoro::Task<std::optional<QString>> {
                                     proposedPath = proposed;
                                     proposedSuffix = suffix;
                                     ++saveDialogs;
                                     // A copy: co_return of a member would move it away.
                                     co_return std::optional<QString>(saveAnswer);
                                 },
                                 [this](QWidget*, QString, QStringList, QString startFolder)
                                     -> QCoro::Task<std::optional<QString>> {
                                     openFolder = startFolder;
                                     ++openDialogs;
                                     co_return std::optional<QString>(openAnswer);
                                 },
                                 [this](QWidget*, QString, QString,
                                        QStringList sheets) -> QCoro::Task<std::optional<QString>> {
                                     offeredSheets = sheets;
                                     co_return std::optional<QString>(sheetAnswer);
                                 }});
        show(toolbar, QSize(900, 200));
    }

    // Exported and imported files get a folder of their own below the temporary directory, apart
    // from the database, so a listing of it shows only what the flows and the tests wrote. This
    // gives the path alone; inFolder() creates the folder.
    QString folder() const { return dir.filePath(QStringLiteral("files")); }
    QString inFolder(const QString& name) const {
        QDir().mkpath(folder());
        return folder() + u'/' + name;
    }
    // A file that can't be opened reads as empty, so a missing export shows up as a failed content
    // check in the caller.
    QByteArray readAll(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Opening for writing truncates, so a test can reuse one path for a shorter file. The bytes
    // are flushed when the QFile goes out of scope, before an import can read them. The assertion
    // leaves only this helper, though the test is still marked as failed.
    void writeFile(const QString& path, const QByteArray& bytes) const {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Returns when the toolbar's task ends, which isn't always the end of the import: for a
    // foreign sheet the mapping dialog is still open then, and the test has to press its button
    // and wait for the result.
    void importFile(const QString& path) {
        openAnswer = path;
        run(toolbar->importCsv());
    }
    // What an import may change: every month record and bonus, by employee name.
    std::map<std::string, std::pair<YearRecords, double>> amountsByName() const {
        // The copies are independent of the store, so a map taken before an import can be compared
        // with one taken after it. Names serve as keys because the files carry names; two
        // employees with the same name would fall together, so the test workspaces keep names
        // distinct.
        std::map<std::string, std::pair<YearRecords, double>> out;
        for (const auto& [id, e] : store->employees())
            out[e->name] = {store->monthRecordsOf(id), store->bonusOf(id)};
        return out;
    }

    SalaryCsvToolbar* toolbar = nullptr;
    // An answer without a value stands for a dialog the user cancelled. That is also the starting
    // state, so a test that wants a file must set the answer first.
    std::optional<QString> saveAnswer;
    std::optional<QString> openAnswer;
    // Holds the proposal of the latest save dialog and keeps it when a flow ends before asking. To
    // show that no dialog came up, compare saveDialogs instead.
    QString proposedPath;
    QString openFolder;
    QString proposedSuffix;
    int saveDialogs = 0;
    int openDialogs = 0;
    QStringList offeredSheets;
    std::optional<QString> sheetAnswer;
};

// Three people for the round trips: one with scattered amounts and a bonus, one with the same
// amounts in all twelve months, and one with a single amount. Values such as 12345.67 and 0.1 have
// no exact binary form, so comparing them for equality shows that writing and reading lose no
// digits. The comma in the third name forces quoting in the CSV.
WorkspaceSnapshot variedWorkspace() {
    WorkspaceSnapshot s = entryWorkspace({{"张三"}, {"李四"}, {"Smith, John"}});
    auto& zhang = s.monthlyRecords.at(personId(0));
    zhang[0].salary = 12345.67;
    zhang[0].social.pension = 800.5;
    zhang[0].specialAddl.infantCare = 2000;
    zhang[0].payrollTaxWithheld = 123.45;
    zhang[5].other.commercialHealth = 200;
    zhang[11].donation = 0.1;
    s.bonusRecords[personId(0)] = 36000;
    auto& li = s.monthlyRecords.at(personId(1));
    for (MonthlyRecord& r : li) {
        r.salary = 8000;
        r.freeIncome = 300;
        r.taxReduction = 12.5;
        // An entered zero, which differs from no value at all: the payslip tax is optional, and
        // the template test checks that this 0 and the third person's empty field both survive an
        // import.
        r.payrollTaxWithheld = 0;
    }
    s.monthlyRecords.at(personId(2))[2].treatyReduction = 99.99;
    return s;
}

TEST_F(SalaryCsvToolbarTest, ExportThenImportOfUnchangedDataChangesNoAmount) {
    build(variedWorkspace());
    const auto before = amountsByName();

    saveAnswer = inFolder(QStringLiteral("全部.csv"));
    run(toolbar->exportAll());
    // The name is made of the title, the unit, the tax year and the day from the clock set in
    // build().
    EXPECT_EQ(QFileInfo(proposedPath).fileName(),
              QStringLiteral("月度工资_测试单位_2025_20250314.csv"));
    EXPECT_EQ(proposedSuffix, QStringLiteral("csv"));
    EXPECT_EQ(lastNotification(), QStringLiteral("已导出 3 人 × 12 月（全部.csv）"));
    EXPECT_TRUE(test::isOwnerOnly(*saveAnswer)); // it holds every salary
    const QByteArray bytes = readAll(*saveAnswer);
    // The file must open with the three-byte UTF-8 mark, directly followed by the header.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"
                                 "姓名,月份,本期收入"));
    // One header and twelve lines for each of three people make 37 line ends, so months without
    // amounts are written too and the last line is also terminated.
    EXPECT_EQ(bytes.count('\n'), 1 + 3 * 12);
    EXPECT_TRUE(bytes.contains("\"Smith, John\",1,"));

    importFile(*saveAnswer);
    // All 36 lines count as written although their amounts are the same as before. Three updated
    // and none created shows that the quoted name with the comma was matched to its employee
    // again.
    EXPECT_EQ(lastNotification(), QStringLiteral("导入成功：更新 3 人，写入 36 条月度"));
    EXPECT_EQ(amountsByName(), before);
    EXPECT_EQ(store->employees().size(), 3u);

    // And what the database holds after the import's save is the same.
    const WorkspaceSnapshot saved = reloadFromDatabase();
    EXPECT_EQ(saved.monthlyRecords.at(personId(0)), before.at("张三").first);
    EXPECT_EQ(saved.bonusRecords.at(personId(0)), 36000);
}

// Importing an unfilled template is not a harmless act: it sets the amounts and the bonus to zero.
// Only the payslip tax stays as it was, whether it was a figure, an entered zero or empty.
TEST_F(SalaryCsvToolbarTest, RosterTemplateImportedUnchangedWritesZerosAndKeepsPayslipTaxes) {
    build(variedWorkspace());
    EXPECT_EQ(test::child<QPushButton>(toolbar, "csvTemplate")->toolTip(),
              QStringLiteral("按当前花名册生成空白导入模板（姓名+12月），填好后点「导入 CSV」"));
    saveAnswer = inFolder(QStringLiteral("模板.csv"));
    run(toolbar->downloadTemplate());
    EXPECT_EQ(QFileInfo(proposedPath).fileName(),
              QStringLiteral("月度工资导入模板_测试单位_2025.csv"));
    EXPECT_EQ(lastNotification(), QStringLiteral("已下载导入模板：3 人 × 12 月空白行（模板.csv）"));

    importFile(*saveAnswer);
    EXPECT_EQ(lastNotification(), QStringLiteral("导入成功：更新 3 人，写入 36 条月度"));
    for (const auto& [name, data] : amountsByName()) {
        SCOPED_TRACE(name);
        // The first employee had a bonus of 36000, so this also shows that an unfilled template
        // clears it.
        EXPECT_EQ(data.second, 0);
        for (const MonthlyRecord& r : data.first) {
            MonthlyRecord zero = emptyMonthlyRecord();
            // Taking over the stored payslip tax leaves the comparison to prove that the rest of
            // the record is zero. The tax itself is checked after the loop, once for each of its
            // three starting states.
            zero.payrollTaxWithheld = r.payrollTaxWithheld;
            EXPECT_EQ(r, zero);
        }
    }
    EXPECT_EQ(store->monthRecordsOf(personId(0))[0].payrollTaxWithheld,
              std::optional<double>(123.45));
    EXPECT_EQ(store->monthRecordsOf(personId(1))[7].payrollTaxWithheld, std::optional<double>(0.0));
    EXPECT_FALSE(store->monthRecordsOf(personId(2))[0].payrollTaxWithheld.has_value());
}

TEST_F(SalaryCsvToolbarTest, InconsistentBonusSkipsOnlyThatEmployee) {
    build(entryWorkspace({{"张三", "2025-01-01", "", false, 5000}, {"李四"}}));
    const QString path = inFolder(QStringLiteral("奖金不一致.csv"));
    writeFile(path, "姓名,月份,本期收入,年终奖\n"
                    "张三,1,9000,5000\n"
                    "李四,1,7000,\n"
                    "张三,3,9000,6000\n"
                    "李四,2,7000,1000\n"
                    "王五,1,6000,\n");
    importFile(path);
    EXPECT_EQ(
        lastNotification(),
        QStringLiteral(
            "导入完成（更新 1 人，新建 1 人，写入 3 条月度）；第 4 行（张三）：年终奖金额不一致，"
            "已跳过该员工全部记录；请只在一行填写全年奖金，其余留空"));
    // This 5000 is the salary the workspace began with; the file's 9000 must not have reached
    // January.
    EXPECT_EQ(store->monthRecordsOf(personId(0))[0].salary, 5000);
    EXPECT_EQ(store->bonusOf(personId(0)), 0);
    EXPECT_EQ(store->monthRecordsOf(personId(1))[1].salary, 7000);
    EXPECT_EQ(store->bonusOf(personId(1)), 1000);
    // The new employee is hired on 1 January of the open year.
    const Employee& wang = *store->employees().valueAt(2);
    // Employees keep the order in which they were added, so the one created by the import stands
    // at index 2, behind the two from the workspace.
    EXPECT_EQ(wang.name, "王五");
    EXPECT_EQ(wang.hireDate, OptText("2025-01-01"));
}

TEST_F(SalaryCsvToolbarTest, EveryLineMessageIsListedAndCanBeCopied) {
    build(entryWorkspace({{"张三"}}));
    const QString path = inFolder(QStringLiteral("多处问题.csv"));
    writeFile(path, "姓名,月份,本期收入\n"
                    "张三,1,9000\n"
                    ",2,9000\n"
                    "李四,13,7000\n"
                    "王五,3,abc\n"
                    "赵六,4,6000\n");
    const QStringList expected = {
        QStringLiteral("第 3 行：姓名为空，已跳过"),
        QStringLiteral("第 4 行（李四）：月份无效，已跳过"),
        QStringLiteral("第 5 行（王五）：C 列「本期收入」不是数字（abc），已跳过该行"),
    };
    importFile(path);
    // The notification has room for the first message only and adds the total; the full list is
    // left to the dialog checked next.
    EXPECT_EQ(lastNotification(),
              QStringLiteral("导入完成（更新 1 人，新建 1 人，写入 2 条月度）；") + expected[0] +
                  QStringLiteral("（共 3 条提示）"));

    auto* dialog = window->findChild<ModalDialog*>(QStringLiteral("qvImportMessagesDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isOpen());
    EXPECT_EQ(dialog->title(), QStringLiteral("导入提示（共 3 条）"));
    auto* list = dialog->findChild<QPlainTextEdit*>(QStringLiteral("qvImportMessages"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isReadOnly());
    EXPECT_EQ(list->toPlainText().split(u'\n'), expected);
    // Selectable with the keyboard, as any text the clerk may want to copy by hand.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    // QTextCursor gives selected line breaks as paragraph separators rather than newlines, so
    // three selected messages contain two of them.
    EXPECT_EQ(list->textCursor().selectedText().count(QChar::ParagraphSeparator), 2);

    // Emptied first, so that the text found afterwards can only come from the copy button.
    QApplication::clipboard()->clear();
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("qvImportCopyAll")),
                      Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text().split(u'\n'), expected);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("qvImportClose")),
                      Qt::LeftButton);
    // The dialog may outlive the click by a turn of the event loop. Without the wait, the next
    // search by name could find this old dialog in place of the new one.
    ASSERT_TRUE(waitUntil([&] {
        return window->findChild<ModalDialog*>(QStringLiteral("qvImportMessagesDialog")) == nullptr;
    }));

    // A file with nothing to take lists its messages the same way; one message needs no list.
    writeFile(path, "姓名,月份\n张三,13\n,1\n");
    importFile(path);
    // When no line could be taken, the first message stands alone, without the import summary or
    // the total; the dialog's title still tells that there are two.
    EXPECT_EQ(lastNotification(), QStringLiteral("第 2 行（张三）：月份无效，已跳过"));
    dialog = window->findChild<ModalDialog*>(QStringLiteral("qvImportMessagesDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("导入提示（共 2 条）"));
    dialog->close();
    ASSERT_TRUE(waitUntil([&] {
        return window->findChild<ModalDialog*>(QStringLiteral("qvImportMessagesDialog")) == nullptr;
    }));
    writeFile(path, "姓名,月份\n张三,13\n");
    importFile(path);
    // Pending events are handled first, so a dialog that opened late would still be caught by the
    // check for none.
    settle();
    EXPECT_EQ(window->findChild<ModalDialog*>(QStringLiteral("qvImportMessagesDialog")), nullptr);
}

// Runs one failing file after another on the same store. Each has to add exactly one notification,
// of the error kind, and leave the amounts as they were.
TEST_F(SalaryCsvToolbarTest, FilesThatCannotBeTakenChangeNothingAndSayWhy) {
    build(entryWorkspace({{"张三", "2025-01-01", "", false, 5000}}));
    const auto before = amountsByName();
    struct Case {
        const char* label;
        QByteArray bytes; // empty: the file does not exist
        QString message;
    };
    // The cut workbook passes its length of 8 because its bytes contain zeros, at which a plain C
    // string would end. It is saved as broken.xlsx.csv and still reported as a damaged workbook,
    // so the type is told by the content and not by the extension. A mark followed by blank lines
    // counts as an empty file.
    const std::vector<Case> cases = {
        // Neither UTF-8 nor GB18030: the encoding is named, not a missing column.
        {"binary", QByteArray("\x80\x81\xFF\xFE not text\n"),
         QString::fromUtf8(kUnknownEncodingMessage.data(),
                           static_cast<qsizetype>(kUnknownEncodingMessage.size()))},
        // A workbook whose zip was cut short.
        {"broken.xlsx", QByteArray("PK\x03\x04\x14\x00\x00\x00", 8),
         QStringLiteral("文件已损坏，无法作为 Excel 工作簿（.xlsx）打开；请在 Excel 或 WPS "
                        "中重新保存后再导入")},
        {"empty", QByteArray("\xEF\xBB\xBF\n\n"), QStringLiteral("文件为空")},
        {"no valid line", QByteArray("姓名,月份\n张三,13\n"),
         QStringLiteral("第 2 行（张三）：月份无效，已跳过")},
        {"missing", QByteArray(), QStringLiteral("读取文件失败，请使用 UTF-8 CSV")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = inFolder(QString::fromUtf8(c.label) + QStringLiteral(".csv"));
        // The case without bytes writes nothing, so its path leads to no file and the reading
        // itself fails.
        if (!c.bytes.isEmpty())
            writeFile(path, c.bytes);
        const int shown = notificationCount();
        importFile(path);
        EXPECT_EQ(notificationCount(), shown + 1);
        EXPECT_EQ(lastNotification(), c.message);
        // The list has the newest notification first, so this is the one the import just added.
        EXPECT_EQ(notifications->allNotifications().first()->kind(), NotifyKind::Error);
        EXPECT_EQ(amountsByName(), before);
    }
}

// The folder comes from the build as a string literal and is joined with the slash at compile
// time; only the file name is added at run time.
QString fixture(const char* name) {
    return QStringLiteral(QUORVANE_SALARY_FIXTURES "/") + QString::fromUtf8(name);
}

// The UTF-8 file sets the expected amounts, and the same data in other encodings and workbook
// formats must give the same result. Text read in another encoding adds a note to the message,
// while workbooks add none.
TEST_F(SalaryCsvToolbarTest, SpreadsheetFilesImportAsTheUtf8FileAndNameAnotherEncoding) {
    build(entryWorkspace({{"张三"}, {"李四"}}));
    importFile(fixture("salary-utf8.csv"));
    EXPECT_EQ(lastNotification(), QStringLiteral("导入成功：更新 2 人，写入 4 条月度"));
    const auto expected = amountsByName();
    EXPECT_EQ(expected.at("张三").first[1].salary, 12345.67);
    EXPECT_EQ(expected.at("李四").second, 5000);

    struct Case {
        const char* file;
        QString note;
    };
    const Case cases[] = {
        {"salary-gbk.csv", QStringLiteral("（按 GB18030/GBK 编码读取）")},
        {"salary-utf16.txt", QStringLiteral("（按 UTF-16 编码读取）")},
        {"salary-formulas.xlsx", QString()},
        {"salary.xls", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        importFile(fixture(c.file));
        // The store already holds the expected amounts from the first file, so a file that brought
        // nothing would pass the comparison below. The four months written in this message are
        // what show that its lines were really taken.
        EXPECT_EQ(lastNotification().toStdString(),
                  (QStringLiteral("导入成功：更新 2 人，写入 4 条月度") + c.note).toStdString());
        EXPECT_EQ(amountsByName(), expected);
    }
    // The bar shows only while a file is read.
    EXPECT_TRUE(toolbar->findChild<QProgressBar*>(QStringLiteral("qvImportProgress"))->isHidden());
}

// A workbook whose first sheet is a hidden parameter sheet and whose second is a chart:
// the clerk is asked between the two payroll sheets, and only the one chosen is imported;
// cancelling the question imports nothing.
TEST_F(SalaryCsvToolbarTest, SeveralSheetsWithDataAskWhichOneIsImported) {
    build(entryWorkspace({}));
    const QString path = QStringLiteral(QUORVANE_SALARY_FIXTURES "/several-sheets.xlsx");

    // No answer means that the question about the sheet is cancelled.
    sheetAnswer.reset();
    importFile(path);
    EXPECT_EQ(offeredSheets, (QStringList{QStringLiteral("3月工资"), QStringLiteral("4月工资")}));
    EXPECT_EQ(lastNotification(), QStringLiteral("已取消导入，未导入任何数据"));
    EXPECT_TRUE(store->employees().empty());

    sheetAnswer = QStringLiteral("3月工资");
    importFile(path);
    std::vector<std::string> names;
    for (const auto& [id, e] : store->employees())
        names.push_back(e->name);
    // Sorted so that the check covers who was imported, whatever order the store lists them in.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"三月1", "三月2", "三月3", "三月4", "三月5"}));
}

// The workbook makes the same round trip as the CSV: the amounts must come back equal, through the
// same import button.
TEST_F(SalaryCsvToolbarTest, WorkbookExportImportsBackUnchanged) {
    build(variedWorkspace());
    const auto before = amountsByName();
    saveAnswer = inFolder(QStringLiteral("全部.xlsx"));
    run(toolbar->exportWorkbook());
    EXPECT_EQ(QFileInfo(proposedPath).fileName(),
              QStringLiteral("月度工资_测试单位_2025_20250314.xlsx"));
    // A name typed bare in the dialog becomes a workbook's, not a CSV's.
    EXPECT_EQ(proposedSuffix, QStringLiteral("xlsx"));
    EXPECT_EQ(lastNotification(), QStringLiteral("已导出 3 人 × 12 月（全部.xlsx）"));
    // An .xlsx file is a zip package, and these four bytes open its first entry; a CSV saved under
    // this name would fail here.
    EXPECT_TRUE(readAll(*saveAnswer).startsWith("PK\x03\x04"));
    EXPECT_TRUE(test::isOwnerOnly(*saveAnswer));
    // Nothing of the file written aside is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden),
              QStringList());

    importFile(*saveAnswer);
    EXPECT_EQ(lastNotification(), QStringLiteral("导入成功：更新 3 人，写入 36 条月度"));
    EXPECT_EQ(amountsByName(), before);
}

// Three imports of one sheet: the first with the guessed columns corrected by hand, the second
// with the remembered choice, the third cancelled. January and the child education amount aren't
// in the sheet and must stay as they were.
TEST_F(SalaryCsvToolbarTest, ForeignPayrollSheetIsMappedAndTheMappingRememberedForTheUnit) {
    build(entryWorkspace({{"张三", "2025-01-01", "", false, 5000}}));
    // What the sheet does not carry stays as entered.
    store->updateMonthSpecialAddl(personId(0), 3, "childEducation", 2000);
    settle();
    const QString path = fixture("foreign-payroll.xlsx");
    // Looked up anew at each call, because each import opens a dialog of its own and a kept
    // pointer would go stale.
    const auto dialogOpen = [&] {
        return window->findChild<ModalDialog*>(QStringLiteral("qvColumnMappingDialog"));
    };
    // The boxes are named after the field keys. The dialog must be open, as its pointer is used
    // without a check.
    const auto box = [&](const char* key) {
        return dialogOpen()->findChild<QComboBox*>(QStringLiteral("qvMapField_") +
                                                   QString::fromUtf8(key));
    };
    // Pressing the button only starts the import. Waiting for both the end of the import and a new
    // notification makes sure that the message and the store are read after the work is done.
    const auto confirm = [&] {
        const int shown = notificationCount();
        QTest::mouseClick(dialogOpen()->findChild<QPushButton*>(QStringLiteral("qvMapImport")),
                          Qt::LeftButton);
        ASSERT_TRUE(
            waitUntil([&] { return !toolbar->isImporting() && notificationCount() > shown; }));
    };

    importFile(path);
    ASSERT_NE(dialogOpen(), nullptr);
    // These are the dialog's own guesses from the headers and the sheet. A field with no matching
    // column, such as the bonus, begins as not imported.
    EXPECT_EQ(box("name")->currentText(), QStringLiteral("B 列：姓名"));
    EXPECT_EQ(box("month")->currentText(), QStringLiteral("整份文件为 3 月"));
    EXPECT_EQ(box("salary")->currentText(), QStringLiteral("F 列：应发工资"));
    EXPECT_EQ(box("payrollTaxWithheld")->currentText(), QStringLiteral("K 列：代扣个税"));
    EXPECT_EQ(box("bonus")->currentText(), QStringLiteral("不导入"));
    // The clerk's own choice: 本期收入 from 基本工资.
    box("salary")->setCurrentIndex(box("salary")->findText(QStringLiteral("D 列：基本工资")));
    confirm();
    EXPECT_EQ(lastNotification(), QStringLiteral("导入成功：更新 1 人，新建 2 人，写入 3 条月度"));
    // The store's update call counts months from 1, while the records are indexed from 0, so index
    // 2 is March, the same month that was set as 3 above.
    const MonthlyRecord march = store->monthRecordsOf(personId(0))[2];
    EXPECT_EQ(march.salary, 10000);
    EXPECT_EQ(march.social.pension, 800);
    EXPECT_EQ(march.specialAddl.childEducation, 2000);
    EXPECT_EQ(march.payrollTaxWithheld, std::optional<double>(0.0));
    EXPECT_EQ(store->monthRecordsOf(personId(0))[0].salary, 5000);
    // The choice is kept in the settings under the unit's id, which is how the next import of this
    // unit finds it.
    EXPECT_TRUE(readColumnMapping(settings.get(), store->organization()->id).has_value());

    // Next time the dialog opens with what was chosen: one click imports.
    settle();
    importFile(path);
    ASSERT_NE(dialogOpen(), nullptr);
    EXPECT_EQ(box("salary")->currentText(), QStringLiteral("D 列：基本工资"));
    confirm();
    // The two people created by the first import are now matched by name, so all three count as
    // updated.
    EXPECT_EQ(lastNotification(), QStringLiteral("导入成功：更新 3 人，写入 3 条月度"));

    // Cancelling changes nothing.
    settle();
    const auto before = amountsByName();
    importFile(path);
    ASSERT_NE(dialogOpen(), nullptr);
    QTest::mouseClick(dialogOpen()->findChild<QPushButton*>(QStringLiteral("qvMapCancel")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialogOpen() == nullptr; }));
    EXPECT_EQ(amountsByName(), before);
    EXPECT_FALSE(toolbar->isImporting());
}

// A remembered mapping with a value of the wrong type ("monthFromFile":"no", a hand edit)
// still opens the mapping dialog, with that value at its default, instead of doing nothing.
TEST_F(SalaryCsvToolbarTest, AWrongTypedRememberedMappingStillImports) {
    build(entryWorkspace({{"张三"}}));
    saveColumnMapping(settings.get(), store->organization()->id,
                      R"({"columns":{"name":"姓名","salary":"基本工资"},"monthFromFile":"no"})");
    importFile(fixture("foreign-payroll.xlsx"));
    auto* dialog = window->findChild<ModalDialog*>(QStringLiteral("qvColumnMappingDialog"));
    ASSERT_NE(dialog, nullptr) << "the import ended without a word";
    // Without a remembered mapping this sheet suggests column F for the salary, as the test before
    // shows. Column D proves that the good part of the stored mapping is still used.
    EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("qvMapField_salary"))->currentText(),
              QStringLiteral("D 列：基本工资"));
}

// Walks one store through the outcomes of an export in turn: cancelled, saved, failed to write,
// nobody selected and nobody there. The steps build on each other, since the employee is first
// deselected and then removed.
TEST_F(SalaryCsvToolbarTest, ExportMessagesCancelAndWriteFailure) {
    build(entryWorkspace({{"张三"}}, 2025, "a/b:c"));
    // The unit's forbidden characters become "_" in the proposed names.
    saveAnswer = std::nullopt; // the user cancels
    // The proposed name reaches the dialog before the cancel, so it can still be checked, and a
    // cancelled save leaves no notification.
    run(toolbar->exportAll());
    EXPECT_EQ(QFileInfo(proposedPath).fileName(),
              QStringLiteral("月度工资_a_b_c_2025_20250314.csv"));
    EXPECT_EQ(notificationCount(), 0);

    saveAnswer = inFolder(QStringLiteral("一人")); // no extension typed
    run(toolbar->exportCurrent());
    EXPECT_EQ(QFileInfo(proposedPath).fileName(),
              QStringLiteral("月度工资_a_b_c_张三_2025_20250314.csv"));
    EXPECT_EQ(lastNotification(), QStringLiteral("已导出 张三 的 12 月数据"));
    // The dialog answered with a bare name, so the toolbar itself has to add the extension; like
    // the other exports, the file may be readable by its owner only.
    EXPECT_TRUE(test::isOwnerOnly(*saveAnswer + QStringLiteral(".csv")));

    // A folder that does not exist is said to be missing; a file that cannot be written is
    // an error, never a success.
    saveAnswer = dir.filePath(QStringLiteral("no/such/folder/x.csv"));
    run(toolbar->exportAll());
    EXPECT_EQ(notifications->allNotifications().first()->kind(), NotifyKind::Error);
    EXPECT_EQ(lastNotification(),
              QStringLiteral("保存失败：文件夹「%1」不存在，请换一个位置")
                  .arg(QDir::toNativeSeparators(dir.filePath(QStringLiteral("no/such/folder")))));
    saveAnswer = dir.filePath(QStringLiteral("no/such/folder/x.xlsx"));
    run(toolbar->exportWorkbook());
    EXPECT_TRUE(lastNotification().startsWith(QStringLiteral("保存失败：文件夹「")));
    saveAnswer = inFolder(QStringLiteral("是个文件夹.csv"));
    // A directory already holding the target's name makes the write fail, without depending on
    // file permissions.
    ASSERT_TRUE(QDir().mkpath(*saveAnswer));
    run(toolbar->exportAll());
    EXPECT_EQ(notifications->allNotifications().first()->kind(), NotifyKind::Error);
    EXPECT_TRUE(
        lastNotification().startsWith(QStringLiteral("保存失败：无法写入「是个文件夹.csv」")));

    store->selectEmployee(std::nullopt);
    settle();
    EXPECT_FALSE(test::child<QPushButton>(toolbar, "csvExportCurrent")->isEnabled());
    // The two exports below must be refused before a save dialog opens. The count is compared once
    // after both, when the employee is already gone. The first is called directly, as its button
    // is disabled by now.
    const int asked = saveDialogs;
    run(toolbar->exportCurrent());
    EXPECT_EQ(lastNotification(), QStringLiteral("请先选择员工"));

    store->removeEmployee(personId(0));
    settle();
    run(toolbar->exportAll());
    EXPECT_EQ(lastNotification(), QStringLiteral("暂无员工可导出，可先导入 CSV 或添加员工"));
    EXPECT_EQ(saveDialogs, asked);

    // Without employees the template is the sample one.
    EXPECT_EQ(test::child<QPushButton>(toolbar, "csvTemplate")->toolTip(),
              QStringLiteral("下载标准导入模板（含示例员工与样例金额），Excel 打开填写后导入"));
    saveAnswer = inFolder(QStringLiteral("样例.csv"));
    run(toolbar->downloadTemplate());
    EXPECT_EQ(lastNotification(),
              QStringLiteral("已下载导入模板（含示例员工与 1 月样例金额，可按需修改）"));
    EXPECT_TRUE(readAll(*saveAnswer).contains("示例员工,1,10000,0,800,200,50,1200,1000"));
}

// Follows a large import by hand: right after the start the toolbar must be busy and the store
// still empty, and at the end everything must be there.
TEST_F(SalaryCsvToolbarTest, TenThousandEmployeeFileImportsOffTheInterfaceThread) {
    build(entryWorkspace({}));
    std::vector<SalaryExportEntry> entries;
    entries.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        SalaryExportEntry e;
        e.name = "员工" + std::to_string(i);
        e.records = emptyYear();
        for (int m = 0; m < 12; ++m) {
            // The salary depends on the person, so a shifted or swapped line would show. The last
            // one, number 9999, gets 8000 + 99 = 8099, which is checked at the end.
            e.records[static_cast<std::size_t>(m)].salary = 8000 + i % 100;
            e.records[static_cast<std::size_t>(m)].social.pension = 640;
        }
        e.bonus = i % 7 == 0 ? 12000 : 0;
        entries.push_back(std::move(e));
    }
    const QString path = inFolder(QStringLiteral("万人.csv"));
    const std::string text = buildSalaryCsv(entries);
    writeFile(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())));

    // Listens before the import starts, so that the signal can't be missed.
    QSignalSpy finished(toolbar, &SalaryCsvToolbar::flowFinished);
    openAnswer = path;
    // Started without run(), which would come back only after the end and hide the state in
    // between.
    QCoro::Task<> task = toolbar->importCsv();
    // The flow handed the window back at once: the file is read on another thread.
    EXPECT_TRUE(toolbar->isImporting());
    EXPECT_FALSE(test::child<QPushButton>(toolbar, "csvImport")->isEnabled());
    // Nothing reaches the store while the file is still being read.
    EXPECT_TRUE(store->employees().empty());
    // The limit is a minute instead of the usual five seconds, to leave slow machines enough time.
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 60000));
    EXPECT_FALSE(toolbar->isImporting());
    EXPECT_EQ(lastNotification(),
              QStringLiteral("导入成功：更新 0 人，新建 10000 人，写入 120000 条月度"));
    ASSERT_EQ(store->employees().size(), 10000u);
    // New employees are added in the order of the file, so the last index belongs to its last
    // person.
    const std::string& last = store->employees().keyAt(9999);
    EXPECT_EQ(store->employee(last)->name, "员工9999");
    EXPECT_EQ(store->monthRecordsOf(last)[11].salary, 8099);
}

// A long import stops part-way and imports nothing, whether the clerk presses 取消 or quits
// (which cancels every long job).
// The clerk's own sheet through the mapping dialog: the preview shows what will be stored,
// the summary names who was created and lets the hire month follow the first income, and
// the next file dialog opens in the sheet's folder.
TEST_F(SalaryCsvToolbarTest, TheClerksSheetIsPreviewedAndTheCreatedAreNamedWithTheHireChoice) {
    build(entryWorkspace({{"张三"}}));
    const QString path = fixture("clerk-sheet.xlsx");
    importFile(path);
    auto* mapping = window->findChild<ModalDialog*>(QStringLiteral("qvColumnMappingDialog"));
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(mapping->findChild<QLabel*>(QStringLiteral("qvMappingMonthSource"))->text(),
              QStringLiteral("月份：按工作表名识别为 3 月，可在下方「月份」中更改"));
    auto* counts = mapping->findChild<QLabel*>(QStringLiteral("qvMappingCounts"));
    // The counts are filled in after the dialog has opened, so the test waits for their first
    // words before comparing the rest.
    ASSERT_TRUE(waitUntil([&] { return counts->text().startsWith(QStringLiteral("将导入")); }));
    EXPECT_TRUE(counts->text().startsWith(QStringLiteral(
        "将导入 1 行：更新 0 人，新建 1 人；跳过 4 行\n"
        "第 2 行（陈晨）：证件号码校验位不符（第 18 位），请逐位核对号码，该行按姓名对应员工\n"
        "第 3 行（张伟）：证件号码校验位不符（第 18 位），请逐位核对号码，该行按姓名对应员工\n"
        "第 4 行（李四）：E 列「应发工资」不是数字")))
        << counts->text().toStdString();
    auto* table = mapping->findChild<QTableWidget*>(QStringLiteral("qvMappingImportPreview"));
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("陈晨（新建）"));
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("3 月"));
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("9000.00"));

    const int shown = notificationCount();
    QTest::mouseClick(mapping->findChild<QPushButton*>(QStringLiteral("qvMapImport")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !toolbar->isImporting() && notificationCount() > shown; }));
    auto* summary = window->findChild<ModalDialog*>(QStringLiteral("qvImportMessagesDialog"));
    ASSERT_NE(summary, nullptr);
    auto* created = summary->findChild<QLabel*>(QStringLiteral("qvImportCreated"));
    EXPECT_EQ(created->text(),
              QStringLiteral("新建 1 人：陈晨（入职日期按 1 月 1 日，请在花名册核对）"));
    auto* hire = summary->findChild<QCheckBox*>(QStringLiteral("qvImportHireAtFirstIncome"));
    ASSERT_NE(hire, nullptr);
    EXPECT_FALSE(hire->isChecked());
    // Ticking the box changes the stored employee at once. The only income is in March, so the
    // hire date moves from 1 January to 1 March, and the label in the open dialog is rewritten to
    // match.
    hire->click();
    const Employee& chen = *store->employees().valueAt(1);
    EXPECT_EQ(chen.name, "陈晨");
    EXPECT_EQ(store->employee(chen.id)->hireDate, OptText("2025-03-01"));
    EXPECT_EQ(created->text(), QStringLiteral("新建 1 人：陈晨（3 月 1 日）（入职日期按首个有收入的"
                                              "月份，请在花名册核对）"));
    // The folder of salary files, for the next dialog.
    settle();
    // The dialog is cancelled this time; only the folder it was told to start in matters.
    openAnswer = std::nullopt;
    run(toolbar->importCsv());
    EXPECT_EQ(openFolder, QFileInfo(path).absolutePath());
}

// The press has to come first and the quitting second: once the store's long jobs are closed,
// later jobs start cancelled, and the round with the button would prove nothing.
TEST_F(SalaryCsvToolbarTest, ALongImportStopsOnCancelOrQuitAndImportsNothing) {
    // 60000 people with twelve months each make 720000 lines, enough to leave time to stop the
    // reading midway. The text is built once and written anew for each round.
    std::vector<SalaryExportEntry> entries(60000);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].name = "员工" + std::to_string(i);
        entries[i].records = emptyYear();
        for (MonthlyRecord& r : entries[i].records)
            r.salary = 8000;
    }
    const std::string text = buildSalaryCsv(entries);
    for (bool byQuitting : {false, true}) {
        SCOPED_TRACE(byQuitting ? "quitting" : "取消");
        build(entryWorkspace({}));
        const QString path = inFolder(QStringLiteral("大文件.csv"));
        writeFile(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
        auto* cancel = toolbar->findChild<QPushButton*>(QStringLiteral("qvImportCancel"));
        auto* progress = toolbar->findChild<QProgressBar*>(QStringLiteral("qvImportProgress"));
        ASSERT_TRUE(cancel && progress);
        EXPECT_FALSE(cancel->isVisibleTo(toolbar));

        QSignalSpy finished(toolbar, &SalaryCsvToolbar::flowFinished);
        openAnswer = path;
        QCoro::Task<> task = toolbar->importCsv();
        // Waits until some of the file has been read, so that the stop falls in the middle of the
        // work and not before it.
        ASSERT_TRUE(waitUntil([&] { return progress->value() > 0; }, 30000));
        EXPECT_TRUE(cancel->isVisible());
        if (byQuitting)
            store->longJobs().close();
        else
            cancel->click();
        ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 30000));
        EXPECT_LT(progress->value(), 1000) << "the file was read to its end";
        // Though part of the file was read, not a single employee may have been created.
        EXPECT_TRUE(store->employees().empty());
        EXPECT_EQ(lastNotification(), QStringLiteral("已取消导入，未导入任何数据"));
        EXPECT_FALSE(cancel->isVisibleTo(toolbar));
        // Each round builds its own toolbar, so this one is removed before the next takes over the
        // pointer.
        delete toolbar;
    }
}

// Starts each kind of export and print on one store, stops it, and checks the message, the buttons
// and that the folder stays empty. The result panels stand beside the CSV row, as all of them
// share the store's long jobs.
TEST_F(SalaryCsvToolbarTest, EveryExportAndReportStopsOnItsCancelOrQuitAndWritesNoFile) {
    std::vector<Person> people;
    // Thousands of people with differing salaries keep the jobs running long enough for the stop
    // to reach them.
    for (int i = 0; i < 5000; ++i)
        people.emplace_back("员工" + std::to_string(i), "2025-01-01", "", false, 9000.0 + i);
    build(entryWorkspace(people));
    // The employee reports work on the selection, so one person has to be selected.
    store->selectEmployee(personId(7));
    // The report buttons of both result panels beside the CSV row, on the same store.
    auto* reports = new QWidget;
    auto* layout = new QVBoxLayout(reports);
    auto* unit = new ReportActions(*store, ReportActions::Scope::Unit, reports);
    auto* employee = new ReportActions(*store, ReportActions::Scope::Employee, reports);
    for (ReportActions* actions : {unit, employee}) {
        layout->addWidget(actions);
        actions->setNotifications(notifications);
        actions->setDialogs(
            {{[this](QWidget*, QString, QString, QStringList,
                     QString) -> QCoro::Task<std::optional<QString>> {
                  co_return std::optional<QString>(saveAnswer);
              },
              {},
              {}},
             [this](QWidget*, QPageLayout::Orientation) -> QCoro::Task<std::shared_ptr<QPrinter>> {
                 // What "print to file" in the system dialog does.
                 auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
                 printer->setOutputFormat(QPrinter::PdfFormat);
                 printer->setOutputFileName(inFolder(QStringLiteral("打印.pdf")));
                 co_return printer;
             }});
    }
    // Adding the toolbar to this layout moves it out of the place that build() gave it, so one
    // window now holds all three sets of buttons.
    layout->addWidget(toolbar);
    show(reports);

    struct Job {
        const char* name;
        // A function rather than a task, since a task would begin its work as soon as the table is
        // filled instead of in its own round.
        std::function<QCoro::Task<>()> start;
        QWidget* owner;
        const char* cancelButton;
        QString message;
        // Pressed uses the job's own button and Quitting closes all long jobs while it runs.
        // BegunWhileQuitting does nothing itself and relies on an earlier job having closed them,
        // so the order of the table matters: pressed jobs first, then Quitting, then this one.
        enum { Pressed, Quitting, BegunWhileQuitting } stop = Pressed;
    };
    const std::vector<Job> jobs{
        {"CSV of everyone", [&] { return toolbar->exportAll(); }, toolbar, "qvExportCancel",
         QStringLiteral("已取消导出，未写入文件")},
        {"salary workbook", [&] { return toolbar->exportWorkbook(); }, toolbar, "qvExportCancel",
         QStringLiteral("已取消导出 Excel，未写入文件")},
        {"unit summary PDF", [&] { return unit->exportPdf(); }, unit, "reportJobCancel",
         QStringLiteral("已取消导出全员预扣汇总，未写入文件")},
        {"unit summary printed to a file", [&] { return unit->print(); }, unit, "reportJobCancel",
         QStringLiteral("已取消打印，未写入文件")},
        {"statement printed to a file", [&] { return employee->print(); }, employee,
         "reportJobCancel", QStringLiteral("已取消打印，未写入文件")},
        {"results workbook", [&] { return unit->exportWorkbook(); }, unit, "reportJobCancel",
         QStringLiteral("已取消导出预扣结果，未写入文件")},
        // After quitting, every job begun later starts cancelled.
        {"CSV of everyone, quitting", [&] { return toolbar->exportAll(); }, toolbar,
         "qvExportCancel", QStringLiteral("已取消导出，未写入文件"), Job::Quitting},
        // A single statement is done before a press could reach it; begun after quitting
        // it takes the same way out.
        {"statement PDF", [&] { return employee->exportPdf(); }, employee, "reportJobCancel",
         QStringLiteral("已取消导出个人全年预扣明细，未写入文件"), Job::BegunWhileQuitting},
    };
    // One answer without an extension serves CSV, workbook and PDF alike. Making the path also
    // creates the folder, so the listing below looks at a folder that exists.
    saveAnswer = inFolder(QStringLiteral("导出"));
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.name);
        auto* cancel = job.owner->findChild<QPushButton*>(QString::fromUtf8(job.cancelButton));
        ASSERT_NE(cancel, nullptr);
        EXPECT_FALSE(cancel->isVisibleTo(job.owner));
        // The coroutine below writes to this variable through a pointer, so the round may not end
        // before the wait for it has succeeded.
        bool done = false;
        // The job and the flag are passed as parameters because a coroutine keeps copies of those
        // in its frame. Captures would live in the lambda object, which is gone at the end of this
        // statement while the coroutine is still suspended.
        QCoro::Task<> running = [](std::function<QCoro::Task<>()> start,
                                   bool* finished) -> QCoro::Task<> {
            QCoro::Task<> started = start();
            co_await std::move(started);
            *finished = true;
        }(job.start, &done);
        // The save dialog answered at once: the file is being made now.
        ASSERT_FALSE(done);
        EXPECT_TRUE(cancel->isVisible());
        EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
        // One job at a time: the other export buttons wait (an import may run beside it,
        // as the export works from the data taken at the press).
        for (const QPushButton* b : job.owner->findChildren<QPushButton*>()) {
            // The cancel button has to work during the job and the import may run beside it, so
            // both are left out, as are buttons that aren't shown.
            if (b != cancel && b != test::child<QPushButton>(toolbar, "csvImport") &&
                b->isVisible()) {
                EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
            }
        }
        // A job of the third kind takes neither branch: it was cancelled from the start and only
        // has to be waited for.
        if (job.stop == Job::Quitting)
            store->longJobs().close();
        else if (job.stop == Job::Pressed)
            cancel->click();
        ASSERT_TRUE(waitUntil([&] { return done; }, 30000));
        EXPECT_EQ(lastNotification(), job.message);
        // Neither the file nor anything written aside for it.
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList());
        // The cancel button goes away with its job, which also leaves the panel ready for the next
        // round.
        EXPECT_FALSE(cancel->isVisibleTo(job.owner));
    }
}

} // namespace
} // namespace qv
