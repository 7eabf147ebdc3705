// What tests can do with the headless platform beyond platform/platform.h: an offscreen GL
// context, pixels read back, and (see headless_*.cpp) queued input, scripted dialogs and the
// in-memory menu bar.
#pragma once

#include <cstdint>

// Offscreen OpenGL: a compatibility context on Mesa's surfaceless EGL platform with a
// width x height RGBA colour buffer and a 24-bit depth buffer, made current on this thread.
// Returns false when no context can be had. Calling it again resizes (a new context).
bool headless_gl_init(int width, int height);
void headless_gl_shutdown();
bool headless_gl_current(); // a headless context is current
// Reads width x height RGBA pixels with (x, y) the lower-left corner, rows bottom-up as GL gives them.
void headless_read_pixels(int x, int y, int width, int height, uint8_t* rgba);
