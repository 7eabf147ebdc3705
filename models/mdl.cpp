// The viewer's one MDL model: loading through the parse layer, drawing, palette skins, freeing.
#include "models/mdl.h"

#include <GL/gl.h>

#include <cstdio>

#include "base/file.h"
#include "base/log.h"
#include "base/mem.h"
#include "formats/mdl_parse.h"
#include "models/alias_blend.h"
#include "models/model_file.h"
#include "models/model_hooks.h"
#include "textures/texture_upload.h"

static MdlModel mdl_model; // the MdlModel: empty (loaded false) or a validated, loaded model

// The skin lines of the log, rebuilt from the parsed records in the order they were read.
static void mdl_log_skins(int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        const MdlSkin& skin = mdl_model.skins[i];
        log_printf("loading skin%d ....\n", i);
        if (!skin.pixels) log_error("skin[%d].data is a NULL pointer", i);
        // A group is read whole and shows its first picture; the line stays as a notice.
        if (skin.group != 0) log_error("skin%d has group %d", i, skin.group);
    }
}

static const uint8_t* mdl_skin_pixels(int32_t index) {
    if (!mdl_model.loaded || index < 0 || index >= mdl_model.header.num_skins) return nullptr;
    return mdl_model.skins[index].pixels;
}

// ---- drawing from vertex arrays ----------------------------------------------------------------
// Every triangle corner is a vertex of its own: a seam vertex takes a different texel on a
// back-facing triangle, so texture coordinates belong to corners. They are built once at load;
// the positions are gathered from the frame (or the blend of two frames) at every draw into a
// reused array, and all triangles are one glDrawArrays.

struct MdlDrawArrays {
    float* block;          // one allocation holding every array below
    float* st;             // 2 per corner, as drawn
    float* xyz;            // 3 per corner, the frame's positions
    float* lines;          // 6 per frame vertex: the wireframe's normal lines
    DecodedVertex* blend;  // one frame's vertices, between two frames while animating
    int32_t* corner_vertex; // frame vertex of each corner
};

static MdlDrawArrays mdl_arrays;

static void mdl_arrays_release() {
    mem_free(mdl_arrays.block);
    mdl_arrays = {};
}

static bool mdl_arrays_build() {
    mdl_arrays_release();
    const MdlHeader& h = mdl_model.header;
    const uint64_t corners = 3 * static_cast<uint64_t>(h.num_tris);
    const uint64_t nv = static_cast<uint64_t>(h.num_verts);
    // Counts are bounded by the file's size, so the sum cannot overflow.
    const uint64_t words = corners * (2 + 3 + 1) + nv * 6 + nv * (sizeof(DecodedVertex) / sizeof(float));
    mdl_arrays.block = static_cast<float*>(mem_alloc(words * sizeof(float)));
    if (!mdl_arrays.block) return false;
    mdl_arrays.st = mdl_arrays.block;
    mdl_arrays.xyz = mdl_arrays.st + 2 * corners;
    mdl_arrays.lines = mdl_arrays.xyz + 3 * corners;
    mdl_arrays.blend = reinterpret_cast<DecodedVertex*>(mdl_arrays.lines + 6 * nv);
    mdl_arrays.corner_vertex = reinterpret_cast<int32_t*>(mdl_arrays.blend + nv);
    const float width = static_cast<float>(h.skin_width);
    const float height = static_cast<float>(h.skin_height);
    for (int32_t i = 0; i < h.num_tris; i++) {
        const MdlTriangle& tri = mdl_model.triangles[i];
        for (int k = 0; k < 3; k++) {
            const int32_t index = tri.vertex[k];
            const MdlTexCoord& tc = mdl_model.tex_coords[index];
            float s = tc.s / width;
            const float t = tc.t / height;
            // The back half of the skin sits to the right of the front half: a seam vertex of a
            // back-facing triangle takes its texel from there.
            if (tc.on_seam != 0 && tri.faces_front == 0) s += 0.5f;
            mdl_arrays.st[2 * (3 * i + k)] = s;
            mdl_arrays.st[2 * (3 * i + k) + 1] = t;
            mdl_arrays.corner_vertex[3 * i + k] = index;
        }
    }
    return true;
}

void mdl_load(const char* path) {
    FileData file;
    if (!model_file_read(path, &file)) return;
    MdlParseResult result;
    mdl_parse(file.data, file.size, &mdl_model, &result);
    file_data_free(&file);

    const MdlHeader& h = mdl_model.header;
    log_printf("ident: %c%c%c%c (%s)\n", h.ident[0], h.ident[1], h.ident[2], h.ident[3], MDL_IDENT);
    log_printf("version: %d (%d)\n", h.version, MDL_VERSION);
    if (result.section >= MDL_SECTION_SKINS) {
        log_printf("skins ....\n");
        mdl_log_skins(result.skins_read);
    }
    if (result.section >= MDL_SECTION_TEX_COORDS) log_printf("vertices ....\n");
    if (result.section >= MDL_SECTION_TRIANGLES) log_printf("triangles ....\n");
    if (result.section >= MDL_SECTION_FRAMES) log_printf("frames ....\n");
    if (!result.ok) {
        // A refused file leaves nothing to draw and nothing to step through.
        log_error("model %s %s", path, result.reason);
        mdl_release(&mdl_model);
        display.frame_count = 0;
        display.pose.frame = 0;
        return;
    }
    if (!mdl_arrays_build()) {
        log_error("model %s cannot allocate the vertex arrays", path);
        mdl_release(&mdl_model);
        display.frame_count = 0;
        display.pose.frame = 0;
        return;
    }
    // Every frame of a frame group is a frame of its own.
    display.frame_count = mdl_model.frame_count;
    display.pose.frame = 0;

    hook_texture_menu_create();
    for (int32_t i = 0; i < h.num_skins; i++) {
        char label[32];
        std::snprintf(label, sizeof label, "skin%d", i);
        hook_texture_menu_add(label);
    }
    load_palette_skin_texture(&display.main_texture, mdl_skin_pixels(0), display.palette, h.skin_width, h.skin_height);
}

void mdl_free() {
    mdl_release(&mdl_model);
    mdl_arrays_release();
    hook_texture_menu_destroy();
    log_printf("free %s ....\n", display.model_path);
}

// The vertices to draw, or null when there is none. Between two frames they are blended into
// the reused array; a fraction of 0 is the shown frame itself and 1 the next one, untouched.
static const DecodedVertex* mdl_current_frame() {
    if (!mdl_model.loaded) return nullptr;
    return alias_current_frame(mdl_model.frames, mdl_model.frame_count, mdl_model.header.num_verts, display.pose.frame,
                               display.pose.next_frame, display.pose.fraction, mdl_arrays.blend);
}

void mdl_render(const DrawStyle* style) {
    if (style->wireframe) {
        glColor3f(style->wire_color[0], style->wire_color[1], style->wire_color[2]);
    } else {
        glColor3f(1.0f, 1.0f, 1.0f);
    }
    const DecodedVertex* frame = mdl_current_frame();
    if (!frame || mdl_model.header.num_tris == 0) return;
    // Triangle vertex indices were checked against num_verts at load.
    const int32_t corners = 3 * mdl_model.header.num_tris;
    float* xyz = mdl_arrays.xyz;
    for (int32_t i = 0; i < corners; i++, xyz += 3) {
        const DecodedVertex& v = frame[mdl_arrays.corner_vertex[i]];
        xyz[0] = v.x;
        xyz[1] = v.y;
        xyz[2] = v.z;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, mdl_arrays.xyz);
    glTexCoordPointer(2, GL_FLOAT, 0, mdl_arrays.st);
    glDrawArrays(GL_TRIANGLES, 0, corners);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void mdl_drawn_points(ModelPoints* out) {
    const DecodedVertex* frame = mdl_current_frame();
    if (!frame) return;
    ModelPointsSeen seen;
    model_points_seen_start(&seen, mdl_model.header.num_verts);
    const int32_t corners = 3 * mdl_model.header.num_tris;
    for (int32_t i = 0; i < corners; i++) {
        const int32_t index = mdl_arrays.corner_vertex[i];
        if (!model_points_first_time(&seen, index)) continue;
        model_points_add(out, frame[index].x, frame[index].y, frame[index].z);
    }
    model_points_seen_end(&seen);
}

void mdl_render_normals() {
    glColor3f(0.0f, 1.0f, 0.0f);
    const DecodedVertex* frame = mdl_current_frame();
    if (!frame || mdl_model.header.num_verts == 0) return;
    float* l = mdl_arrays.lines;
    for (int32_t i = 0; i < mdl_model.header.num_verts; i++, l += 6) {
        const DecodedVertex& v = frame[i];
        l[0] = v.x;
        l[1] = v.y;
        l[2] = v.z;
        l[3] = v.x + v.nx;
        l[4] = v.y + v.ny;
        l[5] = v.z + v.nz;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, mdl_arrays.lines);
    glDrawArrays(GL_LINES, 0, 2 * mdl_model.header.num_verts);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void mdl_select_skin() {
    if (display.slot_request.kind != SLOT_TEXTURE_MENU) return;
    display.slot_request.kind = SLOT_NONE;
    const int32_t index = display.slot_request.texture_index;
    if (!mdl_model.loaded || index < 0 || index >= mdl_model.header.num_skins) return; // no such entry
    load_palette_skin_texture(&display.main_texture, mdl_model.skins[index].pixels, display.palette,
                              mdl_model.header.skin_width, mdl_model.header.skin_height);
}

bool load_palette_skin_texture(Texture* tex, const uint8_t* pixels, const uint8_t* palette, int32_t width,
                               int32_t height) {
    static const uint8_t black_palette[768] = {}; // before start-up has read "palette.lmp"
    log_printf("loading q1 skin texture ....\n");
    if (!pixels) {
        log_error("skin_data is a NULL pointer");
        return false;
    }
    if (!palette) palette = black_palette;
    const uint64_t count = width > 0 && height > 0 ? static_cast<uint64_t>(width) * static_cast<uint64_t>(height) : 0;
    uint8_t* rgb = static_cast<uint8_t*>(mem_alloc(count * 3));
    if (!rgb) {
        log_error("skin texture %dx%d cannot be allocated", width, height);
        return false;
    }
    // An index is a byte, so 3 * index + 2 <= 767 always lies inside the palette.
    for (uint64_t i = 0; i < count; i++) {
        const uint8_t* c = palette + 3 * pixels[i];
        rgb[3 * i] = c[0];
        rgb[3 * i + 1] = c[1];
        rgb[3 * i + 2] = c[2];
    }
    texture_create(tex, "none");
    if (count) texture_upload(3, width, height, GL_RGB, TEXTURE_ROWS_TIGHT, rgb);
    mem_free(rgb);
    return true;
}

const char* mdl_frame_name(int32_t index) {
    if (!mdl_model.loaded || index < 0 || index >= mdl_model.frame_count) return nullptr;
    return mdl_model.frames[index].name;
}
