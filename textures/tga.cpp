// load_tga_texture: the shared load frame around the Targa decoder, with its "LoadTGA: " lines.
#include "base/file.h"
#include "base/log.h"
#include "formats/tga_decode.h"
#include "textures/image_origin.h"
#include "textures/texture.h"
#include "textures/texture_upload.h"

// The texture is created before the file is read, since the upload at the end fills the texture
// created last. A failed read therefore still releases what tex held and leaves it named but
// without an image.
bool load_tga_texture(Texture* tex, const char* path) {
    texture_log_loading("tga", path);
    texture_create(tex, path);
    TgaImage image = {0, 0, nullptr};
    uint32_t status = tga_read(path, &image);
    if (status & TGA_TOO_LARGE) log_printf("LoadTGA: %s %s\n", path, file_read_reason(FILE_READ_TOO_LARGE));
    else if (status & TGA_CANNOT_OPEN) log_printf("LoadTGA: Couldn't read %s\n", path);
    // Separate bit tests, so one file can log both lines.
    if (status & TGA_UNSUPPORTED_TYPE) log_printf("LoadTGA: Only type 2 and 10 targa RGB images supported\n");
    if (status & TGA_UNSUPPORTED_DEPTH) log_printf("LoadTGA: Only 32 or 24 bit images supported (no colormaps)\n");
    // Ownership of the pixels passes on here; null pixels, whatever the status, give false.
    return texture_upload_decoded_rgba(tex, path, image.width, image.height, image.rgba);
}
