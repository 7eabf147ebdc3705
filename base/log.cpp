// The debug log and the error line kept for the view.
#include "base/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

enum { LOG_ERROR_MAX = 1024 }; // characters of the error line kept for the view, terminator included

static FILE* log_file = nullptr;           // the debug log, null when it could not be created or is closed
static bool log_error_keeping = false;     // an open has begun: its error lines are kept
static char log_error_line[LOG_ERROR_MAX]; // the last one since, "ERROR: " included; "" when none
static char log_notice_line[LOG_ERROR_MAX]; // the last notice since the open began; "" when none

bool log_open(const char* path) {
    log_close();
    // A buffered stream that is never flushed by hand: lines reach the file when the buffer
    // fills or at log_close, so a crash may lose the tail of the log.
    log_file = fopen(path, "w");
    return log_file != nullptr;
}

void log_use_stream(FILE* stream) {
    log_close();
    log_file = stream;
}

FILE* log_stream() { return log_file; }

void log_close() {
    if (!log_file) return;
    fclose(log_file);
    log_file = nullptr;
}

// Every module logs unconditionally; with no log file (an unwritable working directory) the
// lines are dropped here so nothing ever writes to a stream that is not open.
void log_printf(const char* format, ...) {
    if (!log_file) return;
    va_list args;
    va_start(args, format);
    vfprintf(log_file, format, args);
    va_end(args);
}

void log_error(const char* format, ...) {
    char line[LOG_ERROR_MAX];
    static const char prefix[] = "ERROR: ";
    std::memcpy(line, prefix, sizeof prefix);
    va_list args;
    va_start(args, format);
    if (vsnprintf(line + sizeof prefix - 1, sizeof line - (sizeof prefix - 1), format, args) < 0)
        line[sizeof prefix - 1] = '\0';
    va_end(args);
    if (log_file) {
        // The whole text, even past what the kept line holds.
        fputs(prefix, log_file);
        va_start(args, format);
        vfprintf(log_file, format, args);
        va_end(args);
        fputc('\n', log_file);
    }
    if (log_error_keeping) {
        line[strcspn(line, "\n")] = '\0';
        std::memcpy(log_error_line, line, sizeof line);
    }
}

void log_notice(const char* format, ...) {
    char line[LOG_ERROR_MAX];
    va_list args;
    va_start(args, format);
    if (vsnprintf(line, sizeof line, format, args) < 0) line[0] = '\0';
    va_end(args);
    line[strcspn(line, "\n")] = '\0';
    if (log_file) {
        fputs(line, log_file);
        fputc('\n', log_file);
    }
    if (log_error_keeping) std::memcpy(log_notice_line, line, sizeof line);
}

const char* log_last_notice() { return log_notice_line; }

void log_error_reset() {
    log_error_keeping = true;
    log_error_line[0] = '\0';
    log_notice_line[0] = '\0';
}

const char* log_last_error() { return log_error_line; }

void log_error_forget() {
    log_error_keeping = false;
    log_error_line[0] = '\0';
    log_notice_line[0] = '\0';
}
