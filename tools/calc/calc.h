#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace qv::calc {

struct CalcOptions {
    std::string file; // the salary file; may be empty when a payments file is given
    // Payments to people who are not on the payroll (劳务报酬, 稿酬, 特许权使用费).
    std::string paymentsFile;
    int year = 0;
    std::optional<std::string> hireDate;
    std::optional<std::string> leaveDate;
    bool firstTime = false;
    bool rule60k = false; // every employee takes the full year's basic deduction from January
    bool json = false;
};

struct CalcOutput {
    int exitCode = 0;
    std::string out; // standard output
    std::string err; // standard error: the reader's messages, or the reason for failing
};

// Parses the command line (without the program name). Returns an error text when the
// arguments cannot be understood. currentYear is the default tax year.
std::optional<std::string> parseArguments(const std::vector<std::string>& args, int currentYear,
                                          CalcOptions& options);
// Reads the salary file and writes the schedules to out as they are computed, messages to
// err; returns the exit code. Memory stays bounded by the data, not the file or the output.
int runCalculator(const CalcOptions& options, std::ostream& out, std::ostream& err);
// The same, collected into strings.
CalcOutput runCalculator(const CalcOptions& options);
CalcOutput runCalculatorOnText(const std::string& bytes, const CalcOptions& options);
// The withholding on each payment of a payments file and the totals by month and category,
// as text or (options.json) as one JSON document.
CalcOutput runPaymentsOnText(const std::string& bytes, const CalcOptions& options);

std::string usageText();

} // namespace qv::calc
