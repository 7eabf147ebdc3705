// Decoding a PNG held in memory (libpng) into 8-bit RGBA pixels.
//
// Every colour type and bit depth is read: palette (with its tRNS alphas), grey and grey with
// alpha (1 to 16 bits), RGB and RGBA (8 and 16 bits), Adam7 interlaced or not. Palette and grey
// images become RGB, a tRNS chunk becomes the alpha channel, 16-bit samples are scaled to 8, and
// images without alpha get 255. Gamma and colour-space chunks are left unapplied, as the games
// leave them. Critical chunks must carry their right CRC; ancillary chunks with a bad one are
// dropped. The image ends with its last row: what follows the pixel data is not read.
#pragma once

#include <cstdint>

struct PngImage {
    int32_t width;  // pixels per row, >= 1; set once the chunks before the pixel data were read
    int32_t height; // rows, >= 1; set with width
    uint8_t* rgba;  // width * height * 4 bytes (R, G, B, A), top row first, no padding; mem_alloc'ed, the caller's
};

enum PngDecodeStatus : int32_t {
    PNG_DECODE_OK = 0,
    PNG_DECODE_INIT_FAILED = 1, // libpng's own state could not be had
    PNG_DECODE_BAD_HEADER = 2,  // no signature, or a chunk before the pixels cut short, damaged or refused (side 0)
    PNG_DECODE_BAD_DATA = 3,    // the header was read, the pixels were not: cut short, bad CRC, broken compressed data
    PNG_DECODE_NO_MEMORY = 4,   // the pixel buffer could not be had (or is above the allocation limit)
};

// rgba is null unless the status is PNG_DECODE_OK. Never reads outside data[0, size).
PngDecodeStatus png_decode_rgba(const uint8_t* data, uint64_t size, PngImage* image);
