// Decoding true-colour Targa images (types 2 and 10, 24 and 32 bits) into RGBA pixels.
//
// Targa header, 18 bytes, little-endian, read field by field:
//   0   u8   id length: bytes after the header to skip
//   1   u8   colour map type, must be 0
//   2   u8   image type: 2 uncompressed true-colour, 10 run-length true-colour
//   3   u16  colour map first entry (ignored)
//   5   u16  colour map length (ignored)
//   7   u8   colour map entry size (ignored)
//   8   u16  x origin (ignored)
//   10  u16  y origin (ignored)
//   12  u16  width
//   14  u16  height
//   16  u8   pixel size: 24 (B, G, R) or 32 (B, G, R, A)
//   17  u8   image descriptor: bit 5 set means the top row is stored first, else the bottom row
// Run-length packets: a header byte c covers (c & 127) + 1 pixels; with bit 7 set one pixel
// follows and repeats, otherwise that many pixels follow. Packets run on across row ends.
// Bytes past the end of the file read as 255.
#pragma once

#include <cstdint>

enum {
    TGA_HEADER_SIZE = 18,
    TGA_TYPE_RGB = 2,
    TGA_TYPE_RGB_RLE = 10,
    TGA_DESC_TOP_ORIGIN = 0x20,
    TGA_EOF_BYTE = 255,
};

struct TgaImage {
    int32_t width;  // pixels per row, 0..65535; set once the header is accepted
    int32_t height; // rows, 0..65535; set once the header is accepted
    uint8_t* rgba;  // width * height * 4 bytes, top row first, no padding; mem_alloc'ed, the caller's
};

// Bit flags: a file can be refused for its type and its pixel size at once.
enum TgaStatus : uint32_t {
    TGA_OK = 0,
    TGA_CANNOT_OPEN = 1u << 0,       // tga_read only: the file could not be read
    TGA_UNSUPPORTED_TYPE = 1u << 1,  // image type neither 2 nor 10
    TGA_UNSUPPORTED_DEPTH = 1u << 2, // colour map present, or pixel size neither 24 nor 32
    TGA_NO_MEMORY = 1u << 3,         // the pixel buffer could not be had (or is above the limit)
    TGA_EMPTY = 1u << 4,             // width or height 0: there is no picture to hand over
    TGA_TOO_LARGE = 1u << 5,         // tga_read only, with TGA_CANNOT_OPEN: the file is above the size limit
};

// Decodes a whole Targa file held in memory; returns TgaStatus flags. rgba is null unless the
// result is TGA_OK; width and height are set whenever the header was accepted.
uint32_t tga_decode(const uint8_t* data, uint64_t size, TgaImage* image);

// Reads the file at path whole and decodes it.
uint32_t tga_read(const char* path, TgaImage* image);
