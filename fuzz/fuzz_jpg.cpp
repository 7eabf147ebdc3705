// libFuzzer target: JPEG files through jpg_decode, our stand-in for the JPEG library's four roles
// on top of libjpeg-turbo, as load_jpg_texture uses them.
#include <cstddef>
#include <cstdint>

#include "formats/jpeg_lib.h"
#include "formats/jpg_decode.h"
#include "fuzz/fuzz_support.h"

// The image size, from a parameter read of its own, or false when the header does not parse.
static bool fuzz_jpg_size(const uint8_t* data, size_t size, uint64_t* width, uint64_t* height) {
    JpegProperties props = {};
    if (jpeg_lib_init(&props) != JPEG_LIB_OK) return false;
    props.source_data = data;
    props.source_size = size;
    bool ok = jpeg_lib_read(&props, JPEG_LIB_READ_PARAMS) == JPEG_LIB_OK;
    if (ok) {
        *width = static_cast<uint64_t>(props.image_width);
        *height = static_cast<uint64_t>(props.image_height);
    }
    jpeg_lib_free(&props);
    return ok;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint64_t width = 0, height = 0;
    if (fuzz_jpg_size(data, size, &width, &height) && fuzz_skip_image(width, height, 3)) return -1;
    JpgImage image;
    const bool ok = jpg_decode(data, size, &image) == JPG_OK;
    fuzz_check_image(ok, image.rgb, image.width, image.height, INT32_MAX, 3);
    return 0;
}
