// Placeholder until the text overlay lands.
#include "viewer/overlay.h"

void overlay_init() {}
void overlay_printf(float, float, const char*, ...) {}
void overlay_draw() {}
void overlay_glyph(float, float, float, int) {}
