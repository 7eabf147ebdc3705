// The drawn vertices of the model on display, turned as the frame turns its kind.
#include "models/model_points.h"

#include "base/mem.h"
#include "models/display.h"
#include "models/model_kind.h"

void model_points_add(ModelPoints* points, float x, float y, float z) {
    if (points->failed) return;
    if (points->count == points->capacity) {
        const int64_t capacity = points->capacity ? 2 * points->capacity : 1024;
        float* grown = static_cast<float*>(mem_alloc(static_cast<uint64_t>(capacity) * 3 * sizeof(float)));
        if (!grown) {
            points->failed = true;
            return;
        }
        for (int64_t i = 0; i < 3 * points->count; i++) grown[i] = points->xyz[i];
        mem_free(points->xyz);
        points->xyz = grown;
        points->capacity = capacity;
    }
    float* p = points->xyz + 3 * points->count++;
    p[0] = x;
    p[1] = y;
    p[2] = z;
}

void model_points_free(ModelPoints* points) {
    mem_free(points->xyz);
    *points = {};
}

void model_points_seen_start(ModelPointsSeen* seen, int64_t count) {
    seen->count = count > 0 ? count : 0;
    seen->flags = static_cast<uint8_t*>(mem_calloc(static_cast<uint64_t>(seen->count), 1));
}

bool model_points_first_time(ModelPointsSeen* seen, int64_t index) {
    if (!seen->flags || index < 0 || index >= seen->count) return true;
    if (seen->flags[index]) return false;
    seen->flags[index] = 1;
    return true;
}

void model_points_seen_end(ModelPointsSeen* seen) {
    mem_free(seen->flags);
    *seen = {};
}

bool model_drawn_points(ModelPoints* out) {
    const ModelKindOps* kind = model_kind_ops(display.model_kind);
    if (!kind || !kind->drawn_points) return false;
    const int64_t first = out->count;
    kind->drawn_points(out);
    if (kind->z_up) {
        // glRotatef(-90, 1, 0, 0): y takes z, and z takes -y.
        for (int64_t i = first; i < out->count; i++) {
            float* p = out->xyz + 3 * i;
            const float y = p[1];
            p[1] = p[2];
            p[2] = -y;
        }
    }
    return !out->failed;
}
