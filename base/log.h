// The debug log "sorva_debug.txt": every module writes its lines here; when no log is open the
// lines go nowhere. The log also keeps the error line the view shows for the last failed open,
// and the notice line it shows for the model on display.
#pragma once

#include <cstdio>

#if defined(__GNUC__)
#define SORVA_PRINTF(a, b) __attribute__((format(printf, a, b)))
#else
#define SORVA_PRINTF(a, b)
#endif

void log_printf(const char* format, ...) SORVA_PRINTF(1, 2);
// Writes "ERROR: " and the formatted text as one line (the newline is added). While an open is
// under way (from log_error_reset on) the line is also kept as the one the view shows.
void log_error(const char* format, ...) SORVA_PRINTF(1, 2);

bool log_open(const char* path); // truncates; false when the file cannot be created
// Takes a stream the caller opened (a memory stream, say) as the log; null closes nothing and
// leaves no log. The stream is closed by log_close like a file the log opened itself.
void log_use_stream(FILE* stream);
FILE* log_stream(); // the log's stream, null while there is none
void log_close();

// An open (model, skin, player) begins: the error line the view shows is forgotten, and from now
// on the last line written by log_error is kept for it (start-up's own stay in the log only).
void log_error_reset();
const char* log_last_error(); // that line without its newline, "" when none
// Writes the formatted text as one line (the newline is added): something the person watching
// should know about the model on display that is no failure (its colours are not its game's,
// say). While an open is under way the last such line is kept for the view as well, until the
// next open.
void log_notice(const char* format, ...) SORVA_PRINTF(1, 2);
const char* log_last_notice(); // that line without its newline, "" when none
// No error line is kept or shown from now on, until the next log_error_reset (a picture made
// for a file, not for a person watching the view, carries no error text).
void log_error_forget();
