// Drawing MD3 models: every loaded model gets its frame (the viewer's, or for a player its legs' and
// torso's own), then the tree under md3_root is drawn with each child placed by its parent's tag.
#include <GL/gl.h>

#include "formats/md3_parse.h"
#include "models/anim.h"
#include "models/md3.h"
#include "models/md3_model.h"
#include "viewer/viewer_state.h"

namespace {

constexpr float MD3_XYZ_SCALE = 1.0f / 64.0f; // packed vertex units per model unit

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

void md3_draw_tree(Md3Model* model) {
    md3_draw_surfaces(model);
    for (int32_t i = 0; i < model->num_tags; i++) {
        Md3Model* child = model->children[i];
        if (!child) continue;
        // num_tags > 0 implies num_frames >= 1 and shown_frame < num_frames (checked at load).
        const Md3Tag* tag = &model->tags[model->shown_frame * model->num_tags + i];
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
    const int32_t slots = md3_surface_slots_in_use();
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
        // Indices were clamped to [0, num_verts) at load; a surface with fewer vertex frames
        // than its model shows its last one.
        const Md3Vertex* frame =
            s->vertices + static_cast<int64_t>(md3_surface_frame(s, model->shown_frame)) * s->header.num_verts;
        const Md3TexCoord* st = s->tex_coords;
        for (int32_t t = 0; t < num_tris; t++) {
            glBegin(GL_TRIANGLES);
            for (int k = 0; k < 3; k++) {
                const int32_t v = s->triangles[t].index[k];
                glTexCoord2f(st[v].s, st[v].t);
                glVertex3f(frame[v].x * MD3_XYZ_SCALE, frame[v].y * MD3_XYZ_SCALE, frame[v].z * MD3_XYZ_SCALE);
            }
            glEnd();
        }
    }
}
