#pragma once

// What the fuzz targets share: a broken promise stops the run on the spot, so that libFuzzer
// keeps the input and the replay test fails on it with the same message.

#include <cstdio>
#include <cstdlib>

#define QV_FUZZ_CHECK(condition)                                                                   \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: broken promise: %s\n", __FILE__, __LINE__, #condition);   \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size);
