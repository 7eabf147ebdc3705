// Decoding true-colour Targa images (types 2 and 10, 24 and 32 bits) into RGBA pixels.
#pragma once

#include <cstdint>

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
};

// Decodes a whole Targa file held in memory; returns TgaStatus flags. rgba is null unless the
// result is TGA_OK; width and height are set whenever the header was accepted.
uint32_t tga_decode(const uint8_t* data, uint64_t size, TgaImage* image);

// Reads the file at path whole and decodes it.
uint32_t tga_read(const char* path, TgaImage* image);
