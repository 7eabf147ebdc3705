// libFuzzer target: Targa files through tga_decode, the layer load_tga_texture reads with.
#include <cstddef>
#include <cstdint>

#include "base/bin.h"
#include "formats/tga_decode.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 16 && fuzz_skip_image(bin_get_u16le(data + 12), bin_get_u16le(data + 14), 4)) return -1;
    TgaImage image;
    const bool ok = tga_decode(data, size, &image) == TGA_OK;
    fuzz_check_image(ok, image.rgba, image.width, image.height, 65535, 4);
    return 0;
}
