// Quake 2 MD2 models: the one Md2Model of the viewer.
#pragma once

#include <cstdint>

#include "models/display.h"
#include "models/model_points.h"

void md2_load(const char* path);
void md2_free();
void md2_render(const DrawStyle* style);
void md2_render_normals();
void md2_drawn_points(ModelPoints* out); // the vertices md2_render uses, once each
void md2_select_skin();
const char* md2_frame_name(int32_t index); // null past the frames or without a model
