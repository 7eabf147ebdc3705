// load_jpg_texture: the file read whole and decoded by jpg_decode in the shared load frame, with
// the 2 x 2 checkerboard as the picture of a file that cannot be read.
#include <GL/gl.h>

#include "base/file.h"
#include "base/log.h"
#include "base/mem.h"
#include "formats/jpg_decode.h"
#include "textures/image_origin.h"
#include "textures/texture.h"
#include "textures/texture_upload.h"

static const uint8_t jpg_fallback[4] = {0, 255, 255, 0}; // black, white / white, black

bool load_jpg_texture(Texture* tex, const char* path) {
    texture_log_loading("jpg", path);
    texture_create(tex, path);
    JpgImage image = {0, 0, nullptr};
    JpgStatus status = JPG_BAD_HEADER;
    FileData file;
    if (file_read_all(path, &file) == FILE_READ_OK) {
        status = jpg_decode(file.data, file.size, &image);
        file_data_free(&file);
    }
    if (status == JPG_INIT_FAILED) return false;
    if (status == JPG_OK || status == JPG_NO_MEMORY) {
        tex->width = image.width;
        tex->height = image.height;
    }
    if (status == JPG_OK) {
        texture_upload(3, image.width, image.height, GL_RGB, TEXTURE_ROWS_TIGHT, image.rgb);
        mem_free(image.rgb);
        return true;
    }
    // An image too large for its buffer leaves the texture empty with the file's size; that is a
    // failed load, not a good one.
    if (status == JPG_NO_MEMORY) return false;

    tex->width = 2;
    tex->height = 2;
    texture_upload(1, 2, 2, GL_LUMINANCE, TEXTURE_ROWS_TIGHT, jpg_fallback);
    return false;
}
