#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "domain/workspace.h"

namespace qv::test {

// One employee of a report fixture: the same wage, contributions and deductions every month.
struct ReportStaff {
    std::string name;
    double salary = 10000;
    double pension = 0;
    double childEducation = 0;
    double bonus = 0;
    std::string hireDate = "2020-03-01";
    std::vector<std::pair<int, double>> payslipTax; // month (1–12) → tax on the payslip
};

// The unit "测试单位", tax year 2025, employees with ids "emp_{n}".
WorkspaceSnapshot reportWorkspace(const std::vector<ReportStaff>& staff);

// The text of a PDF as pdftotext gives it, one entry per page, columns kept in place.
QStringList pdfPages(const QString& path);
int pdfPageCount(const QString& path);
// pdffonts' table of the fonts used.
QString pdfFonts(const QString& path);

bool writeFile(const QString& path, const QByteArray& bytes);

} // namespace qv::test
