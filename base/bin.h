// Bounds-checked little-endian reading of a file held in memory. A read past the end sets the
// sticky `failed` flag and yields the reader's end-of-file value (0 unless set, 255 for the PCX
// and Targa readers); callers check `failed` once per section.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

struct BinReader {
    const uint8_t* data;
    uint64_t size;
    uint64_t pos;
    bool failed;      // a read ran past the end
    uint8_t eof_byte; // value of a byte read past the end
};

BinReader bin_reader(const uint8_t* data, uint64_t size, uint8_t eof_byte = 0);

uint16_t bin_u16le(BinReader* r);
int16_t bin_s16le(BinReader* r);
uint32_t bin_u32le(BinReader* r);
int32_t bin_s32le(BinReader* r);
float bin_f32le(BinReader* r);
// Copies n bytes (missing ones read as eof_byte).
void bin_bytes(BinReader* r, void* out, uint64_t n);
void bin_skip(BinReader* r, uint64_t n);
bool bin_seek(BinReader* r, uint64_t pos); // false (and failed) past the end

// True when [offset, offset + count * elem_size) lies inside a buffer of `size` bytes, with every
// product and sum checked for overflow; negative offsets or counts are rejected.
bool bin_range_ok(uint64_t size, int64_t offset, int64_t count, uint64_t elem_size);

// Decoding helpers on raw bytes, for fixed-layout records already known to be in range. One load
// or store on a little-endian host, byte-swapped on a big-endian one.
inline uint32_t bin_get_u32le(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}
inline void bin_put_u32le(uint8_t* p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}
inline uint16_t bin_get_u16le(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int32_t bin_get_s32le(const uint8_t* p) { return static_cast<int32_t>(bin_get_u32le(p)); }
inline int16_t bin_get_s16le(const uint8_t* p) { return static_cast<int16_t>(bin_get_u16le(p)); }
float bin_get_f32le(const uint8_t* p);

// The fast paths of decoding loops, inline.
inline uint8_t bin_u8(BinReader* r) {
    if (r->pos >= r->size) {
        r->failed = true;
        return r->eof_byte;
    }
    return r->data[r->pos++];
}
inline uint64_t bin_remaining(const BinReader* r) { return r->pos < r->size ? r->size - r->pos : 0; }
// The next n bytes without moving the reader; null when fewer than n remain.
inline const uint8_t* bin_peek(const BinReader* r, uint64_t n) {
    if (r->pos > r->size || r->size - r->pos < n) return nullptr;
    return r->data + r->pos;
}
// The next n bytes, the reader moved past them; null, and the reader left as it is, when fewer
// than n remain (the caller then reads byte by byte for the end-of-file value).
inline const uint8_t* bin_take(BinReader* r, uint64_t n) {
    if (r->pos > r->size || r->size - r->pos < n) return nullptr;
    const uint8_t* p = r->data + r->pos;
    r->pos += n;
    return p;
}
