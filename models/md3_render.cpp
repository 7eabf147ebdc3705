// Drawing MD3 models: every loaded model gets its frame (the viewer's, or for a player its legs' and
// torso's own), then the tree under md3_root is drawn with each child placed by its parent's tag.
#include <GL/gl.h>

#include <cmath>

#include "base/mem.h"
#include "formats/md3_parse.h"
#include "models/anim.h"
#include "models/md3.h"
#include "models/md3_model.h"
#include "viewer/viewer_state.h"

namespace {

constexpr float MD3_XYZ_SCALE = 1.0f / 64.0f; // packed vertex units per model unit

// The positions of one surface's frame in model units, filled at every draw: one buffer for all
// surfaces, sized at load for the largest surface of any model loaded since the last release.
float* md3_position_buffer = nullptr;
int64_t md3_position_capacity = 0; // vertices the buffer holds

// True when the model is between two frames: the next frame is one it has and the fraction lies
// strictly between 0 and 1.
bool md3_blends(const Md3Model* m) {
    return m->frame_fraction > 0.0f && m->frame_fraction < 1.0f && m->next_frame >= 0 &&
           m->next_frame < m->num_frames && m->next_frame != m->shown_frame;
}

// A fraction of 1 (or more) is the next frame itself, drawn exactly.
bool md3_at_next_frame(const Md3Model* m) {
    return m->frame_fraction >= 1.0f && m->next_frame >= 0 && m->next_frame < m->num_frames;
}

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

} // namespace

// The frame a model is drawn at, and the one it blends towards; a frame the model does not have
// leaves it where it was, still.
static void md3_take_frame(Md3Model* m, int32_t shown, int32_t next, float fraction) {
    if (shown < 0 || shown >= m->num_frames) {
        m->next_frame = m->shown_frame;
        m->frame_fraction = 0.0f;
        return;
    }
    m->shown_frame = shown;
    const bool blend = next >= 0 && next < m->num_frames;
    m->next_frame = blend ? next : shown;
    m->frame_fraction = blend ? fraction : 0.0f;
}

// Below a player's animated legs and torso, every model follows the frame of the one it hangs on.
static void md3_follow_parent(Md3Model* model, const Md3Model* parent, int32_t depth) {
    if (parent && !anim_moves_model(model)) md3_take_frame(model, parent->shown_frame, parent->next_frame, parent->frame_fraction);
    if (depth >= MD3_SLOT_COUNT) return; // a tree holds at most one model per slot
    for (int32_t i = 0; i < model->num_tags; i++)
        if (model->children[i]) md3_follow_parent(model->children[i], model, depth + 1);
}

void md3_render() {
    if (anim_player_active()) {
        if (viewer.md3_root) md3_follow_parent(viewer.md3_root, nullptr, 0);
    } else {
        // Every loaded model shows the viewer's frame while it has it.
        const int32_t in_use = md3_tag_slots_in_use();
        for (int32_t i = 0; i < in_use; i++) {
            const TagSlot* slot = &md3_tag_slots[i];
            if (slot->tag_number == 0 && slot->owner)
                md3_take_frame(slot->owner, viewer.curframe, viewer.next_frame, viewer.frame_fraction);
        }
    }
    if (viewer.md3_root) md3_draw_tree(viewer.md3_root);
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

void md3_draw_tree(Md3Model* model) {
    md3_draw_surfaces(model);
    const bool blend = md3_blends(model);
    for (int32_t i = 0; i < model->num_tags; i++) {
        Md3Model* child = model->children[i];
        if (!child) continue;
        // num_tags > 0 implies num_frames >= 1 and shown_frame < num_frames (checked at load);
        // md3_blends checked next_frame the same way.
        const Md3Tag* tag = &model->tags[model->shown_frame * model->num_tags + i];
        Md3Tag between;
        if (blend) {
            md3_lerp_tag(tag, &model->tags[model->next_frame * model->num_tags + i], model->frame_fraction, &between);
            tag = &between;
        } else if (md3_at_next_frame(model)) {
            tag = &model->tags[model->next_frame * model->num_tags + i];
        }
        float m[16];
        md3_tag_matrix(tag, m);
        glPushMatrix();
        glMultMatrixf(m);
        md3_draw_tree(child);
        glPopMatrix();
    }
}

void md3_draw_surfaces(Md3Model* model) {
    if (viewer.wireframe_on)
        glColor3f(viewer.wire_color.red / 256.0f, viewer.wire_color.green / 256.0f, viewer.wire_color.blue / 256.0f);
    else
        glColor3f(1.0f, 1.0f, 1.0f);
    // The frame drawn and, while animating, the frame blended towards with its weight.
    int32_t from = model->shown_frame, to = model->shown_frame;
    float fraction = 0.0f;
    if (md3_blends(model)) {
        to = model->next_frame;
        fraction = model->frame_fraction;
    } else if (md3_at_next_frame(model)) {
        from = to = model->next_frame;
    }
    const int32_t slots = md3_surface_slots_in_use();
    bool arrays_on = false;
    for (int32_t i = 0; i < model->num_surfaces; i++) {
        // Every matching slot is bound in slot order, so the last one wins; with none the texture
        // of the surface drawn before stays bound.
        for (int32_t k = 0; k < slots; k++) {
            const SurfaceSlot* slot = &md3_surface_slots[k];
            if (slot->owner == model && slot->loaded && slot->surface_number == i + 1) texture_bind(&slot->texture);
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
