// load_pcx_texture: the shared load frame around the PCX decoder.
#include <GL/gl.h>

#include "base/log.h"
#include "base/mem.h"
#include "formats/pcx_decode.h"
#include "textures/image_origin.h"
#include "textures/texture.h"
#include "textures/texture_upload.h"

bool load_pcx_texture(Texture* tex, const char* path) {
    texture_log_loading("pcx", path);
    texture_create(tex, path);
    PcxImage image = {0, 0, nullptr};
    // A failed read returns after texture_create but before any upload, so there is no
    // checkerboard here as in load_jpg_texture.
    if (!pcx_read(path, &image)) {
        log_error("Couldn't load texture %s", path);
        return false;
    }
    texture_upload(3, image.width, image.height, GL_RGB, TEXTURE_ROWS_TIGHT, image.rgb);
    // The decoded pixels are released here, only after texture_upload has read them.
    mem_free(image.rgb);
    return true;
}
