// What the parsers share when they refuse a file: the reason written into its field, and the
// header counts that must not be negative.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#if defined(__GNUC__)
#define PARSE_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define PARSE_PRINTF(f, a)
#endif

// Writes the reason (cut to the field) and returns false, so that a check reads
// `return parse_refuse(...)`.
bool parse_refuse(char* reason, size_t size, const char* format, ...) PARSE_PRINTF(3, 4);
bool parse_refuse_v(char* reason, size_t size, const char* format, va_list args);

struct ParseCount {
    const char* name; // the header field, for the reason
    int32_t value;
};

// The first count of the table that is negative, or null when none is.
const ParseCount* parse_first_negative(const ParseCount* counts, size_t count);
