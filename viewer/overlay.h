// The text overlay: lines queued during a frame, drawn at its end with the font atlas.
#pragma once

#include "base/log.h"

void overlay_init();
void overlay_printf(float x, float y, const char* format, ...) SORVA_PRINTF(3, 4);
void overlay_draw();
void overlay_glyph(float x, float y, float size, int c);
