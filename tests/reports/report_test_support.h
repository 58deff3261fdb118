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
// Whether poppler's command-line tools start. Always on Linux (tools/setup.sh installs them);
// a Windows test run may have none (under wine they are Linux programs it cannot start).
bool popplerToolsStart();

bool writeFile(const QString& path, const QByteArray& bytes);

// Skips a test that reads a PDF through poppler's tools where they are missing, on Windows
// only: on Linux their absence is a broken set-up and fails the test.
#ifdef _WIN32
#define QV_NEEDS_POPPLER_TOOLS()                                                                   \
    do {                                                                                           \
        if (!::qv::test::popplerToolsStart())                                                      \
            GTEST_SKIP() << "poppler's pdftotext does not start here";                             \
    } while (false)
#else
#define QV_NEEDS_POPPLER_TOOLS() static_cast<void>(0)
#endif

} // namespace qv::test
