#include "report_test_support.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "domain/board_layout.h"

namespace qv::test {

namespace {

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

WorkspaceSnapshot reportWorkspace(const std::vector<ReportStaff>& staff) {
    WorkspaceSnapshot s;
    s.organization = Organization{"org_test", "测试单位", "2025-01-01T00:00:00.000Z"};
    s.workspace = Workspace{"ws_test", "org_test", 2025};
    for (std::size_t i = 0; i < staff.size(); ++i) {
        Employee e;
        e.id = "emp_" + std::to_string(i);
        e.workspaceId = s.workspace.id;
        e.name = staff[i].name;
        e.hireDate = staff[i].hireDate;
        YearRecords months = emptyYear();
        for (MonthlyRecord& r : months) {
            r.salary = staff[i].salary;
            r.social.pension = staff[i].pension;
            r.specialAddl.childEducation = staff[i].childEducation;
        }
        for (const auto& [month, tax] : staff[i].payslipTax)
            months[static_cast<std::size_t>(month - 1)].payrollTaxWithheld = tax;
        s.monthlyRecords.emplace(e.id, months);
        s.bonusRecords.emplace(e.id, staff[i].bonus);
        s.employees.push_back(std::move(e));
    }
    s.boardLayout = builtInDefaultLayout();
    return s;
}

QStringList pdfPages(const QString& path) {
    QStringList pages =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                          QStringLiteral("UTF-8"), path, QStringLiteral("-")})
            .split(QChar(u'\f'));
    // The text ends with a form feed after the last page.
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

int pdfPageCount(const QString& path) {
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QString pdfFonts(const QString& path) {
    return run(QStringLiteral("pdffonts"), {path});
}

bool popplerToolsStart() {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-v")});
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace qv::test
