// Shared helpers of the sample-folder generators: writing files and images of every kind the
// viewer reads. Pixels are RGB (3 bytes) or RGBA (4 bytes) per pixel, rows from the top down.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool tool_write_file(const std::string& path, const void* data, size_t size);
bool tool_write_file(const std::string& path, const std::vector<uint8_t>& bytes);
bool tool_write_text(const std::string& path, const std::string& text);

// 8-bit palette PCX, version 5, run-length encoded, trailing 256-colour palette.
// indices: width * height palette indices, rows from the top; palette: 768 bytes.
std::vector<uint8_t> tool_encode_pcx(const uint8_t* indices, int width, int height, const uint8_t* palette);
// Targa type 2 (uncompressed) or 10 (run-length), 24 or 32 bits, bottom-left or top-left origin.
std::vector<uint8_t> tool_encode_tga(const uint8_t* rgba, int width, int height, int bits, bool rle,
                                     bool top_left_origin);
// Windows bitmap, 24 or 32 bits, bottom-up or top-down (negative height).
std::vector<uint8_t> tool_encode_bmp(const uint8_t* rgba, int width, int height, int bits, bool top_down);
// Baseline JPEG through libjpeg.
std::vector<uint8_t> tool_encode_jpeg(const uint8_t* rgb, int width, int height, int quality);
