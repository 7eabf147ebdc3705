// The debug log "sorva_debug.txt", the debugger output, and the processor probe whose texts make
// the log's second line.
#include "viewer/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "viewer/viewer_state.h"

enum { DEBUG_TEXT_MAX = 1024 }; // characters of a debugger text, terminator included
enum { LOG_ERROR_MAX = 1024 };  // characters of the error line kept for the view, terminator included

static const char error_prefix[] = "ERROR: ";
static bool log_error_keeping = false;     // an open has begun: its "ERROR: " lines are kept
static char log_error_line[LOG_ERROR_MAX]; // the last one since, without its newline; "" when none

bool log_open(const char* path) {
    log_close();
    // A buffered stream that is never flushed by hand: lines reach the file when the buffer
    // fills or at log_close, so a crash may lose the tail of the log.
    viewer.log_file = fopen(path, "w");
    return viewer.log_file != nullptr;
}

void log_close() {
    if (!viewer.log_file) return;
    fclose(viewer.log_file);
    viewer.log_file = nullptr;
}

// Every module logs unconditionally; with no log file (an unwritable working directory) the
// lines are dropped here so nothing ever writes to a stream that is not open.
void log_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Every error line of the viewer spells its prefix in the format itself.
    if (log_error_keeping && strncmp(format, error_prefix, sizeof error_prefix - 1) == 0) {
        va_list copy;
        va_copy(copy, args);
        if (vsnprintf(log_error_line, sizeof log_error_line, format, copy) < 0) log_error_line[0] = '\0';
        va_end(copy);
        log_error_line[strcspn(log_error_line, "\n")] = '\0';
    }
    if (viewer.log_file) vfprintf(viewer.log_file, format, args);
    va_end(args);
}

void log_error_reset() {
    log_error_keeping = true;
    log_error_line[0] = '\0';
}

const char* log_last_error() { return log_error_line; }

void log_error_forget() {
    log_error_keeping = false;
    log_error_line[0] = '\0';
}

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
