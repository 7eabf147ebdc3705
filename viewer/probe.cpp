// The debugger output, and the processor probe whose texts make the log's second line.
#include "viewer/probe.h"

#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"
#include "viewer/viewer_state.h"

enum { DEBUG_TEXT_MAX = 1024 }; // characters of a debugger text, terminator included

void debug_printf(const char* format, ...) {
    char text[DEBUG_TEXT_MAX];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args); // cuts longer output at 1023 characters
    va_end(args);
    if (n < 0) text[0] = '\0';
    plat_debug_output(text);
}

struct CpuTypeName {
    int32_t type; // classic processor-type number
    const char* name;
};

static const CpuTypeName cpu_type_names[] = {
    {386, "Intel 386"}, {486, "Intel 486"}, {586, "Intel Pentium"}, {4000, "MIPS"}, {21064, "Alpha"},
};

static const char* cpu_type_name(int32_t type) {
    for (const CpuTypeName& entry : cpu_type_names)
        if (entry.type == type) return entry.name;
    return "Unknown "; // the trailing blank is part of the log line's shape
}

void probe_cpu() {
    int32_t mhz = 0;
    switch (plat_cpu_clock(&mhz)) {
    case PLAT_CPU_CLOCK:
        snprintf(viewer.cpu_mhz_text, sizeof viewer.cpu_mhz_text, "%dMHz", mhz);
        break;
    case PLAT_CPU_NO_CLOCK:
        snprintf(viewer.cpu_mhz_text, sizeof viewer.cpu_mhz_text, "%s", "Unknown");
        break;
    case PLAT_CPU_NO_DESCRIPTION:
        viewer.cpu_mhz_text[0] = '\0'; // nothing to ask: the log shows empty parentheses
        break;
    }

    int32_t type = 0;
    int32_t count = 0;
    plat_cpu_system_info(&type, &count);
    snprintf(viewer.cpu_type_text, sizeof viewer.cpu_type_text, "%s", cpu_type_name(type));
    snprintf(viewer.cpu_count_text, sizeof viewer.cpu_count_text, "%d", count);
}
