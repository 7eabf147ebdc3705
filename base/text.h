// Small text helpers shared by the loaders: copies of names and paths.
#pragma once

#include <cstddef>

// A mem_alloc'ed copy of text; null for null or when out of memory.
char* text_dup(const char* text);
// A mem_alloc'ed copy of the first n characters of text, terminated; null when out of memory.
char* text_dup_n(const char* text, size_t n);
