// The viewer's one MD2 model: loading through the parse layer, drawing, skin switching, freeing.
#include "models/md2.h"

#include <GL/gl.h>

#include <cstring>

#include "base/file.h"
#include "base/log.h"
#include "base/mem.h"
#include "formats/image_name.h"
#include "formats/md2_parse.h"
#include "models/alias_blend.h"
#include "models/model_file.h"
#include "models/model_hooks.h"
#include "textures/image_lookup.h"
#include "textures/texture.h"

static Md2Model md2_model; // the Md2Model: empty (loaded false) or a validated, loaded model

// The model's own skins listed in the Texture menu after "skin.pcx" and "pain.pcx", at most.
enum { MD2_LISTED_SKINS = 64 };

// "skin.pcx" or "pain.pcx": the name itself when the current folder has it (the open dialogs
// make the model's folder current), else that file in the model's folder. False when neither.
static bool md2_fixed_skin_path(const char* name, char* out, uint64_t out_size) {
    if (file_is_regular(name)) return image_name_join("", name, out, out_size);
    char folder[IMAGE_PATH_MAX];
    image_name_folder_of(display.model_path, folder, sizeof folder);
    return image_name_join(folder, name, out, out_size) && file_is_regular(out);
}

// Progress lines written before each section, in file-reading order.
static const char* const md2_section_lines[] = {
    nullptr,                      // header: its own value lines
    "skins ....\n",               // MD2_SECTION_SKINS
    "texture coordinates ....\n", // MD2_SECTION_TEX_COORDS
    "triangles ....\n",           // MD2_SECTION_TRIANGLES
    "alias frames ....\n",        // MD2_SECTION_FRAMES
    "gl command ....\n",          // MD2_SECTION_GLCMDS
};

// ---- drawing from vertex arrays ----------------------------------------------------------------
// Texture coordinates per command-list vertex are built once at load; positions and normals are
// gathered from the frame (or the blend of two frames) into reused arrays at every draw, one
// entry per command-list vertex, so each strip, fan or triangle list is one glDrawArrays.

struct Md2DrawArrays {
    float* block;        // one allocation holding every array below
    float* st;           // 2 per command-list vertex, as drawn
    float* xyz;          // 3 per command-list vertex, the frame's positions
    float* normals;      // 3 per command-list vertex, turned like the positions
    float* lines;        // 6 per frame vertex: the wireframe's normal lines
    DecodedVertex* blend; // one frame's vertices, between two frames while animating
};

static Md2DrawArrays md2_arrays;

static void md2_arrays_release() {
    mem_free(md2_arrays.block);
    md2_arrays = {};
}

static bool md2_arrays_build() {
    md2_arrays_release();
    const uint64_t gl = static_cast<uint64_t>(md2_model.gl_vertex_count);
    const uint64_t nv = static_cast<uint64_t>(md2_model.header.num_vertices);
    // Counts are bounded by the file's size, so the sum cannot overflow.
    const uint64_t floats = gl * (2 + 3 + 3) + nv * 6 + nv * (sizeof(DecodedVertex) / sizeof(float));
    md2_arrays.block = static_cast<float*>(mem_alloc(floats * sizeof(float)));
    if (!md2_arrays.block) return false;
    md2_arrays.st = md2_arrays.block;
    md2_arrays.xyz = md2_arrays.st + 2 * gl;
    md2_arrays.normals = md2_arrays.xyz + 3 * gl;
    md2_arrays.lines = md2_arrays.normals + 3 * gl;
    md2_arrays.blend = reinterpret_cast<DecodedVertex*>(md2_arrays.lines + 6 * nv);
    for (uint64_t i = 0; i < gl; i++) {
        md2_arrays.st[2 * i] = md2_model.gl_vertices[i].s;
        md2_arrays.st[2 * i + 1] = md2_model.gl_vertices[i].t;
    }
    return true;
}

void md2_load(const char* path) {
    FileData file;
    if (!model_file_read(path, &file)) return;
    Md2ParseResult result;
    md2_parse(file.data, file.size, &md2_model, &result);
    file_data_free(&file);

    const Md2Header& h = md2_model.header;
    log_printf("magic: %c%c%c%c (%s)\n", h.magic[0], h.magic[1], h.magic[2], h.magic[3], MD2_IDENT);
    log_printf("version: %d (%d)\n", h.version, MD2_VERSION);
    for (int32_t s = MD2_SECTION_SKINS; s <= MD2_SECTION_GLCMDS && s <= result.section; s++) {
        log_printf("%s", md2_section_lines[s]);
        if (s == MD2_SECTION_SKINS && result.section > s) {
            for (int32_t i = 0; i < h.num_skins; i++) log_printf("skins.name: %s\n", md2_model.skin_names[i].name);
        }
    }
    if (!result.ok) {
        // A refused file leaves nothing to draw and nothing to step through.
        log_error("model %s %s", path, result.reason);
        md2_release(&md2_model);
        display.frame_count = 0;
        display.pose.frame = 0;
        return;
    }
    if (result.note[0]) log_printf("model %s %s: drawn from its triangle list\n", path, result.note);
    if (!md2_arrays_build()) {
        log_error("model %s cannot allocate the vertex arrays", path);
        md2_release(&md2_model);
        display.frame_count = 0;
        display.pose.frame = 0;
        return;
    }
    display.frame_count = h.num_frames;
    display.pose.frame = 0;

    // The Texture menu: the two fixed files first, then the skins the model names.
    hook_texture_menu_create();
    hook_texture_menu_add("skin.pcx");
    hook_texture_menu_add("pain.pcx");
    const int32_t listed = h.num_skins < MD2_LISTED_SKINS ? h.num_skins : MD2_LISTED_SKINS;
    for (int32_t i = 0; i < listed; i++) hook_texture_menu_add(md2_model.skin_names[i].name);

    // skin.pcx when there is one; else the first of the model's own skins that is found; else
    // skin.pcx all the same, whose reader then says what is missing.
    char skin[IMAGE_PATH_MAX];
    if (md2_fixed_skin_path("skin.pcx", skin, sizeof skin)) {
        load_pcx_texture(&display.main_texture, skin);
        return;
    }
    char folder[IMAGE_PATH_MAX];
    image_name_folder_of(path, folder, sizeof folder);
    for (int32_t i = 0; i < h.num_skins; i++) {
        const char* name = md2_model.skin_names[i].name;
        if (!name[0]) continue;
        if (image_lookup_find_logged(folder, name, std::strlen(name), skin, sizeof skin)) {
            image_load_file(&display.main_texture, skin);
            return;
        }
    }
    load_pcx_texture(&display.main_texture, "skin.pcx");
}

void md2_free() {
    md2_release(&md2_model);
    md2_arrays_release();
    hook_texture_menu_destroy();
    log_printf("free %s ....\n", display.model_path);
}

// The vertices to draw, or null when there is none (no model, no frames, curframe out of range).
// Between two frames they are blended into the reused array; a fraction of 0 is the shown frame
// itself and 1 the next one, untouched.
static const DecodedVertex* md2_current_frame() {
    if (!md2_model.loaded) return nullptr;
    return alias_current_frame(md2_model.frames, md2_model.header.num_frames, md2_model.header.num_vertices,
                               display.pose.frame, display.pose.next_frame, display.pose.fraction, md2_arrays.blend);
}

void md2_render(const DrawStyle* style) {
    if (style->wireframe) {
        glColor3f(style->wire_color[0], style->wire_color[1], style->wire_color[2]);
    } else {
        glColor3f(1.0f, 1.0f, 1.0f);
    }
    const DecodedVertex* frame = md2_current_frame();
    if (!frame || md2_model.primitive_count == 0) return;
    // Vertex indices were checked against the frame size at load.
    const Md2GlVertex* gv = md2_model.gl_vertices;
    float* xyz = md2_arrays.xyz;
    float* n = md2_arrays.normals;
    for (int32_t i = 0; i < md2_model.gl_vertex_count; i++, xyz += 3, n += 3) {
        const DecodedVertex& v = frame[gv[i].index];
        xyz[0] = v.x;
        xyz[1] = v.y;
        xyz[2] = v.z;
        n[0] = v.nx;
        n[1] = v.nz;
        n[2] = -v.ny;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, md2_arrays.xyz);
    glNormalPointer(GL_FLOAT, 0, md2_arrays.normals);
    glTexCoordPointer(2, GL_FLOAT, 0, md2_arrays.st);
    for (int32_t p = 0; p < md2_model.primitive_count; p++) {
        const Md2Primitive& prim = md2_model.primitives[p];
        glDrawArrays(prim.mode == MD2_PRIM_STRIP ? GL_TRIANGLE_STRIP
                     : prim.mode == MD2_PRIM_FAN ? GL_TRIANGLE_FAN
                                                 : GL_TRIANGLES,
                     prim.first, prim.count);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    // Arrays leave the current normal undefined; the last vertex's, as one call per vertex did.
    if (md2_model.gl_vertex_count > 0) glNormal3fv(md2_arrays.normals + 3 * (md2_model.gl_vertex_count - 1));
}

void md2_drawn_points(ModelPoints* out) {
    const DecodedVertex* frame = md2_current_frame();
    if (!frame) return;
    ModelPointsSeen seen;
    model_points_seen_start(&seen, md2_model.header.num_vertices);
    for (int32_t p = 0; p < md2_model.primitive_count; p++) {
        const Md2Primitive& prim = md2_model.primitives[p];
        for (int32_t i = prim.first; i < prim.first + prim.count; i++) {
            const int32_t index = md2_model.gl_vertices[i].index;
            if (!model_points_first_time(&seen, index)) continue;
            model_points_add(out, frame[index].x, frame[index].y, frame[index].z);
        }
    }
    model_points_seen_end(&seen);
}

void md2_render_normals() {
    glColor3f(0.0f, 1.0f, 0.0f);
    const DecodedVertex* frame = md2_current_frame();
    if (!frame || md2_model.header.num_vertices == 0) return;
    // Normals are held in the file's axes; the same turn as the positions puts them on screen.
    float* l = md2_arrays.lines;
    for (int32_t i = 0; i < md2_model.header.num_vertices; i++, l += 6) {
        const DecodedVertex& v = frame[i];
        l[0] = v.x;
        l[1] = v.y;
        l[2] = v.z;
        l[3] = v.x + v.nx;
        l[4] = v.y + v.nz;
        l[5] = v.z - v.ny;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, md2_arrays.lines);
    glDrawArrays(GL_LINES, 0, 2 * md2_model.header.num_vertices);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void md2_select_skin() {
    if (display.slot_request.kind != SLOT_TEXTURE_MENU) return;
    display.slot_request.kind = SLOT_NONE;
    const int32_t index = display.slot_request.texture_index;
    // Entries from the third on are the model's own skins, through the image lookup.
    if (index >= 2 && md2_model.loaded && index - 2 < md2_model.header.num_skins && index - 2 < MD2_LISTED_SKINS) {
        const char* name = md2_model.skin_names[index - 2].name;
        char folder[IMAGE_PATH_MAX];
        image_name_folder_of(display.model_path, folder, sizeof folder);
        image_lookup_load(&display.main_texture, folder, name, std::strlen(name));
        return;
    }
    const char* name = index == 0 ? "skin.pcx" : "pain.pcx";
    char path[IMAGE_PATH_MAX];
    load_pcx_texture(&display.main_texture, md2_fixed_skin_path(name, path, sizeof path) ? path : name);
}

const char* md2_frame_name(int32_t index) {
    if (!md2_model.loaded || index < 0 || index >= md2_model.header.num_frames) return nullptr;
    return md2_model.frames[index].name;
}
