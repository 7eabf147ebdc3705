// Timing, debugger output and the processor description on Linux, shared by both platforms.
#include "platform/common/posix_system.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

PosixOverrides posix_overrides = {nullptr, nullptr, nullptr}; // constant-initialised, safe from static init order

int64_t posix_monotonic_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t plat_perf_frequency() {
    if (posix_overrides.perf_frequency) return posix_overrides.perf_frequency();
    return 1000000000;
}

int64_t plat_perf_counter() {
    if (posix_overrides.perf_counter) return posix_overrides.perf_counter();
    return posix_monotonic_ns();
}

void plat_debug_output(const char* text) {
    if (!text) return;
    fputs(text, stderr);
    if (posix_overrides.debug_output) posix_overrides.debug_output(text);
}

// ---- processor description ------------------------------------------------------------------
// /proc/cpuinfo stands where the processor's registry key would: unreadable means there is no
// description at all; readable without a "cpu MHz" line (many ARM kernels) means no clock figure.

PlatCpuClock posix_cpu_clock_parse(const char* text, size_t size, int32_t* mhz) {
    static const char key[] = "cpu MHz";
    const size_t key_len = sizeof key - 1;
    size_t pos = 0;
    while (pos < size) {
        size_t end = pos;
        while (end < size && text[end] != '\n') end++;
        if (end - pos >= key_len && memcmp(text + pos, key, key_len) == 0) {
            size_t p = pos + key_len;
            while (p < end && (text[p] == ' ' || text[p] == '\t')) p++;
            if (p >= end || text[p] != ':') {
                pos = end + 1;
                continue; // "cpu MHz dynamic" or the like: not the figure
            }
            // strtod needs a terminated text; the line is copied so the buffer need not be.
            std::string value(text + p + 1, end - p - 1);
            char* stop = nullptr;
            errno = 0;
            double figure = strtod(value.c_str(), &stop);
            if (stop == value.c_str() || errno != 0 || !(figure >= 0.0) || figure > static_cast<double>(INT32_MAX))
                return PLAT_CPU_NO_CLOCK;
            *mhz = static_cast<int32_t>(figure);
            return PLAT_CPU_CLOCK;
        }
        pos = end + 1;
    }
    return PLAT_CPU_NO_CLOCK;
}

PlatCpuClock plat_cpu_clock(int32_t* mhz) {
    *mhz = 0;
    FILE* f = fopen("/proc/cpuinfo", "r");
    if (!f) return PLAT_CPU_NO_DESCRIPTION;
    // /proc files report no size, so read to the end in chunks.
    std::string text;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, got);
    fclose(f);
    return posix_cpu_clock_parse(text.data(), text.size(), mhz);
}

void plat_cpu_system_info(int32_t* processor_type, int32_t* processor_count) {
#if defined(__i386__) || defined(__x86_64__)
    *processor_type = 586; // every x86 since the Pentium reports itself as one
#elif defined(__mips__)
    *processor_type = 4000;
#elif defined(__alpha__)
    *processor_type = 21064;
#else
    *processor_type = 0; // no number of the classic table fits
#endif
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    *processor_count = online > 0 && online <= INT32_MAX ? static_cast<int32_t>(online) : 1;
}
