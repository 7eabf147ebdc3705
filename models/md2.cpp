// Placeholder until the MD2 loader lands.
#include "models/md2.h"

void md2_load() {}
void md2_free() {}
void md2_render() {}
void md2_render_normals() {}
void md2_select_skin() {}
