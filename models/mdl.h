// Quake 1 MDL models: the one MdlModel of the viewer, and palette skins.
#pragma once

#include <cstdint>

#include "models/display.h"
#include "models/model_points.h"
#include "textures/texture.h"

void mdl_load(const char* path);
void mdl_free();
void mdl_render(const DrawStyle* style);
void mdl_render_normals();
void mdl_drawn_points(ModelPoints* out); // the vertices mdl_render uses, once each
void mdl_select_skin();
const char* mdl_frame_name(int32_t index); // null past the frames or without a model
bool load_palette_skin_texture(Texture* tex, const uint8_t* pixels, const uint8_t* palette, int32_t width,
                               int32_t height);
