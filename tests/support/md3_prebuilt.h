// The frame benchmark's yardstick: the MD3 tree on display drawn from vertex arrays built once, the
// same indexed triangles, textures, tag matrices and GL state as the frame's, with none of the
// frame's own work (positions unpacked at every draw, the pose looked up, the overlay). A gl test
// holds its picture to the frame's.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <vector>

#include "formats/md3_parse.h"
#include "models/display.h"
#include "models/md3_model.h"
#include "textures/texture.h"
#include "viewer/viewer_state.h"

struct Md3PrebuiltSurface {
    std::vector<std::array<float, 16>> tags; // the tag matrices that place it, outermost first
    const Texture* texture;                  // bound for it, as the frame's slot lookup binds
    std::vector<float> xyz;                  // 3 per vertex, the shown frame in model units
    const Md3TexCoord* st;                   // the surface's own
    const Md3Triangle* triangles;            // the surface's own indices
    int32_t num_tris;
};

// Every surface with triangles of the tree under `node`, at the frames the nodes' poses show (the
// frames themselves, not between two).
inline void md3_prebuilt_add(const Md3Node* node, std::vector<std::array<float, 16>> tags, const Texture** bound,
                             std::vector<Md3PrebuiltSurface>* out, int32_t depth = 0) {
    const Md3Model* m = node->file;
    const int32_t shown = md3_node_pose(node).frame;
    for (int32_t i = 0; i < m->num_surfaces; i++) {
        for (int32_t k = 0; k < md3_surface_slots_in_use(); k++) {
            const SurfaceSlot& slot = md3_surface_slots[k];
            if (slot.owner == node && slot.loaded && slot.surface_number == i + 1) *bound = &slot.texture;
        }
        const Md3Surface& s = m->surfaces[i];
        if (s.header.num_tris <= 0) continue;
        Md3PrebuiltSurface p{tags, *bound, {}, s.tex_coords, s.triangles, s.header.num_tris};
        const Md3Vertex* frame = s.vertices + static_cast<int64_t>(md3_surface_frame(&s, shown)) * s.header.num_verts;
        for (int32_t v = 0; v < s.header.num_verts; v++)
            for (float c : {frame[v].x / 64.0f, frame[v].y / 64.0f, frame[v].z / 64.0f}) p.xyz.push_back(c);
        out->push_back(std::move(p));
    }
    if (depth >= MD3_SLOT_COUNT) return;
    for (int32_t i = 0; i < m->num_tags; i++) {
        if (!node->children[i]) continue;
        std::vector<std::array<float, 16>> below = tags;
        below.emplace_back();
        md3_tag_matrix(&m->tags[shown * m->num_tags + i], below.back().data());
        md3_prebuilt_add(node->children[i], below, bound, out, depth + 1);
    }
}

inline std::vector<Md3PrebuiltSurface> md3_prebuilt_tree(const Md3Node* root) {
    std::vector<Md3PrebuiltSurface> out;
    const Texture* bound = &display.main_texture; // what the frame binds before the models
    if (root) md3_prebuilt_add(root, {}, &bound, &out);
    return out;
}

// The frame's work with the arrays: cleared as the frame clears, the camera at rest, the z-up turn,
// each surface at its tags. The GL state is what the last render_frame selected.
inline void md3_prebuilt_draw(const std::vector<Md3PrebuiltSurface>& surfaces) {
    glClearColor(viewer.background_color.red / 256.0f, viewer.background_color.green / 256.0f,
                 viewer.background_color.blue / 256.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -100.0f);
    glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    for (const Md3PrebuiltSurface& s : surfaces) {
        glPushMatrix();
        for (const std::array<float, 16>& m : s.tags) glMultMatrixf(m.data());
        texture_bind(s.texture);
        glVertexPointer(3, GL_FLOAT, 0, s.xyz.data());
        glTexCoordPointer(2, GL_FLOAT, sizeof(Md3TexCoord), &s.st[0].s);
        glDrawElements(GL_TRIANGLES, 3 * s.num_tris, GL_UNSIGNED_INT, s.triangles);
        glPopMatrix();
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glPopMatrix();
}
