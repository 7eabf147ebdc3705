// Quake 2 MD2 models: the one Md2Model of the viewer.
#pragma once

void md2_load();   // reads viewer.model_path
void md2_free();
void md2_render();
void md2_render_normals();
void md2_select_skin();
