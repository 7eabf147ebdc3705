// The debug log "sorva_debug.txt" and the debugger output. Every module writes its lines with
// log_printf; when the log could not be created the lines go nowhere.
#pragma once

#if defined(__GNUC__)
#define SORVA_PRINTF(a, b) __attribute__((format(printf, a, b)))
#else
#define SORVA_PRINTF(a, b)
#endif

void log_printf(const char* format, ...) SORVA_PRINTF(1, 2);
bool log_open(const char* path); // truncates; false when the file cannot be created
void log_close();
// An open (model, skin, player) begins: the error line the view shows is forgotten, and from now
// on the last "ERROR: " line written is kept for it (start-up's own stay in the log only).
void log_error_reset();
const char* log_last_error(); // that line without its newline, "" when none
// No error line is kept or shown from now on, until the next log_error_reset (a picture made
// for a file, not for a person watching the view, carries no error text).
void log_error_forget();
void debug_printf(const char* format, ...) SORVA_PRINTF(1, 2); // cut at 1023 characters
void probe_cpu();
