// Drawing MD3 models: every loaded model gets the viewer's frame, then the tree under md3_root is
// drawn with each child placed by its parent's tag.
#include <GL/gl.h>

#include "formats/md3_parse.h"
#include "models/md3.h"
#include "models/md3_model.h"
#include "viewer/viewer_state.h"

namespace {

constexpr float MD3_XYZ_SCALE = 1.0f / 64.0f; // packed vertex units per model unit

} // namespace

void md3_render() {
    const int32_t f = viewer.curframe;
    const int32_t in_use = md3_tag_slots_in_use();
    for (int32_t i = 0; i < in_use; i++) {
        const TagSlot* slot = &md3_tag_slots[i];
        // A model with fewer frames keeps the frame it last received.
        if (slot->tag_number == 0 && slot->owner && f >= 0 && f < slot->owner->num_frames)
            slot->owner->shown_frame = f;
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
