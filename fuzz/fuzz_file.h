#pragma once

// The file readers take a path, not bytes: each input is written to one file of its own in
// the temporary folder, named once per process, and read from there.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

inline const std::string& fuzzFilePath() {
    // Never destroyed: the handler that removes the file at exit still needs the name.
    static const std::string* const path = [] {
        std::random_device rd;
        auto* p =
            new std::string((std::filesystem::temp_directory_path() /
                             ("quorvane-fuzz-" + std::to_string(rd()) + "-" + std::to_string(rd())))
                                .string());
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove(fuzzFilePath(), ignored);
        });
        return p;
    }();
    return *path;
}

inline const std::string& writeFuzzFile(std::string_view bytes) {
    std::ofstream out(fuzzFilePath(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return fuzzFilePath();
}
