// Placeholder until the texture object and readers land.
#include "textures/texture.h"

bool texture_create(Texture*, const char*) { return true; }
void texture_bind(const Texture*) {}
void texture_release(Texture*) {}
bool load_pcx_texture(Texture*, const char*) { return false; }
bool load_tga_texture(Texture*, const char*) { return false; }
bool load_bmp_texture(Texture*, const char*) { return false; }
bool load_jpg_texture(Texture*, const char*) { return false; }
