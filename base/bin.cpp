// Little-endian reads composed from bytes, so the result is the same on any host.
#include "base/bin.h"

#include <cstring>

// Sequential reads share one BinReader cursor over a buffer that is borrowed, not copied, so the
// bytes must outlive the reader. A null buffer gets size 0, which makes byte reads fail before
// touching it. Nothing here clears `failed`, not even a successful seek.
BinReader bin_reader(const uint8_t* data, uint64_t size, uint8_t eof_byte) {
    BinReader r;
    r.data = data;
    r.size = data ? size : 0;
    r.pos = 0;
    r.failed = false;
    r.eof_byte = eof_byte;
    return r;
}

uint16_t bin_u16le(BinReader* r) {
    // Two statements fix the order: the low byte must be taken first.
    uint16_t lo = bin_u8(r);
    uint16_t hi = bin_u8(r);
    return static_cast<uint16_t>(lo | (hi << 8));
}

int16_t bin_s16le(BinReader* r) { return static_cast<int16_t>(bin_u16le(r)); }

uint32_t bin_u32le(BinReader* r) {
    // If pos were beyond size, the subtraction would wrap to a huge value; the second test rejects
    // that.
    if (r->size - r->pos >= 4 && r->pos <= r->size) {
        uint32_t v = bin_get_u32le(r->data + r->pos);
        r->pos += 4;
        return v;
    }
    // Near the end, the bytes left still count: 01 02 with eof_byte 255 gives 0xFFFF0201.
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(bin_u8(r)) << (8 * i);
    return v;
}

int32_t bin_s32le(BinReader* r) { return static_cast<int32_t>(bin_u32le(r)); }

float bin_get_f32le(const uint8_t* p) {
    uint32_t bits = bin_get_u32le(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

float bin_f32le(BinReader* r) {
    uint32_t bits = bin_u32le(r);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void bin_bytes(BinReader* r, void* out, uint64_t n) {
    uint8_t* o = static_cast<uint8_t*>(out);
    uint64_t have = bin_remaining(r);
    uint64_t take = n < have ? n : have;
    // An empty reader may hold null data, which memcpy must not be given.
    if (take) std::memcpy(o, r->data + r->pos, static_cast<size_t>(take));
    r->pos += take;
    if (take < n) {
        std::memset(o + take, r->eof_byte, static_cast<size_t>(n - take));
        r->failed = true;
    }
}

void bin_skip(BinReader* r, uint64_t n) {
    uint64_t have = bin_remaining(r);
    if (n > have) {
        r->pos = r->size;
        r->failed = true;
    } else {
        r->pos += n;
    }
}

bool bin_seek(BinReader* r, uint64_t pos) {
    // Seeking to exactly size is allowed; the next byte read then fails.
    if (pos > r->size) {
        r->pos = r->size;
        r->failed = true;
        return false;
    }
    r->pos = pos;
    return true;
}

bool bin_range_ok(uint64_t size, int64_t offset, int64_t count, uint64_t elem_size) {
    if (offset < 0 || count < 0) return false;
    uint64_t off = static_cast<uint64_t>(offset);
    if (off > size) return false;
    uint64_t bytes;
    // Dividing avoids the wrap: 2^61 elements of 8 bytes would multiply to 0 and pass.
    if (elem_size != 0 && static_cast<uint64_t>(count) > UINT64_MAX / elem_size) return false;
    bytes = static_cast<uint64_t>(count) * elem_size;
    return bytes <= size - off;
}
