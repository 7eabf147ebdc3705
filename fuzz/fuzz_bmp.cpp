// libFuzzer target: Windows bitmaps through bmp_decode, the layer load_bmp_texture reads with.
#include <cstddef>
#include <cstdint>

#include "formats/bmp_decode.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BmpImage image;
    BmpStatus status = bmp_decode(data, size, &image);
    if (status != BMP_OK) {
        fuzz_check(image.bgr == nullptr);
        return 0;
    }
    // The upload hands GL rows of width * 3 bytes padded to 4, |height| of them.
    fuzz_check(image.width > 0 && image.height != 0);
    const uint64_t rows = image.height < 0 ? -static_cast<int64_t>(image.height) : image.height;
    fuzz_check(image.rows == rows);
    fuzz_check(image.row_bytes == (static_cast<uint64_t>(image.width) * 3 + 3) / 4 * 4);
    // Every output byte comes from the file, so the picture cannot outgrow it.
    fuzz_check(static_cast<uint64_t>(image.rows) * image.row_bytes <= size);
    fuzz_touch(image.bgr, static_cast<uint64_t>(image.rows) * image.row_bytes);
    mem_free(image.bgr);
    return 0;
}
