// Decoding uncompressed Windows bitmaps into blue-green-red rows padded to 4 bytes, top row first.
#pragma once

#include <cstdint>

// Windows bitmap, as far as this reader looks at it (little-endian):
//   0   2    signature "BM"
//   2   u32  file size (ignored)
//   6   u16  reserved, 8 u16 reserved (ignored)
//   10  u32  pixel data offset: the header region runs from 14 up to here, at least 40 bytes
//   14  u32  information header size (ignored)
//   18  s32  width
//   22  s32  height: positive for the usual bottom row first, negative for top row first
//   26  u16  planes (ignored)
//   28  u16  bit count: 32 reads 4-byte B, G, R, X pixels; anything else is read as 24-bit rows
//   30  u32  compression (ignored)
//   34  u32  image size: bytes of pixel data, 0 meaning rows * ((bit count * width + 31) / 32 * 4)
//   38  ...  rest of the header region and colour table (ignored)
//   pixel data offset: the rows, each padded to a multiple of 4 bytes
enum {
    BMP_FILE_HEADER_SIZE = 14,
    BMP_MIN_DATA_OFFSET = 54, // 14-byte file header + 40-byte information header
};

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
