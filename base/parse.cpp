/*
 * Both refusal forms end in one vsnprintf call; the scan for negative counts stops at the first in
 * table order.
 */
#include "base/parse.h"

#include <cstdio>

bool parse_refuse_v(char* reason, size_t size, const char* format, va_list args) {
    // A null or zero-sized field drops the text but still refuses.
    if (reason && size) std::vsnprintf(reason, size, format, args);
    return false;
}

bool parse_refuse(char* reason, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    parse_refuse_v(reason, size, format, args);
    va_end(args);
    return false;
}

const ParseCount* parse_first_negative(const ParseCount* counts, size_t count) {
    for (size_t i = 0; i < count; i++)
        if (counts[i].value < 0) return &counts[i];
    return nullptr;
}
