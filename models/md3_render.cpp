// Drawing MD3 models: the tree under display.md3_root, each model at the pose it follows (the
// display's, or a player's torso's) and each child placed by its parent's tag.
#include <GL/gl.h>

#include <cmath>

#include "base/mem.h"
#include "formats/md3_parse.h"
#include "models/md3.h"
#include "models/md3_model.h"

namespace {

constexpr float MD3_XYZ_SCALE = 1.0f / 64.0f; // packed vertex units per model unit

// The positions of one surface's frame in model units, filled at every draw: one buffer for all
// surfaces, sized at load for the largest surface of any model loaded since the last release.
float* md3_position_buffer = nullptr;
int64_t md3_position_capacity = 0; // vertices the buffer holds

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

bool md3_draw_reserve(const Md3Model* model) {
    int64_t most = 0;
    for (int32_t i = 0; i < model->num_surfaces; i++) {
        const Md3SurfaceHeader& h = model->surfaces[i].header;
        if (h.num_tris > 0 && h.num_verts > most) most = h.num_verts;
    }
    if (most <= md3_position_capacity) return true;
    float* grown = static_cast<float*>(mem_alloc(static_cast<uint64_t>(most) * 3 * sizeof(float)));
    if (!grown) return false;
    mem_free(md3_position_buffer);
    md3_position_buffer = grown;
    md3_position_capacity = most;
    return true;
}

void md3_draw_release() {
    mem_free(md3_position_buffer);
    md3_position_buffer = nullptr;
    md3_position_capacity = 0;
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

void md3_draw_tree(const Md3Node* node, const DrawStyle* style) { draw_tree_at(node, style, 0); }

void md3_draw_surfaces(const Md3Node* node, const DrawStyle* style) {
    if (style->wireframe)
        glColor3f(style->wire_color[0], style->wire_color[1], style->wire_color[2]);
    else
        glColor3f(1.0f, 1.0f, 1.0f);
    const Md3Model* model = node->file;
    // The frame drawn and, while animating, the frame blended towards with its weight.
    const Md3DrawnFrames frames = md3_drawn_frames(node);
    const int32_t from = frames.from, to = frames.to;
    const float fraction = frames.fraction;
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
        const int32_t num_verts = s->header.num_verts;
        // md3_draw_reserve made room for every surface of a loaded model; one parsed elsewhere
        // and never reserved for is left out rather than written past the buffer.
        if (num_verts > md3_position_capacity) continue;
        float* xyz = md3_position_buffer;
        // Indices were clamped to [0, num_verts) at load; a surface with fewer vertex frames
        // than its model shows its last one, for both frames of a blend.
        const Md3Vertex* a = s->vertices + static_cast<int64_t>(md3_surface_frame(s, from)) * num_verts;
        const Md3Vertex* b = s->vertices + static_cast<int64_t>(md3_surface_frame(s, to)) * num_verts;
        if (fraction == 0.0f || a == b) {
            for (int32_t v = 0; v < num_verts; v++) {
                xyz[3 * v] = a[v].x * MD3_XYZ_SCALE;
                xyz[3 * v + 1] = a[v].y * MD3_XYZ_SCALE;
                xyz[3 * v + 2] = a[v].z * MD3_XYZ_SCALE;
            }
        } else {
            const float back = 1.0f - fraction;
            for (int32_t v = 0; v < num_verts; v++) {
                xyz[3 * v] = back * (a[v].x * MD3_XYZ_SCALE) + fraction * (b[v].x * MD3_XYZ_SCALE);
                xyz[3 * v + 1] = back * (a[v].y * MD3_XYZ_SCALE) + fraction * (b[v].y * MD3_XYZ_SCALE);
                xyz[3 * v + 2] = back * (a[v].z * MD3_XYZ_SCALE) + fraction * (b[v].z * MD3_XYZ_SCALE);
            }
        }
        if (!arrays_on) {
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            arrays_on = true;
        }
        // GL reads client arrays during the call, so the buffer serves the next surface too.
        glVertexPointer(3, GL_FLOAT, 0, xyz);
        glTexCoordPointer(2, GL_FLOAT, sizeof(Md3TexCoord), &s->tex_coords[0].s);
        glDrawElements(GL_TRIANGLES, 3 * num_tris, GL_UNSIGNED_INT, s->triangles);
    }
    if (arrays_on) {
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}
