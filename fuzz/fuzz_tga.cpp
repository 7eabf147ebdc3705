// libFuzzer target: Targa files through tga_decode, the layer load_tga_texture reads with.
#include <cstddef>
#include <cstdint>

#include "base/bin.h"
#include "formats/tga_decode.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 16 && fuzz_skip_image(bin_get_u16le(data + 12), bin_get_u16le(data + 14), 4)) return -1;
    TgaImage image;
    uint32_t status = tga_decode(data, size, &image);
    if (status != TGA_OK) {
        fuzz_check(image.rgba == nullptr);
        return 0;
    }
    fuzz_check(image.width >= 0 && image.width <= 65535 && image.height >= 0 && image.height <= 65535);
    fuzz_touch(image.rgba, static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height) * 4);
    mem_free(image.rgba);
    return 0;
}
