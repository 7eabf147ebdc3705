// libFuzzer target: PCX files through pcx_decode, the layer load_pcx_texture reads with.
#include <cstddef>
#include <cstdint>

#include "base/bin.h"
#include "formats/pcx_decode.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Bytes 8 to 11 hold the last column and row, so 639 and 479 mean 640 by 480; -1 keeps the
    // input out of the corpus.
    if (size >= 12 && fuzz_skip_image(bin_get_u16le(data + 8) + 1u, bin_get_u16le(data + 10) + 1u, 3)) return -1;
    PcxImage image;
    const bool ok = pcx_decode(data, size, &image) == PCX_OK;
    if (!ok) fuzz_check(image.width == 0 && image.height == 0);
    // A side peaks at 65535 + 1 = 65536, hence the limit.
    fuzz_check_image(ok, image.rgb, image.width, image.height, 65536, 3);
    return 0;
}
