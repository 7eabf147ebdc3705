// Decoding 8-bit palette PCX images into RGB pixels: bytes in, pixels out, nothing logged.
#pragma once

#include <cstdint>

// PCX file, as far as this reader looks at it (little-endian):
//   offset 0         u8    manufacturer, must be 10
//   offset 8         u16   XMax: width is XMax + 1 (XMin is ignored)
//   offset 10        u16   YMax: height is YMax + 1 (YMin is ignored)
//   offset 66        u16   bytes per line: when larger than XMax + 1, each row carries padding
//   offset 128       ...   run-length encoded palette indices, row after row, one plane
//   size - 769       u8    palette marker, must be 12
//   size - 768       768   palette: 256 entries of red, green, blue
// Run-length: a byte b >= 192 repeats the byte after it (b & 63) times, a count of 0 meaning 256;
// any other byte is one pixel of that index. Runs carry on across row ends. Bytes past the end of
// the file read as 255.
enum {
    PCX_HEADER_SIZE = 128,
    PCX_MANUFACTURER = 10,
    PCX_PALETTE_MARKER = 12,
    PCX_PALETTE_SIZE = 768,
    PCX_EOF_BYTE = 255,
};

struct PcxImage {
    int32_t width;  // pixels per row, XMax + 1
    int32_t height; // rows, YMax + 1
    uint8_t* rgb;   // width * height * 3 bytes, top row first, no padding; mem_alloc'ed, the caller's
};

enum PcxStatus : int32_t {
    PCX_OK = 0,
    PCX_CANNOT_OPEN = 1, // pcx_read only: the file could not be read
    PCX_TOO_SHORT = 2,   // fewer than 128 bytes
    PCX_NOT_PCX = 3,     // first byte is not 10
    PCX_NO_PALETTE = 4,  // no 12 marker 769 bytes before the end
    PCX_NO_MEMORY = 5,   // the image buffer could not be had (or is above the allocation limit)
};

// Decodes a whole PCX file held in memory. On any status but PCX_OK, image is {0, 0, null}.
PcxStatus pcx_decode(const uint8_t* data, uint64_t size, PcxImage* image);

// Reads the file at path whole and decodes it: 1 on success, 0 on failure (no buffer left).
int pcx_read(const char* path, PcxImage* image);
