// libFuzzer target: PCX files through pcx_decode, the layer load_pcx_texture reads with.
#include <cstddef>
#include <cstdint>

#include "base/bin.h"
#include "formats/pcx_decode.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 12 && fuzz_skip_image(bin_get_u16le(data + 8) + 1u, bin_get_u16le(data + 10) + 1u, 3)) return -1;
    PcxImage image;
    PcxStatus status = pcx_decode(data, size, &image);
    if (status != PCX_OK) {
        fuzz_check(image.rgb == nullptr && image.width == 0 && image.height == 0);
        return 0;
    }
    fuzz_check(image.width >= 1 && image.width <= 65536 && image.height >= 1 && image.height <= 65536);
    fuzz_touch(image.rgb, static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height) * 3);
    mem_free(image.rgb);
    return 0;
}
