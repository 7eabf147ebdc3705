// Placeholder until the MDL loader lands.
#include "models/mdl.h"

void mdl_load() {}
void mdl_free() {}
void mdl_render() {}
void mdl_render_normals() {}
void mdl_select_skin() {}
bool load_palette_skin_texture(Texture*, const uint8_t*, const uint8_t*, int32_t, int32_t) { return false; }
