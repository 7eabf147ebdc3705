// load_bmp_texture: the shared load frame around the bitmap decoder. Nothing is logged beyond the
// progress line; a load that puts no image in the texture returns false.
#include <GL/gl.h>

#include "base/log.h"
#include "base/mem.h"
#include "formats/bmp_decode.h"
#include "textures/image_origin.h"
#include "textures/texture.h"
#include "textures/texture_upload.h"

#ifndef GL_BGR_EXT
#define GL_BGR_EXT 0x80E0
#endif

bool load_bmp_texture(Texture* tex, const char* path) {
    texture_log_loading("bmp", path);
    texture_create(tex, path);
    BmpImage image;
    BmpStatus status = bmp_read(path, &image);
    if (image.size_known) {
        // The file's own values, a negative height marking a top-down file.
        tex->width = image.width;
        tex->height = image.height;
    }
    if (status != BMP_OK) return false;
    // The decoder has put the top row first, as the other readers do, so it lands at t = 0.
    int result = texture_upload(3, image.width, static_cast<int32_t>(image.rows), GL_BGR_EXT, TEXTURE_ROWS_PADDED,
                                image.bgr);
    mem_free(image.bgr);
    return result == 0;
}
