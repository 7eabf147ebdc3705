// The one way pixels reach a texture: gluBuild2DMipmaps (or the image alone, see
// texture_set_mipmaps) into the texture bound by texture_create, under the unpack state that the
// rows handed over need.
#pragma once

#include <cstdint>

#include "textures/texture.h"

enum : uint32_t {
    TEXTURE_ROWS_TIGHT = 1,  // GL_UNPACK_ALIGNMENT for tightly packed rows
    TEXTURE_ROWS_PADDED = 4, // GL_UNPACK_ALIGNMENT for rows padded to 4 bytes (BMP)
};

// components: 4 (alpha kept), 3 (none kept) or 1; format: GL_RGB, GL_RGBA, GL_BGR_EXT or
// GL_LUMINANCE; rows are handed over first row first, and the first lands at t = 0. Returns GLU's
// result, 0 on success (the image alone gives 0 too). Needs a current context.
int texture_upload(int components, int32_t width, int32_t height, uint32_t format, uint32_t alignment,
                   const uint8_t* pixels);

// The end of the readers that decode to RGBA (Targa, PNG): with no pixels, the line
// "ERROR: Couldn't load texture <path>" and false; else the rows uploaded, freed, and true. The
// texture keeps the alpha bytes only when tex->keep_alpha is set (4 components, else 3).
bool texture_upload_decoded_rgba(const Texture* tex, const char* path, int32_t width, int32_t height, uint8_t* rgba);
