// The vertices of the model on display as the drawing places them: by kind through the table, and
// for MD3 through the tag tree as md3_draw_tree walks it.
#include "models/model_bounds.h"

#include <cmath>

#include "formats/md3_parse.h"
#include "models/display.h"
#include "models/md3_model.h"
#include "models/model_kind.h"

namespace {

constexpr float MD3_XYZ_SCALE = 1.0f / 64.0f; // packed vertex units per model unit, as drawn

// A placement as the tags compose it: p lands at origin + p.x axis[0] + p.y axis[1] + p.z axis[2].
struct Placement {
    float origin[3];
    float axis[3][3];
};

void place(const Placement& m, const float p[3], float out[3]) {
    for (int k = 0; k < 3; k++) out[k] = m.origin[k] + p[0] * m.axis[0][k] + p[1] * m.axis[1][k] + p[2] * m.axis[2][k];
}

// The child's placement: the parent's, followed by the tag's.
Placement below(const Placement& parent, const Md3Tag& tag) {
    Placement child;
    place(parent, tag.origin, child.origin);
    for (int j = 0; j < 3; j++)
        for (int k = 0; k < 3; k++)
            child.axis[j][k] = tag.axis[j][0] * parent.axis[0][k] + tag.axis[j][1] * parent.axis[1][k] +
                               tag.axis[j][2] * parent.axis[2][k];
    return child;
}

// Every triangle corner of the node's surfaces at its pose, then its children at their tags; as
// deep as md3_draw_tree goes.
void add_tree(const Md3Node* node, const Placement& at, int32_t depth, ModelPointSink* sink) {
    const Md3Model* model = node->file;
    const Md3DrawnFrames frames = md3_drawn_frames(node);
    const float back = 1.0f - frames.fraction;
    for (int32_t i = 0; i < model->num_surfaces; i++) {
        const Md3Surface* s = &model->surfaces[i];
        const int32_t num_verts = s->header.num_verts;
        if (s->header.num_tris <= 0 || num_verts <= 0) continue;
        const Md3Vertex* a = s->vertices + static_cast<int64_t>(md3_surface_frame(s, frames.from)) * num_verts;
        const Md3Vertex* b = s->vertices + static_cast<int64_t>(md3_surface_frame(s, frames.to)) * num_verts;
        for (int32_t t = 0; t < s->header.num_tris; t++)
            for (int32_t v : s->triangles[t].index) {
                const float p[3] = {back * (a[v].x * MD3_XYZ_SCALE) + frames.fraction * (b[v].x * MD3_XYZ_SCALE),
                                    back * (a[v].y * MD3_XYZ_SCALE) + frames.fraction * (b[v].y * MD3_XYZ_SCALE),
                                    back * (a[v].z * MD3_XYZ_SCALE) + frames.fraction * (b[v].z * MD3_XYZ_SCALE)};
                float placed[3];
                place(at, p, placed);
                model_points_add(sink, placed);
            }
    }
    if (depth >= MD3_SLOT_COUNT) return;
    for (int32_t i = 0; i < model->num_tags; i++) {
        Md3Tag tag;
        if (node->children[i] && md3_node_tag(node, i, &tag))
            add_tree(node->children[i], below(at, tag), depth + 1, sink);
    }
}

void widen(void* ctx, const float p[3]) {
    float* box = static_cast<float*>(ctx); // min[3], then max[3]
    for (int k = 0; k < 3; k++) {
        if (p[k] < box[k]) box[k] = p[k];
        if (p[k] > box[3 + k]) box[3 + k] = p[k];
    }
}

} // namespace

// A point the file places at no finite position (a NaN or infinite scale) is left out: it is not
// where anything can be seen.
void model_points_add(ModelPointSink* sink, const float p[3]) {
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return;
    float q[3];
    for (int k = 0; k < 3; k++) q[k] = sink->turn[k][0] * p[0] + sink->turn[k][1] * p[1] + sink->turn[k][2] * p[2];
    sink->fn(sink->ctx, q);
    sink->any = true;
}

bool md3_tree_points(ModelPointSink* sink) {
    if (!display.md3_root) return false;
    const Placement identity = {{0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    add_tree(display.md3_root, identity, 0, sink);
    return true;
}

bool model_points(ModelPointFn fn, void* ctx) {
    const ModelKindOps* kind = model_kind_ops(display.model_kind);
    if (!kind || !kind->shown()) return false;
    // The frame's turn of -90 degrees about x, (x, y, z) to (x, z, -y), for the z-up kinds.
    ModelPointSink sink = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, fn, ctx, false};
    if (kind->z_up) {
        sink.turn[1][1] = 0, sink.turn[1][2] = 1;
        sink.turn[2][1] = -1, sink.turn[2][2] = 0;
    }
    return kind->points(&sink) && sink.any;
}

bool model_bounds(float min[3], float max[3]) {
    float box[6] = {HUGE_VALF, HUGE_VALF, HUGE_VALF, -HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    if (!model_points(widen, box)) return false;
    for (int k = 0; k < 3; k++) {
        min[k] = box[k];
        max[k] = box[3 + k];
    }
    return true;
}
