// The debug log and the error line kept for the view.
#include "base/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

enum { LOG_ERROR_MAX = 1024 }; // characters of the error line kept for the view, terminator included

static FILE* log_file = nullptr;           // the debug log (maybe stderr), null when there is none
static bool log_error_keeping = false;     // an open has begun: its error lines are kept
static char log_error_line[LOG_ERROR_MAX]; // the last one since, "ERROR: " included; "" when none
static char log_notice_line[LOG_ERROR_MAX]; // the last notice since the open began; "" when none

bool log_open(const char* path) {
    log_close();
    // The name may be anything a model pack left behind. Never followed as a link (O_NOFOLLOW),
    // never waited on as a pipe (O_NONBLOCK), and emptied only once it is known to be a regular
    // file with no other name: a hard link's other file keeps its bytes.
    const int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1 || ftruncate(fd, 0) != 0 ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return false;
    }
    log_file = fdopen(fd, "w");
    if (!log_file) {
        close(fd);
        return false;
    }
    // Each line reaches the file as it is written, so the log can be followed while the viewer runs.
    setvbuf(log_file, nullptr, _IOLBF, BUFSIZ);
    return true;
}

void log_use_stream(FILE* stream) {
    log_close();
    log_file = stream;
}

FILE* log_stream() { return log_file; }

void log_close() {
    if (!log_file) return;
    if (log_file == stderr) fflush(stderr);
    else fclose(log_file);
    log_file = nullptr;
}

// Every module logs unconditionally; with no log the lines are dropped here, so nothing ever
// writes to a stream that is not open.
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
