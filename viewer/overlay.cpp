// The text overlay: printf-style lines queued during a frame, drawn at its end as one textured
// quad per character cut from the 16 x 16 glyph atlas "Q3Font.jpg", all quads in one batch.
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

// One glyph's quad as overlay_glyph draws it: four corners of (s, t, x, y, z) from the lower left
// counter-clockwise, the same values that function passes.
static void overlay_glyph_quad(float x, float y, float size, int c, float* out) {
    const Overlay* o = &viewer.overlay;
    const float* uv = o->glyph_table[c & 255];
    double u = uv[0], v = uv[1], g = o->glyph_cell;
    double x0 = x, y0 = y, x1 = x + size, y1 = y + overlay_glyph_aspect * size;
    const float s0 = static_cast<float>(u), s1 = static_cast<float>(u + g);
    const float t0 = static_cast<float>(v + g), t1 = static_cast<float>(v);
    const float fx0 = static_cast<float>(x0), fx1 = static_cast<float>(x1);
    const float fy0 = static_cast<float>(y0), fy1 = static_cast<float>(y1);
    const float corners[4][5] = {
        {s0, t0, fx0, fy0, -1.0f}, {s1, t0, fx1, fy0, -1.0f}, {s1, t1, fx1, fy1, -1.0f}, {s0, t1, fx0, fy1, -1.0f}};
    for (int k = 0; k < 4; k++)
        for (int j = 0; j < 5; j++) out[5 * k + j] = corners[k][j];
}

enum { OVERLAY_MAX_QUADS = OVERLAY_MAX_LINES * (OVERLAY_MAX_TEXT - 1) };

// The quads of one frame's lines: five floats per corner, a colour per corner, and each quad cut
// into the two triangles of a fan around its first corner, as overlay_glyph draws it, so that the
// outlines of the line mode come out the same too. Sized for the fullest queue, so the frame never
// allocates.
static float overlay_quads[OVERLAY_MAX_QUADS * 4 * 5];
static float overlay_colors[OVERLAY_MAX_QUADS * 4 * 4];
static uint32_t overlay_indices[OVERLAY_MAX_QUADS * 6];
static int32_t overlay_indexed_quads = 0; // quads whose indices are filled, from the first

void overlay_draw() {
    Overlay* o = &viewer.overlay;
    // Glyphs are filled and textured whatever the frame chose for the model (wire-frame lines
    // would show each glyph as the outline of its two triangles); the next frame chooses again.
    // The blend function is the additive one start-up set, so black parts of the atlas leave the
    // picture as it is.
    gl_disable_depth_test();
    gl_enable_blend();
    gl_disable_cull();
    gl_fill_mode();
    gl_enable_texture();
    uint32_t count = o->text_count < uint32_t{OVERLAY_MAX_LINES} ? o->text_count : uint32_t{OVERLAY_MAX_LINES};
    int32_t quads = 0;
    for (uint32_t i = 0; i < count; i++) {
        const TextLine* line = &o->text_queue[i];
        float pen = line->x;
        // A line holds at most OVERLAY_MAX_TEXT - 1 characters (its terminator is kept).
        for (const char* p = line->text; *p && p < line->text + (OVERLAY_MAX_TEXT - 1); p++, quads++) {
            overlay_glyph_quad(pen, line->y, line->glyph_width, static_cast<unsigned char>(*p), &overlay_quads[20 * quads]);
            for (int k = 0; k < 4; k++) {
                float* c = &overlay_colors[16 * quads + 4 * k];
                c[0] = line->color[0];
                c[1] = line->color[1];
                c[2] = line->color[2];
                c[3] = 1.0f;
            }
            pen += line->glyph_width;
        }
    }
    for (; overlay_indexed_quads < quads; overlay_indexed_quads++) {
        const uint32_t fan[6] = {0, 1, 2, 0, 2, 3};
        const uint32_t first = 4 * static_cast<uint32_t>(overlay_indexed_quads);
        for (int k = 0; k < 6; k++) overlay_indices[6 * overlay_indexed_quads + k] = first + fan[k];
    }
    // Lines of one colour (the usual case) take it as the current colour; only lines of several
    // colours need the colour array.
    bool one_color = true;
    for (uint32_t i = 1; i < count && one_color; i++)
        for (int k = 0; k < 3; k++) one_color = one_color && o->text_queue[i].color[k] == o->text_queue[0].color[k];
    if (quads > 0) {
        texture_bind(&viewer.font_texture);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        if (one_color) {
            glColor4f(o->text_queue[0].color[0], o->text_queue[0].color[1], o->text_queue[0].color[2], 1.0f);
        } else {
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(4, GL_FLOAT, 0, overlay_colors);
        }
        glTexCoordPointer(2, GL_FLOAT, 5 * sizeof(float), overlay_quads);
        glVertexPointer(3, GL_FLOAT, 5 * sizeof(float), overlay_quads + 2);
        glDrawElements(GL_TRIANGLES, 6 * quads, GL_UNSIGNED_INT, overlay_indices);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
    }
    // The colour array leaves the current colour undefined: the last line's, as one colour per line
    // left it.
    if (count > 0) {
        const TextLine* last = &o->text_queue[count - 1];
        glColor4f(last->color[0], last->color[1], last->color[2], 1.0f);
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
