// quorvane-calc: the withholding schedule and the bonus comparison of a salary CSV file,
// straight from the command line.
#include <chrono>
#include <iostream>

#include "calc.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    qv::platform::useUtf8Console();
    qv::platform::useBinaryStandardStreams();
    std::vector<std::string> args = qv::platform::utf8Arguments(argc, argv);
    if (!args.empty())
        args.erase(args.begin());
    for (const auto& a : args) {
        if (a == "-h" || a == "--help") {
            std::cout << qv::calc::usageText();
            return 0;
        }
    }
    const auto today = std::chrono::year_month_day{
        std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
    qv::calc::CalcOptions options;
    if (auto error = qv::calc::parseArguments(args, static_cast<int>(today.year()), options)) {
        std::cerr << *error << "\n" << qv::calc::usageText();
        return 2;
    }
    std::ios::sync_with_stdio(false);
    const int code = qv::calc::runCalculator(options, std::cout, std::cerr);
    std::cout.flush();
    return code;
}
