// A second process for the platform tests on Windows.
//   platform_helper hold <lock file>   takes the lock, says "held" (or why not) on standard
//                                      output, and keeps it until standard input closes
//   platform_helper args <text>...     writes its arguments back, one a line, as UTF-8
#include "platform/platform.h"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    namespace platform = qv::platform;
    const std::vector<std::string> args = platform::utf8Arguments(argc, argv);
    if (args.size() >= 2 && args[1] == "args") {
        for (std::size_t i = 2; i < args.size(); ++i)
            std::cout << args[i] << '\n';
        return 0;
    }
    if (args.size() != 3 || args[1] != "hold") {
        std::cerr << "usage: platform_helper hold <lock file> | args <text>...\n";
        return 2;
    }
    platform::LockFailure failure;
    const platform::LockHandle lock =
        platform::openExclusiveLock(platform::pathFromUtf8(args[2]), "pid=helper\n", failure);
    if (lock == platform::kNoLock) {
        std::cout << (failure.heldElsewhere ? "elsewhere " : "failed ") << failure.reason
                  << std::endl;
        return 1;
    }
    std::cout << "held" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    platform::closeLock(lock);
    return 0;
}
