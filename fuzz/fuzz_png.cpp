// libFuzzer target: PNG files through png_decode_rgba, the layer load_png_texture reads with.
#include <cstddef>
#include <cstdint>

#include "formats/png_decode.h"
#include "fuzz/fuzz_support.h"

// The header chunk follows the 8-byte signature: length, "IHDR", then width and height, big-endian.
static uint64_t fuzz_be32(const uint8_t* p) {
    return (uint64_t{p[0]} << 24) | (uint64_t{p[1]} << 16) | (uint64_t{p[2]} << 8) | p[3];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 24 && fuzz_skip_image(fuzz_be32(data + 16), fuzz_be32(data + 20), 4)) return -1;
    PngImage image;
    const bool ok = png_decode_rgba(data, size, &image) == PNG_DECODE_OK;
    fuzz_check_image(ok, image.rgba, image.width, image.height, INT32_MAX, 4);
    return 0;
}
