// The drawn vertices of the model on display, gathered into a list.
#include "models/model_points.h"

#include "base/mem.h"
#include "models/model_bounds.h"

void model_points_push(ModelPoints* points, float x, float y, float z) {
    // Once an allocation fails, later points are dropped too, until model_points_free clears the
    // flag.
    if (points->failed) return;
    if (points->count == points->capacity) {
        // Counted in points, not floats: 1024, then 2048, 4096; the first block takes 1024 * 3
        // floats.
        const int64_t capacity = points->capacity ? 2 * points->capacity : 1024;
        float* grown = static_cast<float*>(mem_alloc(static_cast<uint64_t>(capacity) * 3 * sizeof(float)));
        if (!grown) {
            // The old block and count stay intact, so the list must still be freed.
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

static void push_point(void* ctx, const float p[3]) { model_points_push(static_cast<ModelPoints*>(ctx), p[0], p[1], p[2]); }

bool model_drawn_points(ModelPoints* out) {
    // push_point returns nothing, so a failed allocation shows only in out->failed, checked once
    // the walk ends.
    if (!model_points(push_point, out)) return false;
    return !out->failed;
}
