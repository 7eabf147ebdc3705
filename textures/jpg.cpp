// load_jpg_texture: the JPEG library's four roles in the shared load frame, with the 2 x 2
// checkerboard as the picture of a file that cannot be read.
#include <GL/gl.h>

#include "base/mem.h"
#include "formats/jpeg_lib.h"
#include "textures/texture.h"
#include "textures/texture_upload.h"
#include "viewer/log.h"

static const uint8_t jpg_fallback[4] = {0, 255, 255, 0}; // black, white / white, black

bool load_jpg_texture(Texture* tex, const char* path) {
    log_printf("loading jpg texture %s ....\n", path);
    texture_create(tex, path);
    JpegProperties props = {};
    if (jpeg_lib_init(&props) != JPEG_LIB_OK) return false;
    props.file_name = path;
    int32_t result = jpeg_lib_read(&props, JPEG_LIB_READ_PARAMS);
    bool no_memory = false;
    if (result == JPEG_LIB_OK) {
        tex->width = props.image_width;
        tex->height = props.image_height;
        uint64_t bytes = static_cast<uint64_t>(props.image_width) * static_cast<uint64_t>(props.image_height) * 3;
        uint8_t* rgb = static_cast<uint8_t*>(mem_alloc(bytes));
        if (rgb) {
            props.out_pixels = rgb;
            props.out_width = props.image_width;
            props.out_height = props.image_height;
            props.out_channels = 3;
            props.out_color = JPEG_LIB_COLOR_RGB;
            result = jpeg_lib_read(&props, JPEG_LIB_READ_IMAGE);
            if (result == JPEG_LIB_OK) {
                texture_upload(3, props.image_width, props.image_height, GL_RGB, TEXTURE_ROWS_TIGHT, rgb);
            }
            mem_free(rgb);
        } else {
            no_memory = true;
        }
    }
    jpeg_lib_free(&props);
    // An image too large for its buffer leaves the texture empty with the file's size; that is a
    // failed load, not a good one.
    if (no_memory) return false;
    if (result == JPEG_LIB_OK) return true;

    tex->width = 2;
    tex->height = 2;
    texture_upload(1, 2, 2, GL_LUMINANCE, TEXTURE_ROWS_TIGHT, jpg_fallback);
    return false;
}
