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
// PNG through libpng, in any colour type, bit depth and interlace. `samples` holds one value per
// sample, width * channels a row (channels: 1 grey, 3 RGB, 1 palette index, 2 grey and alpha,
// 4 RGBA), rows from the top, each below 2^bit_depth; the writer packs them as the depth says.
struct FixturePng {
    int color_type = 6;                // PNG's numbers: 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    int bit_depth = 8;                 // 1, 2, 4, 8 or 16, as the colour type allows
    bool interlaced = false;           // Adam7
    std::vector<uint8_t> palette;      // colour type 3: RGB triples
    std::vector<uint16_t> transparent; // a tRNS chunk: an alpha per palette entry (type 3), else the
                                       // one transparent grey value (1 value) or RGB value (3 values)
};
std::vector<uint8_t> fixture_encode_png(const uint16_t* samples, int width, int height, const FixturePng& options = {});
// Sets every chunk's CRC to match its bytes, after a test changed some of them.
void fixture_png_fix_crcs(std::vector<uint8_t>& png);
// Sets the width and height in a PNG's header chunk, with its CRC to match: sizes no test could
// afford to encode.
void fixture_png_set_size(std::vector<uint8_t>& png, uint32_t width, uint32_t height);
