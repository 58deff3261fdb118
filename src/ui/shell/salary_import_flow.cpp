/*
 * Turns a payroll file into changes to the open unit, in steps that pass plain values along. read
 * and proposeMapping do their file work on another thread and hand back a finished result; the
 * store is touched on the calling side, before or after that work. preview predicts from a read
 * what would happen, apply carries it out and words the report, and remember or rehire follow an
 * apply. The shared state is the store, its per-unit settings, and the cancel source of the latest
 * read. Without an open unit nothing is remembered.
 */
#include "ui/shell/salary_import_flow.h"
#include "state/run_off_thread.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <QCoroFuture>

#include <exception>
#include <unordered_map>
#include <utility>

#include "domain/deduction_standards.h"
#include "exchange/salary_file.h"
#include "persistence/settings_store.h"

namespace qv {

namespace {

// The length is passed on because a string_view need not end in a zero byte.
QString fromUtf8(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Runs on the worker thread and works from its arguments alone. Whatever goes wrong becomes a
// status in the result, so the awaiting side has no exception to handle.
SalaryImportRead readFile(const QString& path, const std::optional<SalaryColumnMapping>& mapping,
                          const std::shared_ptr<std::atomic<int>>& permille,
                          const std::string& sheet, CancelToken cancel) {
    SalaryImportRead out;
    out.path = path;
    out.mapping = mapping;
    try {
        // The readers report their progress between pieces of the file; that is also where
        // a cancelled import stops.
        const ReadProgress progress = [permille, cancel](double done) {
            // Progress goes from a fraction to thousandths: 0.5 is stored as 500. The atomic lets
            // the interface thread read it during the work.
            if (permille)
                permille->store(static_cast<int>(done * 1000));
            // The throw unwinds out of the reader in the middle of the file and ends in the
            // Cancelled handler below.
            cancel.throwIfCancelled();
        };
        SalaryFileRead read =
            readSalaryFile(path.toStdString(), mapping ? &*mapping : nullptr, progress, sheet);
        if (read.failure) {
            // The reader gives one failure text for both cases. The unreadable-file message
            // becomes Failed, with a line for the log; other texts are reasons for the user and
            // become Refused.
            if (*read.failure == kUnreadableFileMessage) {
                out.status = SalaryImportRead::Status::Failed;
                out.failure = QStringLiteral("cannot open the file");
            } else {
                out.status = SalaryImportRead::Status::Refused;
                out.refusal = std::move(*read.failure);
            }
            return out;
        }
        if (read.format == SalaryFileFormat::Text && read.encoding != TextEncoding::Utf8)
            out.encoding = read.encoding;
        // Messages and the skipped count are taken before the early returns below, so a NoRows or
        // ForeignLayout result still carries them.
        out.messages = std::move(read.parsed.messages);
        out.skippedRows = read.parsed.skippedRows;
        // An unknown header stops the read just when no mapping was given. With a mapping the
        // clerk has already said what the columns mean, and the rows are used.
        if (read.parsed.foreignHeader && !mapping) {
            out.status = SalaryImportRead::Status::ForeignLayout;
            return out;
        }
        out.rowCount = read.parsed.rows.size();
        if (out.rowCount == 0) {
            out.status = SalaryImportRead::Status::NoRows;
            return out;
        }
        // A file of 3 rows keeps 3 and one of 40 keeps 5. Without the minimum, the end iterator
        // would run past a short file.
        const std::size_t kept = std::min(out.rowCount, SalaryImportFlow::kPreviewRows);
        out.firstRows.assign(read.parsed.rows.begin(),
                             read.parsed.rows.begin() + static_cast<std::ptrdiff_t>(kept));
        // Groups all the rows, not just the few kept for display; this is what apply writes.
        out.salaryImport = groupImportRowsByName(read.parsed.rows);
        out.status = SalaryImportRead::Status::Rows;
    } catch (const Cancelled&) {
        // Has to stay ahead of the general handlers, which would report a cancel as Failed.
        out.status = SalaryImportRead::Status::Cancelled;
    } catch (const std::exception& e) {
        out.status = SalaryImportRead::Status::Failed;
        out.failure = QString::fromUtf8(e.what());
    } catch (...) {
        out.status = SalaryImportRead::Status::Failed;
        out.failure = QStringLiteral("unknown failure");
    }
    return out;
}

// A name of the file that several employees of the unit carry.
std::string rosterNamesakeMessage(const std::string& name, std::size_t first, std::size_t last) {
    std::string m;
    if (first > 0) {
        m = "第 " + std::to_string(first);
        if (last > first)
            m += "–" + std::to_string(last);
        m += " 行的";
    }
    m += "「" + name +
         "」在本单位花名册中有多名同名员工，无法区分，已跳过；"
         "请在文件中加入工号或证件号码列，或先在花名册中改名区分";
    return m;
}

// How many employees of the open unit carry each name.
std::unordered_map<std::string, int> rosterNameCounts(const AppStore& store) {
    std::unordered_map<std::string, int> out;
    for (const auto& [id, employee] : store.employees())
        ++out[employee->name];
    return out;
}

// "3 月 1 日" of an ISO date.
QString monthDayText(const std::string& isoDate) {
    // A shorter text is shown as it stands, since substr throws when its start lies beyond the
    // end.
    if (isoDate.size() < 10)
        return fromUtf8(isoDate);
    // For "2024-03-01", the two characters from position 5 are "03" and those from 8 are "01";
    // toInt drops the leading zeros, giving 3 and 1.
    return QStringLiteral("%1 月 %2 日")
        .arg(QString::fromStdString(isoDate.substr(5, 2)).toInt())
        .arg(QString::fromStdString(isoDate.substr(8, 2)).toInt());
}

QString createdNoteOf(const std::vector<CreatedEmployee>& created, bool hireAtFirstIncome) {
    if (created.empty())
        return {};
    // Keeps the note short after a large import: of 12 people ten are named, "等" follows, and the
    // count still says 12.
    constexpr std::size_t kNamed = 10;
    QStringList names;
    for (std::size_t i = 0; i < created.size() && i < kNamed; ++i) {
        QString name = fromUtf8(created[i].name);
        if (hireAtFirstIncome)
            name += QStringLiteral("（%1）").arg(monthDayText(created[i].hireDate));
        names << name;
    }
    QString list = names.join(QStringLiteral("、"));
    if (created.size() > kNamed)
        list += QStringLiteral(" 等");
    const QString rule = hireAtFirstIncome ? QStringLiteral("入职日期按首个有收入的月份")
                                           : QStringLiteral("入职日期按 1 月 1 日");
    // The names and the rule are filled in by one arg call, so a name that happens to contain "%3"
    // is not taken for a placeholder.
    return QStringLiteral("新建 %1 人：%2（%3，请在花名册核对）")
        .arg(created.size())
        .arg(list, rule);
}

// Settings are stored per unit under this id. None means no unit is open, and callers then skip
// the settings.
std::optional<std::string> unitId(const AppStore& store) {
    if (const auto& unit = store.organization())
        return unit->id;
    return std::nullopt;
}

} // namespace

QString monthSourceText(MonthSource source) {
    switch (source) {
    case MonthSource::TitleRow:
        return QStringLiteral("标题行");
    case MonthSource::SheetName:
        return QStringLiteral("工作表名");
    case MonthSource::FileName:
        return QStringLiteral("文件名");
    case MonthSource::None:
        break;
    }
    return {};
}

SalaryImportFlow::SalaryImportFlow(AppStore& store) : m_store(store) {}

// m_job stays set after its read ends and is replaced by the next one, so this reaches the latest
// read. Before the first read it does nothing.
void SalaryImportFlow::cancel() {
    if (m_job)
        m_job->cancel();
}

QCoro::Task<SalaryImportRead> SalaryImportFlow::read(QString path,
                                                     std::optional<SalaryColumnMapping> mapping,
                                                     PreviewRows sheetRows,
                                                     std::shared_ptr<std::atomic<int>> permille,
                                                     std::string sheet) {
    // A job per read, taken before the task first runs: a cancel belongs to the read it was
    // meant for, and quitting stops it with every other long job.
    CancelSource job = m_store.longJobs().begin();
    // The flow keeps a copy for cancel(), while the coroutine owns the other and can check it
    // after the flow is gone.
    m_job = job;
    return readCancellably(std::move(path), std::move(mapping), std::move(sheetRows),
                           std::move(permille), std::move(sheet), std::move(job));
}

// Every argument by value: the flow itself may be gone when the read completes.
QCoro::Task<SalaryImportRead>
SalaryImportFlow::readCancellably(QString path, std::optional<SalaryColumnMapping> mapping,
                                  PreviewRows sheetRows, std::shared_ptr<std::atomic<int>> permille,
                                  std::string sheet, CancelSource job) {
    QFuture<SalaryImportRead> reading =
        runOffThread([path, mapping, permille, sheet, cancel = job.token()] {
            return readFile(path, mapping, permille, sheet, cancel);
        });
    SalaryImportRead out = co_await reading;
    // The worker has no use for the sheet rows, so they are attached afterwards, for remember() to
    // store with the mapping.
    out.sheetRows = std::move(sheetRows);
    // A cancel can arrive after the reader's last progress report, when the worker still finishes
    // with Rows. Checking the source as well drops that result. The replacement carries a path and
    // a status but no rows, so nothing of the file can be applied.
    if (job.isCancelled() || out.status == SalaryImportRead::Status::Cancelled) {
        SalaryImportRead dropped;
        dropped.status = SalaryImportRead::Status::Cancelled;
        dropped.path = path;
        co_return dropped;
    }
    co_return out;
}

QCoro::Task<MappingProposal> SalaryImportFlow::proposeMapping(QString path, std::string sheet) {
    std::optional<std::string> remembered;
    // Settings are read here, before the worker starts, and go to it as copies; the lambda must
    // not reach for the store or the flow.
    if (const auto id = unitId(m_store))
        remembered = readColumnMapping(m_store.settings(), *id);
    const bool hire = hireAtFirstIncome();
    QFuture<MappingProposal> reading = runOffThread([path, remembered, hire, sheet] {
        MappingProposal out;
        out.hireAtFirstIncome = hire;
        SalaryFilePreview preview = previewSalaryFile(path.toStdString(), kSheetRows, sheet);
        if (preview.failure) {
            out.failure = std::move(preview.failure);
            return out;
        }
        out.rows = std::move(preview.rows);
        std::optional<SalaryColumnMapping> proposal;
        // The remembered mapping is interpreted against this sheet's rows. If that yields none, or
        // nothing was remembered, the mapping is guessed from the rows.
        if (remembered)
            proposal = columnMappingFromJson(*remembered, out.rows, &out.wrongTypes);
        out.mapping = proposal ? *proposal : suggestColumnMapping(out.rows);
        // source holds a sheet column index for each of our columns; a negative one means the
        // sheet has none.
        const bool monthFromColumn = out.mapping.source[kMonthColumn] >= 0;
        // A month the mapping already fixes wins over the names. The worksheet name is tried next
        // and the file name last, and the first month found is kept.
        if (!monthFromColumn && out.mapping.fixedMonth) {
            out.monthSource = MonthSource::TitleRow;
        } else if (!monthFromColumn) {
            // The tab or the file often names the month when no title does.
            if (const auto m = monthInTitle(preview.sheetName)) {
                out.mapping.fixedMonth = m;
                out.monthSource = MonthSource::SheetName;
            } else if (const auto f =
                           monthInTitle(QFileInfo(path).completeBaseName().toStdString())) {
                out.mapping.fixedMonth = f;
                out.monthSource = MonthSource::FileName;
            }
        }
        return out;
    });
    co_return co_await reading;
}

// Predicts by name against the roster as it is now, so it goes stale when the roster changes. A
// name carried by nobody will be created, by one employee updated, and by several skipped.
SalaryImportPreview SalaryImportFlow::preview(const SalaryImportRead& read) const {
    SalaryImportPreview out;
    out.rowCount = read.rowCount;
    out.rowsSkipped = read.skippedRows;
    out.skipReasons = read.messages;
    const auto counts = rosterNameCounts(m_store);
    const auto known = [&counts](const std::string& name) {
        const auto it = counts.find(name);
        return it == counts.end() ? 0 : it->second;
    };
    for (const SalaryImportEntry& entry : read.salaryImport.byEmployeeName()) {
        const int n = known(entry.name);
        if (n > 1) {
            out.skipReasons.push_back(
                rosterNamesakeMessage(entry.name, entry.firstLine, entry.lastLine));
            // The months of a skipped name move from the rows to import to the skipped ones: 30
            // rows with a namesake of 12 months become 18, and skipped grows by 12. The counts are
            // unsigned, so the minimum stops at 0 instead of wrapping round.
            out.rowCount -= std::min(out.rowCount, entry.months.size());
            out.rowsSkipped += entry.months.size();
        } else if (n == 1) {
            ++out.employeesUpdated;
        } else {
            ++out.employeesNew;
        }
    }
    for (const ParsedSalaryRow& row : read.firstRows) {
        out.rows.push_back(row);
        // Kept in step with rows, one flag per row. A namesake's row is not new, though it will be
        // skipped.
        out.rowIsNew.push_back(known(row.name) == 0);
    }
    if (read.mapping) {
        // With a mapping, a chosen column is listed even if the first rows leave it empty. Name
        // and month are left out of the list in both branches.
        for (std::size_t c = 0; c < kSalaryCsvColumnCount; ++c) {
            if (c != kNameColumn && c != kMonthColumn && read.mapping->source[c] >= 0)
                out.columns.push_back(c);
        }
    } else {
        // The program's own file: the columns any of the first rows gives.
        for (std::size_t c = 0; c < kSalaryCsvColumnCount; ++c) {
            const std::string_view key = salaryCsvColumnKey(c);
            for (const ParsedSalaryRow& row : read.firstRows) {
                // Bonus and withheld tax have accessors of their own; the other columns are looked
                // up by key. A given zero still counts, because what is tested is presence, not
                // the amount.
                const bool given = key == "bonus" ? row.bonusProvided
                                   : key == "payrollTaxWithheld"
                                       ? row.data.payrollTaxWithheld().has_value()
                                       : row.data.amount(key).has_value();
                if (c != kNameColumn && c != kMonthColumn && given) {
                    out.columns.push_back(c);
                    // One row that gives the column is enough; going on would list it again for
                    // each further row.
                    break;
                }
            }
        }
    }
    return out;
}

SalaryImportReport SalaryImportFlow::apply(const SalaryImportRead& read, bool hireAtFirstIncome) {
    SalaryImportReport report;
    report.messages = read.messages;
    // Comes before the rest of the report, which words this outcome and checks the records as they
    // stand after the import.
    report.outcome = m_store.applySalaryImport(
        read.salaryImport,
        SalaryImportOptions{.createMissing = true, .hireAtFirstIncome = hireAtFirstIncome});
    for (const std::string& name : report.outcome.namesakes) {
        const SalaryImportEntry* entry = read.salaryImport.find(name);
        // Without an entry for the name, zeros are passed and the message leaves out the line
        // numbers.
        report.messages.push_back(
            rosterNamesakeMessage(name, entry ? entry->firstLine : 0, entry ? entry->lastLine : 0));
    }
    for (const std::string& conflict : report.outcome.identityConflicts)
        report.messages.push_back(conflict);
    // Amounts beyond the deduction standards: the clerk may hold papers the program does not
    // see, so they stay, but each is named once here.
    if (const auto& ws = m_store.workspace()) {
        // Built after the import, so employees it has just created are found too. emplace keeps
        // the first id for a repeated name; names reported as namesakes are passed over below.
        std::unordered_map<std::string, std::string> idByName;
        for (const auto& [id, employee] : m_store.employees())
            idByName.emplace(employee->name, id);
        for (const SalaryImportEntry& entry : read.salaryImport.byEmployeeName()) {
            const auto it = idByName.find(entry.name);
            if (it == idByName.end() ||
                std::find(report.outcome.namesakes.begin(), report.outcome.namesakes.end(),
                          entry.name) != report.outcome.namesakes.end())
                continue;
            // One bit per month the file gave, January being bit 0: January and March make 1 + 4 =
            // 5. December is bit 11, which fits the 16 bits.
            std::uint16_t months = 0;
            for (const auto& [month, partial] : entry.months)
                months |= static_cast<std::uint16_t>(1u << (month - 1));
            // Reads the stored records and not the file's entry, so amounts that were there before
            // the import are judged too.
            const YearRecords records = m_store.monthRecordsOf(it->second);
            for (const DeductionWarning& w : deductionWarnings(ws->year, records, months))
                report.messages.push_back(entry.name + "：" + w.text);
        }
    }

    QStringList parts{QStringLiteral("更新 %1 人").arg(report.outcome.updated)};
    if (report.outcome.created > 0)
        parts << QStringLiteral("新建 %1 人").arg(report.outcome.created);
    parts << QStringLiteral("写入 %1 条月度").arg(report.outcome.monthsWritten);
    report.summary = parts.join(QStringLiteral("，"));
    report.createdNote = createdNoteOf(report.outcome.createdEmployees, hireAtFirstIncome);
    if (read.encoding) {
        report.encodingNote =
            QStringLiteral("（按 %1 编码读取）").arg(fromUtf8(textEncodingName(*read.encoding)));
    }
    return report;
}

void SalaryImportFlow::remember(const SalaryImportRead& read, bool hireAtFirstIncome) {
    const auto id = unitId(m_store);
    if (!id)
        return;
    // A read without a mapping leaves the one saved earlier untouched.
    if (read.mapping)
        saveColumnMapping(m_store.settings(), *id,
                          columnMappingToJson(*read.mapping, read.sheetRows));
    // The choices are saved as a whole, so they are read first and changed in place; starting from
    // an empty value would lose the other fields.
    SalaryImportChoices choices = readSalaryImportChoices(m_store.settings(), *id);
    choices.hireAtFirstIncome = hireAtFirstIncome;
    choices.folder = QFileInfo(read.path).absolutePath().toStdString();
    saveSalaryImportChoices(m_store.settings(), *id, choices);
}

QString SalaryImportFlow::rehire(const SalaryImportRead& read, const SalaryImportReport& report,
                                 bool hireAtFirstIncome) {
    const auto& ws = m_store.workspace();
    // Without a workspace there is no year to date by, so nothing is changed or saved and the old
    // note still holds.
    if (!ws)
        return report.createdNote;
    // The report stays as it was. The new dates go into this copy, which feeds both the store and
    // the returned note, so the two agree.
    std::vector<CreatedEmployee> created = report.outcome.createdEmployees;
    std::vector<std::pair<std::string, std::string>> dates;
    for (CreatedEmployee& e : created) {
        // Someone the read has no entry for keeps the old date and is not sent to the store.
        if (const SalaryImportEntry* entry = read.salaryImport.find(e.name)) {
            e.hireDate = importedHireDate(ws->year, *entry, hireAtFirstIncome);
            dates.emplace_back(e.id, e.hireDate);
        }
    }
    // All dates go in one call, which is what makes the change a single undo step.
    m_store.redateImportedEmployees(dates);
    if (const auto id = unitId(m_store)) {
        SalaryImportChoices choices = readSalaryImportChoices(m_store.settings(), *id);
        choices.hireAtFirstIncome = hireAtFirstIncome;
        saveSalaryImportChoices(m_store.settings(), *id, choices);
    }
    return createdNoteOf(created, hireAtFirstIncome);
}

bool SalaryImportFlow::hireAtFirstIncome() const {
    const auto id = unitId(m_store);
    // With no unit open the answer is false, and the && keeps the empty id from being
    // dereferenced.
    return id && readSalaryImportChoices(m_store.settings(), *id).hireAtFirstIncome;
}

std::optional<QString> SalaryImportFlow::lastFolder() const {
    const auto id = unitId(m_store);
    if (!id)
        return std::nullopt;
    const QString folder =
        QString::fromStdString(readSalaryImportChoices(m_store.settings(), *id).folder);
    // The empty case needs its own test, because QDir takes an empty path for the current
    // directory, which exists.
    if (folder.isEmpty() || !QDir(folder).exists())
        return std::nullopt;
    return folder;
}

void SalaryImportFlow::rememberFolder(const QString& folder) {
    const auto id = unitId(m_store);
    // An empty folder is ignored, so the one remembered before stays.
    if (!id || folder.isEmpty())
        return;
    SalaryImportChoices choices = readSalaryImportChoices(m_store.settings(), *id);
    choices.folder = folder.toStdString();
    saveSalaryImportChoices(m_store.settings(), *id, choices);
}

} // namespace qv
