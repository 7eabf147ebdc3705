// Drawing MD3 models: the tree under display.md3_root, each model at the pose it follows (the
// display's, or a player's torso's) and each child placed by its parent's tag. With the shader
// effects on, the surfaces of the whole tree are gathered first and drawn in the engine's sort
// order, each in one pass per stage of its shader.
#include <GL/gl.h>

#include <cmath>
#include <cstddef>

#include "base/mem.h"
#include "formats/md3_parse.h"
#include "formats/shader_eval.h"
#include "models/md3.h"
#include "models/md3_model.h"

namespace {

constexpr float MD3_XYZ_SCALE = 1.0f / 64.0f; // packed vertex units per model unit

// The file's texture coordinates are read as packed s, t pairs by the shader formulas.
static_assert(sizeof(Md3TexCoord) == 2 * sizeof(float) && offsetof(Md3TexCoord, t) == sizeof(float));
static_assert(sizeof(Md3Triangle) == 3 * sizeof(int32_t));

// One surface's frame, filled at every draw: one set of buffers for all surfaces, sized at load
// for the largest surface of any model loaded since the last release.
struct DrawBuffers {
    float* xyz;         // 3 per vertex: the frame's positions, model units, then deformed
    float* normals;     // 3 per vertex: the frame's unit normals, when a shader reads them
    float* base_st;     // 2 per vertex: the surface's st as an autosprite rebuilds them
    float* stage_st;    // 2 per vertex: a stage's computed st
    uint8_t* colors;    // 4 per vertex: a stage's colours when they differ by vertex
    int32_t* triangles; // 6 per 4 vertices: an autosprite's triangles
};
DrawBuffers md3_buffers = {};
void* md3_buffer_block = nullptr;  // the one allocation behind md3_buffers
int64_t md3_position_capacity = 0; // vertices the buffers hold
bool md3_moving = false;           // the last frame drew a surface whose effects change with time

// The engine's packed normal: latitude and longitude in 256 steps each, read off its sine table
// (1024 entries to a turn, so a step is 4 entries).
struct NormalTable {
    float sin_step[256], cos_step[256];
};
const NormalTable& normal_table() {
    static const NormalTable table = [] {
        NormalTable t;
        for (int i = 0; i < 256; i++) {
            t.sin_step[i] = shader_wave_table(SHADER_WAVE_SIN, 4 * i);
            t.cos_step[i] = shader_wave_table(SHADER_WAVE_SIN, 4 * i + SHADER_FUNC_TABLE_SIZE / 4);
        }
        return t;
    }();
    return table;
}

void decode_normal(const NormalTable& t, uint16_t packed, float out[3]) {
    const int lat = packed >> 8 & 0xFF, lng = packed & 0xFF;
    out[0] = t.cos_step[lat] * t.sin_step[lng];
    out[1] = t.sin_step[lat] * t.sin_step[lng];
    out[2] = t.cos_step[lng];
}

// True when the pose lies between two frames: the fraction strictly between 0 and 1 and a
// next frame other than the one shown (md3_node_pose keeps next frames inside the model).
bool pose_blends(const FramePose& p) {
    return p.fraction > 0.0f && p.fraction < 1.0f && p.next_frame != p.frame;
}

// A fraction of 1 (or more) is the next frame itself, drawn exactly.
bool pose_at_next_frame(const FramePose& p) { return p.fraction >= 1.0f; }

void normalize(float v[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0.0f) return;
    const float inverse = 1.0f / length;
    v[0] *= inverse;
    v[1] *= inverse;
    v[2] *= inverse;
}

// Origin and axes taken linearly between the two frames' tags.
void md3_lerp_tag(const Md3Tag* a, const Md3Tag* b, float fraction, Md3Tag* out) {
    const float back = 1.0f - fraction;
    for (int k = 0; k < 3; k++) {
        out->origin[k] = a->origin[k] * back + b->origin[k] * fraction;
        for (int j = 0; j < 3; j++) out->axis[j][k] = a->axis[j][k] * back + b->axis[j][k] * fraction;
    }
}

// The surface's positions at the blend, into md3_buffers.xyz. Indices were clamped to
// [0, num_verts) at load; a surface with fewer vertex frames than its model shows its last one,
// for both frames of a blend.
void fill_positions(const Md3Surface* s, const Md3DrawnFrames& blend) {
    const int32_t num_verts = s->header.num_verts;
    float* xyz = md3_buffers.xyz;
    const Md3Vertex* a = s->vertices + static_cast<int64_t>(md3_surface_frame(s, blend.from)) * num_verts;
    const Md3Vertex* b = s->vertices + static_cast<int64_t>(md3_surface_frame(s, blend.to)) * num_verts;
    const float fraction = blend.fraction;
    if (fraction == 0.0f || a == b) {
        for (int32_t v = 0; v < num_verts; v++) {
            xyz[3 * v] = a[v].x * MD3_XYZ_SCALE;
            xyz[3 * v + 1] = a[v].y * MD3_XYZ_SCALE;
            xyz[3 * v + 2] = a[v].z * MD3_XYZ_SCALE;
        }
        return;
    }
    const float back = 1.0f - fraction;
    for (int32_t v = 0; v < num_verts; v++) {
        xyz[3 * v] = back * (a[v].x * MD3_XYZ_SCALE) + fraction * (b[v].x * MD3_XYZ_SCALE);
        xyz[3 * v + 1] = back * (a[v].y * MD3_XYZ_SCALE) + fraction * (b[v].y * MD3_XYZ_SCALE);
        xyz[3 * v + 2] = back * (a[v].z * MD3_XYZ_SCALE) + fraction * (b[v].z * MD3_XYZ_SCALE);
    }
}

// The surface's normals at the blend, into md3_buffers.normals: between two frames taken
// linearly and made unit length again, as the engine does.
void fill_normals(const Md3Surface* s, const Md3DrawnFrames& blend) {
    const NormalTable& table = normal_table();
    const int32_t num_verts = s->header.num_verts;
    float* out = md3_buffers.normals;
    const Md3Vertex* a = s->vertices + static_cast<int64_t>(md3_surface_frame(s, blend.from)) * num_verts;
    const Md3Vertex* b = s->vertices + static_cast<int64_t>(md3_surface_frame(s, blend.to)) * num_verts;
    for (int32_t v = 0; v < num_verts; v++) decode_normal(table, a[v].normal, out + 3 * v);
    if (blend.fraction == 0.0f || a == b) return;
    const float back = 1.0f - blend.fraction;
    for (int32_t v = 0; v < num_verts; v++) {
        float n[3];
        decode_normal(table, b[v].normal, n);
        for (int k = 0; k < 3; k++) out[3 * v + k] = back * out[3 * v + k] + blend.fraction * n[k];
        normalize(out + 3 * v);
    }
}

// ---- the effects: surfaces gathered over the tree, sorted, drawn stage by stage -------------

enum { DRAW_ITEMS_MAX = 256 }; // surfaces gathered per frame; the slots allow 63 at most

struct DrawItem {
    const Md3Node* node;
    int32_t surface;             // index into node->file->surfaces
    const SurfaceShader* shader; // null: the implicit shader, `texture` drawn opaque
    const Texture* texture;      // the slot's image; null: the display's main texture
    float sort;                  // the shader's sort, SHADER_SORT_OPAQUE for the implicit one
    float modelview[16];         // where the surface is drawn, column-major
};

DrawItem draw_items[DRAW_ITEMS_MAX];
int32_t draw_item_count = 0; // 0..DRAW_ITEMS_MAX, the surfaces gathered for this frame

void mat_mul(const float a[16], const float b[16], float out[16]) {
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) {
            float v = 0.0f;
            for (int k = 0; k < 4; k++) v += a[4 * k + r] * b[4 * c + k];
            out[4 * c + r] = v;
        }
}

// The surfaces of a node and of everything hanging on it, in the order the tree is drawn without
// effects. Each surface binds the texture of its last matching slot, else keeps the one of the
// surface before, as that drawing binds them.
void gather(const Md3Node* node, const float place[16], int32_t depth, const Texture** bound) {
    const Md3Model* model = node->file;
    const int32_t slots = md3_surface_slots_in_use();
    for (int32_t i = 0; i < model->num_surfaces; i++) {
        const SurfaceShader* shader = nullptr;
        for (int32_t k = 0; k < slots; k++) {
            const SurfaceSlot* slot = &md3_surface_slots[k];
            if (slot->owner == node && slot->loaded && slot->surface_number == i + 1) {
                *bound = &slot->texture;
                shader = slot->shader;
            }
        }
        const Md3SurfaceHeader& h = model->surfaces[i].header;
        if (h.num_tris <= 0 || h.num_verts > md3_position_capacity || draw_item_count >= DRAW_ITEMS_MAX) continue;
        if (shader && shader->nodraw) continue; // surfaceparm nodraw
        DrawItem* item = &draw_items[draw_item_count++];
        item->node = node;
        item->surface = i;
        item->shader = shader;
        item->texture = *bound;
        item->sort = shader ? shader->shader.sort : static_cast<float>(SHADER_SORT_OPAQUE);
        for (int k = 0; k < 16; k++) item->modelview[k] = place[k];
    }
    // A tree holds at most one model per slot; deeper than that it loops, and is cut there.
    if (depth >= MD3_SLOT_COUNT) return;
    for (int32_t i = 0; i < model->num_tags; i++) {
        const Md3Node* child = node->children[i];
        Md3Tag at;
        if (!child || !md3_node_tag(node, i, &at)) continue;
        float tag[16], child_place[16];
        md3_tag_matrix(&at, tag);
        mat_mul(place, tag, child_place);
        gather(child, child_place, depth + 1, bound);
    }
}

// Lower sorts first, and surfaces of one sort in the order gathered (the engine's order too for
// surfaces of one entity): opaque ones before all that blend.
void sort_items() {
    for (int32_t i = 1; i < draw_item_count; i++) {
        const DrawItem item = draw_items[i];
        int32_t j = i;
        for (; j > 0 && draw_items[j - 1].sort > item.sort; j--) draw_items[j] = draw_items[j - 1];
        draw_items[j] = item;
    }
}

// The view in a surface's model space: the eye's position and its left, up and forward axes.
struct ModelView {
    float origin[3];
    float left[3], up[3], forward[3];
};

ModelView model_view(const float m[16]) {
    // The 3 x 3 part's inverse by cofactors; a matrix without one (nothing is drawn then) is
    // taken as its transpose, the inverse of a rotation.
    const float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], k = m[10];
    const float det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
    float inv[3][3];
    if (std::fabs(det) > 1e-12f) {
        const float r = 1.0f / det;
        inv[0][0] = (e * k - f * h) * r, inv[0][1] = (c * h - b * k) * r, inv[0][2] = (b * f - c * e) * r;
        inv[1][0] = (f * g - d * k) * r, inv[1][1] = (a * k - c * g) * r, inv[1][2] = (c * d - a * f) * r;
        inv[2][0] = (d * h - e * g) * r, inv[2][1] = (b * g - a * h) * r, inv[2][2] = (a * e - b * d) * r;
    } else {
        inv[0][0] = a, inv[0][1] = d, inv[0][2] = g;
        inv[1][0] = b, inv[1][1] = e, inv[1][2] = h;
        inv[2][0] = c, inv[2][1] = f, inv[2][2] = k;
    }
    ModelView v;
    const float t[3] = {m[12], m[13], m[14]};
    for (int r = 0; r < 3; r++) {
        v.origin[r] = -(inv[r][0] * t[0] + inv[r][1] * t[1] + inv[r][2] * t[2]);
        v.left[r] = -inv[r][0]; // the eye looks down -z with x to its right
        v.up[r] = inv[r][1];
        v.forward[r] = -inv[r][2];
    }
    normalize(v.left);
    normalize(v.up);
    normalize(v.forward);
    return v;
}

// The GL state the stages change, as last set; the frame's own state at the start and the end.
struct PassState {
    bool blend;                 // GL_BLEND
    GLenum src, dst;            // glBlendFunc
    ShaderAlphaFunc alpha;      // GL_ALPHA_TEST and glAlphaFunc; ALL: off
    bool depth_write;           // glDepthMask
    ShaderDepthFunc depth_func; // glDepthFunc
    bool texture;               // GL_TEXTURE_2D
    bool color_array;           // GL_COLOR_ARRAY
    bool texture_matrix;        // the texture matrix is not the identity
    ShaderCull cull;            // GL_CULL_FACE and glCullFace; NONE: off
    bool polygon_offset;        // GL_POLYGON_OFFSET_FILL
};

PassState frame_state(const DrawStyle* style) {
    return PassState{style->blend,         GL_SRC_ALPHA, GL_ONE, SHADER_ALPHA_ALL, true, SHADER_DEPTH_LEQUAL,
                     style->textured,      false,        false,
                     style->cull ? SHADER_CULL_FRONT : SHADER_CULL_NONE, false};
}

void set_enabled(GLenum capability, bool on) {
    if (on) glEnable(capability);
    else glDisable(capability);
}

// Each field of `want` that differs from `now` reaches GL, and `now` becomes `want`.
void apply_state(PassState* now, const PassState& want) {
    if (want.blend != now->blend) set_enabled(GL_BLEND, want.blend);
    if (want.src != now->src || want.dst != now->dst) glBlendFunc(want.src, want.dst);
    if (want.alpha != now->alpha) {
        set_enabled(GL_ALPHA_TEST, want.alpha != SHADER_ALPHA_ALL);
        // The engine's three tests: alpha above 0, below a half, at or above a half.
        if (want.alpha == SHADER_ALPHA_GT0) glAlphaFunc(GL_GREATER, 0.0f);
        else if (want.alpha == SHADER_ALPHA_LT128) glAlphaFunc(GL_LESS, 0.5f);
        else if (want.alpha == SHADER_ALPHA_GE128) glAlphaFunc(GL_GEQUAL, 0.5f);
    }
    if (want.depth_write != now->depth_write) glDepthMask(want.depth_write ? GL_TRUE : GL_FALSE);
    if (want.depth_func != now->depth_func) glDepthFunc(want.depth_func == SHADER_DEPTH_EQUAL ? GL_EQUAL : GL_LEQUAL);
    if (want.texture != now->texture) set_enabled(GL_TEXTURE_2D, want.texture);
    if (want.color_array != now->color_array) {
        if (want.color_array) glEnableClientState(GL_COLOR_ARRAY);
        else glDisableClientState(GL_COLOR_ARRAY);
    }
    if (want.texture_matrix != now->texture_matrix && !want.texture_matrix) {
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    }
    if (want.cull != now->cull) {
        set_enabled(GL_CULL_FACE, want.cull != SHADER_CULL_NONE);
        // The models' front faces are the ones GL calls back faces: "cull front", the default,
        // culls GL's front faces, as the frame does.
        if (want.cull == SHADER_CULL_FRONT) glCullFace(GL_FRONT);
        else if (want.cull == SHADER_CULL_BACK) glCullFace(GL_BACK);
    }
    if (want.polygon_offset != now->polygon_offset) {
        set_enabled(GL_POLYGON_OFFSET_FILL, want.polygon_offset);
        if (want.polygon_offset) glPolygonOffset(-1.0f, -2.0f); // the engine's default offset
    }
    *now = want;
}

// The texture matrix: the tcMods' matrix, or the identity for null.
void set_texture_matrix(PassState* now, const ShaderTexMatrix* m) {
    if (!m) {
        PassState identity = *now;
        identity.texture_matrix = false;
        apply_state(now, identity);
        return;
    }
    float gl[16];
    shader_tex_matrix_gl(m, gl);
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(gl);
    glMatrixMode(GL_MODELVIEW);
    now->texture_matrix = true;
}

// The stage's texture coordinates: the base or environment ones with the tcMods as the texture
// matrix where they make one, else every vertex's computed. Returns the array to draw with.
const float* stage_texcoords(const ShaderStage& st, double seconds, const float* base, int32_t count,
                             const ModelView& view, PassState* state) {
    if (st.tc_gen == SHADER_TCGEN_VECTOR) {
        set_texture_matrix(state, nullptr);
        shader_stage_texcoords(&st, seconds, md3_buffers.xyz, md3_buffers.normals, base, count, view.origin,
                               md3_buffers.stage_st);
        return md3_buffers.stage_st;
    }
    const float* st_array = base;
    if (st.tc_gen == SHADER_TCGEN_ENVIRONMENT) {
        shader_tcgen_environment(md3_buffers.xyz, md3_buffers.normals, count, view.origin, md3_buffers.stage_st);
        st_array = md3_buffers.stage_st;
    }
    ShaderTexMatrix m;
    if (shader_tcmod_matrix(&st, seconds, &m)) {
        set_texture_matrix(state, st.tcmod_count > 0 ? &m : nullptr);
        return st_array;
    }
    // A turb moves each vertex by its position: no matrix does that.
    set_texture_matrix(state, nullptr);
    if (st_array != md3_buffers.stage_st)
        for (int32_t v = 0; v < 2 * count; v++) md3_buffers.stage_st[v] = st_array[v];
    shader_tcmods_apply(&st, seconds, md3_buffers.xyz, count, md3_buffers.stage_st);
    return md3_buffers.stage_st;
}

void draw_implicit(const DrawItem& item, const DrawStyle* style, PassState* state) {
    const Md3Surface* s = &item.node->file->surfaces[item.surface];
    PassState want = frame_state(style);
    apply_state(state, want);
    if (style->wireframe) glColor3f(style->wire_color[0], style->wire_color[1], style->wire_color[2]);
    else glColor3f(1.0f, 1.0f, 1.0f);
    texture_bind(item.texture ? item.texture : &display.main_texture);
    glTexCoordPointer(2, GL_FLOAT, 0, &s->tex_coords[0].s);
    glDrawElements(GL_TRIANGLES, 3 * s->header.num_tris, GL_UNSIGNED_INT, s->triangles);
}

// One surface with its shader: its deforms, then each stage in one pass.
void draw_shaded(const DrawItem& item, const DrawStyle* style, PassState* state) {
    const SurfaceShader* sh = item.shader;
    const Md3Surface* s = &item.node->file->surfaces[item.surface];
    const int32_t count = s->header.num_verts;
    const Md3DrawnFrames blend = md3_drawn_frames(item.node);
    const double seconds = shader_time(&sh->shader, style->time);
    if (sh->needs_normals) fill_normals(s, blend);
    const ModelView view = model_view(item.modelview);

    // deformVertexes, in the order written; the autosprites rebuild the quads and their st.
    const float* base = &s->tex_coords[0].s;
    const int32_t* triangles = &s->triangles[0].index[0];
    int32_t index_count = 3 * s->header.num_tris;
    for (int32_t i = 0; i < sh->shader.deform_count; i++) {
        const ShaderDeform& d = sh->shader.deforms[i];
        if (d.kind == SHADER_DEFORM_AUTOSPRITE) {
            if (base != md3_buffers.base_st)
                for (int32_t v = 0; v < 2 * count; v++) md3_buffers.base_st[v] = base[v];
            const int32_t used = shader_autosprite(md3_buffers.xyz, count, view.left, view.up, view.forward,
                                                   md3_buffers.normals, md3_buffers.base_st, md3_buffers.triangles);
            base = md3_buffers.base_st;
            triangles = md3_buffers.triangles;
            index_count = used / 4 * 6;
        } else if (d.kind == SHADER_DEFORM_AUTOSPRITE2) {
            shader_autosprite2(md3_buffers.xyz, count, triangles, index_count / 3, view.forward);
        } else {
            shader_deform(&d, seconds, md3_buffers.xyz, md3_buffers.normals, base, count);
        }
    }
    if (index_count <= 0) return;

    PassState want = *state;
    want.cull = style->cull ? sh->shader.cull : SHADER_CULL_NONE;
    want.polygon_offset = sh->shader.polygon_offset;
    if (style->wireframe) {
        want.color_array = false;
        apply_state(state, want);
        glColor3f(style->wire_color[0], style->wire_color[1], style->wire_color[2]);
        glTexCoordPointer(2, GL_FLOAT, 0, base);
        glDrawElements(GL_TRIANGLES, index_count, GL_UNSIGNED_INT, triangles);
        return;
    }
    for (int32_t i = 0; i < sh->shader.stage_count; i++) {
        const ShaderStage& st = sh->stages[i];
        const bool file = st.image_kind == SHADER_IMAGE_FILE;
        // Models have no lightmap; a stage that names no image draws nothing.
        if (st.image_kind == SHADER_IMAGE_NONE || st.image_kind == SHADER_IMAGE_LIGHTMAP) continue;
        if (file && st.image_count <= 0) continue;
        apply_state(state, want); // the shader's cull and offset, before the first stage drawn
        const float* st_array = stage_texcoords(st, seconds, base, count, view, state);
        uint8_t color[4];
        const bool uniform = shader_stage_uniform_color(&st, seconds, false, nullptr, color);
        if (!uniform) shader_stage_colors(&st, seconds, md3_buffers.normals, nullptr, count, nullptr, md3_buffers.colors);

        want = *state;
        want.color_array = !uniform;
        // $whiteimage and the engine's other images draw white, coloured by the stage.
        want.texture = style->textured && file;
        // With the Blend switch on every stage adds, as the whole model does.
        if (!style->blend) {
            want.blend = st.blend;
            if (st.blend) want.src = st.src_blend, want.dst = st.dst_blend;
        }
        want.alpha = st.alpha_func;
        want.depth_write = st.depth_write;
        want.depth_func = st.depth_func;
        apply_state(state, want);
        if (uniform) glColor4ub(color[0], color[1], color[2], color[3]);
        else glColorPointer(4, GL_UNSIGNED_BYTE, 0, md3_buffers.colors);
        if (file) {
            int32_t frame = shader_anim_frame(&st, seconds);
            if (frame < 0 || frame >= st.image_count) frame = 0;
            texture_bind(&sh->images[i][frame]);
        }
        glTexCoordPointer(2, GL_FLOAT, 0, st_array);
        glDrawElements(GL_TRIANGLES, index_count, GL_UNSIGNED_INT, triangles);
    }
}

void draw_with_effects(const Md3Node* root, const DrawStyle* style) {
    float place[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, place);
    draw_item_count = 0;
    const Texture* bound = nullptr;
    gather(root, place, 0, &bound);
    sort_items();

    PassState state = frame_state(style);
    glPushMatrix();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    bool moving = false;
    for (int32_t i = 0; i < draw_item_count; i++) {
        const DrawItem& item = draw_items[i];
        glLoadMatrixf(item.modelview);
        fill_positions(&item.node->file->surfaces[item.surface], md3_drawn_frames(item.node));
        // GL reads client arrays during the call, so the buffers serve the next surface too.
        glVertexPointer(3, GL_FLOAT, 0, md3_buffers.xyz);
        if (item.shader) {
            moving |= md3_shader_moves_at(item.shader, style->time);
            draw_shaded(item, style, &state);
        } else {
            draw_implicit(item, style, &state);
        }
    }
    apply_state(&state, frame_state(style));
    glColor3f(1.0f, 1.0f, 1.0f);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glPopMatrix();
    md3_moving = moving;
}

} // namespace

Md3DrawnFrames md3_drawn_frames(const Md3Node* node) {
    const FramePose pose = md3_node_pose(node);
    if (pose_blends(pose)) return Md3DrawnFrames{pose.frame, pose.next_frame, pose.fraction};
    if (pose_at_next_frame(pose)) return Md3DrawnFrames{pose.next_frame, pose.next_frame, 0.0f};
    return Md3DrawnFrames{pose.frame, pose.frame, 0.0f};
}

bool md3_node_tag(const Md3Node* node, int32_t index, Md3Tag* out) {
    const Md3Model* model = node->file;
    // num_tags > 0 implies num_frames >= 1 (checked at load), and md3_node_pose keeps both
    // frames of the pose below num_frames.
    if (index < 0 || index >= model->num_tags || model->num_frames <= 0) return false;
    const Md3DrawnFrames f = md3_drawn_frames(node);
    const Md3Tag* a = &model->tags[f.from * model->num_tags + index];
    if (f.fraction > 0.0f) md3_lerp_tag(a, &model->tags[f.to * model->num_tags + index], f.fraction, out);
    else *out = *a;
    // The game makes the axes unit length at every frame, moving or still: files whose tags
    // carry longer axes (some are 30 long) would otherwise draw the child that many times too big.
    for (int j = 0; j < 3; j++) normalize(out->axis[j]);
    return true;
}

void md3_render(const DrawStyle* style) {
    if (display.md3_root) md3_draw_tree(display.md3_root, style);
}

bool md3_effects_move() { return md3_moving; }

bool md3_draw_reserve(const Md3Model* model) {
    int64_t most = 0;
    for (int32_t i = 0; i < model->num_surfaces; i++) {
        const Md3SurfaceHeader& h = model->surfaces[i].header;
        if (h.num_tris > 0 && h.num_verts > most) most = h.num_verts;
    }
    if (most <= md3_position_capacity) return true;
    // Per vertex: xyz, normals (3 floats each), two st pairs, 4 colour bytes, and 6 triangle
    // indices per 4 vertices (rounded up by one quad).
    const uint64_t n = static_cast<uint64_t>(most);
    const uint64_t floats = n * (3 + 3 + 2 + 2), indices = (n / 4 + 1) * 6;
    const uint64_t bytes = floats * sizeof(float) + indices * sizeof(int32_t) + n * 4;
    void* grown = mem_alloc(bytes);
    if (!grown) return false;
    mem_free(md3_buffer_block);
    md3_buffer_block = grown;
    float* f = static_cast<float*>(grown);
    md3_buffers.xyz = f;
    md3_buffers.normals = f + 3 * n;
    md3_buffers.base_st = f + 6 * n;
    md3_buffers.stage_st = f + 8 * n;
    md3_buffers.triangles = reinterpret_cast<int32_t*>(f + floats);
    md3_buffers.colors = reinterpret_cast<uint8_t*>(md3_buffers.triangles + indices);
    md3_position_capacity = most;
    return true;
}

void md3_draw_release() {
    mem_free(md3_buffer_block);
    md3_buffer_block = nullptr;
    md3_buffers = DrawBuffers{};
    md3_position_capacity = 0;
    md3_moving = false;
}

// A tree holds at most one model per slot; deeper than that it loops, and is cut there.
static void draw_tree_at(const Md3Node* node, const DrawStyle* style, int32_t depth) {
    md3_draw_surfaces(node, style);
    if (depth >= MD3_SLOT_COUNT) return;
    const Md3Model* model = node->file;
    for (int32_t i = 0; i < model->num_tags; i++) {
        const Md3Node* child = node->children[i];
        Md3Tag tag;
        if (!child || !md3_node_tag(node, i, &tag)) continue;
        float m[16];
        md3_tag_matrix(&tag, m);
        glPushMatrix();
        glMultMatrixf(m);
        draw_tree_at(child, style, depth + 1);
        glPopMatrix();
    }
}

void md3_draw_tree(const Md3Node* node, const DrawStyle* style) {
    if (style->effects) {
        draw_with_effects(node, style);
        return;
    }
    md3_moving = false;
    draw_tree_at(node, style, 0);
}

void md3_draw_surfaces(const Md3Node* node, const DrawStyle* style) {
    if (style->wireframe)
        glColor3f(style->wire_color[0], style->wire_color[1], style->wire_color[2]);
    else
        glColor3f(1.0f, 1.0f, 1.0f);
    const Md3Model* model = node->file;
    const Md3DrawnFrames blend = md3_drawn_frames(node);
    const int32_t slots = md3_surface_slots_in_use();
    bool arrays_on = false;
    for (int32_t i = 0; i < model->num_surfaces; i++) {
        // Every matching slot is bound in slot order, so the last one wins; with none the texture
        // of the surface drawn before stays bound.
        for (int32_t k = 0; k < slots; k++) {
            const SurfaceSlot* slot = &md3_surface_slots[k];
            if (slot->owner == node && slot->loaded && slot->surface_number == i + 1) texture_bind(&slot->texture);
        }
        const Md3Surface* s = &model->surfaces[i];
        const int32_t num_tris = s->header.num_tris;
        if (num_tris <= 0) continue;
        // md3_draw_reserve made room for every surface of a loaded model; one parsed elsewhere
        // and never reserved for is left out rather than written past the buffer.
        if (s->header.num_verts > md3_position_capacity) continue;
        fill_positions(s, blend);
        if (!arrays_on) {
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            arrays_on = true;
        }
        // GL reads client arrays during the call, so the buffer serves the next surface too.
        glVertexPointer(3, GL_FLOAT, 0, md3_buffers.xyz);
        glTexCoordPointer(2, GL_FLOAT, sizeof(Md3TexCoord), &s->tex_coords[0].s);
        glDrawElements(GL_TRIANGLES, 3 * num_tris, GL_UNSIGNED_INT, s->triangles);
    }
    if (arrays_on) {
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}
