#pragma once

#include <cstdio>
#include <cstdlib>

/// Stops the run with `what` when a reader's own promise does not hold: libFuzzer keeps the input.
#define FUZZ_REQUIRE(condition, what)                                                                                  \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s: %s\n", what, #condition);                                                        \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
