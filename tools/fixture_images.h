// Writers of the image files the viewer reads, for the sample folder, the tests and the
// benchmarks alike. Pixels are RGB (3 bytes) or RGBA (4 bytes) per pixel, rows from the top down.
#pragma once

#include <cstdint>
#include <vector>

// 8-bit palette PCX, version 5, run-length encoded, trailing 256-colour palette.
// indices: width * height palette indices, rows from the top; palette: 768 bytes.
std::vector<uint8_t> fixture_encode_pcx(const uint8_t* indices, int width, int height, const uint8_t* palette);
// Targa type 2 (uncompressed) or 10 (run-length), 24 or 32 bits, bottom-left or top-left origin.
std::vector<uint8_t> fixture_encode_tga(const uint8_t* rgba, int width, int height, int bits, bool rle,
                                        bool top_left_origin);
// Windows bitmap, 24 or 32 bits, bottom-up or top-down (negative height).
std::vector<uint8_t> fixture_encode_bmp(const uint8_t* rgba, int width, int height, int bits, bool top_down);
// JPEG through libjpeg: `pixels` holds width * components bytes per row, rows from the top (or
// a single row, repeated for every row, with one_row).
struct FixtureJpeg {
    int components = 3;       // 3 RGB, 1 grey
    int quality = 90;
    bool progressive = false; // the library's simple progression, else baseline
    bool full_chroma = false; // colour at full resolution (no 2 x 2 chroma subsampling)
    bool one_row = false;     // every row is the first: a large picture from a small buffer
};
std::vector<uint8_t> fixture_encode_jpeg(const uint8_t* pixels, int width, int height, const FixtureJpeg& options = {});
