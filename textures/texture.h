// The Texture object: one OpenGL texture with fixed sampling parameters, and the image readers
// that fill it (PCX, Targa, BMP, JPEG, PNG) through the shared load frame: create, decode, upload,
// free.
#pragma once

#include <cstdint>

// A static-storage texture. gl_name_plus_one is 0 when no GL texture is held; otherwise it is one
// more than a live name from glGenTextures, owned by this Texture alone.
struct Texture {
    char name[64];             // last name given to texture_create, always terminated; never read back
    uint32_t gl_name_plus_one; // GL texture name + 1, 0 = none
    int32_t width;             // pixels, as recorded by the BMP and JPEG readers
    int32_t height;            // pixels; negative for a top-down BMP
};

bool texture_create(Texture* tex, const char* name); // always true
void texture_bind(const Texture* tex);
void texture_release(Texture* tex);  // no GL call when empty or when no context is current

// Readers: true once the image was handed to the upload (see each reader for its rules).
bool load_pcx_texture(Texture* tex, const char* path);
bool load_tga_texture(Texture* tex, const char* path);
bool load_bmp_texture(Texture* tex, const char* path);
bool load_jpg_texture(Texture* tex, const char* path);
bool load_png_texture(Texture* tex, const char* path);
// Loads `path` with the reader of the first of ".bmp", ".pcx", ".tga", ".jpg" found anywhere in
// it (case-sensitive, in that order). False when the path names none of them and nothing was read.
bool load_texture_by_name(Texture* tex, const char* path);
