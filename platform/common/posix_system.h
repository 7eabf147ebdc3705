// The POSIX services both platforms share, and the few seams the headless platform uses to watch
// or steer them (a fixed clock and a copy of the debugger output for tests).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// A platform that leaves a field null gets the real service.
struct PosixOverrides {
    int64_t (*perf_frequency)();              // ticks per second; null: nanoseconds
    int64_t (*perf_counter)();                // null: CLOCK_MONOTONIC in nanoseconds
    void (*debug_output)(const char* text);   // receives every debugger text besides stderr
};
extern PosixOverrides posix_overrides;

int64_t posix_monotonic_ns(); // CLOCK_MONOTONIC, nanoseconds

// The clock figure of a processor description in the form of /proc/cpuinfo: the first
// "cpu MHz" line's value, truncated to an integer. PLAT_CPU_NO_CLOCK when there is none.
PlatCpuClock posix_cpu_clock_parse(const char* text, size_t size, int32_t* mhz);
