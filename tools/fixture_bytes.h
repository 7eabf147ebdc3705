// Little-endian fields appended to or set in a file being built in memory: the one set of byte
// writers that the fixture builders of the tools, tests and benchmarks share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

inline void fixture_put8(std::vector<uint8_t>& o, uint32_t v) { o.push_back(static_cast<uint8_t>(v)); }
inline void fixture_put16(std::vector<uint8_t>& o, uint32_t v) {
    o.push_back(static_cast<uint8_t>(v));
    o.push_back(static_cast<uint8_t>(v >> 8));
}
inline void fixture_put32(std::vector<uint8_t>& o, uint32_t v) {
    fixture_put16(o, v & 0xFFFF);
    fixture_put16(o, v >> 16);
}
inline void fixture_putf(std::vector<uint8_t>& o, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    fixture_put32(o, v);
}
// A name in a field of n bytes, zero-padded (cut at n bytes).
inline void fixture_put_name(std::vector<uint8_t>& o, std::string_view name, size_t n) {
    for (size_t i = 0; i < n; i++) o.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
}

// At a given offset; the file grows (with zeros) to hold the field.
inline void fixture_set8(std::vector<uint8_t>& o, size_t at, uint32_t v) {
    if (o.size() < at + 1) o.resize(at + 1);
    o[at] = static_cast<uint8_t>(v);
}
inline void fixture_set16(std::vector<uint8_t>& o, size_t at, uint32_t v) {
    fixture_set8(o, at + 1, v >> 8);
    o[at] = static_cast<uint8_t>(v);
}
inline void fixture_set32(std::vector<uint8_t>& o, size_t at, uint32_t v) {
    fixture_set16(o, at + 2, v >> 16);
    fixture_set16(o, at, v & 0xFFFF);
}
inline void fixture_setf(std::vector<uint8_t>& o, size_t at, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    fixture_set32(o, at, v);
}
// The characters of text, without its terminator.
inline void fixture_set_text(std::vector<uint8_t>& o, size_t at, const char* text) {
    for (size_t i = 0; text[i]; i++) fixture_set8(o, at + i, static_cast<uint8_t>(text[i]));
}
