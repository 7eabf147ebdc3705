/*
 * Copies strings into mem_alloc blocks that callers release with mem_free.
 */
#include "base/text.h"

#include <cstring>

#include "base/mem.h"

char* text_dup_n(const char* text, size_t n) {
    char* copy = static_cast<char*>(mem_alloc(n + 1));
    if (!copy) return nullptr;
    // With n 0 nothing is read, so text may be null.
    if (n) std::memcpy(copy, text, n);
    copy[n] = 0;
    return copy;
}

char* text_dup(const char* text) {
    if (!text) return nullptr;
    return text_dup_n(text, std::strlen(text));
}
