#pragma once

#include <QString>

#include <QCoroTask>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/cancellation.h"
#include "exchange/salary_column_mapping.h"
#include "exchange/salary_csv.h"
#include "exchange/text_encoding.h"
#include "state/app_store.h"

namespace qv {

// Where the month of a sheet without a month column was found.
enum class MonthSource { None, TitleRow, SheetName, FileName };
// "标题行", "工作表名", "文件名"; empty for None.
QString monthSourceText(MonthSource source);

// What the mapping dialog starts from: the sheet's first rows and the mapping remembered for
// the unit, else one guessed from the headers.
struct MappingProposal {
    std::optional<std::string> failure; // the file cannot be read: why, for the user
    PreviewRows rows;
    SalaryColumnMapping mapping;
    MonthSource monthSource = MonthSource::None;
    bool hireAtFirstIncome = false; // the unit's choice from last time
    // Keys of the remembered mapping whose value had the wrong type (their default was used).
    std::vector<std::string> wrongTypes;
};

// Step one: what a file holds, read off the interface thread.
struct SalaryImportRead {
    enum class Status {
        Rows,          // rows to import (and perhaps messages)
        NoRows,        // nothing to import; messages say why
        ForeignLayout, // someone else's payroll sheet: its columns are to be chosen
        Refused,       // the file as a whole cannot be taken; `refusal` says why
        Failed,        // it could not be read at all; `failure` is for the log
        Cancelled,
    };
    Status status = Status::Failed;
    QString path;
    std::optional<SalaryColumnMapping> mapping;
    PreviewRows sheetRows; // with a mapping: the rows it was chosen on (to remember it)
    std::string refusal;
    QString failure;
    std::optional<TextEncoding> encoding; // when it was not UTF-8
    std::vector<std::string> messages;
    std::size_t skippedRows = 0;
    std::vector<ParsedSalaryRow> firstRows; // the first rows as they will be imported
    std::size_t rowCount = 0;
    SalaryImport salaryImport;
};

// Step two: what applying a read would do to the open unit, for the clerk to check first.
struct SalaryImportPreview {
    std::vector<ParsedSalaryRow> rows; // the first rows as the program will store them
    std::vector<bool> rowIsNew;        // per row: its name creates an employee
    // Our columns the read fills (amount columns, in our order), for the table.
    std::vector<std::size_t> columns;
    std::size_t rowCount = 0;
    int employeesNew = 0;
    int employeesUpdated = 0;
    std::size_t rowsSkipped = 0;
    std::vector<std::string> skipReasons; // the reader's messages, then the namesakes
};

// Step three: what was done, in words for the toolbar to show.
struct SalaryImportReport {
    SalaryImportOutcome outcome;
    QString summary; // "更新 1 人，新建 2 人，写入 3 条月度"
    QString createdNote; // "新建 1 人：陈晨（入职日期按 1 月 1 日，请在花名册核对）"
    QString encodingNote;              // "（按 GB18030 编码读取）" when it was not UTF-8
    std::vector<std::string> messages; // every line to check, in file order
};

// The salary import as a flow of its own, knowing no widget: read → preview → apply →
// remember, each step a value the next one takes. The toolbar and the mapping dialog only
// show what it gives and ask what it needs.
class SalaryImportFlow final {
public:
    explicit SalaryImportFlow(AppStore& store);
    SalaryImportFlow(const SalaryImportFlow&) = delete;
    SalaryImportFlow& operator=(const SalaryImportFlow&) = delete;

    // Rows a mapping is chosen on; also the preview's first rows.
    static constexpr std::size_t kSheetRows = 12;
    static constexpr std::size_t kPreviewRows = 5;

    // Reads the whole file off the interface thread (the calculator's reader), in the
    // program's own columns or, with a mapping, in the sheet's. `permille` (optional) is
    // kept up to date while it reads. A cancel() meanwhile, or quitting (which cancels the
    // store's long jobs), stops it where it is and makes it Cancelled.
    // `sheet`: the worksheet of a workbook to read; empty: the first visible one.
    QCoro::Task<SalaryImportRead> read(QString path, std::optional<SalaryColumnMapping> mapping,
                                       PreviewRows sheetRows = {},
                                       std::shared_ptr<std::atomic<int>> permille = {},
                                       std::string sheet = {});
    // The sheet's first rows and the mapping to propose for them.
    QCoro::Task<MappingProposal> proposeMapping(QString path, std::string sheet = {});
    // What applying `read` would do now.
    SalaryImportPreview preview(const SalaryImportRead& read) const;
    // Applies the rows in one undoable step.
    SalaryImportReport apply(const SalaryImportRead& read, bool hireAtFirstIncome);
    // After an import: the mapping (when one was used), the folder and the hire choice are
    // kept for the open unit.
    void remember(const SalaryImportRead& read, bool hireAtFirstIncome);

    // The clerk changed the hire choice after the import: the employees it created are
    // dated again by the other rule (one undoable step) and the choice is kept for the
    // unit. Returns the created-employees note under the new rule.
    QString rehire(const SalaryImportRead& read, const SalaryImportReport& report,
                   bool hireAtFirstIncome);

    // The unit's choices as last remembered.
    bool hireAtFirstIncome() const;
    // The folder the unit's salary files were last taken from or saved to, when it still
    // exists; else none.
    std::optional<QString> lastFolder() const;
    void rememberFolder(const QString& folder);

    // Stops the read under way: nothing of it is imported.
    void cancel();

private:
    static QCoro::Task<SalaryImportRead> readCancellably(QString path,
                                                         std::optional<SalaryColumnMapping> mapping,
                                                         PreviewRows sheetRows,
                                                         std::shared_ptr<std::atomic<int>> permille,
                                                         std::string sheet, CancelSource job);

    AppStore& m_store;
    std::optional<CancelSource> m_job; // of the read under way
};

} // namespace qv
