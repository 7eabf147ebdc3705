// Decoding uncompressed Windows bitmaps into blue-green-red rows padded to 4 bytes, top row first.
#pragma once

#include <cstdint>

struct BmpImage {
    bool size_known;    // the header was read, so width and height hold the file's values
    int32_t width;      // pixels per row, as in the file
    int32_t height;     // rows as in the file: negative for a top-down file
    uint32_t rows;      // |height|, rows in bgr
    uint32_t row_bytes; // width * 3 rounded up to a multiple of 4
    uint8_t* bgr;       // rows * row_bytes bytes, top row first; mem_alloc'ed, the caller's
};

enum BmpStatus : int32_t {
    BMP_OK = 0,
    BMP_CANNOT_OPEN = 1,  // bmp_read only: the file could not be read
    BMP_TOO_SHORT = 2,    // fewer than 14 bytes
    BMP_NOT_BMP = 3,      // no "BM" signature
    BMP_BAD_HEADER = 4,   // pixel data offset below 54, or the header region runs past the end
    BMP_SHORT_PIXELS = 5, // fewer pixel bytes than the image size field, or than the rows need
    BMP_NO_MEMORY = 6,    // the output buffer could not be had (or is above the limit)
    BMP_EMPTY = 7,        // width <= 0 or height 0: there is no picture to hand over
};

// Decodes a whole bitmap held in memory. bgr is null unless the status is BMP_OK.
BmpStatus bmp_decode(const uint8_t* data, uint64_t size, BmpImage* image);
BmpStatus bmp_read(const char* path, BmpImage* image);
