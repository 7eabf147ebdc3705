// load_png_texture: the file read whole and decoded by png_decode_rgba in the shared load frame,
// with its "LoadPNG: " lines.
#include "base/file.h"
#include "base/log.h"
#include "formats/png_decode.h"
#include "textures/image_origin.h"
#include "textures/texture.h"
#include "textures/texture_upload.h"

bool load_png_texture(Texture* tex, const char* path) {
    texture_log_loading("png", path);
    texture_create(tex, path);
    PngImage image = {0, 0, nullptr};
    FileData file;
    const FileReadResult read = file_read_all(path, &file);
    if (read == FILE_READ_OK) {
        switch (png_decode_rgba(file.data, file.size, &image)) {
        case PNG_DECODE_OK: break;
        case PNG_DECODE_BAD_HEADER: log_printf("LoadPNG: %s is not a PNG image it can read\n", path); break;
        case PNG_DECODE_BAD_DATA: log_printf("LoadPNG: %s is damaged in its pixel data\n", path); break;
        case PNG_DECODE_NO_MEMORY:
            log_printf("LoadPNG: %s is too large to decode (%d x %d)\n", path, image.width, image.height);
            break;
        case PNG_DECODE_INIT_FAILED: log_printf("LoadPNG: the PNG library could not start for %s\n", path); break;
        }
        file_data_free(&file);
    } else if (read == FILE_READ_TOO_LARGE) {
        log_printf("LoadPNG: %s %s\n", path, file_read_reason(read));
    } else {
        log_printf("LoadPNG: Couldn't read %s\n", path);
    }
    // As for Targa, the texture keeps alpha only when its owner asked for it.
    return texture_upload_decoded_rgba(tex, path, image.width, image.height, image.rgba);
}
