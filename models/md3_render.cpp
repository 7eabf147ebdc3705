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

// Origin and axes taken linearly between the two frames' tags, then each axis made unit length
// again, as the game places a model on a moving tag.
void md3_lerp_tag(const Md3Tag* a, const Md3Tag* b, float fraction, Md3Tag* out) {
    const float back = 1.0f - fraction;
    for (int k = 0; k < 3; k++) {
        out->origin[k] = a->origin[k] * back + b->origin[k] * fraction;
        for (int j = 0; j < 3; j++) out->axis[j][k] = a->axis[j][k] * back + b->axis[j][k] * fraction;
    }
    for (int j = 0; j < 3; j++) normalize(out->axis[j]);
}

// The two frames a pose draws between, and the weight of the second; to == from when still.
struct PoseFrames {
    int32_t from, to;
    float fraction;
};

PoseFrames pose_frames(const FramePose& pose) {
    if (pose_blends(pose)) return PoseFrames{pose.frame, pose.next_frame, pose.fraction};
    if (pose_at_next_frame(pose)) return PoseFrames{pose.next_frame, pose.next_frame, 0.0f};
    return PoseFrames{pose.frame, pose.frame, 0.0f};
}

// A surface's positions at the frames, in model units, into xyz (3 floats a vertex). False when
// the surface draws nothing: no triangles, or more vertices than md3_draw_reserve made room for
// (a model parsed elsewhere and never reserved for is left out rather than written past the
// buffer).
bool surface_positions(const Md3Surface* s, const PoseFrames& f, float* xyz) {
    if (s->header.num_tris <= 0) return false;
    const int32_t num_verts = s->header.num_verts;
    if (num_verts > md3_position_capacity) return false;
    // Indices were clamped to [0, num_verts) at load; a surface with fewer vertex frames than its
    // model shows its last one, for both frames of a blend.
    const Md3Vertex* a = s->vertices + static_cast<int64_t>(md3_surface_frame(s, f.from)) * num_verts;
    const Md3Vertex* b = s->vertices + static_cast<int64_t>(md3_surface_frame(s, f.to)) * num_verts;
    const float fraction = f.fraction;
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
    return true;
}

// The tag that places child i of a model at the pose: the frame's own, the next frame's, or the
// two taken between (into `between`).
const Md3Tag* child_tag(const Md3Model* model, const FramePose& pose, int32_t i, Md3Tag* between) {
    // num_tags > 0 implies num_frames >= 1 (checked at load), and md3_node_pose keeps both
    // frames of the pose below num_frames.
    const Md3Tag* tag = &model->tags[pose.frame * model->num_tags + i];
    if (pose_blends(pose)) {
        md3_lerp_tag(tag, &model->tags[pose.next_frame * model->num_tags + i], pose.fraction, between);
        return between;
    }
    if (pose_at_next_frame(pose)) return &model->tags[pose.next_frame * model->num_tags + i];
    return tag;
}

// out = a b, column-major as GL multiplies them.
void matrix_multiply(const float a[16], const float b[16], float out[16]) {
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) {
            float v = 0.0f;
            for (int k = 0; k < 4; k++) v += a[4 * k + r] * b[4 * c + k];
            out[4 * c + r] = v;
        }
}

// The points of a node and what hangs on it, with `place` the matrix of its tags so far.
void points_at(const Md3Node* node, const float place[16], int32_t depth, ModelPoints* out) {
    const Md3Model* model = node->file;
    const FramePose pose = md3_node_pose(node);
    const PoseFrames frames = pose_frames(pose);
    for (int32_t i = 0; i < model->num_surfaces; i++) {
        const Md3Surface* s = &model->surfaces[i];
        if (!surface_positions(s, frames, md3_position_buffer)) continue;
        ModelPointsSeen seen;
        model_points_seen_start(&seen, s->header.num_verts);
        for (int32_t t = 0; t < s->header.num_tris; t++)
            for (int k = 0; k < 3; k++) {
                const int32_t v = s->triangles[t].index[k];
                if (!model_points_first_time(&seen, v)) continue;
                const float* p = md3_position_buffer + 3 * v;
                model_points_add(out, place[0] * p[0] + place[4] * p[1] + place[8] * p[2] + place[12],
                                 place[1] * p[0] + place[5] * p[1] + place[9] * p[2] + place[13],
                                 place[2] * p[0] + place[6] * p[1] + place[10] * p[2] + place[14]);
            }
        model_points_seen_end(&seen);
    }
    if (depth >= MD3_SLOT_COUNT) return;
    for (int32_t i = 0; i < model->num_tags; i++) {
        const Md3Node* child = node->children[i];
        if (!child) continue;
        Md3Tag between;
        float tag[16], below[16];
        md3_tag_matrix(child_tag(model, pose, i, &between), tag);
        matrix_multiply(place, tag, below);
        points_at(child, below, depth + 1, out);
    }
}

} // namespace

void md3_drawn_points(ModelPoints* out) {
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (display.md3_root) points_at(display.md3_root, identity, 0, out);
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
    const FramePose pose = md3_node_pose(node);
    for (int32_t i = 0; i < model->num_tags; i++) {
        const Md3Node* child = node->children[i];
        if (!child) continue;
        Md3Tag between;
        const Md3Tag* tag = child_tag(model, pose, i, &between);
        float m[16];
        md3_tag_matrix(tag, m);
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
    const PoseFrames frames = pose_frames(md3_node_pose(node));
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
        float* xyz = md3_position_buffer;
        if (!surface_positions(s, frames, xyz)) continue;
        const int32_t num_tris = s->header.num_tris;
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
