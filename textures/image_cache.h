// The images of one open: each file read and uploaded once, however many surfaces, parts or skin
// entries name it; every later load of that path shares the GL texture read the first time.
// Cleared when the models on display are freed, so the next open reads its files afresh.
#pragma once

#include <cstdint>

#include "textures/texture.h"

// Reads path into tex as image_load_file does, the first time this open asks for that path;
// afterwards tex shares the texture read then, and the reader's answer is given again. A path
// whose reader failed is not read twice either: tex gets what that reader left (a checkerboard,
// say, or nothing).
// Textures are shared only among loads that want the same of them: the alpha kept or not
// (tex->keep_alpha) and the same `sampling`, a value of the caller's for the sampling it sets on
// the texture afterwards (a clamped or unmipmapped shader stage, say; 0 for the usual).
bool image_cache_load(Texture* tex, const char* path, uint32_t sampling = 0);
// The cache lets go of every texture it holds; those that surfaces still share stay until they
// let go too.
void image_cache_clear();
// Paths the cache holds now.
int32_t image_cache_size();
