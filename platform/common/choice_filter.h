// The filter of a chooser's list: the rows whose text holds the typed text, letter case aside, in
// one pass over the list, so that narrowing a list of any length costs time in proportion to it.
#pragma once

#include <cstdint>

// Writes to `rows` the numbers of the items (of `count`) that hold `text` without regard to the
// case of ASCII letters, in order, and returns how many; an empty text keeps every row. `rows`
// holds `count` entries.
int32_t choice_filter(const char* const* items, int32_t count, const char* text, int32_t* rows);
