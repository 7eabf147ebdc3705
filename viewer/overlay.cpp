// The text overlay: printf-style lines queued during a frame, drawn at its end as one textured
// quad per character cut from the 16 x 16 glyph atlas "Q3Font.jpg".
#include "viewer/overlay.h"

#include <GL/gl.h>

#include <cstdarg>
#include <cstdio>

#include "textures/texture.h"
#include "viewer/data_files.h"
#include "viewer/gl_state.h"
#include "viewer/viewer_state.h"

static const float overlay_default_size = 0.0234375f; // glyph width in eye units at depth -1
static const float overlay_glyph_aspect = 1.25f;      // glyph height / width

void overlay_init() {
    Overlay* o = &viewer.overlay;
    // Without the file the reader leaves its 2 x 2 checkerboard, and the quads show parts of that.
    char found[PLAT_PATH_MAX * 4];
    load_jpg_texture(&viewer.font_texture, data_file_path("Q3Font.jpg", found, sizeof found));
    o->glyph_cell = 0.0625f;
    o->text_size = overlay_default_size;
    for (int c = 0; c < 256; c++) {
        o->glyph_table[c][0] = static_cast<float>(c % 16) * 0.0625f;
        o->glyph_table[c][1] = static_cast<float>(c / 16) * 0.0625f;
    }
    o->text_color[0] = o->text_color[1] = o->text_color[2] = 1.0f;
    o->text_count = 0;
}

void overlay_printf(float x, float y, const char* format, ...) {
    Overlay* o = &viewer.overlay;
    // The viewer queues two short lines a frame; lines past the queue are dropped, and text past
    // the line is cut by vsnprintf.
    if (o->text_count >= OVERLAY_MAX_LINES) return;
    TextLine* line = &o->text_queue[o->text_count];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line->text, sizeof line->text, format, args);
    va_end(args);
    if (n < 0) line->text[0] = '\0';
    line->x = x;
    line->y = y;
    line->glyph_width = o->text_size;
    line->color[0] = o->text_color[0];
    line->color[1] = o->text_color[1];
    line->color[2] = o->text_color[2];
    o->text_count++;
}

void overlay_draw() {
    Overlay* o = &viewer.overlay;
    // Texturing and the polygon mode stay as the frame chose them; the blend function is the
    // additive one start-up set, so black parts of the atlas leave the picture as it is.
    gl_disable_depth_test();
    gl_enable_blend();
    gl_disable_cull();
    uint32_t count = o->text_count < uint32_t{OVERLAY_MAX_LINES} ? o->text_count : uint32_t{OVERLAY_MAX_LINES};
    for (uint32_t i = 0; i < count; i++) {
        const TextLine* line = &o->text_queue[i];
        glColor4f(line->color[0], line->color[1], line->color[2], 1.0f);
        float pen = line->x;
        for (const char* p = line->text; *p; p++) {
            overlay_glyph(pen, line->y, line->glyph_width, static_cast<unsigned char>(*p));
            pen += line->glyph_width;
        }
    }
    o->text_size = overlay_default_size;
    o->text_color[0] = o->text_color[1] = o->text_color[2] = 1.0f;
    o->text_count = 0;
}

void overlay_glyph(float x, float y, float size, int c) {
    const Overlay* o = &viewer.overlay;
    const float* uv = o->glyph_table[c & 255];
    double u = uv[0], v = uv[1], g = o->glyph_cell;
    double x0 = x, y0 = y, x1 = x + size, y1 = y + overlay_glyph_aspect * size;
    texture_bind(&viewer.font_texture);
    // The bottom edge takes the lower edge of the cell (t = v + g): the atlas's first row is its top.
    glBegin(GL_TRIANGLE_FAN);
    glTexCoord2f(static_cast<float>(u), static_cast<float>(v + g));
    glVertex3d(x0, y0, -1.0);
    glTexCoord2f(static_cast<float>(u + g), static_cast<float>(v + g));
    glVertex3d(x1, y0, -1.0);
    glTexCoord2f(static_cast<float>(u + g), static_cast<float>(v));
    glVertex3d(x1, y1, -1.0);
    glTexCoord2f(static_cast<float>(u), static_cast<float>(v));
    glVertex3d(x0, y1, -1.0);
    glEnd();
}
