// JPEG decoding from memory: the parameter read, the buffer, the whole-image read, then free.
#include "formats/jpg_decode.h"

#include "base/mem.h"
#include "formats/jpeg_lib.h"

// Reads the parameters first, because the buffer is sized from them, then decodes into it through
// the same library record. Width and height stay set if a later step fails, while rgb is handed
// over only on success.
JpgStatus jpg_decode(const uint8_t* data, uint64_t size, JpgImage* image) {
    image->width = 0;
    image->height = 0;
    image->rgb = nullptr;
    JpegProperties props = {};
    if (jpeg_lib_init(&props) != JPEG_LIB_OK) return JPG_INIT_FAILED;
    props.source_data = data;
    props.source_size = size;
    JpgStatus status = JPG_OK;
    // Null data must stop here: the library would take a null source as a request to open
    // file_name.
    if (!data || jpeg_lib_read(&props, JPEG_LIB_READ_PARAMS) != JPEG_LIB_OK) {
        status = JPG_BAD_HEADER;
    } else {
        image->width = props.image_width;
        image->height = props.image_height;
        // Widened before multiplying: 40000 x 40000 x 3 is 4,800,000,000, beyond 32 bits.
        uint64_t bytes = static_cast<uint64_t>(props.image_width) * static_cast<uint64_t>(props.image_height) * 3;
        uint8_t* rgb = static_cast<uint8_t*>(mem_alloc(bytes));
        if (!rgb) {
            status = JPG_NO_MEMORY;
        } else {
            props.out_pixels = rgb;
            props.out_width = props.image_width;
            props.out_height = props.image_height;
            props.out_channels = 3;
            props.out_color = JPEG_LIB_COLOR_RGB;
            if (jpeg_lib_read(&props, JPEG_LIB_READ_IMAGE) == JPEG_LIB_OK) {
                image->rgb = rgb;
            } else {
                mem_free(rgb);
                status = JPG_BAD_DATA;
            }
        }
    }
    // Reached by every path after a successful init.
    jpeg_lib_free(&props);
    return status;
}
