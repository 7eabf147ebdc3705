// Encoding RGBA pixels as a PNG file in memory (libpng): screenshots and thumbnails.
#pragma once

#include <cstdint>

struct PngBuffer {
    uint8_t* data; // mem_alloc'ed, the caller's (mem_free); null on failure
    uint64_t size;
};

// How hard the encoder works for a smaller file.
enum PngEffort : int32_t {
    PNG_EFFORT_SMALL = 0, // zlib's default level, libpng's choice of row filters (screenshots)
    PNG_EFFORT_FAST = 1,  // zlib's fastest level, rows unfiltered: several times faster, and for
                          // pictures on a cleared background hardly larger (thumbnails, sheets)
};

// Encodes width x height pixels, top row first, 4 bytes a pixel (R, G, B, A) with `stride` bytes
// from one row to the next. With keep_alpha false the file holds RGB only. False (and out
// {null, 0}) for a size of 0 or above 65535 on a side, or when the encoder fails.
bool png_encode_rgba(const uint8_t* rgba, int32_t width, int32_t height, int32_t stride, bool keep_alpha,
                     PngBuffer* out, PngEffort effort = PNG_EFFORT_SMALL);
