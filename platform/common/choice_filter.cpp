// A chooser's filter: a plain search of each row for the text, letters folded as they are compared.
#include "platform/common/choice_filter.h"

#include <cstring>

namespace {

inline unsigned char fold(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + 32) : u;
}

// True when `item` holds `text` (not empty) somewhere.
bool holds(const char* item, const char* text) {
    for (const char* start = item; *start; start++) {
        size_t k = 0;
        while (text[k] && start[k] && fold(start[k]) == fold(text[k])) k++;
        if (!text[k]) return true;
        if (!start[k]) return false; // what is left of the item is shorter than the text
    }
    return false;
}

} // namespace

int32_t choice_filter(const char* const* items, int32_t count, const char* text, int32_t* rows) {
    if (!items || !rows || count <= 0) return 0;
    const bool every = !text || !text[0];
    int32_t kept = 0;
    for (int32_t i = 0; i < count; i++)
        if (every || (items[i] && holds(items[i], text))) rows[kept++] = i;
    return kept;
}
